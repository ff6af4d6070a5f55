// The site under real nginx with php-fpm, configured with the rules of
// web/nginx.conf.example that docs/hosting.md gives: the private files are
// refused in every spelling, look-ups answer as under PHP's own server, the
// guess count holds, and `--check-url` tells a configured nginx from one
// without the rules. Then two pools behind one nginx, round-robin: with
// MARKSEND_REDIS they keep one count, without it each keeps its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { FOUND, tempFolder, writeSite } from './support/fixture.mjs';
import { BIN_DIR, SOURCE_DIR } from './support/paths.mjs';
import { ALL_PRIVATE, leaks, plantPrivateFiles, refusals } from './support/refusals.mjs';
import { RULES, startFront } from './support/nginx.mjs';
import { lookUp, request, startPhpFpm, startPhpServer, startRedis } from './support/servers.mjs';

const REFUSED = /ป้อนข้อมูลผิดหลายครั้งเกินไป กรุณาลองใหม่อีกครั้งในอีก (\d+) นาที/;
const SHOWN = `เลขประจำตัวนักเรียน: ${FOUND.Co} `;

let root;
let clock = 2_000_000_000;
const setClock = (t) => { clock = t; writeFileSync(join(root.folder, 'clock'), String(t)); };
const fpmOptions = (tmp, env = {}) => ({
  env: { TMPDIR: tmp, MARKSEND_CLOCK: join(root.folder, 'clock'), ...env },
  ini: { auto_prepend_file: join(SOURCE_DIR, 'tests/web/support/clock.php') },
});
const running = [];
const started = async (server) => { running.push(server); return server; };

// A site of its own, readable by nginx's workers (nobody, when run as root).
function readableSite(name) {
  const site = join(root.folder, name);
  mkdirSync(site);
  writeSite(site);
  chmodSync(site, 0o755);
  return site;
}

// nginx in front of the given pools serving site; its error log is .errorLog().
const nginxFor = async (name, site, pools, options) =>
  started(await startFront(join(root.folder, `nginx-${name}`), site, pools, options));

before(async () => {
  root = tempFolder('marksend-nginx-');
  chmodSync(root.folder, 0o755);
  setClock(clock);
});
after(async () => {
  for (const server of running.reverse()) await server.stop();
  root?.remove();
});

// Each a network of its own: the count goes by IPv4 /24.
let from = 10;
const nextAddress = () => `127.0.${from++}.2`;
const wrong = (n) => `${String(1 + (n % 28)).padStart(2, '0')}/${String(1 + Math.floor(n / 28) % 12).padStart(2, '0')}/2540`;
async function guess(server, ID, BDate, address) {
  const res = await lookUp(server.url, '', { ID, BDate }, { from: address });
  assert.equal(res.status, 200, res.text);
  const refused = res.text.match(REFUSED);
  return { shown: res.text.includes(SHOWN), refused: refused ? Number(refused[1]) : 0 };
}

// Failed guesses admitted (answered, not refused) among n sent one by one.
async function admittedInTurn(server, code, address, n = 20) {
  let admitted = 0;
  for (let i = 0; i < n; i++) if ((await guess(server, code, wrong(i), address)).refused === 0) admitted++;
  return admitted;
}

// The same, all sent at once.
async function admittedAtOnce(server, code, address, n = 16) {
  const answers = await Promise.all(Array.from({ length: n }, (_, i) => guess(server, code, wrong(i), address)));
  return answers.filter((a) => a.refused === 0).length;
}

// Right dates sent at once from one address (a class's shared line): how many show the record.
async function shownAtOnce(server, address, n = 16) {
  const answers = await Promise.all(Array.from({ length: n }, () => guess(server, FOUND.Co, FOUND.BD, address)));
  return answers.filter((a) => a.shown).length;
}

