// The page's fixed colours (CSS hex, sRGB). Kept free of three.js, so that
// the geometry code and its tests need nothing else.

export const REGION_PALETTE = ['#4e79a7', '#f28e2b', '#59a14f', '#76b7b2', '#edc948', '#b07aa1',
                               '#9c755f', '#e15759', '#86bcb6', '#8cd17d', '#a0cbe8', '#d4a6c8'];
export const UNSELECTED = '#c9ccd0';
export const OUTLINE = '#30343a';
// Stripes of this colour (0..1 per channel) mark a region whose plane is
// poorly determined, and outlines of it the faces beyond the check's
// tolerance; it is none of the palette's or the ramp's colours.
export const WARNING = [1.0, 0.1, 0.6];
// The heat ramp, cool to hot.
export const RAMP_HEX = ['#2c7bb6', '#abd9e9', '#ffffbf', '#fdae61', '#d7191c'];

// Region r (1-based) in the palette, cycling.
export function regionColour(region) {
  return REGION_PALETTE[(region - 1) % REGION_PALETTE.length];
}
