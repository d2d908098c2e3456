// The list helpers that need the page: the visible part of a list and
// scrolling a row into it. Only the list itself scrolls, never the columns
// around it (they hide their overflow, but scrollIntoView would move them).
import { scrollToShow } from './list_math.js';

export function viewBox(list) {
  const r = list.getBoundingClientRect();
  return { top: r.top + list.clientTop, height: list.clientHeight };
}

export function showRow(list, row) {
  if (!list || !row) return;
  const r = row.getBoundingClientRect();
  list.scrollTop = scrollToShow(list.scrollTop, viewBox(list), { top: r.top, height: r.height });
}
