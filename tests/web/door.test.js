// teskweb's door against those who would force it: the address it binds, a flood of
// idle connections that never show the secret, pages that never read, a rebinding
// page's Origin and Host, and what a page is told when its program dies. Each checks
// what the server did: its sockets, its connections, whether a clerk's page gets in.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { programs, serve, gone, until } = require('./lib');
const ws = require('./wsclient');

// The sockets of /proc/net/tcp and tcp6 on a local port: { local, remote, state }, the
// addresses as text and the state in the kernel's hex (0A listening, 01 established).
function sockets(port) {
  const v4 = (h) => [3, 2, 1, 0].map((i) => parseInt(h.substr(2 * i, 2), 16)).join('.');
  const v6 = (h) => {
    const words = [];
    for (let w = 0; w < 4; w++) {
      const le = h.substr(8 * w, 8);
      words.push(le.substr(6, 2) + le.substr(4, 2), le.substr(2, 2) + le.substr(0, 2));
    }
    return new URL(`http://[${words.join(':')}]/`).hostname.slice(1, -1);
  };
  const out = [];
  for (const [file, addr] of [['/proc/net/tcp', v4], ['/proc/net/tcp6', v6]]) {
    for (const line of fs.readFileSync(file, 'utf8').split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length < 4) continue;
      const [la, lp] = f[1].split(':'), [ra, rp] = f[2].split(':');
      if (parseInt(lp, 16) !== port) continue;
      out.push({ local: addr(la), remote: `${addr(ra)}:${parseInt(rp, 16)}`, state: f[3] });
    }
  }
  return out;
}
const listening = (port) => sockets(port).filter((s) => s.state === '0A').map((s) => s.local).sort();
// Whether the server still holds the connection from this client's port.
const holds = (port, clientPort) => sockets(port).some((s) => s.state !== '0A' && s.remote.endsWith(`:${clientPort}`));

// A clerk's page: its WebSocket admitted and the first screen on it.
async function clerk(server, { address = '127.0.0.1' } = {}) {
  const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin, address });
  try {
    if (c.status !== 101) return false;
    await ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')), 8000);
    return ws.screenCodes(c).some((r) => r.includes('Edit this record'));
  } catch {
    return false;
  } finally {
    c.sock.destroy();
  }
}

// Processor time a process has used, in seconds.
function cpu(pid) {
  const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;
}

// Whether this machine has IPv6's loopback (a container may not).
const loopback6 = (() => {
  try {
    return /^0{31}1 /m.test(fs.readFileSync('/proc/net/if_inet6', 'utf8'));
  } catch {
    return false;
  }
})();

test('it binds the address asked for and no other: loopback by default', async () => {
  const cases = [[[], '127.0.0.1', ['127.0.0.1']], [['--listen', '127.0.0.1'], '127.0.0.1', ['127.0.0.1']]];
  if (loopback6) cases.push([['--listen', '::1'], '::1', ['::1']]);
  for (const [options, address, want] of cases) {
    const server = await serve([programs.formdemo], { options });
    try {
      assert.deepStrictEqual(listening(server.port), want, options.join(' ') || 'by default');
      assert.ok(await clerk(server, { address }), `a page over ${address}`);
    } finally {
      await server.stop();
    }
  }
  const refused = spawnSync(programs.teskweb, ['--listen', 'eth0', programs.formdemo], { encoding: 'utf8' });
  assert.strictEqual(refused.status, 2);
  assert.match(refused.stderr, /--listen wants an address/);
});

test('it takes all the descriptors the system lets it have', async () => {
  const server = await serve([programs.formdemo], { nofile: '-S 100' });
  try {
    const [soft, hard] = /Max open files\s+(\S+)\s+(\S+)/.exec(fs.readFileSync(`/proc/${server.proc.pid}/limits`, 'utf8')).slice(1);
    assert.strictEqual(soft, hard);
  } finally {
    await server.stop();
  }
});

test('300 idle connections under 256 descriptors: clerks still get in, and the idle ones are let go', async () => {
  const server = await serve([programs.formdemo], { nofile: 256 });
  const idle = [];
  try {
    let closed = 0;
    for (let i = 0; i < 300; i++) {
      const s = net.connect(server.port, '127.0.0.1');
      s.on('error', () => {});
      s.on('close', () => { closed++; });
      idle.push(s);
    }
    await Promise.all(idle.map((s) => new Promise((r) => { s.once('connect', r); s.once('close', r); })));
    const before = cpu(server.proc.pid);
    let admitted = 0;
    for (let i = 0; i < 4; i++) if (await clerk(server)) admitted++;
    assert.strictEqual(admitted, 4, 'clerks admitted during the flood');
    // Not spinning on the connections it cannot take, nor writing the log full.
    await new Promise((r) => setTimeout(r, 1000));
    assert.ok(cpu(server.proc.pid) - before < 1, `${cpu(server.proc.pid) - before} s of processor time`);
    assert.ok(server.log().length < 64 * 1024, `${server.log().length} bytes of log`);
    // No idle connection is kept past the handshake's few seconds.
    await until(() => closed === idle.length, 10000, `the idle connections closed (${closed} of ${idle.length})`);
    assert.ok(await clerk(server), 'a clerk after the flood');
  } finally {
    for (const s of idle) s.destroy();
    await server.stop();
  }
});

