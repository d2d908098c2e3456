// The right-hand column: the basic pane, the detailed pane with its tabs,
// pages and sub-dialogs, and the function search. Every field comes from the
// field table; a change writes the current profile, saves the whole
// configuration and runs every updater (refresh). build() only after a change
// of profile, language, tab, capabilities or OCR languages.
import { S, prof, saveCfg } from './state.js';
import { t, errText } from './texts.js';
import { h, btn, clamp } from './dom.js';
import { icon } from './icons.js';
import { combo, plusField, checkbox, radios, spinBox, slider, textField } from './controls.js';
import { pop } from './pop.js';
import { msgBox } from './dialogs.js';
import { clock } from './clock.js';
import { invoke, openDialog } from './bridge.js';
import { clone, getK } from './profile.js';
import {
  F, BASIC, TABS, tabOf, headingOf, readField, writeK,
  pendInput, pendClear, secretOps, pageLayout, searchIndex, searchHits,
} from './fields.js';
import { changed, emit } from './consequences.js';

const $ = (id) => document.getElementById(id);

let binds = []; // updaters of everything built since the last build()
let tabPage = 0;
let pageCount = 1;
let subKey = null; // the plus field whose sub-dialog is open
let subSnap = null; // the profile as it was when the sub-dialog opened
let closing = false;
let seq = 0;

// Typed secrets of the open sub-dialog, reference -> text (store) or null
// (delete). They reach the secret store only on OK; the profile holds only
// the reference, and no secret is ever logged or written to config.json.
export const pendingSecrets = new Map();

export const addBind = (fn) => binds.push(fn);

// A small close cross; it has no text, so its tooltip is also its name.
const crossButton = (tip, action) => h('button.x', { type: 'button', title: tip, 'aria-label': tip, onclick: action }, icon('close'));

function hiddenIcon(name) {
  const el = icon(name);
  el.setAttribute('aria-hidden', 'true');
  return el;
}
export const subOpen = () => subKey !== null;

function env() {
  return {
    caps: S.caps,
    ocrInfo: S.ocrInfo,
    pending: pendingSecrets,
    now: new Date(clock.now()),
    // After the current event, so the combo has closed and redrawn before the dialog takes the focus.
    openOcrLangs: () => clock.setTimeout(() => emit('openOcrLangs'), 0),
    openDestinations: () => emit('openDestinations'),
  };
}

// --- Fields -----------------------------------------------------------------

export function field(key) {
  const f = F[key];
  const pk = f.k || key;
  const head = headingOf(key);
  const headId = head ? `fh${++seq}` : null;
  const isCheck = f.type === 'check';
  // The check box names itself by its text; a field without heading by `aria`.
  const naming = isCheck ? {} : head ? { labelledBy: headId } : { label: f.aria ? t(f.aria) : null };
  const get = () => readField(key, prof(), env());
  const set = (v) => {
    const p = prof();
    const value = f.num ? Number(v) : v;
    const done = f.set ? f.set(p, value, env()) !== false : writeK(p, pk, value);
    if (done) changed(pk);
  };
  const dis = () => S.busy || !!f.dis?.(prof(), env());
  const ctl = control(key, f, { ...naming, get, set, dis, pk, head });
  const wrap = h(`div.field${isCheck ? '.chk' : ''}`, { 'data-key': key },
    head && !isCheck ? h('div.flabel', { id: headId, text: head }) : null, ctl.el);
  addBind(() => {
    wrap.classList.toggle('off', !!f.show && !f.show(prof(), env()));
    ctl.upd();
  });
  return wrap;
}

function pressPlus(key, f) {
  if (f.go) goTo(...f.go);
  else if (f.open) f.open(prof(), env());
  else openSub(key);
}

