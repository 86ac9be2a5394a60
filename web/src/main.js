// The report page's viewer: reads the record flatten-run wrote into the page
// and shows every run. The page's state is on <body data-state>: loading,
// ready (every run drawn once) or error (with the message on the page).
import { readReport } from './data.js';
import { counted, formatNumber } from './format.js';
import { showRun } from './view.js';

function showHeader(doc, report) {
  const input = report.input ?? 'built-in demo mesh';
  doc.title = `flatten-run report: ${input}`;
  doc.getElementById('title').textContent = `flatten-run ${report.version}: ${input}`;
  // The module by its file name; its folder in the tooltip.
  const source = doc.getElementById('source');
  source.textContent = `module ${report.module.split('/').pop()}` + (report.output ? ` · wrote ${report.output}` : '');
  source.title = report.module;
  const total = report.totals, t = report.times_ms, ms = (x) => `${formatNumber(x, 3)} ms`;
  doc.getElementById('totals').textContent =
    `total: ${counted(total.regions, 'region', 'regions')}, ` +
    `${counted(total.faces_flattened, 'face', 'faces')} flattened, ` +
    `${counted(total.points_moved, 'point', 'points')} moved · ` +
    `times: load ${ms(t.load)}, module start ${ms(t.module_start)}, ` +
    `Execute ${ms(t.execute)} (neighbour build ${ms(t.neighbour_build)})` +
    (t.write === null ? '' : `, write ${ms(t.write)}`) +
    // Whose time Execute is: the module's own, and the stand-in host's services.
    (t.module_own === undefined ? '' :
      ` · within Execute: the module ${ms(t.module_own)}, the stand-in host ${ms(t.host_services)}`);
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
