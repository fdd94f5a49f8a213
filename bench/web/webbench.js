// What the browser host costs, beside its peer (xterm.js in a page over a WebSocket via
// ws and node-pty, running dialog; peer/server.js): key to screen in a real Chromium on
// loopback, for the first key after a page loads and for the keys after it, and the memory
// of each session at 50 at once; then teskweb's own figures: the bytes of a bar-menu move
// over the WebSocket, the start of a session to its first screen, and the processor time
// of a session.
//   node bench/web/webbench.js [--build DIR] [--keys N] [--pages N] [--sessions N] [--json FILE]
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { spawn, execFileSync } = require('node:child_process');
const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
process.env.TESK_BUILD = path.resolve(opt('--build', path.join(__dirname, '../../build/gcc')));
const tests = path.join(__dirname, '../../tests/web');
const { programs, browser, serve, open, expectText } = require(path.join(tests, 'lib'));
const ws = require(path.join(tests, 'wsclient'));
const keys = Number(opt('--keys', 200));
const pages = Number(opt('--pages', 10));
const count = Number(opt('--sessions', 50));

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (v, p) => { const s = [...v].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function proc(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const roll = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const kb = (k) => Number((roll.match(new RegExp(`^${k}:\\s+(\\d+)`, 'm')) || [0, 0])[1]);
    return { cpu: (Number(f[11]) + Number(f[12])) / tick, rss: kb('Rss'), pss: kb('Pss') };
  } catch {
    return { cpu: 0, rss: 0, pss: 0 };
  }
}
const sum = (pids, k) => pids.reduce((a, p) => a + proc(p)[k], 0);

// The peer's server, started as lib's serve starts teskweb: its address on its first line,
// each program's pid in its log.
function servePeer() {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.execPath, ['--expose-gc', path.join(__dirname, 'peer/server.js'), 'dialog', '--menu', 'The record',
      '14', '40', '5', '1', 'Edit this record', '2', 'Add a record', '3', 'Delete this record', '4', 'Leave'],
    { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, LANG: 'C.UTF-8' } });
    let log = '', out = '';
    proc.stderr.on('data', (d) => { log += d; });
    proc.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      const url = out.slice(0, nl);
      const u = new URL(url);
      resolve({
        proc, url, port: Number(u.port),
        pids: () => [...log.matchAll(/started \(pid (\d+)\)/g)].map((m) => Number(m[1])),
        stop: () => new Promise((done) => {
          if (proc.exitCode !== null) return done();
          proc.once('exit', done);
          proc.kill('SIGTERM');
        }),
      });
    });
    proc.once('exit', (code) => reject(new Error(`the peer's server ended with ${code}: ${log}`)));
  });
}

// What each side is: how its page is opened and read, and how a session is started
// without a browser.
const sides = {
  teskweb: {
    start: () => serve([programs.formdemo]),
    async open(context, server) {
      const page = await open(context, server.url);
      await expectText(page, 1, 32, 'Edit this record');
      return page;
    },
    state: 'tesk',
    connect: async (server) => {
      const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
      return ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')), 30000);
    },
  },
  peer: {
    start: servePeer,
    async open(context, server) {
      const page = await context.newPage();
      await page.goto(server.url);
      await page.waitForFunction(() => window.peer && window.peer.text().some((r) => r.includes('Edit this record')),
        null, { timeout: 10000, polling: 'raf' });
      return page;
    },
    state: 'peer',
    connect: async (server) => {
      const c = await ws.connect(server.port, '/ws', { protocol: null, origin: `http://127.0.0.1:${server.port}` });
      return ws.until(c, (x) => Buffer.concat(x.messages).includes('Edit this record'), 30000);
    },
  },
};

// The page's figures (its latencies, frames and bytes received), in the page; through
// functions, as the page's policy runs no script made of a string.
const looks = (page, side) => page.evaluate((w) => {
  const s = w === 'tesk' ? window.tesk.state : window.peer.state;
  return { latencies: s.latencies.slice(), frames: s.frames, bytes: s.bytesIn };
}, side.state);
const timed = (page, side, n) => page.waitForFunction(([w, k]) =>
  (w === 'tesk' ? window.tesk.state : window.peer.state).latencies.length > k, [side.state, n]);

