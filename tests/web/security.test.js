// Nobody gets in without the address: the secret, the page's origin, the bounds on
// what a page may send and on how many sessions run, each refused with an answer and
// a line in the log that never holds the secret.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { programs, serve, gone, until } = require('./lib');

// The log comes through a pipe: a line may follow the answer a little later.
const logged = (s, re) => until(() => re.test(s.log()), 5000, `${re} in the log`);
const ws = require('./wsclient');

let server;
before(async () => { server = await serve([programs.formdemo], { options: ['--sessions', '3'] }); });
after(async () => {
  await server.stop();
  assert.ok(!server.log().includes(server.secret), 'the secret is in the log');
});

function get(path, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: server.port, path, headers }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    }).on('error', reject);
  });
}

test('HTTP: the page only under its secret', async () => {
  const wrong = server.secret.replace(/^./, (c) => (c === 'A' ? 'B' : 'A'));
  const cases = [
    ['/', 403], ['/favicon.ico', 403], [`/${wrong}/`, 403], [`/${server.secret.slice(0, -1)}/`, 403],
    [`/${server.secret}x/`, 403], [`/${server.secret}/`, 200], [`/${server.secret}/tesk.js`, 200],
    [`/${server.secret}/nothing`, 404], [`/${server.secret}`, 301],
  ];
  for (const [path, status] of cases) {
    const r = await get(path);
    assert.strictEqual(r.status, status, `GET ${path.replace(server.secret, 'SECRET')}`);
    if (status === 403) assert.match(r.body, /needs its secret/);
  }
  const page = await get(`/${server.secret}/`);
  assert.match(page.headers['content-security-policy'], /default-src 'none'/);
  assert.strictEqual(page.headers['referrer-policy'], 'no-referrer');
  await logged(server, /refused .*: an address without the secret/);
});

test('WebSocket: refused without the secret, from a foreign origin, and past the sessions', async () => {
  const path = `/${server.secret}/ws`;
  const cases = [
    ['no secret', '/ws', { origin: server.origin }, 403],
    ['a wrong secret', `/${server.secret.slice(1)}x/ws`, { origin: server.origin }, 403],
    ['no origin', path, {}, 403],
    ['a foreign origin', path, { origin: 'http://forms.example.com' }, 403],
    ['the right host on another port', path, { origin: `http://127.0.0.1:${server.port + 1}` }, 403],
    ['a rebinding page: its own origin and Host', path, { origin: 'http://forms.example.com', host: 'forms.example.com' }, 403],
  ];
  for (const [what, p, options, status] of cases) {
    const c = await ws.connect(server.port, p, options);
    assert.strictEqual(c.status, status, what);
    c.sock.destroy();
  }
  await logged(server, /refused .*: a page from a foreign origin/);

  // Three sessions are the bound: the fourth is told to come back.
  const open = [];
  for (let i = 0; i < 3; i++) open.push(await ws.connect(server.port, path, { origin: server.origin }));
  for (const c of open) assert.strictEqual(c.status, 101);
  await until(() => server.pids().length >= 3, 2000, 'the programs started');
  const fourth = await ws.connect(server.port, path, { origin: server.origin });
  assert.strictEqual(fourth.status, 503);
  // The page itself says so to the clerk who opens it now.
  const full = await get(`/${server.secret}/`);
  assert.strictEqual(full.status, 503);
  assert.match(full.body, /Every session is taken/);
  await logged(server, /refused .*: the sessions are all taken/);
  for (const c of open) c.sock.destroy();
  for (const pid of server.pids()) await until(() => gone(pid), 5000, `program ${pid} ended`);
});

