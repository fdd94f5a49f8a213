// Every key a program reads, as the BIOS gives it, the browser's own keys included
// (help, reload, back); the speaker heard through Web Audio.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { programs, browser, serve, open, expectText, cursorAt, until } = require('./lib');

let context;
before(async () => { context = await browser(); });
after(async () => { await context.close(); });

test('keys: each reaches the program as the BIOS gives it, with the shift flags', async () => {
  const server = await serve([programs.keyecho]);
  try {
    const page = await open(context, server.url);
    await expectText(page, 1, 2, 'Key echo');
    await page.evaluate(() => { window.sameDocument = true; });
    // The key as Playwright names it (or a character a keyboard with it sends), and what
    // the program shows: the key as DOS gives it and the shift flags.
    const table = [
      ['F1', '3B00 shifts 00'], ['ArrowUp', '4800 shifts 00'], ['Control+a', '0001 shifts 04'],
      ['Alt+x', '2D00 shifts 08'], ['Escape', '001B shifts 00'], ['Shift+Tab', '0F00 shifts 02'],
      ['Delete', '5300 shifts 00'], ['Insert', '5200 shifts 80'], ['Insert', '5200 shifts 00'],
      ['Shift+F3', '5600 shifts 02'], ['Control+ArrowLeft', '7300 shifts 04'], ['Control+F5', '6200 shifts 04'],
      ['Alt+F12', '8C00 shifts 08'], ['PageDown', '5100 shifts 00'], ['F11', '8500 shifts 00'],
      ['Enter', '000D shifts 00'], ['Backspace', '0008 shifts 00'], ['Tab', '0009 shifts 00'],
      ['Home', '4700 shifts 00'], ['End', '4F00 shifts 00'], ['PageUp', '4900 shifts 00'],
      ['Shift+F10', '5D00 shifts 02'], ['Control+F10', '6700 shifts 04'], ['Alt+F10', '7100 shifts 08'],
      ['Alt+1', '7800 shifts 08'], ['Control+Home', '7700 shifts 04'], ['A', '0041 shifts 00'],
      // What the browser would take for itself: help, reload; and Ctrl-W and Ctrl-N, where the
      // browser lets a page have them (an app's window).
      ['F5', '3F00 shifts 00'], ['Control+w', '0017 shifts 04'], ['Control+n', '000E shifts 04'],
      ['é', '0082 shifts 00'], ['┌', '00DA shifts 00'], ['ß', '00E1 shifts 00'],
    ];
    for (const [i, [key, want]] of table.entries()) {
      if ([...key].length === 1 && key > '\x7f')
        await page.evaluate((k) => window.dispatchEvent(new KeyboardEvent('keydown', { key: k })), key);
      else await page.keyboard.press(key);
      await expectText(page, 3 + i % 20, 2, `${String(i % 100).padStart(2, '0')} key ${want}`, `${want} for ${key}`);
    }
    assert.ok(await page.evaluate(() => window.sameDocument), 'the page was reloaded or left');
    // Ctrl-C ends the program as DOS ends it.
    await page.keyboard.press('Control+c');
    await page.waitForFunction(() => window.tesk.state.ended);
    assert.strictEqual(await page.evaluate(() => window.tesk.state.status), 130);
    await page.close();
  } finally {
    await server.stop();
  }
});

test('sound: the error tune of a refused key reaches Web Audio, and no bell stands in for it', async () => {
  const server = await serve([programs.formdemo]);
  try {
    const page = await open(context, server.url);
    await expectText(page, 1, 32, 'Edit this record');
    await page.keyboard.press('Enter');
    for (let i = 0; i < 7; i++) await page.keyboard.press('Tab');
    await until(async () => (await cursorAt(page)) === '17,10', 2000, 'the cursor in the postal code');
    const before = await page.evaluate(() => window.tesk.state.audio.scheduled);
    await page.keyboard.press('x');  // not a digit: refused with the error tune
    await page.waitForFunction((n) => window.tesk.state.audio.scheduled > n + 4800, before, { timeout: 10000 });
    const a = await page.evaluate(() => {
      const s = window.tesk.state.audio;
      return { state: s.context.state, rate: s.context.sampleRate, peak: s.peak, crossings: s.crossings };
    });
    assert.strictEqual(a.state, 'running');
    assert.strictEqual(a.rate, 48000);
    assert.ok(a.peak > 0.1, `the tune is too quiet: ${a.peak}`);
    assert.ok(a.crossings > 50, `the tune holds no notes: ${a.crossings} crossings`);
    assert.strictEqual(await page.evaluate(() => window.tesk.state.bells), 0);
    await expectText(page, 10, 17, '57321');
    await page.close();
  } finally {
    await server.stop();
  }
});

test('the first key is not held up by the sound: no AudioContext is made inside a key\'s handler', async () => {
  const server = await serve([programs.keyecho]);
  try {
    const page = await context.newPage();
    // Each AudioContext made, with the event being handled then, if any.
    await page.addInitScript(() => {
      const Made = window.AudioContext;
      window.made = [];
      window.AudioContext = class extends Made {
        constructor(options) {
          window.made.push(window.event ? window.event.type : 'none');
          super(options);
        }
      };
    });
    await page.goto(server.url);
    await expectText(page, 1, 2, 'Key echo');
    await page.keyboard.press('a');
    await expectText(page, 3, 2, '00 key 0061');
    await until(() => page.evaluate(() => window.tesk.state.audio.context?.state === 'running'), 2000,
      'the sound playing after the first key');
    assert.deepStrictEqual(await page.evaluate(() => window.made), ['none']);
    await page.close();
  } finally {
    await server.stop();
  }
});