// The first key of each of a few pages, pressed as soon as the page shows its screen.
async function firstKeys(context, side, server) {
  const times = [];
  for (let i = 0; i < pages; i++) {
    const page = await side.open(context, server);
    await page.keyboard.press('ArrowDown');
    await timed(page, side, 0);
    times.push((await looks(page, side)).latencies[0]);
    await page.close();
  }
  return { median: median(times), max: Math.max(...times), pages };
}

// Keys after the first, a bar-menu move each, each waited for.
async function laterKeys(context, side, server) {
  const page = await side.open(context, server);
  await page.keyboard.press('ArrowDown');
  await timed(page, side, 0);
  await page.keyboard.press('ArrowUp');
  await timed(page, side, 1);
  const start = await looks(page, side);
  const n = start.latencies.length;
  const cpu0 = sum([server.proc.pid, ...server.pids()], 'cpu');
  for (let i = 0; i < keys; i++) {
    await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
    await timed(page, side, n + i);
  }
  const cpu1 = sum([server.proc.pid, ...server.pids()], 'cpu');
  const s = await looks(page, side);
  await page.close();
  const later = s.latencies.slice(n);
  return {
    median: median(later), p95: pct(later, 0.95), max: Math.max(...later), keys,
    bytes: (s.bytes - start.bytes) / keys, frames: (s.frames - start.frames) / keys, cpuMs: (cpu1 - cpu0) * 1000 / keys,
  };
}

// The proportional memory of the server and its programs with one session, and with many:
// what a session adds, its share of the server's included.
async function memory(side) {
  const server = await side.start();
  try {
    const pss = () => sum([server.proc.pid, ...server.pids()], 'pss');
    // The peer's garbage collected first, so that what is weighed is what it keeps.
    const settle = async () => {
      await sleep(1000);
      if (side !== sides.peer) return;
      for (let i = 0; i < 2; i++) {
        server.proc.kill('SIGUSR2');
        await sleep(400);
      }
    };
    await settle();
    const none = pss();
    const clients = [await side.connect(server)];
    await settle();
    const one = pss();
    clients.push(...await Promise.all(Array.from({ length: count - 1 }, () => side.connect(server))));
    await settle();
    const many = pss();
    const pids = server.pids();
    const r = {
      sessions: count, serverAloneKiB: none, oneKiB: one, manyKiB: many,
      perExtraKiB: (many - one) / (count - 1), perSessionKiB: (many - none) / count,
      programPssKiB: sum(pids, 'pss') / pids.length, programRssKiB: sum(pids, 'rss') / pids.length,
      serverKiB: proc(server.proc.pid).pss,
    };
    for (const c of clients) c.sock.destroy();
    return r;
  } finally {
    await server.stop();
  }
}

// teskweb's own: the start of a session, and what idle sessions cost the processor.
async function teskwebOwn(figures) {
  const server = await serve([programs.formdemo]);
  try {
    const starts = [];
    for (let i = 0; i < 20; i++) {
      const t0 = process.hrtime.bigint();
      const c = await sides.teskweb.connect(server);
      starts.push(Number(process.hrtime.bigint() - t0) / 1e6);
      c.sock.destroy();
    }
    figures.sessionToFirstScreenMs = { median: median(starts), max: Math.max(...starts) };
    const first = server.pids().length;
    const clients = await Promise.all(Array.from({ length: count }, () => sides.teskweb.connect(server)));
    const pids = server.pids().slice(first);
    // Past the first ten seconds, when a program waiting for a key wakes once a second.
    await sleep(11000);
    const idle0 = sum(pids, 'cpu') + proc(server.proc.pid).cpu;
    await sleep(10000);
    const idle1 = sum(pids, 'cpu') + proc(server.proc.pid).cpu;
    figures.idleCpuPercentPerSession = (idle1 - idle0) / 10 / count * 100;
    // A clerk types about two keys a second, each costing what a menu move costs.
    const perSession = figures.teskweb.later.cpuMs / 1000 * 2 + (idle1 - idle0) / 10 / count;
    figures.sessionsPerCore = Math.floor(1 / perSession);
    for (const c of clients) c.sock.destroy();
  } finally {
    await server.stop();
  }
}