function control(key, f, o) {
  const { get, set, dis, pk } = o;
  const naming = { label: o.label, labelledBy: o.labelledBy };
  switch (f.type) {
    case 'combo':
      return combo({
        ...naming, get, set, dis,
        opts: () => f.opts(prof(), env()),
        off: f.off ? (v) => !!f.off(v, prof(), env()) : undefined,
      });
    case 'plus':
      return plusField({ ...naming, dis, sum: () => f.sum(prof(), env()), open: () => pressPlus(key, f) });
    case 'check':
      return checkbox({ label: o.head ?? t(key), get: () => !!get(), set, dis });
    case 'radio':
      return radios({ ...naming, get, set, dis, opts: () => f.opts(prof(), env()) });
    case 'num':
      return spinBox({ ...naming, get, set, dis, min: f.min, max: f.max, step: f.step ?? 1, wide: true });
    case 'slider':
      return slider({
        ...naming, get, set, dis, min: f.min, max: f.max, step: f.step ?? 1,
        icons: f.icons, ends: f.ends?.map((k) => t(k)), fill: !!f.fill,
      });
    case 'text':
      return textField({ ...naming, get: () => get() ?? '', set, dis });
    case 'folder':
      return folderField({ ...naming, get, set, dis });
    case 'info': {
      const el = h('div.info', { 'aria-labelledby': o.labelledBy });
      return { el, upd: () => { el.textContent = String(get() ?? ''); } };
    }
    case 'secret':
      return secretField({
        ...naming,
        dis,
        has: () => !!getK(prof(), pk),
        input: (text) => { if (pendInput(pendingSecrets, prof(), pk, f.sid(prof()), text)) changed(pk); },
        clear: () => { if (pendClear(pendingSecrets, prof(), pk)) changed(pk); },
      });
    case 'pairs':
      return pairsField({ ...naming, dis, get: () => ownList(pk), changed: () => changed(pk) });
    default:
      throw new Error(`field ${key}: unknown type ${f.type}`);
  }
}

// The profile's own list at path, laid down when missing, so rows are never
// added to the shared defaults. Rows that are not objects (a hand-edited or
// foreign file) become rows with that text as their name.
function ownList(path) {
  const p = prof();
  let list = getK(p, path);
  if (!Array.isArray(list)) {
    list = [];
    writeK(p, path, list);
  }
  for (let i = 0; i < list.length; i++) {
    if (!list[i] || typeof list[i] !== 'object') list[i] = { name: list[i] == null ? '' : String(list[i]), value: '' };
  }
  return list;
}

function folderField({ label, labelledBy, get, set, dis }) {
  const input = textField({ label, labelledBy, get: () => get() ?? '', set, dis, placeholder: () => S.cfg?.defaultFolder ?? '' });
  const browse = btn(t('browse'), 'sec', () => browseFolder());
  return {
    el: h('div.folderf', {}, input.el, browse),
    upd() {
      input.upd();
      browse.disabled = dis();
    },
  };
}

export async function browseFolder() {
  const p = prof();
  let dir;
  try {
    dir = await openDialog({ directory: true, defaultPath: p.folder || S.cfg.defaultFolder || undefined });
  } catch (error) {
    console.error('open dialog', error);
    return;
  }
  if (Array.isArray(dir)) dir = dir[0];
  if (typeof dir !== 'string' || !dir) return;
  p.folder = dir;
  changed('folder');
}

// A password input that never shows a stored value. has(): a secret is
// stored (or pending); input(text): a non-empty text was typed; clear(): the
// clear button was pressed. Also used by the destination editor.
export function secretField({ has, dis, input, clear, label, labelledBy }) {
  const inp = h('input.text', {
    type: 'password', spellcheck: 'false', autocomplete: 'new-password', autocapitalize: 'off',
    'aria-label': labelledBy ? null : label, 'aria-labelledby': labelledBy,
  });
  // Emptying the input withdraws nothing: only the clear button removes a value.
  inp.addEventListener('input', () => { if (inp.value) input(inp.value); });
  const x = crossButton(t('pw_clear'), () => {
    clear();
    inp.value = '';
    upd();
  });
  function upd() {
    const off = !!dis();
    inp.disabled = off;
    // A disabled field (protection switched off) must not keep showing typed dots.
    if (off) inp.value = '';
    inp.placeholder = t(has() ? 'pw_saved' : 'pw_none');
    x.hidden = off || !has();
  }
  upd();
  return { el: h('div.secretf', {}, inp, x), upd };
}

