// A searchable PDF of ten A4 300-dpi text pages through the real program
// (escl-sim pages, the embedded German and English models, the save flow as
// Save runs it), against native tesseract on the same page images with the
// same models, as many processes at once as the program has OCR workers.
// Prints the seconds of both, the ratio, the share of native's words that the
// program's PDF holds too, where the program's time went, and the same
// recognition once more on workers that have run before. Three times, each
// in a fresh program: Save the moment the simulator's scan ends (Scan starts
// the workers, and pages are recognised as they arrive; the simulator
// delivers ten pages far faster than any feeder), the same with the scanner
// taking as long a page as a real one, and cold (the pages reach the viewer
// without the scan flow, so Save meets no workers and no page recognised).
//
// Needs xvfb (run it under xvfb-run), WebKitWebDriver, the Debian packages
// tesseract-ocr and poppler-utils. Environment: VELLOBAR_BIN, ESCL_SIM (both
// default to build/bin), PAGES (default 10), SLOW_PAGE (milliseconds a page
// of the paced scan, default 1500).
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { WebDriver, Capabilities } = require('selenium-webdriver');
const http = require('selenium-webdriver/http');

const binDir = path.resolve(__dirname, '..', '..', 'build', 'bin');
const appBinary = process.env.VELLOBAR_BIN || path.join(binDir, 'vellobar');
const simBinary = process.env.ESCL_SIM || path.join(binDir, 'escl-sim');
const PAGES = Number(process.env.PAGES || 10);
// About 40 pages a minute, an office feeder's pace at 300 dpi.
const SLOW_PAGE = Number(process.env.SLOW_PAGE || 1500);
const tessdataRoot = fs.readdirSync('/usr/share/tesseract-ocr').sort().map((v) => path.join('/usr/share/tesseract-ocr', v, 'tessdata')).pop();

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-bench-ocr-'));
const outApp = path.join(root, 'app');
const outNative = path.join(root, 'native');
for (const dir of [outApp, outNative, path.join(root, 'tmp')]) fs.mkdirSync(dir, { recursive: true });
const environment = {
  ...process.env,
  HOME: root,
  TMPDIR: path.join(root, 'tmp'),
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CONFIG_HOME: path.join(root, 'config'),
  LANG: 'en_US.UTF-8',
};

const { startDriverService } = require('../../tests/e2e/support/app.cjs');

function startSim(extra = []) {
  const sim = spawn(simBinary, ['--feeder-pages', String(PAGES), '--no-duplex', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    sim.stdout.on('data', (chunk) => {
      text += chunk;
      const line = text.split('\n');
      if (line.length > 1) resolve({ sim, base: line[0].trim() });
    });
    sim.on('error', reject);
  });
}

async function startApp() {
  const { service, url } = await startDriverService(environment);
  const capabilities = new Capabilities({ 'webkitgtk:browserOptions': { binary: appBinary, args: ['--automation'] } });
  const driver = await WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
  await driver.manage().setTimeouts({ script: 900000 });
  await driver.wait(async () => driver.executeScript('return document.body.dataset.ready === "true"'), 30000);
  return { driver, service };
}

