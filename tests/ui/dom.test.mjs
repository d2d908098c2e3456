import { test } from 'node:test';
import assert from 'node:assert/strict';
import { numFmt, clamp } from '../../ui/js/dom.js';
import { setLang } from '../../ui/js/texts.js';

test('numbers read with the decimal mark of the language', () => {
  for (const [lang, n, want] of [
    ['de', 2.5, '2,5'], ['de', 300, '300'], ['de', -0.25, '-0,25'], ['de', null, ''],
    ['en', 2.5, '2.5'], ['en', 300, '300'], ['en', undefined, ''],
  ]) {
    setLang(lang);
    assert.equal(numFmt(n), want, `${lang} ${n}`);
  }
  setLang('de');
});

test('clamp keeps a value inside its limits', () => {
  assert.deepEqual([clamp(-1, 0, 10), clamp(5, 0, 10), clamp(11, 0, 10)], [0, 5, 10]);
});