// Name/value rows. Typing saves at once without a refresh, and the rows are
// rebuilt only when the list is another list or its length changed, so the
// focus stays where the user types.
export function pairsField({ get, dis, changed: onChange, label, labelledBy }) {
  const add = h('span.ulink', { role: 'button', tabIndex: 0, text: t('xml_add') });
  const el = h('div.pairs', { role: 'group', 'aria-label': labelledBy ? null : label, 'aria-labelledby': labelledBy }, add);
  let shownList = null;
  let shownLen = -1;
  const rows = () => [...el.children].filter((c) => c !== add);

  const addRow = () => {
    if (dis()) return;
    get().push({ name: '', value: '' });
    onChange();
    rows().pop()?.querySelector('input')?.focus();
  };
  add.addEventListener('click', addRow);
  add.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    ev.preventDefault();
    ev.stopPropagation();
    addRow();
  });

  function rowEl(list, row, i) {
    const input = (k, placeholderKey, cls) => {
      const box = h(`input.text${cls}`, {
        type: 'text', autocomplete: 'off', spellcheck: 'false',
        placeholder: t(placeholderKey), 'aria-label': `${t(placeholderKey)} ${i + 1}`,
      });
      box.value = String(row[k] ?? '');
      box.addEventListener('input', () => {
        row[k] = box.value;
        saveCfg();
      });
      return box;
    };
    const remove = crossButton(t('delete'), () => {
      if (dis()) return;
      list.splice(i, 1);
      onChange();
    });
    return h('div.prow', {}, input('name', 'xml_name', '.pkey'), input('value', 'xml_value', ''), remove);
  }

  function upd() {
    const list = get();
    if (list !== shownList || list.length !== shownLen) {
      for (const r of rows()) r.remove();
      add.before(...list.map((row, i) => rowEl(list, row, i)));
      shownList = list;
      shownLen = list.length;
    }
    const off = !!dis();
    for (const c of el.querySelectorAll('input, button')) c.disabled = off;
    el.classList.toggle('dis', off);
    add.classList.toggle('dis', off);
    add.tabIndex = off ? -1 : 0;
    if (off) add.setAttribute('aria-disabled', 'true');
    else add.removeAttribute('aria-disabled');
  }
  upd();
  return { el, upd };
}

// --- Panes --------------------------------------------------------------------

function buildBasic() {
  $('basic').replaceChildren(...BASIC.map((card) => h('div.card', {},
    h('div.ctitle', { role: 'heading', 'aria-level': 2, text: t(card.title) }),
    h('div.cardgrid', {}, card.rows.flat().map(field)))));
}

function buildMore() {
  const open = tabOf(S.cfg.tab);
  const tabs = $('tabs');
  tabs.setAttribute('aria-orientation', 'vertical');
  tabs.setAttribute('aria-label', t('settings_more').replace(/:$/, ''));
  tabs.replaceChildren(...TABS.map((tab, i) => {
    const on = tab === open;
    const el = h(`div.tab${on ? '.on' : ''}`, {
      // Only the open tab controls the field pane: a reader counts every tab
      // that controls the pane holding the focus as selected.
      role: 'tab', id: `tab-${tab.id}`, 'aria-selected': on ? 'true' : 'false', 'aria-controls': on ? 'fieldsPane' : null,
      tabIndex: on ? 0 : -1,
    }, h('span.ticon', { 'aria-hidden': 'true' }, icon(tab.icon)), h('span.tlabel', { text: t(tab.label) }));
    // The strip is rebuilt under the pressed tab: the new one takes the focus.
    el.addEventListener('click', () => {
      if (subKey) return;
      setTab(tab.id);
      $('tabs').children[i]?.focus();
    });
    el.addEventListener('keydown', (ev) => {
      const step = ev.key === 'ArrowDown' ? 1 : ev.key === 'ArrowUp' ? -1 : 0;
      if (!step || subKey) return;
      ev.preventDefault();
      const next = TABS[i + step];
      if (!next) return;
      setTab(next.id);
      $('tabs').children[i + step]?.focus();
    });
    return el;
  }));
  const pane = $('fieldsPane');
  pane.setAttribute('role', 'tabpanel');
  pane.setAttribute('aria-labelledby', `tab-${open.id}`);
  $('fields').replaceChildren(...open.fields.map(field));
}

// The viewer's adjust pane is built by the viewer: it fills #adjust, may use
// field() for its destination card and registers its updaters with addBind.
function buildAdjust() {
  emit('adjust');
}

export function build() {
  if (!S.cfg || !prof()) return;
  binds = [];
  pop.close();
  buildBasic();
  buildMore();
  buildAdjust();
  if (subKey) fillSub();
  refresh();
}

function paneMode() {
  if (S.viewerShown) return S.vMore ? 'more' : 'adjust';
  return S.cfg.more ? 'more' : 'basic';
}

