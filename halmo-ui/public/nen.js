// Applies the stored background ("halmo.nen") and menu colour
// ("halmo.mau-menu") before the first paint: the root element's `data-nen`
// and `data-menu`, which the style sheet selects on, and the theme colour.
// Defines `halmoNen` and `halmoMenu` ({get, set}) for the page program.
(function () {
  'use strict';

  var NEN_KEY = 'halmo.nen';
  var MENU_KEY = 'halmo.mau-menu';
  var NEN_DEFAULT = 'xam';
  var MENU_DEFAULT = 'halmo';
  var FOLLOW_SYSTEM = 'may';
  var LIGHT = '#F3F5F8';
  var DARK = '#0F141A';

  // Background key to page background; "may" follows the system's scheme.
  var backgrounds = {
    xam: LIGHT,
    trang: '#FFFFFF',
    kem: '#F6F1E7',
    xanh: '#E8F1FA',
    la: '#EAF4EE',
    toi: DARK
  };
  var menus = ['halmo', 'ngoc', 'cam', 'tim', 'than'];

  var root = document.documentElement;
  var scheme = null;
  try {
    scheme = window.matchMedia('(prefers-color-scheme: dark)');
  } catch (e) {
    scheme = null;
  }

  function read(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function store(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (e) {
      // The choice then lasts until the page is loaded again.
    }
  }

  // Own keys only: a name such as "toString" must not pass for a background.
  function isBackground(key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(backgrounds, key);
  }

  var nen = NEN_DEFAULT;
  var menu = MENU_DEFAULT;

  function systemIsDark() {
    return scheme !== null && scheme.matches === true;
  }

  function updateBars() {
    var dark = nen === 'toi' || (nen === FOLLOW_SYSTEM && systemIsDark());
    var colour = nen === FOLLOW_SYSTEM ? (dark ? DARK : LIGHT) : backgrounds[nen];
    var meta = document.querySelector('meta[name="theme-color"]');
    if (meta) meta.setAttribute('content', colour);
    try {
      var bars = window.HalmoBars;
      if (bars && typeof bars.setDark === 'function') bars.setDark(dark);
    } catch (e) {
      // A host without system bars: nothing to match.
    }
  }

  function applyNen(key) {
    nen = key === FOLLOW_SYSTEM || isBackground(key) ? key : NEN_DEFAULT;
    root.setAttribute('data-nen', nen);
    updateBars();
  }

  function applyMenu(key) {
    menu = typeof key === 'string' && menus.indexOf(key) >= 0 ? key : MENU_DEFAULT;
    root.setAttribute('data-menu', menu);
  }

  applyNen(read(NEN_KEY));

  if (scheme !== null) {
    var onSchemeChange = function () {
      if (nen === FOLLOW_SYSTEM) updateBars();
    };
    if (typeof scheme.addEventListener === 'function') {
      scheme.addEventListener('change', onSchemeChange);
    } else if (typeof scheme.addListener === 'function') {
      scheme.addListener(onSchemeChange);
    }
  }

  applyMenu(read(MENU_KEY));

  window.halmoNen = {
    get: function () {
      return nen;
    },
    set: function (key) {
      applyNen(key);
      store(NEN_KEY, nen);
      return nen;
    }
  };

  window.halmoMenu = {
    get: function () {
      return menu;
    },
    set: function (key) {
      applyMenu(key);
      store(MENU_KEY, menu);
      return menu;
    }
  };
})();
