// The current scanner: the search, its capabilities, the header button and the
// device dialog.
import { S, saveCfg } from './state.js';
import { t } from './texts.js';
import { h, ib, btn } from './dom.js';
import { icon } from './icons.js';
import { combo } from './controls.js';
import { modal } from './dialogs.js';
import { invoke } from './bridge.js';
import { clock } from './clock.js';
import { DOUBLE_CLICK_MS } from './profile_ops.js';
import { build } from './settings.js';
import { emit } from './consequences.js';
import {
  curDevice, headerText, rowName, rowProblem, chooseDevice, isManual, matchesManual,
} from './device_model.js';
import { keyedRows, placeChildren } from './list_math.js';
import { showRow } from './rows.js';

const $ = (id) => document.getElementById(id);
let devDlg = null;
// Searches and capability loads may overlap (Add and Delete start searches);
// only the latest search may apply its list, and capabilities only while their
// device is still the current one, so an older answer never brings back a
// deleted address or another device's options.
let searchSerial = 0;

export const current = () => curDevice(S.devices, S.cfg.device);

export function renderDevHeader() {
  const button = $('devBtn');
  if (!button) return;
  const text = headerText(S.devices, S.cfg.device, S.searching);
  const label = `${t('dev_title')}: ${text}`;
  if (button.getAttribute('aria-label') === label && $('devName').textContent === text) return;
  // A screen reader keeps the first name it read for an element and WebKitGTK
  // tells it of no change: a new name comes on a new button, or the old
  // device would still be announced.
  const fresh = button.cloneNode(true);
  const name = fresh.querySelector('#devName');
  name.textContent = text;
  name.title = text;
  fresh.setAttribute('aria-label', label);
  const focused = document.activeElement === button;
  button.replaceWith(fresh);
  if (focused) fresh.focus();
}

export async function loadCaps() {
  S.caps = null;
  const d = current();
  if (d && d.supported) {
    try {
      const caps = await invoke('capabilities', { device: d.id });
      if (current()?.id === d.id) S.caps = caps;
    } catch (error) {
      console.error('capabilities', d.id, error);
    }
  }
  build();
}

export async function searchDevices() {
  const serial = ++searchSerial;
  S.searching = true;
  renderDevHeader();
  devDlg?.redraw();
  let list = [];
  try {
    list = await invoke('discover', { manual: S.cfg.manual });
    if (!Array.isArray(list)) list = [];
  } catch (error) {
    console.error('discover', error);
  }
  if (serial !== searchSerial) return false;
  S.devices = list;
  S.searching = false;
  const chosen = chooseDevice(list, S.cfg.device);
  if (chosen !== S.cfg.device) {
    S.cfg.device = chosen;
    saveCfg();
  }
  renderDevHeader();
  devDlg?.redraw();
  await loadCaps();
  return true;
}

