// The page viewer: the thumbnail grid, the single view with its strip, stage,
// zoom and crop box, the thumbnail menu, drag reordering, the viewer keys and
// the footer. It draws the viewer's state (viewer_state.js) and edits it.
import { S, prof } from './state.js';
import {
  V, curEntry, curPage, selected, markDirty, version, imageUrl, renderPage, refreshThumb,
} from './viewer_state.js';
import { t, getLang } from './texts.js';
import { h, ib } from './dom.js';
import { icon } from './icons.js';
import { slider } from './controls.js';
import { menu } from './menu.js';
import { clock } from './clock.js';
import { DOUBLE_CLICK_MS } from './profile_ops.js';
import { refresh, subOpen } from './settings.js';
import { placeNotch } from './profiles_view.js';
import {
  FULL, DRAG_PX, GRID_COLS, isSep, isPage, isFull, turnRot, turnCrop, applyBox, splitCrops,
  tidySeparators, removeEntries, autoBreaks, sizeText, counterText, pageNumber,
  pickAt as pickState, keyIndex, moveBlock, dropIndex, dropMarkRect, canAddSep, footerDisabled,
  zoomStep, fitWidth, spanBox, moveBox, resizeBox, settleBox, cellNames, counterCentre,
} from './viewer_math.js';
import { keyedRows, placeChildren } from './list_math.js';

// Where scripts that drive the page have always found the viewer's state.
export { V };

const $ = (id) => document.getElementById(id);
export const STAGE_PX = 2000;

const bigPending = new WeakSet();

// --- Showing -------------------------------------------------------------------

export function showViewer(on) {
  V.inViewer = !!on;
  S.viewerShown = V.inViewer;
  S.vMore = false;
  if (!on) {
    V.single = false;
    V.cropSel = null;
  }
  $('homeLeft').hidden = V.inViewer;
  $('viewLeft').hidden = !V.inViewer;
  $('homeBtns').hidden = V.inViewer;
  $('viewBtns').hidden = !V.inViewer;
  $('vtools').hidden = !V.inViewer;
  $('counter').hidden = !V.inViewer;
  placeNotch();
  renderPages();
  refresh();
}

function tidy() {
  const r = tidySeparators(V.pages, V.cur, V.picked);
  V.pages = r.pages;
  V.cur = r.cur;
  V.picked = r.picked;
  if (V.anchor >= V.pages.length) V.anchor = -1;
}

const activeList = () => $(V.single ? 'strip' : 'grid');

// Each entry keeps its cell while it stays in a list, so Up and Down move the
// list's active descendant between cells a screen reader already knows,
// instead of onto rebuilt ones it ignores. The grid and the strip keep their
// cells apart; the hidden one is emptied, so no id answers from a list that
// is not shown.
const cellRows = { grid: keyedRows('gcell'), strip: keyedRows('scell') };
const breakRows = { grid: keyedRows('gbreak'), strip: keyedRows('sbreak') };

const makeCell = (e, id) => h(`.cell${isSep(e) ? '.sepcell' : ''}`, { role: 'option', id }, h('.frame'));
const makeBreak = () => h('.cell.sepcell.auto', { 'aria-hidden': 'true' }, h('.frame', {}, icon('sepI')));

// A page's frame: its thumbnail (or the placeholder) and the deletion mark,
// changed only where the page changed, so an unchanged image is not reloaded.
function drawFrame(frame, e) {
  if (isSep(e)) {
    if (!frame.firstChild) frame.append(icon('sepI'));
    return;
  }
  let pic = frame.firstElementChild;
  const want = e.thumb ? 'IMG' : 'placeholder';
  if (!pic || (want === 'IMG' ? pic.tagName !== 'IMG' : !pic.classList.contains('placeholder'))) {
    const fresh = e.thumb ? h('img', { alt: '', draggable: 'false' }) : h('.placeholder');
    if (pic) pic.replaceWith(fresh);
    else frame.prepend(fresh);
    pic = fresh;
  }
  if (e.thumb && pic.getAttribute('src') !== e.thumb) pic.setAttribute('src', e.thumb);
  const mark = frame.querySelector('.delmark');
  if (e.del && !mark) frame.append(h('span.delmark', { 'aria-hidden': 'true' }, icon('delMark')));
  else if (!e.del) mark?.remove();
}

