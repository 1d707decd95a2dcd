'use strict';
// The maker's site for the Windows tests: an HTTPS server on 127.0.0.1:47981 serving the version
// and announcements documents, with certificates made here: one authority the Wine prefix
// trusts, one it does not, and a certificate of the trusted authority for another name.
//
// Wine's certificate checks want RSA (its chain check does not verify ECDSA signatures) and a
// DNS entry for the address besides the IP entry (it compares only DNS entries with the server
// name); Windows itself takes either.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');

const PORT = 47981;

function openssl(dir, ...argv) {
  const r = spawnSync('openssl', argv, { cwd: dir, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`openssl ${argv.join(' ')} failed: ${r.stderr || r.error}`);
}

// Makes the certificates in dir; returns their file names.
function makeCertificates(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const rsa = ['-newkey', 'rsa:2048', '-nodes'];
  for (const ca of ['ca', 'stranger']) {
    openssl(dir, 'req', '-x509', ...rsa, '-keyout', `${ca}.key`, '-out', `${ca}.pem`, '-days', '2',
      '-subj', `/CN=Tikora test ${ca}`, '-addext', 'basicConstraints=critical,CA:TRUE',
      '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  }
  const leaf = (name, ca, altNames) => {
    openssl(dir, 'req', ...rsa, '-keyout', `${name}.key`, '-out', `${name}.csr`, '-subj', `/CN=${name}`);
    fs.writeFileSync(path.join(dir, `${name}.ext`), 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,'
      + `keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=${altNames}\n`);
    openssl(dir, 'x509', '-req', '-in', `${name}.csr`, '-CA', `${ca}.pem`, '-CAkey', `${ca}.key`, '-CAcreateserial',
      '-out', `${name}.pem`, '-days', '2', '-extfile', `${name}.ext`);
    return { key: path.join(dir, `${name}.key`), cert: path.join(dir, `${name}.pem`) };
  };
  return {
    ca: path.join(dir, 'ca.pem'),
    trusted: leaf('site', 'ca', 'IP:127.0.0.1,DNS:127.0.0.1'),
    untrusted: leaf('unknown', 'stranger', 'IP:127.0.0.1,DNS:127.0.0.1'),
    otherName: leaf('elsewhere', 'ca', 'DNS:elsewhere.example'),
  };
}

class Site {
  constructor() {
    this.requests = [];
    this.docs = {};
  }

  set(p, body) { this.docs[p] = body; }

  start({ key, cert }) {
    this.server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
      this.requests.push({ path: req.url, headers: req.headers });
      const body = this.docs[req.url];
      res.writeHead(body === undefined ? 404 : 200, { 'Content-Type': 'application/json; charset=utf-8' });
      res.end(body === undefined ? '' : JSON.stringify(body));
    });
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(PORT, '127.0.0.1', resolve);
    });
  }

  stop() {
    if (!this.server) return Promise.resolve();
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

module.exports = { Site, makeCertificates, PORT, base: `https://127.0.0.1:${PORT}` };
