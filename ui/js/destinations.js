// The further destinations of the current scan shortcut: the list dialog with
// its enable boxes, the choice of a new destination's type and the settings
// dialog of one destination. The list edits the profile directly; the settings
// dialog edits a working copy that reaches the profile and the secret store
// only with OK. Server texts (names, tags, versions, fingerprints, error
// details) go in as text only.
import { S, prof, saveCfg } from './state.js';
import { t, tLit, errText } from './texts.js';
import { h, btn, ib } from './dom.js';
import { icon } from './icons.js';
import { combo, checkbox, radios, spinBox, textField } from './controls.js';
import { modal, msgBox, progress } from './dialogs.js';
import { clock } from './clock.js';
import { invoke, openDialog } from './bridge.js';
import { isDoubleClick } from './profile_ops.js';
import { dropSecrets } from './profiles_view.js';
import { secretField, refresh, build } from './settings.js';
import {
  DEST_TYPES, DEST_FIELDS, LIST_KINDS, hasTest, labelKey, destLabel, argsText, parseArgs,
  listText, splitList, numLimits, numShown, numStored, namedList, plistOpts, plistValue,
  tagIds, tagsHint, toggleTag, printerOpts, splitErr, newDest, newId, editState, showsSaved,
  typeSecret, clearSecret, commitDest, withSecrets,
} from './dest_model.js';

export { destLabel } from './dest_model.js';

let seq = 0;
const nextId = (what) => `dest-${what}${++seq}`;

// Entries written by hand or by an older version may lack an id, which the
// editor and the secret references need to find them again.
function ensureIds(p) {
  if (!Array.isArray(p.destinations)) p.destinations = [];
  let changed = false;
  for (const d of p.destinations) {
    if (d && typeof d === 'object' && (typeof d.id !== 'string' || !d.id)) {
      d.id = newId();
      changed = true;
    }
  }
  if (changed) saveCfg();
}

// --- The list -------------------------------------------------------------------

