import test from 'node:test';
import assert from 'node:assert/strict';
import { EVENTS, changed, emit, wire } from '../../ui/js/consequences.js';

// Wires every event to a recorder and answers the names in the order run.
function recording() {
  const ran = [];
  wire(Object.fromEntries(EVENTS.map((name) => [name, (...args) => ran.push(args.length ? [name, ...args] : name)])));
  return ran;
}

test('a change of a profile key saves, refreshes, then runs what the key is followed by', () => {
  for (const [key, after] of [
    ['file_type', ['profiles', 'ocr']],
    ['send_to', ['profiles']],
    ['name', ['profiles']],
    ['icon', ['profiles']],
    ['split', ['pages']],
    ['split_pages', ['pages']],
    ['ocr_langs', ['ocr']],
    ['folder', []],
    ['stamp.text', []],
    // Keys that an object has of its own accord are keys like any other.
    ['constructor', []],
    ['__proto__', []],
  ]) {
    const ran = recording();
    changed(key);
    assert.deepEqual(ran, ['save', 'refresh', ...after], key);
  }
});

test('an event runs its own handler only, without arguments; an unknown name is an error', () => {
  const ran = recording();
  emit('footer');
  emit('openDestinations');
  assert.deepEqual(ran, ['footer', 'openDestinations']);
  assert.throws(() => emit('footers'), /unknown event footers/);
});

test('the wiring takes every event and no other', () => {
  const all = Object.fromEntries(EVENTS.map((name) => [name, () => {}]));
  const { footer, ...withoutFooter } = all;
  assert.equal(typeof footer, 'function');
  assert.throws(() => wire(withoutFooter), /missing footer; unknown -/);
  assert.throws(() => wire({ ...all, redraw: () => {} }), /missing -; unknown redraw/);
  assert.throws(() => wire({ ...all, pages: 'renderPages' }), /missing pages/);
  // A refused wiring leaves the one before in place.
  const ran = recording();
  assert.throws(() => wire({}));
  changed('split');
  assert.deepEqual(ran, ['save', 'refresh', 'pages']);
});
