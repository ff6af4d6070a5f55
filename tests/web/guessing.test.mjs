// Guessing birth dates is slowed per typed code, and a record without a
// code or birth date is never shown. The page's clock is moved by the test.
import assert from 'node:assert/strict';
import { createHash, createHmac, randomBytes } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { FOUND, SCHEMA, YEAR, exportSite, schoolSql, sqlValue, tempFolder, writeSite } from './support/fixture.mjs';
import { SOURCE_DIR } from './support/paths.mjs';
import { forgetLogMarks, lookUp, startPhpServer } from './support/servers.mjs';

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

// Two holders of codes that the page's loose comparison finds equal.
const SHARED = [{ ...FOUND, Co: '42' }, { ...FOUND, Co: '0042', BD: '06/04/2551' }];

const TABLE_BYTES = (65536 + 8192) * 8 * 20; // the fixed table of the count, devices' buckets included
const clockOptions = (tmp, ini = {}) => ({ env: { TMPDIR: tmp, MARKSEND_CLOCK: join(root.folder, 'clock') },
  prepend: join(SOURCE_DIR, 'tests/web/support/clock.php'), ini });
// The folder the page takes in the temporary folder, named under the site's
// secret (made beside the pages) and the server's user.
const tempStateName = (site) => {
  const secret = createHash('sha256').update(Buffer.concat([Buffer.from('marksend\0'),
    readFileSync(join(realpathSync(site), '.htmarksend-secret'))])).digest();
  return `marksend-count-${createHmac('sha256', secret).update(`folder\0${process.geteuid()}`).digest('hex').slice(0, 16)}`;
};

before(async () => {
  root = tempFolder('marksend-guessing-');
  for (const name of ['site', 'nodate', 'shared']) mkdirSync(join(root.folder, 'www', name), { recursive: true });
  writeSite(join(root.folder, 'www', 'site'));
  exportSite(join(root.folder, 'www', 'nodate'), UNLOCKABLE);
  exportSite(join(root.folder, 'www', 'shared'), schoolSql(SHARED));
  mkdirSync(join(root.folder, 'tmp'));
  writeFileSync(join(root.folder, 'not-a-folder'), '');
  setClock(clock);
  server = await startPhpServer(join(root.folder, 'www'), clockOptions(join(root.folder, 'tmp')));
  noState = await startPhpServer(join(root.folder, 'www'), clockOptions(join(root.folder, 'not-a-folder')));
});
after(async () => {
  await server?.stop();
  await noState?.stop();
  root?.remove();
});

let code = 9000;
const wrong = (n) => `${String(1 + (n % 28)).padStart(2, '0')}/${String(1 + Math.floor(n / 28) % 12).padStart(2, '0')}/2540`;
async function guess(ID, BDate, { base = server, from, site = '/site', shows = SHOWN } = {}) {
  const res = await lookUp(base.url, site, { ID, BDate }, { from });
  assert.equal(res.status, 200);
  assert.doesNotMatch(res.text, /\b(Warning|Notice|Fatal error)\b/);
  const refused = res.text.match(REFUSED);
  return { shown: res.text.includes(shows), refused: refused ? Number(refused[1]) : 0, notFound: res.text.includes(NOT_FOUND) };
}

