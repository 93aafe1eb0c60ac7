// The browser side of the page program: builds the elements it is told to
// and carries command calls to the page bridge (see halmo-ui/bridge.md).
mergeInto(LibraryManager.library, {
  halmo_page_show: function (product, logo, line, state) {
    const mark = document.createElement('img');
    mark.className = 'start-mark';
    mark.src = UTF8ToString(logo);
    mark.alt = '';
    mark.width = 112;
    mark.height = 112;

    const name = document.createElement('h1');
    name.className = 'start-name';
    name.textContent = UTF8ToString(product);

    const status = document.createElement('p');
    status.id = 'start-line';
    status.className = 'start-line';
    status.setAttribute('role', 'status');
    status.textContent = UTF8ToString(line);
    status.dataset.state = UTF8ToString(state);

    const screen = document.createElement('main');
    screen.className = 'start';
    screen.append(mark, name, status);
    document.body.replaceChildren(screen);
  },

  halmo_page_set_line: function (line, state) {
    const status = document.getElementById('start-line');
    if (!status) return;
    status.textContent = UTF8ToString(line);
    status.dataset.state = UTF8ToString(state);
  },

  halmo_page_invoke: function (id, command, args) {
    const bridge = globalThis.__HALMO__;
    if (!bridge || typeof bridge.invoke !== 'function') return 0;
    id = id >>> 0;
    const name = UTF8ToString(command);
    const payload = JSON.parse(UTF8ToString(args));
    const settle = (resolved, value) => {
      if (value instanceof Error) value = String(value.message);
      let text = JSON.stringify(value);
      if (text === undefined) text = 'null';
      const size = lengthBytesUTF8(text) + 1;
      const json = _malloc(size);
      stringToUTF8(text, json, size);
      try {
        _halmo_page_answer(id, resolved ? 1 : 0, json);
      } finally {
        _free(json);
      }
    };
    Promise.resolve()
      .then(() => bridge.invoke(name, payload))
      .then((value) => settle(true, value), (error) => settle(false, error));
    return 1;
  },
});
