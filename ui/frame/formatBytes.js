const UNITS = ['Bytes', 'KB', 'MB', 'GB'];

/**
 * A byte count as a short text with a unit ("1.13 KB"). Sizes that are not a non-negative number give "—", and
 * fractions below one byte round like any other count of bytes.
 * @param {number} bytes
 */
export function formatBytes(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes === 0) return '0 Bytes';
  const index = Math.min(Math.max(Math.floor(Math.log(bytes) / Math.log(1024)), 0), UNITS.length - 1);
  const scaled = bytes / Math.pow(1024, index);
  // Rounding the scaled value times 100 in floating point can land just under a half (1.125 → 112.49999…);
  // an epsilon nudge keeps exact halves rounding up.
  const rounded = Math.round((scaled + Number.EPSILON * scaled) * 100) / 100;
  return `${rounded} ${UNITS[index]}`;
}