function drawMoreLink(mode) {
  const link = $('moreBtn');
  const inMore = mode === 'more';
  link.replaceChildren(...(inMore
    ? [hiddenIcon('chevL'), h('span', { text: t('less') })]
    : [h('span', { text: t('more') }), hiddenIcon('chevR')]));
  link.title = t(inMore ? 'less_tip' : 'more_tip');
  link.classList.toggle('dis', S.busy);
  link.tabIndex = S.busy ? -1 : 0;
  if (S.busy) link.setAttribute('aria-disabled', 'true');
  else link.removeAttribute('aria-disabled');
}

export function refresh() {
  if (!S.cfg || !prof()) return;
  for (const upd of binds) upd();
  const mode = paneMode();
  $('basic').hidden = mode !== 'basic';
  $('more').hidden = mode !== 'more';
  $('adjust').hidden = mode !== 'adjust';
  const vstatus = $('vstatus');
  if (vstatus) vstatus.hidden = mode !== 'adjust';
  $('rhead')?.classList.toggle('adj', mode === 'adjust');
  $('rSmall').textContent = mode === 'basic' ? t('settings_of') : mode === 'more' ? t('settings_more') : '';
  $('rName').textContent = mode === 'adjust' ? t('adjustments') : String(prof().name ?? '');
  drawMoreLink(mode);
  paginate();
  emit('footer');
}

export function toggleMore() {
  if (S.busy || subKey) return;
  if (S.viewerShown) S.vMore = !S.vMore;
  else S.cfg.more = !S.cfg.more;
  tabPage = 0;
  saveCfg();
  refresh();
}

export function setTab(id) {
  S.cfg.tab = id;
  tabPage = 0;
  saveCfg();
  build();
}

// --- Pages --------------------------------------------------------------------

export function paginate() {
  const more = $('more');
  const box = $('fields');
  if (!more || more.hidden || !box || !box.clientHeight) return;
  for (const w of box.children) w.hidden = false;
  const shown = [...box.children].filter((w) => !w.classList.contains('off'));
  for (const w of box.children) if (w.classList.contains('off')) delete w.dataset.page;
  const px = (v) => parseFloat(v) || 0;
  const bs = getComputedStyle(box);
  const avail = box.clientHeight - px(bs.paddingTop) - px(bs.paddingBottom);
  const heights = shown.map((w) => {
    const s = getComputedStyle(w);
    return w.offsetHeight + px(s.marginTop) + px(s.marginBottom);
  });
  const layout = pageLayout(heights, avail, tabPage);
  tabPage = layout.page;
  pageCount = layout.count;
  shown.forEach((w, i) => {
    w.dataset.page = String(layout.pages[i]);
    w.hidden = layout.pages[i] !== tabPage;
  });
  $('dots').replaceChildren(...(pageCount > 1
    ? Array.from({ length: pageCount }, (_, i) => h(`span.dot${i === tabPage ? '.on' : ''}`, { onclick: () => turnPage(i) }))
    : []));
}

function turnPage(i) {
  tabPage = clamp(i, 0, pageCount - 1);
  paginate();
}

// --- Sub-dialogs ----------------------------------------------------------------

function focusFirst(root) {
  if (!root) return;
  const el = [...root.querySelectorAll('[tabindex], input, button')]
    .find((x) => !x.disabled && x.tabIndex >= 0 && !x.closest('[hidden], .off'));
  el?.focus();
}

function fillSub() {
  const sub = $('sub');
  sub.setAttribute('role', 'dialog');
  sub.setAttribute('aria-labelledby', 'subTitle');
  sub.replaceChildren(
    h('div.subtitle', { id: 'subTitle', text: headingOf(subKey) ?? t(subKey) }),
    h('div.subfields', {}, F[subKey].sub.map(field)),
    h('div.subbtns', {}, btn(t('ok'), 'pri', () => closeSub(true)), btn(t('cancel'), 'sec', () => closeSub(false))));
}

export function openSub(key) {
  if (!F[key]?.sub) return;
  subSnap = clone(prof());
  subKey = key;
  pendingSecrets.clear();
  fillSub();
  $('sub').hidden = false;
  document.body.classList.add('sublock');
  refresh();
  focusFirst($('sub').querySelector('.subfields'));
}

