'use strict';
// Which Debian releases the package install check tries a package built on this machine on
// (scripts/releases-to-check.sh), from the machine's os-release.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.resolve(__dirname, '..', '..', 'scripts', 'releases-to-check.sh');

function releasesFor(osRelease) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-os-release-'));
  try {
    const file = path.join(dir, 'os-release');
    fs.writeFileSync(file, osRelease);
    const r = spawnSync(script, [file], { encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return { releases: r.stdout.trim().split('\n').filter(Boolean), note: r.stderr.trim() };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('a build is checked on its own Debian and newer ones, older ones left out in one line', () => {
  const leftOut12 = 'not checked on Debian 12: a package built on Debian 13 needs its newer C and C++ libraries; the package for Debian 12 and 13 is built on Debian 12';
  const cases = [
    ['Debian 12', 'ID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm\n', ['bookworm', 'trixie'], ''],
    ['Debian 13', 'PRETTY_NAME="Debian GNU/Linux 13 (trixie)"\nID=debian\nVERSION_ID="13"\n', ['trixie'], leftOut12],
    ['Debian 14', 'ID=debian\nVERSION_ID="14"\n', [], 'not checked on Debian 12 and 13: a package built on Debian 14 needs its newer C and C++ libraries; the package for Debian 12 and 13 is built on Debian 12'],
    // No release number: every release is checked, and what fails is told there.
    ['Debian testing', 'ID=debian\nVERSION_CODENAME=forky\n', ['bookworm', 'trixie'], ''],
    ['another system', 'ID=ubuntu\nVERSION_ID="24.04"\n', ['bookworm', 'trixie'], ''],
    ['no os-release', '', ['bookworm', 'trixie'], ''],
  ];
  for (const [name, text, releases, note] of cases) assert.deepEqual(releasesFor(text), { releases, note }, name);
});
