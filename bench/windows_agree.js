'use strict';
// How long two windows of one profile take to agree: an edit in one (the timer's title) until
// the other shows it, the page's 400 ms wait before a save included. Prints median and worst.
//   scripts/netns.sh node bench/windows_agree.js [rounds]
const { startHost } = require('../e2e/lib/host');
const { getBrowser } = require('../e2e/lib/browser');

async function open(ctx, host) {
  const page = await ctx.newPage();
  await Promise.all([page.waitForResponse((r) => new URL(r.url()).pathname === '/api/state'), page.goto(host.url)]);
  return page;
}

async function main() {
  const rounds = Number(process.argv[2]) || 40;
  const host = await startHost({ prefs: { accepted: true } });
  const browser = await getBrowser();
  try {
    const ctx = await browser.newContext({ locale: 'he-IL' });
    const a = await open(ctx, host);
    const b = await open(ctx, host);
    const took = [];
    for (let i = 0; i < rounds; i++) {
      const [from, to] = i % 2 ? [b, a] : [a, b];
      const title = `סבב ${i}`;
      const t0 = Date.now();
      await from.fill('#tTitle', title);
      await to.waitForFunction((v) => document.getElementById('tTitle').value === v, title, { polling: 5, timeout: 10000 });
      took.push(Date.now() - t0);
    }
    took.sort((x, y) => x - y);
    const median = took[Math.floor(took.length / 2)];
    console.log(`windows agree after an edit: median ${median} ms, worst ${took[took.length - 1]} ms over ${rounds} edits`);
    console.log(`(of which the page waits 400 ms before it saves: median ${median - 400} ms beyond that)`);
  } finally {
    await browser.close();
    await host.quit();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
