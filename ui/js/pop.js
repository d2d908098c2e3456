// The one drop-down list of the page, shared by every combo and the function
// search. Its owner keeps the keyboard focus the whole time; the list itself
// is never focused, so the owner routes the keys here (move, choose, close).
import { h } from './dom.js';
import { t } from './texts.js';
import { popPlace, stepIndex } from './control_math.js';

// Values are compared as text: stored settings may hold 300 where the option
// says "300".
export const sameValue = (a, b) => (a == null ? '' : String(a)) === (b == null ? '' : String(b));

let seq = 0;

function rowsOf(items) {
  if (!items.length) {
    return [h('.row.off', { role: 'option', 'aria-disabled': 'true', 'aria-selected': 'false', text: t('find_none') })];
  }
  return items.map((it, i) => h(`.row${it.off ? '.off' : ''}`, {
    role: 'option',
    id: `${pop.id}-${i}`,
    'aria-selected': 'false',
    'aria-disabled': it.off ? 'true' : null,
    // The two texts stand apart on screen; read together they need a comma
    // ("Resolution (ppi), Scan").
    'aria-label': it.s ? `${it.l ?? ''}, ${it.s}` : null,
  }, h('span', { text: String(it.l ?? '') }), it.s ? h('span.s', { text: String(it.s) }) : null));
}

function outsidePress(ev) {
  if (!pop.el) return;
  if (pop.el.contains(ev.target) || pop.owner?.contains?.(ev.target)) return;
  pop.close();
}

function outsideWheel(ev) {
  if (pop.el && !pop.el.contains(ev.target)) pop.close();
}

const onResize = () => pop.close();

export const pop = {
  el: null, // the list element while open
  owner: null, // the control that opened it and keeps the focus
  items: [], // {v, l, s, off}
  idx: -1, // the highlighted row, -1 for none
  pick: null,
  id: '',
  // Opened from typing (the function search): the highlight is shown but is
  // not yet the owner's active descendant. A reader (Orca over WebKitGTK)
  // moves its focus to the active row and takes the next letters typed as
  // its own navigation keys; the first arrow key hands the row over.
  typing: false,

  open(owner, items, current, pick, anchor = owner, { typing = false } = {}) {
    pop.close();
    pop.id = `pop${++seq}`;
    pop.typing = typing;
    pop.owner = owner;
    pop.items = items || [];
    pop.pick = pick;
    pop.idx = current == null ? -1 : pop.items.findIndex((it) => sameValue(it.v, current));
    const el = h('.pop', { role: 'listbox', id: pop.id }, rowsOf(pop.items));
    // A press on the list must not take the focus away from its owner.
    el.addEventListener('mousedown', (ev) => ev.preventDefault());
    el.addEventListener('mousemove', (ev) => {
      const i = rowIndex(ev.target);
      if (i >= 0 && i !== pop.idx && !pop.items[i].off) pop.hi(i);
    });
    el.addEventListener('click', (ev) => {
      const i = rowIndex(ev.target);
      if (i >= 0 && !pop.items[i].off) pop.choose(i);
    });
    pop.el = el;

    const r = anchor.getBoundingClientRect();
    el.style.left = `${r.left}px`;
    el.style.width = `${r.width}px`;
    el.style.top = `${r.bottom}px`;
    document.body.append(el);
    const place = popPlace(r, el.scrollHeight, window.innerHeight);
    el.style.top = `${place.top}px`;
    el.style.height = `${place.height}px`;
    el.classList.toggle('up', place.up);

    owner.classList.add('open');
    owner.setAttribute('aria-expanded', 'true');
    owner.setAttribute('aria-controls', pop.id);
    pop.hi(pop.idx);

    document.addEventListener('pointerdown', outsidePress, true);
    document.addEventListener('wheel', outsideWheel, { capture: true, passive: true });
    window.addEventListener('resize', onResize);
  },

  hi(i) {
    if (!pop.el) return;
    pop.idx = i >= 0 && i < pop.items.length ? i : -1;
    const rows = pop.items.length ? pop.el.children : [];
    for (let k = 0; k < rows.length; k++) {
      rows[k].classList.toggle('hi', k === pop.idx);
      rows[k].setAttribute('aria-selected', k === pop.idx ? 'true' : 'false');
    }
    if (pop.idx < 0) {
      pop.owner?.removeAttribute('aria-activedescendant');
      return;
    }
    const row = rows[pop.idx];
    if (pop.typing) pop.owner?.removeAttribute('aria-activedescendant');
    else pop.owner?.setAttribute('aria-activedescendant', row.id);
    // Rows sit directly in the list, which is their offset parent (it is fixed).
    const el = pop.el;
    if (row.offsetTop < el.scrollTop) el.scrollTop = row.offsetTop;
    else if (row.offsetTop + row.offsetHeight > el.scrollTop + el.clientHeight) {
      el.scrollTop = row.offsetTop + row.offsetHeight - el.clientHeight;
    }
  },

  move(step) {
    if (!pop.el) return;
    if (pop.typing) {
      pop.typing = false;
      // Into the list at the row already highlighted, which is then read.
      if (pop.idx >= 0) {
        pop.hi(pop.idx);
        return;
      }
    }
    const i = stepIndex(pop.items, pop.idx, step);
    if (i >= 0) pop.hi(i);
  },

  choose(i = pop.idx) {
    const item = pop.items[i];
    const pick = pop.pick;
    pop.close();
    if (item && !item.off && pick) pick(item.v);
  },

  close() {
    if (!pop.el) return;
    pop.el.remove();
    const owner = pop.owner;
    if (owner) {
      owner.classList.remove('open');
      owner.setAttribute('aria-expanded', 'false');
      owner.removeAttribute('aria-activedescendant');
      owner.removeAttribute('aria-controls');
    }
    pop.el = null;
    pop.owner = null;
    pop.items = [];
    pop.idx = -1;
    pop.pick = null;
    pop.typing = false;
    document.removeEventListener('pointerdown', outsidePress, true);
    document.removeEventListener('wheel', outsideWheel, { capture: true });
    window.removeEventListener('resize', onResize);
  },

  isFor(owner) {
    return !!pop.el && pop.owner === owner;
  },
};

function rowIndex(target) {
  const row = target?.closest?.('.row');
  if (!row || !pop.el || row.parentNode !== pop.el || !pop.items.length) return -1;
  return Array.prototype.indexOf.call(pop.el.children, row);
}