test('pages that never read are let go at once, their programs ended, and the next pages get in', async () => {
  const spew = path.join(__dirname, 'spew.py');
  const server = await serve(['python3', spew], { options: ['--sessions', '2'] });
  try {
    for (let round = 0; round < 2; round++) {
      const readers = [];
      for (let i = 0; i < 2; i++) {
        const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
        assert.strictEqual(c.status, 101, `round ${round}, page ${i}`);
        c.sock.pause();
        readers.push(c);
      }
      for (const c of readers) {
        const port = c.sock.localPort;
        await until(() => !holds(server.port, port), 10000, `the server let go of the page on port ${port}`);
        c.sock.destroy();
      }
    }
    for (const pid of server.pids()) await until(() => gone(pid), 10000, `program ${pid} ended`);
    // Still serving one that reads.
    const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
    assert.strictEqual(c.status, 101);
    await ws.until(c, (x) => x.messages.length > 3);
    c.sock.destroy();
  } finally {
    await server.stop();
  }
});

test('the origins let in are the printed one and those named at start, whatever the Host says', async () => {
  const server = await serve([programs.formdemo], { options: ['--origin', 'https://forms.example.com'] });
  try {
    const path = `/${server.secret}/ws`;
    const cases = [
      ['the printed origin', { origin: server.origin }, 101],
      ['a rebinding page: its own origin and Host', { origin: 'http://evil.example', host: 'evil.example' }, 403],
      ['a rebinding page on the port', { origin: `http://evil.example:${server.port}`, host: `evil.example:${server.port}` }, 403],
      ['the proxy\'s origin, its Host passed on', { origin: 'https://forms.example.com', host: 'forms.example.com' }, 101],
      ['the proxy\'s origin, its own Host', { origin: 'https://forms.example.com' }, 101],
      ['the printed origin over https', { origin: server.origin.replace('http:', 'https:') }, 403],
    ];
    for (const [what, options, status] of cases) {
      const c = await ws.connect(server.port, path, options);
      assert.strictEqual(c.status, status, what);
      c.sock.destroy();
    }
  } finally {
    await server.stop();
  }
});

test('a program killed is an error close that says so', async () => {
  const server = await serve([programs.formdemo]);
  try {
    const k = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
    await ws.until(k, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')));
    const pid = server.pids().at(-1);
    process.kill(pid, 'SIGKILL');
    await ws.until(k, (x) => x.close);
    assert.strictEqual(k.close.code, 1011);
    assert.match(k.close.reason, /killed by signal 9/);
    k.sock.destroy();
  } finally {
    await server.stop();
  }
});

test('a certificate or key it cannot use is named as such', () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'tesk-web-cert-'));
  try {
    const junk = path.join(dir, 'junk.pem');
    fs.writeFileSync(junk, '-----BEGIN CERTIFICATE-----\nnot one\n-----END CERTIFICATE-----\n');
    // A certificate and the key of another.
    const cert = path.join(dir, 'cert.pem'), other = path.join(dir, 'other.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', path.join(dir, 'key.pem'),
      '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1'], { stdio: 'ignore' });
    execFileSync('openssl', ['genrsa', '-out', other, '2048'], { stdio: 'ignore' });
    const cases = [[path.join(dir, 'none.pem'), junk, /none\.pem/], [junk, junk, /certificate .*junk\.pem/],
      [cert, other, /key .*other\.pem/]];
    for (const [cert, key, names] of cases) {
      const r = spawnSync(programs.teskweb, ['--port', '0', '--cert', cert, '--key', key, programs.formdemo],
        { encoding: 'utf8', timeout: 10000 });
      assert.strictEqual(r.status, 1, r.stderr);
      assert.match(r.stderr, names);
      assert.doesNotMatch(r.stderr, /cannot listen/);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('TESK_SOUND as the terminal has it: off, no sound is sent to the page', async () => {
  for (const [sound, heard] of [[undefined, true], ['off', false]]) {
    const server = await serve([programs.formdemo], { env: sound ? { TESK_SOUND: sound } : {} });
    try {
      const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
      await ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')));
      ws.send(c, 2, '\x1b[13u');
      // Each key typed in a field clicks.
      for (const k of 'abcde') {
        await new Promise((r) => setTimeout(r, 50));
        ws.send(c, 2, k);
      }
      await ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('abcde')));
      await new Promise((r) => setTimeout(r, 300));
      assert.strictEqual(c.messages.some((m) => m[0] === 0x73), heard, `TESK_SOUND=${sound}`);
      c.sock.destroy();
    } finally {
      await server.stop();
    }
  }
  const bad = spawnSync(programs.teskweb, [programs.formdemo], { env: { ...process.env, TESK_SOUND: 'loud' }, encoding: 'utf8' });
  assert.strictEqual(bad.status, 2);
  assert.match(bad.stderr, /TESK_SOUND must be/);
});

