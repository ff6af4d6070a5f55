// The guess limit against an adversary, on real nginx with php-fpm and
// redis-server: one row for each way it was got round, turned against
// students or made to take the site down, each asserting what must hold.
// Clients are many loopback addresses; the count goes by IPv4 /24, so
// 127.0.N.x is network N. MARKSEND_PAGE_UNDER_TEST names another grade
// viewer to put over the exported one (to show a row failing on an older
// page). The rows that make a chroot, mount a small tmpfs or run a pool as
// another user need root.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, mkdirSync, readFileSync, readdirSync, realpathSync, statSync, symlinkSync, writeFileSync }
  from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { FOUND, programForm, tempFolder, writeSite } from './support/fixture.mjs';
import { startFront } from './support/nginx.mjs';
import { SOURCE_DIR } from './support/paths.mjs';
import { forgetLogMarks, lookUp, startDelayingProxy, startPhpFpm, startRedis } from './support/servers.mjs';

const REFUSED = /ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก (\d+) นาที/;
const SHOWN = `เลขประจำตัวนักเรียน: ${FOUND.Co} `;
const AS_ROOT = process.getuid?.() === 0;
const NOBODY = 65534;
const OTHER_USER = 12345; // a local user of a shared temporary folder

let root;
let clock = 2_000_000_000;
const setClock = (t) => { clock = t; writeFileSync(join(root.folder, 'clock'), String(t)); };
const running = [];
const started = (server) => { running.push(server); return server; };

before(() => {
  root = tempFolder('marksend-attacks-');
  chmodSync(root.folder, 0o755);
  setClock(clock);
  chmodSync(join(root.folder, 'clock'), 0o644);
  // Beside the clock, for the pools run as nobody: the source tree may sit in a folder only its owner can enter.
  copyFileSync(join(SOURCE_DIR, 'tests/web/support/clock.php'), join(root.folder, 'clock.php'));
  chmodSync(join(root.folder, 'clock.php'), 0o644);
});
after(async () => {
  for (const server of running.reverse()) await server.stop();
  for (const server of sites) forgetLogMarks(join(server, 'gradeviewer.php'));
  root?.remove();
});

// An exported site in folder that every user can read and only root write.
const sites = [];
function site(folder) {
  sites.push(folder);
  mkdirSync(folder, { recursive: true });
  writeSite(folder);
  const page = process.env.MARKSEND_PAGE_UNDER_TEST;
  if (page) writeFileSync(join(folder, 'gradeviewer.php'), programForm(readFileSync(page, 'utf8').replace(/\n$/, '').split('\n')));
  chmodSync(folder, 0o755);
  for (const name of readdirSync(folder)) chmodSync(join(folder, name), 0o644);
  return folder;
}

// A folder that every user may write in, as /tmp.
function sharedTmp(name) {
  const tmp = join(root.folder, name);
  mkdirSync(tmp);
  chmodSync(tmp, 0o1777);
  return tmp;
}

// A site of its own behind nginx and one pool. env goes to the pool beside
// the clock (unless chroot); user, chroot: see startPhpFpm; front: nginx's options.
async function serve(name, { env = {}, user, chroot, front = {}, folder } = {}) {
  const siteFolder = folder ?? site(join(root.folder, `site-${name}`));
  const clocked = chroot ? {} : {
    env: { MARKSEND_CLOCK: join(root.folder, 'clock') },
    ini: { auto_prepend_file: join(root.folder, 'clock.php') },
  };
  const tmp = env.TMPDIR ?? sharedTmp(`tmp-${name}`);
  const pool = started(await startPhpFpm(root.folder, name,
    { env: { TMPDIR: tmp, ...clocked.env, ...env }, ini: clocked.ini, user, chroot }));
  const nginx = started(await startFront(join(root.folder, `nginx-${name}`), siteFolder, [pool], front));
  return { ...nginx, site: siteFolder };
}

