'use strict';
// Every test file runs in a network and a mount namespace of its own (as root, or in a user
// namespace of its own where the kernel allows unprivileged ones): its own
// 127.0.0.1:47925 and test site port, and its own copy of the Wine prefix mounted over the shared
// one. Wine creates the sockets of all the programs of one prefix inside that prefix's
// wineserver, so the server must start inside the file's network, which a prefix of its own
// guarantees; the files can then run side by side.
//
// At the top of a test file, before anything else:
//   if (require('./lib/isolate').outside(__filename)) return;
// Outside, it runs the same file again inside the namespaces, its output going straight to the
// test runner, and reports that run's exit status as its own.
const { spawnSync } = require('node:child_process');

const MARK = 'TIKORA_WIN_ISOLATED';

function outside(file) {
  if (process.env[MARK]) return false;
  const user = process.getuid() === 0 ? [] : ['--user', '--map-root-user'];
  const namespaces = [...user, '--net', '--mount', '--'];
  if (spawnSync('unshare', [...namespaces, 'true'], { stdio: 'ignore' }).status !== 0) {
    require('node:test').test('the Wine tests need a network and a mount namespace of their own, which this kernel does not allow this user',
      { skip: true });
    return true;
  }
  const r = spawnSync('unshare', [...namespaces, 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh',
    process.execPath, ...process.execArgv, file, ...process.argv.slice(2)],
  { stdio: 'inherit', env: { ...process.env, [MARK]: '1' } });
  if (r.error) throw r.error;
  process.exitCode = r.status === null ? 1 : r.status;
  return true;
}

module.exports = { outside };
