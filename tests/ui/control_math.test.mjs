import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  putValue, parseTyped, knobPos, sliderValueAt, sliderKey, popPlace, POP_MAX,
  stepIndex, firstEnabled, lastEnabled, jumpIndex, menuPlace,
} from '../../ui/js/control_math.js';

// What a number field stores when the user types a text and leaves the field:
// null means the field shows its old value again.
const typed = (text, limits) => {
  const v = parseTyped(text);
  return v === null ? null : putValue(v, limits);
};

test('typed numbers are read, put on the step grid and kept inside the limits', () => {
  for (const [text, limits, want] of [
    ['3,75', { min: 0, max: 10, step: 0.5 }, 4], // 7.5 steps round up to 8
    ['3.74', { min: 0, max: 10, step: 0.5 }, 3.5],
    ['-7', { min: 0, max: 10, step: 1 }, 0],
    ['250', { min: 0, max: 100, step: 1 }, 100],
    ['12 mm', { min: 0, max: 100, step: 1 }, 12],
    ['0,1', { min: 0, max: 1, step: 0.01 }, 0.1],
    ['0,07', { min: 0, max: 1, step: 0.01 }, 0.07],
    ['1,5,5', { min: 0, max: 10, step: 0.5 }, 1.5], // only the first comma is a decimal point
    [' 8', { min: 0, max: 10, step: 1 }, 8],
    ['abc', { min: 0, max: 10, step: 1 }, null],
    ['', { min: 0, max: 10, step: 1 }, null],
    ['mm 12', { min: 0, max: 100, step: 1 }, null],
    ['Infinity', { min: 0, max: 100, step: 1 }, null],
  ]) {
    assert.equal(typed(text, limits), want, text);
  }
});

test('putting a value never yields more than two decimals or a non-number', () => {
  assert.equal(putValue(0.1 + 0.2, { min: 0, max: 1, step: 0.1 }), 0.3);
  assert.equal(putValue(2.345678, { min: 0, max: 10, step: 0.001 }), 2.35);
  assert.equal(putValue(NaN, { min: 0, max: 10 }), null);
  assert.equal(putValue(5, { min: 0, max: 10, step: 0 }), 5); // a broken step falls back to 1
});

test('the slider knob and the value under the pointer', () => {
  // track from x = 100, 224 wide: the knob runs from 112 to 312 (200 pixels)
  const limits = { min: -50, max: 50, step: 1 };
  for (const [x, want] of [
    [112, -50], [312, 50], [212, 0], [213.1, 1], [0, -50], [5000, 50], [162, -25],
  ]) {
    assert.equal(sliderValueAt(x, 100, 224, limits), want, `x ${x}`);
  }
  assert.equal(sliderValueAt(150, 100, 224, { min: 0, max: 1, step: 0.05 }), 0.2);
  for (const [value, want] of [[-50, 12], [50, 212], [0, 112], [-80, 12], [999, 212]]) {
    assert.equal(knobPos(value, -50, 50, 224), want, `value ${value}`);
  }
  assert.equal(knobPos(3, 5, 5, 224), 12); // no range: the knob rests at the left
});

test('slider keys move by steps and stop at the limits', () => {
  const limits = { min: 0, max: 100, step: 5 };
  for (const [key, value, want] of [
    ['ArrowRight', 50, 55], ['ArrowUp', 50, 55], ['ArrowLeft', 50, 45], ['ArrowDown', 50, 45],
    ['PageUp', 50, 100], ['PageDown', 30, 0], ['PageUp', 20, 70],
    ['Home', 50, 0], ['End', 50, 100], ['ArrowRight', 100, 100], ['ArrowLeft', 2, 0],
    ['a', 50, null], ['Enter', 50, null],
  ]) {
    assert.equal(sliderKey(key, value, limits), want, `${key} from ${value}`);
  }
  assert.equal(sliderKey('ArrowUp', 0.2, { min: 0, max: 1, step: 0.1 }), 0.3);
});

