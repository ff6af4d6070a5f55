// Back-to-back exports of two schools into the folder being served: every
// look-up meanwhile shows one export's results with that same export's
// catalogue, never a mix, never a failure.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { YEAR, exportDatabase, makeSampleSchool, runSql, tempFolder } from './support/fixture.mjs';
import { BIN_DIR } from './support/paths.mjs';
import { lookUp, startPhpServer } from './support/servers.mjs';

const EXPORTS = 16; // alternating A and B
const MAX_LOOKUPS = 600;
const MAX_MS = 60_000;

let root;
let server;
const site = () => join(root.folder, 'site');

let student; // { Co, BD, name } of the first student with results

// Two exports of a generated school of 300, the second with every subject
// and every family name changed: a document large enough that writing it
// takes a while.
before(async () => {
  root = tempFolder('marksend-publish-');
  for (const [name, change] of [['a', ''], ['b', "UPDATE RegMSubject SET SubjectName = SubjectName || 'บี';\nUPDATE ComMPerson SET LastName = LastName || 'บี';\n"]]) {
    const work = join(root.folder, name);
    mkdirSync(work);
    makeSampleSchool(join(work, 'school.db'), { students: 300, seed: 3 });
    if (change) runSql(join(work, 'school.db'), change);
    writeFileSync(join(work, 'Config.ini'), `[Database]\r\nProvider=MSAccess\r\n[MSAccess]\r\nDatabase File=school.db\r\n`);
  }
  mkdirSync(site());
  exportDatabase(site(), join(root.folder, 'a', 'school.db'));
  const text = readFileSync(join(site(), 'tev10xml.xml'), 'utf8');
  const [, Co, name, BD] = text.match(/<Std><Psn><Co>([0-9]+)<\/Co><Na>([^<]*)<\/Na><BD>([0-9/]+)<\/BD>.*\r\n.*\r\n<Tr>/);
  student = { Co, BD, name };
  server = await startPhpServer(site(), { env: { TMPDIR: root.folder } });
});
after(async () => {
  await server?.stop();
  root?.remove();
});

function exportOnce(school) {
  return new Promise((resolve, reject) => {
    const child = spawn(join(BIN_DIR, 'marksend-export'), ['--out', site(), '--year', YEAR],
      { cwd: join(root.folder, school), stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`export of ${school} exited ${code}: ${err}`))));
  });
}

// Which export a look-up's answer came from, by the student's name and a
// subject's name; "mixed" when they disagree.
function source(text) {
  const name = text.includes(`${student.name}บี</th>`) ? 'b' : text.includes(`${student.name}</th>`) ? 'a' : '?';
  const subjects = [...text.matchAll(/<td align="left">([^<]*)<\/td><td align="center">/g)].map((m) => m[1]);
  const subject = subjects.length === 0 ? '?' : subjects.every((n) => n.endsWith('บี')) ? 'b'
    : subjects.some((n) => n.endsWith('บี')) ? '?' : 'a';
  return name === subject ? name : `mixed (${name} ${subject})`;
}

test('look-ups during back-to-back exports see no mixed answer', async () => {
  let exporting = true;
  const exports = (async () => {
    try {
      for (let i = 0; i < EXPORTS; i++) await exportOnce(i % 2 ? 'a' : 'b');
    } finally {
      exporting = false;
    }
  })();
  const seen = {};
  const started = Date.now();
  let lookups = 0;
  while (exporting && lookups < MAX_LOOKUPS && Date.now() - started < MAX_MS) {
    const res = await lookUp(server.url, '', { ID: student.Co, BDate: student.BD });
    assert.equal(res.status, 200);
    const from = source(res.text);
    seen[from] = (seen[from] ?? 0) + 1;
    lookups++;
  }
  await exports;
  assert.deepEqual(Object.keys(seen).filter((k) => k !== 'a' && k !== 'b'), [], JSON.stringify(seen));
  assert.ok(seen.a > 0 && seen.b > 0, `both exports were looked up: ${JSON.stringify(seen)}`);
});
