// The arithmetic and bookkeeping of the scrolling lists (profiles, devices,
// thumbnails), apart from the DOM: how far a list scrolls to show a row,
// where the notch beside the selected profile sits, and which row element
// stands for which entry from one drawing to the next.
//
// Boxes are {top, height} in window coordinates; `view` is the visible part of
// a list (its client area, without border and scroll bar).

// The scroll offset that shows `row` whole while moving as little as
// possible: a row above the view comes to its top edge, one below to its
// bottom edge, one already shown stays. A row taller than the view shows its
// top, where its name is.
export function scrollToShow(scrollTop, view, row) {
  const above = view.top - row.top;
  if (above > 0) return scrollTop - above;
  const below = row.top + row.height - (view.top + view.height);
  if (below > 0) return scrollTop + Math.min(below, -above);
  return scrollTop;
}

// Half the notch's height: it is centred on the selected row.
export const NOTCH_HALF = 24;

// The notch's top relative to the left column, or null while it is hidden:
// without a selected row, or when the row's middle is scrolled out of view.
export function notchTop(view, row, columnTop) {
  if (!row) return null;
  const middle = row.top + row.height / 2;
  if (middle < view.top || middle > view.top + view.height) return null;
  return middle - columnTop - NOTCH_HALF;
}

// Row elements kept by entry: an entry drawn again gets the element (and the
// element id) it had, so the focus, the active descendant and what a screen
// reader follows stay on the same row while the list redraws. Entries no
// longer drawn lose theirs; ids are never handed out twice. A key given twice
// gets a second element of its own for the second place, kept by nobody.
export function keyedRows(prefix) {
  let rows = new Map();
  let serial = 0;
  return {
    // The elements for `keys` in that order; make(key, id) builds a new one.
    sync(keys, make) {
      const next = new Map();
      const out = keys.map((key) => {
        if (next.has(key)) return make(key, `${prefix}-${++serial}`);
        const el = rows.get(key) ?? make(key, `${prefix}-${++serial}`);
        next.set(key, el);
        return el;
      });
      rows = next;
      return out;
    },
    get: (key) => rows.get(key),
    // A new element, with a new id, for a row whose name changed: a screen
    // reader keeps the names it has read and is told of no change, so only a
    // row it has not met yet is read with its new name.
    renew(key, make) {
      const el = make(key, `${prefix}-${++serial}`);
      rows.set(key, el);
      return el;
    },
  };
}

// Makes `parent`'s children exactly `nodes`, in order, moving only what is
// out of place: a row that stays where it was is not taken out of the tree,
// also when rows before it go.
export function placeChildren(parent, nodes) {
  const keep = new Set(nodes);
  for (const child of [...parent.children]) if (!keep.has(child)) parent.removeChild(child);
  nodes.forEach((node, i) => {
    const at = parent.children[i];
    if (at !== node) parent.insertBefore(node, at ?? null);
  });
}
