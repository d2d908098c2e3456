// In-window dialogs. They stack: the last one opened is on top and gets the
// keys. A transparent layer under each box keeps the pointer off the page.
import { h, btn, clamp } from './dom.js';
import { icon } from './icons.js';
import { t } from './texts.js';
import { S } from './state.js';
import { pop } from './pop.js';
import { closeMenu } from './menu.js';

export const modals = [];

let seq = 0;

const FOCUSABLE = 'button, input, textarea, select, a[href], [tabindex]';

// What Tab may reach inside root, in document order.
function focusables(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.tabIndex >= 0
    && el.getAttribute('aria-disabled') !== 'true' && el.getClientRects().length > 0);
}

const usable = (el) => !!el && el.isConnected && !el.disabled && el.getClientRects().length > 0;

// Where Enter belongs to the focused element instead of the dialog.
const ownsEnter = (el) => !!el?.closest?.('.combo, [role=combobox], button, [role=button], a, [role=link]');

// Shift+Tab may come as an "Unidentified" key whose code is still Tab.
export const isTab = (ev) => ev.key === 'Tab' || ev.code === 'Tab';

// Tab and Shift+Tab from the last or first stop of root, or from an element
// Tab cannot reach (a button that was just hidden or disabled), go round to
// the other end instead of leaving root. With all, every Tab is moved here
// (a dialog); else only those that would leave root, so the page keeps the
// browser's own order between its ends. Answers whether the key was taken.
export function tabRound(root, ev, all = false) {
  const list = focusables(root);
  const active = document.activeElement;
  const at = list.indexOf(active);
  const back = ev.shiftKey;
  let next = null;
  if (at < 0) {
    if (!all && (!active || active === document.body)) return false;
    // From where it stands: the first stop after it (before it, going back).
    const after = (el) => !!(active && root.contains(active) && (active.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING));
    next = back ? [...list].reverse().find((el) => !after(el) && el !== active) : list.find(after);
    next ??= back ? list[list.length - 1] : list[0];
  } else if (all || (back ? at === 0 : at === list.length - 1)) {
    next = list[(at + (back ? -1 : 1) + list.length) % list.length];
  } else return false;
  ev.preventDefault();
  next?.focus();
  return true;
}

// The screen's own default when no dialog is open: Save in the viewer, Scan on
// the home screen.
function screenDefault() {
  const el = document.getElementById(S.viewerShown ? 'saveBtn' : 'scanBtn');
  return usable(el) ? el : null;
}

// After a dialog closed, or after the screen changed under the focus (the
// viewer left while its Save had it): when no dialog is open and the focus
// is on nothing a user can reach (the page, a hidden or disabled button), it
// goes to the screen's default. A default that is disabled for the moment (a
// scan just ending) is taken once the current task has finished.
export function keepFocus() {
  if (modals.length) return;
  const active = document.activeElement;
  if (active && active !== document.body && usable(active)) return;
  const el = screenDefault();
  if (el) {
    el.focus();
    return;
  }
  setTimeout(() => {
    const now = document.activeElement;
    if (!modals.length && (!now || now === document.body || !usable(now))) screenDefault()?.focus();
  }, 0);
}

// The first focus of a dialog: the given element, else the enabled primary
// button, else the close cross.
const firstFocus = (d) => [d.focusEl, d.primaryEl].find(usable) || d.closeEl;

function restoreFocus() {
  const top = modals[modals.length - 1];
  if (top) {
    (usable(top.primaryEl) ? top.primaryEl : top.closeEl)?.focus();
    return;
  }
  const el = screenDefault();
  if (el) el.focus();
  else keepFocus();
}

