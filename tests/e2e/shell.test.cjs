// The desktop program end to end: the real binary under Xvfb, driven through
// WebKitWebDriver. Everything the page does here goes through the bridge, the
// app:// and asset:// schemes and the content security policy it is served with.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { startApp, realBinary } = require('./support/app.cjs');

const e2eHost = process.env.VELLOBAR_E2E_HOST || path.join(path.dirname(realBinary), 'vellobar-e2e-host');

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-e2e-'));
const appData = path.join(root, 'data', 'de.nordquillant.vellobar');
const tessdata = path.join(appData, 'tessdata');
const temp = path.join(root, 'tmp');
fs.mkdirSync(tessdata, { recursive: true });
fs.mkdirSync(temp);
const modelSource = fs.readdirSync('/usr/share/tesseract-ocr')
  .map((version) => path.join('/usr/share/tesseract-ocr', version, 'tessdata', 'deu.traineddata'))
  .find((file) => fs.existsSync(file));
fs.writeFileSync(path.join(tessdata, 'deu.traineddata.gz'), zlib.gzipSync(fs.readFileSync(modelSource), { level: 9 }));
fs.writeFileSync(path.join(appData, 'config.json'), '{"secret":"outside the scope"}');

// Both programs run in the same folders; the page need not have drawn its
// home screen, only loaded with the bridge.
async function startDriver(binary) {
  const app = await startApp({ root, binary, lang: 'de_DE.UTF-8', waitReady: false });
  return { driver: app.driver, app };
}

async function stop({ app }) {
  await app.stop();
}

