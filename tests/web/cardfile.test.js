// cardfile through the page over a real database: a search, an edit typed, pasted and
// with accented letters, the save checked with sqlite3; a tab closed on unsaved
// changes loses them as a hang-up in the terminal does.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { programs, browser, serve, open, expectSomewhere, gone, until } = require('./lib');

const source = path.join(__dirname, '../../demos/cardfile');
let dir, server, context;
const q = (sql) => execFileSync('sqlite3', [path.join(dir, 'contacts.db'), sql], { encoding: 'utf8' }).trim();

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tesk-web-cardfile-'));
  for (const f of ['contacts.form', 'contacts1.design', 'contacts2.design', 'contacts.csv'])
    fs.copyFileSync(path.join(source, f), path.join(dir, f));
  execFileSync(programs.cardfile, ['--import', 'contacts.csv', 'contacts.form'], { cwd: dir, stdio: 'ignore' });
  server = await serve([programs.cardfile, 'contacts.form'], { cwd: dir });
  context = await browser();
});
after(async () => {
  await context.close();
  await server.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Letters a US keyboard lacks come as the key events a keyboard that has them sends.
async function typeKeys(page, text) {
  for (const ch of text) {
    if (ch < '\x80') await page.keyboard.type(ch);
    else await page.evaluate((key) => window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })), ch);
  }
}

async function findVarne(page) {
  await expectSomewhere(page, 'Enter search');
  await page.keyboard.type('varne');
  await page.keyboard.press('Enter');
  await expectSomewhere(page, 'Edit this record');
  await page.keyboard.press('Enter');
  await expectSomewhere(page, 'Esc end-of-form menu');
}

test('cardfile: search, edit and save through the page, the database checked', async () => {
  const id = q("SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1");
  const page = await open(context, server.url);
  await findVarne(page);
  // The company typed over (F9 empties the field), the street pasted, the first name accented.
  await page.keyboard.press('Tab');
  await page.keyboard.press('F9');
  await typeKeys(page, 'Zoë Müller');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F9');
  await typeKeys(page, 'Café Ltd');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F9');
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '12 Pasted Road');
    window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data }));
  });
  await expectSomewhere(page, '12 Pasted Road');
  await page.keyboard.press('Escape');
  await expectSomewhere(page, 'Save this record');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await expectSomewhere(page, `Record ${id} saved`);
  assert.strictEqual(q(`SELECT firstname, company, street FROM contacts WHERE id = ${id}`),
    'Zoë Müller|Café Ltd|12 Pasted Road');
  await page.close();
});

test('cardfile: a tab closed on unsaved changes ends the program, the record as it was', async () => {
  const before = q("SELECT group_concat(company || street, ';') FROM contacts");
  const page = await open(context, server.url);
  await findVarne(page);
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F9');
  await page.keyboard.type('Never Saved Ltd');
  await expectSomewhere(page, 'Never Saved Ltd');
  const pid = server.pids().at(-1);
  await page.close();
  await until(() => gone(pid), 5000, 'cardfile ended after its tab closed');
  assert.strictEqual(q("SELECT group_concat(company || street, ';') FROM contacts"), before);
  assert.strictEqual(q('PRAGMA integrity_check'), 'ok');
});

// Two clerks on one record, each in a page of a teskweb of their own: each is told the
// other edits it; one changes the company, the other the second telephone, and both
// changes are kept, nothing asked.
test('cardfile: two clerks in pages on one record, told of each other, both changes kept', async () => {
  const id = q("SELECT id FROM contacts WHERE surname__key >= 'varne' ORDER BY surname__key, id LIMIT 1");
  const second = await serve([programs.cardfile, 'contacts.form'], { cwd: dir, env: { USER: 'clerk2' } });
  const first = await serve([programs.cardfile, 'contacts.form'], { cwd: dir, env: { USER: 'clerk1' } });
  try {
    const a = await open(context, first.url);
    const b = await open(context, second.url);
    const edit = async (page) => {
      await expectSomewhere(page, 'Enter search');
      await page.keyboard.type('varne');
      await page.keyboard.press('Enter');
      await expectSomewhere(page, 'Edit this record');
      await page.keyboard.press('Enter');
      await expectSomewhere(page, 'Telephone 2');
    };
    await edit(a);
    await edit(b);
    await expectSomewhere(b, 'Being edited by clerk1 since');
    await expectSomewhere(a, 'Being edited by clerk2 since');
    assert.strictEqual(q(`SELECT group_concat(clerk) FROM (SELECT clerk FROM cardfile_editing WHERE id = ${id} ORDER BY clerk)`),
      'clerk1,clerk2');
    await a.keyboard.press('Tab');
    await a.keyboard.press('Tab');
    await a.keyboard.press('F9');
    await a.keyboard.type('First Clerk Ltd');
    for (let i = 0; i < 9; i++) await b.keyboard.press('Tab');
    await b.keyboard.press('F9');
    await b.keyboard.type('5551234567');
    for (const page of [a, b]) {
      await page.keyboard.press('Escape');
      await expectSomewhere(page, 'Save this record');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await expectSomewhere(page, `Record ${id} saved`);
    }
    assert.ok(!(await b.evaluate(() => window.tesk.text().join('\n'))).includes('Someone else changed'));
    assert.match(q(`SELECT company || '|' || phone2 FROM contacts WHERE id = ${id}`), /^First Clerk Ltd\|.*555.*123.*4567/);
    // B's screen shows A's company with B's telephone (its end under the record menu, once
    // that is drawn over the record).
    await b.keyboard.press(' ');
    await expectSomewhere(b, 'First Clerk L');
    await Promise.all([a.close(), b.close()]);
  } finally {
    await first.stop();
    await second.stop();
  }
});
