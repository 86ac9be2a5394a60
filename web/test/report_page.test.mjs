// The report page in a real browser: flatten-run writes the demo report,
// headless chromium opens it from a file:// URL, and the test checks what a
// person would see: both views of every run drawn, the heat map before and
// the region colours after, the warning stripes of a poorly determined
// plane, the region table, and no script error. On the demo and on small
// files (an n-gon, two regions sharing a corner, a real file) the page must
// show the totals and region rows that --json gives for the same run.
//
// Environment (set by ctest): FLATTEN_RUN the runner, FLATTEN_WEB_MODULES
// the packages from npm ci, FLATTEN_REPORT_TEMPLATE the bare template.
// Exits 77 (skipped) when no chromium is installed, except on CI.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromiumPath, halfStats, openReport, withBrowser } from './browser.mjs';
import { formatNumber } from '../src/format.js';

if (!chromiumPath()) {
  const why = 'no chromium at /usr/bin/chromium (scripts/setup.sh installs it)';
  if (process.env.CI) {
    console.error(`report page browser test: ${why}, and CI must run this test`);
    process.exit(1);
  }
  console.log(`skipped: ${why}`);
  process.exit(77);
}
for (const name of ['FLATTEN_RUN', 'FLATTEN_WEB_MODULES', 'FLATTEN_REPORT_TEMPLATE'])
  assert.ok(process.env[name], `${name} is not set (ctest sets it)`);

const BACKGROUND = [244, 245, 242];  // the stage's clear colour
const WARNING = [255, 26, 153];      // palette.js WARNING in 8 bits
const REGION_HUE = 211;              // the first region colour, #4e79a7

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'flatten-report-test-'));
const demoPage = path.join(folder, 'demo.html');
const here = path.dirname(fileURLToPath(import.meta.url));

// Inputs whose page must agree with --json (null: the demo).
const AGREEING = [
  ['the demo', null],
  ['a hexagon beside a quad', path.join(here, 'data', 'hexagon_beside_quad.obj')],
  ['two regions sharing a corner', path.join(here, 'data', 'corner_shared.obj')],
  ['a real file with a 66-corner face', path.join(here, '..', '..', 'tests', 'data', 'real-obj', 'concave_polygon.obj')],
];

// The report's JSON element, parsed; and the page with it replaced.
function readMeta(html) {
  const match = html.match(/<script type="application\/json" id="flatten-report">(.*?)<\/script>/s);
  assert.ok(match, 'the page holds the report element');
  return JSON.parse(match[1]);
}
function withMeta(html, meta) {
  const text = JSON.stringify(meta).replace(/</g, '\\u003c');
  return html.replace(/(<script type="application\/json" id="flatten-report">)(.*?)(<\/script>)/s,
                      (_, open, _old, close) => open + text + close);
}

// Opens a page and checks what every page must: ready, no script error, no
// request beyond the file itself. The software rasteriser's own notes
// ("GL Driver Message ... GPU stall due to ReadPixels") come from the test's
// screenshots reading the canvas back, not from the page, and are let pass.
async function openClean(context, file) {
  const opened = await openReport(context, file);
  const problems = opened.messages.filter(
    (m) => m.type === 'error' || (m.type === 'warning' && !m.text.includes('GL Driver Message')));
  assert.deepEqual(opened.errors, [], 'no uncaught script error');
  assert.deepEqual(problems, [], 'no error or warning in the console');
  assert.equal(opened.state, 'ready',
               await opened.page.evaluate(() => document.getElementById('page-error').textContent));
  assert.deepEqual(opened.requests.filter((u) => !u.startsWith('file:')), [],
                   'the page loads nothing from the network');
  return opened;
}

async function stageStats(context, page, run) {
  const png = await page.locator(`section[data-run="${run}"] .stage canvas`).screenshot();
  return halfStats(context, png, { background: BACKGROUND, warning: WARNING, regionHue: REGION_HUE });
}

