// Fifty pages at once, each with a program of its own and its first screen; all of
// them ended when their pages go.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { programs, serve, gone, until } = require('./lib');
const ws = require('./wsclient');

test('50 sessions at once, each its own formdemo, all ended when the pages close', async () => {
  const server = await serve([programs.formdemo]);
  try {
    const clients = await Promise.all(Array.from({ length: 50 },
      () => ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin })));
    for (const c of clients) assert.strictEqual(c.status, 101);
    await Promise.all(clients.map((c) => ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')), 20000)));
    const pids = server.pids();
    assert.strictEqual(new Set(pids).size, 50);
    for (const pid of pids) assert.ok(!gone(pid), `program ${pid} is not running`);
    // Keys reach each one's own program: the first edits its record, the others stay.
    ws.send(clients[0], 2, '\x1b[13u');
    await ws.until(clients[0], (x) => ws.screenCodes(x)[0].startsWith('\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd'));
    assert.ok(ws.screenCodes(clients[1]).some((r) => r.includes('Edit this record')));
    for (const c of clients) c.sock.destroy();
    for (const pid of pids) await until(() => gone(pid), 10000, `program ${pid} ended`);
    await until(() => / 0 open$/m.test(server.log()), 5000, 'no session left open');
  } finally {
    await server.stop();
  }
});