(async () => {
  const figures = {};
  const context = await browser();
  try {
    for (const [name, side] of Object.entries(sides)) {
      const server = await side.start();
      try {
        figures[name] = { first: await firstKeys(context, side, server), later: await laterKeys(context, side, server) };
      } finally {
        await server.stop();
      }
    }
  } finally {
    await context.close();
  }
  for (const [name, side] of Object.entries(sides)) figures[name].memory = await memory(side);
  await teskwebOwn(figures);
  const json = opt('--json');
  if (json) fs.writeFileSync(json, JSON.stringify(figures, null, 2));

  const t = figures.teskweb, p = figures.peer;
  const ms = (v) => `${v.toFixed(2)} ms`;
  const mib = (v) => `${(v / 1024).toFixed(2)} MiB`;
  const rows = [
    ['', 'teskweb + formdemo', 'xterm.js + ws + node-pty + dialog', 'ratio'],
    [`first key after the page loads, median of ${pages} pages`, ms(t.first.median), ms(p.first.median), t.first.median / p.first.median],
    ['... the slowest', ms(t.first.max), ms(p.first.max), t.first.max / p.first.max],
    [`later keys, median of ${keys}`, ms(t.later.median), ms(p.later.median), t.later.median / p.later.median],
    ['... 95th percentile', ms(t.later.p95), ms(p.later.p95), t.later.p95 / p.later.p95],
    ['bytes over the WebSocket a bar-menu move', t.later.bytes.toFixed(0), p.later.bytes.toFixed(0), t.later.bytes / p.later.bytes],
    ['processor time of a key (server and program)', ms(t.later.cpuMs), ms(p.later.cpuMs), t.later.cpuMs / p.later.cpuMs],
    [`memory (PSS) an extra session adds, at ${count}`, mib(t.memory.perExtraKiB), mib(p.memory.perExtraKiB), t.memory.perExtraKiB / p.memory.perExtraKiB],
    [`memory (PSS) per session at ${count}, the server's share in`, mib(t.memory.perSessionKiB), mib(p.memory.perSessionKiB), t.memory.perSessionKiB / p.memory.perSessionKiB],
    ['... a program alone (PSS / resident)', `${mib(t.memory.programPssKiB)} / ${mib(t.memory.programRssKiB)}`,
      `${mib(p.memory.programPssKiB)} / ${mib(p.memory.programRssKiB)}`, t.memory.programPssKiB / p.memory.programPssKiB],
    [`the server alone / with ${count} sessions (PSS)`, `${mib(t.memory.serverAloneKiB)} / ${mib(t.memory.serverKiB)}`,
      `${mib(p.memory.serverAloneKiB)} / ${mib(p.memory.serverKiB)}`, t.memory.serverKiB / p.memory.serverKiB],
  ];
  const width = [0, 1, 2].map((i) => Math.max(...rows.map((r) => String(r[i]).length)));
  for (const r of rows) {
    const ratio = typeof r[3] === 'number' ? `${r[3].toFixed(2)} ×` : r[3];
    console.log(`${r[0].padEnd(width[0])}  ${r[1].padStart(width[1])}  ${r[2].padStart(width[2])}  ${ratio}`);
  }
  console.log(`teskweb: ${t.later.frames.toFixed(2)} frames a bar-menu move; session start to first screen: median ${figures.sessionToFirstScreenMs.median.toFixed(1)} ms, max ${figures.sessionToFirstScreenMs.max.toFixed(1)} ms`);
  console.log(`teskweb idle: ${figures.idleCpuPercentPerSession.toFixed(3)} % of a core per session; sessions per core at two keys a second: ${figures.sessionsPerCore}`);
})().catch((e) => { console.error(e); process.exit(1); });