describe('guessing', () => {
  test('four wrong dates, then the right one shows the record', async () => {
    for (let i = 0; i < 4; i++) assert.deepEqual(await guess(FOUND.Co, wrong(i)), { shown: false, refused: 0, notFound: true });
    assert.equal((await guess(FOUND.Co, FOUND.BD)).shown, true);
  });

  test('after eight wrong dates the right one is refused for a while, also typed with leading zeros', async () => {
    const from = '127.0.8.200'; // a network of its own: the first test's failures stay counted (4501 is two students')
    for (let i = 0; i < 8; i++) assert.equal((await guess(FOUND.Co, wrong(i), { from })).refused, 0, `guess ${i + 1}`);
    const refused = await guess(FOUND.Co, FOUND.BD, { from });
    assert.equal(refused.shown, false);
    assert.ok(refused.refused >= 1 && refused.refused <= 60, `${refused.refused} minutes`);
    assert.ok((await guess(`00${FOUND.Co}`, FOUND.BD, { from })).refused > 0, 'the same code in another spelling');
    assert.equal((await guess('4700', '10/10/2550', { from })).refused, 0, 'other codes are not held');
    setClock(clock + refused.refused * 60);
    assert.equal((await guess(FOUND.Co, FOUND.BD, { from })).shown, true);
  });

  test('guessing from one network does not lock out the student at another', async () => {
    const attacker = '127.0.0.201';
    for (const [ID, BDate] of [[FOUND.Co, FOUND.BD], ['4600', '01/01/2550'], ['4700', '10/10/2550']]) {
      for (let i = 0; i < 12; i++) await guess(ID, wrong(i), { from: attacker });
      assert.ok((await guess(ID, BDate, { from: attacker })).refused > 0, `${ID}: the guessing address is held`);
      assert.ok((await guess(ID, BDate, { from: '127.0.0.202' })).refused > 0, `${ID}: the guessing network is held`);
      const student = await guess(ID, BDate, { from: '127.0.9.202' });
      assert.equal(student.refused, 0, `${ID}: the student is refused`);
    }
    assert.equal((await guess(FOUND.Co, FOUND.BD, { from: '127.0.9.202' })).shown, true);
  });

  test('from one address at most 37 failures a day, no lock over an hour', async () => {
    const from = '127.0.0.203';
    const target = String(++code);
    const start = clock;
    let failures = 0;
    let longest = 0;
    while (clock < start + 86400) {
      const answer = await guess(target, wrong(failures), { from });
      if (answer.refused) {
        longest = Math.max(longest, answer.refused);
        setClock(clock + answer.refused * 60);
      } else {
        failures++;
      }
    }
    assert.ok(failures >= 30 && failures <= 37, `${failures} failures in a day`);
    assert.ok(longest <= 60, `a lock of ${longest} minutes`);
  });

  test('a year of dates for one code takes at least three days, from any network, no wait over a day', async () => {
    const start = clock;
    const target = String(++code); // a code nobody has counts the same
    let longest = 0;
    for (let n = 0; n < 365; n++) {
      const from = `127.0.${12 + (n % 50)}.1`;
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
    assert.ok(longest <= 24 * 60, `a wait of ${longest} minutes`);
  });

  // Through PHP's command line, which sets any client address.
  test('an IPv6 address counts by its /56, an IPv4 one by its /24, also written as IPv6', () => {
    const cases = [
      // [the guessing address, another address, held there too]
      ['2001:db8:1:200::a', '2001:db8:1:2ff:ffff::b', true],
      ['2001:db8:1:400::a', '2001:db8:1:500::a', false],
      ['127.0.70.9', '::ffff:127.0.70.200', true],
      ['::ffff:127.0.71.11', '::ffff:127.0.72.11', false],
    ];
    const php = (address, BDate) => {
      const run = spawnSync('php', ['-d', `auto_prepend_file=${join(SOURCE_DIR, 'tests/web/support/clock.php')}`, '-r',
        `$_POST = array('ID' => $argv[1], 'BDate' => $argv[2]); $_SERVER['REMOTE_ADDR'] = $argv[3]; include $argv[4];`,
        FOUND.Co, BDate, address, join(root.folder, 'www', 'site', 'gradeviewer.php')],
      { encoding: 'utf8', env: { ...process.env, TMPDIR: join(root.folder, 'tmp'), MARKSEND_CLOCK: join(root.folder, 'clock') } });
      assert.equal(run.status, 0, run.stderr);
      return REFUSED.test(run.stdout);
    };
    for (const [guessing, other, held] of cases) {
      for (let i = 0; i < 8; i++) assert.equal(php(guessing, wrong(i)), false, `${guessing}: guess ${i + 1}`);
      assert.equal(php(guessing, FOUND.BD), true, guessing);
      assert.equal(php(other, FOUND.BD), held, `${other} after ${guessing}`);
    }
  });

  test('a success does not clear the count of another code under the same key', async () => {
    const from = '127.0.0.204';
    const [mine, theirs] = SHARED;
    let admitted = 0;
    let refused = false;
    for (let round = 0; round < 6 && !refused; round++) {
      for (let i = 0; i < 7 && !refused; i++) {
        const answer = await guess(theirs.Co, wrong(round * 7 + i), { from, site: '/shared' });
        refused = answer.refused > 0;
        if (!refused) admitted++;
      }
      const own = await guess(mine.Co, mine.BD, { from, site: '/shared', shows: `เลขประจำตัวนักเรียน: ${mine.Co} ` });
      if (!refused) assert.ok(own.shown, 'my own record');
    }
    assert.ok(refused, `${admitted} wrong dates without a lock`);
    assert.equal(admitted, 8);
  });

  test('the state keeps its size whatever the number of codes', async () => {
    const folder = join(root.folder, 'tmp', tempStateName(join(root.folder, 'www', 'site')));
    // The table, at most 64 files whose locks hold a code during its look-up, and the log's marks.
    const fixedFiles = () => {
      const names = readdirSync(folder);
      assert.ok(names.every((n) => /^\.ht(slots|held-\d+|logged-[a-z]+)$/.test(n)), names.join(' '));
      assert.ok(names.length <= 74, `${names.length} files`);
      return statSync(join(folder, '.htslots')).size;
    };
    assert.equal(fixedFiles(), TABLE_BYTES);
    for (let i = 0; i < 300; i++) await guess(`x${++code}`, wrong(i), { from: `127.1.${i % 250}.1` });
    assert.equal(fixedFiles(), TABLE_BYTES);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
  });
});

// The count is never silently off: a temporary folder that cannot be used
// moves it beside the pages; with no place at all look-ups are refused, and
// the error log says so.
describe('where the count is kept', () => {
  const lockedAfterEight = async (base, site) => {
    for (let i = 0; i < 8; i++) assert.equal((await guess(FOUND.Co, wrong(i), { base, site, from: '127.0.0.210' })).refused, 0);
    return (await guess(FOUND.Co, FOUND.BD, { base, site, from: '127.0.0.210' })).refused > 0;
  };
  const privateFolder = (site) => join(root.folder, 'www', site, '.htmarksend-count');
  const siteCopy = (name) => {
    mkdirSync(join(root.folder, 'www', name));
    writeSite(join(root.folder, 'www', name));
    return join(root.folder, 'www', name);
  };

  test('an unwritable temporary folder: beside the pages', async () => {
    siteCopy('site-notmp');
    assert.ok(await lockedAfterEight(noState, '/site-notmp'));
    assert.equal(statSync(privateFolder('site-notmp')).mode & 0o777, 0o700);
    assert.ok(statSync(join(privateFolder('site-notmp'), '.htslots')).size === TABLE_BYTES);
  });

  test('open_basedir set to the site: beside the pages', async () => {
    const site = siteCopy('site-basedir');
    const tmp = join(root.folder, 'tmp-basedir');
    mkdirSync(tmp);
    const allowed = [site, join(SOURCE_DIR, 'web'), join(SOURCE_DIR, 'tests/web/support'), join(root.folder, 'clock')];
    const confined = await startPhpServer(join(root.folder, 'www'), clockOptions(tmp, { open_basedir: allowed.join(':') }));
    try {
      assert.ok(await lockedAfterEight(confined, '/site-basedir'));
      assert.deepEqual(readdirSync(tmp), [], 'nothing in the temporary folder');
      assert.ok(statSync(join(privateFolder('site-basedir'), '.htslots')).isFile());
    } finally {
      await confined.stop();
    }
  });

  // Made first by another user of a shared temporary folder: a file, an open
  // folder holding a link to one of the server's files.
  const planted = [
    ['a file', (path) => writeFileSync(path, '')],
    ['an open folder with a link', (path, victim) => {
      mkdirSync(path);
      chmodSync(path, 0o777);
      symlinkSync(victim, join(path, '.htslots'));
      symlinkSync(victim, join(path, '.htkey'));
    }],
    ['a link to a folder of the server user\'s own', (path, victim) => {
      mkdirSync(`${victim}-folder`, { mode: 0o700 });
      symlinkSync(`${victim}-folder`, path);
    }],
  ];
  for (const [i, [what, plant]] of planted.entries()) {
    test(`the temporary folder's name taken by ${what}: never used, the count kept beside the pages`, async () => {
      const site = siteCopy(`site-planted${i}`);
      const tmp = join(root.folder, `tmp-planted${i}`);
      mkdirSync(tmp);
      const victim = join(root.folder, `victim${i}`);
      writeFileSync(victim, 'the server user\'s own file');
      // Named under the site's secret: known here only because the test gives it.
      writeFileSync(join(site, '.htmarksend-secret'), randomBytes(32));
      plant(join(tmp, tempStateName(site)), victim);
      const shared = await startPhpServer(join(root.folder, 'www'), clockOptions(tmp));
      try {
        assert.ok(await lockedAfterEight(shared, `/site-planted${i}`));
        assert.equal(readFileSync(victim, 'utf8'), 'the server user\'s own file');
        if (existsSync(`${victim}-folder`)) assert.deepEqual(readdirSync(`${victim}-folder`), []);
        assert.ok(statSync(join(privateFolder(`site-planted${i}`), '.htslots')).isFile());
      } finally {
        await shared.stop();
      }
    });
  }

  test('no place at all: look-ups are refused unread, and one line a minute goes to the error log', async () => {
    const site = siteCopy('site-noplace');
    writeFileSync(privateFolder('site-noplace'), ''); // a file where the folder would go
    const line = /no folder can hold the guess count/g;
    try {
      for (let i = 0; i < 10; i++) assert.ok((await guess(FOUND.Co, wrong(i), { base: noState, site: '/site-noplace' })).refused > 0);
      assert.equal((await guess(FOUND.Co, FOUND.BD, { base: noState, site: '/site-noplace' })).shown, false);
      assert.equal(noState.log().match(line)?.length, 1, noState.log());
      setClock(clock + 60);
      await guess(FOUND.Co, wrong(0), { base: noState, site: '/site-noplace' });
      assert.equal(noState.log().match(line)?.length, 2, noState.log());
    } finally {
      forgetLogMarks(join(site, 'gradeviewer.php'));
    }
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
