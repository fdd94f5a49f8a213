// The PC's screen in a page: cells drawn in the console font the server sends, in
// 9-dot cells and the adapter's colours, with blink and the cursor in its shape; the
// keys sent as an xterm sends them; the speaker's sound played through Web Audio. For
// screen readers: the program's words in a live region, the focused element named after
// the field or choice, the rows as a list; zoom and a high-contrast look.
'use strict';

(() => {
  const vga = [
    [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
    [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
    [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
    [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
  ];
  const greenPhosphor = [[0, 0, 0], [0x00, 0xB4, 0x28], [0x5A, 0xFF, 0x78]];
  const pixel = ([r, g, b]) => (0xFF000000 | b << 16 | g << 8 | r) >>> 0;
  const colourPalette = vga.map(pixel);
  const monoPalette = greenPhosphor.map(pixel);

  // WCAG's relative luminance and contrast ratio.
  const luminance = (rgb) => {
    const [r, g, b] = rgb.map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
  };
  const black = [0, 0, 0], white = [0xFF, 0xFF, 0xFF];

  // The VGA blinks the cursor every 8 frames and blinking text every 16, at 70 a second.
  const blinkStep = 8 * 1000 / 70;

  const canvas = document.getElementById('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const display = document.getElementById('display');
  const textRows = document.getElementById('text');
  const said = document.getElementById('said');
  const statusLine = document.getElementById('status');
  const viewBar = document.getElementById('view');

  const state = {
    font: null, unicode: null, codepage: 437,
    mode: 0, rows: 0, columns: 0, mono: false, cellWidth: 9, wide: 1,
    cells: new Uint16Array(0),
    cursor: { row: 0, col: 0, start: 0, end: 0, hidden: true },
    image: null, pixels: null,
    phase: 0, still: false,
    live: false, ended: false, status: null, closeCode: null, closeReason: '',
    frames: 0, bells: 0, bytesIn: 0,
    keyAt: null, latencies: [],
    rowsText: [], said: [], name: '', menu: '',
    view: { zoom: null, contrast: false, asked: false },
    audio: { context: null, next: 0, received: 0, scheduled: 0, peak: 0, crossings: 0, last: 0 },
  };

  const socket = new WebSocket(new URL('ws', location.href.replace(/^http/, 'ws')), 'tesk');
  socket.binaryType = 'arraybuffer';
  document.body.classList.add('connecting');

  function showStatus(text, ended) {
    statusLine.textContent = text;
    document.body.classList.toggle('connecting', !ended && !state.live);
    document.body.classList.toggle('ended', ended);
  }

  // --- Drawing --------------------------------------------------------------------

  function cellLook(a) {
    if (state.mono) {
      if ((a & 0x77) === 0x00) return [0, 0, false];
      if ((a & 0x77) === 0x70) return [0, 1, false];
      return [a & 8 ? 2 : 1, 0, (a & 7) === 1];
    }
    return [a & 15, a >> 4 & 7, false];
  }

  // Each attribute's foreground and background pixels. In the high-contrast look a text
  // under 4.5:1 on its background is drawn in black or white, whichever stands out more;
  // text meant to be unseen (its colour the background's) stays unseen.
  let looks = null;
  function colours(a) {
    if (!looks) {
      looks = new Array(256);
      const rgb = state.mono ? greenPhosphor : vga;
      const palette = state.mono ? monoPalette : colourPalette;
      for (let i = 0; i < 256; i++) {
        const [fg, bg] = cellLook(i);
        let fgp = palette[fg];
        if (state.view.contrast && fg !== bg && contrast(rgb[fg], rgb[bg]) < 4.5)
          fgp = pixel(contrast(black, rgb[bg]) >= contrast(white, rgb[bg]) ? black : white);
        looks[i] = [fgp, palette[bg]];
      }
    }
    return looks[a];
  }

  function cursorShown() {
    const c = state.cursor;
    return !c.hidden && (state.still || (state.phase & 1) === 0);
  }

  function drawCell(i) {
    const f = state.font;
    const row = Math.floor(i / state.columns), col = i % state.columns;
    const cell = state.cells[i], code = cell & 0xFF, a = cell >> 8;
    const underline = cellLook(a)[2];
    const [shownfg, bgp] = colours(a);
    // Blinking cells are drawn in the background in their hidden phase.
    const fgp = a & 0x80 && !state.still && (state.phase & 2) ? bgp : shownfg;
    const width = state.image.width, h = f.height, wide = state.wide;
    const ninth = code >= 0xC0 && code <= 0xDF;
    let at = row * h * width + col * state.cellWidth;
    const glyph = code * h;
    for (let y = 0; y < h; y++, at += width) {
      const g = f.bits[glyph + y];
      const bits = underline && y === h - 1 ? 0x1FF : g << 1 | (ninth ? g & 1 : 0);
      let p = at;
      for (let x = 8; x >= 0; x--) {
        const v = bits >> x & 1 ? fgp : bgp;
        for (let k = 0; k < wide; k++) state.pixels[p++] = v;
      }
    }
    const c = state.cursor;
    if (row === c.row && col === c.col && cursorShown()) {
      // Its scan lines are the adapter's (8 in colour, 14 on mono), scaled to the font.
      const scale = state.mono ? 14 : 8;
      const start = c.start, end = Math.min(c.end, scale - 1);
      if (start <= end) {
        const colour = state.mono && cellLook(a)[0] === 0 ? monoPalette[1] : shownfg;
        const y0 = row * h + Math.floor(start * h / scale), y1 = row * h + Math.floor((end + 1) * h / scale);
        for (let y = y0; y < y1; y++)
          state.pixels.fill(colour, y * width + col * state.cellWidth, y * width + (col + 1) * state.cellWidth);
      }
    }
  }

  let dirtyTop = Infinity, dirtyBottom = -1;
  function touch(i) {
    const row = Math.floor(i / state.columns);
    dirtyTop = Math.min(dirtyTop, row);
    dirtyBottom = Math.max(dirtyBottom, row);
  }
  function present() {
    if (dirtyBottom < 0) return;
    const h = state.font.height;
    ctx.putImageData(state.image, 0, 0, 0, dirtyTop * h, state.image.width, (dirtyBottom - dirtyTop + 1) * h);
    dirtyTop = Infinity;
    dirtyBottom = -1;
  }

  function rowText(row) {
    let s = '';
    for (let col = 0; col < state.columns; col++) {
      const code = state.cells[row * state.columns + col] & 0xFF;
      s += code === 0 ? ' ' : String.fromCharCode(state.unicode[code]);
    }
    return s;
  }

  // A row as a screen reader reads it: frames, shades and blocks left out.
  const drawing = /[\u2500-\u259F\u25A0\u25AC\u25B2\u25BA\u25BC\u25C4\u25CB\u25D8\u25D9\u2219\u00B7]/g;
  const readable = (s) => s.replace(drawing, ' ').replace(/ {2,}/g, '  ').trim();

  // The screen at the page's zoom, in CSS pixels so that the browser's zoom enlarges it
  // too: by default the largest whole number of pixels a dot that fits the window (crisp
  // at the browser's 100 %), shrunk to fit where even one does not; a zoom the user
  // asked for may be any size up to the window.
  const zoomSteps = [0.5, 0.75, 1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6];
  function fitting() {
    const w = state.image.width, h = state.image.height;
    const top = viewBar ? viewBar.offsetHeight : 0;
    return Math.min(window.innerWidth / w, Math.max(window.innerHeight - top, 1) / h);
  }
  function scaleNow() {
    const most = fitting();
    if (state.view.zoom === null) return most >= 1 ? Math.floor(most) : most;
    return Math.min(state.view.zoom, most);
  }
  function fit() {
    if (!state.image) return;
    const scale = scaleNow();
    canvas.style.width = `${state.image.width * scale}px`;
    canvas.style.height = `${state.image.height * scale}px`;
  }
  function zoomBy(way) {
    if (!state.image) return;
    const now = scaleNow();
    const next = way > 0 ? zoomSteps.find((z) => z > now + 1e-6) : [...zoomSteps].reverse().find((z) => z < now - 1e-6);
    if (next === undefined) return;
    state.view.zoom = Math.min(next, way > 0 ? Math.max(fitting(), now) : next);
    saveView();
    fit();
  }
  function setContrast(on, asked) {
    state.view.contrast = on;
    if (asked) state.view.asked = true;
    looks = null;
    document.body.classList.toggle('contrast', on);
    const button = document.getElementById('contrast');
    if (button) button.setAttribute('aria-pressed', String(on));
    redrawAll();
  }
  // The user's view, kept for the next visit; the address may ask for one
  // (?zoom=2&contrast=more).
  function saveView() {
    try {
      localStorage.setItem('tesk.view', JSON.stringify({ zoom: state.view.zoom, contrast: state.view.asked ? state.view.contrast : null }));
    } catch { /* no storage: the view lasts the visit */ }
  }
  function loadView() {
    let kept = {};
    try { kept = JSON.parse(localStorage.getItem('tesk.view') || '{}') || {}; } catch { kept = {}; }
    const q = new URLSearchParams(location.search);
    const z = Number(q.get('zoom') || kept.zoom);
    if (z > 0 && Number.isFinite(z)) state.view.zoom = Math.min(z, 8);
    const c = q.get('contrast');
    const more = window.matchMedia && window.matchMedia('(prefers-contrast: more)');
    if (c === 'more' || c === 'normal') setContrast(c === 'more', true);
    else if (typeof kept.contrast === 'boolean') setContrast(kept.contrast, true);
    else setContrast(Boolean(more && more.matches), false);
    if (more) more.addEventListener('change', () => { if (!state.view.asked) setContrast(more.matches, false); });
  }

  function setGeometry(mode, rows, columns) {
    state.mode = mode;
    state.rows = rows;
    state.columns = columns;
    state.mono = mode === 7;
    state.wide = columns <= 40 ? 2 : 1;
    state.cellWidth = 9 * state.wide;
    state.cells = new Uint16Array(rows * columns);
    state.rowsText = new Array(rows).fill(' '.repeat(columns));
    looks = null;
    canvas.width = columns * state.cellWidth;
    canvas.height = rows * state.font.height;
    state.image = ctx.createImageData(canvas.width, canvas.height);
    state.pixels = new Uint32Array(state.image.data.buffer);
    textRows.replaceChildren();
    for (let r = 0; r < rows; r++) {
      const div = document.createElement('div');
      div.className = 'row';
      div.setAttribute('role', 'listitem');
      textRows.appendChild(div);
    }
    fit();
  }

  function onFrame(view) {
    const mode = view.getUint8(1), rows = view.getUint8(2), columns = view.getUint8(3);
    if (!state.font || !rows || !columns) return;
    if (mode !== state.mode || rows !== state.rows || columns !== state.columns) setGeometry(mode, rows, columns);
    const old = state.cursor;
    const cursor = {
      row: view.getUint8(4), col: view.getUint8(5), start: view.getUint8(6), end: view.getUint8(7),
      hidden: (view.getUint8(8) & 1) !== 0,
    };
    state.cursor = cursor;
    const changedRows = new Set();
    const total = rows * columns;
    const redraw = (i) => { if (i < total) { drawCell(i); touch(i); } };
    let at = 9;
    while (at + 4 <= view.byteLength) {
      const first = view.getUint16(at, true), count = view.getUint16(at + 2, true);
      at += 4;
      if (first + count > total || at + count * 2 > view.byteLength) break;  // not ours to draw
      for (let k = 0; k < count; k++, at += 2) {
        state.cells[first + k] = view.getUint16(at, true);
        redraw(first + k);
      }
      for (let r = Math.floor(first / columns); r <= Math.floor((first + count - 1) / columns); r++) changedRows.add(r);
    }
    if (old.row !== cursor.row || old.col !== cursor.col || old.start !== cursor.start || old.end !== cursor.end ||
        old.hidden !== cursor.hidden) {
      redraw(old.row * columns + old.col);
      redraw(cursor.row * columns + cursor.col);
    }
    present();
    for (const r of changedRows) {
      state.rowsText[r] = rowText(r);
      textRows.children[r].textContent = readable(state.rowsText[r]);
    }
    state.frames++;
    if (state.keyAt !== null) {
      state.latencies.push(performance.now() - state.keyAt);
      state.keyAt = null;
    }
  }

  function blink() {
    if (!state.image || state.still) return;
    state.phase = (state.phase + 1) & 3;
    const total = state.rows * state.columns;
    if ((state.phase & 1) === 0) {
      for (let i = 0; i < total; i++) if (state.cells[i] & 0x8000) { drawCell(i); touch(i); }
    }
    const c = state.cursor;
    if (!c.hidden && c.row < state.rows && c.col < state.columns) {
      drawCell(c.row * state.columns + c.col);
      touch(c.row * state.columns + c.col);
    }
    present();
  }
  setInterval(blink, blinkStep);
  window.addEventListener('resize', fit);

  // --- The printer ----------------------------------------------------------------

  // Each job the program prints comes whole, in UTF-8: offered as a file to save (the
  // browser's own print dialog prints it from there), kept for tests.
  state.printed = [];
  function onPrint(data) {
    const text = new TextDecoder().decode(new Uint8Array(data, 1));
    state.printed.push(text);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
    link.download = `printout-${state.printed.length}.txt`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // --- What a screen reader hears -------------------------------------------------

  const sayKinds = ['field', 'menu', 'choice', 'message', 'help', 'refusal'];
  const decoder = new TextDecoder();
  // The words go into the live region, a line each (the last few kept, so the same
  // words twice are heard twice); a field or a choice names the focused element too.
  function onSay(view, data) {
    if (view.byteLength < 4) return;
    const kind = sayKinds[view.getUint8(1)] || 'message';
    const text = decoder.decode(new Uint8Array(data, 4));
    state.said.push({ kind, text, row: view.getUint8(2), col: view.getUint8(3) });
    if (state.said.length > 50) state.said.shift();
    const line = document.createElement('p');
    line.textContent = text;
    said.appendChild(line);
    while (said.childElementCount > 5) said.firstElementChild.remove();
    if (kind === 'menu') state.menu = text.slice(0, Math.max(text.indexOf(': '), 0));
    if (kind === 'field') state.menu = '';
    if (kind === 'field' || kind === 'menu') state.name = text;
    else if (kind === 'choice') state.name = state.menu ? `${state.menu}: ${text}` : text;
    else return;
    display.setAttribute('aria-label', state.name);
  }

  function redrawAll() {
    if (!state.image) return;
    for (let i = 0; i < state.rows * state.columns; i++) { drawCell(i); touch(i); }
    present();
  }

  // --- The speaker ----------------------------------------------------------------

  function startAudio() {
    const a = state.audio;
    if (a.context) return;
    try {
      a.context = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (e) {
      a.context = null;
    }
  }

  function onSound(view) {
    const a = state.audio;
    const n = (view.byteLength - 1) >> 1;
    a.received += n;
    if (!a.context || a.context.state !== 'running' || n === 0) return;
    const buffer = a.context.createBuffer(1, n, 48000);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < n; i++) {
      const v = view.getInt16(1 + 2 * i, true) / 32768;
      if ((v > 0) !== (a.last > 0)) a.crossings++;
      a.last = v;
      a.peak = Math.max(a.peak, Math.abs(v));
      data[i] = v;
    }
    const source = a.context.createBufferSource();
    source.buffer = buffer;
    source.connect(a.context.destination);
    // Sound comes as it is made; a little held back keeps the chunks end to end.
    const now = a.context.currentTime;
    if (a.next < now + 0.01) a.next = now + 0.06;
    source.start(a.next);
    a.next += n / 48000;
    a.scheduled += n;
  }

  // --- Messages -------------------------------------------------------------------

  socket.addEventListener('open', () => {
    state.live = true;
    showStatus('', false);
    display.focus();
  });
  socket.addEventListener('message', (event) => {
    if (!(event.data instanceof ArrayBuffer) || event.data.byteLength === 0) return;
    const view = new DataView(event.data);
    state.bytesIn += event.data.byteLength;
    switch (String.fromCharCode(view.getUint8(0))) {
    case 'F': {
      const height = view.getUint8(1);
      if (!height || view.byteLength < 2 + 256 * height + 512) return;
      // A font again is the program's new code page: the frame after it draws every
      // cell in it, and one of another height wants a new canvas first.
      if (state.font && state.font.height !== height) state.mode = -1;
      state.font = { height, bits: new Uint8Array(event.data, 2, 256 * height) };
      state.unicode = new Uint16Array(256);
      for (let i = 0; i < 256; i++) state.unicode[i] = view.getUint16(2 + 256 * height + 2 * i, true);
      const after = 2 + 256 * height + 512;
      state.codepage = view.byteLength >= after + 2 ? view.getUint16(after, true) : 437;
      break;
    }
    case 'f': onFrame(view); break;
    case 'a': onSay(view, event.data); break;
    case 'P': onPrint(event.data); break;
    case 's': onSound(view); break;
    case 'b':
      state.bells++;
      document.body.classList.add('bell');
      setTimeout(() => document.body.classList.remove('bell'), 100);
      break;
    case 'x':
      state.ended = true;
      state.status = view.byteLength > 1 ? view.getUint8(1) : 0;
      break;
    default: break;
    }
  });
  socket.addEventListener('close', (event) => {
    state.live = false;
    state.closeCode = event.code;
    state.closeReason = event.reason;
    if (state.ended) showStatus(`The program ended (status ${state.status}). Reload the page to start it again.`, true);
    else showStatus(`The connection closed${event.reason ? `: ${event.reason}` : ''}. Reload the page to start again.`, true);
  });

  // --- Keys -----------------------------------------------------------------------

  const encoder = new TextEncoder();
  function send(text) {
    if (socket.readyState !== WebSocket.OPEN) return;
    const bytes = encoder.encode(text);
    for (let at = 0; at < bytes.length; at += 4096) socket.send(bytes.subarray(at, at + 4096));
  }

  const esc = '\x1b[';
  // Keys with no character: the final byte and the number xterm sends them with.
  const named = {
    ArrowUp: ['A', 1], ArrowDown: ['B', 1], ArrowRight: ['C', 1], ArrowLeft: ['D', 1],
    Home: ['H', 1], End: ['F', 1], PageUp: ['~', 5], PageDown: ['~', 6], Insert: ['~', 2], Delete: ['~', 3],
    F1: ['P', 1], F2: ['Q', 1], F3: ['R', 1], F4: ['S', 1], F5: ['~', 15], F6: ['~', 17], F7: ['~', 18],
    F8: ['~', 19], F9: ['~', 20], F10: ['~', 21], F11: ['~', 23], F12: ['~', 24],
  };
  // Keys of a character the keyboard's control keys change: sent as CSI u.
  const coded = { Enter: 13, Tab: 9, Escape: 27, Backspace: 127 };

  function keyBytes(e) {
    const mods = 1 + (e.shiftKey ? 1 : 0) + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0);
    if (named[e.key]) {
      const [final, n] = named[e.key];
      if (mods > 1) return `${esc}${n};${mods}${final}`;
      return n === 1 ? `${esc}${final}` : `${esc}${n}${final}`;
    }
    if (coded[e.key] !== undefined) return mods > 1 ? `${esc}${coded[e.key]};${mods}u` : `${esc}${coded[e.key]}u`;
    // Ctrl or Alt with a letter or digit: by the key's place, whatever the layout makes of it.
    const altGr = e.getModifierState && e.getModifierState('AltGraph');
    if ((e.ctrlKey || e.altKey) && !altGr) {
      let ch = null;
      if (/^Key[A-Z]$/.test(e.code)) ch = e.code.charCodeAt(3) + 32;
      else if (/^Digit[0-9]$/.test(e.code)) ch = e.code.charCodeAt(5);
      else if (e.code === 'Minus') ch = 45;
      else if (e.code === 'Equal') ch = 61;
      if (ch === null) return null;
      return `${esc}${ch};${1 + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0)}u`;
    }
    if ([...e.key].length === 1 && !e.metaKey) return e.key;
    return null;
  }

  // The browser's own zoom (Ctrl with +, - or 0) stays the browser's.
  const browserZoom = (e) => (e.ctrlKey || e.metaKey) && !e.altKey &&
    ['Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0'].includes(e.code);

  // Making the AudioContext holds the page for tens of milliseconds: it is made while the
  // program starts, and the first key only lets it play.
  startAudio();
  window.addEventListener('keydown', (e) => {
    if (e.isComposing || browserZoom(e)) return;
    // The view's buttons take their own Enter and Space.
    if (viewBar && e.target instanceof Node && viewBar.contains(e.target) && (e.key === 'Enter' || e.key === ' ')) return;
    if (state.audio.context && state.audio.context.state === 'suspended') state.audio.context.resume();
    // Shift-Ins and Ctrl-Shift-V are the browser's paste, which comes as a paste event.
    if ((e.shiftKey && e.key === 'Insert') || (e.ctrlKey && e.shiftKey && e.code === 'KeyV')) return;
    const bytes = keyBytes(e);
    if (bytes === null) return;
    // The page's keys are the program's: no help, reload, back or new window while it has focus.
    e.preventDefault();
    e.stopPropagation();
    // Timed from the key's event, so that the page's own work on it counts too.
    if (state.keyAt === null) state.keyAt = e.timeStamp;
    send(bytes);
  }, true);

  window.addEventListener('paste', (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
    e.preventDefault();
    // Lines end in Enter, tabs are Tab; other control characters are not keys.
    send(text.replace(/\r\n?/g, '\n').replace(/[\x00-\x08\x0b-\x1f\x7f-\x9f]/g, '')
      .replace(/\n/g, `${esc}13u`).replace(/\t/g, `${esc}9u`));
  });

  window.addEventListener('beforeunload', (e) => {
    // Closing the page ends the program, and with it what is not saved.
    if (!state.live) return;
    e.preventDefault();
    e.returnValue = '';
  });

  if (viewBar) {
    document.getElementById('zoomin').addEventListener('click', () => { zoomBy(1); display.focus(); });
    document.getElementById('zoomout').addEventListener('click', () => { zoomBy(-1); display.focus(); });
    document.getElementById('contrast').addEventListener('click', () => {
      setContrast(!state.view.contrast, true);
      saveView();
      display.focus();
    });
  }
  loadView();

  // For tests and benchmarks: what the page shows, and its blink held still.
  window.tesk = {
    state,
    text: () => state.rowsText.slice(),
    printed: () => state.printed.slice(),
    readable: () => Array.from(textRows.children, (r) => r.textContent),
    scale: scaleNow,
    zoom: zoomBy,
    contrast: (on) => setContrast(on, true),
    still(on) { state.still = on; redrawAll(); },
    picture: () => ctx.getImageData(0, 0, canvas.width, canvas.height),
  };
})();
