#!/usr/bin/env python3
"""Assembles the page build's output folder from the hand-written files and
the compiled page program.

The binding script, the WebAssembly module and the style sheet get content
hashes in their names, and the page shell is written from its template with
those names and the integrity digests of the files it loads. Only files whose
bytes changed are rewritten, and files of an older build are removed, so an
unchanged page leaves the folder untouched for the native build that reads it.
"""

import base64
import hashlib
import os
import re
import sys
from pathlib import Path

# The page shell's template and the style sheet are written under other names.
TEMPLATE = "index.html"
STYLE = "style.css"


def content_hash(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()[:16]


def integrity(data: bytes) -> str:
    return "sha384-" + base64.b64encode(hashlib.sha384(data).digest()).decode("ascii")


def page_shell(template: str, names: dict, files: dict) -> bytes:
    values = {
        "BINDING": names["binding"],
        "MODULE": names["module"],
        "STYLE": names["style"],
        "BINDING_INTEGRITY": integrity(files[names["binding"]]),
        "MODULE_INTEGRITY": integrity(files[names["module"]]),
        "STYLE_INTEGRITY": integrity(files[names["style"]]),
    }

    def fill(match):
        key = match.group(1)
        if key not in values:
            sys.exit(f"assemble: unknown placeholder @{key}@ in {TEMPLATE}")
        return values[key]

    return re.sub(r"@([A-Z_]+)@", fill, template).encode("utf-8")


def collect(public: Path, binding: Path, module: Path) -> dict:
    """Every output file, by its path relative to the output folder."""
    files = {}
    for path in sorted(public.rglob("*")):
        relative = path.relative_to(public).as_posix()
        if path.is_file() and relative not in (TEMPLATE, STYLE):
            files[relative] = path.read_bytes()

    program_js = binding.read_bytes()
    program_wasm = module.read_bytes()
    style = (public / STYLE).read_bytes()
    names = {
        "binding": f"halmo-ui-{content_hash(program_js)}.js",
        "module": f"halmo-ui-{content_hash(program_wasm)}_bg.wasm",
        "style": f"style-{content_hash(style)}.css",
    }
    files[names["binding"]] = program_js
    files[names["module"]] = program_wasm
    files[names["style"]] = style
    files[TEMPLATE] = page_shell((public / TEMPLATE).read_text(encoding="utf-8"), names, files)
    return files


def sync(dist: Path, files: dict) -> None:
    dist.mkdir(parents=True, exist_ok=True)
    for relative, data in files.items():
        target = dist / relative
        if target.is_file() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        partial = target.with_name(target.name + ".part")
        partial.write_bytes(data)
        os.replace(partial, target)

    for path in sorted(dist.rglob("*"), reverse=True):
        relative = path.relative_to(dist).as_posix()
        if path.is_file() and relative not in files:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def main() -> None:
    if len(sys.argv) != 5:
        sys.exit("usage: assemble.py PUBLIC BINDING_JS MODULE_WASM DIST")
    public, binding, module, dist = (Path(arg) for arg in sys.argv[1:])
    sync(dist, collect(public, binding, module))


if __name__ == "__main__":
    main()