// buttons: {label, primary, cancel, run, value}; run may be asynchronous and
// keeps the dialog open by returning false.
export function modal({ title, icon: iconName, body, buttons = [], width, cls, onClose, focus, footLeft, cancel: onCancel }) {
  const titleId = `dlg${++seq}-title`;
  const closeEl = h('button.x', { type: 'button', title: t('close'), 'aria-label': t('close') }, icon('close'));
  const titleEl = h('.dlg-title', { id: titleId, text: String(title ?? '') });
  const head = h('.dlg-head', {}, iconName ? h('span.dlg-icon', { 'aria-hidden': 'true' }, icon(iconName)) : null, titleEl, closeEl);
  const bodyEl = h('.dlg-body', {}, typeof body === 'string' ? h('.dtext', { text: body }) : body);
  const defs = buttons || [];
  const buttonEls = defs.map((b) => btn(String(b.label ?? ''), b.primary ? 'pri' : 'sec', () => press(b, buttonEl(b))));
  const buttonEl = (b) => buttonEls[defs.indexOf(b)];
  const foot = defs.length || footLeft
    ? h('.dlg-foot', {}, footLeft ? h('.foot-left', {}, footLeft) : null, buttonEls)
    : null;
  const box = h('.dlg', { role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': titleId }, head, bodyEl, foot);
  for (const c of String(cls ?? '').split(/[\s.]+/).filter(Boolean)) box.classList.add(c);
  if (width != null) box.style.width = typeof width === 'number' ? `${width}px` : String(width);
  const layer = h('.layer', {}, box);

  let closed = false;
  let running = false;

  // A second Enter while an asynchronous action still runs must not run it twice.
  async function press(b, el) {
    if (closed || running || !el || el.disabled) return;
    if (b.run) {
      running = true;
      let result;
      try {
        result = await b.run();
      } catch (error) {
        console.error('dialog action', error);
        result = false;
      } finally {
        running = false;
      }
      if (result === false || closed) return;
    }
    close(b.value === undefined ? null : b.value);
  }

  function cancel() {
    if (closed) return;
    if (onCancel) {
      onCancel();
      return;
    }
    const b = defs.find((s) => s.cancel);
    if (b) press(b, buttonEl(b));
    else close(null);
  }

  function close(value = null) {
    if (closed) return;
    closed = true;
    layer.remove();
    const at = modals.indexOf(api);
    if (at >= 0) modals.splice(at, 1);
    try {
      onClose?.(value);
    } finally {
      restoreFocus();
    }
  }

  function key(ev) {
    if (ev.key === 'Escape') {
      ev.preventDefault();
      cancel();
      return true;
    }
    if (ev.key === 'Enter') {
      if (ownsEnter(ev.target)) return false;
      const i = defs.findIndex((s) => s.primary);
      ev.preventDefault();
      if (i >= 0) press(defs[i], buttonEls[i]);
      return true;
    }
    if (isTab(ev)) {
      tabRound(box, ev, true);
      return true;
    }
    return false;
  }

  closeEl.addEventListener('click', cancel);
  const primaryIndex = defs.findIndex((s) => s.primary);
  const api = {
    box, close, buttons: buttonEls, key, cancel, titleEl, closeEl,
    primaryEl: primaryIndex >= 0 ? buttonEls[primaryIndex] : null,
    focusEl: focus || null,
    // The owner may enable or disable buttons right after opening (the device
    // dialog without a device disables Open): the first focus is checked
    // again once it has, so it never stays on a disabled button.
    focusFirst: () => firstFocus(api).focus(),
  };
  // A list or menu left open behind a dialog that opened by itself (the update
  // prompt, a finished job) would float over it and keep the keys.
  pop.close();
  closeMenu();
  modals.push(api);
  document.body.append(layer);
  api.focusFirst();
  queueMicrotask(() => {
    const active = document.activeElement;
    if (!closed && modals[modals.length - 1] === api && (!box.contains(active) || !usable(active))) api.focusFirst();
  });
  return api;
}

// The page's key handler hands every key to the top dialog while one is open.
export function dialogKey(ev) {
  const top = modals[modals.length - 1];
  return top ? top.key(ev) : false;
}

// buttons: [label, value, primary]. The button whose value is null, or the
// only one, is the cancel button, which Escape and the close cross press.
export function msgBox(text, iconName = 'info', buttons) {
  const list = buttons && buttons.length ? buttons : [[t('ok'), true, true]];
  const textId = `msg${++seq}`;
  const body = h('.msg', {}, h('span.msgicon', { 'aria-hidden': 'true' }, icon(iconName)), h('.msgtext', { id: textId, text: String(text ?? '') }));
  const cancelAt = list.length === 1 ? 0 : list.findIndex(([, value]) => value === null);
  return new Promise((resolve) => {
    const m = modal({
      title: 'Vellobar',
      icon: 'scanner',
      body,
      cls: 'msgbox',
      buttons: list.map(([label, value, primary], i) => ({ label, value, primary: !!primary, cancel: i === cancelAt })),
      onClose: resolve,
    });
    m.box.setAttribute('aria-describedby', textId);
  });
}

// A progress dialog. Cancel only asks the running job to stop (cancel());
// the owner closes the dialog when the job has ended.
export function progress(title, cancel) {
  const fill = h('.fillp');
  // While it is indeterminate the bar is only a drawing: a progress bar
  // without a value is still read as 50 % (WebKitGTK's midpoint), so it
  // becomes one only once there is a value to read.
  const bar = h('.bar.indet', { 'aria-hidden': 'true' }, fill);
  const cancelEl = btn(t('cancel'), 'pri', () => doCancel());
  cancelEl.disabled = !cancel;
  const doCancel = () => {
    if (!cancelEl.disabled) cancel();
  };
  const m = modal({
    title,
    body: [bar, cancelEl],
    width: 336,
    cls: 'progress',
    cancel: doCancel,
    focus: cancelEl.disabled ? null : cancelEl,
  });
  m.primaryEl = cancelEl;
  // A reader keeps the first text it was given for an element and hears of
  // no later change, so each new title ("Scanned page 2") comes as a new
  // line in a live part of the dialog.
  m.titleEl.setAttribute('aria-live', 'polite');
  m.titleEl.replaceChildren(h('span', { text: String(title ?? '') }));
  // Nothing else may happen while the job runs: every other key is swallowed.
  m.key = (ev) => {
    ev.preventDefault();
    if (ev.key === 'Escape') doCancel();
    return true;
  };
  return {
    title(text) {
      m.titleEl.replaceChildren(h('span', { text: String(text ?? '') }));
    },
    value(f) {
      const determinate = f != null && Number.isFinite(Number(f));
      bar.classList.toggle('indet', !determinate);
      if (determinate) {
        const pct = clamp(Number(f), 0, 1) * 100;
        fill.style.width = `${pct}%`;
        bar.removeAttribute('aria-hidden');
        bar.setAttribute('role', 'progressbar');
        bar.setAttribute('aria-valuemin', 0);
        bar.setAttribute('aria-valuemax', 100);
        bar.setAttribute('aria-valuenow', Math.round(pct));
        bar.setAttribute('aria-labelledby', m.titleEl.id);
      } else {
        fill.style.width = '';
        for (const a of ['role', 'aria-valuemin', 'aria-valuemax', 'aria-valuenow', 'aria-labelledby']) bar.removeAttribute(a);
        bar.setAttribute('aria-hidden', 'true');
      }
    },
    noCancel() {
      // A disabled button drops the focus to the page: the close cross keeps it in the dialog.
      const had = document.activeElement === cancelEl;
      cancelEl.disabled = true;
      if (had) m.closeEl.focus();
    },
    close() {
      m.close(null);
    },
  };
}