export function renderPages() {
  if (!V.inViewer) return;
  tidy();
  $('grid').hidden = V.single;
  $('single').hidden = !V.single;
  const list = activeList();
  const other = $(V.single ? 'grid' : 'strip');
  if (other.firstChild) {
    other.replaceChildren();
    other.removeAttribute('aria-activedescendant');
    cellRows[other.id].sync([]);
    breakRows[other.id].sync([]);
  }
  const names = cellNames(getLang());
  list.setAttribute('role', 'listbox');
  list.setAttribute('aria-multiselectable', 'true');
  list.setAttribute('aria-label', names.list);
  const breaks = autoBreaks(V.pages, prof());
  const lone = V.picked.size === 1 && V.picked.has(curEntry());
  const cellEls = cellRows[list.id].sync(V.pages, makeCell);
  const breakEls = breakRows[list.id].sync(V.pages.filter((e) => breaks.has(e)), makeBreak);
  const nodes = [];
  let marks = 0;
  let scrollTo = null;
  V.pages.forEach((e, i) => {
    if (breaks.has(e)) {
      const mark = breakEls[marks++];
      mark.title = t('split_auto');
      nodes.push(mark);
    }
    const isPicked = V.picked.has(e);
    const isCur = i === V.cur;
    let label = isSep(e) ? names.sep : names.page(pageNumber(V.pages, i));
    if (isPage(e) && e.del) label = `${label}, ${names.del}`;
    let cell = cellEls[i];
    const named = cell.getAttribute('aria-label');
    if (named !== null && named !== label) {
      // The frame moves along, so its picture is not loaded again.
      const fresh = cellRows[list.id].renew(e, makeCell);
      fresh.replaceChildren(...cell.childNodes);
      cellEls[i] = cell = fresh;
    }
    cell.dataset.i = i;
    cell.setAttribute('aria-selected', isPicked ? 'true' : 'false');
    const frame = cell.firstElementChild;
    frame.classList.toggle('sel', isPicked);
    frame.classList.toggle('cur', isCur);
    drawFrame(frame, e);
    cell.setAttribute('aria-label', label);
    const size = isPage(e) && isCur && lone ? sizeText(e, getLang()) : null;
    const sizeEl = cell.querySelector('.sizetext');
    if (size === null) sizeEl?.remove();
    else if (sizeEl) sizeEl.textContent = size;
    else cell.append(h('.sizetext', { text: size }));
    if (!scrollTo && ((isSep(e) && isPicked) || (isPage(e) && isCur))) scrollTo = cell;
    nodes.push(cell);
  });
  placeChildren(list, nodes);
  if (curEntry()) list.setAttribute('aria-activedescendant', cellEls[V.cur].id);
  else list.removeAttribute('aria-activedescendant');
  scrollTo?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  if (V.single) renderStage();
  else drawCrop();
  refresh();
}

// --- Selection -----------------------------------------------------------------

export function pickAt(i, mods = {}) {
  if (!V.pages[i]) return;
  const before = curEntry();
  const r = pickState(V, i, mods);
  V.picked = r.picked;
  V.anchor = r.anchor;
  V.cur = r.cur;
  if (curEntry() !== before && V.single && curPage()) V.cropSel = { ...FULL };
  renderPages();
  if (!(V.single && !curPage())) activeList().focus({ preventScroll: true });
}

export function selectAll() {
  V.picked = new Set(V.pages);
  renderPages();
}

// --- Editing -------------------------------------------------------------------

