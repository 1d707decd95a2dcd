'use strict';
// The version check under Wine goes over HTTPS through the system's certificate store: a site
// whose authority the computer trusts answers, a site with a certificate of an unknown
// authority or for another name counts as no answer at all.
if (require('./lib/isolate').outside(__filename)) return;
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Prefix, WinHost, build } = require('./lib/wine');
const { Site, makeCertificates, base } = require('./lib/site');

const program = path.join(build, 'tikora_localsite.exe');
let prefix;
let certs;
before(async () => {
  prefix = await Prefix.create();
  certs = makeCertificates(path.join(prefix.dir, 'certs'));
  prefix.trust(certs.ca);
});
after(() => prefix && prefix.close());

const VERSION = '/apps/tikora-app/version.json';
const ADS = '/apps/tikora-app/ads.json';

test('the site check answers from a trusted site only', async () => {
  const cases = [
    { name: 'a certificate of the trusted authority', cert: 'trusted', answers: true },
    { name: 'a certificate of an unknown authority', cert: 'untrusted', answers: false },
    { name: 'a trusted certificate for another name', cert: 'otherName', answers: false },
  ];
  for (const c of cases) {
    const site = new Site();
    site.set(VERSION, { version: '1.0.1', url: `${base}/download`, notes: 'גרסה חדשה' });
    site.set(ADS, { ads: [{ id: 7, title: 'הודעה', body: 'שלום לכיתה', link: `${base}/more` }] });
    await site.start(certs[c.cert]);
    // A fresh program each time: the answer is kept for half an hour.
    const host = new WinHost(prefix, program);
    try {
      await host.serve();
      const r = await host.api('/api/news');
      assert.equal(r.status, 200, `${c.name}: ${r.body}`);
      const news = JSON.parse(r.body);
      if (c.answers) {
        assert.deepEqual(news, {
          latest: '1.0.1', url: `${base}/download`, notes: 'גרסה חדשה', newer: true,
          ads: [{ id: '7', title: 'הודעה', text: 'שלום לכיתה', link: `${base}/more` }],
        }, c.name);
        const asked = site.requests.find((q) => q.path === VERSION);
        assert.equal(asked.headers['cache-control'], 'no-cache');
      } else {
        assert.deepEqual(news, { latest: '', url: '', newer: false, ads: [], error: true }, c.name);
        assert.deepEqual(site.requests, [], `${c.name}: no request got through`);
      }
    } finally {
      await host.stop();
      await site.stop();
    }
  }
});
