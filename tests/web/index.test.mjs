// The grade viewer reads a student through the look-up index and answers
// byte for byte what the full-scan page of before answers (kept beside it as
// reference.php) for the same documents: every student of a generated school
// with codes PHP compares as numbers, and the variants of a folder; a folder
// torn between two exports answers with a notice instead.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { YEAR, exportDatabase, makeSampleSchool, programForm, runSql, tempFolder } from './support/fixture.mjs';
import { SOURCE_DIR } from './support/paths.mjs';
import { lookUp, request, startPhpServer } from './support/servers.mjs';

const INDEX = '.htmarksend-index';
// Codes that PHP's == takes as numbers, given to the school's first students.
const CODES = ['1e3', '1000.0', ' 42', '42', 'abc', 'ABC', '-0', '0', '1.5', '9223372036854775808', '0x1A'];
const TWIN_CODE = '7777';

let root;
let server;
let students; // [{ Co, BD }] in document order
const hour = () => new Date(Date.now() - 3600 * 1000);

const xmlText = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&#13;/g, '\r').replace(/&#10;/g, '\n')
  .replace(/&amp;/g, '&');
function documentStudents(folder) {
  const text = readFileSync(join(folder, 'tev10xml.xml'), 'utf8');
  return [...text.matchAll(/<Std><Psn><Co>(.*?)<\/Co>.*?<BD>(.*?)<\/BD>/g)].map((m) => ({ Co: xmlText(m[1]), BD: m[2] }));
}
const shownAtAll = (s) => s.Co.trim() !== '' && s.BD !== '30/12/2442' && s.BD !== '';

// A school of 80 students whose first ones carry CODES, two with codes ==
// finds equal and one birth date, and one without a code.
function makeSchool(db, seed) {
  makeSampleSchool(db, { students: 80, seed });
  const ids = spawnSync('sqlite3', [db, `SELECT PersonID FROM RegTClassRoom WHERE AcademicYear = ${YEAR} ORDER BY PersonID LIMIT 20`],
    { encoding: 'utf8' }).stdout.trim().split('\n').map(Number);
  const quote = (s) => `'${s.replace(/'/g, "''")}'`;
  let sql = CODES.map((c, i) => `UPDATE ComMPerson SET PersonCode = ${quote(c)} WHERE PersonID = ${ids[i + 3]};`).join('\n');
  const [a, b, none] = ids.slice(14);
  sql += `UPDATE ComMPerson SET PersonCode = '${TWIN_CODE}', BirthDate = '2009-01-02' WHERE PersonID = ${a};
UPDATE ComMPerson SET PersonCode = '0${TWIN_CODE}', BirthDate = '2009-01-02' WHERE PersonID = ${b};
UPDATE ComMPerson SET PersonCode = '' WHERE PersonID = ${none};`;
  runSql(db, sql);
}

// Folders under the server's root: each an export with the reference page
// beside the grade viewer, then changed as its name says.
const variants = {
  indexed: () => {},
  'no-index': (dir) => rmSync(join(dir, INDEX)),
  'foreign-index': (dir, other) => copyFileSync(join(other, INDEX), join(dir, INDEX)),
  'edited-catalogue': (dir) => {
    const file = join(dir, 'subjectxml.xml');
    writeFileSync(file, readFileSync(file, 'utf8').replace('</Subs>', '<Sub><I>1</I><C>x</C><N>y</N><R>1</R></Sub>\r\n</Subs>'));
  },
  // A pipe would hold the page for ever if it were opened.
  'fifo-index': (dir) => {
    rmSync(join(dir, INDEX));
    assert.equal(spawnSync('mkfifo', [join(dir, INDEX)]).status, 0);
  },
  // A publish cut off after the catalogue went into place: the other
  // export's catalogue beside this one's results and index, and the journal.
  'cut-off': (dir, other) => {
    copyFileSync(join(other, 'subjectxml.xml'), join(dir, 'subjectxml.xml'));
    writeFileSync(join(dir, '.htmarksend-journal'), 'MARKSEND-JOURNAL 1\n');
  },
  // The same over a site whose export wrote no index.
  'cut-off-no-index': (dir, other) => {
    copyFileSync(join(other, 'subjectxml.xml'), join(dir, 'subjectxml.xml'));
    rmSync(join(dir, INDEX));
    writeFileSync(join(dir, '.htmarksend-journal'), 'MARKSEND-JOURNAL 1\n');
  },
  'no-results': (dir) => rmSync(join(dir, 'tev10xml.xml')),
  'no-catalogue': (dir) => rmSync(join(dir, 'subjectxml.xml')),
  'cut-results': (dir) => {
    const file = join(dir, 'tev10xml.xml');
    writeFileSync(file, readFileSync(file).subarray(0, -20));
  },
  'empty-results': (dir) => writeFileSync(join(dir, 'tev10xml.xml'), ''),
  'bad-catalogue': (dir) => {
    const file = join(dir, 'subjectxml.xml');
    writeFileSync(file, readFileSync(file, 'utf8').replace('</Subs>', '<Sub><N>A & B</N></Sub></Subs>'));
  },
};

