import test from 'node:test';
import assert from 'node:assert/strict';
import {
  isFull, turnRot, turnCrop, applyBox, splitCrops, tidySeparators, removeEntries, autoBreaks, sizeText,
  counterText, selected, pickAt, keyIndex, moveBlock, dropIndex, dropMarkRect, footerDisabled,
  canAddSep, fitWidth, spanBox, moveBox, resizeBox, settleBox, zoomStep, counterCentre,
} from '../../ui/js/viewer_math.js';

const near = (actual, expected, what) => {
  assert.equal(actual.length, expected.length, what);
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-9, `${what}: ${actual} vs ${expected}`));
};
const page = (extra = {}) => ({ id: 1, w: 2480, h: 3508, dpi: 300, rot: 0, crop: null, del: false, ...extra });
const sep = () => ({ sep: true });

test('a crop turns with the page and back', () => {
  near(turnCrop([0.1, 0.2, 0.3, 0.4], 90), [0.4, 0.1, 0.4, 0.3], 'clockwise');
  near(turnCrop(turnCrop([0.1, 0.2, 0.3, 0.4], 90), -90), [0.1, 0.2, 0.3, 0.4], 'and back');
  near(turnCrop([0.1, 0.2, 0.3, 0.4], -90), [0.2, 0.6, 0.4, 0.3], 'counter-clockwise');
  let c = [0.1, 0.2, 0.3, 0.4];
  for (let k = 0; k < 4; k++) c = turnCrop(c, 90);
  near(c, [0.1, 0.2, 0.3, 0.4], 'four quarter turns');
  assert.equal(turnCrop(null, 90), null);
  for (const [rot, d, expected] of [[0, 90, 90], [270, 90, 0], [0, -90, 270], [90, -90, 0], [180, 90, 270]]) {
    assert.equal(turnRot(rot, d), expected, `${rot} ${d}`);
  }
});

test('crop boxes, splits and the full-image tolerance', () => {
  near(applyBox([0.2, 0.2, 0.6, 0.6], { x: 0.5, y: 0, w: 0.5, h: 1 }), [0.5, 0.2, 0.3, 0.6], 'box on crop');
  near(applyBox(null, { x: 0.25, y: 0.5, w: 0.5, h: 0.5 }), [0.25, 0.5, 0.5, 0.5], 'box on an uncropped page');
  assert.equal(applyBox([0.2, 0.2, 0.6, 0.6], { x: 0.001, y: 0, w: 0.998, h: 0.999 }), null, 'nearly full box');
  const [left, right] = splitCrops([0, 0, 0.5, 1]);
  near(left, [0, 0, 0.25, 1], 'left half');
  near(right, [0.25, 0, 0.25, 1], 'right half');
  near(splitCrops(null)[1], [0.5, 0, 0.5, 1], 'uncropped page');
  for (const [box, full] of [
    [null, true], [{ x: 0, y: 0, w: 1, h: 1 }, true], [[0.0019, 0.001, 0.9961, 0.997], true],
    [[0.002, 0, 1, 1], false], [{ x: 0, y: 0, w: 0.996, h: 1 }, false],
  ]) assert.equal(isFull(box), full, JSON.stringify(box));
});

test('separators never stand first, last or twice in a row', () => {
  const p1 = page({ id: 1 });
  const p2 = page({ id: 2 });
  const [s1, s2, s3] = [sep(), sep(), sep()];
  for (const [list, kept, cur, curAfter] of [
    [[p1, s1, s2], [p1], 0, 0],
    [[s1, p1, s2, s3, p2], [p1, s2, p2], 4, 2],
    [[s1, p1, s2, s3, p2], [p1, s2, p2], 3, 0], // the current separator went: the first entry
    [[s1, s2], [], 1, -1],
    [[p1, s1, p2], [p1, s1, p2], -1, -1],
  ]) {
    const r = tidySeparators(list, cur, new Set(list));
    assert.deepEqual(r.pages, kept);
    assert.equal(r.cur, curAfter);
    assert.deepEqual([...r.picked], kept, 'removed entries leave the selection');
  }
});

test('removing the current entry makes its successor current', () => {
  const [a, s, b] = [page(), sep(), page()];
  assert.deepEqual(removeEntries([a, s, b], 1, new Set([s]), new Set([s])), { pages: [a, b], cur: 1, picked: new Set() });
  assert.equal(removeEntries([a, b, s], 2, new Set(), new Set([s])).cur, 1);
  assert.equal(removeEntries([a, s, b], 2, new Set(), new Set([s])).cur, 1);
});

