'use strict';
// The installer under Wine, silently as an administrator deploys it: the program for the user
// in their own programs folder with its shortcuts and uninstall entry, a program that starts
// from there, and an uninstaller that takes all of that away again but leaves the user's data.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Prefix, WinHost, build, root, user, until, get, request, portOpen } = require('./lib/wine');
const { readShortcut } = require('./lib/shortcut');

const INSTDIR = `C:\\users\\${user}\\AppData\\Local\\Programs\\Tikora`;
const START_MENU = `C:\\users\\${user}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\טיקורה.lnk`;
const DESKTOP = `C:\\users\\${user}\\Desktop\\טיקורה.lnk`;
const UNINSTALL_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZorvekTikora';

let prefix;
let setup;
before(async () => {
  // The build makes it; a run of this file alone makes it here, as does a program built since.
  setup = fs.readdirSync(build).map((n) => path.join(build, n)).find((p) => /tikora-setup-[\d.]+\.exe$/.test(p));
  if (!setup || fs.statSync(setup).mtimeMs < fs.statSync(path.join(build, 'tikora.exe')).mtimeMs) {
    const r = spawnSync('bash', [path.join(root, 'packaging', 'windows', 'make-installer.sh'), build], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    setup = r.stdout.split('\n')[0];
  }
  prefix = await Prefix.create();
});
after(() => prefix && prefix.close());

// The values of a registry key, or null when there is no such key.
function registryKey(key) {
  const file = path.join(prefix.dir, 'key.reg');
  fs.rmSync(file, { force: true });
  const r = spawnSync('wine', ['reg', 'export', key, prefix.win(file), '/y'], { env: prefix.env, cwd: prefix.home });
  if (r.status !== 0 || !fs.existsSync(file)) return null;
  const text = fs.readFileSync(file).toString('utf16le').replace(/^\ufeff/, '');
  const values = {};
  for (const m of text.matchAll(/^"([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))\r?$/gm)) {
    values[m[1]] = m[3] !== undefined ? parseInt(m[3], 16) : m[2].replace(/\\(.)/g, '$1');
  }
  return values;
}

function exists(winPath) {
  return fs.existsSync(prefix.unix(winPath));
}

test('the installer asks for no administrator rights', () => {
  // The manifest inside the installer: Windows starts it as the user who runs it.
  assert.match(fs.readFileSync(setup).toString('latin1'), /requestedExecutionLevel level="asInvoker"/);
});

// Where the installer puts the program: its own default folder, or one the user names (here with
// Hebrew letters; Wine hands an argument with spaces over quoted, which /D= does not take).
const CASES = [
  { name: 'the default folder', dir: INSTDIR, args: ['/S'], viaShortcut: true },
  { name: 'a folder of Hebrew letters', dir: `C:\\users\\${user}\\AppData\\Local\\Programs\\טיקורה_לכיתה`, viaShortcut: false },
];
CASES[1].args = ['/S', `/D=${CASES[1].dir}`];

// Starts the installed program from its Start-menu entry, as a teacher does.
async function startFromMenu() {
  assert.equal(prefix.status(['start', START_MENU]), 0);
  await until(() => portOpen(), 'the program to listen');
  const token = /var TOKEN = "([0-9a-f]+)"/.exec((await get('/')).body.toString('utf8'))[1];
  return {
    stop: async () => {
      await request({ path: '/api/quit', method: 'POST', headers: { 'X-Token': token }, body: '{}' });
      await until(async () => !(await portOpen()), 'the program to end');
    },
  };
}

test('a silent install puts the program, its shortcuts and its uninstall entry in place; a silent uninstall takes them away and keeps the user\'s data', async () => {
  // What the teacher already has: the classroom document and an export.
  const data = path.join(prefix.configDir, 'data.json');
  const csv = path.join(prefix.documentsDir, 'כיתה ד.csv');
  fs.mkdirSync(prefix.configDir, { recursive: true });
  fs.mkdirSync(prefix.documentsDir, { recursive: true });
  fs.writeFileSync(data, '{"v":1}');
  fs.writeFileSync(csv, 'שם\n');

  for (const c of CASES) {
    const dir = c.dir;
    prefix.clearCalls();
    prefix.wine([prefix.win(setup), ...c.args]);
    assert.deepEqual(fs.readFileSync(prefix.unix(`${dir}\\tikora.exe`)), fs.readFileSync(path.join(build, 'tikora.exe')), c.name);
    assert.deepEqual(fs.readFileSync(prefix.unix(`${dir}\\tikora.ico`)),
      fs.readFileSync(path.join(build, 'packaging', 'windows', 'tikora.ico')));
    assert.ok(exists(`${dir}\\uninstall.exe`));
    for (const link of [START_MENU, DESKTOP]) {
      const shortcut = readShortcut(fs.readFileSync(prefix.unix(link)));
      assert.equal(shortcut.workingDir, dir, `${c.name}: ${link} starts in the program's folder`);
      assert.equal(shortcut.iconLocation, `${dir}\\tikora.ico`, `${c.name}: ${link} shows the logo`);
    }
    const entry = registryKey(UNINSTALL_KEY);
    assert.ok(entry, 'an uninstall entry for the user');
    assert.deepEqual({ ...entry, EstimatedSize: undefined }, {
      DisplayName: 'טיקורה',
      DisplayVersion: '1.0.0',
      Publisher: 'Zorvek',
      DisplayIcon: `${dir}\\tikora.ico`,
      InstallLocation: dir,
      UninstallString: `"${dir}\\uninstall.exe"`,
      QuietUninstallString: `"${dir}\\uninstall.exe" /S`,
      NoModify: 1,
      NoRepair: 1,
      EstimatedSize: undefined,
    }, c.name);
    assert.ok(entry.EstimatedSize * 1024 >= fs.statSync(path.join(build, 'tikora.exe')).size, 'its size in KiB');

    // The installed program is the program: it opens its window. (Wine resolves a shortcut
    // through its ANSI path only, which cannot hold Hebrew letters here.)
    let program;
    if (c.viaShortcut) {
      program = await startFromMenu();
    } else {
      program = new WinHost(prefix, prefix.unix(`${dir}\\tikora.exe`));
      await program.serve();
    }
    try {
      const [win] = await prefix.waitForCalls('msedge', 1);
      assert.equal(win.args[0], '--app=http://127.0.0.1:47925/');
      // While it runs, an update and the uninstaller (here run in place, to be waited for) stop
      // and change nothing, rather than leave half a program behind.
      assert.equal(prefix.status([prefix.win(setup), ...c.args]), 2);
      assert.equal(prefix.status([`${dir}\\uninstall.exe`, '/S', `_?=${dir}`]), 2);
      assert.ok(await portOpen(), 'the program still runs');
      for (const file of ['tikora.exe', 'tikora.ico', 'uninstall.exe']) assert.ok(exists(`${dir}\\${file}`), file);
      for (const link of [START_MENU, DESKTOP]) assert.ok(exists(link), link);
      assert.ok(registryKey(UNINSTALL_KEY));
    } finally {
      await program.stop();
    }

    // Once it has ended, an update goes through, into the same folder without naming it again.
    assert.equal(prefix.status([prefix.win(setup), '/S']), 0);
    assert.equal(registryKey(UNINSTALL_KEY).InstallLocation, dir);
    // The uninstaller copies itself away and finishes from there.
    prefix.wine([`${dir}\\uninstall.exe`, '/S']);
    await until(() => !exists(dir), 'the program folder to go');
    for (const link of [START_MENU, DESKTOP]) assert.equal(exists(link), false, `${link} is gone`);
    assert.equal(registryKey(UNINSTALL_KEY), null, 'the uninstall entry is gone');
    assert.equal(fs.readFileSync(data, 'utf8'), '{"v":1}', 'the classroom document stays');
    assert.equal(fs.readFileSync(csv, 'utf8'), 'שם\n', 'the exports stay');
  }
});
