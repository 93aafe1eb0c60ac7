// Runs first inside the module factory. The loader passes the WebAssembly
// file's address as `module_or_path`; without it the file is looked for next
// to this script under its build name.
if (Module['module_or_path'] !== undefined) {
  const wasmAddress = String(Module['module_or_path']);
  Module['locateFile'] = (path, prefix) => (path.endsWith('.wasm') ? wasmAddress : prefix + path);
}
