// The profile list of the home screen and the profile operations: new, rename,
// delete, show/hide, export and import. Every operation changes the
// configuration and saves it whole at once.
import { S, prof, saveCfg } from './state.js';
import { t, errText } from './texts.js';
import { h } from './dom.js';
import { profileIcon } from './icons.js';
import { combo, checkbox } from './controls.js';
import { menu } from './menu.js';
import { modal, msgBox } from './dialogs.js';
import { status } from './status.js';
import { clock } from './clock.js';
import { invoke, openDialog, saveDialog } from './bridge.js';
import { NAME_MAX, clone, uuid, visibleProfiles, unusedRefs, nameProblem } from './profile.js';
import { isDoubleClick, importedProfiles, programLine } from './profile_ops.js';
import { build, refresh } from './settings.js';
import { keyedRows, notchTop, placeChildren } from './list_math.js';
import { showRow, viewBox } from './rows.js';

export const JSON_FILTER = [{ name: 'Vellobar', extensions: ['json'] }];
export const EXPORT_NAME = 'vellobar-verknuepfungen.json';

const $ = (id) => document.getElementById(id);

// Each profile keeps its row from one drawing to the next: a press redraws
// the list inside the row's own handler, and a row replaced there would leave
// the web view nothing to focus; the list's active descendant also stays on
// an element a screen reader already knows.
const rows = keyedRows('prow');

export function renderProfiles() {
  const list = $('profiles');
  const current = prof();
  const visible = visibleProfiles(S.cfg);
  const els = rows.sync(visible, (p, id) => h('li.prow', {
    role: 'option',
    id,
    onmousedown: (ev) => pressRow(ev, p),
    oncontextmenu: (ev) => {
      ev.preventDefault();
      if (!S.busy) profileMenu(ev.clientX, ev.clientY, p);
    },
  }));
  visible.forEach((p, i) => {
    const row = els[i];
    const selected = p === current;
    row.classList.toggle('sel', selected);
    row.setAttribute('aria-selected', selected ? 'true' : 'false');
    row.dataset.id = p.id;
    // Only what changed is redrawn: a reader that is just announcing the row
    // should not see its name taken away and put back.
    const look = JSON.stringify([p.icon, p.send_to, p.file_type]);
    if (row.dataset.look !== look || !row.firstChild) {
      row.dataset.look = look;
      row.replaceChildren(profileIcon(p), h('span.pname'));
    }
    const name = String(p.name ?? '');
    if (row.lastChild.textContent !== name) row.lastChild.textContent = name;
  });
  placeChildren(list, els);
  const row = selectedRow();
  if (!row) list.removeAttribute('aria-activedescendant');
  else if (list.getAttribute('aria-activedescendant') !== row.id) moveActiveRow(list, row.id);
  placeNotch();
}

// A screen reader asks for the new active row's state the moment the list's
// active row moves, but WebKitGTK passes on the rows' selection (and the
// settings just rebuilt) only at its next rendering update: moved at once,
// the new row is announced "not selected". So the active row moves just
// after that update.
function moveActiveRow(list, id) {
  requestAnimationFrame(() => setTimeout(() => {
    if (selectedRow()?.id === id) list.setAttribute('aria-activedescendant', id);
  }, 0));
}

// Every press leaves the focus on the list, so its keys work at once; a
// right-button press suppresses the web view's own action, focus included.
function pressRow(ev, p) {
  if (S.busy) return;
  const list = $('profiles');
  const now = clock.now();
  const last = S.lastPress;
  if (ev.button === 0 && isDoubleClick(last, p.id, now)) {
    // Keep the focus where it is: the list would take it back from the name input.
    ev.preventDefault();
    S.lastPress = { key: null, time: 0 };
    renameProfile(p, list);
    return;
  }
  S.lastPress = { key: p.id, time: now };
  if (ev.button === 2) ev.preventDefault();
  selectProfile(p);
  list.focus({ preventScroll: true });
}

export function selectProfile(p) {
  if (p === prof()) return;
  S.cfg.selected = p.id;
  saveCfg();
  renderProfiles();
  build();
}

