// xterm.js on a WebSocket, with the same timing as teskweb's page: from a key's event to
// the first screen drawn after the program's answer came.
'use strict';
(() => {
  const term = new window.Terminal({ cols: 80, rows: 25 });
  term.open(document.getElementById('terminal'));
  const state = { keyAt: null, answered: false, latencies: [], frames: 0, bytesIn: 0 };
  const ws = new WebSocket(`ws://${location.host}/ws`);
  ws.binaryType = 'arraybuffer';
  ws.onmessage = (e) => {
    const data = typeof e.data === 'string' ? e.data : new Uint8Array(e.data);
    state.bytesIn += data.length;
    if (state.keyAt !== null) state.answered = true;
    term.write(data);
  };
  term.onData((d) => ws.send(d));
  term.onRender(() => {
    state.frames++;
    if (state.keyAt !== null && state.answered) {
      state.latencies.push(performance.now() - state.keyAt);
      state.keyAt = null;
      state.answered = false;
    }
  });
  window.addEventListener('keydown', (e) => { if (state.keyAt === null) state.keyAt = e.timeStamp; }, true);
  term.focus();
  const text = () => {
    const b = term.buffer.active, rows = [];
    for (let r = 0; r < term.rows; r++) rows.push(b.getLine(b.viewportY + r)?.translateToString(true) ?? '');
    return rows;
  };
  window.peer = { state, text };
})();
