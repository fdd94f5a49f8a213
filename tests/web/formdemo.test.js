// formdemo through the page: the same keys and screens as in the terminal, the page's
// text checked at each step, and the picture it draws against the headless host's.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programs, browser, serve, open, text, expectText, cursorAt, gone, until } = require('./lib');

let server, context;
before(async () => {
  server = await serve([programs.formdemo]);
  context = await browser();
});
after(async () => {
  await context.close();
  await server.stop();
});

function today() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `${two(d.getMonth() + 1)}/${two(d.getDate())}/${two(d.getFullYear() % 100)}`;
}

test('formdemo: the record menu, an edit, the help box, the save and the end, by the keys alone', async () => {
  const page = await open(context, server.url);
  await expectText(page, 1, 32, 'Edit this record');
  await expectText(page, 0, 0, '╔═════════════════════════════╔════════════════════╗');
  await expectText(page, 3, 0, '║ Surname        Varne        ║');
  await expectText(page, 15, 0, `║ Today's date   ${today()}`);
  assert.strictEqual(await cursorAt(page), 'hidden', 'the cursor shows over the menu');

  await page.keyboard.press('Enter');
  await expectText(page, 0, 30, '═');
  // The form may come in more than one frame: the cursor in the one after the text.
  await until(async () => (await cursorAt(page)) === '17,3', 2000, 'the cursor in the surname');
  await page.keyboard.type('Quill');
  await expectText(page, 3, 17, 'Quill        ');

  // Key, then the surname and the cursor after it.
  const table = [
    ['Home', 'Quill ', '17,3'],
    ['Delete', 'uill  ', '17,3'],
    ['Insert', ' uill ', '17,3'],
    ['Q', 'Quill ', '18,3'],
    ['End', 'Quill ', '22,3'],
    ['Enter', 'Quill ', '17,4'],
    ['Shift+Tab', 'Quill ', '17,3'],
  ];
  for (const [key, want, at] of table) {
    await page.keyboard.press(key);
    await expectText(page, 3, 17, want, `after ${key}: "${want}"`);
    await until(async () => (await cursorAt(page)) === at, 2000, `after ${key} the cursor at ${at}`);
  }
  await page.keyboard.press('PageDown');
  await expectText(page, 1, 66, 'Page 2 of 2');
  await expectText(page, 4, 0, '║ Full name      Alden R. Quill ');
  await page.keyboard.press('PageUp');
  await expectText(page, 1, 66, 'Page 1 of 2');

  // F10 is the program's, not the browser's.
  await page.keyboard.press('F10');
  await expectText(page, 8, 3, '    F10 displays this box    ');
  await expectText(page, 9, 3, '        Home ↑ PgUp          ');
  await expectText(page, 10, 3, '           ← · →             ');
  await page.keyboard.press('Space');
  await expectText(page, 10, 0, '║ Postal code    57321 ');

  await page.keyboard.press('Escape');
  await expectText(page, 1, 33, 'Continue editing');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expectText(page, 10, 20, '║  Pretending to save this form!  ║');
  await page.keyboard.press('Space');
  await expectText(page, 1, 26, 'Continue demonstration');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tesk.state.ended && !window.tesk.state.live);
  const s = await page.evaluate(() => window.tesk.state);
  assert.strictEqual(s.status, 0);
  assert.strictEqual(s.closeCode, 1000);
  assert.match(await page.textContent('#status'), /The program ended \(status 0\)/);
  const pid = server.pids().at(-1);
  await until(() => gone(pid), 5000, 'formdemo gone');
  await page.close();
});

test('formdemo: closing the tab asks first, then ends the program, as a hang-up', async () => {
  const page = await open(context, server.url);
  await expectText(page, 1, 32, 'Edit this record');
  await page.keyboard.press('Enter');  // a browser asks only on a page its user has used
  const pid = server.pids().at(-1);
  assert.ok(!gone(pid));
  const asked = new Promise((resolve) => page.once('dialog', async (d) => {
    resolve(d.type());
    await d.dismiss();
  }));
  await page.close({ runBeforeUnload: true });
  assert.strictEqual(await asked, 'beforeunload');
  assert.ok(!page.isClosed() && !gone(pid), 'the page closed without asking');
  await page.close();
  await until(() => gone(pid), 5000, `formdemo (pid ${pid}) ended after its tab closed`);
  await until(() => /the program ended on signal 1\b/.test(server.log()), 5000, 'the hang-up in the log');
});

