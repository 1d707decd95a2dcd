'use strict';
// The locale the build and test scripts run in (scripts/utf8-locale.sh): Hebrew file names need
// one that encodes UTF-8, whatever the caller has set.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

// The character set and LC_ALL after the helper is sourced under the given locale variables.
function localeAfter(vars) {
  const env = { PATH: process.env.PATH, ...vars };
  const r = spawnSync('bash', ['-c', '. scripts/utf8-locale.sh; echo "$(locale charmap)|${LC_ALL-}|${LANGUAGE-}"'],
    { cwd: root, env, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  const [charmap, lcAll, language] = r.stdout.trim().split('|');
  return { charmap, lcAll, language };
}

test('a caller without a UTF-8 locale gets C.UTF-8; a UTF-8 one is kept', () => {
  const cases = [
    ['nothing set, as on a fresh Debian', {}, { charmap: 'UTF-8', lcAll: 'C.UTF-8', language: '' }],
    ['LANG=C', { LANG: 'C' }, { charmap: 'UTF-8', lcAll: 'C.UTF-8', language: '' }],
    ['LC_ALL=POSIX over a UTF-8 LANG', { LANG: 'C.UTF-8', LC_ALL: 'POSIX' }, { charmap: 'UTF-8', lcAll: 'C.UTF-8', language: '' }],
    ['a locale that is not installed', { LANG: 'xx_YY.UTF-8', LANGUAGE: 'xx' }, { charmap: 'UTF-8', lcAll: 'C.UTF-8', language: '' }],
    ['LANG=C.UTF-8', { LANG: 'C.UTF-8', LANGUAGE: 'he' }, { charmap: 'UTF-8', lcAll: '', language: 'he' }],
    ['LC_CTYPE=C.UTF-8 alone', { LC_CTYPE: 'C.UTF-8' }, { charmap: 'UTF-8', lcAll: '', language: '' }],
  ];
  for (const [name, vars, want] of cases) assert.deepEqual(localeAfter(vars), want, name);
});
