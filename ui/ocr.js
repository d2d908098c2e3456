// The OCR glue: a pool of text-recognition workers behind window.VellobarOCR
// {parallel, recognize, warm, terminate, connect}. A classic script, loaded
// before the application module, so it also works where modules are not used
// (and a test can evaluate it in a sandbox with a fake window and a fake
// engine). It asks the host only through what the bridge hands to connect.
//
// The queue is our own rather than the engine's scheduler: each slot keeps
// one worker and runs its jobs strictly one after another, so a slot's
// progress callback always belongs to the job it is running, and a worker can
// be re-initialised for another language set between two jobs.
(function setUpOcr(win) {
  'use strict';

  // The same file is the script of every OCR web worker (one copy of the
  // glue, and the page's policy allows workers from our own origin only).
  if (!win.document && typeof win.importScripts === 'function') {
    coreWorker(win);
    return;
  }

  const BUILT_IN = ['deu', 'eng'];
  const DEFAULT_LANGS = 'deu+eng';
  const MAX_WORKERS = 8;
  const LIB_FAILED = 'tesseract.js konnte nicht geladen werden';
  const LSTM_ONLY = 1;
  const PSM_AUTO = '3';
  const ENGINE_TRAP = /^(RuntimeError|Aborted)\b/;
  const SAMPLE_LINES = [
    'Sehr geehrte Damen und Herren, vielen Dank für Ihre',
    'Anfrage vom 12. März 2024. Rechnung Nr. 4711-B',
    'The quick brown fox jumps over the lazy dog: 98.6 %',
    'Please find the invoice attached (total € 1.234,56).',
    'Mit freundlichen Grüßen / Kind regards, Müller & Co.',
    'ÄÖÜ äöü ß 0123456789 — Straße, Größe, naïve, café',
  ];

  // One hardware thread stays free for the rest of the program; each worker
  // holds its own engine core and model (100 to 200 MB), hence the cap.
  function parallelFor(threads) {
    const n = Number.isFinite(threads) && threads > 0 ? Math.floor(threads) : 2;
    return Math.max(1, Math.min(MAX_WORKERS, n - 1));
  }

  // The engine core, built three ways; the fastest one this browser can run,
  // as the engine itself would choose it.
  const SIMD_PROBE = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11];
  const RELAXED_SIMD_PROBE = [0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 15, 1, 13, 0, 65, 1, 253, 15, 65, 2, 253, 15, 253, 128, 2, 11];
  // The fastest first; the next one is the fallback when a build fails to
  // compile here (the relaxed-SIMD one does where the browser's relaxed SIMD
  // is switched on, and started by the engine itself it then never settles).
  function coreFiles(wasm) {
    const supports = (bytes) => { try { return wasm.validate(new Uint8Array(bytes)); } catch { return false; } };
    return [
      ...(supports(RELAXED_SIMD_PROBE) ? ['tesseract-core-relaxedsimd-lstm.wasm.js'] : []),
      ...(supports(SIMD_PROBE) ? ['tesseract-core-simd-lstm.wasm.js'] : []),
      'tesseract-core-lstm.wasm.js',
    ];
  }

  // The worker side. A worker that compiles the core on its own also warms
  // it up on its own: it starts in the slow tiers of the browser's
  // WebAssembly engine and takes seconds of recognition to reach the
  // optimised one, and so does every other fresh worker. The page compiles
  // the core once and hands every worker that module; its instances share
  // the code, so what one worker has optimised serves them all.
  function coreWorker(self) {
    let load = null;
    self.addEventListener('message', (event) => {
      const data = event.data;
      if (data?.vellobarCore) {
        event.stopImmediatePropagation();
        const { url, module, models } = data.vellobarCore;
        // The page hands over the models it has already fetched and
        // unpacked; the engine would fetch each and unpack it in script.
        // Served once: a later re-initialisation fetches as usual.
        const handed = new Map(Object.entries(models || {}));
        const fetchNative = self.fetch.bind(self);
        self.fetch = (resource, ...rest) => {
          const key = String(resource);
          const bytes = handed.get(key);
          if (!bytes) return fetchNative(resource, ...rest);
          handed.delete(key);
          return Promise.resolve(new self.Response(bytes));
        };
        self.importScripts(url);
        const Core = self.TesseractCore;
        self.TesseractCore = (options = {}) => Core({
          ...options,
          instantiateWasm(imports, done) {
            self.WebAssembly.instantiate(module, imports).then((instance) => done(instance, module), (error) => {
              // As the engine reports a failed start, so the start rejects.
              self.postMessage({ workerId: load?.workerId, jobId: load?.jobId, action: 'load', status: 'reject', data: String(error) });
            });
            return {};
          },
        });
      } else if (data?.action === 'load') {
        load = data;
      }
    });
    self.importScripts(new URL('vendor/tesseract/worker.min.js', self.location.href).href);
  }

  // The engine behind one small surface, so the queue can be driven by a fake.
  // The worker resolves every address on its own, so all are absolute.
  // host() answers what the page's bridge handed over: {ocrLangs, assetUrl}.
  function tesseractEngine(w, host) {
    const abs = (path) => new URL(path, w.document.baseURI).href;
    let loading = null;
    let compiling = null;

    // The core compiled once for the page (kept, so a later save's workers
    // find it optimised). The built file carries the module as base64; null
    // where that fails, and each worker then loads the core itself.
    function compiledCore() {
      if (!compiling) {
        const wasm = w.WebAssembly;
        const compile = async (file) => {
          const url = abs(`vendor/tesseract/core/${file}`);
          const response = await w.fetch(url);
          if (!response.ok) throw new Error(`${response.status} ${url}`);
          const text = await response.text();
          const begin = text.indexOf('"AGFzbQ') + 1;
          const end = begin > 0 ? text.indexOf('"', begin) : -1;
          if (end < 0) throw new Error(`no module in ${url}`);
          const base64 = text.slice(begin, end);
          const bytes = typeof Uint8Array.fromBase64 === 'function'
            ? Uint8Array.fromBase64(base64)
            : Uint8Array.from(w.atob(base64), (c) => c.charCodeAt(0));
          return { url, module: await wasm.compile(bytes) };
        };
        compiling = (async () => {
          for (const file of coreFiles(wasm)) {
            try {
              return await compile(file);
            } catch (error) {
              console.error('OCR core', file, error);
            }
          }
          return null;
        })();
      }
      return compiling;
    }

    // The models unpacked once for the page and kept (a few MB), so every
    // worker of this and later saves gets them without fetching and
    // unpacking them in script. A model that cannot be had here is left to
    // the worker, which reports its failure as before.
    const unpacked = new Map();
    function model(url) {
      if (!unpacked.has(url)) {
        const bytes = (async () => {
          if (typeof w.DecompressionStream !== 'function' || !w.fetch || !w.Response) return null;
          const response = await w.fetch(url);
          if (!response.ok || !response.body) return null;
          const raw = await new w.Response(response.body.pipeThrough(new w.DecompressionStream('gzip'))).arrayBuffer();
          return new Uint8Array(raw);
        })().catch(() => null);
        unpacked.set(url, bytes);
        // A passing failure is tried again by the next worker's start.
        bytes.then((b) => { if (!b) unpacked.delete(url); });
      }
      return unpacked.get(url);
    }
    async function models(langs, path) {
      const urls = langs.split('+').map((code) => `${path.replace(/\/$/, '')}/${code}.traineddata.gz`);
      const all = await Promise.all(urls.map(model));
      const out = {};
      urls.forEach((url, k) => { if (all[k]) out[url] = all[k]; });
      return out;
    }

    // Pictures of lines of text, recognised by a fresh engine so that the
    // browser optimises the recognition code before the pages need it: a
    // small one for a quick start, and one of a page's size whose layout
    // analysis and recognition take the paths a page takes. Null where the
    // page cannot draw.
    const samples = new Map();
    function sampleImage(large = false) {
      if (!samples.has(large)) {
        let image = null;
        try {
          const canvas = w.document.createElement('canvas');
          canvas.width = large ? 2480 : 1200;
          canvas.height = large ? 1400 : 420;
          const g = canvas.getContext('2d');
          g.fillStyle = '#fff';
          g.fillRect(0, 0, canvas.width, canvas.height);
          g.fillStyle = '#000';
          g.font = large ? '42px serif' : '34px serif';
          const rounds = large ? 3 : 1;
          for (let r = 0; r < rounds; r++) {
            SAMPLE_LINES.forEach((line, k) => g.fillText(line, large ? 120 : 40, (large ? 120 : 70) + (r * SAMPLE_LINES.length + k) * (large ? 70 : 60)));
          }
          image = canvas.toDataURL('image/png');
        } catch {
          image = null;
        }
        samples.set(large, image);
      }
      return samples.get(large);
    }

    function loadLib() {
      if (w.Tesseract) return Promise.resolve();
      if (!loading) {
        loading = new Promise((resolve, reject) => {
          const script = w.document.createElement('script');
          script.src = abs('vendor/tesseract/tesseract.min.js');
          script.onload = () => (w.Tesseract ? resolve() : reject(new Error(LIB_FAILED)));
          script.onerror = () => {
            script.remove();
            reject(new Error(LIB_FAILED));
          };
          w.document.head.append(script);
        });
        // The next job tries again after a failed load.
        loading.catch(() => { loading = null; });
      }
      return loading;
    }

    return {
      async langPath(langs) {
        const codes = langs.split('+');
        if (codes.every((code) => BUILT_IN.includes(code))) return abs('vendor/tessdata');
        const bridge = host();
        if (!bridge) throw new Error('the document languages are not known before the page has started');
        const info = await bridge.ocrLangs();
        // A set naming a model that is not in the folder fails here, with the
        // missing file's name, instead of inside a worker start.
        const installed = new Set((Array.isArray(info?.installed) ? info.installed : []).map((l) => l?.code));
        const missing = codes.find((code) => !installed.has(code));
        if (missing !== undefined) throw new Error(`${info?.dir ?? ''}/${missing}.traineddata.gz not found`);
        return bridge.assetUrl(info.dir);
      },
      async create(langs, path, logger) {
        await loadLib();
        const compiled = w.WebAssembly && w.fetch ? await compiledCore() : null;
        const core = compiled && { ...compiled, models: await models(langs, path) };
        // The engine never settles the worker it creates when loading a model
        // fails (only its handler hears of it), which would leave the job and
        // the whole save waiting forever: that failure rejects the start here.
        let failStart;
        const startFailed = new Promise((resolve, reject) => { failStart = reject; });
        startFailed.catch(() => {});
        // The web worker of a start that fails this way is ended as well;
        // the engine keeps no handle a caller could end it by.
        const Native = w.Worker;
        let spawned = null;
        w.Worker = function Spawn(...args) {
          spawned = new Native(...args);
          // Before the engine's own first message, so the core is there
          // when the worker asks for it.
          if (core) spawned.postMessage({ vellobarCore: core });
          return spawned;
        };
        let created;
        try {
          created = w.Tesseract.createWorker(langs, LSTM_ONLY, {
            workerPath: abs(core ? 'ocr.js' : 'vendor/tesseract/worker.min.js'),
            corePath: abs('vendor/tesseract/core'),
            langPath: path,
            gzip: true,
            // The page's policy allows workers from our own origin only.
            workerBlobURL: false,
            // The models are local files; a cache would only copy them.
            cacheMethod: 'none',
            logger,
            // Without a handler the engine throws its failures from a message
            // handler, where nobody can catch them; a job's promise rejects anyway.
            errorHandler: (data) => failStart(new Error(String(data))),
          });
        } finally {
          w.Worker = Native;
        }
        try {
          return await Promise.race([created, startFailed]);
        } catch (error) {
          spawned?.terminate();
          throw error;
        }
      },
      reinitialize: (worker, langs) => worker.reinitialize(langs, LSTM_ONLY),
      setParameters: (worker, params) => worker.setParameters(params),
      async recognize(worker, image) {
        // The engine would turn a data address into bytes one character
        // at a time, on the page's thread, for every page.
        const { data } = await worker.recognize(dataBytes(image) ?? image, {}, { blocks: true, text: false });
        return data;
      },
      sample: sampleImage,
      async size(image) {
        // A PNG names its size in its header; decoding the whole page on
        // the page's thread only for that would hold up the other pages.
        const png = pngSize(dataBytes(image, 32));
        if (png) return png;
        const img = new w.Image();
        img.src = image;
        await img.decode();
        return { width: img.naturalWidth, height: img.naturalHeight };
      },
      terminate: (worker) => worker.terminate(),
    };
  }

  // The bytes of a base64 data address (only the first `chars` characters
  // of its base64 when given, a multiple of 4); null for anything else.
  function dataBytes(image, chars = Infinity) {
    if (typeof image !== 'string' || !image.startsWith('data:')) return null;
    const comma = image.indexOf(',');
    if (comma < 0 || !image.slice(0, comma).endsWith(';base64')) return null;
    const base64 = image.slice(comma + 1, comma + 1 + chars);
    try {
      if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(base64);
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return bytes;
    } catch {
      return null;
    }
  }

  // Width and height from a PNG's header chunk; null when bytes is no PNG.
  const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
  function pngSize(bytes) {
    if (!bytes || bytes.length < 24 || PNG_SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
    if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, 24);
    const width = view.getUint32(16);
    const height = view.getUint32(20);
    return width > 0 && height > 0 ? { width, height } : null;
  }

  // Blocks, paragraphs, lines and words in reading order; blank words dropped.
  function flatten(result) {
    const words = [];
    for (const block of result?.blocks || []) {
      for (const paragraph of block?.paragraphs || []) {
        for (const line of paragraph?.lines || []) {
          for (const word of line?.words || []) {
            const text = String(word?.text ?? '').trim();
            if (!text) continue;
            const { x0, y0, x1, y1 } = word.bbox;
            words.push({ text, x: x0, y: y0, w: x1 - x0, h: y1 - y0, conf: word.confidence });
          }
        }
      }
    }
    return words;
  }

  function ocrPool(engine, threads) {
    const parallel = parallelFor(threads);
    const slots = Array.from({ length: parallel }, () => ({
      worker: null, langsNow: '', pathNow: '', progress: null, queue: Promise.resolve(), pending: 0,
    }));

    const ready = (promise) => promise.catch(() => null);

    async function endWorker(slot) {
      const old = slot.worker;
      slot.worker = null;
      slot.langsNow = '';
      slot.pathNow = '';
      const worker = old && await ready(old);
      if (worker) await Promise.resolve(engine.terminate(worker)).catch(() => {});
    }

    // The workers share the compiled engine, and the browser optimises its
    // code as it runs. Fresh workers that all start at once run it slowly
    // side by side, each several times slower than one alone; so the first
    // worker the pool starts runs a small sample through the engine first,
    // and the others start once that is done and the code is fast.
    let tuned = false;
    let tuning = null;
    async function startWorker(slot, langs, path) {
      let release = null;
      // After a failed first start, the next start to go on runs the sample.
      while (!tuned && !release) {
        if (tuning) await tuning;
        else tuning = new Promise((resolve) => { release = resolve; });
      }
      try {
        const worker = await engine.create(langs, path, (report) => slot.progress?.(report));
        await engine.setParameters(worker, { tessedit_pageseg_mode: PSM_AUTO });
        if (release) {
          const sample = engine.sample?.();
          if (sample) {
            // The sample's reports are no page's.
            const progress = slot.progress;
            slot.progress = null;
            await engine.recognize(worker, sample).catch(() => {});
            slot.progress = progress;
          }
          tuned = true;
        }
        return worker;
      } finally {
        if (release) {
          tuning = null;
          release();
        }
      }
    }

    async function getWorker(slot, langs) {
      const path = await engine.langPath(langs);
      // A worker cannot change where it reads its models from.
      if (slot.worker && slot.pathNow !== path) await endWorker(slot);
      if (!slot.worker) {
        slot.langsNow = langs;
        slot.pathNow = path;
        const started = startWorker(slot, langs, path);
        slot.worker = started;
        started.catch(() => {
          if (slot.worker === started) slot.worker = null;
        });
      }
      const worker = await slot.worker;
      if (slot.langsNow !== langs) {
        try {
          await engine.reinitialize(worker, langs);
          await engine.setParameters(worker, { tessedit_pageseg_mode: PSM_AUTO });
        } catch (error) {
          // Half re-initialised, the worker's languages are unknown: the
          // next job starts a fresh one rather than trusting it.
          await endWorker(slot);
          throw error;
        }
        slot.langsNow = langs;
      }
      return worker;
    }

    // A trap of the engine's code (seen now and then, under load, as "out of
    // bounds memory access") leaves its memory in an unknown state: that
    // worker is ended and the page tried once more on a fresh one, rather
    // than saved without its text.
    async function run(slot, image, langs, onProgress) {
      slot.progress = typeof onProgress === 'function' ? onProgress : null;
      try {
        for (let attempt = 0; ; attempt++) {
          const worker = await getWorker(slot, langs);
          try {
            const [result, size] = await Promise.all([engine.recognize(worker, image), engine.size(image)]);
            return { width: size.width, height: size.height, words: flatten(result) };
          } catch (error) {
            if (!ENGINE_TRAP.test(String(error?.message ?? error))) throw error;
            await endWorker(slot);
            if (attempt > 0) throw error;
          }
        }
      } finally {
        slot.progress = null;
      }
    }

    function enqueue(slot, work) {
      slot.pending += 1;
      const job = slot.queue.then(work);
      slot.queue = job.then(() => {}, () => {}).then(() => { slot.pending -= 1; });
      return job;
    }

    function recognize(image, langs, onProgress) {
      let slot = slots[0];
      for (const s of slots) if (s.pending < slot.pending) slot = s;
      pageJobs += 1;
      const job = enqueue(slot, () => run(slot, image, langs || DEFAULT_LANGS, onProgress));
      job.then(() => {}, () => {}).then(() => { pageJobs -= 1; });
      return job;
    }

    // Starts a worker with the languages on every slot ahead of the pages,
    // so the first pages meet loaded models and fast code. A failed start is
    // not reported here: the page's own job starts again and reports it.
    // Answers when the workers are ready. Then, once, while no page waits,
    // the last slot (the one the queue fills last) recognises the page-sized
    // sample, which leaves the code of a page's first round as fast as that
    // of later rounds.
    let deep = false;
    let pageJobs = 0;
    async function warm(langs) {
      const wanted = langs || DEFAULT_LANGS;
      await Promise.all(slots.map((slot) => enqueue(slot, () => getWorker(slot, wanted)).catch(() => {})));
      const last = slots[slots.length - 1];
      const sample = !deep && tuned && pageJobs === 0 ? engine.sample?.(true) : null;
      if (!sample) return;
      enqueue(last, async () => {
        // Only on the worker that is there: after an end the sample starts none.
        const worker = !deep && last.worker ? await ready(last.worker) : null;
        if (!worker) return;
        deep = true;
        await engine.recognize(worker, sample);
      }).catch(() => {});
    }

    // The end is queued on every slot behind the jobs of all slots, so no
    // running job loses its worker; a job queued later starts a new worker.
    function terminate() {
      const settled = Promise.all(slots.map((slot) => slot.queue));
      return Promise.all(slots.map((slot) => {
        slot.queue = slot.queue.then(() => settled).then(() => endWorker(slot));
        return slot.queue;
      })).then(() => {});
    }

    return { parallel, recognize, warm, terminate };
  }

  // The host is reached only through the page's bridge module, which hands
  // over the two things asked of it here once the page starts (connect).
  let host = null;
  const pool = ocrPool(tesseractEngine(win, () => host), win.navigator?.hardwareConcurrency);
  win.VellobarOCR = Object.freeze({ ...pool, connect(given) { host = given; } });
})(typeof window === 'undefined' ? self : window);
