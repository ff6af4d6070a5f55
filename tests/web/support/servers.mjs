// Web servers that a test starts on a free loopback port and always stops,
// and a plain HTTP client that sends paths exactly as written.
import { spawn, spawnSync } from 'node:child_process';
import { request as httpRequest } from 'node:http';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { ROUTER } from './paths.mjs';

const HOST = '127.0.0.1';
// Debian's php-fpm, named after its PHP version.
const PHP_FPM = (() => {
  const found = readdirSync('/usr/sbin').find((f) => /^php-fpm[0-9.]+$/.test(f));
  return found ? join('/usr/sbin', found) : 'php-fpm';
})();

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, HOST, () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise((resolve) => {
    const socket = connect(port, HOST);
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// Running servers, stopped on any exit of the test process as a last resort;
// one started in a process group of its own goes with its whole group (its
// workers too).
const running = new Set();
const killAll = (child, signal) => {
  try {
    if (child.detachedGroup) process.kill(-child.pid, signal);
    else child.kill(signal);
  } catch { /* already gone */ }
};
process.once('exit', () => { for (const child of running) killAll(child, 'SIGKILL'); });

// Starts command(port) and waits until the port accepts connections. Retries
// on another port when the server dies first (the port was taken meanwhile).
// Returns { port, url, stop(), log() }; stop() resolves once the server exited.
async function startServer(name, command) {
  let lastLog = '';
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort();
    const [program, args, options] = command(port);
    const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    child.detachedGroup = Boolean(options?.detached);
    running.add(child);
    let log = '';
    child.stdout.on('data', (d) => { log += d; });
    child.stderr.on('data', (d) => { log += d; });
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.once('error', (e) => { log += String(e); });
    let dead = false;
    exited.then(() => { dead = true; running.delete(child); });
    for (let i = 0; i < 200 && !dead; i++) {
      if (await accepts(port)) {
        const stop = async () => {
          if (!dead) child.kill('SIGTERM');
          await exited;
          if (child.detachedGroup) killAll(child, 'SIGKILL'); // a worker that outlived its master
        };
        return { port, url: `http://${HOST}:${port}`, pid: child.pid, stop, log: () => log };
      }
      await sleep(50);
    }
    if (!dead) killAll(child, 'SIGKILL');
    await exited;
    lastLog = log;
  }
  throw new Error(`${name} did not start:\n${lastLog}`);
}

// PHP's built-in server on folder through the demo router, with every notice
// and warning shown in the answers so that a test sees them. env is added to
// the server's environment; prepend names a PHP file run before every page;
// ini holds more settings (name: value). Without a TMPDIR in env the server
// gets a temporary folder of its own, removed when it stops, so the guess
// count it keeps there does not outlive the test.
export async function startPhpServer(folder, { env = {}, prepend, ini = {} } = {}) {
  const extra = prepend ? ['-d', `auto_prepend_file=${prepend}`] : [];
  for (const [name, value] of Object.entries(ini)) extra.push('-d', `${name}=${value}`);
  const ownTmp = env.TMPDIR === undefined ? mkdtempSync(join(tmpdir(), 'marksend-php-tmp-')) : null;
  const server = await startServer('php -S', (port) => ['php', [
    '-d', 'error_reporting=-1', '-d', 'display_errors=1', ...extra,
    '-d', 'html_errors=0', '-S', `${HOST}:${port}`, '-t', folder, ROUTER,
  ], { env: { ...process.env, ...(ownTmp ? { TMPDIR: ownTmp } : {}), ...env } }]).catch((e) => {
    if (ownTmp) rmSync(ownTmp, { recursive: true, force: true });
    throw e;
  });
  if (!ownTmp) return server;
  return { ...server, stop: async () => { await server.stop(); rmSync(ownTmp, { recursive: true, force: true }); } };
}

// Apache with the given config text; configFor(port) writes the file and
// returns its path.
export function startApache(configFor) {
  // Its own process group: on shutdown prefork signals its whole group.
  return startServer('apache2', (port) => ['apache2', ['-f', configFor(port), '-DFOREGROUND'], { detached: true }]);
}

// A php-fpm pool on a free loopback port, with its configuration and its log
// fpm-NAME.log in the folder work. env is the workers' whole environment; ini
// holds settings no page may change (name: value). As root the workers run
// as root too (-R): the tests' folders are root's; or as user, when given,
// and shut in chroot, when given.
export function startPhpFpm(work, name, { env = {}, ini = {}, user, chroot } = {}) {
  return startServer(`php-fpm (${name})`, (port) => {
    const file = join(work, `fpm-${name}.conf`);
    writeFileSync(file, `[global]
pid = ${join(work, `fpm-${name}.pid`)}
error_log = ${join(work, `fpm-${name}.log`)}
daemonize = no
[${name}]
listen = ${HOST}:${port}
pm = static
pm.max_children = 4
clear_env = yes
catch_workers_output = yes
${Object.entries(env).map(([k, v]) => `env[${k}] = ${v}`).join('\n')}
${Object.entries(ini).map(([k, v]) => `php_admin_value[${k}] = ${v}`).join('\n')}
${user ? `user = ${user}\ngroup = ${user === 'nobody' ? 'nogroup' : user}` : ''}
${chroot ? `chroot = ${chroot}` : ''}
`);
    const root = process.getuid?.() === 0 && !user ? ['-R'] : [];
    return [PHP_FPM, ['-F', ...root, '-y', file, '-p', work], { detached: true }];
  });
}

// nginx with the configuration that configFor(port) writes and returns the
// path of; its log goes to work/error.log.
export function startNginx(work, configFor) {
  return startServer('nginx', (port) => ['nginx', ['-p', work, '-e', join(work, 'error.log'), '-c', configFor(port),
    '-g', 'daemon off;'], { detached: true }]);
}

// A redis-server on a free loopback port that keeps nothing on disk; with a
// password, clients must give it.
export function startRedis({ password } = {}) {
  const auth = password === undefined ? [] : ['--requirepass', password];
  return startServer('redis-server', (port) => ['redis-server', ['--port', String(port), '--bind', HOST,
    '--save', '', '--appendonly', 'no', '--dir', tmpdir(), ...auth]]);
}

// A TCP proxy on a free loopback port to port, holding every chunk ms
// milliseconds each way, as a distant server would. Resolves to
// { port, stop() }.
export function startDelayingProxy(port, ms) {
  const sockets = new Set();
  const server = createServer((client) => {
    const upstream = connect(port, HOST);
    for (const s of [client, upstream]) {
      sockets.add(s);
      s.on('error', () => { client.destroy(); upstream.destroy(); });
      s.on('close', () => { sockets.delete(s); client.destroy(); upstream.destroy(); });
    }
    client.on('data', (d) => setTimeout(() => upstream.write(d), ms));
    upstream.on('data', (d) => setTimeout(() => client.write(d), ms));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, HOST, () => resolve({
      port: server.address().port,
      stop: () => new Promise((done) => { for (const s of sockets) s.destroy(); server.close(() => done()); }),
    }));
  });
}