test('the drop-down opens below unless it fits better above', () => {
  const rows = (n) => n * 19;
  for (const [name, anchor, content, win, want] of [
    ['short list under a high anchor', { top: 100, bottom: 128 }, rows(5), 800, { up: false, top: 128, height: 97 }],
    ['30 options near the bottom', { top: 700, bottom: 728 }, rows(30), 800, { up: true, top: 242, height: POP_MAX }],
    ['30 options with little room on both sides', { top: 200, bottom: 228 }, rows(30), 440, { up: false, top: 228, height: 206 }],
    ['upwards but capped by the room above', { top: 306, bottom: 334 }, rows(30), 400, { up: true, top: 6, height: 300 }],
    ['does not fit below, but below is roomier', { top: 50, bottom: 78 }, rows(30), 300, { up: false, top: 78, height: 216 }],
  ]) {
    assert.deepEqual(popPlace(anchor, content, win), want, name);
  }
  assert.equal(POP_MAX, 458);
});

const rows = (pattern) => [...pattern].map((c, i) => ({ v: i, l: `r${i}`, off: c === 'x' }));

test('the highlight moves among enabled rows and stops at the ends', () => {
  const items = rows('x.x..x.x'); // enabled: 1, 3, 4, 6
  for (const [cur, step, want] of [
    [-1, 1, 1], [-1, -1, 6], [-1, 10, 1], [-1, -10, 6],
    [1, 1, 3], [3, 1, 4], [4, 1, 6], [6, 1, 6],
    [6, -1, 4], [1, -1, 1],
    [1, 10, 6], [6, -10, 1], [3, 999, 6], [4, -999, 1],
    [2, 1, 3], [2, -1, 1], // from a disabled row (a stored value may be one)
    [0, 1, 1], [0, -1, 1], [7, 1, 6], [7, -1, 6],
  ]) {
    assert.equal(stepIndex(items, cur, step), want, `from ${cur} by ${step}`);
  }
  assert.equal(stepIndex(rows('xxx'), -1, 1), -1);
  assert.equal(stepIndex([], 0, 1), -1);
  assert.equal(firstEnabled(items), 1);
  assert.equal(lastEnabled(items), 6);
  assert.equal(lastEnabled(rows('xx')), -1);
});

test('a typed letter jumps to the next enabled option with wrap-around', () => {
  const items = [
    { v: 'a4', l: 'A4' }, { v: 'a5', l: 'A5' }, { v: 'b5', l: 'B5', off: true },
    { v: 'letter', l: 'Letter' }, { v: 'legal', l: 'Legal' }, { v: 'b4', l: 'B4' },
  ];
  for (const [after, ch, want] of [
    [-1, 'a', 0], [0, 'a', 1], [1, 'A', 0], // wraps around, ignores case
    [-1, 'b', 5], [3, 'l', 4], [4, 'l', 3], [3, 'L', 4],
    [5, 'b', 5], // the only match is the current row itself
    [-1, 'z', -1], [2, 'a', 0],
  ]) {
    assert.equal(jumpIndex(items, after, ch), want, `after ${after} with ${ch}`);
  }
  assert.equal(jumpIndex([], -1, 'a'), -1);
});

test('the context menu stays inside the window', () => {
  for (const [x, y, want] of [
    [100, 100, { left: 100, top: 100 }],
    [950, 100, { left: 806, top: 100 }], // 1000 - 190 - 4
    [100, 600, { left: 100, top: 480 }], // would end below 640 - 4: opens above the pointer
    [100, 60, { left: 100, top: 60 }],
  ]) {
    assert.deepEqual(menuPlace(x, y, 190, 120, 1000, 640), want, `at ${x},${y}`);
  }
  assert.deepEqual(menuPlace(10, 100, 190, 600, 1000, 640), { left: 10, top: 4 }); // taller than the room above
});
