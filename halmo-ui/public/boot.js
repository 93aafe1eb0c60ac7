// Starts the page program: the module script that carries `data-wasm` names
// the binding script in `data-js`; the binding script's default export
// fetches, compiles and instantiates the WebAssembly module, and the program
// then fills the body. A failure leaves the page empty.
//
// The program reaches the native commands through the page bridge that the
// window injects before any page script runs (halmo-ui/bridge.md):
//   window.__HALMO__.invoke(command, args, options) -> Promise
// resolving with the command's JSON reply, rejecting with its JSON error.
const loader = document.querySelector('script[data-wasm]');
const binding = await import(loader.dataset.js);
await binding.default({ module_or_path: loader.dataset.wasm });
