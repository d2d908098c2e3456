import test from 'node:test';
import assert from 'node:assert/strict';
import { scrollToShow, notchTop, keyedRows, placeChildren } from '../../ui/js/list_math.js';

// A list whose visible part starts at 200 and is 132 high (three rows of 44).
const view = { top: 200, height: 132 };

test('a row is scrolled into view as far as needed and no further', () => {
  for (const [what, row, want] of [
    ['fully shown: stays', { top: 244, height: 44 }, 500],
    ['at the top edge: stays', { top: 200, height: 44 }, 500],
    ['at the bottom edge: stays', { top: 288, height: 44 }, 500],
    ['partly above: its top comes to the top', { top: 180, height: 44 }, 480],
    ['far above', { top: -900, height: 44 }, -600],
    ['partly below: its bottom comes to the bottom', { top: 300, height: 44 }, 512],
    ['far below (End on twelve rows)', { top: 684, height: 44 }, 896],
    ['taller than the view: its top is shown', { top: 400, height: 300 }, 700],
  ]) {
    assert.equal(scrollToShow(500, view, row), want, what);
  }
});

test('the notch follows the middle of the selected row and hides outside the view', () => {
  const column = 72;
  for (const [what, row, want] of [
    ['no selected row', null, null],
    ['first row', { top: 200, height: 44 }, 200 + 22 - column - 24],
    ['half scrolled out at the top, middle still in', { top: 180, height: 44 }, 180 + 22 - column - 24],
    ['middle just above the view', { top: 177, height: 44 }, null],
    ['middle on the bottom edge', { top: 310, height: 44 }, 332 - column - 24],
    ['middle below the view', { top: 311, height: 44 }, null],
    ['scrolled far away', { top: 1200, height: 44 }, null],
  ]) {
    assert.equal(notchTop(view, row, column), want, what);
  }
});

test('an entry drawn again keeps its row element and id; dropped entries lose theirs', () => {
  const made = [];
  const rows = keyedRows('r');
  const make = (key, id) => {
    const el = { key, id };
    made.push(el);
    return el;
  };
  const a = {};
  const b = {};
  const c = {};
  const first = rows.sync([a, b], make);
  assert.deepEqual(first.map((el) => el.id), ['r-1', 'r-2']);
  const second = rows.sync([b, a, c], make);
  assert.equal(second[0], first[1], 'b keeps its element when it moves');
  assert.equal(second[1], first[0]);
  assert.equal(second[2].id, 'r-3');
  assert.equal(rows.get(c), second[2]);
  rows.sync([c], make);
  assert.equal(rows.get(a), undefined, 'a dropped entry is forgotten');
  const back = rows.sync([a, c], make);
  assert.notEqual(back[0], first[0], 'an entry that comes back gets a new element');
  assert.equal(back[0].id, 'r-4', 'ids are never handed out twice');
  const twice = rows.sync(['x', 'x'], make);
  assert.notEqual(twice[0], twice[1], 'a repeated key still gets two rows');
  assert.notEqual(twice[0].id, twice[1].id);
  assert.equal(rows.get('x'), twice[0]);
});

// Just enough of an element for placeChildren, counting every move.
function fakeParent(children) {
  const parent = {
    children: [...children],
    moves: 0,
    insertBefore(node, ref) {
      const at = this.children.indexOf(node);
      if (at >= 0) this.children.splice(at, 1);
      this.children.splice(ref ? this.children.indexOf(ref) : this.children.length, 0, node);
      this.moves += 1;
    },
    removeChild(node) {
      this.children.splice(this.children.indexOf(node), 1);
    },
  };
  return parent;
}

test('children are put in order, moving only what is out of place', () => {
  for (const [what, before, after, moves] of [
    ['unchanged', ['a', 'b', 'c'], ['a', 'b', 'c'], 0],
    ['one appended', ['a', 'b'], ['a', 'b', 'c'], 1],
    ['last removed', ['a', 'b', 'c'], ['a', 'b'], 0],
    ['first removed', ['a', 'b', 'c'], ['b', 'c'], 0],
    ['two swapped', ['a', 'b', 'c'], ['b', 'a', 'c'], 1],
    ['from empty', [], ['a', 'b'], 2],
    ['to empty', ['a', 'b'], [], 0],
    ['a message line replaced by rows', ['msg'], ['a', 'b'], 2],
    ['middle removed, end moved to the front', ['a', 'b', 'c', 'd'], ['d', 'a', 'c'], 1],
  ]) {
    const parent = fakeParent(before);
    placeChildren(parent, after);
    assert.deepEqual(parent.children, after, what);
    assert.equal(parent.moves, moves, `${what}: moves`);
  }
});

test('a renewed entry gets a new element and id, which later drawings keep', () => {
  const rows = keyedRows('r');
  const make = (key, id) => ({ key, id });
  const a = {};
  const [first] = rows.sync([a], make);
  const renewed = rows.renew(a, make);
  assert.notEqual(renewed, first);
  assert.equal(renewed.id, 'r-2');
  assert.equal(rows.get(a), renewed);
  assert.equal(rows.sync([a], make)[0], renewed);
});