// One HTTP exchange. form (an object) is posted as UTF-8 url-encoded fields;
// cookie is sent as the Cookie header. Resolves to { status, headers, body
// (Buffer), text (UTF-8) }.
export function request(baseUrl, path, { method = 'GET', form, from, cookie } = {}) {
  const { hostname, port } = new URL(baseUrl);
  const payload = form === undefined ? null : Buffer.from(new URLSearchParams(form).toString(), 'utf8');
  const headers = payload === null ? {} : {
    'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8', 'Content-Length': payload.length,
  };
  if (cookie) headers.Cookie = cookie;
  return new Promise((resolve, reject) => {
    const req = httpRequest({ hostname, port, path, method: payload ? 'POST' : method, headers, localAddress: from }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const body = Buffer.concat(chunks);
        resolve({ status: res.statusCode, headers: res.headers, body, text: body.toString('utf8') });
      });
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(payload ?? undefined);
  });
}

// Posts a look-up to the grade viewer in folder path prefix.
// from: the loopback address to send from; cookie: the Cookie header.
export function lookUp(baseUrl, prefix, fields, { page = 'gradeviewer.php', from, cookie } = {}) {
  return request(baseUrl, `${prefix}/${page}`, { form: { ...fields, mSend: 'แสดงผลการเรียน' }, from, cookie });
}

// Without a folder for the count, the grade viewer keeps its once-a-minute
// marks of the error log in a few bytes of shared memory named after the
// page: removed here, so that none outlives the test.
export function forgetLogMarks(page) {
  spawnSync('php', ['-r', `foreach (array('n', 'f', 'b') as $c) { $m = @shmop_open(ftok($argv[1], $c), 'w', 0, 0);
    if ($m) shmop_delete($m); }`, page]);
}
