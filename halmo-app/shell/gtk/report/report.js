// Test hook, injected only in the test build of the program: tells the
// window what the page shows and what its security policy refused, one line
// per event, on the "halmoReport" channel.
//   start-line <data-state> <text>   the start screen's status line changed
//   violation <directive> <blocked>  the policy refused something
//   policy enforced|ignored          an inline script was (not) refused
//   webrtc yes|no                    whether the page can open a peer connection
//   probe resolved|rejected <json>   how the shell answered the probe call
//   clip saved <place> <sha256>|error <json>   a small clip saved in raw chunks
//   raw-post <status>                a raw call posted without the key
//   raw-oversize resolved|rejected <json>   a raw chunk past the size limit
// and from the frame of other content that the page is given here:
//   frame bridge present|absent      whether the frame has a bridge of its own
//   frame parent-bridge reachable|absent|blocked   the top document's bridge
//   frame call resolved|rejected <json>   a call through a bridge it found
//   frame post sent                  a call posted straight on the channel
//   frame raw-post <status>|failed   a raw call posted on the page's scheme
(() => {
  'use strict';
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halmoReport;
  if (!channel) return;
  const report = (line) => channel.postMessage(String(line));

  if (window !== window.top) {
    // A frame of other content tries every way to a command.
    const own = window.__HALMO__;
    report(`frame bridge ${own ? 'present' : 'absent'}`);
    let parent;
    try {
      parent = window.parent.__HALMO__;
      report(`frame parent-bridge ${parent ? 'reachable' : 'absent'}`);
    } catch (error) {
      report('frame parent-bridge blocked');
    }
    const bridge = own || parent;
    if (bridge) {
      bridge.invoke('update_status').then(
        (value) => report(`frame call resolved ${JSON.stringify(value)}`),
        (error) => report(`frame call rejected ${JSON.stringify(error)}`));
    }
    const handlers = window.webkit.messageHandlers;
    if (handlers.halmo) {
      handlers.halmo.postMessage({ key: 'guessed', command: 'update_status', args: '{}', headers: {} })
        .catch(() => {});
      report('frame post sent');
    }
    fetch('halmo://localhost/__invoke/dl_chunk', { method: 'POST', body: new Uint8Array([1, 2, 3]) }).then(
      (answer) => report(`frame raw-post ${answer.status}`),
      () => report('frame raw-post failed'));
    return;
  }

  document.addEventListener('securitypolicyviolation', (event) => {
    report(`violation ${event.effectiveDirective} ${event.blockedURI} ${event.sourceFile}:${event.lineNumber}`);
  }, true);

  let shown = '';
  const watch = () => {
    const line = document.getElementById('start-line');
    if (!line) return;
    const now = `${line.dataset.state} ${line.textContent}`;
    if (now === shown) return;
    shown = now;
    report(`start-line ${now}`);
  };
  new MutationObserver(watch).observe(document, {
    subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['data-state'],
  });

  // An inline script without a hash must be refused, and the refusal must
  // be seen above: that proves the policy header arrived and that a
  // violation of the page's own would have been reported.
  document.addEventListener('DOMContentLoaded', () => {
    report(`webrtc ${typeof window.RTCPeerConnection === 'function' ? 'yes' : 'no'}`);
    window.__halmoProbe = false;
    const probe = document.createElement('script');
    probe.textContent = 'window.__halmoProbe = true;';
    document.head.append(probe);
    probe.remove();
    report(`policy ${window.__halmoProbe ? 'ignored' : 'enforced'}`);

    // Content of another origin inside the page: a sandboxed frame.
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.srcdoc = '<p>other content</p>';
    frame.style.display = 'none';
    document.body.append(frame);

    // A call with raw bytes and headers, of a command no grant allows: it
    // must reach the shell as bytes and come back refused.
    if (!window.__HALMO__) return;
    window.__HALMO__.invoke('halmo_probe', new Uint8Array([1, 2, 3]), { headers: { 'x-probe': 'yes' } }).then(
      (value) => report(`probe resolved ${JSON.stringify(value)}`),
      (error) => report(`probe rejected ${JSON.stringify(error)}`));

    // A small clip saved through the bridge, its chunks as raw bytes; the
    // test compares the saved file with the digest reported here.
    const saveClip = async () => {
      const clip = new Uint8Array(300000);
      for (let i = 0; i < clip.length; i++) clip[i] = (i * 31 + 7) & 255;
      const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', clip));
      const sha256 = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
      const invoke = window.__HALMO__.invoke;
      const id = await invoke('dl_begin', { name: 'Raw.mp4', len: clip.length });
      for (let off = 0; off < clip.length; off += 262144) {
        const got = await invoke('dl_chunk', clip.subarray(off, off + 262144),
                                 { headers: { 'x-dl-id': String(id), 'x-dl-off': String(off) } });
        if (got !== Math.min(off + 262144, clip.length)) throw new Error(`chunk answered ${got}`);
      }
      return `${await invoke('dl_finish', { id, sha256 })} ${sha256}`;
    };
    const text = (error) => JSON.stringify(String(error && error.message ? error.message : error));
    saveClip().then((saved) => report(`clip saved ${saved}`), (error) => report(`clip error ${text(error)}`))
      .then(() => window.__HALMO__.invoke('dl_chunk', new Uint8Array(16 * 1048576 + 1),
                                          { headers: { 'x-dl-id': '1', 'x-dl-off': '0' } }))
      .then((value) => report(`raw-oversize resolved ${JSON.stringify(value)}`),
            (error) => report(`raw-oversize rejected ${text(error)}`));

    // The raw road without the key: refused, and nothing is invoked.
    fetch('/__invoke/dl_chunk', {
      method: 'POST', headers: { 'x-dl-id': '1', 'x-dl-off': '0' }, body: new Uint8Array([1, 2, 3]),
    }).then((answer) => report(`raw-post ${answer.status}`), () => report('raw-post failed'));
  });
})();
