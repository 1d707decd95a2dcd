'use strict';
// The whole browser's CPU time a second (every Chromium process, from /proc) while the main
// page runs a mode, beside a minimal page doing the same visible work, taking turns in one
// headless Chromium. The countdown by default. Medians of the rounds with min–max.
//
//   node bench/browser_cpu.js [--rounds 5] [--seconds 10] [mode ...]   (as root in a network of its own)
const { ownNetwork, figure, option } = require('./lib/anchor');

ownNetwork();
const { runModes, MODES } = require('./lib/modes');

async function main() {
  const rounds = option('rounds', 5);
  const seconds = option('seconds', 10);
  const asked = process.argv.slice(2).filter((a) => MODES[a]);
  const modes = asked.length ? asked : ['timer'];
  const out = await runModes(modes, { rounds, seconds });
  console.log(`${rounds} rounds of ${seconds} s each side, interleaved`);
  for (const name of modes) {
    const o = out[name];
    console.log(figure(`browser CPU, ${o.what}`, 'ms/s', o.prog.map((m) => m.cpu), o.anchor.map((m) => m.cpu), name === 'timer' ? 2 : null));
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
