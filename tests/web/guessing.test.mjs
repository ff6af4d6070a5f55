// Guessing birth dates is slowed per typed code, and a record without a
// code or birth date is never shown. The page's clock is moved by the test.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { FOUND, SCHEMA, YEAR, exportSite, sqlValue, tempFolder, writeSite } from './support/fixture.mjs';
import { SOURCE_DIR } from './support/paths.mjs';
import { lookUp, startPhpServer } from './support/servers.mjs';

const REFUSED = /ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก (\d+) นาที/;
const SHOWN = `เลขประจำตัวนักเรียน: ${FOUND.Co} `;
const NOT_FOUND = 'ไม่พบข้อมูลดังกล่าวกรุณาป้อนข้อมูลใหม่';

let root;
let server;
let noState; // a server whose temporary folder cannot hold a folder
let clock = 2_000_000_000;
const setClock = (t) => { clock = t; writeFileSync(join(root.folder, 'clock'), String(t)); };

// Students without a birth date, without a code, and with codes of blanks
// (Unicode's too: a no-break space, an ideographic space, a zero-width space).
const row = (table, values) => `INSERT INTO ${table} VALUES (${values.map(sqlValue).join(', ')});\n`;
const UNLOCKABLE = SCHEMA + row('ComBPrefix', [1, 'นาย']) +
  row('ComMPerson', [1, '5001', 1, 'ไม่มี', 'วันเกิด', null]) + row('ComMPerson', [2, '', 1, 'ไม่มี', 'รหัส', '2008-01-01']) +
  row('ComMPerson', [3, '  ', 1, 'ว่าง', 'รหัส', '2008-01-02']) +
  row('ComMPerson', [4, '\u00A0', 1, 'ว่าง', 'รหัส', '2008-01-03']) +
  row('ComMPerson', [5, '\u3000', 1, 'ว่าง', 'รหัส', '2008-01-04']) +
  row('ComMPerson', [6, ' \u200B', 1, 'ว่าง', 'รหัส', '2008-01-05']) +
  row('RegBClass', [1, 'ม.1/1', 2]) +
  [1, 2, 3, 4, 5, 6].map((id) => row('RegTClassRoom', [id, 1, Number(YEAR)])).join('');

before(async () => {
  root = tempFolder('marksend-guessing-');
  for (const name of ['site', 'nodate']) mkdirSync(join(root.folder, 'www', name), { recursive: true });
  writeSite(join(root.folder, 'www', 'site'));
  exportSite(join(root.folder, 'www', 'nodate'), UNLOCKABLE);
  mkdirSync(join(root.folder, 'tmp'));
  writeFileSync(join(root.folder, 'not-a-folder'), '');
  setClock(clock);
  const options = (tmp) => ({ env: { TMPDIR: tmp, MARKSEND_CLOCK: join(root.folder, 'clock') },
    prepend: join(SOURCE_DIR, 'tests/web/support/clock.php') });
  server = await startPhpServer(join(root.folder, 'www'), options(join(root.folder, 'tmp')));
  noState = await startPhpServer(join(root.folder, 'www'), options(join(root.folder, 'not-a-folder')));
});
after(async () => {
  await server?.stop();
  await noState?.stop();
  root?.remove();
});

let code = 9000;
const wrong = (n) => `${String(1 + (n % 28)).padStart(2, '0')}/${String(1 + Math.floor(n / 28) % 12).padStart(2, '0')}/2540`;
async function guess(ID, BDate, { base = server, from } = {}) {
  const res = await lookUp(base.url, '/site', { ID, BDate }, { from });
  assert.equal(res.status, 200);
  assert.doesNotMatch(res.text, /\b(Warning|Notice|Fatal error)\b/);
  const refused = res.text.match(REFUSED);
  return { shown: res.text.includes(SHOWN), refused: refused ? Number(refused[1]) : 0, notFound: res.text.includes(NOT_FOUND) };
}

