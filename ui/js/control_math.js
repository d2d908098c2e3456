// The arithmetic behind the controls, kept apart from the DOM so it can be
// checked on its own: number rounding, the slider's geometry, where a
// drop-down or a menu opens, and how the highlight moves through a list
// whose disabled rows are skipped.

export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Two decimals are all any field stores; this also hides the binary noise of
// sums such as 0.1 + 0.2.
export const round2 = (v) => Math.round(v * 100) / 100;

// The value a number field stores for v: on the step grid, inside the limits,
// two decimals. A value that is no number at all gives null (nothing to store).
export function putValue(v, { min = -Infinity, max = Infinity, step = 1 } = {}) {
  if (typeof v !== 'number' || !Number.isFinite(v)) return null;
  const s = step > 0 ? step : 1;
  return round2(clamp(Math.round(v / s) * s, min, max));
}

// What the user typed into a number field: a German comma counts as the
// decimal point, and only the leading number is read ("12 mm" is 12). Null
// when the text does not begin with a number, so the field shows its value again.
export function parseTyped(text) {
  const n = Number.parseFloat(String(text ?? '').replace(',', '.'));
  return Number.isFinite(n) ? n : null;
}

// The knob's centre stays 12 pixels inside both ends of the track, so it never
// sticks out; f is the fraction 0..1 of the way from min to max.
export const KNOB_INSET = 12;

export function sliderFraction(value, min, max) {
  if (!(max > min)) return 0;
  return (clamp(Number(value) || 0, min, max) - min) / (max - min);
}

export function knobPos(value, min, max, width) {
  return KNOB_INSET + (width - 2 * KNOB_INSET) * sliderFraction(value, min, max);
}

// The value under the pointer at x (window coordinates) on a track starting at
// `left`; beyond the ends it is min or max.
export function sliderValueAt(x, left, width, { min, max, step = 1 }) {
  const span = width - 2 * KNOB_INSET;
  const f = span > 0 ? clamp((x - left - KNOB_INSET) / span, 0, 1) : 0;
  const s = step > 0 ? step : 1;
  return round2(clamp(Math.round((min + f * (max - min)) / s) * s, min, max));
}

// The slider's keys: the new value, or null for a key the slider does not take.
export function sliderKey(key, value, { min, max, step = 1 }) {
  const v = Number(value) || 0;
  const delta = {
    ArrowLeft: -step, ArrowDown: -step, ArrowRight: step, ArrowUp: step,
    PageDown: -10 * step, PageUp: 10 * step,
  }[key];
  let next;
  if (delta !== undefined) next = v + delta;
  else if (key === 'Home') next = min;
  else if (key === 'End') next = max;
  else return null;
  return round2(clamp(next, min, max));
}

// The drop-down list shows at most 24 rows of 19 pixels plus its border.
export const POP_ROW = 19;
export const POP_MAX = 24 * POP_ROW + 2;
const POP_MARGIN = 6;

// Where the drop-down opens for an anchor {top, bottom} (window coordinates):
// below it, unless it does not fit there and there is more room above.
export function popPlace(anchor, contentHeight, winHeight) {
  const below = winHeight - anchor.bottom - POP_MARGIN;
  const above = anchor.top - POP_MARGIN;
  const wanted = Math.min(contentHeight + 2, POP_MAX);
  if (wanted > below && above > below) {
    const height = Math.max(0, Math.min(wanted, above));
    return { up: true, top: anchor.top - height, height };
  }
  return { up: false, top: anchor.bottom, height: Math.max(0, Math.min(wanted, below)) };
}

const enabledIndexes = (items) => items.flatMap((it, i) => (it && !it.off ? [i] : []));

export function firstEnabled(items) {
  return items.findIndex((it) => it && !it.off);
}

export function lastEnabled(items) {
  const e = enabledIndexes(items);
  return e.length ? e[e.length - 1] : -1;
}

// Moves the highlight by `step` rows counted among the enabled rows only,
// stopping at the first or last one. From no highlight (cur < 0) a forward
// step lands on the first enabled row and a backward step on the last. A
// highlight on a disabled row (the stored value may be one) counts as lying
// between its enabled neighbours. -1 when no row is enabled.
export function stepIndex(items, cur, step) {
  const e = enabledIndexes(items);
  if (!e.length) return -1;
  if (cur < 0 || cur >= items.length) return step > 0 ? e[0] : e[e.length - 1];
  const before = e.filter((i) => i < cur).length; // enabled rows above cur
  const at = e.indexOf(cur);
  let pos;
  if (at >= 0) pos = at + step;
  else pos = step > 0 ? before + step - 1 : before + step;
  return e[clamp(pos, 0, e.length - 1)];
}

// The letter jump: the first enabled row after `after` (wrapping around, the
// row itself last) whose label begins with the typed character, ignoring case.
// -1 when none does.
export function jumpIndex(items, after, ch) {
  const n = items.length;
  const want = String(ch).toLowerCase();
  if (!n || !want) return -1;
  const start = after >= 0 && after < n ? after : -1;
  for (let k = 1; k <= n; k++) {
    const i = (start + k + n) % n;
    const it = items[i];
    if (it && !it.off && String(it.l ?? '').toLowerCase().startsWith(want)) return i;
  }
  return -1;
}

// A context menu opens at the pointer, pulled left to stay 4 pixels inside the
// window and flipped above the pointer when it would run off the bottom.
export function menuPlace(x, y, width, height, winWidth, winHeight) {
  const left = Math.min(x, winWidth - width - 4);
  const top = y + height > winHeight - 4 ? Math.max(4, y - height) : y;
  return { left, top };
}