// Answers true when the sub-dialog is closed (or none was open), false when
// its check failed and it stays open.
export async function closeSub(ok) {
  if (!subKey) return true;
  if (closing) return false;
  closing = true;
  try {
    if (ok) {
      const problem = F[subKey].check?.(prof(), env());
      if (problem) {
        await msgBox(t(problem), 'error');
        return false;
      }
      await flushSecrets();
    } else {
      pendingSecrets.clear();
      if (subSnap) {
        const i = S.cfg.profiles.findIndex((p) => p.id === subSnap.id);
        if (i >= 0) S.cfg.profiles[i] = subSnap;
        saveCfg();
      }
    }
  } finally {
    closing = false;
  }
  const key = subKey;
  subSnap = null;
  subKey = null;
  const sub = $('sub');
  sub.hidden = true;
  sub.replaceChildren();
  document.body.classList.remove('sublock');
  build();
  emit('profiles');
  emit('pages');
  focusFirst([...$('fields').children].find((w) => w.dataset.key === key));
  return true;
}

// One after another in insertion order; a failure is shown and the rest go on.
export async function flushSecrets() {
  const ops = secretOps(pendingSecrets, S.cfg.profiles);
  for (const [cmd, args] of ops) {
    try {
      await invoke(cmd, args);
    } catch (error) {
      await msgBox(errText(error), 'error');
    }
  }
  pendingSecrets.clear();
}

// --- Jump to a setting ---------------------------------------------------------

export async function goTo(tab, key, subKeyWanted) {
  // A half-confirmed sub-dialog (its check failed) stays open and the jump
  // ends there, instead of opening a second one over it.
  if (subKey && !(await closeSub(true))) return;
  if (S.viewerShown) S.vMore = true;
  else S.cfg.more = true;
  S.cfg.tab = tab;
  tabPage = 0;
  build();
  const wrap = [...$('fields').children].find((w) => w.dataset.key === key);
  if (!wrap) return;
  tabPage = Number(wrap.dataset.page) || 0;
  paginate();
  let target = wrap;
  if (subKeyWanted) {
    openSub(key);
    target = [...$('sub').querySelectorAll('.field')].find((w) => w.dataset.key === subKeyWanted) || wrap;
  }
  for (const el of document.querySelectorAll('.field.found')) el.classList.remove('found');
  target.classList.add('found');
  focusFirst(target);
  clock.setTimeout(() => {
    document.addEventListener('mousedown', () => target.classList.remove('found'), { once: true, capture: true });
  }, 0);
}

// --- Function search -------------------------------------------------------------

// typing: opened by a typed letter rather than by an arrow key.
function showHits(find, typing = false) {
  if (!find.value.trim()) {
    if (pop.isFor(find)) pop.close();
    return;
  }
  const hits = searchHits(searchIndex(prof(), env()), find.value);
  pop.open(find, hits.map((e, i) => ({ v: i, l: e.label, s: e.s })), hits.length ? 0 : null, (i) => {
    const e = hits[i];
    find.value = '';
    goTo(e.tab, e.key, e.sub);
  }, find, { typing });
}

function bindFinder(find) {
  find.setAttribute('role', 'combobox');
  find.setAttribute('aria-autocomplete', 'list');
  find.setAttribute('aria-expanded', 'false');
  find.addEventListener('input', () => showHits(find, true));
  find.addEventListener('keydown', (ev) => {
    const k = ev.key;
    if (pop.isFor(find)) {
      if (k === 'ArrowDown') pop.move(1);
      else if (k === 'ArrowUp') pop.move(-1);
      else if (k === 'Enter') pop.choose();
      else if (k === 'Escape') pop.close();
      else return;
    } else if (k === 'ArrowDown' || k === 'Enter') showHits(find);
    else if (k === 'Escape') find.value = '';
    else return;
    ev.preventDefault();
    ev.stopPropagation();
  });
}

// --- Page bindings --------------------------------------------------------------

function bindSettings() {
  const link = $('moreBtn');
  link.addEventListener('click', toggleMore);
  link.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    ev.preventDefault();
    toggleMore();
  });
  bindFinder($('find'));
  $('fieldsPane').addEventListener('wheel', (ev) => {
    if (pageCount < 2 || subKey || !ev.deltaY) return;
    ev.preventDefault();
    turnPage(tabPage + Math.sign(ev.deltaY));
  }, { passive: false });
}

// Escape with an open sub-dialog closes it as Cancel.
export function subCancel() {
  if (!subKey) return false;
  closeSub(false);
  return true;
}

if (typeof document !== 'undefined' && document.getElementById('moreBtn')) bindSettings();
