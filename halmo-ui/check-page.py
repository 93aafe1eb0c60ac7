#!/usr/bin/env python3
"""Checks the built page in headless Chromium under the shell's security policy.

Serves halmo-ui/dist on 127.0.0.1 the way the program does (the same policy
with the five script hashes on HTML pages, the fall-back to the page shell)
and loads it once per case below: with a stand-in for the injected page
bridge that answers or refuses `update_status`, without a bridge, and with
stored theme choices. Every case must show what it expects, and no case may
report a policy violation. A developer's check, not part of CI: it needs
Debian's chromium.

  halmo-ui/check-page.py                  every case
  halmo-ui/check-page.py --screenshot F   the start screen, as a picture
"""

import argparse
import base64
import hashlib
import http.server
import json
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from pathlib import Path

DIST = Path(__file__).resolve().parent / "dist"

# Keep in step with halmo-app/src/context.cpp.
POLICY = {
    "base-uri": "'self'",
    "connect-src": "'self' ipc: http://ipc.localhost https: wss:",
    "default-src": "'self'",
    "font-src": "'self'",
    "form-action": "'self'",
    "frame-ancestors": "'none'",
    "img-src": "'self' data:",
    "object-src": "'none'",
    "script-src": "'self' 'wasm-unsafe-eval'",
    "style-src": "'self'",
}

TYPES = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".css": "text/css",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".webp": "image/webp",
    ".wasm": "application/wasm",
}

STATUS = {"error": None, "got": 0, "new": None, "state": "idle", "total": 0, "version": "0.2.16"}

# Stands in for the bridge the window injects before any page script.
BRIDGE = """
window.__HALMO__ = {
  invoke(command, args) {
    return fetch('/__invoke', {method: 'POST', body: JSON.stringify({command, args})})
      .then((r) => r.json())
      .then((a) => (a.ok ? a.value : Promise.reject(a.value)));
  },
};
"""

# Runs before the page's own scripts: stores theme choices, and after load
# tries `halmoNen.set` with a key outside the table.
SETUP = """
const query = new URLSearchParams(location.search);
for (const [param, key] of [['nen', 'halmo.nen'], ['menu', 'halmo.mau-menu']]) {
  if (query.has(param)) localStorage.setItem(key, query.get(param));
}
if (query.has('set')) {
  addEventListener('DOMContentLoaded', () => {
    const given = halmoNen.set(query.get('set'));
    document.documentElement.dataset.checkSet = given + ',' + localStorage.getItem('halmo.nen');
  });
}
document.addEventListener('securitypolicyviolation', (e) => {
  fetch('/__violation', {method: 'POST', body: e.violatedDirective + ' ' + e.blockedURI});
});
"""

# name, path with the setup's query, extra browser flags, texts the final DOM holds
CASES = [
    ("answered", "index.html?bridge=answer", [],
     ['data-state="answered"', "Phiên bản 0.2.16", 'class="start-mark" src="/logo-icon.svg"']),
    ("refused", "index.html?bridge=refuse", [], ['data-state="refused"', "Không kết nối được với ứng dụng."]),
    ("no bridge", "index.html", [], ['data-state="no-bridge"']),
    ("any route gives the shell", "places/abc?bridge=answer", [], ['data-state="answered"', 'data-nen="xam"']),
    ("theme: nothing stored", "index.html", [],
     ['data-nen="xam"', 'data-menu="halmo"', 'name="theme-color" content="#F3F5F8"']),
    ("theme: inherited name", "index.html?nen=toString&menu=constructor", [], ['data-nen="xam"', 'data-menu="halmo"']),
    ("theme: stored", "index.html?nen=kem&menu=tim", [],
     ['data-nen="kem"', 'data-menu="tim"', 'content="#F6F1E7"']),
    ("theme: dark", "index.html?nen=toi", [], ['data-nen="toi"', 'content="#0F141A"']),
    ("theme: system light", "index.html?nen=may", [], ['data-nen="may"', 'content="#F3F5F8"']),
    ("theme: system dark", "index.html?nen=may", ["--blink-settings=preferredColorScheme=0"],
     ['data-nen="may"', 'content="#0F141A"']),
    ("theme: set outside the table", "index.html?nen=toi&set=hasOwnProperty", [],
     ['data-check-set="xam,xam"', 'data-nen="xam"']),
    ("diagnostic page", "thu-webrtc?x=1", [], ["Trình duyệt: ", "<canvas id=\"nguon\" width=\"1280\" height=\"720\">"]),
]