before(async () => {
  root = tempFolder('marksend-index-');
  const work = join(root.folder, '.work');
  mkdirSync(work);
  makeSchool(join(work, 'a.db'), 5);
  makeSchool(join(work, 'b.db'), 6);
  // Written as the export writes its pages.
  const reference = programForm(readFileSync(join(SOURCE_DIR, 'tests/web/support/reference-gradeviewer.php'), 'utf8')
    .replace(/\n$/, '').split('\n'));
  const other = join(work, 'other');
  mkdirSync(other);
  exportDatabase(other, join(work, 'b.db'));
  for (const [name, change] of Object.entries(variants)) {
    const dir = join(root.folder, name);
    mkdirSync(dir);
    exportDatabase(dir, join(work, 'a.db'));
    writeFileSync(join(dir, 'reference.php'), reference);
    change(dir, other);
    // Hand-made folders are not fresh from an export: the page need not wait for one.
    if (name !== 'indexed') for (const f of ['tev10xml.xml', 'subjectxml.xml', INDEX]) {
      try { utimesSync(join(dir, f), hour(), hour()); } catch { /* removed above */ }
    }
  }
  students = documentStudents(join(root.folder, 'indexed'));
  server = await startPhpServer(root.folder, { env: { TMPDIR: work } });
});
after(async () => {
  await server?.stop();
  root?.remove();
});

// Both pages of a folder answer a look-up the same, byte for byte.
async function sameAnswer(site, fields) {
  const [mine, reference] = fields === undefined
    ? await Promise.all([request(server.url, `/${site}/gradeviewer.php`), request(server.url, `/${site}/reference.php`)])
    : await Promise.all([lookUp(server.url, `/${site}`, fields), lookUp(server.url, `/${site}`, fields, { page: 'reference.php' })]);
  assert.equal(mine.status, 200);
  assert.equal(reference.status, 200);
  if (!mine.body.equals(reference.body)) {
    let at = 0;
    while (mine.text[at] === reference.text[at]) at++;
    const around = (t) => JSON.stringify(t.slice(Math.max(0, at - 40), at + 160));
    assert.fail(`${site} ${JSON.stringify(fields)} differs at ${at}:\n  page:      ${around(mine.text)}\n  reference: ${around(reference.text)}`);
  }
  return mine.text;
}

test('the school holds what the table needs', () => {
  assert.equal(students.length, 80);
  for (const code of CODES) assert.ok(students.some((s) => s.Co === code), code);
  assert.equal(students.filter((s) => s.Co !== '' && Number(s.Co) === Number(TWIN_CODE)).length, 2);
  assert.ok(students.some((s) => s.BD === '30/12/2442'), 'a student without a birth date');
  assert.ok(students.some((s) => s.Co === ''), 'a student without a code');
});

describe('every student, through the index and without', () => {
  for (const site of ['indexed', 'no-index', 'foreign-index', 'edited-catalogue', 'fifo-index']) {
    test(site, async () => {
      let shown = 0;
      for (const s of students.filter(shownAtAll)) {
        const text = await sameAnswer(site, { ID: s.Co, BDate: s.BD });
        if (!text.includes('ไม่พบข้อมูล')) shown++;
      }
      assert.equal(shown, students.filter(shownAtAll).length, 'every student with a code and a birth date is found');
    });
  }
});

