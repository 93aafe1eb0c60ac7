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
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.halmo;
  if (!channel || window.__HALMO__) return;
  // Taken now, before any page script runs, so a page cannot slip its own
  // function in between.
  const post = channel.postMessage.bind(channel);
  const key = '@INVOKE_KEY@';

  const base64 = (bytes) => {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(binary);
  };

  // The message's arguments member: raw bytes, or JSON text.
  const body = (args) => {
    if (args instanceof ArrayBuffer) return { bytes: base64(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) return { bytes: base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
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

  const invoke = (command, args = {}, options = {}) => {
    let message;
    try {
      message = { key, command: String(command), ...body(args), headers: headers(options && options.headers) };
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
