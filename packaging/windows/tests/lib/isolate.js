'use strict';
// Every test file runs in a network and a mount namespace of its own (as root): its own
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
  if (typeof process.getuid !== 'function' || process.getuid() !== 0) {
    throw new Error('the Wine tests need root for a network and a Wine prefix of their own');
  }
  const r = spawnSync('unshare', ['--net', '--mount', '--', 'sh', '-c', 'ip link set lo up && exec "$@"', 'sh',
    process.execPath, ...process.execArgv, file, ...process.argv.slice(2)],
  { stdio: 'inherit', env: { ...process.env, [MARK]: '1' } });
  if (r.error) throw r.error;
  process.exitCode = r.status === null ? 1 : r.status;
  return true;
}

module.exports = { outside };
