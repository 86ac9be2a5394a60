// One run of the report on the page: the mesh before and after side by side
// in one canvas (two viewports, one camera, so that both turn together), the
// controls above it and the region table below.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { RAMP_CSS, heat } from './colours.js';
import { OUTLINE, REGION_PALETTE, UNSELECTED, WARNING, regionColour } from './palette.js';
import { counted, formatNumber } from './format.js';
import { CLASS_COUNT, outlineSegments, sortedTriangles } from './geometry.js';

// Above this many host polygons the outlines start switched off: at a full view
// they merge into a dark film.
const OUTLINES_UP_TO = 250000;
// Above this many host polygons the canvas is not multisampled: where WebGL runs
// on a software rasteriser, multisampling a million polygons makes the first
// frame take seconds longer (measured 3x in headless chromium), and their
// triangles are mostly smaller than a pixel anyway.
const ANTIALIAS_UP_TO = 250000;
// Rows of the region table; the rest are counted.
const TABLE_ROWS = 2000;
const STAGE_COLOUR = 0xf4f5f2;

function element(doc, tag, attributes = {}, text = '') {
  const e = doc.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

// Stripes of the warning colour over a material's final colour, in screen
// space, so that they show over any colour and in both views alike.
function hatched(material) {
  const [r, g, b] = WARNING.map((x) => x.toFixed(3));
  material.onBeforeCompile = (shader) => {
    shader.fragmentShader = shader.fragmentShader.replace(
      '#include <dithering_fragment>',
      `#include <dithering_fragment>
       if (mod(gl_FragCoord.x + gl_FragCoord.y, 14.0) < 4.0) gl_FragColor.rgb = vec3(${r}, ${g}, ${b});`);
  };
  material.customProgramCacheKey = () => 'flatten-hatched';
  return material;
}

function faceMaterial(parameters, hatch = false) {
  const material = new THREE.MeshLambertMaterial({
    side: THREE.DoubleSide, flatShading: true,
    // Faces a little behind their outlines.
    polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
    ...parameters,
  });
  return hatch ? hatched(material) : material;
}

// The materials per colour class (see geometry.js) for the regions' colours
// and for the heat map.
function materialSets() {
  const grey = faceMaterial({ color: UNSELECTED });
  const regions = [grey], heatMap = [grey];
  const heatPlain = faceMaterial({ vertexColors: true });
  const heatHatched = faceMaterial({ vertexColors: true }, true);
  for (const hatch of [false, true])
    for (const colour of REGION_PALETTE) {
      regions.push(faceMaterial({ color: colour }, hatch));
      heatMap.push(hatch ? heatHatched : heatPlain);
    }
  console.assert(regions.length === CLASS_COUNT);
  return { regions, heatMap };
}

// The outlines of the faces beyond the check's tolerance, in the warning
// colour, drawn whatever the outlines control says.
function beyondOutlines(geometry, beyondIndex) {
  const lines = new THREE.BufferGeometry();
  lines.setAttribute('position', geometry.getAttribute('position'));
  lines.setIndex(new THREE.BufferAttribute(beyondIndex, 1));
  const colour = new THREE.Color().setRGB(...WARNING, THREE.SRGBColorSpace);
  const outlines = new THREE.LineSegments(lines, new THREE.LineBasicMaterial({ color: colour }));
  outlines.frustumCulled = false;
  return outlines;
}

function makeScene(geometry, outlineIndex, materials) {
  const scene = new THREE.Scene();
  const mesh = new THREE.Mesh(geometry, materials);
  mesh.frustumCulled = false;  // the before view's points move with the exaggeration
  scene.add(mesh);
  const lines = new THREE.BufferGeometry();
  lines.setAttribute('position', geometry.getAttribute('position'));
  lines.setIndex(new THREE.BufferAttribute(outlineIndex, 1));
  const outlines = new THREE.LineSegments(
    lines, new THREE.LineBasicMaterial({ color: OUTLINE, transparent: true, opacity: 0.45 }));
  outlines.frustumCulled = false;
  scene.add(outlines);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x707884, 1.6));
  const light = new THREE.DirectionalLight(0xffffff, 1.7);
  scene.add(light, light.target);
  return { scene, mesh, outlines, light };
}