const wrong = (n) => `${String(1 + (n % 28)).padStart(2, '0')}/${String(1 + Math.floor(n / 28) % 12).padStart(2, '0')}/2540`;
// One look-up: its status, whether it showed the student or was refused, and
// the device cookie it gave (name=value), if any.
async function guess(server, ID, BDate, from, cookie) {
  const res = await lookUp(server.url, '', { ID, BDate }, { from, cookie });
  const given = (res.headers['set-cookie'] ?? []).map((c) => c.split(';')[0]).find((c) => c.startsWith('marksend_'));
  return { status: res.status, shown: res.text.includes(SHOWN), refused: REFUSED.test(res.text), cookie: given };
}
// Wrong dates for code sent one by one from one address: how many were looked at.
async function admittedInTurn(server, code, from, n) {
  let admitted = 0;
  for (let i = 0; i < n; i++) {
    const answer = await guess(server, code, wrong(i), from);
    assert.equal(answer.status, 200);
    if (!answer.refused) admitted++;
  }
  return admitted;
}
// Runs job(0 .. n-1), eight at a time.
async function inParallel(n, job) {
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => { while (next < n) await job(next++); }));
}
// The name the count's folder gets in the temporary folder for a site without
// a secret, run by user.
const predictableFolder = (tmp, folder, user) =>
  join(tmp, `marksend-count-${createHash('sha256').update(`${realpathSync(folder)}\0${user}`).digest('hex').slice(0, 16)}`);
const MARKSEND_LINE = /Marksend grade viewer: [^\n]*guess count/;