test('WebSocket: text, oversized, broken and too fast messages close the session with a reason', async () => {
  const path = `/${server.secret}/ws`;
  const cases = [
    ['text', (c) => ws.send(c, 1, 'hello'), 1003, /binary/],
    ['a message over 4096 bytes', (c) => ws.send(c, 2, Buffer.alloc(5000, 0x41)), 1009, /too large/],
    ['one over 4096 bytes in pieces', (c) => {
      ws.send(c, 2, Buffer.alloc(3000, 0x41), { fin: false });
      ws.send(c, 0, Buffer.alloc(3000, 0x41));
    }, 1009, /too large/],
    ['a reserved opcode', (c) => c.sock.write(Buffer.from([0x83, 0x80, 1, 2, 3, 4])), 1002, /./],
    // One message past the burst a paste may have, and nothing after it that would go
    // unread and reset the connection before the close is read.
    ['keys faster than a person or a paste', (c) => {
      for (let i = 0; i < 17; i++) ws.send(c, 2, Buffer.alloc(4096, 0x20));
    }, 1008, /too fast/],
  ];
  for (const [what, act, code, reason] of cases) {
    const c = await ws.connect(server.port, path, { origin: server.origin });
    assert.strictEqual(c.status, 101, what);
    await ws.until(c, (x) => x.messages.length > 1);
    act(c);
    await ws.until(c, (x) => x.close);
    assert.ok(c.close, `${what}: no close frame`);
    assert.strictEqual(c.close.code, code, what);
    assert.match(c.close.reason, reason, what);
    c.sock.destroy();
  }
  for (const pid of server.pids()) await until(() => gone(pid), 5000, `program ${pid} ended`);
  // The server is still there for the next page.
  const c = await ws.connect(server.port, path, { origin: server.origin });
  assert.strictEqual(c.status, 101);
  await ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')));
  c.sock.destroy();
});

test('an idle page is closed and its program ended', async () => {
  const idle = await serve([programs.formdemo], { options: ['--idle', '1'] });
  try {
    const c = await ws.connect(idle.port, `/${idle.secret}/ws`, { origin: idle.origin });
    await ws.until(c, (x) => x.close, 4000);
    assert.deepStrictEqual(c.close, { code: 1000, reason: 'idle for too long' });
    await until(() => gone(idle.pids()[0]), 5000, 'the idle program ended');
    await logged(idle, /closed: no key for 1 seconds/);
  } finally {
    await idle.stop();
  }
});

test('TLS with a given certificate and key: the page over HTTPS, its WebSocket from its own origin', async () => {
  const { execFileSync } = require('node:child_process');
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const https = require('node:https');
  const tls = require('node:tls');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-tls-'));
  const cert = path.join(dir, 'cert.pem'), key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', '/CN=127.0.0.1'], { stdio: 'ignore' });
  const secure = await serve([programs.formdemo], { options: ['--cert', cert, '--key', key] });
  try {
    assert.match(secure.url, /^https:\/\/127\.0\.0\.1:\d+\/[\w-]+\/$/);
    const status = await new Promise((resolve, reject) => {
      https.get(secure.url, { ca: fs.readFileSync(cert), checkServerIdentity: () => undefined },
        (res) => { res.resume(); resolve(res.statusCode); }).on('error', reject);
    });
    assert.strictEqual(status, 200);
    // The WebSocket handshake inside TLS, from the page's https origin.
    const answer = await new Promise((resolve, reject) => {
      const s = tls.connect({ host: '127.0.0.1', port: secure.port, ca: fs.readFileSync(cert),
        checkServerIdentity: () => undefined }, () => {
        s.write(`GET /${secure.secret}/ws HTTP/1.1\r\nHost: 127.0.0.1:${secure.port}\r\nUpgrade: websocket\r\n` +
          'Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n' +
          `Sec-WebSocket-Protocol: tesk\r\nOrigin: https://127.0.0.1:${secure.port}\r\n\r\n`);
      });
      s.once('data', (d) => { resolve(d.toString().split('\r\n')[0]); s.destroy(); });
      s.on('error', reject);
    });
    assert.match(answer, / 101 /);
  } finally {
    await secure.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