export function move(d) {
  if (S.busy) return;
  const to = V.cur + d;
  if (!curEntry() || to < 0 || to >= V.pages.length) return;
  const list = [...V.pages];
  [list[V.cur], list[to]] = [list[to], list[V.cur]];
  V.pages = list;
  V.cur = to;
  markDirty();
  renderPages();
}

export async function rotate(d) {
  if (S.busy) return;
  const turned = selected().filter(isPage);
  if (!turned.length) return;
  for (const e of turned) {
    e.rot = turnRot(e.rot, d);
    e.crop = turnCrop(e.crop, d);
  }
  markDirty();
  await Promise.all(turned.map(refreshThumb));
  V.cropSel = { ...FULL };
  renderPages();
}

export function delSel() {
  if (S.busy) return;
  const sel = selected();
  if (!sel.length) return;
  const seps = new Set(sel.filter(isSep));
  const pages = sel.filter(isPage);
  if (seps.size) Object.assign(V, removeEntries(V.pages, V.cur, V.picked, seps));
  if (pages.length) {
    const mark = !pages.every((e) => e.del);
    for (const e of pages) e.del = mark;
  }
  markDirty();
  renderPages();
}

export function addSep() {
  if (S.busy || !canAddSep(V.pages, V.cur)) return;
  V.pages = [...V.pages.slice(0, V.cur), { sep: true }, ...V.pages.slice(V.cur)];
  V.cur += 1;
  if (V.anchor >= V.cur - 1) V.anchor += 1;
  markDirty();
  renderPages();
}

export async function splitPage() {
  if (S.busy) return;
  const p = curPage();
  if (!p) return;
  const [leftCrop, rightCrop] = splitCrops(p.crop);
  const halves = [leftCrop, rightCrop].map((crop) => ({ ...p, crop, adj: [...p.adj], big: null }));
  await Promise.all(halves.map(refreshThumb));
  // The list may have changed while the renders ran: replace the page where it is now.
  const at = V.pages.indexOf(p);
  if (at < 0) return;
  V.pages = [...V.pages.slice(0, at), ...halves, ...V.pages.slice(at + 1)];
  V.picked = new Set([halves[0]]);
  V.cur = at;
  V.anchor = at;
  V.cropSel = { ...FULL };
  markDirty();
  renderPages();
}

export async function applyCrop() {
  if (S.busy || !V.single) return;
  const p = curPage();
  const crop = p ? applyBox(p.crop, V.cropSel) : null;
  if (!crop) return;
  p.crop = crop;
  V.cropSel = { ...FULL };
  markDirty();
  await refreshThumb(p);
  renderPages();
}

export async function resetCrop() {
  if (S.busy) return;
  const p = curPage();
  if (!p || !p.crop) return;
  p.crop = null;
  V.cropSel = { ...FULL };
  await refreshThumb(p);
  renderPages();
}

export const cropBoxReady = () => V.single && !!curPage() && !!V.cropSel && !isFull(V.cropSel);

// --- Single view -----------------------------------------------------------------

export function openSingle(i) {
  if (!V.pages[i]) return;
  V.single = true;
  V.cur = i;
  V.picked = new Set([V.pages[i]]);
  V.anchor = i;
  V.zoom = 1;
  V.cropSel = { ...FULL };
  renderPages();
  $('strip').focus({ preventScroll: true });
}

export function closeSingle() {
  V.single = false;
  V.cropSel = null;
  renderPages();
  $('grid').focus({ preventScroll: true });
}

function renderStage() {
  const img = $('stageImg');
  const p = curPage();
  if (!p) {
    img.removeAttribute('src');
    img.hidden = true;
    drawCrop();
    return;
  }
  img.hidden = false;
  const shown = p.big || p.thumb;
  if (!shown) {
    img.removeAttribute('src');
    drawCrop();
  } else if (img.getAttribute('src') !== shown) img.src = shown;
  else layoutStage();
  if (!p.big && !bigPending.has(p)) {
    bigPending.add(p);
    const asked = version(p);
    renderPage(p, STAGE_PX).then((url) => {
      if (version(p) === asked && imageUrl(url)) p.big = url;
    }, (error) => console.error('render', p.id, error)).finally(() => {
      bigPending.delete(p);
      // Shown only while the page is still the one on the stage; an answer for
      // an older edit asks again for the page as it is now.
      if (V.single && curPage() === p && (p.big || version(p) !== asked)) renderStage();
    });
  }
}

