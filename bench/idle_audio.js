'use strict';
// An idle main page once it has an audio context (a countdown started and paused, then left
// alone), against the same page never clicked, without one: the whole browser's CPU time a
// second, taking turns in one headless Chromium. Medians of the rounds with min–max.
//
//   node bench/idle_audio.js [--rounds 5] [--seconds 10] [--rest 6]   (as root in a network of its own)
const { ownNetwork, figure, option } = require('./lib/anchor');

ownNetwork();
const { startHost, micBrowser, closeMic, sleep } = require('./lib/modes');
const { measure } = require('./lib/anchor');

async function main() {
  const rounds = option('rounds', 5);
  const seconds = option('seconds', 10);
  // How long the page is left before measuring: longer than its audio context's rest.
  const rest = option('rest', 6);
  const host = await startHost({ prefs: { accepted: true } });
  const prog = [];
  const anchor = [];
  try {
    const browser = await micBrowser();
    const ctx = await browser.newContext({ locale: 'he-IL', viewport: { width: 1400, height: 900 } });
    const skip = [host.child.pid];
    const one = async (withAudio) => {
      const page = await ctx.newPage();
      await page.goto(host.url);
      await page.waitForTimeout(500);
      await page.click('nav.modes [data-m="queue"]');
      if (withAudio) {
        await page.click('nav.modes [data-m="timer"]');
        await page.click('#tGo');
        await page.click('#tGo');
        await page.click('nav.modes [data-m="queue"]');
      }
      await page.mouse.move(0, 0);
      await sleep(rest * 1000);
      const cdp = await ctx.newCDPSession(page);
      await cdp.send('Performance.enable');
      const m = await measure(cdp, seconds, skip);
      await page.close();
      return m.cpu;
    };
    for (let r = 0; r < rounds; r++) {
      if (r % 2) {
        anchor.push(await one(false));
        prog.push(await one(true));
      } else {
        prog.push(await one(true));
        anchor.push(await one(false));
      }
    }
    await ctx.close();
  } finally {
    await closeMic();
    await host.quit();
  }
  console.log(`${rounds} rounds of ${seconds} s each side, interleaved, after ${rest} s left alone`);
  console.log(figure('browser CPU, idle with audio used', 'ms/s', prog, anchor, 1.2));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
