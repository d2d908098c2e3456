// The bound controls. Each one reads its value through get, writes through
// set (only for a real change; saving is the caller's business) and is
// disabled while dis() is true. upd() redraws it from the model. A disabled
// control leaves the tab order and ignores pointer and keys.
//
// Every control takes an optional `label` (its accessible name) or
// `labelledBy` (the id of the element naming it, usually the field heading).
import { h, numFmt } from './dom.js';
import { icon } from './icons.js';
import { pop, sameValue } from './pop.js';
import {
  putValue, parseTyped, sliderFraction, sliderValueAt, sliderKey,
  stepIndex, firstEnabled, lastEnabled, jumpIndex,
} from './control_math.js';

const val = (x) => (typeof x === 'function' ? x() : x);
const isDis = (dis) => !!(dis && dis());

function name(el, { label, labelledBy }) {
  if (labelledBy) el.setAttribute('aria-labelledby', labelledBy);
  else if (label != null) el.setAttribute('aria-label', String(val(label)));
}

// The look and the focus rules of a disabled custom control.
function disable(el, d, focusable = el) {
  el.classList.toggle('dis', d);
  if (d) focusable.setAttribute('aria-disabled', 'true');
  else focusable.removeAttribute('aria-disabled');
  focusable.tabIndex = d ? -1 : 0;
}

// A key the user typed as a character, for the letter jump.
const typedChar = (ev) => (!ev.ctrlKey && !ev.altKey && !ev.metaKey && [...ev.key].length === 1 && ev.key !== ' ' ? ev.key : null);

const swallow = (ev) => {
  ev.preventDefault();
  ev.stopPropagation();
};

const iconPart = (cls, name) => {
  const part = h(`span.${cls}`, { 'aria-hidden': 'true' }, icon(name));
  return part;
};

// opts: list of [value, label, second text] or a function giving it;
// off(value): that option is shown but cannot be chosen.
export function combo({ opts, get, set, off, dis, label, labelledBy }) {
  const shown = h('span.val');
  const el = h('.combo', {
    role: 'combobox', tabIndex: 0, 'aria-expanded': 'false', 'aria-haspopup': 'listbox',
  }, shown, iconPart('arr', 'chev'));
  name(el, { label, labelledBy });

  const items = () => (val(opts) || []).map(([v, l, s]) => ({ v, l: l == null ? String(v) : String(l), s, off: !!(off && off(v)) }));
  const curIndex = (list) => list.findIndex((it) => sameValue(it.v, get()));

  function choose(v) {
    if (!sameValue(v, get())) set(v);
    upd();
  }

  function openList() {
    pop.open(el, items(), get(), choose);
  }

  function upd() {
    const d = isDis(dis);
    disable(el, d);
    const list = items();
    const cur = get();
    const at = curIndex(list);
    const text = at >= 0 ? list[at].l : cur == null ? '' : String(cur);
    shown.textContent = text;
    shown.title = text;
    if (d && pop.isFor(el)) pop.close();
  }

  el.addEventListener('mousedown', (ev) => {
    if (ev.button !== 0 || isDis(dis)) return;
    ev.preventDefault(); // keep the focus where we put it, not on an inner span
    el.focus();
    if (pop.isFor(el)) pop.close();
    else openList();
  });

  el.addEventListener('keydown', (ev) => {
    if (isDis(dis)) return;
    const k = ev.key;
    if (pop.isFor(el)) {
      if (k === 'Tab') {
        // Takes the row, then the focus moves on as usual (a dialog, if one is
        // open, moves it within itself).
        pop.choose();
        return;
      }
      if (ev.altKey && k === 'ArrowUp') pop.choose();
      else if (k === 'ArrowDown') pop.move(1);
      else if (k === 'ArrowUp') pop.move(-1);
      else if (k === 'PageDown') pop.move(10);
      else if (k === 'PageUp') pop.move(-10);
      else if (k === 'Home') pop.hi(firstEnabled(pop.items));
      else if (k === 'End') pop.hi(lastEnabled(pop.items));
      else if (k === 'Enter' || k === ' ') pop.choose();
      else if (k === 'Escape') pop.close();
      else if (typedChar(ev)) {
        const i = jumpIndex(pop.items, pop.idx, typedChar(ev));
        if (i >= 0) pop.hi(i);
      } else return;
      swallow(ev);
      return;
    }
    const list = items();
    const cur = curIndex(list);
    let target = -2; // -2: no selection change
    if ((ev.altKey && k === 'ArrowDown') || k === 'F4' || k === 'Enter' || k === ' ') {
      openList();
    } else if (ev.altKey || ev.ctrlKey || ev.metaKey) {
      return;
    } else if (k === 'ArrowDown' || k === 'ArrowUp') {
      target = cur < 0 ? firstEnabled(list) : stepIndex(list, cur, k === 'ArrowDown' ? 1 : -1);
    } else if (k === 'Home') target = firstEnabled(list);
    else if (k === 'End') target = lastEnabled(list);
    else if (typedChar(ev)) target = jumpIndex(list, cur, typedChar(ev));
    else return;
    if (target >= 0) choose(list[target].v);
    swallow(ev);
  });

  upd();
  return { el, upd };
}