export function destListDialog() {
  const p = prof();
  if (!p) return;
  ensureIds(p);
  const entries = () => p.destinations.filter((d) => d && typeof d === 'object');
  let sel = entries()[0] ?? null;
  let last = { key: null, time: 0 };
  const list = h('div.destlist', { role: 'listbox', tabIndex: 0, 'aria-label': t('dest_title') });

  function toggle(d) {
    d.enabled = !d.enabled;
    saveCfg();
    redraw();
    refresh();
  }

  function select(d) {
    sel = d;
    redraw();
  }

  function row(d) {
    const on = !!d.enabled;
    const nameId = nextId('name');
    const box = h(`span.cb${on ? '.on' : ''}`, {
      role: 'checkbox', 'aria-checked': on ? 'true' : 'false', 'aria-labelledby': nameId,
    }, h('span.box', { 'aria-hidden': 'true' }, icon('tick')));
    const selected = d === sel;
    return h(`div.devrow${selected ? '.sel' : ''}`, {
      role: 'option',
      'aria-selected': selected ? 'true' : 'false',
      onmousedown: (ev) => {
        if (ev.button !== 0) return;
        ev.preventDefault();
        list.focus();
        if (box.contains(ev.target)) {
          last = { key: null, time: 0 };
          sel = d;
          toggle(d);
          return;
        }
        const now = clock.now();
        const twice = isDoubleClick(last, d.id, now);
        last = twice ? { key: null, time: 0 } : { key: d.id, time: now };
        select(d);
        if (twice) editSelected();
      },
    }, box, h('span.dname', { id: nameId, text: destLabel(d) }));
  }

  function redraw() {
    const all = entries();
    if (!all.includes(sel)) sel = null;
    if (all.length === 0) list.replaceChildren(h('div.empty', { text: t('dest_none') }));
    else list.replaceChildren(...all.map(row));
    list.querySelector('.devrow.sel')?.scrollIntoView?.({ block: 'nearest' });
    dlg.buttons[0].disabled = !sel;
    dlg.buttons[1].disabled = !sel;
  }

  // Once the editor has gone and handed the focus to this dialog's button,
  // the keys belong to the list again.
  const backToList = () => clock.setTimeout(() => list.focus(), 0);

  function editSelected() {
    if (!sel) return false;
    // A click after the editor has gone starts afresh, however quickly it
    // follows the one before the editor opened.
    last = { key: null, time: 0 };
    destEdit(sel, (work) => {
      sel = entries().find((d) => d.id === work.id) ?? null;
      redraw();
      refresh();
      backToList();
    });
    return false;
  }

  async function deleteSelected() {
    const d = sel;
    if (!d) return false;
    last = { key: null, time: 0 };
    const answer = await msgBox(t('dest_delete_q', { n: destLabel(d) }), 'question',
      [[t('delete'), 'yes', true], [t('cancel'), null]]);
    if (answer !== 'yes') return false;
    const at = p.destinations.indexOf(d);
    if (at < 0) return false;
    p.destinations.splice(at, 1);
    // Only references that no profile holds any more: a copied shortcut
    // shares this destination's secrets.
    dropSecrets(d);
    sel = entries()[0] ?? null;
    saveCfg();
    redraw();
    refresh();
    list.focus();
    return false;
  }

  list.addEventListener('keydown', (ev) => {
    const all = entries();
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowUp') {
      if (all.length) {
        const at = all.indexOf(sel);
        const next = at < 0 ? 0 : Math.max(0, Math.min(all.length - 1, at + (ev.key === 'ArrowDown' ? 1 : -1)));
        select(all[next]);
      }
    } else if (ev.key === ' ') {
      if (sel) toggle(sel);
    } else return;
    ev.preventDefault();
    ev.stopPropagation();
  });

  const addBtn = ib('plusCircle', t('dest_add'), () => destAddDialog((d) => {
    sel = d;
    redraw();
    refresh();
    backToList();
  }), 'round');

  const dlg = modal({
    title: t('dest_title'),
    icon: 'tabDest',
    width: 520,
    cls: 'destlistdlg',
    body: [list, h('div.devtools', {}, addBtn), h('div.hint', { text: t('dest_hint') })],
    buttons: [
      { label: t('delete'), run: deleteSelected },
      { label: t('dest_edit'), run: editSelected },
      { label: t('close'), primary: true, cancel: true },
    ],
    focus: list,
    onClose: () => build(),
  });
  redraw();
  return dlg;
}

export const destinationsDialog = destListDialog;

// --- The type of a new destination ---------------------------------------------------

export function destAddDialog(done) {
  let type = 'paperless';
  const textId = nextId('addtext');
  const choice = radios({
    labelledBy: textId,
    opts: DEST_TYPES.map((ty) => [ty, t(`dt_${ty}`)]),
    get: () => type,
    set: (v) => { type = v; },
  });
  modal({
    title: t('dest_add'),
    icon: 'tabDest',
    width: 380,
    body: [h('div.dtext', { id: textId, text: t('dest_add_text') }), choice.el],
    focus: choice.el.querySelector('[role=radio][aria-checked=true]'),
    buttons: [
      { label: t('ok'), primary: true, value: 'ok' },
      { label: t('cancel'), cancel: true },
    ],
    // After this dialog has gone and handed the focus back, so the editor
    // keeps the focus it takes.
    onClose: (v) => {
      if (v === 'ok') clock.setTimeout(() => destEdit(newDest(type), done), 0);
    },
  });
}

// --- The settings of one destination ---------------------------------------------------

