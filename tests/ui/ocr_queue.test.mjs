// The OCR glue evaluated as the page evaluates it, a classic script, with a
// fake window: a fake engine library whose recognitions finish when the test
// says so, a fake image decoder and a fake host.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const SOURCE = fs.readFileSync(new URL('../../ui/ocr.js', import.meta.url), 'utf8');
const flush = () => new Promise((r) => setImmediate(r));
// Objects made inside the sandbox have its prototypes.
const plain = (x) => JSON.parse(JSON.stringify(x));

function load(threads, { failStarts = 0 } = {}) {
  const log = [];
  const jobs = [];
  let made = 0;
  const Tesseract = {
    async createWorker(langs, oem, options) {
      if (failStarts > 0) {
        failStarts -= 1;
        throw new Error('no core');
      }
      const worker = {
        n: ++made,
        options,
        langs,
        reinitialize: async (l, o) => { log.push(['reinit', worker.n, l, o]); worker.langs = l; },
        setParameters: async (params) => { log.push(['params', worker.n, params.tessedit_pageseg_mode]); },
        recognize: (image, opts, output) => new Promise((resolve, reject) => {
          log.push(['recognize', worker.n, image, worker.langs]);
          jobs.push({ worker, image, output, resolve, reject });
        }),
        terminate: async () => { log.push(['terminate', worker.n]); },
      };
      log.push(['create', worker.n, langs, oem, options.langPath]);
      return worker;
    },
  };
  class Image {
    set src(v) { this.url = v; }
    async decode() { this.naturalWidth = 100; this.naturalHeight = 50; }
  }
  const window = {
    navigator: threads === undefined ? {} : { hardwareConcurrency: threads },
    document: { baseURI: 'app://localhost/index.html' },
    Tesseract,
    Image,
    vellobar: {
      core: {
        invoke: async (cmd) => {
          log.push(['invoke', cmd]);
          return { dir: '/data/tess data', installed: [], available: [] };
        },
        convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
      },
    },
  };
  vm.runInNewContext(SOURCE, { window, URL, console });
  const ocr = window.VellobarOCR;
  // Finishes the oldest unfinished recognition of the image with one word per text.
  const finish = (image, texts = ['word']) => {
    const job = jobs.find((j) => j.image === image && !j.done);
    job.done = true;
    job.resolve({
      jobId: 'x',
      data: { blocks: [{ paragraphs: [{ lines: [{ words: texts.map((text, i) => ({ text, confidence: 90, bbox: { x0: i, y0: 2, x1: i + 10, y1: 7 } })) }] }] }] },
    });
  };
  return { ocr, log, jobs, finish, workerOf: (image) => jobs.find((j) => j.image === image)?.worker.n };
}

test('the pool has one worker less than the hardware threads, between 1 and 8', () => {
  for (const [threads, parallel] of [[1, 1], [2, 1], [4, 3], [16, 8], [undefined, 1]]) {
    assert.equal(load(threads).ocr.parallel, parallel, String(threads));
  }
});

test('jobs go to the slot with the fewest pending jobs, the first on a tie', async () => {
  const { ocr, finish, workerOf, jobs } = load(4);
  const results = ['a', 'b', 'c', 'd', 'e'].map((image) => ocr.recognize(image, 'deu'));
  await flush();
  assert.deepEqual(jobs.map((j) => j.image), ['a', 'b', 'c']);
  finish('a');
  await flush();
  assert.equal(workerOf('d'), workerOf('a'));
  finish('b');
  await flush();
  assert.equal(workerOf('e'), workerOf('b'));
  assert.deepEqual([workerOf('a'), workerOf('b'), workerOf('c')], [1, 2, 3]);
  finish('d');
  await flush();
  // Slot 1 is free while slots 2 and 3 have one job each.
  const f = ocr.recognize('f', 'deu');
  await flush();
  assert.equal(workerOf('f'), 1);
  finish('c');
  finish('e');
  finish('f');
  const answers = await Promise.all([...results, f]);
  assert.deepEqual(plain(answers[0]), { width: 100, height: 50, words: [{ text: 'word', x: 0, y: 2, w: 10, h: 5, conf: 90 }] });
});