test('automatic boundaries follow split_pages and skip deleted pages', () => {
  const five = [page(), page(), page({ del: true }), page(), page()];
  assert.deepEqual([...autoBreaks(five, { split: 'pages', split_pages: 2 })], [five[3]]);
  const s = sep();
  const withSep = [page(), s, page(), page(), page()];
  assert.deepEqual([...autoBreaks(withSep, { split: 'pages', split_pages: 2 })], [withSep[4]], 'a separator restarts the count');
  for (const profile of [{ split: 'none', split_pages: 2 }, { split: 'pages', split_pages: 0 }, { split: 'pages' }, null]) {
    assert.equal(autoBreaks(five, profile).size, 0, JSON.stringify(profile));
  }
});

test('the size text in inches or centimetres', () => {
  for (const [extra, lang, text] of [
    [{}, 'en', '8.27  x  11.69'],
    [{}, 'de', '21,00  x  29,70'],
    [{ rot: 90 }, 'en', '11.69  x  8.27'],
    [{ rot: 270 }, 'de', '29,70  x  21,00'],
    [{ rot: 180 }, 'en', '8.27  x  11.69'],
    [{ crop: [0, 0, 0.5, 1] }, 'en', '4.13  x  11.69'],
    [{ rot: 90, crop: [0, 0, 0.5, 1] }, 'en', '5.85  x  8.27'],
    [{ dpi: 0 }, 'en', ''],
    [{ w: 0 }, 'de', ''],
  ]) assert.equal(sizeText(page(extra), lang), text, JSON.stringify(extra));
});

test('the counter over the page items', () => {
  const [a, s, b, c] = [page(), sep(), page(), page()];
  for (const [list, cur, text] of [
    [[a, b, c], 0, '1/3'], [[a, s, b, c], 1, '2/3'], [[a, s, b, c], 3, '3/3'], [[a, b], -1, '1/2'],
    [[], -1, ''], [[s], 0, ''],
  ]) assert.equal(counterText(list, cur), text, `${cur}`);
});

test('the counter keeps 49.6 % of the footer until the tools or the buttons reach it', () => {
  const at = (width, left, right, text = 30) => counterCentre({ width, left, right, text, gap: 16 });
  for (const [what, got, want] of [
    ['room on both sides', at(1174, 182, 700), 1174 * 0.496],
    ['home of the default window: no tools', at(1174, 0, 900), 1174 * 0.496],
    ['buttons start left of the middle', at(1000, 182, 490), 490 - 16 - 15],
    ['the zoom box reaches past the middle', at(1000, 540, 900), 540 + 16 + 15],
    ['exactly the room it needs', at(1000, 400, 462), 431],
    ['too little room: the middle of it', at(1000, 400, 440), 420],
  ]) assert.ok(Math.abs(got - want) < 1e-9, `${what}: ${got} vs ${want}`);
});

test('selection by press and by key', () => {
  const list = [page(), page(), sep(), page(), page()];
  const st = { pages: list, anchor: 1, picked: new Set([list[1]]) };
  const names = (set) => list.map((e, i) => (set.has(e) ? i : null)).filter((i) => i !== null);
  for (const [i, mods, picked, anchor] of [
    [3, { shift: true }, [1, 2, 3], 1],
    [0, { shift: true }, [0, 1], 1],
    [3, { ctrl: true }, [1, 3], 3],
    [1, { ctrl: true }, [], 1],
    [4, {}, [4], 4],
    [1, { right: true }, [1], 1],
    [4, { right: true }, [4], 4],
    [1, { keep: true }, [1], 1],
  ]) {
    const r = pickAt(st, i, mods);
    assert.deepEqual(names(r.picked), picked, `${i} ${JSON.stringify(mods)}`);
    assert.equal(r.anchor, anchor);
    assert.equal(r.cur, i);
  }
  assert.deepEqual(names(pickAt({ ...st, anchor: -1 }, 3, { shift: true }).picked), [3], 'Shift without an anchor');
  assert.deepEqual(selected(list, 3, new Set([list[4], list[0]])), [list[0], list[4]], 'in list order');
  assert.deepEqual(selected(list, 3, new Set()), [list[3]]);
  assert.deepEqual(selected(list, -1, new Set()), []);
  for (const [key, cur, cols, to] of [
    ['ArrowUp', 5, 4, 1], ['ArrowUp', 2, 4, 0], ['ArrowDown', 5, 4, 8], ['ArrowDown', 7, 4, 8],
    ['ArrowDown', 3, 1, 4], ['ArrowLeft', 0, 4, 0], ['ArrowRight', -1, 4, 0], ['Home', 6, 4, 0],
    ['End', 0, 4, 8], ['Delete', 3, 4, null],
  ]) assert.equal(keyIndex(key, cur, 9, cols), to, `${key} from ${cur}`);
});