// A summary with "+" that opens a dialog of its own (open). A plain button:
// WebKitGTK hands any button with aria-haspopup, "dialog" included, to a
// screen reader as a combo box.
export function plusField({ sum, dis, open, label, labelledBy }) {
  const shown = h('span.val', { id: `plus${++plusSeq}` });
  const el = h('.combo.plus', { role: 'button', tabIndex: 0 }, shown, iconPart('arr', 'plus'));
  name(el, { label, labelledBy });
  el.setAttribute('aria-describedby', shown.id);

  const run = () => {
    if (!isDis(dis)) open();
  };
  function upd() {
    disable(el, isDis(dis));
    const text = String(val(sum) ?? '');
    shown.textContent = text;
    shown.title = text;
  }
  el.addEventListener('click', run);
  el.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    swallow(ev);
    run();
  });
  upd();
  return { el, upd };
}
let plusSeq = 0;

// label: the visible text, which also names it.
export function checkbox({ label, get, set, dis, labelledBy }) {
  const text = h('span.lbl');
  const el = h('.cb', { role: 'checkbox', tabIndex: 0, 'aria-checked': 'false' }, h('span.box', { 'aria-hidden': 'true' }, icon('tick')), text);
  if (labelledBy) el.setAttribute('aria-labelledby', labelledBy);

  const toggle = () => {
    if (isDis(dis)) return;
    set(!get());
    upd();
  };
  function upd() {
    disable(el, isDis(dis));
    const on = !!get();
    el.classList.toggle('on', on);
    el.setAttribute('aria-checked', on ? 'true' : 'false');
    text.textContent = String(val(label) ?? '');
  }
  el.addEventListener('click', toggle);
  el.addEventListener('keydown', (ev) => {
    if (ev.key !== ' ') return;
    swallow(ev);
    toggle();
  });
  upd();
  return { el, upd };
}

// opts: list of [value, label] or a function giving it (read when built).
export function radios({ opts, get, set, dis, label, labelledBy }) {
  const el = h('.radios', { role: 'radiogroup' });
  name(el, { label, labelledBy });
  const list = val(opts) || [];
  const rows = list.map(([v, l]) => h('.rad', { role: 'radio', 'aria-checked': 'false', tabIndex: -1 }, h('span.lbl', { text: String(l ?? v) })));
  el.append(...rows);

  function click(i) {
    if (isDis(dis) || !rows[i]) return;
    const v = list[i][0];
    if (!sameValue(v, get())) set(v);
    upd();
    rows[i].focus();
  }
  function upd() {
    const d = isDis(dis);
    el.classList.toggle('dis', d);
    if (d) el.setAttribute('aria-disabled', 'true');
    else el.removeAttribute('aria-disabled');
    const cur = list.findIndex(([v]) => sameValue(v, get()));
    rows.forEach((row, i) => {
      row.classList.toggle('on', i === cur);
      row.classList.toggle('dis', d);
      row.setAttribute('aria-checked', i === cur ? 'true' : 'false');
      if (d) row.setAttribute('aria-disabled', 'true');
      else row.removeAttribute('aria-disabled');
      // Only the checked row is a tab stop. With none checked the first row
      // takes its place, or the group could not be reached by keyboard at all.
      row.tabIndex = !d && (i === cur || (cur < 0 && i === 0)) ? 0 : -1;
    });
  }
  rows.forEach((row, i) => {
    row.addEventListener('click', () => click(i));
    row.addEventListener('keydown', (ev) => {
      const k = ev.key;
      if (k === 'ArrowDown' || k === 'ArrowRight') click(Math.min(i + 1, rows.length - 1));
      else if (k === 'ArrowUp' || k === 'ArrowLeft') click(Math.max(i - 1, 0));
      else if (k === ' ') click(i);
      else return;
      swallow(ev);
    });
  });
  upd();
  return { el, upd };
}

