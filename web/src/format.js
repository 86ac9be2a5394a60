// Numbers and words as the text report writes them. Free of three.js, so
// that the tests can check the page's text against --json.

// Like printf's %g: digits significant digits, no trailing zeros. A value
// that is no number (null in the record) is shown as a dash, never as 0.
export function formatNumber(x, digits) {
  if (x === null || x === undefined) return '—';
  if (x === 0) return '0';
  if (!Number.isFinite(x)) return String(x);
  const exponent = Math.floor(Math.log10(Math.abs(x)));
  if (exponent < -4 || exponent >= digits)
    return x.toExponential(digits - 1).replace(/\.?0+e/, 'e');
  return String(Number(x.toPrecision(digits)));
}

// "1 face", "1,024 faces".
export function counted(n, one, many) {
  return `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
}