const attacks = [
  ['13 networks lock a code out for the day; the device that saw its grades still sees them', false, async () => {
    const server = await serve('device');
    const mine = await guess(server, FOUND.Co, FOUND.BD, '127.0.10.5');
    assert.equal(mine.shown, true);
    for (let n = 0; n < 13; n++) {
      for (let i = 0; i < 8; i++) await guess(server, FOUND.Co, wrong(i), `127.0.${20 + n}.1`);
    }
    assert.equal((await guess(server, FOUND.Co, FOUND.BD, '127.0.40.1')).refused, true, 'the code is held for a day');
    const again = await guess(server, FOUND.Co, FOUND.BD, '127.0.10.5', mine.cookie);
    assert.equal(again.shown, true, 'the student\'s own browser is locked out');
  }],
  ['13 addresses of one /24 cannot lock out a fresh client of another /24', false, async () => {
    const server = await serve('one-network');
    let admitted = 0;
    for (let a = 1; a <= 13; a++) admitted += await admittedInTurn(server, FOUND.Co, `127.0.30.${a}`, 8);
    assert.equal((await guess(server, FOUND.Co, FOUND.BD, '127.0.31.1')).shown, true, 'the student is locked out');
    assert.equal(admitted, 8, 'one network, one client');
  }],
  ['a flood across codes from one network: 1,000 failures an hour, then refused unread', false, async () => {
    const server = await serve('flood');
    let admitted = 0;
    const statuses = new Set();
    await inParallel(1020, async (i) => {
      const answer = await guess(server, `f${i}`, wrong(i), `127.0.50.${1 + (i % 200)}`);
      statuses.add(answer.status);
      if (!answer.refused) admitted++;
    });
    assert.deepEqual([...statuses], [200], server.errorLog().slice(-2000));
    assert.equal(admitted, 1000);
    assert.equal((await guess(server, FOUND.Co, FOUND.BD, '127.0.50.9')).refused, true);
    assert.equal((await guess(server, FOUND.Co, FOUND.BD, '127.0.51.9')).shown, true, 'another network');
  }],
  ['a flood across codes pushes no lock out of the table: 0 extra guesses', false, async () => {
    // 16 buckets of 8 records: a flood of a hundred codes fills the table many times.
    const server = await serve('evict', { env: { MARKSEND_COUNT_BUCKETS: '16' } });
    const target = '4600';
    const from = '127.0.60.1';
    assert.equal(await admittedInTurn(server, target, from, 8), 8);
    assert.equal((await guess(server, target, '01/01/2550', from)).refused, true);
    await inParallel(800, (i) => guess(server, `e${i >> 3}`, wrong(i & 7), `127.0.${61 + ((i >> 3) % 8)}.1`));
    assert.equal((await guess(server, target, '01/01/2550', from)).refused, true, 'the lock is gone');
    setClock(clock + 61);
    // The rules give one: the ninth failure locks the code for two minutes.
    assert.equal(await admittedInTurn(server, target, from, 10), 1);
  }],
  ['two schools at the same path in two chroots on one Redis keep two counts', true, async () => {
    const redis = started(await startRedis());
    const schools = [];
    for (const name of ['jail-a', 'jail-b']) {
      const jail = join(root.folder, name);
      mkdirSync(jail);
      const tmp = join(jail, 'tmp');
      mkdirSync(tmp);
      chmodSync(tmp, 0o1777);
      schools.push(await serve(name, {
        folder: site(join(jail, 'site')), chroot: jail, front: { scriptRoot: '/site' },
        env: { TMPDIR: '/tmp', MARKSEND_REDIS: `tcp://127.0.0.1:${redis.port}` },
      }));
    }
    assert.equal(await admittedInTurn(schools[0], FOUND.Co, '127.0.70.1', 8), 8);
    assert.equal((await guess(schools[0], FOUND.Co, FOUND.BD, '127.0.70.1')).refused, true);
    assert.equal((await guess(schools[1], FOUND.Co, FOUND.BD, '127.0.70.1')).shown, true, 'school B is held by school A');
  }],
  ['a Redis with a password that hangs: look-ups answer from the server\'s own count', false, async () => {
    const redis = started(await startRedis({ password: 'p@ss' }));
    const server = await serve('hung', { env: { MARKSEND_REDIS: `tcp://:p%40ss@127.0.0.1:${redis.port}` },
      front: { readTimeout: '5s' } });
    process.kill(redis.pid, 'SIGSTOP');
    try {
      const answer = await guess(server, FOUND.Co, FOUND.BD, '127.0.80.1');
      assert.equal(answer.status, 200);
      assert.equal(answer.shown, true);
      assert.match(server.errorLog(), /Redis at tcp:\/\/127\.0\.0\.1:\d+ cannot be used/);
      assert.equal(await admittedInTurn(server, FOUND.Co, '127.0.81.1', 10), 8);
    } finally {
      process.kill(redis.pid, 'SIGCONT');
    }
  }],
  ['a Redis 500 ms away: eight look-ups at once all answer', false, async () => {
    const redis = started(await startRedis());
    const proxy = started(await startDelayingProxy(redis.port, 500));
    const server = await serve('distant', { env: { MARKSEND_REDIS: `tcp://127.0.0.1:${proxy.port}` },
      front: { readTimeout: '5s' } });
    const answers = await Promise.all(Array.from({ length: 8 }, (_, i) => guess(server, FOUND.Co, FOUND.BD, `127.0.${90 + i}.1`)));
    assert.deepEqual(answers.map((a) => [a.status, a.shown]), answers.map(() => [200, true]));
  }],
  ['first look-ups at once on fresh servers: every one answers from one count', true, async () => {
    // Workers that start together make the count's folder together.
    for (let round = 0; round < 4; round++) {
      const server = await serve(`fresh-${round}`, { user: 'nobody' });
      const answers = await Promise.all(Array.from({ length: 8 }, (_, i) => guess(server, FOUND.Co, FOUND.BD, `127.0.${130 + i}.1`)));
      assert.deepEqual(answers.map((a) => [a.status, a.shown]), answers.map(() => [200, true]), `round ${round}: ${server.errorLog()}`);
      assert.doesNotMatch(server.errorLog(), MARKSEND_LINE);
    }
  }],
  ['a full temporary filesystem: the count is never off, and the log says why', true, async () => {
    const tmp = sharedTmp('tmpfs');
    const mounted = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=64k,mode=1777', 'tmpfs', tmp], { encoding: 'utf8' });
    assert.equal(mounted.status, 0, mounted.stderr);
    try {
      try { writeFileSync(join(tmp, 'fill'), Buffer.alloc(1 << 20)); } catch { /* full */ }
      const server = await serve('full', { env: { TMPDIR: tmp }, user: 'nobody' });
      assert.ok(await admittedInTurn(server, FOUND.Co, '127.0.100.1', 12) <= 8, 'the count is off');
      assert.match(server.errorLog(), MARKSEND_LINE);
    } finally {
      for (const server of running.splice(-2).reverse()) await server.stop();
      spawnSync('umount', [tmp]);
    }
  }],
  ['a link in place of .htkey: never followed, and the count is never off', true, async () => {
    const tmp = sharedTmp('tmp-linked');
    const folder = site(join(root.folder, 'site-linked'));
    const state = predictableFolder(tmp, folder, NOBODY);
    mkdirSync(state, { mode: 0o700 });
    chownSync(state, NOBODY, NOBODY);
    const victim = join(root.folder, 'victim');
    writeFileSync(victim, 'a file of the server user\'s own');
    chownSync(victim, NOBODY, NOBODY);
    symlinkSync(victim, join(state, '.htkey'));
    const server = await serve('linked', { env: { TMPDIR: tmp }, user: 'nobody', folder });
    assert.ok(await admittedInTurn(server, FOUND.Co, '127.0.110.1', 12) <= 8, 'the count is off');
    assert.equal(readFileSync(victim, 'utf8'), 'a file of the server user\'s own');
    assert.match(server.errorLog(), MARKSEND_LINE);
  }],
  ['a folder made first by another local user: the count is never off', true, async () => {
    const tmp = sharedTmp('tmp-taken');
    const folder = site(join(root.folder, 'site-taken'));
    const state = predictableFolder(tmp, folder, NOBODY);
    mkdirSync(state);
    chmodSync(state, 0o777);
    chownSync(state, OTHER_USER, OTHER_USER);
    const server = await serve('taken', { env: { TMPDIR: tmp }, user: 'nobody', folder });
    assert.ok(await admittedInTurn(server, FOUND.Co, '127.0.120.1', 12) <= 8, 'the count is off');
    assert.match(server.errorLog(), MARKSEND_LINE);
    assert.equal(statSync(state).uid, OTHER_USER);
  }],
];