// A number field: min, max and step may be numbers or functions.
export function spinBox({ min, max, step = 1, get, set, dis, wide, label, labelledBy }) {
  const limits = () => ({ min: val(min), max: val(max), step: val(step) || 1 });
  const input = h('input', {
    type: 'text', role: 'spinbutton', inputmode: 'decimal', autocomplete: 'off', spellcheck: 'false',
  });
  name(input, { label, labelledBy });
  const arrow = (iconName, dir) => {
    const b = h('button', { type: 'button', tabIndex: -1, 'aria-hidden': 'true' }, icon(iconName));
    // The arrows act on press and never take the focus.
    b.addEventListener('mousedown', (ev) => {
      ev.preventDefault();
      if (ev.button === 0 && !isDis(dis)) bump(dir);
    });
    return b;
  };
  const upBtn = arrow('up', 1);
  const downBtn = arrow('down', -1);
  const el = h(`.spin${wide ? '.wide' : ''}`, {}, input, h('.arrows', {}, upBtn, downBtn));

  const current = () => {
    const v = Number(get());
    return Number.isFinite(v) ? v : 0;
  };
  function put(v) {
    const next = putValue(v, limits());
    if (next !== null && next !== Number(get())) set(next);
    upd(true);
  }
  function bump(dir) {
    put(current() + dir * limits().step);
  }
  function commit() {
    const typed = parseTyped(input.value);
    if (typed === null) upd(true);
    else put(typed);
  }
  // force: the user has just committed, so show the stored result even though
  // the field still has the focus.
  function upd(force = false) {
    const d = isDis(dis);
    const { min: lo, max: hi } = limits();
    el.classList.toggle('dis', d);
    input.disabled = d;
    upBtn.disabled = d;
    downBtn.disabled = d;
    if (d) input.setAttribute('aria-disabled', 'true');
    else input.removeAttribute('aria-disabled');
    input.tabIndex = d ? -1 : 0;
    if (Number.isFinite(lo)) input.setAttribute('aria-valuemin', lo);
    if (Number.isFinite(hi)) input.setAttribute('aria-valuemax', hi);
    const v = get();
    if (v == null || v === '') input.removeAttribute('aria-valuenow');
    else input.setAttribute('aria-valuenow', v);
    if (force === true || document.activeElement !== input) input.value = numFmt(v);
  }
  input.addEventListener('change', commit);
  input.addEventListener('keydown', (ev) => {
    if (isDis(dis)) return;
    if (ev.key === 'ArrowUp' || ev.key === 'ArrowDown') {
      swallow(ev);
      bump(ev.key === 'ArrowUp' ? 1 : -1);
    } else if (ev.key === 'Enter') {
      // Not swallowed: in a dialog, Enter still presses the primary button,
      // which then sees the committed value.
      commit();
    }
  });
  upd();
  return { el, upd: () => upd() };
}

// icons: [left, right] icon names; ends: [left, right] labels under the track;
// fill: colour the track up to the knob; spin: a number field beside it.
export function slider({ min, max, step = 1, get, set, dis, icons, ends, fill = false, spin = true, label, labelledBy }) {
  const knob = h('.knob');
  const fillEl = fill ? h('.fill') : null;
  const track = h('.track', { role: 'slider', tabIndex: 0, 'aria-valuemin': min, 'aria-valuemax': max }, fillEl, knob);
  name(track, { label, labelledBy });
  const box = spin ? spinBox({ min, max, step, get, set, dis, label, labelledBy }) : null;
  const el = h('.slider', {},
    icons ? iconPart('end', icons[0]) : null,
    track,
    icons ? iconPart('end', icons[1]) : null,
    box ? box.el : null,
    ends ? h('.ends', { 'aria-hidden': 'true' }, h('span', { text: String(ends[0] ?? '') }), h('span', { text: String(ends[1] ?? '') })) : null);

  let dragging = false;
  let dragValue = null;

  // Drawn in percentages of the track, so it is right before the first layout too.
  function draw(v) {
    const f = sliderFraction(v, min, max);
    knob.style.left = `calc(12px + (100% - 24px) * ${f})`;
    if (fillEl) fillEl.style.width = `calc((100% - 24px) * ${f})`;
    track.setAttribute('aria-valuenow', v ?? min);
  }
  const valueAt = (ev) => {
    const r = track.getBoundingClientRect();
    return sliderValueAt(ev.clientX, r.left, r.width, { min, max, step });
  };
  function upd() {
    const d = isDis(dis);
    disable(el, d, track);
    if (!dragging) draw(get());
    if (box) box.upd();
  }
  function finish() {
    if (!dragging) return;
    dragging = false;
    if (dragValue !== null && dragValue !== Number(get())) set(dragValue);
    dragValue = null;
    upd();
  }

  track.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0 || isDis(dis)) return;
    ev.preventDefault();
    track.focus();
    track.setPointerCapture?.(ev.pointerId);
    dragging = true;
    dragValue = valueAt(ev);
    draw(dragValue);
  });
  track.addEventListener('pointermove', (ev) => {
    if (!dragging) return;
    dragValue = valueAt(ev);
    draw(dragValue);
  });
  track.addEventListener('pointerup', finish);
  track.addEventListener('pointercancel', finish);
  track.addEventListener('lostpointercapture', finish);
  track.addEventListener('keydown', (ev) => {
    if (isDis(dis) || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const next = sliderKey(ev.key, get(), { min, max, step });
    if (next === null) return;
    swallow(ev);
    if (next !== Number(get())) set(next);
    upd();
  });
  upd();
  return { el, upd };
}

// A text field that hands every keystroke to the model.
export function textField({ get, set, dis, placeholder, label, labelledBy, type = 'text' }) {
  const el = h('input.text', { type, autocomplete: 'off', spellcheck: 'false' });
  name(el, { label, labelledBy });
  el.addEventListener('input', () => set(el.value));
  function upd() {
    const d = isDis(dis);
    el.disabled = d;
    el.tabIndex = d ? -1 : 0;
    if (d) el.setAttribute('aria-disabled', 'true');
    else el.removeAttribute('aria-disabled');
    el.placeholder = String(val(placeholder) ?? '');
    if (document.activeElement !== el) el.value = String(get() ?? '');
  }
  upd();
  return { el, upd };
}
