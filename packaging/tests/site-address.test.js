'use strict';
// The embedding step's site address (the TIKORA_SITE_URL build setting): which addresses it
// takes, and what it makes of the texts that name the maker's site.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');

// Embeds a small web folder with the given address; the embedded texts by name, or the error.
function embed(site, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tikora-embed-'));
  try {
    const entries = Object.keys(files).map((f, i) => `t${i}:${f}`).join(',');
    for (const [f, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, f), text);
    const out = path.join(dir, 'embedded.cpp');
    const r = spawnSync('cmake', [`-DWEB_DIR=${dir}`, `-DOUT=${out}`, `-DENTRIES=${entries}`, `-DSITE_URL=${site}`,
      '-P', path.join(root, 'scripts', 'embed.cmake')], { encoding: 'utf8' });
    if (r.status !== 0) return { error: r.stderr };
    const code = fs.readFileSync(out, 'utf8');
    const texts = {};
    Object.keys(files).forEach((f, i) => {
      const bytes = new RegExp(`t${i}_bytes\\[\\] = \\{([^}]*)\\}`).exec(code)[1].split(',').filter(Boolean).map(Number);
      texts[f] = Buffer.from(bytes.slice(0, -1)).toString('utf8');
    });
    return { texts };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const PAGE = {
  'sig.html': '<a href="https://tikora.example/" target="_blank">נבנה ע״י</a>',
  'core.js': "var SITE = 'tikora.example';\nvar CREDIT = 'הופק · ' + SITE;\n",
  'base.js': "var SITE = 'https://tikora.example/';\nvar DOC = 'https://tikora.example/apps/x.json';\n",
  'logo.png': 'https://tikora.example',
};

test('the address reaches every text, as the address and as the bare host, and never the images', () => {
  const cases = [
    { site: 'https://other.org', home: 'https://other.org/', host: 'other.org' },
    { site: 'https://other.org/apps/tikora', home: 'https://other.org/apps/tikora/', host: 'other.org' },
    { site: 'https://other.org:8443/a', home: 'https://other.org:8443/a/', host: 'other.org' },
    // A host that holds the default one is put in once, not twice.
    { site: 'https://www.tikora.example', home: 'https://www.tikora.example/', host: 'www.tikora.example' },
  ];
  for (const c of cases) {
    const { texts, error } = embed(c.site, PAGE);
    assert.equal(error, undefined, c.site);
    assert.equal(texts['sig.html'], `<a href="${c.home}" target="_blank">נבנה ע״י</a>`, c.site);
    assert.equal(texts['core.js'], `var SITE = '${c.host}';\nvar CREDIT = 'הופק · ' + SITE;\n`, c.site);
    assert.equal(texts['base.js'], `var SITE = '${c.home}';\nvar DOC = '${c.site}/apps/x.json';\n`, c.site);
    assert.equal(texts['logo.png'], PAGE['logo.png'], `${c.site}: images are embedded as they are`);
  }
});

test('the default address leaves every file byte for byte', () => {
  for (const site of ['https://tikora.example', '']) {
    const { texts } = embed(site, PAGE);
    assert.deepEqual(texts, PAGE);
  }
});

test('an address that is not a plain https address stops the build', () => {
  const bad = ['http://other.org', 'https://other.org/', 'other.org', 'https://', "https://other.org/a'b",
    'https://other.org/"><script>', 'https://other.org/a b', 'https://other.org/a\\b', 'https://user@other.org'];
  for (const site of bad) {
    const { error } = embed(site, PAGE);
    assert.match(error || '', /TIKORA_SITE_URL must be an https address/, site);
  }
});
