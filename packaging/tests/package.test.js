'use strict';
// The Debian package as a user's machine receives it: what it holds, its control fields, the
// validators of the desktop entry, the AppStream data and the package, and the program unpacked
// from it, started as a user starts it.
//   TIKORA_DEB=path/to/tikora_*.deb node --test packaging/tests/   (without it: scripts/package.sh)
// The start binds 127.0.0.1:47925: run inside a network namespace of its own.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startHost } = require('../../e2e/lib/host');

const root = path.resolve(__dirname, '..', '..');
const APP_ID = 'example.tikora.Tikora';
const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256];

function sh(cmd, args, opts = {}) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', maxBuffer: 64 << 20, ...opts });
  if (r.error) throw r.error;
  return r;
}

function must(cmd, args, opts) {
  const r = sh(cmd, args, opts);
  assert.equal(r.status, 0, `${cmd} ${args.join(' ')}\n${r.stdout}${r.stderr}`);
  return r.stdout;
}

let deb;
let unpacked;
before(() => {
  deb = process.env.TIKORA_DEB || must(path.join(root, 'scripts', 'package.sh'), ['--no-install']).trim().split('\n').pop();
  unpacked = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-deb-'));
  must('dpkg-deb', ['-x', deb, unpacked]);
});
after(() => fs.rmSync(unpacked, { recursive: true, force: true }));

function field(name) {
  return must('dpkg-deb', ['-f', deb, name]).trim();
}

// A key of the desktop entry's main group, or undefined.
function desktopKey(text, key) {
  const line = text.split('\n').find((l) => l.startsWith(`${key}=`));
  return line && line.slice(key.length + 1);
}

