// The page shows the program's code page: its characters in the page's text and its
// console font on the canvas, a page chosen while the program runs included.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const { programs, browser, serve, open, expectText } = require('./lib');

let context;
before(async () => { context = await browser(); });
after(async () => { await context.close(); });

// How many dots of the cell at row, col differ from its glyph in the font the page
// holds now (white on black: the red channel says lit or not).
function misdrawn(page, row, col) {
  return page.evaluate(([r, c]) => {
    const s = window.tesk.state, img = window.tesk.picture(), h = s.font.height;
    const code = s.cells[r * s.columns + c] & 0xFF;
    let bad = 0;
    for (let y = 0; y < h; y++)
      for (let x = 0; x < 8; x++) {
        const lit = img.data[((r * h + y) * img.width + c * s.cellWidth + x) * 4] > 128;
        if (lit !== ((s.font.bits[code * h + y] >> (7 - x) & 1) === 1)) bad++;
      }
    return bad;
  }, [row, col]);
}

const glyph = (page, code) => page.evaluate((k) => {
  const f = window.tesk.state.font;
  return Array.from(f.bits.slice(k * f.height, (k + 1) * f.height));
}, code);

test('codepages: Cyrillic in 866, then Greek when the program switches to 737, and back', async () => {
  const server = await serve([programs.pageswitch]);
  try {
    const page = await open(context, server.url);
    await expectText(page, 1, 2, 'Чайковский, Пётр Ильич ░▒▓');
    assert.strictEqual(await page.evaluate(() => window.tesk.state.codepage), 866);
    for (let col = 2; col < 28; col++) assert.strictEqual(await misdrawn(page, 1, col), 0, `column ${col}`);
    const che = await glyph(page, 0x97);

    await page.keyboard.press('Enter');
    await expectText(page, 2, 2, 'Σωκράτης, Αθηναίος');
    assert.strictEqual(await page.evaluate(() => window.tesk.state.codepage), 737);
    // The bytes already on the screen are read and drawn again in the new page.
    await expectText(page, 1, 2, 'Ωι');
    for (const row of [1, 2])
      for (let col = 2; col < 20; col++) assert.strictEqual(await misdrawn(page, row, col), 0, `${row},${col}`);
    assert.notDeepStrictEqual(await glyph(page, 0x97), che, 'code 0x97 is Ω now, not Ч');

    // Back to 866 with nothing drawn after the switch: the screen follows all the same.
    await page.keyboard.press('Enter');
    await expectText(page, 1, 2, 'Чайковский, Пётр Ильич ░▒▓');
    assert.strictEqual(await page.evaluate(() => window.tesk.state.codepage), 866);

    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.tesk.state.ended);
    assert.strictEqual(await page.evaluate(() => window.tesk.state.status), 0);
    await page.close();
  } finally {
    await server.stop();
  }
});

test('codepages: the page TESK_CODEPAGE names from the start', async () => {
  const server = await serve([programs.keyecho], { env: { TESK_CODEPAGE: '866' } });
  try {
    const page = await open(context, server.url);
    await expectText(page, 1, 2, 'Key echo');
    assert.strictEqual(await page.evaluate(() => window.tesk.state.codepage), 866);
    for (let col = 1; col < 12; col++) assert.strictEqual(await misdrawn(page, 0, col), 0, `column ${col}`);
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.tesk.state.ended);
    await page.close();
  } finally {
    await server.stop();
  }
});

test('codepages: a page whose font is missing is refused at start, naming the character', async () => {
  // teskweb checks the font of the page named for its programs before it serves them.
  const run = spawnSync(programs.teskweb, ['--port', '0', programs.pageswitch], {
    env: { ...process.env, TESK_CODEPAGE: '852', TESK_FONT: '/usr/share/consolefonts/default8x16.psf.gz' },
    encoding: 'utf8', timeout: 10000,
  });
  assert.strictEqual(run.status, 1, run.stderr);
  assert.match(run.stderr, /no glyph for U\+016F 'ů' \(code 0x85\)/);
});

test('codepages: a page the PC lacks is refused at start as the hosts refuse it', async () => {
  for (const page of ['852x', '1252']) {
    const run = spawnSync(programs.teskweb, ['--port', '0', programs.pageswitch], {
      env: { ...process.env, TESK_CODEPAGE: page }, encoding: 'utf8', timeout: 10000,
    });
    assert.strictEqual(run.status, 2, run.stderr);
    assert.match(run.stderr, new RegExp(`^teskweb: TESK_CODEPAGE must be .* not "${page}"`));
  }
});
