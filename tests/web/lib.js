// What the browser tests share: teskweb started on a free port, a headless Chromium
// on an empty profile, and waiting for what the page shows with a deadline.
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const build = process.env.TESK_BUILD;
if (!build) throw new Error('TESK_BUILD names the build tree');
const programs = {
  teskweb: path.join(build, 'tools/teskweb/teskweb'),
  formdemo: path.join(build, 'demos/formdemo'),
  formdemoScript: path.join(build, 'demos/formdemo-script'),
  cardfile: path.join(build, 'apps/cardfile/cardfile'),
  keyecho: path.join(build, 'tests/keyecho'),
  pageswitch: path.join(build, 'tests/pageswitch'),
  demos: path.join(build, 'demos'),
};

const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];

function onPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir || '.', name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch { /* not here */ }
  }
  throw new Error(`no ${name} on PATH`);
}

// A browser on a profile of its own, removed when it closes.
async function browser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: onPath('chromium'), headless: true, args: flags, viewport: { width: 1280, height: 800 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// teskweb serving a program; resolves once it has printed its address. nofile: the
// descriptors it may have, soft and hard, or the soft limit alone as '-S N'.
function serve(argv, { cwd = programs.demos, options = [], env = {}, nofile } = {}) {
  return new Promise((resolve, reject) => {
    const args = ['--port', '0', ...options, ...argv];
    const limit = String(nofile).startsWith('-S ') ? `-S -n ${String(nofile).slice(3)}` : `-n ${nofile}`;
    const proc = nofile
      ? spawn('sh', ['-c', `ulimit ${limit} && exec "$0" "$@"`, programs.teskweb, ...args],
        { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
      : spawn(programs.teskweb, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let log = '', out = '';
    proc.stderr.on('data', (d) => { log += d; });
    proc.stdout.on('data', (d) => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl < 0) return;
      const url = out.slice(0, nl);
      const u = new URL(url);
      resolve({
        proc, url, origin: u.origin, port: Number(u.port), secret: u.pathname.split('/')[1],
        log: () => log,
        // The pids of the programs it started, in order.
        pids: () => [...log.matchAll(/started \(pid (\d+)\)/g)].map((m) => Number(m[1])),
        stop: () => new Promise((done) => {
          if (proc.exitCode !== null) return done();
          proc.once('exit', done);
          proc.kill('SIGTERM');
        }),
      });
    });
    proc.once('exit', (code) => reject(new Error(`teskweb ended with ${code} before its address: ${log}`)));
  });
}

async function open(context, url) {
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.tesk && window.tesk.state.frames > 0, null, { timeout: 10000 });
  return page;
}

const text = (page) => page.evaluate(() => window.tesk.text());

// Waits until the page shows want at row, col; fails with the screen as it is.
async function expectText(page, row, col, want, what = `"${want}" at ${row},${col}`) {
  try {
    await page.waitForFunction(([r, c, w]) => {
      const line = window.tesk.text()[r];
      return line !== undefined && line.substr(c, w.length) === w;
    }, [row, col, want], { timeout: 10000, polling: 10 });
  } catch {
    throw new Error(`the page does not show ${what}:\n${(await text(page)).join('\n')}`);
  }
}

// Waits until some row of the page holds want.
async function expectSomewhere(page, want) {
  try {
    await page.waitForFunction((w) => window.tesk.text().some((line) => line.includes(w)), want,
      { timeout: 10000, polling: 10 });
  } catch {
    throw new Error(`the page does not show "${want}":\n${(await text(page)).join('\n')}`);
  }
}

async function cursorAt(page) {
  return page.evaluate(() => {
    const c = window.tesk.state.cursor;
    return c.hidden ? 'hidden' : `${c.col},${c.row}`;
  });
}

// Whether the process is gone (or left only as a zombie for its parent to reap).
function gone(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] === 'Z';
  } catch {
    return true;
  }
}

async function until(check, ms, what) {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

module.exports = { programs, browser, serve, open, text, expectText, expectSomewhere, cursorAt, gone, until };
