// A picture of a report page as headless chromium shows it: the header and
// the first run (or the whole page with --full). The page must have loaded
// without a script error.
//
//   node screenshot.mjs PAGE.html OUT.png NODE_MODULES [--full]
import { openReport, withBrowser } from './browser.mjs';

const [page, out, modules, full] = process.argv.slice(2);
if (!page || !out || !modules) {
  console.error('usage: node screenshot.mjs PAGE.html OUT.png NODE_MODULES [--full]');
  process.exit(2);
}
await withBrowser(modules, async (context) => {
  const opened = await openReport(context, page);
  const errors = [...opened.errors, ...opened.messages.filter((m) => m.type === 'error').map((m) => m.text)];
  if (opened.state !== 'ready' || errors.length) {
    console.error(`the page did not load cleanly (${opened.state}): ${errors.join('; ')}`);
    process.exitCode = 1;
    return;
  }
  if (full === '--full') {
    await opened.page.screenshot({ path: out, fullPage: true });
  } else {
    const box = await opened.page.locator('section[data-run="0"]').boundingBox();
    await opened.page.screenshot({ path: out, clip: { x: 0, y: 0, width: 1200, height: Math.ceil(box.y + box.height) } });
  }
  console.log(`${out}: ${opened.loadMs} ms to load`);
}, { width: 1200, height: 900 });