function pngSize(file) {
  const b = fs.readFileSync(file);
  assert.equal(b.subarray(1, 4).toString(), 'PNG', `${file} is a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

test('the package holds the program, its menu entry, icons, metadata and documents, owned by root', () => {
  const listing = must('dpkg-deb', ['-c', deb]).trim().split('\n').map((l) => l.split(/\s+/));
  const files = listing.filter((f) => !f[0].startsWith('d')).map((f) => f[5].replace(/^\./, '')).sort();
  const expected = [
    '/usr/bin/tikora',
    `/usr/share/applications/${APP_ID}.desktop`,
    `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
    '/usr/share/doc/tikora/changelog.gz',
    '/usr/share/doc/tikora/copyright',
    '/usr/share/man/man1/tikora.1.gz',
    ...ICON_SIZES.map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/tikora.png`),
  ].sort();
  assert.deepEqual(files, expected);
  for (const f of listing) assert.equal(f[1], 'root/root', `${f[5]} belongs to root`);
  const program = listing.find((f) => f[5] === './usr/bin/tikora');
  assert.equal(program[0], '-rwxr-xr-x');
  for (const s of ICON_SIZES) {
    assert.deepEqual(pngSize(path.join(unpacked, `usr/share/icons/hicolor/${s}x${s}/apps/tikora.png`)), [s, s]);
  }
  // The program is stripped: no symbol table left.
  assert.doesNotMatch(must('file', [path.join(unpacked, 'usr/bin/tikora')]), /not stripped/);
});

test('the control fields name the package, its section and what it depends on', () => {
  assert.equal(field('Package'), 'tikora');
  assert.equal(field('Architecture'), must('dpkg', ['--print-architecture']).trim());
  assert.equal(path.basename(deb), `tikora_${field('Version')}_${field('Architecture')}.deb`);
  assert.match(field('Version'), /^\d+\.\d+\.\d+$/);
  assert.equal(field('Section'), 'education');
  assert.equal(field('Priority'), 'optional');
  assert.match(field('Maintainer'), /^\S.* <[^@\s]+@[^>\s]+>$/);
  assert.match(field('Homepage'), /^https:\/\/[^/]+(\/.*)?\/$/);
  assert.match(field('Description'), /^classroom screen: .+\n Tikora /);
  const depends = field('Depends').split(/,\s*/);
  for (const d of ['chromium', 'xdg-utils', 'fonts-dejavu-core', 'culmus', 'fonts-noto-color-emoji', 'fonts-sawarabi-gothic']) {
    assert.ok(depends.includes(d), `Depends holds ${d}`);
  }
  // libcurl is loaded when the program first goes to the site: no linked library names it.
  assert.ok(depends.some((d) => /^libcurl4 \(>= [\d.]+\)$/.test(d)), `Depends names libcurl4: ${depends}`);
  // Every library the program is linked with comes from a package it depends on.
  const needed = must('objdump', ['-p', path.join(unpacked, 'usr/bin/tikora')])
    .split('\n').filter((l) => /^\s+NEEDED\s/.test(l)).map((l) => l.trim().split(/\s+/)[1]);
  assert.ok(needed.length > 0);
  const names = new Set(depends.map((d) => d.split(/\s/)[0]));
  for (const lib of needed) {
    const owner = must('dpkg-query', ['-S', `*/${lib}`]).split('\n')[0].split(':')[0];
    assert.ok(names.has(owner), `${lib} comes from ${owner}, which Depends names`);
  }
  // apt takes it as it is: every dependency resolves.
  const sim = sh('apt-get', ['install', '-s', '--no-install-recommends', path.resolve(deb)]);
  assert.equal(sim.status, 0, sim.stdout + sim.stderr);
  assert.match(sim.stdout, /^Inst tikora /m);
});

test('every package the package depends on is one Debian 12 and Debian 13 both have', () => {
  const names = field('Depends').split(/,\s*|\s*\|\s*/).map((d) => d.split(/[\s(]/)[0]);
  assert.ok(!names.some((n) => n.startsWith('libcpp-httplib')), 'the HTTP library is compiled in');
  for (const release of ['bookworm', 'trixie']) {
    // A real package or one a real package provides (Debian 13's libssl3t64 provides libssl3).
    const known = (name) => /^(Versions: \n\S|Reverse Provides: \n\S)/m.test(
      must(path.join(root, 'scripts', 'apt-of.sh'), [release, 'apt-cache', 'showpkg', name]));
    for (const name of names) assert.ok(known(name), `${release} has ${name}`);
  }
});

test('the desktop entry validates and starts tikora from the Education menu, named in Hebrew and English', () => {
  const file = path.join(unpacked, `usr/share/applications/${APP_ID}.desktop`);
  const r = sh('desktop-file-validate', [file]);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.equal(r.stdout + r.stderr, '', 'no warnings or hints');
  const text = fs.readFileSync(file, 'utf8');
  assert.equal(text.split('\n')[0], '[Desktop Entry]');
  const cases = [
    ['Type', 'Application'], ['Exec', 'tikora'], ['Icon', 'tikora'], ['Categories', 'Education;'], ['Terminal', 'false'],
    ['Name', 'Tikora'], ['Name[he]', 'טיקורה'], ['StartupWMClass', 'Tikora'],
  ];
  for (const [key, value] of cases) assert.equal(desktopKey(text, key), value, key);
  assert.match(desktopKey(text, 'Comment[he]'), /^[\u0590-\u05ff][\u0590-\u05ff ,]+$/);
  assert.match(desktopKey(text, 'Comment'), /^[A-Z][a-z ,]+$/);
  // The icon it names is installed in the theme.
  assert.ok(fs.existsSync(path.join(unpacked, 'usr/share/icons/hicolor/48x48/apps/tikora.png')));
});

test('the AppStream data validates and points at the desktop entry', () => {
  const file = path.join(unpacked, `usr/share/metainfo/${APP_ID}.metainfo.xml`);
  const r = sh('appstreamcli', ['validate', '--no-net', '--explain', file]);
  assert.equal(r.status, 0, r.stdout + r.stderr);
  // Only hints may remain: the validator knows no top-level domain "example" of the fixed ID,
  // and Debian 12's validator predates the developer element.
  const accepted = ['cid-maybe-not-rdns', 'unknown-tag developer'];
  const findings = r.stdout.split('\n').filter((l) => /^[EWI]: /.test(l));
  for (const f of findings) {
    assert.ok(f.startsWith('I: ') && accepted.some((a) => f.includes(`: ${a}`)), `${f}\n${r.stdout}`);
  }
  const text = fs.readFileSync(file, 'utf8');
  const site = field('Homepage');
  assert.ok(text.includes(`<url type="homepage">${site}</url>`), 'the homepage is the maker\'s site');
  const host = new URL(site).hostname;
  assert.ok(text.includes(`<developer id="${host.split('.').reverse().join('.')}">`), 'the developer id is the site in reverse');
  assert.match(text, new RegExp(`<id>${APP_ID.replace(/\./g, '\\.')}</id>`));
  assert.match(text, new RegExp(`<launchable type="desktop-id">${APP_ID.replace(/\./g, '\\.')}\\.desktop</launchable>`));
  assert.match(text, new RegExp(`<release version="${field('Version').replace(/\./g, '\\.')}" date="\\d{4}-\\d\\d-\\d\\d"/>`));
  assert.match(text, /<name xml:lang="he">טיקורה<\/name>/);
});

test('lintian finds no error in the package', () => {
  const r = sh('lintian', ['--fail-on', 'error', '--display-info', '--tag-display-limit', '0', deb]);
  const tags = r.stdout.split('\n').filter((l) => /^[EWIPX]: /.test(l));
  if (tags.length) console.log(`lintian:\n${tags.join('\n')}`);
  assert.deepEqual(tags.filter((l) => l.startsWith('E: ')), []);
  // Its notes on a program built without the usual protections (hardening-no-bindnow,
  // hardening-no-fortify-functions, ...) too.
  assert.deepEqual(tags.filter((l) => / hardening-/.test(l)), []);
  assert.equal(r.status, 0, r.stdout + r.stderr);
});

test('the packaged program is built hardened', () => {
  const program = path.join(unpacked, 'usr/bin/tikora');
  const header = must('readelf', ['-hW', program]);
  assert.match(header, /Type:\s+DYN /, 'position independent');
  const dynamic = must('readelf', ['-dW', program]);
  assert.match(dynamic, /\(FLAGS\)\s+BIND_NOW/, 'every symbol bound at start');
  assert.match(dynamic, /\(FLAGS_1\)\s+Flags: NOW PIE/);
  assert.match(must('readelf', ['-lW', program]), /GNU_RELRO/, 'relocations read-only once bound');
  const symbols = must('readelf', ['--dyn-syms', '-W', program]);
  assert.match(symbols, /__stack_chk_fail/, 'the stack guarded');
  assert.match(symbols, /__\w+_chk@/, 'the checked forms of the buffer functions');
});

test('the program unpacked from the package opens its window on 127.0.0.1:47925 and serves its page', async () => {
  const host = await startHost({ program: path.join(unpacked, 'usr/bin/tikora') });
  try {
    const app = host.calls('chromium')[0];
    assert.equal(app[0], '--app=http://127.0.0.1:47925/');
    assert.ok(app.some((a) => a.startsWith(`--user-data-dir=${host.home}/.cache/ZorvekTikora/window`)), app.join(' '));
    const page = await (await fetch(host.url)).text();
    assert.match(page, /<html [^>]*data-app="ZorvekTikora"/);
    assert.match(page, new RegExp(`data-version="${field('Version').replace(/\./g, '\\.')}"`));
    const ping = await fetch(`${host.url}api/ping`, { method: 'POST', headers: { 'X-Token': host.token }, body: '{}' });
    assert.equal(ping.status, 200);
  } finally {
    await host.quit();
  }
});