describe('report page in headless chromium', () => {
  let context, closeBrowser, browserClosed, demoMeta;

  before(async () => {
    execFileSync(process.env.FLATTEN_RUN, ['--report', demoPage, '-q'], { stdio: 'inherit' });
    demoMeta = readMeta(fs.readFileSync(demoPage, 'utf8'));
    // One browser for all cases: withBrowser's callback stays open until after().
    await new Promise((ready, failed) => {
      browserClosed = withBrowser(process.env.FLATTEN_WEB_MODULES, (c) => {
        context = c;
        ready();
        return new Promise((resolve) => { closeBrowser = resolve; });
      });
      browserClosed.catch(failed);
    });
  });

  after(async () => {
    if (closeBrowser) closeBrowser();
    await browserClosed;
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('the demo report draws both views of every run, heat map before, regions after', async () => {
    const { page } = await openClean(context, demoPage);
    await page.screenshot({ path: path.join(folder, 'demo.png'), fullPage: true });
    assert.equal(demoMeta.runs.length, 2, 'the demo has two runs');
    for (let run = 0; run < demoMeta.runs.length; ++run) {
      const section = page.locator(`section[data-run="${run}"]`);
      assert.deepEqual(await section.locator('.view .view-label').allTextContents(), ['before', 'after']);
      assert.equal(await section.locator('table.regions tbody tr').count(), demoMeta.runs[run].regions.length);
      const [left, right] = await stageStats(context, page, run);
      for (const [name, half] of [['before', left], ['after', right]]) {
        assert.ok(half.drawn > 0.05, `${name} view of run ${run} drawn: ${JSON.stringify(half)}`);
        assert.ok(half.colours > 50, `${name} view of run ${run} shaded: ${JSON.stringify(half)}`);
        assert.equal(half.stripes, 0, `${name} view of run ${run}: no warning stripes on a well determined plane`);
      }
      assert.ok(left.warm > 200, `the before view shows the heat map's hot end: ${JSON.stringify(left)}`);
      assert.equal(right.warm, 0, `the after view has no heat colours: ${JSON.stringify(right)}`);
      assert.ok(right.region > 500, `the after view shows the region's colour: ${JSON.stringify(right)}`);
    }
  });

  test('the before view can show the regions instead of the heat map', async () => {
    const { page } = await openClean(context, demoPage);
    await page.locator('section[data-run="0"] select[data-control="colouring"]').selectOption('regions');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const [left, right] = await stageStats(context, page, 0);
    assert.equal(left.warm, 0, JSON.stringify(left));
    assert.ok(left.region > 500 && right.region > 500, JSON.stringify([left, right]));
  });

  test('exaggerating the departures from the plane changes the before view only', async () => {
    const { page } = await openClean(context, demoPage);
    const [left, right] = await stageStats(context, page, 0);
    await page.evaluate(() => {
      const slider = document.querySelector('section[data-run="0"] input[data-control="exaggeration"]');
      slider.value = '60';
      slider.dispatchEvent(new Event('input'));
    });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const [bumpy, still] = await stageStats(context, page, 0);
    // The software rasteriser draws the same frame to the same pixels.
    assert.deepEqual(still, right, 'the after view stays as it was');
    assert.notDeepEqual(bumpy, left, 'the before view changed');
  });

  test('a region whose plane is poorly determined is striped in both views and flagged in the table', async () => {
    const meta = structuredClone(demoMeta);
    meta.runs[1].regions[0].poorly_determined_plane = true;
    const poorPage = path.join(folder, 'poor.html');
    fs.writeFileSync(poorPage, withMeta(fs.readFileSync(demoPage, 'utf8'), meta));
    const { page } = await openClean(context, poorPage);
    const [left, right] = await stageStats(context, page, 1);
    assert.ok(left.stripes > 200, `before: ${JSON.stringify(left)}`);
    assert.ok(right.stripes > 200, `after: ${JSON.stringify(right)}`);
    const [clean] = await stageStats(context, page, 0);
    assert.equal(clean.stripes, 0, 'the other run keeps its plain colours');
    const row = page.locator('section[data-run="1"] table.regions tbody tr').first();
    assert.match(await row.textContent(), /poorly determined/);
    assert.equal(await page.locator('section[data-run="1"] .poor-note').count(), 2, 'a legend note in each view');
    assert.equal(await page.locator('section[data-run="0"] .poor-note').count(), 0);
  });

  for (const [what, input] of AGREEING)
    test(`the page shows the totals and region rows of --json: ${what}`, async () => {
      const page = path.join(folder, 'agreeing.html');
      const json = JSON.parse(execFileSync(process.env.FLATTEN_RUN,
                                           [...(input ? [input] : []), '--json', '--report', page]));
      const opened = await openClean(context, page);
      const header = await opened.page.locator('#totals').textContent();
      const totals = header.match(/^total: ([\d,]+) regions?, ([\d,]+) faces? flattened, ([\d,]+) points? moved/);
      assert.ok(totals, header);
      assert.deepEqual(totals.slice(1).map((n) => Number(n.replace(/,/g, ''))),
                       [json.totals.regions, json.totals.faces_flattened, json.totals.points_moved], header);
      assert.equal(await opened.page.locator('section.run').count(), json.runs.length);
      for (const [i, run] of json.runs.entries()) {
        const rows = await opened.page.locator(`section[data-run="${i}"] table.regions tbody tr`).evaluateAll(
          (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
        assert.deepEqual(rows, run.regions.map((r, k) => [
          String(k + 1), ...[r.seed, r.faces, r.points, r.points_moved].map((n) => n.toLocaleString('en')),
          formatNumber(r.max_distance_before, 6), formatNumber(r.max_distance_after, 3),
          r.poorly_determined_plane ? '⚠ poorly determined' : 'well determined']), `run ${i}`);
      }
    });

  test('--check: the faces beyond are outlined in both views and the notes say what is beyond', async () => {
    const example = path.join(here, '..', '..', 'examples', 'noisy_panels.obj');
    const checked = (tolerance) => {
      const page = path.join(folder, `check-${tolerance}.html`);
      const run = spawnSync(process.env.FLATTEN_RUN, [example, '--select', 'group:roof_left', '--check',
                                                      tolerance, '--json', '--report', page]);
      return { page, status: run.status, json: JSON.parse(run.stdout) };
    };
    const beyond = checked('0.02');
    assert.equal(beyond.status, 3);
    const check = beyond.json.runs[0].check;
    assert.ok(check.faces_beyond > 0 && check.regions_beyond > 0, JSON.stringify(check));
    let opened = await openClean(context, beyond.page);
    const notes = await opened.page.locator('section[data-run="0"] ul.notes li').allTextContents();
    assert.equal(notes[0], `check: beyond 0.02: ${check.faces_beyond} of ${check.faces_checked} faces, ` +
                           `${check.regions_beyond} of ${check.regions_checked} region`);
    assert.ok(notes[1].startsWith(`face ${check.faces[0].face} (line ${check.faces[0].line}; group roof_left;`),
              notes[1]);
    const [left, right] = await stageStats(context, opened.page, 0);
    assert.ok(left.stripes > 20 && right.stripes > 20, `outlined: ${JSON.stringify([left, right])}`);
    assert.equal(await opened.page.locator('section[data-run="0"] .beyond-note').count(), 2);

    const within = checked('0.05');
    assert.equal(within.status, 0);
    opened = await openClean(context, within.page);
    assert.deepEqual(await opened.page.locator('section[data-run="0"] ul.notes li').allTextContents(),
                     ['check: 24 faces and 1 region within 0.05']);
    const [plainLeft, plainRight] = await stageStats(context, opened.page, 0);
    assert.equal(plainLeft.stripes + plainRight.stripes, 0, 'nothing outlined');
    assert.equal(await opened.page.locator('.beyond-note').count(), 0);
  });

  test('a value that is no number is shown as a dash, never as 0', async () => {
    const meta = structuredClone(demoMeta);
    meta.runs[0].regions[0].max_distance_before = null;
    meta.runs[0].regions[0].max_distance_after = null;
    const nullPage = path.join(folder, 'null.html');
    fs.writeFileSync(nullPage, withMeta(fs.readFileSync(demoPage, 'utf8'), meta));
    const { page } = await openClean(context, nullPage);
    const cells = await page.locator('section[data-run="0"] table.regions tbody tr').first().locator('td').allTextContents();
    assert.deepEqual(cells.slice(5, 7), ['—', '—']);
  });

  test('the page names the notes and warnings of the text report', async () => {
    const page = path.join(folder, 'notes.html');
    execFileSync(process.env.FLATTEN_RUN, [AGREEING[2][1], '--report', page, '-q']);
    const { page: shown } = await openClean(context, page);
    assert.match(await shown.locator('section[data-run="0"] ul.notes').textContent(),
                 /region 1: 1 of its points was flattened again by a later region/);
  });

  test('the bare template says that it holds no report', async () => {
    const opened = await openReport(context, process.env.FLATTEN_REPORT_TEMPLATE);
    assert.equal(opened.state, 'error');
    assert.match(await opened.page.locator('#page-error').textContent(), /bare page template/);
  });
});
