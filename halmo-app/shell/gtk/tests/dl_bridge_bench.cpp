// The clip download through the window's bridge, timed from the page: the
// program as the window test runs it, with one more script in the top
// document. The script makes a 256 MiB clip, takes its digest, then times
// `dl_begin`, every 1 MiB chunk as raw bytes with its "x-dl-id"/"x-dl-off"
// headers, and `dl_finish`, and reports one line on the report channel:
//   dl-bridge <place or error> <MB/s of the whole save> encode <MB/s>
// where "encode" is the rate of a Base64 text encoding of the same chunks
// alone, in the page: what the message channel would add, which the raw road
// the bridge takes for these chunks avoids. Not a test: it measures, and
// checks nothing.
//   halmo-dl-bridge-bench <report file>
#include <cstdio>
#include <string>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_testing/run_on.hpp"
#include "halmo_shell/gtk_report.hpp"

namespace {

constexpr const char* kScript = R"JS(
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halmoReport;
  if (window !== window.top || !channel || !window.__HALMO__) return;
  const report = (line) => channel.postMessage(String(line));
  const invoke = window.__HALMO__.invoke;
  const kLen = 256 * 1048576;
  const kChunk = 1048576;
  // The text encoding the message channel needs for raw bytes.
  const base64 = (bytes) => {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    }
    return btoa(binary);
  };
  const rate = (ms) => (kLen / 1e6 / (ms / 1000)).toFixed(1);
  const run = async () => {
    const clip = new Uint8Array(kLen);
    let x = 2463534242;
    for (let i = 0; i < kLen; i++) {
      x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
      clip[i] = x & 255;
    }
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', clip));
    const sha256 = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');

    let start = performance.now();
    let sink = 0;
    for (let off = 0; off < kLen; off += kChunk) sink += base64(clip.subarray(off, off + kChunk)).length;
    const encode = performance.now() - start;

    start = performance.now();
    let outcome;
    try {
      const id = await invoke('dl_begin', { name: 'Bridge.mp4', len: kLen });
      for (let off = 0; off < kLen; off += kChunk) {
        await invoke('dl_chunk', clip.subarray(off, off + kChunk),
                     { headers: { 'x-dl-id': String(id), 'x-dl-off': String(off) } });
      }
      outcome = String(await invoke('dl_finish', { id, sha256 }));
    } catch (error) {
      outcome = `error:${JSON.stringify(error)}`;
    }
    const whole = performance.now() - start;
    report(`dl-bridge ${outcome} ${rate(whole)} encode ${rate(encode)} (${sink > 0 ? 'ok' : 'empty'})`);
  };
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => { run(); });
  } else {
    run();
  }
})();
)JS";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: halmo-dl-bridge-bench <report file>\n", stderr);
    return 2;
  }
  halmo_app_testing::run_on(halmo_shell::gtk_backend_reporting_to(argv[1]), [] {
    auto context = halmo_app_lib::context::inner();
    if (context) context.value().page_scripts.push_back(kScript);
    return context;
  });
}
