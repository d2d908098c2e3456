// The arithmetic of the page viewer, apart from the screen: crops that turn
// with the page, crop boxes, separators, document boundaries, the size text,
// the counter, selections and drag targets. No page and no bridge, so tests
// import the very same functions.
//
// Entries are page objects {id, w, h, dpi, rot, crop, del, ...} or separators
// {sep: true}; an entry's identity is what picked sets and drags hold on to.

export const FULL = Object.freeze({ x: 0, y: 0, w: 1, h: 1 });
export const MIN_BOX = 0.01; // a crop box edge never comes closer to its opposite edge
export const DRAG_PX = 7;
export const GRID_COLS = 4;

export const isSep = (e) => !!e && e.sep === true;
export const isPage = (e) => !!e && !e.sep;
export const pageCount = (pages) => pages.filter(isPage).length;

// A box or crop counts as the whole image within a small tolerance, so a box
// drawn to the very edges does not create a crop of 99.9 %.
export function isFull(b) {
  if (!b) return true;
  const [x, y, w, h] = Array.isArray(b) ? b : [b.x, b.y, b.w, b.h];
  return x < 0.002 && y < 0.002 && w > 0.996 && h > 0.996;
}

export const turnRot = (rot, d) => (((rot + d) % 360) + 360) % 360;

// The kept rectangle turns with the page: a quarter turn clockwise (d = 90)
// or counter-clockwise (d = -90).
export function turnCrop(crop, d) {
  if (!crop) return null;
  const [x, y, w, h] = crop;
  return d > 0 ? [1 - y - h, x, h, w] : [y, 1 - x - w, h, w];
}

// The box is drawn on the page as already cropped, so it is a rectangle
// inside the current crop. A full box changes nothing (null).
export function applyBox(crop, box) {
  if (!box || isFull(box)) return null;
  const [x, y, w, h] = crop || [0, 0, 1, 1];
  return [x + box.x * w, y + box.y * h, box.w * w, box.h * h];
}

export function splitCrops(crop) {
  const [x, y, w, h] = crop || [0, 0, 1, 1];
  return [[x, y, w / 2, h], [x + w / 2, y, w / 2, h]];
}

// Removes the given entries. The current entry keeps its place; when it is
// removed, the entry that now stands where it stood becomes current.
export function removeEntries(pages, cur, picked, gone) {
  const kept = pages.filter((e) => !gone.has(e));
  const curEntry = pages[cur];
  let next = -1;
  if (curEntry && !gone.has(curEntry)) next = kept.indexOf(curEntry);
  else if (kept.length && cur >= 0) next = Math.min(pages.slice(0, cur).filter((e) => !gone.has(e)).length, kept.length - 1);
  return { pages: kept, cur: next, picked: new Set([...picked].filter((e) => !gone.has(e))) };
}

// No separator may stand first, last or right after another separator.
// The current entry stays current; when it goes, the first entry takes over.
export function tidySeparators(pages, cur, picked) {
  const gone = new Set();
  let prevSep = true; // the start of the list acts like a separator
  for (const e of pages) {
    if (isSep(e)) {
      if (prevSep) gone.add(e);
      prevSep = true;
    } else prevSep = false;
  }
  for (let i = pages.length - 1; i >= 0 && (isSep(pages[i]) || gone.has(pages[i])); i--) gone.add(pages[i]);
  const kept = pages.filter((e) => !gone.has(e));
  const curEntry = pages[cur];
  let next = -1;
  if (curEntry && !gone.has(curEntry)) next = kept.indexOf(curEntry);
  else if (cur >= 0 && kept.length) next = 0;
  return { pages: kept, cur: next, picked: new Set([...picked].filter((e) => !gone.has(e))) };
}

// The pages before which a save with split "pages" starts a new document.
// A page count below one makes no boundaries: every page would start one,
// the first included, which splits nothing the user asked for.
export function autoBreaks(pages, profile) {
  const breaks = new Set();
  const every = Number(profile?.split_pages);
  if (profile?.split !== 'pages' || !Number.isFinite(every) || every < 1) return breaks;
  let n = 0;
  for (const e of pages) {
    if (isSep(e)) n = 0;
    else if (!e.del) {
      if (n >= every) {
        breaks.add(e);
        n = 0;
      }
      n += 1;
    }
  }
  return breaks;
}