export function destEdit(dest, done) {
  const st = editState(dest);
  const w = st.work;
  const type = w.type;
  const ups = [];
  const refreshAll = () => ups.forEach((u) => u());
  const rows = [...(DEST_FIELDS[type] ?? [])];
  if (type === 'printer') rows.push(['printer_err', 'note']);

  const form = h('div.destform');
  let firstControl = null;
  for (const [key, kind, extra] of rows) {
    const labelText = t(labelKey(type, key));
    const labelId = nextId('label');
    const c = control({ st, key, kind, extra, labelId, labelText, refreshAll });
    if (kind === 'note' || kind === 'check') {
      c.el.classList.add('full');
      form.append(c.el);
    } else {
      form.append(h('div.flabel', { id: labelId, text: labelText }), c.el);
    }
    ups.push(c.upd);
    if (!firstControl && kind !== 'note' && kind !== 'hostkey') firstControl = c.el;
  }

  let closed = false;
  const buttons = [];
  if (hasTest(type)) buttons.push({ label: t('test'), run: async () => { await runTest(); return false; } });
  buttons.push(
    { label: t('ok'), primary: true, run: ok },
    { label: t('cancel'), cancel: true },
  );
  const dlg = modal({
    title: t('dest_settings', { n: t(`dt_${type}`) }),
    icon: 'tabDest',
    width: 600,
    cls: 'destdlg',
    body: form,
    buttons,
    focus: focusTarget(firstControl),
    onClose: () => { closed = true; },
  });
  refreshAll();

  async function ok() {
    const p = prof();
    try {
      await commitDest({ st, profile: p, profiles: S.cfg.profiles, invoke, drop: dropSecrets });
    } catch (error) {
      refreshAll();
      await msgBox(errText(error), 'error');
      return false;
    }
    saveCfg();
    done?.(w);
    return true;
  }

  async function fetchLists(tmp) {
    for (const kind of LIST_KINDS) {
      st.lists[kind] = namedList(await invoke('paperless_list', { dest: tmp, kind }));
    }
  }

  async function runTest() {
    for (;;) {
      const bar = progress(t('testing'));
      let answer;
      try {
        answer = await withSecrets(st, async (tmp) => {
          const v = await invoke('dest_test', { dest: tmp });
          if (type === 'paperless') await fetchLists(tmp);
          return v;
        }, invoke);
      } catch (error) {
        bar.close();
        refreshAll();
        const [key, fingerprint] = splitErr(error);
        if (key === 'err.dest_hostkey_unknown') {
          const choice = await msgBox(t('hostkey_q', { h: w.host, f: fingerprint }), 'question',
            [[t('trust'), 'trust'], [t('cancel'), null, true]]);
          if (choice !== 'trust' || closed) return;
          w.host_key = fingerprint;
          refreshAll();
          continue;
        }
        if (key === 'err.dest_hostkey_mismatch') {
          const choice = await msgBox(t('hostkey_bad', { f: fingerprint, o: w.host_key }), 'error',
            [[t('hostkey_reset'), 'reset'], [t('cancel'), null, true]]);
          if (choice === 'reset' && !closed) {
            w.host_key = '';
            refreshAll();
          }
          return;
        }
        await msgBox(errText(error), 'error');
        return;
      }
      bar.close();
      refreshAll();
      const v = typeof answer === 'string' ? answer : '';
      await msgBox(type === 'paperless' && v ? t('test_ok_v', { v }) : t('test_ok'), 'info');
      return;
    }
  }

  if (type === 'paperless' && w.url && w.token_secret) {
    withSecrets(st, fetchLists, invoke)
      .catch((error) => console.error('paperless_list', error))
      .finally(() => { if (!closed) refreshAll(); });
  }
  if (type === 'printer') {
    Promise.resolve()
      .then(() => invoke('printer_list', {}))
      .then((list) => {
        st.printers = Array.isArray(list) ? list : [];
        st.printerErr = '';
      }, (error) => {
        st.printers = [];
        st.printerErr = errText(error);
      })
      .finally(() => { if (!closed) refreshAll(); });
  }
  return dlg;
}

// The element inside a control's wrapper that takes the focus.
function focusTarget(el) {
  if (!el) return null;
  if (el.tabIndex >= 0 && el.matches('input, [role]')) return el;
  return el.querySelector('input, [role=combobox], [role=checkbox], [role=spinbutton]');
}

