'use strict';
// Where the harness finds the test program and the local site's certificates, and where it
// leaves what a failed test saw. run.js passes the build folder down; the defaults match it.
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const sanitize = Boolean(process.env.E2E_SANITIZE);
// The presets' builds: the test command has built the test program there already.
const build = process.env.E2E_BUILD || path.join(root, 'build', sanitize ? 'asan' : 'release');

module.exports = {
  root,
  build,
  sanitize,
  program: process.env.E2E_PROGRAM || path.join(build, 'tikora_testsite'),
  certs: path.join(build, 'test-site'),
  results: path.join(root, 'test-results', 'e2e'),
  // The port every instance of the program tries first, and the one the test program's site
  // address names (set in cmake/tests.cmake).
  hostPort: 47925,
  sitePort: 47981,
};
