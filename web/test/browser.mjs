// Opens report pages in Debian's chromium, headless, through playwright-core
// (which never downloads a browser of its own here: it is told which one to
// drive). Shared by the page's browser test and the README screenshot.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

// The browser to drive: $FLATTEN_CHROMIUM or Debian's; null when missing.
export function chromiumPath() {
  const candidate = process.env.FLATTEN_CHROMIUM || '/usr/bin/chromium';
  try {
    fs.accessSync(candidate, fs.constants.X_OK);
    return candidate;
  } catch {
    return null;
  }
}

// playwright-core from the node_modules that `npm ci` filled (the build
// folder's; see web/CMakeLists.txt).
export function loadPlaywright(modules) {
  return createRequire(path.join(path.resolve(modules), 'noop.js'))('playwright-core');
}

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run',
  // Without a GPU, WebGL needs a software rasteriser. Chromium still falls
  // back to SwiftShader by itself, but that fallback is deprecated: it logs
  // a console warning and is to be removed. --enable-unsafe-swiftshader opts
  // in for content we trust (our own page), and --use-angle=swiftshader
  // picks it at once instead of probing for a GPU first.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];

// Runs fn(context) with a fresh browser profile, removed afterwards.
export async function withBrowser(modules, fn, { width = 1400, height = 900 } = {}) {
  const { chromium } = loadPlaywright(modules);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'flatten-report-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: FLAGS,
    viewport: { width, height },
    deviceScaleFactor: 1,
  });
  try {
    return await fn(context);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

// Opens file in a new page and waits until the viewer is ready or has
// failed. Returns the page, its console messages and errors, and every URL
// it requested.
export async function openReport(context, file, { timeout = 60000 } = {}) {
  const page = await context.newPage();
  const messages = [], errors = [], requests = [];
  page.on('console', (m) => messages.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => requests.push(r.url()));
  const started = Date.now();
  await page.goto(pathToFileURL(path.resolve(file)).href, { timeout });
  await page.waitForFunction(() => document.body && document.body.dataset.state !== 'loading', null, { timeout });
  const state = await page.evaluate(() => document.body.dataset.state);
  return { page, messages, errors, requests, state, loadMs: Date.now() - started };
}

// Colour statistics of the left and right halves of a PNG (a screenshot of
// one run's stage: before | after), decoded by the browser itself: per half
// the share of pixels that differ from the background, the number of
// distinct colours, and the pixels of the warning stripes, of warm hues
// (the heat map's upper half) and of the first region colour's hue.
export async function halfStats(context, png, { background, warning, regionHue }) {
  const page = await context.newPage();
  try {
    return await page.evaluate(async ({ b64, background, warning, regionHue }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${b64}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const g = canvas.getContext('2d');
      g.drawImage(image, 0, 0);
      const { data } = g.getImageData(0, 0, image.width, image.height);
      const near = (r, gg, b, c, tolerance) =>
        Math.abs(r - c[0]) <= tolerance && Math.abs(gg - c[1]) <= tolerance && Math.abs(b - c[2]) <= tolerance;
      const hueOf = (r, gg, b) => {
        const max = Math.max(r, gg, b), min = Math.min(r, gg, b);
        if (max === 0 || (max - min) / max < 0.3) return null;  // too grey for a hue
        const d = max - min;
        const h = max === r ? ((gg - b) / d) % 6 : max === gg ? (b - r) / d + 2 : (r - gg) / d + 4;
        return (h * 60 + 360) % 360;
      };
      const half = Math.floor(image.width / 2);
      return [[0, half], [half, image.width]].map(([x0, x1]) => {
        let total = 0, drawn = 0, stripes = 0, warm = 0, region = 0;
        const colours = new Set();
        for (let y = 0; y < image.height; ++y)
          for (let x = x0; x < x1; ++x) {
            const i = 4 * (y * image.width + x);
            const r = data[i], gg = data[i + 1], b = data[i + 2];
            ++total;
            colours.add((r << 16) | (gg << 8) | b);
            if (!near(r, gg, b, background, 2)) ++drawn;
            if (near(r, gg, b, warning, 3)) ++stripes;
            const hue = hueOf(r, gg, b);
            if (hue !== null && (hue < 70 || hue > 345) && !near(r, gg, b, warning, 40)) ++warm;
            if (hue !== null && Math.abs(hue - regionHue) < 12) ++region;
          }
        return { drawn: drawn / total, colours: colours.size, stripes, warm, region };
      });
    }, { b64: png.toString('base64'), background, warning, regionHue });
  } finally {
    await page.close();
  }
}