export function layoutStage() {
  const img = $('stageImg');
  if (!V.single || !img.naturalWidth || !img.naturalHeight) {
    drawCrop();
    return;
  }
  const stage = $('stage');
  // The fit is taken without scroll bars, and at zoom 1, where the image
  // always fits, the stage does not scroll at all: a scroll bar left over from
  // an image drawn before its size was set would otherwise narrow the stage,
  // and the fitted image would then overflow it by that bar and keep both
  // bars. Whole pixels keep a fraction of a pixel from overflowing it as well.
  stage.style.overflow = 'hidden';
  const fit = fitWidth(stage.clientWidth, stage.clientHeight, img.naturalWidth / img.naturalHeight);
  if (V.zoom > 1) stage.style.overflow = 'auto';
  const w = Math.floor(fit * V.zoom);
  img.style.width = `${w}px`;
  img.style.height = `${Math.floor((w * img.naturalHeight) / img.naturalWidth)}px`;
  drawCrop();
}

function drawCrop() {
  const box = $('cropBox');
  const img = $('stageImg');
  if (!V.single || !V.cropSel || !curPage() || img.hidden) {
    box.hidden = true;
    return;
  }
  const b = V.cropSel;
  box.hidden = false;
  box.style.left = `${img.offsetLeft + b.x * img.offsetWidth}px`;
  box.style.top = `${img.offsetTop + b.y * img.offsetHeight}px`;
  box.style.width = `${b.w * img.offsetWidth}px`;
  box.style.height = `${b.h * img.offsetHeight}px`;
}

// Crop gestures on the stage, in fractions of the shown image; the document
// follows the mouse until release, also outside the stage.
let gesture = null;

function imagePoint(ev) {
  const r = $('stageImg').getBoundingClientRect();
  const f = (v, lo, size) => (size > 0 ? Math.min(1, Math.max(0, (v - lo) / size)) : 0);
  return { x: f(ev.clientX, r.left, r.width), y: f(ev.clientY, r.top, r.height) };
}

function cropPress(ev) {
  if (S.busy || ev.button !== 0 || !V.single || !curPage()) return;
  ev.preventDefault();
  const p = imagePoint(ev);
  const handle = ev.target.closest?.('.hdl');
  const onBox = ev.target.closest?.('#cropBox');
  const start = V.cropSel || { ...FULL };
  if (handle) gesture = { kind: 'size', handle: [...handle.classList].find((c) => c !== 'hdl'), start };
  else if (onBox && !isFull(start)) gesture = { kind: 'move', from: p, start };
  else {
    gesture = { kind: 'span', from: p };
    V.cropSel = spanBox(p, p);
  }
  document.addEventListener('mousemove', cropMove);
  document.addEventListener('mouseup', cropRelease);
  drawCrop();
}

function cropMove(ev) {
  if (!gesture) return;
  const p = imagePoint(ev);
  if (gesture.kind === 'span') V.cropSel = spanBox(gesture.from, p);
  else if (gesture.kind === 'move') V.cropSel = moveBox(gesture.start, gesture.from, p);
  else V.cropSel = resizeBox(gesture.start, gesture.handle, p);
  drawCrop();
}

function cropRelease() {
  document.removeEventListener('mousemove', cropMove);
  document.removeEventListener('mouseup', cropRelease);
  if (!gesture) return;
  gesture = null;
  V.cropSel = settleBox(V.cropSel);
  drawCrop();
  refresh();
}

// --- Zoom ----------------------------------------------------------------------

let zoomParts = null;

