#!/usr/bin/env python3
"""Checks the built page in headless Chromium under the shell's security policy.

Serves halmo-ui/dist on 127.0.0.1 the way the program does (the same policy
with the five script hashes on HTML pages, the fall-back to the page shell),
with a stand-in for the injected page bridge that answers `update_status`.
Passes when the program fills the page and shows the answer, and the browser
reports no policy violation. A developer's check, not part of CI: it needs
Debian's chromium.

  halmo-ui/check-page.py [--page thu-webrtc.html] [--screenshot FILE]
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
document.addEventListener('securitypolicyviolation', (e) => {
  fetch('/__violation', {method: 'POST', body: e.violatedDirective + ' ' + e.blockedURI});
});
"""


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
        path = self.path.split("?")[0].split("#")[0]
        if path == "/__bridge.js":
            return self.send(200, "text/javascript", BRIDGE.encode())
        relative = path.lstrip("/") or "index.html"
        candidates = [relative, relative + ".html", relative + "/index.html", "index.html"]
        for candidate in candidates:
            file = (DIST / candidate).resolve()
            if DIST in file.parents and file.is_file():
                break
        body = file.read_bytes()
        is_html = file.suffix == ".html"
        if is_html:
            # What the window's injection does, done in the page for this check.
            body = body.replace(b"<head>", b'<head>\n<script src="/__bridge.js"></script>', 1)
        self.send(200, TYPES.get(file.suffix, "application/octet-stream"), body, policy=is_html)

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path in ("/__report", "/__violation"):
            self.server.violations.append(body.decode("utf-8", "replace"))
            return self.send(204, "text/plain", b"")
        if self.path == "/__invoke":
            call = json.loads(body)
            self.server.invoked.append(call["command"])
            if call["command"] == "update_status":
                answer = {"ok": True, "value": STATUS}
            else:
                answer = {"ok": False, "value": f"Command {call['command']} not allowed by ACL"}
            return self.send(200, "application/json", json.dumps(answer).encode())
        self.send(404, "text/plain", b"")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="index.html")
    parser.add_argument("--screenshot")
    parser.add_argument("--wait-ms", type=int, default=4000)
    options = parser.parse_args()

    server = Server(("127.0.0.1", 0), Handler)
    server.violations, server.invoked = [], []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/{options.page}"

    with tempfile.TemporaryDirectory() as profile:
        command = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}", "--window-size=420,800", "--enable-logging=stderr", "--v=0",
                   f"--virtual-time-budget={options.wait_ms}"]
        command += [f"--screenshot={options.screenshot}"] if options.screenshot else ["--dump-dom"]
        run = subprocess.run(command + [url], capture_output=True, text=True, timeout=120)
    server.shutdown()

    console = [line for line in run.stderr.splitlines() if "CONSOLE" in line or "Refused" in line]
    for line in console:
        print("console:", line)
    print("invoked:", server.invoked)
    print("violations:", server.violations)
    failed = bool(server.violations) or any("Refused" in line for line in console)
    if options.page == "index.html" and not options.screenshot:
        answered = 'data-state="answered"' in run.stdout and "Phiên bản 0.2.16" in run.stdout
        print("page:", run.stdout.strip().splitlines()[-3:] if run.stdout.strip() else "(empty)")
        failed = failed or not answered or server.invoked != ["update_status"]
    print("FAIL" if failed else "PASS")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
