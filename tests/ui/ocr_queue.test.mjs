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

function load(threads, { failStarts = 0, hangStarts = 0, installed = ['deu', 'eng', 'fra'], canvas = false, connected = true } = {}) {
  const log = [];
  const jobs = [];
  const spawned = [];
  let made = 0;
  const Tesseract = {
    async createWorker(langs, oem, options) {
      // As the engine does: its web worker is made before the first await.
      const thread = new window.Worker(options.workerPath);
      spawned.push(thread);
      if (hangStarts > 0) {
        // As the engine does when a model cannot be loaded: only the handler
        // hears of it, and the promise never settles.
        hangStarts -= 1;
        options.errorHandler('Error: Network error while fetching fra.traineddata.gz. Response code: 404');
        return new Promise(() => {});
      }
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
  class Worker {
    constructor(url) { this.url = url; this.ended = false; }
    terminate() { this.ended = true; }
  }
  const window = {
    Worker,
    navigator: threads === undefined ? {} : { hardwareConcurrency: threads },
    document: {
      baseURI: 'app://localhost/index.html',
      // Where the page can draw, the engine's first start recognises a sample picture.
      ...(canvas ? {
        createElement: () => ({
          getContext: () => ({ fillRect() {}, fillText() {} }),
          toDataURL() { return this.width > 2000 ? 'page sample' : 'sample'; },
        }),
      } : {}),
    },
    Tesseract,
    Image,
  };
  vm.runInNewContext(SOURCE, { window, URL, console, atob });
  const ocr = window.VellobarOCR;
  // What the page's bridge hands over at start: the glue asks nothing else of the host.
  if (connected) ocr.connect({
    ocrLangs: async () => {
      log.push(['invoke', 'ocr_langs']);
      return { dir: '/data/tess data', installed: installed.map((code) => ({ code, path: `/data/tess data/${code}` })), available: [] };
    },
    assetUrl: (path) => `asset://localhost/${encodeURIComponent(path)}`,
  });
  // Finishes the oldest unfinished recognition of the image with one word per text.
  const finish = (image, texts = ['word']) => {
    const job = jobs.find((j) => j.image === image && !j.done);
    job.done = true;
    job.resolve({
      jobId: 'x',
      data: { blocks: [{ paragraphs: [{ lines: [{ words: texts.map((text, i) => ({ text, confidence: 90, bbox: { x0: i, y0: 2, x1: i + 10, y1: 7 } })) }] }] }] },
    });
  };
  const logger = (n) => jobs.find((j) => j.worker.n === n).worker.options.logger;
  return { ocr, log, jobs, spawned, window, Worker, finish, logger, workerOf: (image) => jobs.find((j) => j.image === image)?.worker.n };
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

test('before the page hands it the bridge, the built-in languages work and a downloaded one fails plainly', async () => {
  const { ocr, finish, log } = load(2, { connected: false });
  const builtIn = ocr.recognize('p', 'deu+eng');
  await flush();
  finish('p');
  await builtIn;
  await assert.rejects(ocr.recognize('q', 'fra'), /not known before the page has started/);
  assert.equal(log.some(([kind]) => kind === 'invoke'), false);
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

test('a model that is missing or cannot be loaded fails the job instead of leaving it waiting', async () => {
  // Not in the folder: no worker is started at all.
  const missing = load(2, { installed: ['deu', 'eng'] });
  await assert.rejects(missing.ocr.recognize('p', 'deu+fra'), /\/data\/tess data\/fra\.traineddata\.gz not found/);
  assert.deepEqual(missing.log.filter(([kind]) => kind === 'create'), []);

  // Listed but not loadable: the start fails, its web worker is ended, and the
  // next job starts afresh.
  const broken = load(2, { hangStarts: 1 });
  await assert.rejects(broken.ocr.recognize('p', 'fra'), /Response code: 404/);
  assert.equal(broken.spawned.length, 1);
  assert.equal(broken.spawned[0].ended, true);
  assert.equal(broken.window.Worker, broken.Worker, 'the page keeps its own Worker');
  const next = broken.ocr.recognize('q', 'fra');
  await flush();
  broken.finish('q');
  assert.equal((await next).words.length, 1);
  assert.equal(broken.spawned[1].ended, false);
});

const starts = (log) => log.filter(([kind]) => kind === 'create').map(([, n, langs]) => [n, langs]);
const ran = (log) => log.filter(([kind]) => kind === 'recognize').map(([, n, image]) => [n, image]);

test('the first worker recognises a sample before the others start; no page hears of the sample', async () => {
  const { ocr, log, finish, jobs, logger } = load(4, { canvas: true });
  const seen = [];
  const pages = ['a', 'b', 'c'].map((image) => ocr.recognize(image, 'deu', (r) => seen.push([image, r.progress])));
  await flush();
  assert.deepEqual(starts(log), [[1, 'deu']]);
  assert.deepEqual(ran(log), [[1, 'sample']]);
  logger(1)({ status: 'recognizing text', progress: 0.5 });
  // A failing sample fails no page.
  jobs[0].done = true;
  jobs[0].reject('sample failed');
  await flush();
  assert.deepEqual(starts(log), [[1, 'deu'], [2, 'deu'], [3, 'deu']]);
  assert.deepEqual(ran(log).slice(1), [[1, 'a'], [2, 'b'], [3, 'c']]);
  logger(1)({ status: 'recognizing text', progress: 0.7 });
  for (const image of ['a', 'b', 'c']) finish(image);
  assert.deepEqual(plain(await Promise.all(pages)).map((p) => p.words.length), [1, 1, 1]);
  assert.deepEqual(seen, [['a', 0.7]]);

  // Once is enough for the page: later workers start without a sample.
  await ocr.terminate();
  const later = [ocr.recognize('d', 'deu'), ocr.recognize('e', 'deu')];
  await flush();
  assert.deepEqual(ran(log).slice(4), [[4, 'd'], [5, 'e']]);
  finish('d');
  finish('e');
  await Promise.all(later);
});

test('a first start that fails lets the waiting starts go on', async () => {
  const { ocr, log, finish } = load(3, { failStarts: 1, canvas: true });
  const first = ocr.recognize('a', 'deu');
  const second = ocr.recognize('b', 'deu');
  await assert.rejects(first, /no core/);
  await flush();
  // The next start takes over the sample.
  assert.deepEqual(ran(log), [[1, 'sample']]);
  finish('sample');
  await flush();
  finish('b');
  assert.equal((await second).words.length, 1);
});

test('a warm-up starts every slot with the languages; the pages then run on those workers', async () => {
  const { ocr, log, finish } = load(4);
  await ocr.warm('deu+eng');
  assert.deepEqual(starts(log), [[1, 'deu+eng'], [2, 'deu+eng'], [3, 'deu+eng']]);
  // Warming again with the same languages changes nothing.
  await ocr.warm('deu+eng');
  assert.equal(starts(log).length, 3);

  const pages = ['a', 'b', 'c', 'd'].map((image) => ocr.recognize(image, 'deu+eng'));
  await flush();
  assert.deepEqual(ran(log), [[1, 'a'], [2, 'b'], [3, 'c']]);
  for (const image of ['a', 'b', 'c']) finish(image);
  await flush();
  finish('d');
  await Promise.all(pages);
  assert.equal(starts(log).length, 3);

  // Other languages re-initialise the warm workers instead of replacing them.
  await ocr.warm('deu');
  assert.deepEqual(log.filter(([kind]) => kind === 'reinit').map(([, n, langs]) => [n, langs]), [[1, 'deu'], [2, 'deu'], [3, 'deu']]);
  assert.equal(starts(log).length, 3);
  const next = ocr.recognize('e', 'deu');
  await flush();
  finish('e');
  await next;
  assert.equal(log.filter(([kind]) => kind === 'reinit').length, 3);

  await ocr.terminate();
  assert.deepEqual(log.filter(([kind]) => kind === 'terminate').map(([, n]) => n).sort(), [1, 2, 3]);
});

test('a warm-up whose start fails settles quietly; the page then starts its own worker', async () => {
  const { ocr, log, finish } = load(2, { failStarts: 1 });
  await ocr.warm('deu');
  assert.deepEqual(starts(log), []);
  const page = ocr.recognize('p', 'deu');
  await flush();
  finish('p');
  assert.equal((await page).words.length, 1);
  assert.deepEqual(starts(log), [[1, 'deu']]);
});

test('a data address reaches the engine as bytes; a PNG names its size without being decoded', async () => {
  const png = Buffer.alloc(33);
  Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13]).copy(png, 0);
  png.write('IHDR', 12, 'latin1');
  png.writeUInt32BE(2480, 16);
  png.writeUInt32BE(3508, 20);
  const jpeg = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
  for (const [image, bytes, size] of [
    [`data:image/png;base64,${png.toString('base64')}`, png, { width: 2480, height: 3508 }],
    // Anything else is decoded for its size.
    [`data:image/jpeg;base64,${jpeg.toString('base64')}`, jpeg, { width: 100, height: 50 }],
  ]) {
    const { ocr, jobs } = load(2);
    const page = ocr.recognize(image, 'deu');
    await flush();
    assert.deepEqual([...jobs[0].image], [...bytes]);
    jobs[0].resolve({ data: { blocks: [] } });
    const { width, height } = await page;
    assert.deepEqual({ width, height }, size);
  }
});

// The same file as the worker's script: handed the compiled core and the
// models, it answers the engine's model fetches with them, once each.
test('a worker answers the fetch of a handed-over model once and leaves every other fetch alone', async () => {
  const listeners = [];
  const imported = [];
  const worker = {
    location: { href: 'app://localhost/ocr.js' },
    importScripts: (url) => imported.push(url),
    addEventListener: (type, fn) => listeners.push(fn),
    fetch: async (url) => `fetched ${url}`,
    Response: class { constructor(body) { this.body = body; } },
    postMessage() {},
  };
  vm.runInNewContext(SOURCE, { self: worker, URL, console });
  assert.deepEqual(imported, ['app://localhost/vendor/tesseract/worker.min.js']);
  const model = 'app://localhost/vendor/tessdata/deu.traineddata.gz';
  const bytes = new Uint8Array([1, 2, 3]);
  let stopped = false;
  for (const fn of listeners) {
    fn({ data: { vellobarCore: { url: 'app://localhost/core.js', module: {}, models: { [model]: bytes } } }, stopImmediatePropagation: () => { stopped = true; } });
  }
  assert.equal(stopped, true, 'the engine never sees the hand-over');
  assert.deepEqual(imported.slice(1), ['app://localhost/core.js']);
  assert.equal((await worker.fetch(model)).body, bytes);
  assert.equal(await worker.fetch(model), `fetched ${model}`);
  assert.equal(await worker.fetch('app://localhost/vendor/tessdata/eng.traineddata.gz'), 'fetched app://localhost/vendor/tessdata/eng.traineddata.gz');
});

test('after a warm-up the last slot recognises a page-sized sample once, and only while no page waits', async () => {
  const { ocr, log, finish } = load(4, { canvas: true });
  const warmed = ocr.warm('deu');
  await flush();
  finish('sample');
  await flush();
  await flush();
  assert.deepEqual(ran(log), [[1, 'sample'], [3, 'page sample']]);
  // A page meanwhile goes to a free slot.
  const page = ocr.recognize('a', 'deu');
  await flush();
  assert.deepEqual(ran(log).at(-1), [1, 'a']);
  finish('page sample');
  finish('a');
  await Promise.all([warmed, page]);
  await ocr.warm('deu');
  assert.equal(ran(log).filter(([, image]) => image === 'page sample').length, 1);

  const busy = load(4, { canvas: true });
  const again = busy.ocr.warm('deu');
  const waiting = busy.ocr.recognize('b', 'deu');
  await flush();
  busy.finish('sample');
  await flush();
  await flush();
  busy.finish('b');
  await Promise.all([again, waiting]);
  assert.deepEqual(ran(busy.log), [[1, 'sample'], [1, 'b']]);

  // Ended while warming up: the sample starts no worker of its own.
  const ended = load(4, { canvas: true });
  const warming = ended.ocr.warm('deu');
  const end = ended.ocr.terminate();
  await flush();
  ended.finish('sample');
  await Promise.all([warming, end]);
  await flush();
  await flush();
  assert.deepEqual(starts(ended.log).length, 3);
  assert.deepEqual(ran(ended.log), [[1, 'sample']]);
  assert.equal(ended.log.filter(([kind]) => kind === 'terminate').length, 3);
});

test('a page whose recognition traps the engine is tried once more on a fresh worker', async () => {
  const TRAP = "RuntimeError: Out of bounds memory access (evaluating 'Vf(b,a)')";
  for (const [traps, outcome] of [[1, 'recognised'], [2, 'failed']]) {
    const { ocr, log, jobs, finish } = load(2);
    const page = ocr.recognize('p', 'deu');
    for (let k = 0; k < traps; k++) {
      await flush();
      const job = jobs.find((j) => !j.done);
      job.done = true;
      job.reject(TRAP);
    }
    await flush();
    if (outcome === 'recognised') {
      finish('p');
      assert.equal((await page).words.length, 1);
    } else {
      await assert.rejects(page, (e) => e === TRAP);
    }
    assert.deepEqual(ran(log).map(([n]) => n), [1, 2], outcome);
    // Every worker that trapped is ended.
    assert.deepEqual(log.filter(([kind]) => kind === 'terminate').map(([, n]) => n), traps === 1 ? [1] : [1, 2]);
  }
});
