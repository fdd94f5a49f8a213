// What the browser host costs: key to screen in a real Chromium on loopback, the bytes of
// a bar-menu move over the WebSocket, the start of a session to its first screen, and
// the memory and processor time of each session.
//   node bench/web/webbench.js [--build DIR] [--keys N] [--sessions N] [--json FILE]
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const args = process.argv.slice(2);
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
process.env.TESK_BUILD = path.resolve(opt('--build', path.join(__dirname, '../../build/gcc')));
const tests = path.join(__dirname, '../../tests/web');
const { programs, browser, serve, open, expectText } = require(path.join(tests, 'lib'));
const ws = require(path.join(tests, 'wsclient'));
const keys = Number(opt('--keys', 200));
const count = Number(opt('--sessions', 50));

const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pct = (v, p) => { const s = [...v].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * p))]; };
const tick = Number(require('node:child_process').execFileSync('getconf', ['CLK_TCK']).toString());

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

(async () => {
  const figures = {};
  const server = await serve([programs.formdemo]);
  const context = await browser();
  try {
    // Key to screen: a bar-menu move each key, timed in the page from the key event to
    // the frame drawn on the canvas.
    const page = await open(context, server.url);
    await expectText(page, 1, 32, 'Edit this record');
    const start = await page.evaluate(() => ({ bytes: window.tesk.state.bytesIn, frames: window.tesk.state.frames }));
    const pid = server.pids()[0];
    const cpu0 = proc(pid).cpu + proc(server.proc.pid).cpu;
    for (let i = 0; i < keys; i++) {
      const before = await page.evaluate(() => window.tesk.state.latencies.length);
      await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
      await page.waitForFunction((n) => window.tesk.state.latencies.length > n, before);
    }
    const s = await page.evaluate(() => ({ bytes: window.tesk.state.bytesIn, frames: window.tesk.state.frames,
      latencies: window.tesk.state.latencies }));
    const cpu1 = proc(pid).cpu + proc(server.proc.pid).cpu;
    figures.keyToScreenMs = { median: median(s.latencies), p95: pct(s.latencies, 0.95), max: Math.max(...s.latencies), keys };
    figures.bytesPerMenuMove = (s.bytes - start.bytes) / keys;
    figures.framesPerMenuMove = (s.frames - start.frames) / keys;
    figures.cpuMsPerKey = (cpu1 - cpu0) * 1000 / keys;
    await page.close();

    // The start of a session to its first screen, as a page's WebSocket sees it.
    const starts = [];
    for (let i = 0; i < 20; i++) {
      const t0 = process.hrtime.bigint();
      const c = await ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin });
      await ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')));
      starts.push(Number(process.hrtime.bigint() - t0) / 1e6);
      c.sock.destroy();
    }
    figures.sessionToFirstScreenMs = { median: median(starts), max: Math.max(...starts) };

    // Many sessions at once, idle at the record menu: memory and processor time each.
    const first = server.pids().length;
    const clients = await Promise.all(Array.from({ length: count },
      () => ws.connect(server.port, `/${server.secret}/ws`, { origin: server.origin })));
    await Promise.all(clients.map((c) => ws.until(c, (x) => ws.screenCodes(x).some((r) => r.includes('Edit this record')), 30000)));
    const pids = server.pids().slice(first);
    // Past the first ten seconds, when a program waiting for a key wakes once a second.
    await new Promise((r) => setTimeout(r, 11000));
    const idle0 = sum(pids, 'cpu') + proc(server.proc.pid).cpu;
    await new Promise((r) => setTimeout(r, 10000));
    const idle1 = sum(pids, 'cpu') + proc(server.proc.pid).cpu;
    figures.sessions = count;
    figures.memoryPerSessionKiB = { rss: sum(pids, 'rss') / count, pss: sum(pids, 'pss') / count };
    figures.serverRssKiB = proc(server.proc.pid).rss;
    figures.idleCpuPercentPerSession = (idle1 - idle0) / 10 / count * 100;
    // A clerk types about two keys a second, each costing what a menu move costs.
    const perSession = figures.cpuMsPerKey / 1000 * 2 + (idle1 - idle0) / 10 / count;
    figures.sessionsPerCore = Math.floor(1 / perSession);
    for (const c of clients) c.sock.destroy();
  } finally {
    await context.close();
    await server.stop();
  }
  const json = opt('--json');
  if (json) fs.writeFileSync(json, JSON.stringify(figures, null, 2));
  const k = figures.keyToScreenMs;
  console.log(`key to screen (browser, loopback): median ${k.median.toFixed(2)} ms, 95th ${k.p95.toFixed(2)} ms, max ${k.max.toFixed(2)} ms over ${k.keys} keys`);
  console.log(`bar-menu move: ${figures.bytesPerMenuMove.toFixed(0)} bytes over the WebSocket, ${figures.framesPerMenuMove.toFixed(2)} frames`);
  console.log(`processor time per key (program and server): ${figures.cpuMsPerKey.toFixed(3)} ms`);
  console.log(`session start to first screen: median ${figures.sessionToFirstScreenMs.median.toFixed(1)} ms, max ${figures.sessionToFirstScreenMs.max.toFixed(1)} ms`);
  console.log(`memory per session (${figures.sessions} at once): ${figures.memoryPerSessionKiB.rss.toFixed(0)} KiB resident, ${figures.memoryPerSessionKiB.pss.toFixed(0)} KiB proportional; the server ${figures.serverRssKiB} KiB`);
  console.log(`idle: ${figures.idleCpuPercentPerSession.toFixed(3)} % of a core per session; sessions per core at two keys a second: ${figures.sessionsPerCore}`);
})().catch((e) => { console.error(e); process.exit(1); });