describe('one nginx, one pool', () => {
  let site;
  let nginx;
  let bare; // the same site without the rules
  before(async () => {
    site = readableSite('site');
    plantPrivateFiles(site);
    for (const f of readdirSync(site, { recursive: true })) {
      const path = join(site, f);
      chmodSync(path, statSync(path).isDirectory() ? 0o755 : 0o644);
    }
    const tmp = join(root.folder, 'tmp');
    mkdirSync(tmp);
    const pool = await started(await startPhpFpm(root.folder, 'one', fpmOptions(tmp)));
    nginx = await nginxFor('one', site, [pool]);
    bare = await nginxFor('bare', site, [pool], { rules: false });
  });

  test('the hosting guide gives the rules as the file holds them', () => {
    const readme = readFileSync(join(SOURCE_DIR, 'docs', 'hosting.md'), 'utf8');
    const rules = readFileSync(RULES, 'utf8').split('\n').filter((l) => l !== '' && !l.startsWith('#'));
    assert.equal(rules.length, 2);
    for (const line of rules) assert.ok(readme.includes(`  ${line}\n`), line);
  });

  test('no spelling of a private file is served', async () => {
    for (const name of ALL_PRIVATE) assert.ok(statSync(join(site, name)).isFile(), name);
    for (const [path, allowed] of refusals('')) {
      const res = await request(nginx.url, path);
      assert.ok(allowed.includes(res.status), `${path}: ${res.status}`);
      assert.ok(!leaks(res.text), path);
    }
  });

  test('without the rules the documents are served: the table sees a leak', async () => {
    const res = await request(bare.url, '/tev10xml.xml');
    assert.equal(res.status, 200);
    assert.ok(leaks(res.text));
  });

  test('--check-url passes with the rules and names the leak without them', () => {
    const check = (url) => spawnSync(join(BIN_DIR, 'marksend-export'), ['--check-url', `${url}/`], { encoding: 'utf8' });
    const good = check(nginx.url);
    assert.equal(good.status, 0, good.stdout + good.stderr);
    assert.match(good.stdout, /Every private file of the site is refused\./);
    const leaky = check(bare.url);
    assert.equal(leaky.status, 1, leaky.stdout + leaky.stderr);
    assert.match(leaky.stdout, /tev10xml\.xml: SERVED \(200\)/);
  });

  test('a look-up answers byte for byte as under PHP\'s own server', async () => {
    const own = await startPhpServer(site);
    try {
      for (const fields of [{ ID: FOUND.Co, BDate: FOUND.BD }, { ID: '4700', BDate: '01/01/2500' }]) {
        const [viaNginx, viaPhp] = [await lookUp(nginx.url, '', fields, { from: nextAddress() }),
          await lookUp(own.url, '', fields)];
        assert.equal(viaNginx.status, 200);
        assert.equal(viaNginx.text, viaPhp.text);
      }
    } finally {
      await own.stop();
    }
  });

  test('eight wrong dates are free, then the code is locked for that address only', async () => {
    const address = nextAddress();
    assert.equal(await admittedInTurn(nginx, FOUND.Co, address), 8);
    assert.ok((await guess(nginx, FOUND.Co, FOUND.BD, address)).refused > 0);
    assert.equal((await guess(nginx, FOUND.Co, FOUND.BD, nextAddress())).shown, true, 'another address');
  });

  test('sixteen wrong dates at once: exactly eight are looked at, five bursts over', async () => {
    for (let burst = 0; burst < 5; burst++) {
      assert.equal(await admittedAtOnce(nginx, `burst${burst}`, nextAddress()), 8, `burst ${burst}`);
    }
  });

  test('sixteen right dates at once from one address are all shown', async () => {
    assert.equal(await shownAtOnce(nginx, nextAddress()), 16);
  });
});

