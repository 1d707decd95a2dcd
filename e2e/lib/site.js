'use strict';
// The maker's site as the test program sees it: an HTTPS server on 127.0.0.1 with a test
// certificate, serving the version and announcements documents that each test sets.
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const paths = require('./paths');

const VERSION = '/apps/tikora-app/version.json';
const ADS = '/apps/tikora-app/ads.json';

class TestSite {
  constructor() {
    this.requests = [];
    this.reset();
  }

  // The current program version with no notes, and no announcements.
  reset() {
    this.docs = {
      [VERSION]: { status: 200, body: { version: '1.0.0', url: this.url('/download'), notes: '' } },
      [ADS]: { status: 200, body: { ads: [] } },
    };
  }

  url(p) {
    return `https://127.0.0.1:${paths.sitePort}${p}`;
  }

  // Each takes a JSON value to serve, or {status, body} for another status or a raw text body.
  version(doc) { this.docs[VERSION] = wrap(doc); }
  ads(doc) { this.docs[ADS] = wrap(doc); }

  hits(p) {
    return this.requests.filter((r) => r === p).length;
  }

  start() {
    const opts = {
      key: fs.readFileSync(path.join(paths.certs, 'site.key')),
      cert: fs.readFileSync(path.join(paths.certs, 'site.pem')),
    };
    this.server = https.createServer(opts, (req, res) => {
      const p = req.url.split('?')[0];
      this.requests.push(p);
      const doc = this.docs[p];
      if (!doc) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found\n');
        return;
      }
      const text = typeof doc.body === 'string' ? doc.body : JSON.stringify(doc.body);
      res.writeHead(doc.status, { 'Content-Type': 'application/json; charset=utf-8' });
      res.end(text);
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(paths.sitePort, '127.0.0.1', resolve);
    });
  }

  stop() {
    if (!this.server) return Promise.resolve();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

function wrap(doc) {
  return doc && typeof doc === 'object' && 'status' in doc && 'body' in doc ? doc : { status: 200, body: doc };
}

module.exports = { TestSite };