function setZoom(z) {
  V.zoom = Math.min(4, Math.max(1, z));
  zoomParts?.slider.upd();
  layoutStage();
}

export function buildZoom() {
  const box = $('zoomBox');
  if (!box) return;
  const out = ib('zoomOut', t('zoom_out'), () => setZoom(zoomStep(V.zoom, -0.25)));
  const inn = ib('zoomIn', t('zoom_in'), () => setZoom(zoomStep(V.zoom, 0.25)));
  const bar = slider({
    min: 100, max: 400, step: 10, spin: false, label: t('zoom'),
    get: () => Math.round(V.zoom * 100),
    set: (v) => setZoom(v / 100),
  });
  bar.el.classList.add('zsl');
  box.replaceChildren(out, bar.el, inn);
  zoomParts = { out, inn, slider: bar };
}

// --- Thumbnail menu -------------------------------------------------------------

export function thumbMenu(x, y) {
  if (S.busy) return;
  const n = V.pages.length;
  const sel = selected();
  const selPages = sel.filter(isPage);
  const page = curPage();
  const delRow = selPages.length
    ? { label: t(selPages.every((e) => e.del) ? 'm_undel' : 'm_del'), run: delSel }
    : { label: t(sel.length ? 'm_sep_del' : 'm_del'), run: delSel, off: !sel.length };
  menu(x, y, [
    { label: t('m_left'), run: () => move(-1), off: !curEntry() || V.cur <= 0 },
    { label: t('m_right'), run: () => move(1), off: !curEntry() || V.cur >= n - 1 },
    '-',
    delRow,
    { label: t('m_sep'), run: addSep, off: !canAddSep(V.pages, V.cur) },
    '-',
    { label: t('m_rotl'), run: () => rotate(-90), off: !selPages.length },
    { label: t('m_rotr'), run: () => rotate(90), off: !selPages.length },
    { label: t('split_img'), run: splitPage, off: !page },
    { label: t('m_open'), run: () => openSingle(V.cur), off: !page || V.single },
  ]);
}

// --- Pointer on the thumbnail lists ------------------------------------------------

let lastPress = { entry: null, time: 0 };
let press = null; // {x, y, list, dragging, target, collapse}

const cellOf = (ev) => ev.target.closest?.('.cell[data-i]');

function listPress(ev) {
  const cell = cellOf(ev);
  if (!cell) return;
  ev.preventDefault();
  if (S.busy) return;
  const i = Number(cell.dataset.i);
  const entry = V.pages[i];
  const list = ev.currentTarget;
  if (ev.button === 2) {
    pickAt(i, { right: true });
    return;
  }
  if (ev.button !== 0) return;
  const now = clock.now();
  const twice = lastPress.entry === entry && now - lastPress.time <= DOUBLE_CLICK_MS;
  lastPress = twice ? { entry: null, time: 0 } : { entry, time: now };
  if (twice && isPage(entry) && list.id === 'grid') {
    openSingle(i);
    return;
  }
  const mods = { shift: ev.shiftKey, ctrl: ev.ctrlKey || ev.metaKey };
  // A plain press on one of several picked entries may start dragging them all,
  // so it picks that entry alone only when it ends without a drag.
  const keep = !mods.shift && !mods.ctrl && V.picked.size > 1 && V.picked.has(entry);
  pickAt(i, { ...mods, keep });
  press = { x: ev.clientX, y: ev.clientY, list: activeList(), dragging: false, target: null, collapse: keep ? i : -1 };
  document.addEventListener('mousemove', dragMove);
  document.addEventListener('mouseup', dragEnd);
}