test('a language change re-initialises the worker; a model location change replaces it', async () => {
  const { ocr, finish, log } = load(2);
  const one = ocr.recognize('p1', 'deu');
  await flush();
  finish('p1');
  await one;
  const two = ocr.recognize('p2', 'deu+eng');
  await flush();
  finish('p2');
  await two;
  const three = ocr.recognize('p3', 'fra');
  await flush();
  finish('p3');
  await three;
  const four = ocr.recognize('p4');
  await flush();
  finish('p4');
  await four;
  assert.deepEqual(log.filter(([kind]) => kind !== 'params'), [
    ['create', 1, 'deu', 1, 'app://localhost/vendor/tessdata'],
    ['recognize', 1, 'p1', 'deu'],
    ['reinit', 1, 'deu+eng', 1],
    ['recognize', 1, 'p2', 'deu+eng'],
    ['invoke', 'ocr_langs'],
    ['terminate', 1],
    ['create', 2, 'fra', 1, 'asset://localhost/%2Fdata%2Ftess%20data'],
    ['recognize', 2, 'p3', 'fra'],
    ['terminate', 2],
    ['create', 3, 'deu+eng', 1, 'app://localhost/vendor/tessdata'],
    ['recognize', 3, 'p4', 'deu+eng'],
  ]);
  // Automatic page segmentation after every start and re-initialisation.
  assert.deepEqual(log.filter(([kind]) => kind === 'params').map(([, n, psm]) => [n, psm]), [[1, '3'], [1, '3'], [2, '3'], [3, '3']]);
  const options = (await (async () => { const l = load(2); l.ocr.recognize('x', 'deu'); await flush(); return l.jobs[0]; })());
  assert.equal(options.worker.options.workerBlobURL, false);
  assert.equal(options.worker.options.cacheMethod, 'none');
  assert.equal(options.worker.options.workerPath, 'app://localhost/vendor/tesseract/worker.min.js');
  assert.equal(options.worker.options.corePath, 'app://localhost/vendor/tesseract/core');
  assert.deepEqual(plain(options.output), { blocks: true, text: false });
});

test('blank words are dropped and words keep the reading order', async () => {
  const { ocr, finish } = load(2);
  const job = ocr.recognize('p', 'eng');
  await flush();
  finish('p', ['  One ', '   ', '', 'two']);
  const { words } = await job;
  assert.deepEqual(plain(words).map((w) => [w.text, w.x]), [['One', 0], ['two', 3]]);
});

test('terminate ends the workers only after the queued jobs have settled', async () => {
  const { ocr, finish, log } = load(3);
  const jobs = ['a', 'b', 'c'].map((image) => ocr.recognize(image, 'deu'));
  await flush();
  let ended = false;
  const end = ocr.terminate().then(() => { ended = true; });
  finish('a');
  finish('b');
  await flush();
  // Slot 2 is idle, but c still runs on slot 1.
  assert.equal(ended, false);
  assert.deepEqual(log.filter(([kind]) => kind === 'terminate'), []);
  finish('c');
  await end;
  await Promise.all(jobs);
  assert.deepEqual(log.filter(([kind]) => kind === 'terminate').map(([, n]) => n).sort(), [1, 2]);
  // The next job starts a worker again.
  const again = ocr.recognize('d', 'deu');
  await flush();
  assert.ok(log.some(([kind, n]) => kind === 'create' && n === 3));
  finish('d');
  await again;
});

test('progress reports reach the job running on their worker and no other', async () => {
  const { ocr, finish, jobs } = load(3);
  const seen = { a: [], b: [], c: [] };
  const a = ocr.recognize('a', 'deu', (r) => seen.a.push(r.progress));
  const b = ocr.recognize('b', 'deu', (r) => seen.b.push(r.progress));
  const c = ocr.recognize('c', 'deu', (r) => seen.c.push(r.progress));
  await flush();
  const logger = (n) => jobs.find((j) => j.worker.n === n).worker.options.logger;
  logger(1)({ status: 'recognizing text', progress: 0.1 });
  logger(2)({ status: 'recognizing text', progress: 0.2 });
  finish('a');
  await a;
  // c waits on slot 1 behind a: now it runs and takes slot 1's reports.
  await flush();
  logger(1)({ status: 'recognizing text', progress: 0.3 });
  finish('c');
  await c;
  logger(1)({ status: 'recognizing text', progress: 0.4 });
  finish('b');
  await b;
  assert.deepEqual(seen, { a: [0.1], b: [0.2], c: [0.3] });
});

test('a failed job fails alone and a failed start is tried again', async () => {
  const { ocr, finish, jobs } = load(2, { failStarts: 1 });
  await assert.rejects(ocr.recognize('first', 'deu'), /no core/);
  const bad = ocr.recognize('bad', 'deu');
  const good = ocr.recognize('good', 'deu');
  await flush();
  jobs[0].done = true;
  jobs[0].reject('engine failure');
  await assert.rejects(bad, (e) => e === 'engine failure');
  await flush();
  finish('good');
  assert.equal((await good).words.length, 1);
  assert.equal(jobs[1].worker, jobs[0].worker);
});