export function deviceDialog() {
  if (devDlg || S.busy) return;
  let picked = S.cfg.device;
  let last = { key: null, time: 0 };
  const list = h('div.devlist', { role: 'listbox', tabIndex: 0, 'aria-label': t('dev_title') });
  const currentNote = h('span', { id: 'devCurrent', hidden: true, text: t('dev_current') });
  const pickedDevice = () => S.devices.find((d) => d.id === picked);
  const address = h('input.text', {
    type: 'text', spellcheck: 'false', autocomplete: 'off', placeholder: '192.168.1.20', 'aria-label': t('dev_add'),
  });
  const addRow = h('div.addrow', { hidden: true }, address, btn(t('add'), 'sec', () => addAddress()));
  const searchBtn = ib('refresh', t('dev_search'), () => searchDevices(), 'round');
  const addBtn = ib('plusCircle', t('dev_add'), () => {
    addRow.hidden = false;
    address.focus();
  }, 'round');
  const language = combo({
    label: t('language'),
    opts: () => [['de', 'Deutsch'], ['en', 'English']],
    get: () => S.lang,
    set: (v) => {
      S.cfg.lang = v;
      S.lang = v;
      saveCfg();
      dlg.close(null);
      emit('language');
      deviceDialog();
    },
  });

  function pick(id) {
    picked = id;
    redraw();
    list.focus();
    showRow(list, rows.get(picked));
  }

  // A device keeps its row from one drawing to the next (and across searches
  // that find it again), so the active descendant moves between rows that a
  // screen reader knows, instead of onto a rebuilt one it ignores.
  const rows = keyedRows('devrow');
  const makeRow = (id, elementId) => h('div.devrow', {
    role: 'option',
    id: elementId,
    onmousedown: (ev) => {
      ev.preventDefault();
      const now = clock.now();
      const twice = last.key === id && now - last.time <= DOUBLE_CLICK_MS;
      last = twice ? { key: null, time: 0 } : { key: id, time: now };
      pick(id);
      if (twice) openPicked();
    },
  });

  function redraw() {
    // While a search runs the rows wait aside for the devices it finds again.
    // A repeated id (which no search should answer) still gets a row of its own.
    const shown = S.searching ? [] : S.devices;
    const els = S.searching ? [] : rows.sync(shown.map((d) => d.id), makeRow);
    shown.forEach((d, i) => {
      const row = els[i];
      const configured = d.id === S.cfg.device;
      row.classList.toggle('sel', d.id === picked);
      row.classList.toggle('na', !d.supported);
      row.setAttribute('aria-selected', d.id === picked ? 'true' : 'false');
      row.setAttribute('aria-checked', configured ? 'true' : 'false');
      // WebKitGTK exposes no checked state on an option: the tick is also
      // told as the current device, and in words as the row's description,
      // which is what Orca reads.
      if (configured) {
        row.setAttribute('aria-current', 'true');
        row.setAttribute('aria-describedby', currentNote.id);
      } else {
        row.removeAttribute('aria-current');
        row.removeAttribute('aria-describedby');
      }
      // Changed in place, so the name a reader is announcing stays put.
      if (!row.firstChild) {
        row.append(h('span.cb', { 'aria-hidden': 'true' }, h('span.box', {}, icon('tick'))), h('span.dname'), h('span.dproblem'));
      }
      const [tick, name, problem] = row.children;
      tick.classList.toggle('on', configured);
      const texts = [[name, rowName(d)], [problem, d.supported ? '' : rowProblem(d)]];
      for (const [el, text] of texts) if (el.textContent !== text) el.textContent = text;
      problem.hidden = d.supported;
    });
    if (S.searching) list.replaceChildren(h('div.empty', { text: t('searching') }));
    else if (!shown.length) list.replaceChildren(h('div.empty', { text: t('no_devices') }));
    else placeChildren(list, els);
    const active = els.find((row) => row.classList.contains('sel'));
    if (active) list.setAttribute('aria-activedescendant', active.id);
    else list.removeAttribute('aria-activedescendant');
    searchBtn.disabled = S.searching;
    const p = pickedDevice();
    dlg.buttons[0].disabled = !(p && isManual(p, S.cfg.manual));
    dlg.buttons[2].disabled = !p;
  }

  async function addAddress() {
    const text = address.value.trim();
    if (!text) return;
    if (!S.cfg.manual.includes(text)) S.cfg.manual.push(text);
    saveCfg();
    address.value = '';
    addRow.hidden = true;
    picked = '';
    redraw();
    // The input just went away with its row: the list, where the new device
    // is about to be picked, takes the focus.
    list.focus();
    if (await searchDevices()) {
      picked = S.devices.find((d) => matchesManual(d, text))?.id ?? '';
      if (devDlg) redraw();
    }
  }

  function deletePicked() {
    const p = pickedDevice();
    if (!p || !isManual(p, S.cfg.manual)) return false;
    S.cfg.manual = S.cfg.manual.filter((entry) => !matchesManual(p, entry));
    if (p.id === S.cfg.device) S.cfg.device = '';
    saveCfg();
    searchDevices();
    return false;
  }

  async function openPicked() {
    if (!pickedDevice()) return false;
    if (picked !== S.cfg.device) {
      S.cfg.device = picked;
      saveCfg();
      renderDevHeader();
      await loadCaps();
    }
    dlg.close(null);
    return false;
  }

  address.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter') return;
    ev.preventDefault();
    ev.stopPropagation();
    addAddress();
  });
  list.addEventListener('keydown', (ev) => {
    if (ev.key !== 'ArrowDown' && ev.key !== 'ArrowUp') return;
    ev.preventDefault();
    ev.stopPropagation();
    if (!S.devices.length) return;
    const at = S.devices.findIndex((d) => d.id === picked);
    const next = at < 0 ? 0 : Math.max(0, Math.min(S.devices.length - 1, at + (ev.key === 'ArrowDown' ? 1 : -1)));
    pick(S.devices[next].id);
  });

  const dlg = modal({
    title: t('dev_title'),
    icon: 'scanner',
    width: 470,
    cls: 'devdlg',
    body: [
      list,
      currentNote,
      h('div.devtools', {}, searchBtn, addBtn),
      addRow,
      h('div.hint', { text: t('dev_hint') }),
      h('div.langrow', {}, h('span.langlbl', { text: t('language') }), language.el),
    ],
    footLeft: h('span.ver', { text: t('ver', { v: S.version }) }),
    buttons: [
      { label: t('delete'), run: deletePicked },
      { label: t('cancel'), cancel: true },
      { label: t('open'), primary: true, run: openPicked },
    ],
    onClose: () => { devDlg = null; },
  });
  devDlg = { redraw, close: dlg.close };
  redraw();
}

export function bindDevices() {
  // On the header, as the button itself is replaced when its name changes.
  $('top').addEventListener('click', (ev) => { if (ev.target.closest?.('#devBtn') && !S.busy) deviceDialog(); });
}
