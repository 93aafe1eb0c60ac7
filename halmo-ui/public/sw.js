// Push notifications for the page: shows each pushed message and opens its
// target when the notification is clicked. Caches nothing. Served at the
// root without a content hash so its registration controls the scope "/".
'use strict';

const TITLE = 'Halmo Zezo';
const ICON = 'logo-icon.svg';

self.addEventListener('install', () => {
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

function text(value) {
  return typeof value === 'string' && value !== '' ? value : null;
}

// The server sends {"title", "body", "url"}, each optional; a payload that is
// not JSON is shown as the body.
function readMessage(data) {
  if (!data) return {};
  try {
    const message = data.json();
    return message !== null && typeof message === 'object' ? message : {};
  } catch (e) {
    return { body: data.text() };
  }
}

self.addEventListener('push', (event) => {
  const message = readMessage(event.data);
  const url = text(message.url);
  const options = {
    body: text(message.body) || '',
    icon: ICON,
    data: url || '/'
  };
  // One notification per url: a newer message replaces the one shown and
  // alerts again. A tag must not be empty when it asks to alert again.
  if (url !== null) {
    options.tag = url;
    options.renotify = true;
  }
  event.waitUntil(self.registration.showNotification(text(message.title) || TITLE, options));
});

function targetOf(notification) {
  const scope = self.registration.scope;
  try {
    return new URL(text(notification.data) || '/', scope).href;
  } catch (e) {
    return new URL('/', scope).href;
  }
}

async function openTarget(target) {
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const page = pages.find((client) => new URL(client.url).origin === self.location.origin && 'focus' in client);
  if (page) {
    try {
      // A page opened before this worker took control cannot be navigated.
      const navigated = await page.navigate(target);
      await (navigated || page).focus();
      return;
    } catch (e) {
      // Fall through to a new window.
    }
  }
  await self.clients.openWindow(target);
}

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  event.waitUntil(openTarget(targetOf(event.notification)));
});