function runSummary(run) {
  let text = `${counted(run.faces, 'face', 'faces')}, ${counted(run.points, 'point', 'points')}; ` +
             `${run.selected.toLocaleString('en')} selected in ${counted(run.segments, 'segment', 'segments')}`;
  const m = run.matrix;
  const identity = [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1];
  if (m.some((x, i) => x !== identity[i])) {
    const v = (k) => `(${m.slice(k, k + 3).map((x) => formatNumber(x, 6)).join(', ')})`;
    text += ` · matrix: offset ${v(0)}, axisX ${v(3)}, axisY ${v(6)}, axisZ ${v(9)}`;
  }
  if (run.undo_checked) text += ' · undo checked: every point came back bit for bit';
  return text;
}

// The notes and warnings of the text report, as many as the table has rows.
function notesList(doc, run) {
  const list = element(doc, 'ul', { class: 'notes' });
  for (const note of run.notes.slice(0, TABLE_ROWS))
    list.append(element(doc, 'li', note.startsWith('warning:') ? { class: 'warning' } : {}, note));
  const more = run.notes.length - TABLE_ROWS;
  if (more > 0) list.append(element(doc, 'li', {}, `… and ${more.toLocaleString('en')} more notes (--json has all)`));
  return list;
}

function regionTable(doc, run) {
  const table = element(doc, 'table', { class: 'regions' });
  const head = table.createTHead().insertRow();
  for (const [title, cls] of [['region', ''], ['seed', ''], ['faces', ''], ['points', ''], ['moved', ''],
                              ['max distance to plane before', ''], ['after', ''], ['plane', 'plane']])
    head.append(element(doc, 'th', cls ? { class: cls } : {}, title));
  const body = table.createTBody();
  run.regions.slice(0, TABLE_ROWS).forEach((r, i) => {
    const row = body.insertRow();
    const poor = r.poorly_determined_plane;
    if (poor) row.className = 'poor';
    const first = row.insertCell();
    const swatch = element(doc, 'span', { class: poor ? 'swatch hatch' : 'swatch' });
    swatch.style.backgroundColor = regionColour(i + 1);
    first.append(swatch, String(i + 1));
    for (const value of [r.seed, r.faces, r.points, r.points_moved])
      row.insertCell().textContent = value.toLocaleString('en');
    row.insertCell().textContent = formatNumber(r.max_distance_before, 6);
    row.insertCell().textContent = formatNumber(r.max_distance_after, 3);
    const plane = row.insertCell();
    plane.className = poor ? 'plane poor' : 'plane';
    plane.textContent = poor ? '⚠ poorly determined' : 'well determined';
  });
  const wholeRow = (text) =>
    Object.assign(body.insertRow().insertCell(), { colSpan: 8, className: 'plane', textContent: text });
  const more = run.regions.length - TABLE_ROWS;
  if (more > 0) wholeRow(`… and ${more.toLocaleString('en')} more regions (--json lists every region)`);
  if (run.regions.length === 0) wholeRow('no regions: nothing selected');
  return table;
}

function legend(doc, view, largest, anyPoor, anyBeyond) {
  const box = element(doc, 'div', { class: 'legend' });
  if (view === 'before') {
    box.append(element(doc, 'span', {}, 'distance to the region\u2019s plane'));
    const ramp = element(doc, 'div', { class: 'ramp' });
    ramp.style.background = RAMP_CSS;
    const labels = element(doc, 'div', { class: 'ramp-labels' });
    labels.append(element(doc, 'span', {}, '0'), element(doc, 'span', { class: 'ramp-max' }, formatNumber(largest, 3)));
    box.append(ramp, labels);
  } else {
    box.append(element(doc, 'span', {}, 'each region in its own colour'));
  }
  if (anyPoor) {
    const line = element(doc, 'span', { class: 'poor-note' });
    line.append(element(doc, 'span', { class: 'hatch' }), ' plane poorly determined');
    box.append(line);
  }
  if (anyBeyond) {
    const line = element(doc, 'span', { class: 'beyond-note' });
    line.append(element(doc, 'span', { class: 'beyond' }), ' face beyond the check\u2019s tolerance');
    box.append(line);
  }
  return box;
}

