// What a screen reader meets in the page, step by step through formdemo and cardfile:
// the live region's words and the focused element's name after each menu move, field,
// pop-up, refusal and end-of-form menu, read back through Chromium's accessibility tree
// (CDP Accessibility); the rows a list without frames; the screen larger at 200 % zoom
// and the page's own; every text at 4.5:1 in the high-contrast look, measured on the
// canvas.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programs, browser, serve, open, expectText, expectSomewhere } = require('./lib');

let context;
before(async () => { context = await browser(); });
after(async () => { await context.close(); });

// What the accessibility tree says: the focused node's role and name, the live region's
// lines, the list's items.
async function tree(page) {
  const cdp = await context.newCDPSession(page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const prop = (n, name) => (n.properties || []).find((p) => p.name === name)?.value?.value;
  const texts = (n) => {
    const out = [];
    const walk = (m) => {
      if (m.role?.value === 'StaticText' && !m.ignored) out.push(m.name?.value ?? '');
      for (const c of m.childIds || []) if (byId.has(c)) walk(byId.get(c));
    };
    walk(n);
    return out;
  };
  // The innermost focused node: the document is focused too.
  const focused = nodes.filter((n) => !n.ignored && prop(n, 'focused')).at(-1);
  const log = nodes.find((n) => n.role?.value === 'log');
  const list = nodes.find((n) => n.role?.value === 'list');
  return {
    focus: focused && { role: focused.role.value, name: focused.name?.value },
    said: log ? texts(log) : [],
    live: log && prop(log, 'live'),
    rows: list ? (list.childIds || []).map((c) => texts(byId.get(c)).join('')) : [],
  };
}

// Presses the keys (or types the text), then waits for the words (a text, or the start
// of one ending in …), and checks the tree: the live region's last line, the focused
// element's role and name.
async function step(page, [what, keys, kind, words, name]) {
  const before = keys.length ? await page.evaluate(() => window.tesk.state.said.length) : 0;
  for (const k of keys) {
    if (k.type) await page.keyboard.type(k.type);
    else await page.keyboard.press(k);
  }
  const heard = (text) => (words.endsWith('…') ? text.startsWith(words.slice(0, -1)) : text === words);
  try {
    await page.waitForFunction(([n, want]) => {
      const match = (t) => (want.endsWith('…') ? t.startsWith(want.slice(0, -1)) : t === want);
      return window.tesk.state.said.slice(n).some((x) => match(x.text));
    }, [before, words], { timeout: 10000, polling: 10 });
  } catch {
    const said = await page.evaluate(() => window.tesk.state.said.map((x) => `${x.kind}: ${x.text}`));
    throw new Error(`${what}: never heard "${words}"; heard:\n${said.join('\n')}`);
  }
  const got = await page.evaluate(() => window.tesk.state.said.at(-1));
  assert.strictEqual(got.kind, kind, what);
  assert.ok(heard(got.text), `${what}: the last words are "${got.text}"`);
  const t = await tree(page);
  assert.ok(heard(t.said.at(-1)), `${what}: the live region says "${t.said.at(-1)}"`);
  assert.strictEqual(t.live, 'polite', what);
  // null: named by these words; a name ending in … by its start.
  const named = name ?? got.text;
  assert.strictEqual(t.focus?.role, 'application', `${what}: the focused element`);
  if (named.endsWith('…')) assert.ok(t.focus.name.startsWith(named.slice(0, -1)), `${what}: named "${t.focus.name}"`);
  else assert.strictEqual(t.focus.name, named, `${what}: the focused element's name`);
  return t;
}

test('formdemo: the record menu, a field, a pop-up, a refusal and the end-of-form menu heard', async () => {
  const server = await serve([programs.formdemo]);
  try {
    const page = await open(context, server.url);
    const menu = 'Record menu: Edit this record, 1 of 4';
    const first = 'Surname, text, Varne';
    const amount = 'First amount, money, up to 21,474,836.47, 10.00';
    const steps = [
      ['the record menu', [], 'menu', menu, menu],
      ['ArrowDown', ['ArrowDown'], 'choice', 'Skip this record, 2 of 4', 'Record menu: Skip this record, 2 of 4'],
      ['ArrowUp', ['ArrowUp'], 'choice', 'Edit this record, 1 of 4', menu],
      ['the first field', ['Enter'], 'field', first, first],
      ['F1 there', ['F1'], 'help', 'Could be anything!', first],
      ['page 2', ['Space', 'PageDown'], 'field', amount, amount],
      ['a refusal', [{ type: '99999999999' }, 'Enter'], 'refusal', 'The largest amount is 21,474,836.47', amount],
      ['the end-of-form menu', ['Space', 'Escape'], 'menu', 'End of form menu: Continue editing, 1 of 3',
        'End of form menu: Continue editing, 1 of 3'],
      ['its bar', ['ArrowDown'], 'choice', 'Save this record, 2 of 3', 'End of form menu: Save this record, 2 of 3'],
      ['the save', ['Enter'], 'message', 'Pretending to save this form!', 'End of form menu: Save this record, 2 of 3'],
    ];
    let t;
    for (const s of steps) {
      t = await step(page, s);
      if (s[0] === 'the first field') {
        // The rows read as a list, frames left out; the screen's own text as it is.
        assert.ok(t.rows.includes('Surname  Varne'), t.rows.join('\n'));
        assert.ok(t.rows.every((r) => !/[\u2500-\u259F]/.test(r)), t.rows.join('\n'));
        await expectText(page, 3, 0, '║ Surname        Varne');
      }
    }
    await page.close();
  } finally {
    await server.stop();
  }
});

test('cardfile: the search form, the record menu, the fields, help, a refusal and the end-of-form menu heard', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-access-'));
  const source = path.join(__dirname, '../../demos/cardfile');
  for (const f of ['contacts.form', 'contacts1.design', 'contacts2.design', 'contacts.csv'])
    fs.copyFileSync(path.join(source, f), path.join(dir, f));
  execFileSync(programs.cardfile, ['--import', 'contacts.csv', 'contacts.form'], { cwd: dir, stdio: 'ignore' });
  const server = await serve([programs.cardfile, 'contacts.form'], { cwd: dir });
  try {
    const page = await open(context, server.url);
    await expectSomewhere(page, 'Enter search');
    const search = 'Surname, text, blank';
    const menu = 'Record menu: Edit this record, 1 of 4';
    const steps = [
      ['the search form', [], 'field', search, search],
      ['a search', [{ type: 'varne' }, 'Enter'], 'menu', menu, menu],
      ['ArrowDown', ['ArrowDown'], 'choice', 'Skip this record, 2 of 4', 'Record menu: Skip this record, 2 of 4'],
      ['ArrowUp', ['ArrowUp'], 'choice', 'Edit this record, 1 of 4', menu],
      ['the record', ['Enter'], 'field', 'Surname, text, Varne', 'Surname, text, Varne'],
      ['its help', ['F1'], 'help', 'Family name. Searching: the start of it, any case. Editing a record…',
        'Surname, text, Varne'],
      ['a field the form file names', ['Space', 'Tab', 'Tab', 'Tab', 'Tab'], 'field', 'Address, second line, text…',
        null],
      ['page 2', ['PageDown'], 'field', 'First amount, money…', null],
      ['a refusal', [{ type: '99999999999' }, 'Enter'], 'refusal', 'The largest amount is 21,474,836.47…',
        'First amount, money…'],
      // A key takes the message away; the refused amount stays for mending, and F3 gives
      // the field back as it was.
      ['the end-of-form menu', ['Space', 'F3', 'Escape'], 'menu', 'End of form menu: Continue editing, 1 of 3', null],
    ];
    for (const s of steps) await step(page, s);
    await page.close();
  } finally {
    await server.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The canvas's size in device pixels.
const drawn = (page) => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return [r.width * devicePixelRatio, r.height * devicePixelRatio];
});

test('zoom: the browser at 200 % and the page by its button make the screen larger, up to the window', async () => {
  const server = await serve([programs.formdemo]);
  try {
    const page = await open(context, server.url);
    await expectText(page, 1, 32, 'Edit this record');
    const [w100] = await drawn(page);
    assert.strictEqual(w100, 720);
    // The browser's 200 % in a 1280×800 window: twice the device pixels to a CSS pixel,
    // half the CSS pixels across.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 640, height: 400, deviceScaleFactor: 2, mobile: false });
    await page.waitForFunction(() => devicePixelRatio === 2);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    const [w200, h200] = await drawn(page);
    assert.ok(w200 >= 1.5 * w100, `at 200 % the screen is ${w200} device pixels wide, at 100 % ${w100}`);
    assert.ok(w200 <= 1280 && h200 <= 800, `${w200}×${h200} is larger than the window`);
    await cdp.send('Emulation.clearDeviceMetricsOverride');
    await cdp.detach();
    // The page's own zoom, by its button: larger at each press until the window is full.
    await page.waitForFunction(() => devicePixelRatio === 1);
    const scales = [];
    for (let i = 0; i < 4; i++) {
      await page.click('#zoomin');
      scales.push(await page.evaluate(() => window.tesk.scale()));
    }
    assert.strictEqual(scales[0], 1.25);
    assert.ok(scales.every((s, i) => i === 0 || s >= scales[i - 1]), scales.join(' '));
    const [wz, hz] = await drawn(page);
    assert.ok(wz > 1.7 * w100 && wz <= 1280 && hz <= 800 - 28, `zoomed in: ${wz}×${hz}`);
    // The keys still go to the program, which heard none of the clicks.
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => window.tesk.state.said.at(-1).text === 'Skip this record, 2 of 4');
    await page.click('#zoomout');
    assert.ok(await page.evaluate(() => window.tesk.scale()) < scales.at(-1));
    await page.evaluate(() => localStorage.removeItem('tesk.view'));
    await page.close();
  } finally {
    await server.stop();
  }
});