test('dragging moves the selection as one block', () => {
  const [a, b, c, d, e] = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id }));
  const ids = (list) => list && list.map((x) => x.id).join('');
  for (const [block, target, order] of [
    [[a, c, d], 5, 'beacd'], // three picked pages after the last entry, in list order
    [[e, a], 2, 'baecd'],
    [[b, c], 1, null], [[b, c], 2, null], [[b, c], 3, null], // onto their own place
    [[a], 0, null], [[e], 5, null], [[d], 0, 'dabce'], [[], 3, null],
  ]) assert.equal(ids(moveBlock([a, b, c, d, e], block, target)), order, `${ids(block)} to ${target}`);
  const cell = { left: 100, top: 50, width: 143, height: 166 };
  for (const [x, y, strip, index] of [[150, 60, false, 3], [172, 60, false, 4], [240, 60, false, 4], [110, 132, true, 3], [110, 133, true, 4]]) {
    assert.equal(dropIndex(3, cell, x, y, strip).index, index, `${x},${y} strip ${strip}`);
  }
  assert.deepEqual(dropMarkRect(cell, true, false), { left: 242, top: 70, width: 3, height: 126 });
  assert.deepEqual(dropMarkRect(cell, false, true), { left: 120, top: 49, width: 103, height: 3 });
});

test('footer enabling', () => {
  const [a, s, b] = [page(), sep(), page()];
  const dis = (over) => footerDisabled({ busy: false, sub: false, pages: [a, s, b], cur: 0, ...over });
  assert.deepEqual(dis({}), {
    scan: false, quit: false, newProfile: false, back: false, save: false, morePages: false, delPage: false, addSep: true, device: false,
  });
  assert.deepEqual(dis({ busy: true }), {
    scan: true, quit: false, newProfile: true, back: true, save: true, morePages: true, delPage: true, addSep: true, device: true,
  });
  assert.deepEqual(dis({ sub: true }), {
    scan: true, quit: true, newProfile: true, back: true, save: true, morePages: true, delPage: true, addSep: true, device: false,
  });
  assert.equal(dis({ pages: [page({ del: true }), s, page({ del: true })] }).save, true, 'every page marked for deletion');
  assert.equal(dis({ cur: -1 }).delPage, true);
  for (const [list, cur, ok] of [[[a, b], 1, true], [[a, b], 0, false], [[a, s, b], 2, false], [[a, s, b], 1, false], [[a, b], -1, false]]) {
    assert.equal(canAddSep(list, cur), ok, `${list.length} ${cur}`);
  }
});

test('stage fitting, zoom steps and crop gestures', () => {
  assert.equal(fitWidth(652, 583, 0.7), 350);
  assert.equal(fitWidth(300, 1000, 2), 248);
  assert.equal(fitWidth(60, 90, 1), 40);
  assert.deepEqual([zoomStep(1, -0.25), zoomStep(3.9, 0.25), zoomStep(2, 0.25)], [1, 4, 2.25]);
  const box = (b) => [b.x, b.y, b.w, b.h];
  near(box(spanBox({ x: 0.8, y: 0.9 }, { x: 0.2, y: 1.3 })), [0.2, 0.9, 0.6, 0.1], 'span, clamped to the image');
  near(box(moveBox({ x: 0.5, y: 0.5, w: 0.4, h: 0.4 }, { x: 0.6, y: 0.6 }, { x: 0.9, y: 0.2 })), [0.6, 0.1, 0.4, 0.4], 'move stays inside');
  near(box(resizeBox({ x: 0.2, y: 0.2, w: 0.4, h: 0.4 }, 'nw', { x: 0.9, y: -1 })), [0.59, 0, 0.01, 0.6], 'an edge stops before its opposite');
  near(box(resizeBox({ x: 0.2, y: 0.2, w: 0.4, h: 0.4 }, 'e', { x: 0.7, y: 0.9 })), [0.2, 0.2, 0.5, 0.4], 'e moves only the right edge');
  near(box(resizeBox({ x: 0.2, y: 0.2, w: 0.4, h: 0.4 }, 'se', { x: 1.5, y: 0.1 })), [0.2, 0.2, 0.8, 0.01], 'se');
  assert.deepEqual(settleBox({ x: 0.3, y: 0.3, w: 0.005, h: 0.5 }), { x: 0, y: 0, w: 1, h: 1 });
});