describe('guessing', () => {
  test('four wrong dates, then the right one shows the record', async () => {
    for (let i = 0; i < 4; i++) assert.deepEqual(await guess(FOUND.Co, wrong(i)), { shown: false, refused: 0, notFound: true });
    assert.equal((await guess(FOUND.Co, FOUND.BD)).shown, true);
  });

  test('after eight wrong dates the right one is refused for a while, also typed with leading zeros', async () => {
    for (let i = 0; i < 8; i++) assert.equal((await guess(FOUND.Co, wrong(i))).refused, 0, `guess ${i + 1}`);
    const refused = await guess(FOUND.Co, FOUND.BD);
    assert.equal(refused.shown, false);
    assert.ok(refused.refused >= 1 && refused.refused <= 60, `${refused.refused} minutes`);
    assert.ok((await guess(`00${FOUND.Co}`, FOUND.BD)).refused > 0, 'the same code in another spelling');
    assert.equal((await guess('4700', '10/10/2550')).refused, 0, 'other codes are not held');
    setClock(clock + refused.refused * 60);
    assert.equal((await guess(FOUND.Co, FOUND.BD)).shown, true);
  });

  test('a year of dates for one code takes at least three days, from any address, no lock over an hour', async () => {
    const start = clock;
    const target = String(++code); // a code nobody has counts the same
    let longest = 0;
    for (let n = 0; n < 365; n++) {
      const from = `127.0.0.${2 + (n % 50)}`;
      let answer = await guess(target, wrong(n), { from });
      if (answer.refused) {
        const minutes = answer.refused;
        longest = Math.max(longest, minutes);
        setClock(clock + minutes * 60 - 1); // a second early: still refused
        assert.ok((await guess(target, wrong(n), { from })).refused > 0, `guess ${n}: unlocked early`);
        setClock(clock + 1);
        answer = await guess(target, wrong(n), { from });
      }
      assert.equal(answer.refused, 0, `guess ${n} refused right after its wait`);
      assert.equal(answer.notFound, true);
    }
    assert.ok(clock - start >= 3 * 86400, `365 guesses took ${(clock - start) / 86400} days`);
    assert.ok(longest <= 60, `a lock of ${longest} minutes`);
  });

  test('state files stay small and the forgotten ones are removed', async () => {
    const folder = join(root.folder, 'tmp', readdirSync(join(root.folder, 'tmp')).find((f) => f.startsWith('marksend-lookups-')));
    const before = readdirSync(folder);
    assert.ok(before.length >= 2);
    setClock(clock + 2 * 86400);
    await guess(String(++code), wrong(0));
    const afterSweep = readdirSync(folder);
    assert.ok(afterSweep.length <= 3, afterSweep.join(' ')); // the new code, the mark
  });

  test('without a writable state folder look-ups still work', async () => {
    for (let i = 0; i < 10; i++) await guess(FOUND.Co, wrong(i), { base: noState });
    assert.equal((await guess(FOUND.Co, FOUND.BD, { base: noState })).shown, true);
  });
});

describe('no fixed-date unlock', () => {
  const cases = [
    ['a missing birth date, posted as the document holds it', '5001', '30/12/2442'],
    ['a missing birth date, posted empty', '5001', ''],
    ['an empty code', '', '01/01/2551'],
    ['a blank code', '  ', '02/01/2551'],
    ['a blank code typed empty', '', '02/01/2551'],
    ['a no-break space as the code', '\u00A0', '03/01/2551'],
    ['an ideographic space as the code', '\u3000', '04/01/2551'],
    ['a zero-width space as the code', ' \u200B', '05/01/2551'],
  ];
  for (const [name, ID, BDate] of cases) {
    test(name, async () => {
      const res = await lookUp(server.url, '/nodate', { ID, BDate });
      assert.ok(res.text.includes(NOT_FOUND), res.text.slice(-300));
      assert.doesNotMatch(res.text, /เลขประจำตัวนักเรียน/);
    });
  }
});