// The lowest contrast of a text cell on the canvas: each cell's two colours, measured as
// WCAG measures them.
function lowestContrast(page) {
  return page.evaluate(() => {
    const { state } = window.tesk;
    const img = window.tesk.picture();
    const lum = (r, g, b) => [r, g, b].map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    }).reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
    let lowest = Infinity, where = '';
    const cw = state.cellWidth, ch = state.font.height;
    for (let row = 0; row < state.rows; row++)
      for (let col = 0; col < state.columns; col++) {
        const seen = new Map();
        for (let y = row * ch; y < (row + 1) * ch; y++)
          for (let x = col * cw; x < (col + 1) * cw; x++) {
            const i = (y * img.width + x) * 4;
            const key = (img.data[i] << 16) | (img.data[i + 1] << 8) | img.data[i + 2];
            if (!seen.has(key)) seen.set(key, lum(img.data[i], img.data[i + 1], img.data[i + 2]));
          }
        if (seen.size !== 2) continue;
        const [a, b] = [...seen.values()].sort((p, q) => q - p);
        const ratio = (a + 0.05) / (b + 0.05);
        if (ratio < lowest) { lowest = ratio; where = `${row},${col}`; }
      }
    return [Math.round(lowest * 100) / 100, where];
  });
}

test('contrast: every text at 4.5:1 in the high-contrast look, by setting and by prefers-contrast', async () => {
  const server = await serve([programs.formdemo]);
  try {
    // The default look: the PC's colours, the menu's bar and the title row under 4.5:1.
    const page = await open(context, server.url);
    await expectText(page, 1, 32, 'Edit this record');
    await page.evaluate(() => window.tesk.still(true));
    const [plain, at] = await lowestContrast(page);
    assert.ok(plain < 4.5, `the default look's lowest contrast is ${plain} at ${at}`);
    // The button.
    await page.click('#contrast');
    assert.strictEqual(await page.getAttribute('#contrast', 'aria-pressed'), 'true');
    const [high, where] = await lowestContrast(page);
    assert.ok(high >= 4.5, `high contrast: ${high} at ${where}`);
    await page.click('#contrast');
    assert.strictEqual((await lowestContrast(page))[0], plain);
    await page.evaluate(() => localStorage.removeItem('tesk.view'));
    await page.close();
    // The browser's prefers-contrast: more, before the page opens.
    const other = await context.newPage();
    const cdp = await context.newCDPSession(other);
    await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-contrast', value: 'more' }] });
    await other.goto(server.url);
    await other.waitForFunction(() => window.tesk && window.tesk.state.frames > 0);
    await expectText(other, 1, 32, 'Edit this record');
    await other.evaluate(() => window.tesk.still(true));
    const [more, there] = await lowestContrast(other);
    assert.ok(more >= 4.5, `prefers-contrast: more: ${more} at ${there}`);
    await cdp.detach();
    await other.close();
  } finally {
    await server.stop();
  }
});
