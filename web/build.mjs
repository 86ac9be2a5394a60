// Builds the page template of flatten-run --report: bundles src/main.js with
// three.js into one script and puts it into src/template.html, so that the
// page needs no server and no network.
//
//   node build.mjs OUTPUT.html [NODE_MODULES]
//
// NODE_MODULES: where `npm ci` installed this folder's packages (default:
// node_modules beside this file); the build folder keeps its own.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const [output, modules = path.join(here, 'node_modules')] = process.argv.slice(2);
if (!output) {
  console.error('usage: node build.mjs OUTPUT.html [NODE_MODULES]');
  process.exit(2);
}
const esbuild = createRequire(path.join(path.resolve(modules), 'noop.js'))('esbuild');

const result = await esbuild.build({
  entryPoints: [path.join(here, 'src', 'main.js')],
  bundle: true,
  format: 'iife',
  minify: true,
  target: ['es2020'],
  nodePaths: [path.resolve(modules)],
  legalComments: 'eof',  // three.js's licence notice stays in the page
  write: false,
  logLevel: 'warning',
});
const script = result.outputFiles[0].text;
// The script is inlined: it must not end its element early.
if (/<\/script/i.test(script)) throw new Error('the bundled script contains "</script"');

const template = fs.readFileSync(path.join(here, 'src', 'template.html'), 'utf8');
const marker = '<!--flatten-report-viewer-->';
const parts = template.split(marker);
if (parts.length !== 2) throw new Error(`src/template.html must hold ${marker} exactly once`);
const page = parts[0] + '<script>\n' + script + '</script>' + parts[1];

const temporary = `${output}.tmp-${process.pid}`;
fs.writeFileSync(temporary, page);
fs.renameSync(temporary, output);
console.log(`page template: ${path.basename(output)}, ${(page.length / 1024).toFixed(0)} KiB`);
