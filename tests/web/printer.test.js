// The page is the browser host's printer: cardfile's report printed from its preview
// arrives as one job, offered as a file to save, its text the report's pages, each
// ended by a form feed.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programs, browser, serve, open, expectSomewhere } = require('./lib');

const source = path.join(__dirname, '../../demos/cardfile');
let dir, server, context;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-printer-'));
  for (const f of ['contacts.form', 'contacts1.design', 'contacts2.design', 'contacts.csv', 'dues.txt'])
    fs.copyFileSync(path.join(source, f), path.join(dir, f));
  execFileSync(programs.cardfile, ['--import', 'contacts.csv', 'contacts.form'], { cwd: dir, stdio: 'ignore' });
  execFileSync(programs.cardfile, ['--report', 'states', '--to', 'states.txt', 'contacts.form'],
    { cwd: dir, stdio: 'ignore' });
  server = await serve([programs.cardfile, 'contacts.form'], { cwd: dir });
  context = await browser();
});
after(async () => {
  await context.close();
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a report printed in the page arrives as a file of its pages', async () => {
  const page = await open(context, server.url);
  await expectSomewhere(page, 'Enter search');
  await page.keyboard.press('F7');
  await expectSomewhere(page, 'states: Contacts by state');
  await page.keyboard.press('Enter');
  await expectSomewhere(page, 'Contacts by state: page 1 of');
  const arrived = page.waitForEvent('download', { timeout: 20000 });
  await page.keyboard.press('p');
  const download = await arrived;
  assert.match(download.suggestedFilename(), /^printout-1\.txt$/);
  const printed = fs.readFileSync(await download.path(), 'utf8');
  const report = fs.readFileSync(path.join(dir, 'states.txt'), 'utf8');
  const pages = printed.split('\f');
  assert.strictEqual(pages.pop(), '', 'the job ends with a form feed');
  const want = report.replace(/\n$/, '').split('\f');
  assert.strictEqual(pages.length, want.length);
  // Page by page the same lines (in code page 437, whose stand-in replaces a letter it lacks).
  for (let i = 0; i < want.length; i++) assert.strictEqual(pages[i].replace(/\n$/, '').split('\n').length, want[i].split('\n').length);
  assert.strictEqual(pages[0].split('\n')[0], want[0].split('\n')[0]);
  assert.match(printed, /Grand total: 300 records +734119\.29/);
  assert.deepStrictEqual(await page.evaluate(() => window.tesk.printed().length), 1);
  await page.close();
});
