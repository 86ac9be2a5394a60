// Reads the record that flatten-run wrote into the page: one JSON element
// with the document --json prints (schema SCHEMA), each run with its
// "arrays", and per run its geometry as base64 typed arrays (little-endian),
// each in an element of its own.

const SCHEMA = 2;

const ARRAY_TYPES = { f32: Float32Array, u8: Uint8Array, u16: Uint16Array, u32: Uint32Array };

function bytesFromBase64(text) {
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function readArray(doc, spec, what) {
  const Type = ARRAY_TYPES[spec.type];
  if (!Type) throw new Error(`${what}: unknown element type '${spec.type}'`);
  const element = doc.getElementById(spec.id);
  if (!element) throw new Error(`${what}: the page lacks its data element '${spec.id}'`);
  const bytes = bytesFromBase64(element.textContent.trim());
  if (bytes.byteLength !== spec.count * Type.BYTES_PER_ELEMENT)
    throw new Error(`${what}: ${bytes.byteLength} bytes for ${spec.count} ${spec.type} values`);
  element.textContent = '';  // the text is no longer needed
  return new Type(bytes.buffer, bytes.byteOffset, spec.count);
}

// The record with each run's arrays decoded: run.before and run.after
// (world positions relative to run.arrays.centre, 3 per point), run.corners
// (4 per host polygon; a triangle repeats its last corner), run.region (per
// host polygon: 0 none, r + 1 region r), run.distance (per point: to its
// region's plane before flattening) and, for a run with a check, run.beyond
// (per host polygon: 1 where its face is beyond the check's tolerance).
export function readReport(doc) {
  const element = doc.getElementById('flatten-report');
  if (!element)
    throw new Error('This page holds no report data: it is the bare page template. ' +
                    'flatten-run --report FILE writes a page with the data.');
  const report = JSON.parse(element.textContent);
  if (report.schema !== SCHEMA)
    throw new Error(`the page reads schema ${SCHEMA}, and its data is of schema ${report.schema}`);
  report.runs.forEach((run, i) => {
    for (const name of ['before', 'after', 'corners', 'region', 'distance', ...(run.check ? ['beyond'] : [])])
      run[name] = readArray(doc, run.arrays[name], `run ${i + 1} ${name}`);
    if (run.before.length !== 3 * run.points || run.after.length !== 3 * run.points ||
        run.corners.length !== 4 * run.host_polygons || run.region.length !== run.host_polygons ||
        run.distance.length !== run.points || (run.check && run.beyond.length !== run.host_polygons))
      throw new Error(`run ${i + 1}: the arrays do not match ${run.points} points and ` +
                      `${run.host_polygons} host polygons`);
  });
  return report;
}