function selectedRow() {
  return $('profiles').querySelector('li.sel');
}

export function placeNotch() {
  const notch = $('notch');
  if (!notch) return;
  const row = S.viewerShown ? null : selectedRow();
  const r = row?.getBoundingClientRect();
  const top = notchTop(viewBox($('profiles')), r && { top: r.top, height: r.height },
    $('left').getBoundingClientRect().top);
  notch.hidden = top === null;
  if (top !== null) notch.style.top = `${top}px`;
}

// The selected row shown whole, and the notch moved along at once rather
// than only when the scroll event arrives.
function showSelected() {
  showRow($('profiles'), selectedRow());
  placeNotch();
}

function listKey(ev) {
  if (S.busy) return;
  const visible = visibleProfiles(S.cfg);
  const at = visible.indexOf(prof());
  let target = null;
  if (ev.key === 'ArrowDown') target = visible[Math.min(visible.length - 1, at + 1)];
  else if (ev.key === 'ArrowUp') target = visible[Math.max(0, at - 1)];
  else if (ev.key === 'Home') target = visible[0];
  else if (ev.key === 'End') target = visible[visible.length - 1];
  else if (ev.key === 'F2') renameProfile(prof());
  else if (ev.key === 'Delete') deleteProfile(prof());
  else if (ev.key === 'ContextMenu' || (ev.key === 'F10' && ev.shiftKey)) {
    const row = selectedRow();
    if (row) {
      const r = row.getBoundingClientRect();
      profileMenu(r.left + 40, r.bottom - 6, prof());
    }
  } else return;
  ev.preventDefault();
  ev.stopPropagation();
  if (target) selectProfile(target);
  showSelected();
}

export function profileMenu(x, y, p) {
  menu(x, y, [
    { label: t('rename_x', { n: p.name }), run: () => renameProfile(p) },
    { label: t('delete_x', { n: p.name }), run: () => deleteProfile(p), off: S.cfg.profiles.length < 2 },
    '-',
    { label: t('save_as_new'), run: () => newProfileDialog() },
  ]);
}

export async function validName(name, except = null) {
  const problem = nameProblem(name, S.cfg.profiles, except);
  if (!problem) return true;
  await msgBox(t(problem, { n: String(name).trim() }), 'error');
  return false;
}

const nameInput = (value = '') => h('input.text', {
  type: 'text', maxlength: NAME_MAX, value, autocomplete: 'off', spellcheck: 'false',
});

export function newProfileDialog() {
  const input = nameInput();
  const ids = () => ['', ...S.cfg.profiles.map((p) => p.id)];
  let source = '';
  const basedOn = combo({
    label: t('based_on'),
    opts: () => ids().map((id) => [id, id ? String(S.cfg.profiles.find((p) => p.id === id)?.name ?? '') : t('current_settings')]),
    get: () => source,
    set: (v) => { source = v; },
  });
  input.setAttribute('aria-label', t('new_name'));
  modal({
    title: t('new_profile'),
    width: 420,
    body: [h('div.dtext', { text: t('new_name') }), input, h('div.dtext', { text: t('based_on') }), basedOn.el],
    focus: input,
    buttons: [
      {
        label: t('create'),
        primary: true,
        run: async () => {
          const name = input.value.trim();
          if (!(await validName(name))) return false;
          const from = S.cfg.profiles.find((p) => p.id === source) || prof();
          const copy = { ...clone(from), id: uuid(), name, hidden: false };
          delete copy.icon;
          S.cfg.profiles.push(copy);
          S.cfg.selected = copy.id;
          saveCfg();
          renderProfiles();
          build();
          showSelected();
          return true;
        },
      },
      { label: t('cancel'), cancel: true },
    ],
  });
}