// Runs an async function body in the page and gives its result or its error text.
async function inPage(driver, body, ...args) {
  const outcome = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, arguments.length - 1);
     (async (...args) => { ${body} })(...args).then((value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error) }));`, ...args);
  return outcome;
}

const pageFolders = () => fs.readdirSync(temp).filter((name) => name.startsWith('vellobar-'));
async function pageFoldersGone() {
  for (let i = 0; i < 100 && pageFolders().length > 0; i++) await new Promise((resolve) => setTimeout(resolve, 100));
}

test('the window answers quick and slow commands and removes its pages when it closes', async () => {
  const session = await startDriver(realBinary);
  const { driver } = session;
  try {
    const folders = pageFolders();
    assert.equal(folders.length, 1);
    assert.equal(fs.statSync(path.join(temp, folders[0])).mode & 0o7777, 0o700);

    assert.deepEqual(await inPage(driver, 'return window.vellobar.core.invoke("cancel_scan", {});'), { ok: true, value: null });
    assert.deepEqual(await inPage(driver, 'return window.vellobar.core.invoke("render", { id: 1.5, rot: 0, size: 400 });'),
      { ok: false, error: 'invalid args `id` for command `render`: invalid type: floating point `1.5`, expected u32' });
    assert.deepEqual(await inPage(driver, 'return window.vellobar.core.invoke("read_text", { path: "a.txt" });'),
      { ok: false, error: 'err.import' });
    assert.deepEqual(await inPage(driver, 'return window.vellobar.core.invoke("Scan", {});'),
      { ok: false, error: 'command Scan not found' });
    assert.deepEqual(await inPage(driver, 'return window.vellobar.app.getVersion();'), { ok: true, value: '0.6.24' });
    assert.equal(await driver.executeScript('return navigator.language'), 'de-DE');
    assert.equal(await driver.executeScript('return document.title'), 'Vellobar');

    // The page stays on the app origin and opens no windows.
    assert.equal(await driver.executeScript('return window.open("app://localhost/index.html") === null'), true);
    await driver.executeScript('location.href = "http://127.0.0.1:9/"');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await driver.executeScript('return location.href'), 'app://localhost/index.html');

    await driver.executeScript('setTimeout(() => window.vellobar.window.close(), 100);');
    await pageFoldersGone();
    assert.deepEqual(pageFolders(), []);
  } finally {
    await stop(session);
  }
});

test('events from jobs, the asset scope, the content security policy and OCR in a worker', async () => {
  const session = await startDriver(e2eHost);
  const { driver } = session;
  try {
    await t_events(driver);
    await t_assets(driver);
    await t_policy(driver);
    await t_ocr(driver);
    await t_ocr_languages(driver);
  } finally {
    await stop(session);
  }
  await pageFoldersGone();
  assert.deepEqual(pageFolders(), []);
});

async function t_events(driver) {
  const payload = { id: 7, text: 'Größe "quoted" </script> \u2028 end' };
  const result = await inPage(driver, `
    const seen = [];
    const unlisten = await window.vellobar.event.listen('scan-page', (message) => seen.push(message));
    const answer = await window.vellobar.core.invoke('e2e_emit', { event: 'scan-page', payload: args[0] });
    for (let i = 0; i < 100 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
    unlisten();
    await window.vellobar.core.invoke('e2e_emit', { event: 'scan-page', payload: { id: 8 } });
    await new Promise((r) => setTimeout(r, 200));
    return { answer, seen };`, payload);
  assert.deepEqual(result, { ok: true, value: { answer: payload, seen: [{ event: 'scan-page', payload }] } });
}

async function t_assets(driver) {
  const model = path.join(tessdata, 'deu.traineddata.gz');
  const fetched = await inPage(driver, `
    const response = await fetch(window.vellobar.core.convertFileSrc(args[0]));
    const bytes = new Uint8Array(await response.arrayBuffer());
    return [response.status, bytes[0], bytes[1], bytes.length];`, model);
  assert.deepEqual(fetched, { ok: true, value: [200, 0x1f, 0x8b, fs.statSync(model).size] });

  const outside = path.join(tessdata, '..', 'config.json');
  for (const url of [
    'asset://localhost/' + encodeURIComponent(outside),
    'asset://localhost' + outside,
    'asset://localhost/' + encodeURIComponent(tessdata),
    'asset://localhost/' + encodeURIComponent(path.join(tessdata, 'missing.gz')),
  ]) {
    const refused = await inPage(driver, `
      try { const response = await fetch(args[0]); return response.ok ? await response.text() : 'refused ' + response.status; }
      catch (error) { return 'refused'; }`, url);
    assert.match(refused.value, /^refused/, url);
  }
  const posted = await inPage(driver, `
    try { const response = await fetch(args[0], { method: 'POST', body: 'x' }); return response.ok ? 'served' : 'refused'; }
    catch (error) { return 'refused'; }`, 'asset://localhost/' + encodeURIComponent(model));
  assert.equal(posted.value, 'refused');
}

async function t_policy(driver) {
  const result = await inPage(driver, `
    let evaluated = 'allowed';
    try { eval('1 + 1'); } catch (error) { evaluated = error.name; }
    let constructed = 'allowed';
    try { new Function('return 1')(); } catch (error) { constructed = error.name; }
    const module = await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
    return [evaluated, constructed, module instanceof WebAssembly.Module];`);
  assert.deepEqual(result, { ok: true, value: ['EvalError', 'EvalError', true] });
}

async function t_ocr(driver) {
  const line = 'Größe Übung für Äpfel';
  const recognise = `
    if (!window.Tesseract) {
      await new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = '/vendor/tesseract/tesseract.min.js';
        script.onload = resolve;
        script.onerror = () => reject('the OCR engine did not load');
        document.head.appendChild(script);
      });
      const font = new FontFace('UI', 'url(/fonts/SourceSans3-latin.woff2)');
      document.fonts.add(await font.load());
    }
    const canvas = document.createElement('canvas');
    canvas.width = 1200;
    canvas.height = 160;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#000';
    context.font = '64px UI';
    context.fillText(args[0], 40, 105);
    const worker = await Tesseract.createWorker('deu', 1, {
      workerPath: '/vendor/tesseract/worker.min.js',
      corePath: '/vendor/tesseract/core',
      langPath: args[1],
      workerBlobURL: false,
      gzip: true,
      cacheMethod: 'none',
    });
    const { data } = await worker.recognize(canvas);
    await worker.terminate();
    return data.text.trim();`;
  // The embedded model, then the same model fetched by the worker through the asset URL.
  for (const langPath of ['/vendor/tessdata', window_asset_url(tessdata)]) {
    const result = await inPage(driver, recognise, line, langPath);
    assert.equal(result.ok, true, result.error);
    assert.equal(result.value, line, langPath);
  }
}

// The recognition glue asks the host about downloaded languages only through
// the page's bridge, which the page hands it at start: a bridge standing in
// sees the question, and a set naming a model that is not in the host's
// folder fails with that folder's file name.
async function t_ocr_languages(driver) {
  const result = await inPage(driver, `
    for (let i = 0; i < 200 && document.body.dataset.ready !== 'true'; i++) await new Promise((r) => setTimeout(r, 50));
    const bridge = await import('/js/bridge.js');
    const host = window.vellobar;
    const asked = [];
    bridge.setBridge({ ...host, core: { ...host.core, invoke: (cmd, a) => { asked.push(cmd); return host.core.invoke(cmd, a); } } });
    try {
      await window.VellobarOCR.recognize('data:image/png;base64,', 'deu+xyz');
      return ['recognised', asked];
    } catch (error) {
      return [String(error?.message ?? error), asked];
    } finally {
      bridge.setBridge(host);
    }`);
  assert.equal(result.ok, true, result.error);
  assert.deepEqual(result.value, [`${tessdata}/xyz.traineddata.gz not found`, ['ocr_langs']]);
}

function window_asset_url(folder) {
  return 'asset://localhost/' + encodeURIComponent(folder);
}

test.after(() => fs.rmSync(root, { recursive: true, force: true }));
