// The byte pump of the test servers (net_server.mjs, update_server.mjs):
// writes a response body in 64 KiB writes, waits for the socket to drain
// whenever a write fills it, and ends the response after the last byte. The
// servers differ only in where the bytes come from.
const kPiece = 64 * 1024;

// Writes `size` bytes, `piece(at, length)` giving those from `at` on.
function pump(res, size, piece) {
  let at = 0;
  const next = () => {
    while (at < size) {
      const length = Math.min(size - at, kPiece);
      const bytes = piece(at, length);
      at += length;
      if (!res.write(bytes)) {
        res.once('drain', next);
        return;
      }
    }
    res.end();
  };
  next();
}

// `size` bytes of "a".
export function pumpFiller(res, size) {
  const filler = Buffer.alloc(kPiece, 0x61);
  pump(res, size, (at, length) => filler.subarray(0, length));
}

// The bytes of `body`.
export function pumpBuffer(res, body) {
  pump(res, body.length, (at, length) => body.subarray(at, at + length));
}