function dropTargetAt(list, x, y) {
  const strip = list.id === 'strip';
  const cells = [...list.querySelectorAll('.cell[data-i]')];
  for (const cell of cells) {
    const r = cell.getBoundingClientRect();
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      const { index, after } = dropIndex(Number(cell.dataset.i), r, x, y, strip);
      return { index, mark: dropMarkRect(r, after, strip) };
    }
  }
  // The empty space after the last cell is the gap after the last entry.
  const last = cells[cells.length - 1];
  const lr = list.getBoundingClientRect();
  if (last && x >= lr.left && x < lr.right && y >= lr.top && y < lr.bottom) {
    const r = last.getBoundingClientRect();
    if (y >= r.bottom || (!strip && y >= r.top && x >= r.right)) {
      return { index: V.pages.length, mark: dropMarkRect(r, true, strip) };
    }
  }
  return null;
}

function dragMove(ev) {
  if (!press) return;
  if (!press.dragging && Math.hypot(ev.clientX - press.x, ev.clientY - press.y) < DRAG_PX) return;
  press.dragging = true;
  press.target = dropTargetAt(press.list, ev.clientX, ev.clientY);
  const mark = $('dropMark');
  if (!press.target) {
    mark.hidden = true;
    return;
  }
  const base = mark.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
  const m = press.target.mark;
  Object.assign(mark.style, {
    left: `${m.left - base.left}px`, top: `${m.top - base.top}px`, width: `${m.width}px`, height: `${m.height}px`,
  });
  mark.hidden = false;
}

function dragEnd() {
  document.removeEventListener('mousemove', dragMove);
  document.removeEventListener('mouseup', dragEnd);
  const p = press;
  press = null;
  $('dropMark').hidden = true;
  if (!p) return;
  if (!p.dragging) {
    if (p.collapse >= 0) pickAt(p.collapse);
    return;
  }
  if (!p.target || S.busy) return;
  const block = selected();
  const next = moveBlock(V.pages, block, p.target.index);
  if (!next) return;
  V.pages = next;
  V.cur = next.indexOf(block[0]);
  if (V.single) V.cropSel = { ...FULL };
  markDirty();
  renderPages();
}

function listMenu(ev) {
  const cell = cellOf(ev);
  ev.preventDefault();
  if (!cell || S.busy) return;
  thumbMenu(ev.clientX, ev.clientY);
}

// --- Keys ----------------------------------------------------------------------

// The thumbnail menu from the keyboard opens at the current thumbnail or at
// the selected separator.
function menuFromKeys() {
  const list = activeList();
  let i = curEntry() ? V.cur : -1;
  if (i < 0 || (isSep(curEntry()) && !V.picked.has(curEntry()) && V.picked.size)) {
    i = V.pages.findIndex((e) => isSep(e) && V.picked.has(e));
  }
  const frame = i >= 0 ? list.querySelector(`.cell[data-i="${i}"] .frame`) : null;
  if (!frame) return;
  const r = frame.getBoundingClientRect();
  thumbMenu(r.left + 20, r.bottom - 10);
}

// Up and Down move by the columns the grid lays out: four where they fit,
// fewer in a narrow window.
function gridColumns() {
  const tracks = getComputedStyle($('grid')).gridTemplateColumns.split(/\s+/).filter((w) => w.endsWith('px'));
  return tracks.length || GRID_COLS;
}

// The viewer's keys; true when the key was used. The page's key handler calls
// it only while the viewer is shown, nothing runs, and no input has the key.
export function viewerKey(ev) {
  const n = V.pages.length;
  if (!n || S.busy) return false;
  const k = ev.key;
  const ctrl = ev.ctrlKey || ev.metaKey;
  const cols = V.single ? 1 : gridColumns();
  // Enter and Space on a focused button press that button.
  if ((k === 'Enter' || k === ' ') && ev.target?.closest?.('button, [role=button], [role=link], a')) return false;
  if (k === 'ContextMenu' || (k === 'F10' && ev.shiftKey)) {
    menuFromKeys();
    return true;
  }
  if (ctrl && !ev.altKey && k.toLowerCase() === 'a') {
    selectAll();
    return true;
  }
  if (ctrl && (k === 'ArrowLeft' || k === 'ArrowRight' || (V.single && (k === 'ArrowUp' || k === 'ArrowDown')))) {
    move(k === 'ArrowLeft' || k === 'ArrowUp' ? -1 : 1);
    return true;
  }
  const to = keyIndex(k, V.cur, n, cols);
  if (to !== null) {
    pickAt(to, { shift: ev.shiftKey });
    return true;
  }
  if (k === 'Delete') {
    delSel();
    return true;
  }
  if (k === 'Enter' && !V.single && curPage()) {
    openSingle(V.cur);
    return true;
  }
  if (k === 'Escape' && V.single) {
    closeSingle();
    return true;
  }
  return false;
}