// Width and height of what the page keeps, in inches (English) or centimetres
// (German), without a unit.
export function sizeText(page, lang) {
  if (!page || !page.w || !page.dpi) return '';
  const turned = page.rot === 90 || page.rot === 270;
  let w = turned ? page.h : page.w;
  let h = turned ? page.w : page.h;
  if (page.crop) {
    w *= page.crop[2];
    h *= page.crop[3];
  }
  const unit = lang === 'de' ? 2.54 : 1;
  const fmt = (v) => {
    const s = ((v / page.dpi) * unit).toFixed(2);
    return lang === 'de' ? s.replace('.', ',') : s;
  };
  return `${fmt(w)}  x  ${fmt(h)}`;
}

// "i/n" over the page items; a current separator counts as the page after it.
export function counterText(pages, cur) {
  const n = pageCount(pages);
  if (!n) return '';
  const before = pages.slice(0, Math.max(cur, 0)).filter(isPage).length;
  return `${Math.min(Math.max(before + 1, 1), n)}/${n}`;
}

// The footer's x (from its left edge) of the counter's centre: 49.6 % of the
// footer's width, moved just as far as it must to keep `gap` clear of the
// tools ending at `left` and the buttons starting at `right`. Where even the
// whole room between them is too narrow it sits in the middle of that room.
export function counterCentre({ width, left, right, text, gap }) {
  const lo = left + gap + text / 2;
  const hi = right - gap - text / 2;
  if (lo > hi) return (left + right) / 2;
  return Math.min(Math.max(width * 0.496, lo), hi);
}

// The 1-based place of a page among the page items (for its accessible name).
export const pageNumber = (pages, i) => pages.slice(0, i).filter(isPage).length + 1;

// The picked entries in list order, or the current entry alone.
export function selected(pages, cur, picked) {
  if (picked.size) return pages.filter((e) => picked.has(e));
  return pages[cur] ? [pages[cur]] : [];
}

// A press (or a key) on entry i: Shift spans from the anchor, Ctrl toggles,
// anything else picks the entry alone, except a right press on a picked entry,
// which keeps the selection for its menu. keep: leave the selection as it is
// (a press that may still become a drag of the picked entries).
export function pickAt(state, i, { shift = false, ctrl = false, right = false, keep = false } = {}) {
  const { pages, anchor } = state;
  let picked = new Set(state.picked);
  let nextAnchor = anchor;
  const entry = pages[i];
  if (shift && anchor >= 0 && anchor < pages.length) {
    const [lo, hi] = anchor < i ? [anchor, i] : [i, anchor];
    picked = new Set(pages.slice(lo, hi + 1));
  } else if (ctrl) {
    if (picked.has(entry)) picked.delete(entry);
    else picked.add(entry);
    nextAnchor = i;
  } else if (!((right || keep) && picked.has(entry))) {
    picked = new Set([entry]);
    nextAnchor = i;
  }
  return { picked, anchor: nextAnchor, cur: i };
}

// The entry a viewer key moves to, or null for a key that does not move.
export function keyIndex(key, cur, n, cols) {
  const from = cur < 0 ? -1 : cur;
  const to = {
    ArrowLeft: from - 1, ArrowRight: from + 1, ArrowUp: from - cols, ArrowDown: from + cols,
    Home: 0, End: n - 1,
  }[key];
  if (to === undefined || n === 0) return null;
  return Math.min(Math.max(to, 0), n - 1);
}

// Moves the selection as one block to the gap before `target` (0..length).
// Answers the new list, or null when the order would not change.
export function moveBlock(pages, block, target) {
  const inBlock = new Set(block);
  const moving = pages.filter((e) => inBlock.has(e));
  if (!moving.length) return null;
  const rest = pages.filter((e) => !inBlock.has(e));
  const at = pages.slice(0, target).filter((e) => !inBlock.has(e)).length;
  const next = [...rest.slice(0, at), ...moving, ...rest.slice(at)];
  return next.every((e, i) => e === pages[i]) ? null : next;
}

