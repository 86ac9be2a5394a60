// The report page's viewer: reads the data flatten-run wrote into the page
// and shows every run. The page's state is on <body data-state>: loading,
// ready (every run drawn once) or error (with the message on the page).
import { readReport } from './data.js';
import { formatNumber, showRun } from './view.js';

function showHeader(doc, report) {
  const input = report.input ?? 'built-in demo mesh';
  doc.title = `flatten-run report: ${input}`;
  doc.getElementById('title').textContent = `flatten-run ${report.version}: ${input}`;
  // The module by its file name; its folder in the tooltip.
  const source = doc.getElementById('source');
  source.textContent = `module ${report.module.split('/').pop()}` + (report.output ? ` · wrote ${report.output}` : '');
  source.title = report.module;
  let regions = 0, polygons = 0, moved = 0;
  for (const run of report.runs)
    for (const r of run.regions) {
      ++regions;
      polygons += r.polygons;
      moved += r.pointsMoved;
    }
  const t = report.timesMs;
  doc.getElementById('totals').textContent =
    `total: ${regions.toLocaleString('en')} ${regions === 1 ? 'region' : 'regions'}, ` +
    `${polygons.toLocaleString('en')} polygons flattened, ${moved.toLocaleString('en')} points moved · ` +
    `times: load ${formatNumber(t.load, 3)} ms, module start ${formatNumber(t.moduleStart, 3)} ms, ` +
    `Execute ${formatNumber(t.execute, 3)} ms (neighbour build ${formatNumber(t.neighbourBuild, 3)} ms)`;
}

function main(doc) {
  try {
    const report = readReport(doc);
    showHeader(doc, report);
    const container = doc.getElementById('runs');
    report.runs.forEach((run, i) => showRun(doc, container, run, i));
    doc.body.dataset.readyMs = performance.now().toFixed(0);
    doc.body.dataset.state = 'ready';
  } catch (error) {
    const box = doc.getElementById('page-error');
    box.hidden = false;
    box.textContent = `The report cannot be shown: ${error.message}`;
    doc.body.dataset.state = 'error';
    throw error;
  }
}

main(document);
