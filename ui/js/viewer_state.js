// The viewer's state and its operations: the pages of the scan in their
// order, the selection, the single view's crop box and whether anything is
// unsaved. It keeps only page ids, previews and edits; the back end holds
// the images and renders a page with its edits on request.
import { invoke } from './bridge.js';
import { isPage, selected as selectedOf } from './viewer_math.js';

export const THUMB_PX = 400;

// pages: page entries (see addPage) and separators {sep: true}, in order.
export const V = {
  pages: [],
  cur: -1,
  picked: new Set(),
  anchor: -1,
  inViewer: false,
  single: false,
  zoom: 1,
  cropSel: null,
  dirty: false,
};

// Every edit of an entry counts up its version: a render that was asked for
// an older version is dropped when it arrives, so a slow answer never paints
// over a newer edit (two quick turns, a slider moved twice).
const versions = new WeakMap();
export const version = (e) => versions.get(e) ?? 0;

export const curEntry = () => V.pages[V.cur];
export const curPage = () => (isPage(curEntry()) ? curEntry() : null);
export const selected = () => selectedOf(V.pages, V.cur, V.picked);
export const markDirty = () => { V.dirty = true; };

export const allDeleted = () => !V.pages.some((e) => isPage(e) && !e.del);
export function markSaved() {
  V.dirty = false;
}

// A preview from outside goes only into an image source, and only as an image.
export const imageUrl = (u) => (typeof u === 'string' && u.startsWith('data:image/') ? u : null);

// A page as the scan announces it.
export function addPage(scanned, mono) {
  const entry = {
    id: Number(scanned?.id) >>> 0,
    thumb: imageUrl(scanned?.thumb),
    w: Number(scanned?.w) || 0,
    h: Number(scanned?.h) || 0,
    dpi: Number(scanned?.dpi) || 0,
    rot: 0,
    crop: null,
    adj: [0, 0],
    exp: false,
    mono: !!mono,
    del: false,
    big: null,
  };
  V.pages.push(entry);
  return entry;
}

export function addSeparatorEntry() {
  const entry = { sep: true };
  V.pages.push(entry);
  return entry;
}

export function clearViewer() {
  V.pages = [];
  V.cur = -1;
  V.picked = new Set();
  V.anchor = -1;
  V.single = false;
  V.cropSel = null;
  V.dirty = false;
}

// --- Rendering -----------------------------------------------------------------

export async function renderPage(e, size) {
  return invoke('render', { id: e.id, rot: e.rot, crop: e.crop ?? null, adj: e.adj, size });
}

// To be called on every edit of a page: the cached images no longer show it.
export function edited(e) {
  versions.set(e, version(e) + 1);
  e.big = null;
}

// A failed render leaves the old preview; nothing is reported to the user.
export async function refreshThumb(e) {
  edited(e);
  const asked = version(e);
  try {
    const url = imageUrl(await renderPage(e, THUMB_PX));
    if (url && version(e) === asked) e.thumb = url;
  } catch (error) {
    console.error('render', e.id, error);
  }
}
