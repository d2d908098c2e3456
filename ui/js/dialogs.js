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

function focusables(box) {
  return [...box.querySelectorAll(FOCUSABLE)].filter((el) => !el.disabled && el.tabIndex >= 0
    && el.getAttribute('aria-disabled') !== 'true' && el.getClientRects().length > 0);
}

// Where Enter belongs to the focused element instead of the dialog.
const ownsEnter = (el) => !!el?.closest?.('.combo, [role=combobox], button, [role=button], a, [role=link]');

function restoreFocus() {
  const top = modals[modals.length - 1];
  if (top) {
    (top.primaryEl && !top.primaryEl.disabled ? top.primaryEl : top.closeEl)?.focus();
    return;
  }
  document.getElementById(S.viewerShown ? 'saveBtn' : 'scanBtn')?.focus();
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
    if (ev.key === 'Tab') {
      ev.preventDefault();
      const list = focusables(box);
      if (!list.length) return true;
      const at = list.indexOf(document.activeElement);
      const step = ev.shiftKey ? -1 : 1;
      const next = at < 0 ? (step > 0 ? 0 : list.length - 1) : (at + step + list.length) % list.length;
      list[next].focus();
      return true;
    }
    return false;
  }

  closeEl.addEventListener('click', cancel);
  const primaryIndex = defs.findIndex((s) => s.primary);
  const api = {
    box, close, buttons: buttonEls, key, cancel, titleEl, closeEl,
    primaryEl: primaryIndex >= 0 ? buttonEls[primaryIndex] : null,
  };
  // A list or menu left open behind a dialog that opened by itself (the update
  // prompt, a finished job) would float over it and keep the keys.
  pop.close();
  closeMenu();
  modals.push(api);
  document.body.append(layer);
  (focus || (api.primaryEl && !api.primaryEl.disabled ? api.primaryEl : null) || closeEl).focus();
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
  const bar = h('.bar.indet', { role: 'progressbar', 'aria-valuemin': 0, 'aria-valuemax': 100 }, fill);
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
  bar.setAttribute('aria-labelledby', m.titleEl.id);
  // Nothing else may happen while the job runs: every other key is swallowed.
  m.key = (ev) => {
    ev.preventDefault();
    if (ev.key === 'Escape') doCancel();
    return true;
  };
  return {
    title(text) {
      m.titleEl.textContent = String(text ?? '');
    },
    value(f) {
      const determinate = f != null && Number.isFinite(Number(f));
      bar.classList.toggle('indet', !determinate);
      if (determinate) {
        const pct = clamp(Number(f), 0, 1) * 100;
        fill.style.width = `${pct}%`;
        bar.setAttribute('aria-valuenow', Math.round(pct));
      } else {
        fill.style.width = '';
        bar.removeAttribute('aria-valuenow');
      }
    },
    noCancel() {
      cancelEl.disabled = true;
    },
    close() {
      m.close(null);
    },
  };
}