// Typed codes beside the stored ones: [typed, the student whose date is sent].
const typed = (code) => students.find((s) => s.Co === code);
const inputs = [
  ['leading zeros', () => ({ ID: '00042', BDate: typed('42').BD })],
  ['blanks around a number', () => ({ ID: ' 42 ', BDate: typed(' 42').BD })],
  ['an exponent for 1000', () => ({ ID: '1E3', BDate: typed('1e3').BD })],
  ['1000 as a decimal', () => ({ ID: '1000.00', BDate: typed('1000.0').BD })],
  ['-0 for 0', () => ({ ID: '-0.0', BDate: typed('0').BD })],
  ['1.5 with zeros', () => ({ ID: '01.50', BDate: typed('1.5').BD })],
  ['a number too large for an integer', () => ({ ID: '9.223372036854775808e18', BDate: typed('9223372036854775808').BD })],
  ['hex is text', () => ({ ID: '26', BDate: typed('0x1A').BD })],
  ['text compares exactly', () => ({ ID: 'Abc', BDate: typed('abc').BD })],
  ['two students with one code and date, in document order', () => ({ ID: TWIN_CODE, BDate: '02/01/2552' })],
  ['the right code with a wrong date', () => ({ ID: students[0].Co, BDate: '01/01/2400' })],
  ['a code nobody has', () => ({ ID: '123456789', BDate: students[0].BD })],
  ['empty fields', () => ({ ID: '', BDate: '' })],
  ['fields posted as lists', () => ({ 'ID[]': students[0].Co, 'BDate[]': students[0].BD })],
  ['nothing posted', () => undefined],
];

describe('typed variants', () => {
  for (const [name, fields] of inputs) {
    test(name, async () => {
      for (const site of ['indexed', 'no-index']) await sameAnswer(site, fields());
    });
  }
});

describe('failing folders answer as the reference does', () => {
  for (const site of ['no-results', 'no-catalogue', 'cut-results', 'empty-results', 'bad-catalogue']) {
    test(site, async () => {
      for (const fields of [{ ID: students[4].Co, BDate: students[4].BD }, { ID: 'x', BDate: 'y' }, undefined]) {
        const text = await sameAnswer(site, fields);
        assert.match(text, /Failed to open (tev10xml|subjectxml)\.xml\.$/);
      }
    });
  }
});

test('documents of two exports under a journal: a notice, never an answer, nothing counted', async () => {
  const s = students.find((x) => x.Co === '42');
  for (const site of ['cut-off', 'cut-off-no-index']) {
    for (let i = 0; i < 10; i++) {
      const res = await lookUp(server.url, `/${site}`, { ID: s.Co, BDate: i === 9 ? s.BD : '01/01/2400' });
      assert.equal(res.status, 200);
      assert.match(res.text, /กำลังปรับปรุงข้อมูลผลการเรียน/, site);
      assert.doesNotMatch(res.text, /เลขประจำตัวนักเรียน|ไม่พบข้อมูล|ป้อนข้อมูลผิด|Warning|Notice/);
      assert.match(res.text, /<\/html>\r?\n?$/);
    }
    // Without the journal the same folder is one a person put together: scanned.
    rmSync(join(root.folder, site, '.htmarksend-journal'));
    await sameAnswer(site, { ID: s.Co, BDate: s.BD });
  }
});

test('the index is what the page reads: a damaged end of the document goes unnoticed', async () => {
  const dir = join(root.folder, 'indexed');
  const file = join(dir, 'tev10xml.xml');
  const bytes = readFileSync(file);
  const { atime, mtime } = statSync(file);
  const end = bytes.lastIndexOf('</Stds>');
  const damaged = Buffer.from(bytes);
  damaged[end] = 'x'.charCodeAt(0); // same size, same file
  try {
    writeFileSync(file, damaged);
    utimesSync(file, atime, mtime); // as it was: the index still belongs
    const s = students.find((x) => x.Co === '42');
    const res = await lookUp(server.url, '/indexed', { ID: s.Co, BDate: s.BD });
    assert.match(res.text, /เลขประจำตัวนักเรียน: 42 /);
    const reference = await lookUp(server.url, '/indexed', { ID: s.Co, BDate: s.BD }, { page: 'reference.php' });
    assert.match(reference.text, /Failed to open tev10xml\.xml\.$/, 'the full scan does see it');
    // Touched later, the document no longer matches its index: the page scans it all.
    utimesSync(file, atime, new Date(mtime.getTime() - 5000));
    const scanned = await lookUp(server.url, '/indexed', { ID: s.Co, BDate: s.BD });
    assert.match(scanned.text, /Failed to open tev10xml\.xml\.$/);
  } finally {
    writeFileSync(file, bytes);
    utimesSync(file, atime, mtime);
  }
});