def policy_header():
    sources = [f"'sha256-{base64.b64encode(hashlib.sha256(p.read_bytes()).digest()).decode()}'"
               for p in sorted(DIST.rglob("*.js"))]
    directives = dict(POLICY)
    directives["script-src"] = " ".join([directives["script-src"], *sources])
    return "; ".join(f"{name} {value}" for name, value in directives.items()) + "; report-uri /__report"


class Server(http.server.ThreadingHTTPServer):
    violations: list
    invoked: list


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, status, content_type, body, policy=False):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if policy:
            self.send_header("Content-Security-Policy", policy_header())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/__bridge.js":
            return self.send(200, "text/javascript", BRIDGE.encode())
        if url.path == "/__setup.js":
            return self.send(200, "text/javascript", SETUP.encode())
        relative = url.path.lstrip("/") or "index.html"
        for candidate in [relative, relative + ".html", relative + "/index.html", "index.html"]:
            file = (DIST / candidate).resolve()
            if DIST in file.parents and file.is_file():
                break
        body = file.read_bytes()
        is_html = file.suffix == ".html"
        if is_html:
            # What the window's injection does, done in the page for this check.
            injected = b'<script src="/__setup.js"></script>'
            if "bridge" in query:
                injected += b'<script src="/__bridge.js"></script>'
            body = body.replace(b"<head>", b"<head>" + injected, 1)
        self.send(200, TYPES.get(file.suffix, "application/octet-stream"), body, policy=is_html)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path in ("/__report", "/__violation"):
            self.server.violations.append(body.decode("utf-8", "replace"))
            return self.send(204, "text/plain", b"")
        if self.path == "/__invoke":
            call = json.loads(body)
            self.server.invoked.append(call["command"])
            referrer = urllib.parse.parse_qs(urllib.parse.urlsplit(self.headers.get("Referer", "")).query)
            if call["command"] == "update_status" and referrer.get("bridge") == ["answer"]:
                answer = {"ok": True, "value": STATUS}
            else:
                answer = {"ok": False, "value": f"Command {call['command']} not allowed by ACL"}
            return self.send(200, "application/json", json.dumps(answer).encode())
        self.send(404, "text/plain", b"")


def chromium(url, flags, output):
    with tempfile.TemporaryDirectory() as profile:
        command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--window-size=420,800", "--enable-logging=stderr", "--v=0",
                   "--virtual-time-budget=4000", *flags, output, url]
        return subprocess.run(command, capture_output=True, text=True, timeout=120)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--screenshot")
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"http://127.0.0.1:{server.server_address[1]}/"

    if options.screenshot:
        chromium(origin + "index.html?bridge=answer", [], f"--screenshot={options.screenshot}")
        return

    passed = failed = 0
    for name, path, flags, expected in CASES:
        server.violations, server.invoked = [], []
        run = chromium(origin + path, flags, "--dump-dom")
        refused = [line for line in run.stderr.splitlines() if "Content Security Policy" in line or "Refused" in line]
        missing = [text for text in expected if text not in run.stdout]
        faults = missing + server.violations + refused
        if "bridge=" in path and server.invoked != ["update_status"]:
            faults.append(f"invoked {server.invoked}")
        print(("ok   " if not faults else "FAIL ") + name)
        for fault in faults:
            print("     " + fault)
        passed, failed = passed + (not faults), failed + bool(faults)
    server.shutdown()
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
