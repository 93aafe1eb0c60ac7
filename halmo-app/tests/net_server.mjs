// The TLS servers of the fetch tests, on 127.0.0.1 only:
//   main      HTTP/2 and HTTP/1.1 through ALPN, certificate server.pem
//   h1        HTTP/1.1 only, certificate server.pem
//   stranger  like main, with a certificate from a root the client never trusts
//   raw       TLS (ALPN "http/1.1") with fixed answers, most of them broken
//             or not HTTP at all, certificate server.pem: see `kRawAnswers`
//   cbc       like h1, TLS 1.2 only with a cipher outside the clients' set
//             (CBC with SHA-1), which TLS libraries still take by default
//   tls11     like h1, TLS 1.1 only
//
//   node net_server.mjs <folder of net_certs.sh>
//
// Prints {"main":port,"h1":port,"stranger":port,"raw":port,"cbc":port,"tls11":port}
// on one line once listening, and ends when its standard input closes (the
// test is gone).
//
// Paths (any method):
//   /v1/count              {"connections","requests"} of that server, not counting itself
//   /v1/echo               the request as seen: method, HTTP version, headers, body
//   /v1/status/<n>         status n with a short text body (302 with a Location)
//   /v1/health             503
//   /v1/big/announced/<n>  n bytes with a Content-Length
//   /v1/big/streamed/<n>   n bytes in 64 KiB writes without a length (chunked over HTTP/1.1)
//   /v1/big/vi/<n>         n bytes of JSON-like Vietnamese text (UTF-8) with a Content-Length
//   /v1/bytes/<hex>        the bytes given, no Content-Type
//   /v1/hdr/latin1         Content-Type with a byte above 0x7F, an empty Retry-After
//   /v1/hdr/two            a Content-Type with a tab; two Retry-After headers over HTTP/1.1
//   /v1/silent             never answers
import fs from 'node:fs';
import http2 from 'node:http2';
import https from 'node:https';
import path from 'node:path';
import tls from 'node:tls';

import {pumpFiller} from './pump.mjs';

const dir = process.argv[2];
const pair = (name) => ({
  key: fs.readFileSync(path.join(dir, `${name}.key`)),
  cert: fs.readFileSync(path.join(dir, `${name}.pem`)),
});

// `size` bytes of records with Vietnamese words, whole characters only
// (blanks make up the length).
function vietnamese(size) {
  const record = Buffer.from('{"ten":"Nhà yến Cần Giờ","ghi_chu":"độ ẩm ổn định, nhiệt độ 28,5 °C"},', 'utf8');
  const out = Buffer.alloc(size, 0x20);
  let at = 0;
  while (at + record.length <= size) at += record.copy(out, at);
  return out;
}

function handler(counts) {
  return (req, res) => {
    res.on('error', () => {});
    req.on('error', () => {});
    const url = new URL(req.url, 'https://127.0.0.1');
    const parts = url.pathname.split('/').slice(2);  // after "/v1"
    if (url.pathname === '/v1/count') {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify(counts));
      return;
    }
    counts.requests++;
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      switch (parts[0]) {
        case 'echo': {
          const headers = [];
          for (let i = 0; i < req.rawHeaders.length; i += 2) {
            if (!req.rawHeaders[i].startsWith(':')) headers.push([req.rawHeaders[i].toLowerCase(), req.rawHeaders[i + 1]]);
          }
          res.setHeader('content-type', 'application/json');
          res.end(JSON.stringify({method: req.method, version: req.httpVersion, headers, body: body.toString('utf8')}));
          return;
        }
        case 'status': {
          const status = Number(parts[1]);
          if (status === 302) res.setHeader('location', 'https://127.0.0.1/v1/elsewhere');
          res.statusCode = status;
          if (status === 204 || status === 304) {
            res.end();
            return;
          }
          res.setHeader('content-type', 'text/plain; charset=utf-8');
          res.end(`status ${status}`);
          return;
        }
        case 'health':
          res.statusCode = 503;
          res.end();
          return;
        case 'big': {
          const size = Number(parts[2]);
          if (parts[1] === 'vi') {
            res.setHeader('content-type', 'application/json');
            res.end(vietnamese(size));
            return;
          }
          if (parts[1] === 'announced') res.setHeader('content-length', String(size));
          pumpFiller(res, size);
          return;
        }
        case 'bytes':
          res.statusCode = 200;
          res.end(Buffer.from(parts[1] ?? '', 'hex'));
          return;
        case 'hdr':
          if (parts[1] === 'latin1') {
            res.setHeader('content-type', 'text/plain; charset=caf\u00e9');
            res.setHeader('retry-after', '');
          } else {
            res.setHeader('content-type', 'application/json;\tcharset=utf-8');
            res.setHeader('retry-after', req.httpVersion === '2.0' ? '120' : ['120', '7']);
          }
          res.end('{}');
          return;
        case 'silent':
          return;
        default:
          res.statusCode = 400;
          res.end('unknown path');
      }
    });
  };
}

// The raw server's answers, by the last piece of the request path
// ("/v1/raw/<name>"), each sent as it stands before the connection closes.
const kRawAnswers = {
  ok: 'HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}',
  status_2x0: 'HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\n{}',
  version_1_2: 'HTTP/1.2 200 OK\r\nContent-Length: 2\r\n\r\n{}',
  status_099: 'HTTP/1.1 099 Below\r\nContent-Length: 2\r\n\r\n{}',
  ssh: 'SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n',
};

// Reads one request head and answers it from `kRawAnswers`.
function rawServer() {
  const server = tls.createServer({...pair('server'), ALPNProtocols: ['http/1.1']}, (socket) => {
    socket.on('error', () => {});
    let head = '';
    socket.on('data', (data) => {
      head += data.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      const target = head.split(' ')[1] ?? '';
      const answer = kRawAnswers[target.split('/').pop()] ?? 'HTTP/1.1 400 Unknown\r\nContent-Length: 0\r\n\r\n';
      socket.end(Buffer.from(answer, 'latin1'));
    });
  });
  server.on('tlsClientError', () => {});
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

function serve(make) {
  const counts = {connections: 0, requests: 0};
  const server = make(handler(counts));
  server.on('secureConnection', () => counts.connections++);
  server.on('tlsClientError', () => {});
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const h1 = {...pair('server'), ALPNProtocols: ['http/1.1']};
// One TLS version with the ciphers given.
const only = (version, ciphers) => ({minVersion: version, maxVersion: version, ciphers});

const ports = {
  main: await serve((h) => http2.createSecureServer({...pair('server'), allowHTTP1: true}, h)),
  h1: await serve((h) => https.createServer(h1, h)),
  stranger: await serve((h) => http2.createSecureServer({...pair('stranger'), allowHTTP1: true}, h)),
  raw: await rawServer(),
  cbc: await serve((h) => https.createServer({...h1, ...only('TLSv1.2', 'ECDHE-ECDSA-AES128-SHA')}, h)),
  // OpenSSL offers TLS 1.1 only at security level 0.
  tls11: await serve((h) => https.createServer({...h1, ...only('TLSv1.1', 'DEFAULT@SECLEVEL=0')}, h)),
};
process.stdout.write(JSON.stringify(ports) + '\n');
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