// One row's control, bound to the working copy st.work.
function control({ st, key, kind, extra, labelId, labelText, refreshAll }) {
  const w = st.work;
  const naming = { labelledBy: labelId };
  const get = () => w[key];
  const set = (v) => { w[key] = v; };
  switch (kind) {
    case 'text':
      return textField({ ...naming, get: () => get() ?? '', set, placeholder: extra?.placeholder });
    case 'secret':
      return secretField({
        ...naming,
        dis: () => false,
        has: () => showsSaved(st, key),
        input: (text) => typeSecret(st, key, text),
        clear: () => clearSecret(st, key),
      });
    case 'num': {
      const { min, max } = numLimits(key);
      return spinBox({
        ...naming, min, max, step: 1, wide: true,
        get: () => numShown(get()),
        set: (v) => { w[key] = numStored(key, v); },
      });
    }
    case 'check':
      return checkbox({ label: labelText, get: () => !!get(), set });
    case 'combo':
      return combo({ ...naming, opts: () => extra.opts.map(([v, k]) => [v, t(k)]), get, set });
    case 'exists':
      return combo({ ...naming, opts: () => [['rename', t('ex_rename')], ['overwrite', t('ex_overwrite')]], get, set });
    case 'plist':
      return combo({
        ...naming,
        opts: () => plistOpts(st.lists[extra.kind], get(), t('no_choice')),
        get,
        set: (v) => { w[key] = plistValue(v); },
      });
    case 'tags':
      return tagsControl({ st, key, labelId });
    case 'dir':
    case 'file':
      return pathControl({ st, key, dir: kind === 'dir', naming, refreshAll });
    case 'list':
      return textField({ ...naming, get: () => listText(get()), set: (v) => { w[key] = splitList(v); } });
    case 'args':
      return textField({ ...naming, get: () => argsText(get()), set: (v) => { w[key] = parseArgs(v); } });
    case 'printer':
      return combo({
        ...naming,
        opts: () => printerOpts(st.printers, t('default_printer')),
        get: () => get() ?? '',
        set,
      });
    case 'hostkey': {
      const el = h('div.info', { 'aria-labelledby': labelId, role: 'note' });
      return {
        el,
        upd() {
          const fp = String(get() ?? '');
          el.classList.toggle('mono', !!fp);
          el.textContent = fp || t('hostkey_none');
        },
      };
    }
    case 'note': {
      const err = key === 'printer_err';
      const el = h('div.hint', err ? { role: 'status' } : {});
      return {
        el,
        upd() {
          el.textContent = err ? String(st.printerErr ?? '') : tLit(key);
        },
      };
    }
    default:
      throw new Error(`destination row ${key}: unknown kind ${kind}`);
  }
}

// Before the server's tags are loaded, the chosen ids; afterwards one box per
// tag in the server's order.
function tagsControl({ st, key, labelId }) {
  const el = h('div.tags', { role: 'group', 'aria-labelledby': labelId });
  let shownFor = null;
  let boxes = [];
  function upd() {
    const list = st.lists.tags;
    if (!list) {
      shownFor = null;
      boxes = [];
      el.replaceChildren(h('div.hint', { text: tagsHint(st.work[key]) || t('tags_load') }));
      return;
    }
    if (list !== shownFor) {
      shownFor = list;
      boxes = list.map((tag) => checkbox({
        label: tag.name,
        get: () => tagIds(st.work[key]).some((x) => Number(x) === tag.id),
        set: (on) => { st.work[key] = toggleTag(st.work[key], tag.id, on); },
      }));
      el.replaceChildren(h('div.taglist', {}, boxes.map((b) => b.el)));
    }
    boxes.forEach((b) => b.upd());
  }
  return { el, upd };
}

function pathControl({ st, key, dir, naming, refreshAll }) {
  const w = st.work;
  const input = textField({ ...naming, get: () => w[key] ?? '', set: (v) => { w[key] = v; } });
  const browse = btn(t('browse'), 'sec', async () => {
    let chosen;
    try {
      chosen = await openDialog({ directory: dir, defaultPath: w[key] || undefined });
    } catch (error) {
      console.error('open dialog', error);
      return;
    }
    if (Array.isArray(chosen)) chosen = chosen[0];
    if (typeof chosen !== 'string' || !chosen) return;
    w[key] = chosen;
    refreshAll();
  });
  return { el: h('div.addrow', {}, input.el, browse), upd: input.upd };
}