// back: the element that gets the focus when the dialog has closed, instead of
// the dialog stack's choice (a double click on a row returns to its list).
export function renameProfile(p, back = null) {
  const input = nameInput(String(p.name ?? ''));
  input.setAttribute('aria-label', t('rename_text'));
  modal({
    title: t('rename_title'),
    width: 420,
    body: [h('div.dtext', { text: t('rename_text') }), input],
    focus: input,
    // The stack places the focus right after this call returns.
    onClose: back ? () => queueMicrotask(() => back.focus({ preventScroll: true })) : undefined,
    buttons: [
      {
        label: t('ok'),
        primary: true,
        run: async () => {
          const name = input.value.trim();
          if (!(await validName(name, p))) return false;
          p.name = name;
          saveCfg();
          renderProfiles();
          refresh();
          return true;
        },
      },
      { label: t('cancel'), cancel: true },
    ],
  });
  input.select();
}

// Deletes each reference of `removed` that no profile still uses. Not awaited:
// a failed deletion leaves an orphan entry in the store, nothing worse.
export function dropSecrets(removed) {
  for (const id of unusedRefs(removed, S.cfg.profiles)) {
    invoke('secret_delete', { id }).catch((error) => console.error('secret_delete', id, error));
  }
}

export async function deleteProfile(p) {
  if (S.cfg.profiles.length < 2) return;
  const answer = await msgBox(t('delete_q', { n: p.name }), 'question',
    [[t('delete'), 'yes', true], [t('cancel'), null]]);
  if (answer !== 'yes') return;
  const at = S.cfg.profiles.indexOf(p);
  if (at < 0) return;
  S.cfg.profiles.splice(at, 1);
  dropSecrets(p);
  if (visibleProfiles(S.cfg).length === 0) S.cfg.profiles[0].hidden = false;
  saveCfg();
  renderProfiles();
  build();
}

export function showHideDialog() {
  const shown = new Map(S.cfg.profiles.map((p) => [p, !p.hidden]));
  const boxes = S.cfg.profiles.map((p) => checkbox({
    label: String(p.name ?? ''),
    get: () => shown.get(p),
    set: (v) => { shown.set(p, v); boxes.forEach((b) => b.upd()); },
  }));
  modal({
    title: t('show_hide'),
    width: 400,
    body: [h('div.dtext', { text: t('show_hide_text') }), h('div.showlist', {}, ...boxes.map((b) => b.el))],
    buttons: [
      {
        label: t('ok'),
        primary: true,
        run: () => {
          if (![...shown.values()].some(Boolean)) return false;
          for (const [p, visible] of shown) p.hidden = !visible;
          saveCfg();
          renderProfiles();
          build();
          return true;
        },
      },
      { label: t('cancel'), cancel: true },
    ],
  });
}

export async function exportProfiles() {
  const path = await saveDialog({ defaultPath: EXPORT_NAME, filters: JSON_FILTER });
  if (!path) return;
  try {
    await invoke('export_profiles', { path, profiles: S.cfg.profiles });
  } catch (error) {
    await msgBox(errText(error), 'error');
  }
}

export async function importProfiles() {
  const path = await openDialog({ filters: JSON_FILTER });
  if (!path) return;
  let result;
  try {
    result = importedProfiles(await invoke('read_text', { path }));
  } catch (error) {
    await msgBox(errText(error), 'error');
    return;
  }
  S.cfg.profiles.push(...result.profiles);
  saveCfg();
  renderProfiles();
  status(t('imported', { n: result.profiles.length }));
  if (result.programs.length) {
    const answer = await msgBox(t('import_programs', { l: result.programs.map(programLine).join('\n') }), 'question',
      [[t('activate'), 'yes'], [t('keep_off'), null, true]]);
    if (answer === 'yes') {
      for (const { dest } of result.programs) dest.enabled = true;
      saveCfg();
    }
  }
  build();
}

export function bindProfiles() {
  const list = $('profiles');
  list.addEventListener('keydown', listKey);
  list.addEventListener('scroll', placeNotch);
  $('newProfile').addEventListener('click', () => newProfileDialog());
  const showHide = $('showHide');
  showHide.addEventListener('click', () => showHideDialog());
  showHide.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' || ev.key === ' ') {
      ev.preventDefault();
      showHideDialog();
    }
  });
  $('exportProfiles').addEventListener('click', () => exportProfiles());
  $('importProfiles').addEventListener('click', () => importProfiles());
}