// Drop place on a cell: before it when the pointer is in its first half
// (left half in the grid, upper half in the strip), else after it.
export function dropIndex(i, rect, x, y, strip) {
  const after = strip ? y >= rect.top + rect.height / 2 : x >= rect.left + rect.width / 2;
  return { index: i + (after ? 1 : 0), after };
}

// The blue bar that shows the drop place, in the cell's coordinates.
export function dropMarkRect(rect, after, strip) {
  if (strip) return { left: rect.left + 20, top: (after ? rect.top + rect.height : rect.top) - 1, width: rect.width - 40, height: 3 };
  return { left: (after ? rect.left + rect.width : rect.left) - 1, top: rect.top + 20, width: 3, height: rect.height - 40 };
}

export const canAddSep = (pages, cur) => isPage(pages[cur]) && cur > 0 && !isSep(pages[cur - 1]);

// Which footer controls are disabled. sub: a settings sub-dialog is open.
export function footerDisabled({ busy, sub, pages, cur }) {
  const has = pages.some((e) => isPage(e) && !e.del);
  return {
    scan: busy || sub,
    quit: sub,
    newProfile: busy || sub,
    back: busy || sub,
    save: busy || sub || !has,
    morePages: busy || sub,
    delPage: busy || sub || !pages[cur],
    addSep: busy || sub || !canAddSep(pages, cur),
    device: busy,
  };
}

export const zoomStep = (zoom, d) => Math.min(4, Math.max(1, zoom + d));

// Width of the stage image at zoom 1: as large as the stage allows inside its
// padding (26 left and right, 57 above and 26 below), at least 40 pixels.
export const fitWidth = (stageW, stageH, aspect) => Math.max(40, Math.min(stageW - 52, (stageH - 83) * aspect));

const clamp01 = (v) => Math.min(1, Math.max(0, v));

// The box spanned between the press point and the pointer.
export function spanBox(a, b) {
  const x0 = clamp01(Math.min(a.x, b.x));
  const y0 = clamp01(Math.min(a.y, b.y));
  return { x: x0, y: y0, w: clamp01(Math.max(a.x, b.x)) - x0, h: clamp01(Math.max(a.y, b.y)) - y0 };
}

// The box keeps its size and follows the pointer, staying inside the image.
export function moveBox(box, from, to) {
  return {
    x: Math.min(Math.max(box.x + to.x - from.x, 0), 1 - box.w),
    y: Math.min(Math.max(box.y + to.y - from.y, 0), 1 - box.h),
    w: box.w,
    h: box.h,
  };
}

// A handle (nw, n, ne, e, se, s, sw, w) moves the edges it names.
export function resizeBox(box, handle, p) {
  let l = box.x;
  let t = box.y;
  let r = box.x + box.w;
  let b = box.y + box.h;
  const px = clamp01(p.x);
  const py = clamp01(p.y);
  if (handle.includes('w')) l = Math.min(px, r - MIN_BOX);
  if (handle.includes('e')) r = Math.max(px, l + MIN_BOX);
  if (handle.includes('n')) t = Math.min(py, b - MIN_BOX);
  if (handle.includes('s')) b = Math.max(py, t + MIN_BOX);
  l = Math.max(l, 0);
  t = Math.max(t, 0);
  return { x: l, y: t, w: Math.min(r, 1) - l, h: Math.min(b, 1) - t };
}

// A box too small to mean anything is the full image again.
export const settleBox = (box) => (!box || box.w < MIN_BOX || box.h < MIN_BOX ? { ...FULL } : box);

// Accessible names of the cells; the text tables hold no such entries.
const CELL_NAMES = {
  de: { page: (n) => `Seite ${n}`, sep: 'Trennzeichen', list: 'Seiten', del: 'zum Löschen markiert' },
  en: { page: (n) => `Page ${n}`, sep: 'Separator', list: 'Pages', del: 'marked for deletion' },
};
export const cellNames = (lang) => CELL_NAMES[lang === 'de' ? 'de' : 'en'];