describe('two pools behind one nginx', () => {
  let redis;
  let shared; // two pools that keep the count in one Redis
  let apart; // two pools with a temporary folder each, no Redis
  let lost; // a pool told of a Redis that does not answer
  let guarded; // a pool given the password of a Redis that asks for one
  let misled; // a pool given a wrong one
  before(async () => {
    redis = await started(await startRedis());
    const folders = ['redis-a', 'redis-b', 'apart-a', 'apart-b', 'lost', 'guarded', 'misled'].map((name) => {
      mkdirSync(join(root.folder, `tmp-${name}`));
      return join(root.folder, `tmp-${name}`);
    });
    const redisUrl = { MARKSEND_REDIS: `tcp://127.0.0.1:${redis.port}` };
    const pools = [];
    for (const [i, name] of ['redis-a', 'redis-b'].entries()) {
      pools.push(await started(await startPhpFpm(root.folder, name, fpmOptions(folders[i], redisUrl))));
    }
    shared = await nginxFor('shared', readableSite('site-shared'), pools);
    const apartPools = [];
    for (const [i, name] of ['apart-a', 'apart-b'].entries()) {
      apartPools.push(await started(await startPhpFpm(root.folder, name, fpmOptions(folders[2 + i]))));
    }
    apart = await nginxFor('apart', readableSite('site-apart'), apartPools);
    // A closed port: one redis-server was there a moment ago.
    const gone = await startRedis();
    await gone.stop();
    const lostPool = await started(await startPhpFpm(root.folder, 'lost',
      fpmOptions(folders[4], { MARKSEND_REDIS: `tcp://127.0.0.1:${gone.port}` })));
    lost = await nginxFor('lost', readableSite('site-lost'), [lostPool]);
    const locked = await started(await startRedis({ password: 'p@ss:word' }));
    const guardedPool = await started(await startPhpFpm(root.folder, 'guarded',
      fpmOptions(folders[5], { MARKSEND_REDIS: `tcp://:${encodeURIComponent('p@ss:word')}@127.0.0.1:${locked.port}` })));
    guarded = await nginxFor('guarded', readableSite('site-guarded'), [guardedPool]);
    const misledPool = await started(await startPhpFpm(root.folder, 'misled',
      fpmOptions(folders[6], { MARKSEND_REDIS: `tcp://:wrong-secret@127.0.0.1:${locked.port}` })));
    misled = await nginxFor('misled', readableSite('site-misled'), [misledPool]);
  });

  test('without Redis each pool counts on its own: sixteen free guesses', async () => {
    assert.equal(await admittedInTurn(apart, FOUND.Co, nextAddress()), 16);
  });

  test('with Redis the count is one: eight free guesses, whichever pool answers', async () => {
    const address = nextAddress();
    assert.equal(await admittedInTurn(shared, FOUND.Co, address), 8);
    for (let i = 0; i < 2; i++) assert.ok((await guess(shared, FOUND.Co, FOUND.BD, address)).refused > 0, `answer ${i}`);
    assert.equal((await guess(shared, FOUND.Co, FOUND.BD, nextAddress())).shown, true, 'another address');
  });

  test('with Redis sixteen wrong dates at once: exactly eight are looked at, five bursts over', async () => {
    for (let burst = 0; burst < 5; burst++) {
      assert.equal(await admittedAtOnce(shared, `burst${burst}`, nextAddress()), 8, `burst ${burst}`);
    }
  });

  test('with Redis sixteen right dates at once from one address are all shown', async () => {
    assert.equal(await shownAtOnce(shared, nextAddress()), 16);
  });

  test('with Redis the daily ceiling of a code holds across addresses and pools', async () => {
    let admitted = 0;
    for (let i = 0; i < 130; i++) {
      if ((await guess(shared, 'ceiling', wrong(i), `127.1.${1 + (i % 20)}.1`)).refused === 0) admitted++;
    }
    assert.equal(admitted, 100);
  });

  test('a Redis with a password: the count is kept there', async () => {
    assert.equal(await admittedInTurn(guarded, FOUND.Co, nextAddress()), 8);
    assert.doesNotMatch(guarded.errorLog(), /cannot be used/);
    assert.deepEqual(readdirSync(join(root.folder, 'tmp-guarded')), [], 'nothing counted on the server itself');
  });

  test('a wrong password: counted on this server, logged without the password', async () => {
    assert.equal(await admittedInTurn(misled, FOUND.Co, nextAddress()), 8);
    assert.match(misled.errorLog(), /Redis at tcp:\/\/127\.0\.0\.1:\d+ cannot be used/);
    assert.doesNotMatch(misled.errorLog(), /wrong-secret/);
  });

  test('with Redis gone look-ups answer, count on this server, and say so once a minute', async () => {
    const address = nextAddress();
    assert.equal(await admittedInTurn(lost, FOUND.Co, address), 8);
    assert.equal((await guess(lost, FOUND.Co, FOUND.BD, nextAddress())).shown, true);
    const lines = lost.errorLog().match(/Redis at tcp:\/\/127\.0\.0\.1:\d+ cannot be used/g) ?? [];
    assert.equal(lines.length, 1, lost.errorLog());
    setClock(clock + 60);
    await guess(lost, FOUND.Co, FOUND.BD, nextAddress());
    assert.equal(lost.errorLog().match(/Redis at tcp:\/\/127\.0\.0\.1:\d+ cannot be used/g)?.length, 2);
  });
});