// The page's canvas beside a PNG of the headless host's, dot for dot.
function differs(page, png) {
  return page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const want = g.getImageData(0, 0, img.width, img.height).data;
    const got = window.tesk.picture();
    if (got.width !== img.width || got.height !== img.height) return `${got.width}x${got.height}, not ${img.width}x${img.height}`;
    let n = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== got.data[i] || want[i + 1] !== got.data[i + 1] || want[i + 2] !== got.data[i + 2]) n++;
    return n;
  }, `data:image/png;base64,${fs.readFileSync(png).toString('base64')}`);
}

function dated() {
  const d = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return `start ${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} 10:00:00`;
}

test('formdemo: the page draws the screens as the headless host pictures them', async () => {
  // The same keys in a script at today's date: its pictures beside the page's canvas.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-picture-'));
  fs.writeFileSync(path.join(dir, 'script'), [
    dated(), 'picture cursor', 'at 1', `png ${dir}/menu.png`, 'key Enter', 'type Qu', 'wait 1', `png ${dir}/edit.png`,
    'key Esc Down Down Enter', 'wait 1', 'key Down Enter', '',
  ].join('\n'));
  execFileSync(programs.formdemoScript, [path.join(dir, 'script'), path.join(dir, 'transcript')], { cwd: programs.demos });

  const page = await open(context, server.url);
  await page.evaluate(() => window.tesk.still(true));
  await expectText(page, 1, 32, 'Edit this record');
  assert.strictEqual(await differs(page, path.join(dir, 'menu.png')), 0, 'dots differ on the record menu');
  await page.keyboard.press('Enter');
  await page.keyboard.type('Qu');
  await expectText(page, 3, 17, 'Qurne');
  assert.strictEqual(await differs(page, path.join(dir, 'edit.png')), 0, 'dots differ with the cursor in the surname');
  await page.screenshot({ path: path.join(process.env.TESK_WEB_ARTIFACTS || dir, 'formdemo-page.png') });
  await page.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('formdemo: the monochrome display and 43 and 50 rows, drawn as the pictures are, scaled in whole steps', async () => {
  // The setting teskweb passes on, the script's start to match, the window, and the
  // canvas's size on the page at that window.
  const cases = [
    [{ TESK_ADAPTER: 'mono' }, ['adapter mono'], { width: 1280, height: 800 }, [25, '720x400', '720px']],
    [{ TESK_ROWS: '43' }, ['rows 43'], { width: 1280, height: 800 }, [43, '720x688', '720px']],
    [{ TESK_ROWS: '50' }, ['rows 50'], { width: 1600, height: 1700 }, [50, '720x800', '1440px']],
  ];
  for (const [env, start, viewport, [rows, size, width]] of cases) {
    const what = JSON.stringify(env);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-geometry-'));
    fs.writeFileSync(path.join(dir, 'script'), [
      dated(), ...start, 'picture cursor', 'at 1', `png ${dir}/menu.png`, 'key Down Down Down Enter', 'wait 1',
      'key Space', 'wait 1', 'key Down Enter', '',
    ].join('\n'));
    execFileSync(programs.formdemoScript, [path.join(dir, 'script'), path.join(dir, 'transcript')],
      { cwd: programs.demos });
    const other = await serve([programs.formdemo], { env });
    try {
      const page = await context.newPage();
      await page.setViewportSize(viewport);
      await page.goto(other.url);
      await page.waitForFunction(() => window.tesk && window.tesk.state.frames > 0);
      await page.evaluate(() => window.tesk.still(true));
      await expectText(page, 1, 32, 'Edit this record');
      const got = await page.evaluate(() => {
        const c = document.getElementById('screen');
        return [window.tesk.text().length, `${c.width}x${c.height}`, c.style.width];
      });
      assert.deepStrictEqual(got, [rows, size, width], what);
      assert.strictEqual(await differs(page, path.join(dir, 'menu.png')), 0, `${what}: dots differ`);
      await page.close();
    } finally {
      await other.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});
