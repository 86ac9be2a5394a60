// How long a report page takes to load in headless chromium (software
// WebGL): the page's own time from navigation to ready (data decoded,
// geometry built, first frame drawn), the wall time until then, and the
// time until the next frame has been shown. For benchmarks, not tests.
//
//   node load_time.mjs PAGE.html NODE_MODULES [REPEATS]
import fs from 'node:fs';
import { openReport, withBrowser } from './browser.mjs';

const [page, modules, repeats = '3'] = process.argv.slice(2);
if (!page || !modules) {
  console.error('usage: node load_time.mjs PAGE.html NODE_MODULES [REPEATS]');
  process.exit(2);
}
const bytes = fs.statSync(page).size;
await withBrowser(modules, async (context) => {
  for (let i = 0; i < Number(repeats); ++i) {
    const started = Date.now();
    const opened = await openReport(context, page, { timeout: 300000 });
    if (opened.state !== 'ready') throw new Error(`the page did not load: ${opened.state}`);
    await opened.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const shown = Date.now() - started;
    const readyMs = await opened.page.evaluate(() => Number(document.body.dataset.readyMs));
    const heap = await opened.page.evaluate(() => performance.memory ? performance.memory.usedJSHeapSize : 0);
    console.log(`${page}: ${(bytes / 1048576).toFixed(1)} MiB; ready after ${readyMs} ms (page clock), ` +
                `${opened.loadMs} ms (wall), frame shown after ${shown} ms; JS heap ${(heap / 1048576).toFixed(0)} MiB`);
    await opened.page.close();
  }
});
