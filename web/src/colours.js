// The heat ramp for the distances to the plane, in the renderer's colour
// space; the fixed colours are in palette.js.
import { Color, SRGBColorSpace } from 'three';
import { RAMP_HEX } from './palette.js';

// Interpolated in sRGB, as the legend's CSS gradient is.
const RAMP = RAMP_HEX.map((h) => [1, 3, 5].map((k) => parseInt(h.slice(k, k + 2), 16) / 255));

export const RAMP_CSS = `linear-gradient(to right, ${RAMP_HEX.join(', ')})`;

// t in 0..1 (0 for the plane, 1 for the run's largest distance) to a colour
// in the renderer's (linear) working space, into out at offset.
const scratch = new Color();
export function heat(t, out, offset) {
  const x = Math.min(Math.max(t, 0), 1) * (RAMP.length - 1);
  const i = Math.min(Math.floor(x), RAMP.length - 2);
  const f = x - i, a = RAMP[i], b = RAMP[i + 1];
  scratch.setRGB(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f,
                 SRGBColorSpace);
  out[offset] = scratch.r;
  out[offset + 1] = scratch.g;
  out[offset + 2] = scratch.b;
}