async function inPage(driver, body, ...args) {
  const outcome = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
     (async (...args) => { ${body} })(...args).then((value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error && error.stack || error) }));`, ...args);
  if (!outcome.ok) throw new Error(outcome.error);
  return outcome.value;
}

// Scans the pages into the viewer's list, then runs Save and times it; the
// OCR object is wrapped to note when each job started, when its worker began
// to recognise and when it ended, and when a warm-up ended. Mode "user" scans
// through the scan flow, as Scan does (which starts the workers while the
// pages come in), and presses Save the moment the scan has ended; mode
// "cold" hands the pages to the viewer without the scan flow, so Save meets
// no workers at all, as on a first save without a warm-up.
const RUN_IN_APP = `
  const [{ S, ui }, { V, addPage }, { PROFILE, uuid }, bridge] = await Promise.all([
    import('/js/state.js'), import('/js/viewer.js'), import('/js/profile.js'), import('/js/bridge.js')]);
  const [base, folder, mode] = args;
  const devices = await bridge.invoke('discover', { manual: [base] });
  const device = devices.find((d) => d.supported);
  if (!device) throw 'escl-sim not found: ' + JSON.stringify(devices);
  const profile = { ...structuredClone(PROFILE), id: uuid(), name: 'bench', file_type: 'pdf_ocr', folder,
    resolution: 300, page_size: 'A4', color: 'RGB24', show_viewer: true, on_exists: 'counter' };
  S.cfg.profiles = [profile];
  S.cfg.selected = profile.id;
  S.cfg.device = device.id;
  S.devices = devices;

  const real = window.VellobarOCR;
  const jobs = [];
  let warmed = null;
  window.VellobarOCR = {
    parallel: real.parallel,
    terminate: () => real.terminate(),
    warm: (langs) => real.warm(langs).finally(() => { warmed = performance.now(); }),
    recognize(image, langs, onProgress) {
      const job = { queued: performance.now(), first: {}, last: {}, worker: null };
      jobs.push(job);
      return real.recognize(image, langs, (r) => {
        const now = performance.now();
        if (!(r.status in job.first)) job.first[r.status] = now;
        job.last[r.status] = now;
        job.worker ??= r.workerId ?? null;
        onProgress?.(r);
      }).catch((error) => {
        job.error = String(error?.stack || error);
        throw error;
      }).finally(() => { job.end = performance.now(); });
    },
  };
  const s0 = performance.now();
  if (mode === 'user') {
    await ui.scan();
  } else {
    ui.showViewer(true);
    const off = await bridge.listen('scan-page', (ev) => addPage(ev.payload, false));
    await bridge.invoke('scan', { device: device.id, profile });
    await off();
    V.dirty = true;
  }
  const scanned = (performance.now() - s0) / 1000;
  const pages = V.pages.filter((e) => !e.sep);
  if (pages.length !== ${PAGES}) throw 'scanned ' + pages.length + ' pages';
  const t0 = performance.now();
  await ui.save(false);
  const seconds = (performance.now() - t0) / 1000;
  window.VellobarOCR = real;
  const images = [];
  const sourced = [];
  for (const p of pages) {
    const i0 = performance.now();
    images.push(await bridge.invoke('ocr_source', { id: p.id, rot: 0, crop: null, adj: [0, 0], maxDim: 4200 }));
    sourced.push(performance.now() - i0);
  }
  // The same pages once more on workers that have recognised pages before:
  // two rounds, the second timed, to tell the workers' start and warm-up
  // from the steady recognition.
  const round = () => Promise.all(images.map((image) => real.recognize(image, profile.ocr_langs)));
  await round();
  const w0 = performance.now();
  await round();
  const warm = (performance.now() - w0) / 1000;
  await real.terminate();
  return { seconds, scanned, warm, warmedAt: warmed === null ? null : (warmed - t0) / 1000,
    parallel: real.parallel, images: mode === 'cold' ? images : [], sourced, jobs, t0 };`;

function words(pdf) {
  return execFileSync('pdftotext', ['-enc', 'UTF-8', pdf, '-'], { encoding: 'utf8' }).split(/\s+/).filter(Boolean);
}

async function native(images, parallel) {
  const files = images.map((url, i) => {
    const file = path.join(outNative, `page${String(i + 1).padStart(2, '0')}.png`);
    fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    return file;
  });
  const env = { ...process.env, OMP_THREAD_LIMIT: '1', TESSDATA_PREFIX: tessdataRoot };
  const t0 = process.hrtime.bigint();
  let next = 0;
  const one = () => new Promise((resolve, reject) => {
    const file = files[next++];
    const child = spawn('tesseract', [file, file.replace(/\.png$/, ''), '-l', 'deu+eng', '--oem', '1', '--psm', '3', 'pdf'], { env, stdio: 'ignore' });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`tesseract ${code} on ${file}`))));
  });
  const runner = async () => { while (next < files.length) await one(); };
  await Promise.all(Array.from({ length: Math.min(parallel, files.length) }, runner));
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  return { seconds, words: files.flatMap((f) => words(f.replace(/\.png$/, '.pdf'))) };
}

// The share of native's words (as a multiset) that the program's text holds too.
function shared(appWords, nativeWords) {
  const left = new Map();
  for (const w of appWords) left.set(w, (left.get(w) || 0) + 1);
  let hits = 0;
  for (const w of nativeWords) {
    const n = left.get(w) || 0;
    if (n > 0) {
      hits += 1;
      left.set(w, n - 1);
    }
  }
  return nativeWords.length ? hits / nativeWords.length : 1;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? (s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2) : 0;
};

// One save in a fresh program: its figures and the words of its PDF.
async function runApp(mode, label, simArgs = []) {
  const folder = path.join(outApp, label);
  fs.mkdirSync(folder, { recursive: true });
  const { sim, base } = await startSim(simArgs);
  const session = await startApp();
  try {
    const app = await inPage(session.driver, RUN_IN_APP, base, folder, mode);
    const pdfs = fs.readdirSync(folder).filter((f) => f.endsWith('.pdf'));
    if (pdfs.length !== 1) throw new Error(`expected one PDF, found ${pdfs.join(', ') || 'none'}`);
    return { ...app, words: words(path.join(folder, pdfs[0])) };
  } finally {
    try { await session.driver.quit(); } catch { /* already gone */ }
    session.service.kill();
    sim.kill();
  }
}

// Per worker, in its first job only: loading and compiling the engine core
// and starting it, then loading the models and initialising the engine with
// them. Per page: the time from the job's start on its worker (its worker's
// previous job's end, the engine's initialisation, or the end of the warm-up
// that started the worker) to the first recognition report, which is
// handing over and decoding the image and the page layout analysis, then the
// recognition with the result. Pages recognised while they were scanned
// count towards the OCR step only with what they took after Save.
function breakdown(app) {
  const first = (j, status) => j.first[status] ?? null;
  const last = (j, status) => j.last[status] ?? null;
  // A worker handed the page's compiled core reports no core loading.
  const coreStart = (j) => first(j, 'loading tesseract core') ?? first(j, 'initializing tesseract');
  const starters = app.jobs.filter((j) => coreStart(j) !== null);
  const engineStart = starters.map((j) => (first(j, 'loading language traineddata') ?? j.end) - coreStart(j));
  const modelLoad = starters.map((j) => (last(j, 'initializing api') ?? j.end) - (first(j, 'loading language traineddata') ?? j.end));
  const ended = new Map();
  const layout = [];
  const warmed = app.warmedAt === null ? -Infinity : app.t0 + app.warmedAt * 1000;
  for (const j of [...app.jobs].sort((a, b) => a.end - b.end)) {
    const begin = last(j, 'initializing api') ?? Math.max(j.queued, ended.get(j.worker) ?? j.queued, warmed);
    layout.push((first(j, 'recognizing text') ?? j.end) - begin);
    if (j.worker !== null) ended.set(j.worker, j.end);
  }
  const recognition = app.jobs.map((j) => j.end - (first(j, 'recognizing text') ?? j.end));
  const ocrEnd = Math.max(app.t0, ...app.jobs.map((j) => j.end));
  const before = app.jobs.filter((j) => j.end <= app.t0).length;
  return { engineStart, modelLoad, layout, recognition, before, ocr: (ocrEnd - app.t0) / 1000 };
}

async function main() {
  execFileSync('tesseract', ['--version'], { stdio: 'ignore' });
  const user = await runApp('user', 'user');
  const paced = await runApp('user', 'paced', ['--slow-page', String(SLOW_PAGE)]);
  const cold = await runApp('cold', 'cold');
  // Native's figure is the median of three runs, as the machine's load varies.
  const natives = [];
  for (let k = 0; k < 3; k++) natives.push(await native(cold.images, cold.parallel));
  const nat = { words: natives[0].words, seconds: median(natives.map((r) => r.seconds)) };

  const line = (label, value) => console.log(`${label.padEnd(44)} ${value}`);
  const secs = (list) => (list.length ? list.map((ms) => (ms / 1000).toFixed(2)).join(' ') : '-');
  line('pages', PAGES);
  line('OCR workers (app) = native processes', cold.parallel);
  line('native tesseract, same images (s)', `${nat.seconds.toFixed(2)} (median of ${natives.map((r) => r.seconds.toFixed(2)).join(' ')})`);
  const report = (label, app, note) => {
    const b = breakdown(app);
    console.log(`\n${label}: ${note}`);
    for (const j of app.jobs.filter((x) => x.error)) line('  a page failed', j.error);
    line('  app: Save to written file (s)', app.seconds.toFixed(2));
    line('  ratio app / native', (app.seconds / nat.seconds).toFixed(2));
    line('  native words found in the app PDF', `${(100 * shared(app.words, nat.words)).toFixed(1)} % of ${nat.words.length}`);
    line('  scan before Save (s)', app.scanned.toFixed(2));
    if (app.warmedAt !== null) line('  workers ready, from Save (s, < 0: before)', app.warmedAt.toFixed(2));
    line('  pages recognised before Save', `${b.before} of ${PAGES}`);
    line('  engine start per worker started (s)', secs(b.engineStart));
    line('  model load per worker started (s)', secs(b.modelLoad));
    line('  image + layout per page, median (s)', (median(b.layout) / 1000).toFixed(2));
    line('  recognition per page, median (s)', (median(b.recognition) / 1000).toFixed(2));
    line('  OCR step (s)', b.ocr.toFixed(2));
    line('  after OCR, writing the PDF (s)', (app.seconds - b.ocr).toFixed(2));
    line('  page image from the back end, median (s)', (median(app.sourced) / 1000).toFixed(2));
    line('  the same OCR again on warm workers (s)', app.warm.toFixed(2));
  };
  report('right after a fast scan', user, 'Scan (workers start with it, pages recognised as they arrive), Save as soon as the simulator\'s scan ends');
  report('at a scanner\'s pace', paced, `as above, the scanner taking ${SLOW_PAGE} ms a page`);
  report('cold', cold, 'no workers running when Save is pressed');
  const ratios = [['at a scanner\'s pace', paced], ['right after a fast scan', user], ['cold', cold]]
    .map(([label, app]) => `${label} ${(app.seconds / nat.seconds).toFixed(2)}`);
  console.log(`\nratio app / native (goal <= 1.00): ${ratios.join(', ')}`);
  if (!process.env.KEEP) fs.rmSync(root, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
