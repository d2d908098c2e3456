import { test } from 'node:test';
import assert from 'node:assert/strict';
import { recognitionAhead, pageKey } from '../../ui/js/ocr_ahead.js';

const flush = () => new Promise((r) => setImmediate(r));
const page = (id, more = {}) => ({ id, rot: 0, crop: null, adj: [0, 0], ...more });

// An engine whose jobs finish when the test says so.
function gated(parallel) {
  const jobs = [];
  const ahead = recognitionAhead({
    source: async (pg) => `img${pg.id}`,
    recognize: (image, langs) => new Promise((resolve, reject) => jobs.push({ image, langs, resolve, reject })),
    parallel: () => parallel,
    log: () => {},
  });
  return { jobs, ahead };
}

test('pages are recognised ahead in their order, never more at once than there are workers', async () => {
  const { jobs, ahead } = gated(2);
  ahead.ahead([page(1), page(2), page(3)], 'deu+eng');
  ahead.ahead([page(2), page(4)], 'deu+eng');
  await flush();
  assert.deepEqual(jobs.map((j) => j.image), ['img1', 'img2']);
  const running = ahead.known(page(1), 'deu+eng');
  assert.ok(running, 'a running job is known');
  jobs[0].resolve({ words: ['a'] });
  assert.deepEqual(await running, { words: ['a'] });
  await flush();
  assert.deepEqual(jobs.map((j) => j.image), ['img1', 'img2', 'img3'], 'a page queued twice runs once');
  // A save begins: what has not started is its own.
  ahead.hold();
  jobs[1].resolve({});
  jobs[2].resolve({});
  await flush();
  assert.equal(jobs.length, 3);
  assert.equal(ahead.known(page(4), 'deu+eng'), undefined);
});

test('a result belongs to the page as edited and to the languages; a failure is forgotten', async () => {
  const { jobs, ahead } = gated(4);
  ahead.ahead([page(1), page(2)], 'deu');
  await flush();
  jobs[0].resolve({ words: [] });
  jobs[1].reject(new Error('trapped'));
  await flush();
  assert.ok(ahead.known(page(1), 'deu'));
  assert.equal(ahead.known(page(2), 'deu'), undefined, 'the save recognises a failed page itself');
  for (const other of [[page(1, { rot: 90 }), 'deu'], [page(1, { crop: [0, 0, 0.5, 1] }), 'deu'], [page(1, { adj: [5, 0] }), 'deu'], [page(1), 'deu+eng']]) {
    assert.equal(ahead.known(...other), undefined, pageKey(...other));
  }
  ahead.keep(page(2, { rot: 180 }), 'deu', { words: ['kept'] });
  assert.deepEqual(await ahead.known(page(2, { rot: 180 }), 'deu'), { words: ['kept'] });
  ahead.forget();
  assert.equal(ahead.known(page(1), 'deu'), undefined);
});
