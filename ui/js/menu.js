// The context menu: one at a time, placed at the pointer, driven by the
// pointer or by keys. While it is open it takes every key before any control
// sees it, so a focused list behind it does not move its selection as well.
// It holds the focus itself, its highlighted row as the active descendant, so
// a screen reader follows it; closing gives the focus back where it was.
import { h } from './dom.js';
import { menuPlace, stepIndex } from './control_math.js';

let cur = null; // {el, rows, items, idx, back}
let seq = 0;

// entries: {label, run, off} or "-" for a separator.
export function menu(x, y, entries) {
  closeMenu();
  const back = document.activeElement;
  const id = `menu${++seq}`;
  const items = [];
  const rows = [];
  const el = h('.menu', { role: 'menu', id, tabIndex: -1 });
  for (const e of entries || []) {
    if (e === '-') {
      el.append(h('.msep', { role: 'separator' }));
      continue;
    }
    const i = items.length;
    const row = h(`.mi${e.off ? '.off' : ''}`, {
      role: 'menuitem', id: `${id}-${i}`, 'aria-disabled': e.off ? 'true' : null, text: String(e.label ?? ''),
    });
    row.addEventListener('mousemove', () => {
      if (cur && cur.idx !== i) hi(i);
    });
    row.addEventListener('click', () => run(i));
    items.push({ ...e, off: !!e.off });
    rows.push(row);
    el.append(row);
  }
  // Pressing on the menu keeps the focus where it was.
  el.addEventListener('mousedown', (ev) => ev.preventDefault());
  cur = { el, rows, items, idx: -1, back };

  el.style.left = `${x}px`;
  el.style.top = `${y}px`;
  document.body.append(el);
  const place = menuPlace(x, y, el.offsetWidth, el.offsetHeight, window.innerWidth, window.innerHeight);
  el.style.left = `${place.left}px`;
  el.style.top = `${place.top}px`;
  el.focus({ preventScroll: true });

  document.addEventListener('pointerdown', outsidePress, true);
  window.addEventListener('keydown', keyFirst, true);
}

export function closeMenu() {
  if (!cur) return;
  const { el, back } = cur;
  // Only a menu that still has the focus gives it back: where something else
  // has taken it meanwhile, that choice stands.
  const focused = el.contains(document.activeElement);
  el.remove();
  cur = null;
  document.removeEventListener('pointerdown', outsidePress, true);
  window.removeEventListener('keydown', keyFirst, true);
  if (focused && back?.isConnected && back !== document.body) back.focus({ preventScroll: true });
}

export const menuOpen = () => !!cur;

// Every key belongs to the open menu; the web view's own action of the key is
// suppressed. Returns true while a menu was open.
export function menuKey(ev) {
  if (!cur) return false;
  ev.preventDefault();
  const k = ev.key;
  if (k === 'ArrowDown' || k === 'ArrowUp') {
    const i = stepIndex(cur.items, cur.idx, k === 'ArrowDown' ? 1 : -1);
    if (i >= 0) hi(i);
  } else if (k === 'Enter') {
    if (cur.idx >= 0) run(cur.idx);
  } else if (k === 'Escape' || k === 'Tab') {
    closeMenu();
  }
  return true;
}

function keyFirst(ev) {
  if (!cur) return;
  ev.stopPropagation();
  menuKey(ev);
}

function hi(i) {
  cur.idx = i;
  cur.rows.forEach((row, k) => row.classList.toggle('hi', k === i));
  if (i >= 0) cur.el.setAttribute('aria-activedescendant', cur.rows[i].id);
  else cur.el.removeAttribute('aria-activedescendant');
}

function run(i) {
  const item = cur?.items[i];
  if (!item || item.off) return;
  closeMenu();
  item.run?.();
}

function outsidePress(ev) {
  if (cur && !cur.el.contains(ev.target)) closeMenu();
}