// Builds the run's section in container and draws it once.
export function showRun(doc, container, run, runIndex) {
  const section = element(doc, 'section', { class: 'run', 'data-run': String(runIndex) });
  section.append(element(doc, 'h2', {}, run.name), element(doc, 'p', { class: 'muted' }, runSummary(run)),
                 notesList(doc, run));

  const toolbar = element(doc, 'div', { class: 'toolbar' });
  const colouring = element(doc, 'select', { 'data-control': 'colouring' });
  colouring.append(element(doc, 'option', { value: 'heat' }, 'distance to plane (heat map)'),
                   element(doc, 'option', { value: 'regions' }, 'regions'));
  const outlinesBox = element(doc, 'input', { type: 'checkbox', 'data-control': 'outlines' });
  outlinesBox.checked = run.host_polygons <= OUTLINES_UP_TO;
  const exaggeration = element(doc, 'input', { type: 'range', min: '1', max: '100', step: '1', value: '1',
                                               'data-control': 'exaggeration' });
  const exaggerationText = element(doc, 'span', {}, '×1');
  const reset = element(doc, 'button', { type: 'button' }, 'reset view');
  const label = (text, ...controls) => {
    const l = element(doc, 'label', {}, text);
    l.append(...controls);
    return l;
  };
  toolbar.append(label('before coloured by', colouring), label('outlines', outlinesBox),
                 label('exaggerate the departures from the plane', exaggeration, exaggerationText), reset);

  const stage = element(doc, 'div', { class: 'stage' });
  const canvas = element(doc, 'canvas');
  stage.append(canvas);
  const anyPoor = run.regions.some((r) => r.poorly_determined_plane);
  const anyBeyond = Boolean(run.check) && run.check.faces_beyond > 0;
  let largest = 0;
  for (let i = 0; i < run.distance.length; ++i) if (run.distance[i] > largest) largest = run.distance[i];
  for (const [view, title] of [['before', 'before'], ['after', 'after']]) {
    const overlay = element(doc, 'div', { class: 'view', 'data-view': view });
    overlay.append(element(doc, 'div', { class: 'view-label' }, title),
                   legend(doc, view, largest, anyPoor, anyBeyond));
    stage.append(overlay);
  }
  section.append(toolbar, stage, regionTable(doc, run));
  container.append(section);

  // The geometry: both views share the triangles and outlines.
  const { index, groups } = sortedTriangles(run);
  const outlineIndex = outlineSegments(run);
  const shown = new Float32Array(run.before);  // the before view's points, exaggerated
  const beforeGeometry = new THREE.BufferGeometry();
  beforeGeometry.setAttribute('position', new THREE.BufferAttribute(shown, 3));
  const colours = new Float32Array(3 * run.points);
  for (let i = 0; i < run.points; ++i) heat(largest > 0 ? run.distance[i] / largest : 0, colours, 3 * i);
  beforeGeometry.setAttribute('color', new THREE.BufferAttribute(colours, 3));
  const afterGeometry = new THREE.BufferGeometry();
  afterGeometry.setAttribute('position', new THREE.BufferAttribute(run.after, 3));
  const sharedIndex = new THREE.BufferAttribute(index, 1);
  for (const g of [beforeGeometry, afterGeometry]) {
    g.setIndex(sharedIndex);
    for (const group of groups) g.addGroup(group.start, group.count, group.materialIndex);
  }
  const materials = materialSets();
  const before = makeScene(beforeGeometry, outlineIndex, materials.heatMap);
  const after = makeScene(afterGeometry, outlineIndex, materials.regions);
  if (anyBeyond) {
    const beyondIndex = outlineSegments(run, (p) => run.beyond[p] === 1);
    before.scene.add(beyondOutlines(beforeGeometry, beyondIndex));
    after.scene.add(beyondOutlines(afterGeometry, beyondIndex));
  }

  const renderer = new THREE.WebGLRenderer({ canvas, antialias: run.host_polygons <= ANTIALIAS_UP_TO });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(STAGE_COLOUR);
  renderer.setScissorTest(true);

  // The camera looks down obliquely on the mesh's thinnest extent.
  afterGeometry.computeBoundingBox();
  beforeGeometry.computeBoundingBox();
  const box = beforeGeometry.boundingBox.clone().union(afterGeometry.boundingBox);
  const centre = box.getCenter(new THREE.Vector3());
  const size = box.getSize(new THREE.Vector3());
  const radius = Math.max(size.length() / 2, 1e-6);
  const thin = [size.x, size.y, size.z].indexOf(Math.min(size.x, size.y, size.z));
  const up = new THREE.Vector3().setComponent(thin, 1);
  const across = new THREE.Vector3().setComponent((thin + 1) % 3, 0.55).setComponent((thin + 2) % 3, -0.85);
  const home = up.clone().multiplyScalar(1.1).add(across).normalize();
  const camera = new THREE.PerspectiveCamera(35, 1, radius / 100, radius * 100);
  camera.up.copy(up);
  const controls = new OrbitControls(camera, canvas);
  const resetView = () => {
    const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2));
    camera.position.copy(centre).addScaledVector(home, distance);
    controls.target.copy(centre);
    camera.lookAt(centre);
    controls.update();
  };

  const draw = () => {
    const width = canvas.clientWidth, height = canvas.clientHeight;
    if (width === 0 || height === 0) return;
    const size = renderer.getSize(new THREE.Vector2());
    if (size.x !== width || size.y !== height) renderer.setSize(width, height, false);
    const half = Math.floor(width / 2);
    camera.aspect = half / height;
    camera.updateProjectionMatrix();
    for (const v of [before, after]) {
      v.light.position.copy(camera.position);  // a headlight
      v.light.target.position.copy(controls.target);
    }
    renderer.setViewport(0, 0, half, height);
    renderer.setScissor(0, 0, half, height);
    renderer.render(before.scene, camera);
    renderer.setViewport(half, 0, width - half, height);
    renderer.setScissor(half, 0, width - half, height);
    renderer.render(after.scene, camera);
  };
  let pending = false;
  const redraw = () => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => { pending = false; draw(); });
  };

  controls.addEventListener('change', redraw);
  // Redrawn when the stage's size changes (not for the first notice, which
  // reports the size the first frame was drawn at).
  new ResizeObserver(() => {
    const size = renderer.getSize(new THREE.Vector2());
    if (size.x !== canvas.clientWidth || size.y !== canvas.clientHeight) redraw();
  }).observe(stage);
  reset.addEventListener('click', () => { resetView(); redraw(); });
  colouring.addEventListener('change', () => {
    before.mesh.material = colouring.value === 'heat' ? materials.heatMap : materials.regions;
    stage.querySelector('[data-view="before"] .legend').replaceWith(
      legend(doc, colouring.value === 'heat' ? 'before' : 'after', largest, anyPoor, anyBeyond));
    redraw();
  });
  const showOutlines = () => {
    before.outlines.visible = after.outlines.visible = outlinesBox.checked;
    redraw();
  };
  outlinesBox.addEventListener('change', showOutlines);
  exaggeration.addEventListener('input', () => {
    const f = Number(exaggeration.value);
    exaggerationText.textContent = `×${f}`;
    const b = run.before, a = run.after;
    for (let i = 0; i < shown.length; ++i) shown[i] = a[i] + f * (b[i] - a[i]);
    beforeGeometry.getAttribute('position').needsUpdate = true;
    redraw();
  });

  resetView();
  before.outlines.visible = after.outlines.visible = outlinesBox.checked;
  draw();
}