test('a frame sent unmasked closes its page, over TCP and inside TLS, and nothing of it or after it reaches the program', async () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'tesk-web-mask-'));
  const cert = path.join(dir, 'cert.pem'), key = path.join(dir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-days', '1',
    '-subj', '/CN=127.0.0.1'], { stdio: 'ignore' });
  const keys = path.join(dir, 'keys');
  fs.mkdirSync(keys);
  const masked = (text) => ws.frame(2, Buffer.from(text));
  const unmasked = (text) => ws.frame(2, Buffer.from(text), { masked: false });
  const paste = 'p'.repeat(300);  // a frame with the 16-bit length
  // What is written once the program has the masked keys, with a pause between the parts.
  const cases = [
    ['an unmasked frame, masked ones after it', [Buffer.concat([unmasked('b'), masked('c')])]],
    ['an unmasked frame split where its mask bit is', [unmasked('b').subarray(0, 1), unmasked('b').subarray(1)]],
    ['an unmasked ping', [Buffer.concat([ws.frame(9, Buffer.alloc(0), { masked: false }), masked('c')])]],
  ];
  try {
    for (const tls of [false, true]) {
      const server = await serve(['python3', path.join(__dirname, 'keylog.py'), keys],
        { options: tls ? ['--cert', cert, '--key', key] : [] });
      try {
        const ca = tls ? fs.readFileSync(cert) : undefined;
        for (const [what, parts] of cases) {
          const label = `${what}${tls ? ', inside TLS' : ''}`;
          const started = server.pids().length;
          const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin, ca });
          assert.strictEqual(c.status, 101, label);
          await until(() => server.pids().length > started, 5000, `${label}: the program started`);
          const pid = server.pids().at(-1);
          const file = path.join(keys, String(pid));
          const read = () => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
          c.sock.write(Buffer.concat([masked('a'), masked(paste)]));
          await until(() => read() === `a${paste}`, 5000, `${label}: the masked keys given (${read().length} bytes)`);
          for (const part of parts) {
            c.sock.write(part);
            await new Promise((r) => setTimeout(r, 50));
          }
          await ws.until(c, (x) => x.ended, 5000);
          assert.ok(c.ended, `${label}: the connection closed`);
          if (c.close) assert.strictEqual(c.close.code, 1002, label);
          await until(() => gone(pid), 10000, `${label}: the program ended`);
          assert.strictEqual(read(), `a${paste}`, label);
          c.sock.destroy();
        }
        // Arriving with the handshake itself: no program is started for it.
        const before = server.pids().length;
        const c = await ws.connect(server.port, `/${server.secret}/ws`,
          { origin: server.origin, ca, after: Buffer.concat([masked('a'), unmasked('b')]) });
        await ws.until(c, (x) => x.ended, 5000);
        assert.ok(c.ended, 'with the handshake: the connection closed');
        assert.strictEqual(server.pids().length, before, 'with the handshake: no program started');
        c.sock.destroy();
      } finally {
        await server.stop();
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('connections that close before they speak leave nothing behind to trip on', async () => {
  const server = await serve([programs.formdemo]);
  try {
    for (let i = 0; i < 20; i++) {
      const s = net.connect(server.port, '127.0.0.1');
      s.on('error', () => {});
      await new Promise((r) => s.once('connect', r));
      s.destroy();
    }
    // Past the handshake's time, when the door lets strangers go.
    await new Promise((r) => setTimeout(r, 6500));
    assert.strictEqual(server.proc.exitCode, null, `teskweb ended: ${server.log().slice(-400)}`);
    assert.ok(await clerk(server), 'a clerk after them');
  } finally {
    await server.stop();
  }
});
