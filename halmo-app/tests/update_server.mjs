// The update server of the updater tests: HTTPS (HTTP/1.1) on 127.0.0.1,
// certificate server.pem of net_certs.sh, serving the files of a folder that
// the test rewrites between checks.
//
//   node update_server.mjs <folder of net_certs.sh> <folder of files>
//
// Prints {"port":port} on one line once listening, and ends when its
// standard input closes (the test is gone).
//
// Paths:
//   /files/<name>          the file with a Content-Length (404 when missing)
//   /stream/<name>         the file in 64 KiB writes without a length
//   /hold/<name>           the file, once /release has been asked
//   /release               answers the held requests; {"released": n}
//   /status/<n>            status n, empty body
//   /big/announced/<n>     a Content-Length of n, then n bytes
//   /big/streamed/<n>      n bytes without a length
//   /log                   [[path, accept, user-agent], ...] of every request
//                          but /log and /release
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

import {pumpBuffer, pumpFiller} from './pump.mjs';

const [certs, files] = process.argv.slice(2);
const log = [];
let held = [];

function sendFile(res, name, withLength) {
  let body;
  try {
    body = fs.readFileSync(path.join(files, path.basename(name)));
  } catch {
    res.statusCode = 404;
    res.end();
    return;
  }
  if (withLength) {
    res.setHeader('content-length', String(body.length));
    res.end(body);
    return;
  }
  pumpBuffer(res, body);
}

const server = https.createServer(
  {
    key: fs.readFileSync(path.join(certs, 'server.key')),
    cert: fs.readFileSync(path.join(certs, 'server.pem')),
    ALPNProtocols: ['http/1.1'],
  },
  (req, res) => {
    res.on('error', () => {});
    req.on('error', () => {});
    const url = new URL(req.url, 'https://127.0.0.1');
    const [kind, ...rest] = url.pathname.split('/').slice(1);
    if (kind !== 'log' && kind !== 'release') {
      log.push([url.pathname, req.headers['accept'] ?? '', req.headers['user-agent'] ?? '']);
    }
    switch (kind) {
      case 'files':
        sendFile(res, rest.join('/'), true);
        return;
      case 'stream':
        sendFile(res, rest.join('/'), false);
        return;
      case 'hold':
        held.push(() => sendFile(res, rest.join('/'), true));
        return;
      case 'release': {
        const waiting = held;
        held = [];
        waiting.forEach((answer) => answer());
        res.setHeader('content-type', 'application/json');
        res.end(JSON.stringify({released: waiting.length}));
        return;
      }
      case 'status':
        res.statusCode = Number(rest[0]);
        res.end();
        return;
      case 'big': {
        const size = Number(rest[1]);
        if (rest[0] === 'announced') res.setHeader('content-length', String(size));
        pumpFiller(res, size);
        return;
      }
      case 'log':
        res.setHeader('content-type', 'application/json');
        res.end(JSON.stringify(log));
        return;
      default:
        res.statusCode = 400;
        res.end();
    }
  });
server.on('tlsClientError', () => {});
server.listen(0, '127.0.0.1', () => process.stdout.write(JSON.stringify({port: server.address().port}) + '\n'));
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
