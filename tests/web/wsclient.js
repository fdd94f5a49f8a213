// A WebSocket client that can also send what no browser would: frames too big, text,
// broken frames. Handshakes by hand and reads frames as they come.
'use strict';
const net = require('node:net');
const tls = require('node:tls');
const crypto = require('node:crypto');

// A WebSocket opened by hand, over TCP or inside TLS (ca: the server's certificate);
// after: bytes sent in the same write as the handshake.
function connect(port, path, { origin, protocol = 'tesk', address = '127.0.0.1', host = `${address.includes(':') ? `[${address}]` : address}:${port}`, ca, after } = {}) {
  return new Promise((resolve, reject) => {
    const sock = ca ? tls.connect({ host: address, port, ca, checkServerIdentity: () => undefined })
      : net.connect(port, address);
    const key = crypto.randomBytes(16).toString('base64');
    let buf = Buffer.alloc(0);
    const c = { sock, status: 0, response: '', messages: [], close: null, ended: false, waiters: [] };
    const wake = () => { for (const w of c.waiters.splice(0)) w(); };
    sock.on(ca ? 'secureConnect' : 'connect', () => {
      sock.write(Buffer.concat([Buffer.from(`GET ${path} HTTP/1.1\r\nHost: ${host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
        `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
        (protocol ? `Sec-WebSocket-Protocol: ${protocol}\r\n` : '') + (origin ? `Origin: ${origin}\r\n` : '') + '\r\n'),
      after || Buffer.alloc(0)]));
    });
    sock.on('error', () => {});
    sock.on('close', () => { c.ended = true; wake(); if (!c.status) resolve(c); });
    sock.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      if (!c.status) {
        const end = buf.indexOf('\r\n\r\n');
        if (end < 0) return;
        c.response = buf.subarray(0, end).toString();
        c.status = Number(c.response.split(' ')[1]);
        buf = buf.subarray(end + 4);
        resolve(c);
      }
      if (c.status !== 101) return;
      for (;;) {
        if (buf.length < 2) break;
        const op = buf[0] & 0x0f;
        let len = buf[1] & 0x7f, at = 2;
        if (len === 126) { if (buf.length < 4) break; len = buf.readUInt16BE(2); at = 4; }
        else if (len === 127) { if (buf.length < 10) break; len = Number(buf.readBigUInt64BE(2)); at = 10; }
        if (buf.length < at + len) break;
        const payload = buf.subarray(at, at + len);
        buf = buf.subarray(at + len);
        if (op === 8) c.close = { code: payload.length >= 2 ? payload.readUInt16BE(0) : 1005, reason: payload.subarray(2).toString() };
        else c.messages.push(Buffer.from(payload));
      }
      wake();
    });
    setTimeout(() => reject(new Error('no answer to the handshake')), 5000).unref();
  });
}

// A client frame: masked, as the protocol wants, unless told otherwise.
function frame(opcode, payload, { masked = true, fin = true } = {}) {
  const len = payload.length;
  const head = [(fin ? 0x80 : 0) | opcode];
  const ext = len < 126 ? Buffer.alloc(0) : len < 65536 ? Buffer.alloc(2) : Buffer.alloc(8);
  head.push((masked ? 0x80 : 0) | (len < 126 ? len : len < 65536 ? 126 : 127));
  if (len >= 126 && len < 65536) ext.writeUInt16BE(len);
  else if (len >= 65536) ext.writeBigUInt64BE(BigInt(len));
  if (!masked) return Buffer.concat([Buffer.from(head), ext, payload]);
  const mask = crypto.randomBytes(4);
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; i++) body[i] ^= mask[i & 3];
  return Buffer.concat([Buffer.from(head), ext, mask, body]);
}

function send(c, opcode, payload, options) { c.sock.write(frame(opcode, Buffer.from(payload), options)); }

// Waits until check(c) holds or the connection ends.
function until(c, check, ms = 5000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timed out waiting on the WebSocket')), ms);
    const look = () => {
      if (check(c) || c.ended) { clearTimeout(timer); resolve(c); } else c.waiters.push(look);
    };
    look();
  });
}

// The screen's text from the frames received so far, row by row, in code page 437 codes.
function screenCodes(c) {
  let rows = 0, cols = 0, cells = null;
  for (const m of c.messages) {
    if (m[0] !== 0x66) continue;
    if (m[2] !== rows || m[3] !== cols) { rows = m[2]; cols = m[3]; cells = new Uint16Array(rows * cols); }
    for (let at = 9; at + 4 <= m.length;) {
      const first = m.readUInt16LE(at), count = m.readUInt16LE(at + 2);
      at += 4;
      for (let k = 0; k < count; k++, at += 2) cells[first + k] = m.readUInt16LE(at);
    }
  }
  if (!cells) return [];
  const out = [];
  for (let r = 0; r < rows; r++) out.push(String.fromCharCode(...Array.from(cells.subarray(r * cols, (r + 1) * cols), (v) => v & 0xff)));
  return out;
}

module.exports = { connect, send, frame, until, screenCodes };
