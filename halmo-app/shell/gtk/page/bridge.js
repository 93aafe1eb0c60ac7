// The page bridge: the one global object through which a page of the
// window invokes native commands (halmo-ui/bridge.md).
//
//   window.__HALMO__.invoke(command, args = {}, options = {}) -> Promise
//
// A call travels as one message on the window's script message channel:
// the window's invocation key, the command's name, the arguments (`args`,
// JSON text; or `bytes`, the Base64 of a Uint8Array or ArrayBuffer, since
// the channel does not carry typed arrays) and the request headers. The
// window answers every call with one text: "1" and the reply's JSON for a
// resolved call, "0" and the error's JSON for a rejected one.
//
// The chunks of a clip download ("dl_chunk" with raw bytes) take the raw
// road instead, when the page is the local one: a POST on the page's own
// scheme whose body is the bytes themselves and whose headers are the call's
// and the key. The window answers it with the same text; a refusal has none.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.halmo;
  if (!channel || window.__HALMO__) return;
  // Taken now, before any page script runs, so a page cannot slip its own
  // function in between.
  const post = channel.postMessage.bind(channel);
  const key = '@INVOKE_KEY@';
  const localOrigin = '@LOCAL_ORIGIN@';
  const fetchRaw = window.fetch.bind(window);
  // Only a local page posts there: a remote one would be refused anyway.
  const rawRoad = String(window.location.href).startsWith(`${localOrigin}/`);

  const base64 = (bytes) => {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(binary);
  };

  // Arguments given as bytes (an ArrayBuffer or any view of one), or nothing.
  const rawBytes = (args) => {
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    return undefined;
  };

  // The message's arguments member: raw bytes, or JSON text.
  const body = (args) => {
    const bytes = rawBytes(args);
    if (bytes) return { bytes: base64(bytes) };
    const text = JSON.stringify(args === undefined ? {} : args);
    return { args: text === undefined ? 'null' : text };
  };

  const headers = (given) => {
    const out = {};
    if (given && typeof given === 'object') {
      for (const [name, value] of Object.entries(given)) out[String(name)] = String(value);
    }
    return out;
  };

  const settle = (answer) => {
    if (typeof answer !== 'string' || answer.length < 2) throw new Error('the window sent no answer');
    const value = JSON.parse(answer.slice(1));
    if (answer[0] === '1') return value;
    throw value;
  };

  const invokeRaw = (command, bytes, options) => {
    let request;
    try {
      request = {
        method: 'POST',
        headers: { ...headers(options && options.headers), 'x-halmo-key': key },
        body: bytes,
        cache: 'no-store',
      };
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return fetchRaw(`${localOrigin}/__invoke/${command}`, request).then((answer) => answer.text()).then(settle);
  };

  const invoke = (command, args = {}, options = {}) => {
    let message;
    try {
      const name = String(command);
      const bytes = rawRoad && name === 'dl_chunk' ? rawBytes(args) : undefined;
      if (bytes) return invokeRaw(name, bytes, options);
      message = { key, command: name, ...body(args), headers: headers(options && options.headers) };
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return post(message).then(settle);
  };

  Object.defineProperty(window, '__HALMO__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