describe('attacks on the guess limit', () => {
  for (const [name, needsRoot, run] of attacks) test(name, { skip: needsRoot && !AS_ROOT && 'needs root' }, run);
});

// The medians go to the guide; the test holds the answers to be the same bytes.
describe('a real and a missing code', () => {
  test('answer alike, counted or refused (medians of 300 each in the diagnostics)', async (t) => {
    const server = await serve('timing');
    const DAY = 86400;
    const missing = '4599';
    const timed = async (code, from) => {
      const start = process.hrtime.bigint();
      const res = await lookUp(server.url, '', { ID: code, BDate: '31/12/2540' }, { from });
      return { ms: Number(process.hrtime.bigint() - start) / 1e6, text: res.text };
    };
    const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];
    // Taking turns at going first: the first look-up from a network makes its record.
    const pair = async (from, i) => (i % 2 === 0 ? [await timed(FOUND.Co, from), await timed(missing, from)]
      : [await timed(missing, from), await timed(FOUND.Co, from)].reverse());
    const rounds = async (fromOf) => {
      const times = { real: [], missing: [] };
      for (let i = 0; i < 300; i++) {
        if (i % 90 === 0) setClock(clock + DAY + 1); // within the daily ceiling of each code
        const [real, none] = await pair(fromOf(i), i);
        assert.doesNotMatch(real.text, REFUSED);
        assert.equal(real.text, none.text, `answer ${i}`);
        times.real.push(real.ms);
        times.missing.push(none.ms);
      }
      return times;
    };
    const counted = await rounds((i) => `127.${10 + Math.floor(i / 200)}.${i % 200}.1`);
    // Locked for one network, then probed from it.
    for (const code of [FOUND.Co, missing]) await admittedInTurn(server, code, '127.9.1.1', 8);
    const refused = { real: [], missing: [] };
    for (let i = 0; i < 300; i++) {
      const [real, none] = await pair('127.9.1.1', i);
      assert.match(real.text, REFUSED);
      assert.equal(real.text, none.text);
      refused.real.push(real.ms);
      refused.missing.push(none.ms);
    }
    t.diagnostic(`counted: real ${median(counted.real).toFixed(2)} ms, missing ${median(counted.missing).toFixed(2)} ms; `
      + `refused: real ${median(refused.real).toFixed(2)} ms, missing ${median(refused.missing).toFixed(2)} ms`);
  });
});
