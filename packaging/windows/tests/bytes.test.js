'use strict';
// The program under Wine answers a plain HTTP client on Linux with the same bytes as the Linux
// program: the main page with its marks and token line, and every refusal of the request guard.
// Both are started the same way, one after the other, on the same port; only the token differs.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Prefix, WinHost, root, raw, parse, until, portOpen } = require('./lib/wine');

// The Linux program of the release build, brought up to date with the sources first (a build
// folder that is configured but behind would compare against other pages), or the one named.
const linuxBuild = path.join(root, 'build', 'release');
const linuxProgram = path.resolve(root, process.env.TIKORA_LINUX_PROGRAM || path.join(linuxBuild, 'tikora'));
if (!process.env.TIKORA_LINUX_PROGRAM && fs.existsSync(path.join(linuxBuild, 'CMakeCache.txt'))) {
  const r = spawnSync('cmake', ['--build', linuxBuild, '--target', 'tikora'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`the Linux program does not build: ${r.stdout}${r.stderr}`);
}
const TOKEN_LINE = /var TOKEN = "([0-9a-f]{48})";/;

// Raw requests, each on a connection of its own; $TOKEN stands for the program's token.
const REQUESTS = [
  { name: 'the main page', bytes: 'GET / HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nConnection: close\r\n\r\n' },
  { name: 'another host name', bytes: 'GET / HTTP/1.1\r\nHost: localhost:47925\r\nConnection: close\r\n\r\n' },
  { name: 'another port', bytes: 'GET /alive HTTP/1.1\r\nHost: 127.0.0.1:80\r\nConnection: close\r\n\r\n' },
  { name: 'no host', bytes: 'GET / HTTP/1.1\r\nConnection: close\r\n\r\n' },
  { name: 'the sign of life', bytes: 'GET /alive HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nConnection: close\r\n\r\n' },
  { name: 'an unknown page', bytes: 'GET /nothing HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nConnection: close\r\n\r\n' },
  { name: 'an API call without a token',
    bytes: 'POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' },
  { name: 'an API call with a wrong token',
    bytes: 'POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: 00\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' },
  { name: 'an API call by another method',
    bytes: 'PUT /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: $TOKEN\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' },
  { name: 'an API call with a body that is not JSON',
    bytes: 'POST /api/link HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: $TOKEN\r\nContent-Length: 3\r\nConnection: close\r\n\r\n{x}' },
  { name: 'an API call one byte over the size limit', big: 40 * 1024 * 1024 + 1,
    bytes: 'POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: $TOKEN\r\nContent-Length: 41943041\r\nConnection: close\r\n\r\n' },
  { name: 'a call that passes', bytes: 'POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47925\r\nX-Token: $TOKEN\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}' },
];

// Every reply with the one line that must differ made equal: the date and the token.
async function replies(token) {
  const out = [];
  for (const r of REQUESTS) {
    const head = Buffer.from(r.bytes.replace('$TOKEN', token));
    const reply = await raw(r.big ? Buffer.concat([head, Buffer.alloc(r.big, ' ')]) : head);
    const text = reply.toString('latin1').replace(/\r\nDate: [^\r]*/i, '').split(token).join('<token>');
    out.push({ name: r.name, status: parse(reply).status, text });
  }
  return out;
}

function tokenOf(page) {
  const m = TOKEN_LINE.exec(page.body.toString('utf8'));
  assert.ok(m, 'the main page holds the token line');
  return m[1];
}

let prefix;
before(async () => { prefix = await Prefix.create(); });
after(() => prefix && prefix.close());

// The Linux program as a user starts it, with a home of its own and recording stand-ins for the
// browser and the desktop first on PATH.
async function linuxReplies() {
  const home = path.join(prefix.dir, 'linux-home');
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  for (const name of ['chromium', 'xdg-open', 'gdbus']) fs.writeFileSync(path.join(bin, name), '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  const env = { ...process.env, HOME: home, PATH: `${bin}:${process.env.PATH}` };
  for (const v of ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[v];
  const child = spawn(linuxProgram, [], { env, cwd: home, stdio: 'ignore' });
  let ended = false;
  child.once('exit', () => { ended = true; });
  try {
    await until(() => ended || portOpen(), 'the Linux program to listen');
    assert.equal(ended, false, 'the Linux program serves');
    const token = tokenOf(parse(await raw(Buffer.from(REQUESTS[0].bytes))));
    return await replies(token);
  } finally {
    child.kill('SIGKILL');
    await until(() => ended, 'the Linux program to end');
    await until(async () => !(await portOpen()), 'the port to be free');
  }
}

test('the main page and the guard\'s refusals are the same bytes as the Linux program\'s', async () => {
  assert.ok(fs.existsSync(linuxProgram), `the Linux program ${linuxProgram} is not built (scripts/build-windows.sh builds it)`);
  const expected = await linuxReplies();
  const host = new WinHost(prefix);
  const page = await host.serve();
  try {
    assert.equal(tokenOf(page), host.token);
    assert.match(page.body.toString('utf8'), /data-app="ZorvekTikora" data-version="1\.0\.0"/);
    const got = await replies(host.token);
    for (let i = 0; i < REQUESTS.length; i++) {
      assert.equal(got[i].status, expected[i].status, `${REQUESTS[i].name}: status`);
      // The texts are large (the page carries its images); compare them whole, report briefly.
      if (got[i].text !== expected[i].text) {
        const at = [...got[i].text].findIndex((ch, k) => ch !== expected[i].text[k]);
        assert.fail(`${REQUESTS[i].name}: differs at ${at}: ${JSON.stringify(got[i].text.slice(Math.max(0, at - 80), at + 80))}`
          + ` vs ${JSON.stringify(expected[i].text.slice(Math.max(0, at - 80), at + 80))}`);
      }
    }
  } finally {
    await host.stop();
  }
});