// --- Footer --------------------------------------------------------------------

export function updateFooter() {
  if (!S.cfg) return;
  const p = prof();
  const email = p?.send_to === 'email';
  const saveBtn = $('saveBtn');
  const saveBackBtn = $('saveBackBtn');
  saveBtn.textContent = t(email ? 'send' : 'save');
  saveBackBtn.textContent = t(email ? 'send_back' : 'save_back');
  const sub = subOpen() || document.body.classList.contains('sublock');
  const dis = footerDisabled({ busy: S.busy, sub, pages: V.pages, cur: V.cur });
  const set = (id, off) => {
    const el = $(id);
    if (el) el.disabled = off;
  };
  set('scanBtn', dis.scan);
  set('quitBtn', dis.quit);
  set('quitBtn2', dis.quit);
  set('newProfile', dis.newProfile);
  set('backBtn', dis.back);
  set('saveBtn', dis.save);
  set('saveBackBtn', dis.save);
  set('morePages', dis.morePages);
  set('delPage', dis.delPage);
  set('addSep', dis.addSep);
  set('devBtn', dis.device);
  $('zoomBox').hidden = !(V.inViewer && V.single);
  if (zoomParts) {
    zoomParts.out.disabled = S.busy;
    zoomParts.inn.disabled = S.busy;
    zoomParts.slider.upd();
  }
  $('counter').textContent = V.inViewer ? counterText(V.pages, V.cur) : '';
  placeCounter();
}

// The counter's place in the footer row is just before the buttons; from
// there it moves to 49.6 % of the footer unless the tools reach that far (a
// narrow window, long labels), then it stops beside them.
function placeCounter() {
  const counter = $('counter');
  if (counter.hidden) return;
  const foot = $('foot');
  const box = foot.getBoundingClientRect();
  const gap = parseFloat(getComputedStyle(foot).columnGap) || 0;
  const text = counter.getBoundingClientRect().width;
  const right = $('viewBtns').getBoundingClientRect().left - box.left;
  const centre = counterCentre({
    width: box.width,
    left: $('vtools').getBoundingClientRect().right - box.left,
    right,
    text,
    gap,
  });
  counter.style.left = `${centre - (right - gap - text / 2)}px`;
}

// --- Wiring --------------------------------------------------------------------

function bindViewer() {
  for (const id of ['grid', 'strip']) {
    const list = $(id);
    list.addEventListener('mousedown', listPress);
    list.addEventListener('contextmenu', listMenu);
    list.addEventListener('dragstart', (ev) => ev.preventDefault());
  }
  $('stageClose').addEventListener('click', closeSingle);
  const img = $('stageImg');
  img.addEventListener('load', layoutStage);
  const inner = $('stageInner');
  // Mouse events rather than pointer events: the web view's automation, which
  // the end-to-end tests drive, sends presses only as mouse events.
  inner.addEventListener('mousedown', (ev) => {
    if (ev.target === img || ev.target.closest?.('#cropBox')) cropPress(ev);
  });
  const box = $('cropBox');
  box.replaceChildren(...['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'].map((d) => h(`.hdl.${d}`)));
  buildZoom();
  new ResizeObserver(placeCounter).observe($('foot'));
}

// The home screen is the viewer hidden; hiding also ends the single view and
// forgets the crop box.
export function showHome() {
  showViewer(false);
}

if (typeof document !== 'undefined' && document.getElementById('grid')) bindViewer();
