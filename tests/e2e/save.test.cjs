// The save flow end to end: pages scanned from escl-sim, recognised by the
// real OCR workers with the embedded models, written by the back end and
// delivered to the destinations; the save-as dialog, the delivery report, a
// cancelled save, and the dialog that downloads further document languages
// from a loopback server. The written files are read back with pdfinfo and
// pdftotext.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { startApp, Key, waitFor } = require('./support/app.cjs');
const { startSim: startScanner } = require('./support/escl_sim.cjs');

const profileModule = import(pathToFileURL(path.join(__dirname, '..', '..', 'ui', 'js', 'profile.js')).href);
const tessdataRoot = fs.readdirSync('/usr/share/tesseract-ocr').sort()
  .map((version) => path.join('/usr/share/tesseract-ocr', version, 'tessdata')).pop();

// What escl-sim draws on every page (see tools/escl_sim): the sample sentences
// in English and German, and the sheet's own line.
const ON_EVERY_PAGE = ['Invoice 2024-0042', 'Boxkämpfer'];
const BASE_NAME = /^Scan_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}$/;
const OCR_WAIT = 120000;

const TEXTS = {
  en: {
    lang: 'en_US.UTF-8', scan: 'Scan', save: 'Save', saveBack: 'Save & Back', back: 'Back', cancel: 'Cancel', ok: 'OK',
    discard: 'Discard', pages: 'Pages', page: (n) => `Page ${n}`, sep: 'Separator', marked: 'marked for deletion',
    del: 'Mark the current image for deletion (separators are deleted)',
    addSep: 'Add a new document separator prior to the currently selected page',
    ocrPage: (i, n) => `Text recognition page ${i} of ${n}`, preparing: 'Preparing to save',
    sending: (d, i, n) => `Sending to ${d} (${i} of ${n})`, folder: 'Folder', error: 'Error', okText: 'OK',
    saved: (f) => `Saved: ${f}`, openFolder: 'Open the folder', cancelled: 'The saving has been cancelled',
    locally: 'The files were saved locally:', discardQ: 'The scanned pages have not been saved yet. Continue and discard the pages?',
    allDeleted: 'All pages are marked for deletion – there is nothing to save.', ocrFailed: /^Text recognition failed \(.+\)\.$/,
    fileType: 'File Type', jpeg: 'JPEG', docLangs: 'Document languages', moreLangs: 'More languages…', more: 'More', destTab: 'Destination',
    dlg: 'Download document languages', download: 'Download',
    dlgText: 'Download these languages for text recognition (1–4 MB each, checksum verified):',
    all: 'All available languages are installed.', loading: (l) => `Loading language: ${l}`,
    checksum: 'The downloaded language file is damaged (checksum mismatch).',
    langs: ['Czech', 'Danish', 'French', 'Italian', 'Dutch', 'Polish', 'Portuguese', 'Spanish', 'Swedish', 'Turkish'],
    french: 'French', spanish: 'Spanish',
  },
  de: {
    lang: 'de_DE.UTF-8', scan: 'Scannen', save: 'Speichern', saveBack: 'Speichern & Zurück', back: 'Zurück', cancel: 'Abbrechen',
    ok: 'OK', discard: 'Verwerfen', pages: 'Seiten', page: (n) => `Seite ${n}`, sep: 'Trennzeichen', marked: 'zum Löschen markiert',
    del: 'Aktuelles Bild zum Löschen kennzeichnen (Trennzeichen werden gelöscht)',
    addSep: 'Neues Dokumenttrennzeichen vor der aktuell ausgewählten Seite hinzufügen',
    ocrPage: (i, n) => `Texterkennung Seite ${i} von ${n}`, preparing: 'Speichern wird vorbereitet',
    sending: (d, i, n) => `Senden an ${d} (${i} von ${n})`, folder: 'Ordner', error: 'Fehler', okText: 'OK',
    saved: (f) => `Gespeichert: ${f}`, openFolder: 'Ordner öffnen', cancelled: 'Speichervorgang wurde abgebrochen',
    locally: 'Die Dateien wurden lokal gespeichert:',
    discardQ: 'Die gescannten Seiten wurden noch nicht gespeichert. Trotzdem fortfahren und die Seiten verwerfen?',
    allDeleted: 'Alle Seiten sind zum Löschen gekennzeichnet – es gibt nichts zu speichern.',
    ocrFailed: /^Die Texterkennung ist fehlgeschlagen \(.+\)\.$/,
    fileType: 'Dateityp', jpeg: 'JPEG', docLangs: 'Dokumentsprachen', moreLangs: 'Weitere Sprachen…', more: 'Mehr', destTab: 'Ziel',
    dlg: 'Dokumentsprachen herunterladen', download: 'Herunterladen',
    dlgText: 'Diese Sprachen für die Texterkennung herunterladen (je 1–4 MB, mit Prüfsumme):',
    all: 'Alle verfügbaren Sprachen sind installiert.', loading: (l) => `Sprache wird geladen: ${l}`,
    checksum: 'Die heruntergeladene Sprachdatei ist beschädigt (Prüfsumme stimmt nicht).',
    langs: ['Tschechisch', 'Dänisch', 'Französisch', 'Italienisch', 'Niederländisch', 'Polnisch', 'Portugiesisch', 'Spanisch',
      'Schwedisch', 'Türkisch'],
    french: 'Französisch', spanish: 'Spanisch',
  },
};

// --- the scanner and the files ---------------------------------------------

// Every scan here is one-sided.
const startSim = (args = []) => startScanner(['--no-duplex', ...args]);

async function profileWith(values) {
  const { PROFILE } = await profileModule;
  return { ...structuredClone(PROFILE), ...values };
}

const pdfPages = (file) => Number(/^Pages:\s+(\d+)/m.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))[1]);
const pdfText = (file) => execFileSync('pdftotext', ['-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
const listFolder = (folder) => (fs.existsSync(folder) ? fs.readdirSync(folder).sort() : []);
const newFiles = (folder, before) => listFolder(folder).filter((f) => !before.includes(f));

// --- the page --------------------------------------------------------------

// Records every title a progress dialog shows and whether its Cancel button
// was usable then, and every request of the save command, so a test can check
// the whole course of a save after it has ended.
const WATCH = `
  window.vbSeen = [];
  window.vbSaves = [];
  const note = () => {
    for (const box of document.querySelectorAll('.dlg.progress')) {
      const title = box.querySelector('.dlg-title')?.textContent ?? '';
      const cancel = box.querySelector('.dlg-body button');
      const entry = { title, cancel: cancel ? !cancel.disabled : null };
      const last = window.vbSeen[window.vbSeen.length - 1];
      if (!last || last.title !== entry.title || last.cancel !== entry.cancel) window.vbSeen.push(entry);
    }
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  // The host's object is frozen: the page's bridge module takes a copy whose
  // invoke notes the save requests on their way.
  const host = window.vellobar;
  // A folder the status line opens is noted, not opened on the test machine.
  window.vbOpened = [];
  const core = { ...host.core, invoke: (cmd, args) => {
    if (cmd === 'save') window.vbSaves.push(JSON.parse(JSON.stringify(args)));
    if (cmd === 'open_path') {
      window.vbOpened.push(args.path);
      return Promise.resolve(null);
    }
    return host.core.invoke(cmd, args);
  } };
  return import('/js/bridge.js').then((bridge) => {
    bridge.setBridge({ ...host, core });
    return bridge.invoke('default_folder', {}).then(() => window.vbSaves.length === 0);
  });`;

async function watch(app) {
  const ok = await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (() => { ${WATCH} })().then(done, (error) => done(String(error)));`);
  assert.equal(ok, true, 'the save requests are watched');
}

// The progress titles seen since the last call, and the save requests.
async function seen(app) {
  return app.driver.executeScript('const s = { titles: window.vbSeen, saves: window.vbSaves }; window.vbSeen = []; window.vbSaves = []; return s;');
}

// The flow's own state, read from the modules the page runs.
async function pageState(app) {
  return app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    Promise.all([import('/js/state.js'), import('/js/viewer.js')]).then(([{ S }, { V }]) => done({
      busy: S.busy, inViewer: V.inViewer, entries: V.pages.length, dirty: V.dirty, ocrLangs: S.cfg.profiles.find((p) => p.id === S.cfg.selected)?.ocr_langs,
    }), (error) => done({ error: String(error) }));`);
}

// Until the scan or the save has ended: nothing busy and no progress dialog.
async function idle(app, timeout = OCR_WAIT) {
  await waitFor(app, 'the flow has ended', async () => {
    const state = await pageState(app);
    const progress = await app.driver.executeScript('return document.querySelectorAll(".dlg.progress").length');
    return (!state.busy && progress === 0) || state;
  }, timeout);
}

const statusText = (app) => app.script(
  "return [...document.querySelectorAll('[role=status]')].filter(shown).map((el) => norm(el.textContent)).filter(Boolean).join(' | ');");

// The status line's text without its link, and the link's name.
const statusParts = (app) => app.script(`const el = [...document.querySelectorAll('[role=status]')].filter(shown)
    .find((e) => norm(e.textContent));
  if (!el) return null;
  const link = el.querySelector('a');
  return { text: norm([...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data).join('')),
    link: link ? accName(link) : null };`);

async function scan(app, L, pages = 3) {
  await app.click(await app.button(L.scan));
  await idle(app, 30000);
  const state = await pageState(app);
  if (state.inViewer) {
    await waitFor(app, `${pages} pages in the viewer`, async () => (await app.rowNames(await app.byRole('listbox', L.pages))).length === pages);
  }
}

const rows = async (app, L) => app.rowNames(await app.byRole('listbox', L.pages));

// The message box on top: its lines, after which `button` closes it.
async function message(app, button) {
  const box = await app.dialog('Vellobar', OCR_WAIT);
  const lines = await app.messageLines(box);
  if (button) {
    await app.click(await app.button(button, box));
    await waitFor(app, 'the message is closed', async () => !(await app.dialogs()).includes('Vellobar'));
  }
  return lines;
}

// While the progress shows a page number: a screenshot named shotName, then
// whileShown().
async function saveAndWatch(app, L, button, shotName, whileShown) {
  await app.click(await app.button(button));
  if (shotName) {
    await app.wait(async () => /\d/.test(await app.driver.executeScript(
      'return document.querySelector(".dlg.progress .dlg-title")?.textContent ?? ""')), OCR_WAIT);
    await app.shot(shotName);
    await whileShown?.();
  }
  await idle(app);
  return seen(app);
}

// The engine object is frozen: a stand-in passes recognitions on to it and
// counts them, and while the gate is held they wait, so a test can see the
// course of a save whose pages were recognised while they were scanned.
async function gateOcr(app) {
  await app.driver.executeScript(`window.vbRecognized = 0;
    window.vbGate = null;
    const engine = window.VellobarOCR;
    window.VellobarOCR = { ...engine, recognize: (image, langs, onProgress) => {
      window.vbRecognized += 1;
      return Promise.resolve(window.vbGate).then(() => engine.recognize(image, langs, onProgress));
    } };`);
  return {
    hold: () => app.driver.executeScript('window.vbGate = new Promise((open) => { window.vbOpen = open; });'),
    open: () => app.driver.executeScript('window.vbOpen?.(); window.vbGate = null;'),
    count: () => app.driver.executeScript('return window.vbRecognized'),
  };
}

// --- the tests -------------------------------------------------------------

test('a searchable PDF of three sheets: progress, status line, text, a dropped page and a separator, Cancel, Save & Back', async () => {
  const L = TEXTS.en;
  const sim = await startSim();
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-save-out-'));
  const profile = await profileWith({ id: 'p-ocr', name: 'Searchable', file_type: 'pdf_ocr', folder: out });
  const app = await startApp({ lang: L.lang, config: { manual: [sim.addr], profiles: [profile], selected: profile.id } });
  try {
    await watch(app);
    const gate = await gateOcr(app);
    await gate.hold();
    await scan(app, L);
    assert.deepEqual(await rows(app, L), [L.page(1), L.page(2), L.page(3)]);
    const device = await app.text(await app.byRole('button', /escl-sim/));
    // As many as there are workers wait at the gate, recognised as they came in.
    const early = Math.min(3, await app.driver.executeScript('return window.VellobarOCR.parallel'));
    await waitFor(app, `${early} pages recognised ahead`, async () => (await gate.count()) === early);

    // Save while those recognitions still run: counted up to 3 of 3 only,
    // and no page recognised twice.
    let { titles, saves } = await saveAndWatch(app, L, L.save, 'save-progress-en', gate.open);
    assert.equal(await gate.count(), 3);
    const ocrTitles = titles.filter((s) => s.title.startsWith('Text recognition'));
    assert.equal(ocrTitles[0].title, L.ocrPage(1, 3));
    for (const s of ocrTitles) assert.match(s.title, /^Text recognition page [123] of 3$/);
    assert.ok(ocrTitles.every((s) => s.cancel === true), 'Cancel is usable while the pages are recognised');
    assert.equal(titles[titles.length - 1].title, L.preparing, 'the title returns to Preparing to save');
    assert.equal(titles[titles.length - 1].cancel, false, 'no Cancel once the save runs');

    const [file] = newFiles(out, []);
    assert.match(file, /^Scan_\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.pdf$/);
    assert.deepEqual(await statusParts(app), { text: L.saved(file), link: L.openFolder });
    await app.shot('save-status-en');
    await app.click(await app.byRole('link', L.openFolder));
    assert.deepEqual(await app.driver.executeScript('return window.vbOpened'), [out], 'the link opens the folder of the file');
    assert.equal(pdfPages(path.join(out, file)), 3);
    const text = pdfText(path.join(out, file));
    for (const words of [...ON_EVERY_PAGE, 'sheet 1', 'sheet 2', 'sheet 3']) assert.ok(text.includes(words), `the PDF's text holds ${words}`);

    // The request: the pages in order, one OCR result per page, the name and time taken once.
    assert.equal(saves.length, 1);
    const [request] = saves;
    assert.equal(request.pages.length, 3);
    for (const item of request.pages) assert.deepEqual(Object.keys(item).sort(), ['adj', 'crop', 'id', 'rot']);
    assert.equal(request.ocr.length, 3);
    for (const result of request.ocr) {
      assert.ok(result.width > 0 && result.height > 0 && result.words.length > 20, 'an OCR result per page');
      assert.ok(result.words.every((w) => w.text.trim() === w.text && w.text && w.w >= 0 && w.h >= 0), 'words are trimmed boxes');
    }
    assert.match(request.name, BASE_NAME);
    assert.equal(`${request.name}.pdf`, file);
    assert.equal(request.stamp, request.name.slice(-8).replace(/-/g, ''));
    assert.deepEqual([request.path, request.profile.on_exists, request.profile.destinations, request.device],
      [null, 'counter', [], device]);
    assert.equal((await pageState(app)).dirty, false);

    // Back after a plain Save asks nothing and discards the pages.
    await app.click(await app.button(L.back));
    await app.button(L.scan);
    assert.deepEqual(await app.dialogs(), []);
    assert.deepEqual(await pageState(app), { busy: false, inViewer: false, entries: 0, dirty: false, ocrLangs: 'deu+eng' });

    // Page 2 marked for deletion and a separator before page 3.
    await gate.hold();
    await scan(app, L);
    await app.click(await app.byRole('option', L.page(2)));
    await app.click(await app.button(L.del));
    await app.click(await app.byRole('option', L.page(3)));
    await app.click(await app.button(L.addSep));
    assert.deepEqual(await rows(app, L), [L.page(1), `${L.page(2)}, ${L.marked}`, L.sep, L.page(3)]);

    // Cancel while the pages are recognised: nothing saved, the pages stay.
    let before = listFolder(out);
    await app.click(await app.button(L.save));
    const progress = await app.dialog(/^Text recognition page/, OCR_WAIT);
    await app.click(await app.button(L.cancel, progress));
    await gate.open();
    await idle(app);
    ({ titles, saves } = await seen(app));
    assert.equal(titles[titles.length - 1].cancel, false, 'Cancel disables itself');
    assert.deepEqual(saves, [], 'the save is not invoked');
    assert.deepEqual(newFiles(out, before), []);
    assert.equal(await statusText(app), L.cancelled);
    assert.deepEqual(await rows(app, L), [L.page(1), `${L.page(2)}, ${L.marked}`, L.sep, L.page(3)]);

    // Saved again: two files of one page each.
    before = listFolder(out);
    ({ saves } = await saveAndWatch(app, L, L.save));
    const parts = newFiles(out, before);
    assert.equal(parts.length, 2, parts.join(', '));
    assert.match(parts[0], /_001\.pdf$/);
    assert.match(parts[1], /_002\.pdf$/);
    const [first, second] = parts.map((f) => path.join(out, f));
    assert.deepEqual([pdfPages(first), pdfPages(second)], [1, 1]);
    assert.ok(pdfText(first).includes('sheet 1') && pdfText(second).includes('sheet 3'));
    assert.ok(!pdfText(first).includes('sheet 2') && !pdfText(second).includes('sheet 2'), 'the marked page is in neither file');
    assert.deepEqual(saves[0].pages.map((item) => (item.id === 0 ? 'sep' : 'page')), ['page', 'sep', 'page']);
    assert.deepEqual(saves[0].pages[1], { id: 0 });
    assert.equal(saves[0].ocr.length, 2);
    assert.deepEqual(await statusParts(app), { text: L.saved(parts.join(', ')), link: L.openFolder });


    // Save & Back: saved, home again, the pages gone here and in the back end.
    before = listFolder(out);
    await saveAndWatch(app, L, L.saveBack);
    await app.button(L.scan);
    const again = newFiles(out, before);
    assert.equal(again.length, 2);
    assert.deepEqual(await pageState(app), { busy: false, inViewer: false, entries: 0, dirty: false, ocrLangs: 'deu+eng' });
    assert.deepEqual(await statusParts(app), { text: L.saved(again.join(', ')), link: L.openFolder });
    const [pageFolder] = app.pageFolders();
    assert.deepEqual(fs.readdirSync(path.join(app.folders.temp, pageFolder)), [], 'the back end holds no page');
  } finally {
    await app.stop();
    sim.stop();
    fs.rmSync(out, { recursive: true, force: true });
  }
});

test('without the viewer Scan saves at once; a folder destination that cannot be written is reported', async () => {
  for (const lang of ['en', 'de']) {
    const L = TEXTS[lang];
    const sim = await startSim();
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-save-out-'));
    // A path below a plain file can never be created.
    fs.writeFileSync(path.join(out, 'blocker'), 'a file, not a folder');
    const unwritable = path.join(out, 'blocker', 'copies');
    const spare = path.join(out, 'spare');
    const profile = await profileWith({
      id: 'p-direct', name: 'Direct', file_type: 'pdf', folder: path.join(out, 'local'), show_viewer: false,
      destinations: [
        { id: 'd-1', type: 'folder', enabled: true, path: unwritable, on_exists: 'rename' },
        { id: 'd-2', type: 'folder', enabled: false, path: spare, on_exists: 'rename' },
      ],
    });
    const dark = lang === 'de';
    const app = await startApp({ lang: L.lang, dark, config: { manual: [sim.addr], profiles: [profile], selected: profile.id } });
    try {
      await watch(app);
      await app.click(await app.button(L.scan));
      const box = await app.dialog('Vellobar', OCR_WAIT);
      const [file] = listFolder(path.join(out, 'local'));
      assert.match(file ?? '', /^Scan_.*\.pdf$/);
      const lines = await app.messageLines(box);
      assert.deepEqual(lines.slice(0, 4), [L.locally, file, '', `${L.folder} – ${unwritable}:`]);
      assert.equal(lines.length, 5, JSON.stringify(lines));
      assert.ok(lines[4].length > 0 && !lines[4].startsWith('err.'), `the error's text: ${lines[4]}`);
      await app.shot(`save-report-${lang}${dark ? '-dark' : ''}`);
      await app.click(await app.button(L.ok, box));
      await idle(app);

      assert.deepEqual(await statusParts(app), { text: `${L.saved(file)} · ${L.folder}: ${L.error}`, link: L.openFolder });
      await app.shot(`save-status-home-${lang}${dark ? '-dark' : ''}`);
      assert.equal(pdfPages(path.join(out, 'local', file)), 3, 'the local file is kept');
      assert.equal(fs.existsSync(spare), false, 'a disabled destination gets nothing');
      assert.deepEqual(await pageState(app), { busy: false, inViewer: false, entries: 0, dirty: false, ocrLangs: 'deu+eng' });
      await app.button(L.scan);

      const { titles, saves } = await seen(app);
      // The scan's own titles (Scanning, Scanned page n) come first.
      const saving = titles.filter((s) => !/^(Scan|Gescannt)/.test(s.title));
      assert.deepEqual(saving[0], { title: L.preparing, cancel: false }, 'a save without OCR cannot be cancelled');
      assert.ok(saving.every((s) => s.cancel === false));
      assert.ok(saving.some((s) => s.title === L.sending(L.folder, 1, 1)), JSON.stringify(saving));
      assert.equal(saves.length, 1);
      assert.deepEqual(saves[0].profile.destinations.map((d) => d.id), ['d-1'], 'only the enabled destination is sent');
      assert.equal(saves[0].ocr, null);
    } finally {
      await app.stop();
      sim.stop();
      fs.rmSync(out, { recursive: true, force: true });
    }
  }
});

test('the save-as dialog, JPEG pages beside an existing file, nothing to save, and a language that is not installed', async () => {
  const L = TEXTS.de;
  const sim = await startSim();
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-save-out-'));
  const jpgFolder = path.join(out, 'jpg');
  fs.mkdirSync(jpgFolder);
  fs.writeFileSync(path.join(jpgFolder, 'Scan_1.jpg'), 'not to be replaced');
  const ask = await profileWith({ id: 'p-ask', name: 'Ask', file_type: 'pdf', folder: out, on_exists: 'ask' });
  const french = await profileWith({ id: 'p-fra', name: 'French OCR', file_type: 'pdf_ocr', folder: path.join(out, 'fra'), ocr_langs: 'fra' });
  const app = await startApp({
    lang: L.lang,
    config: { manual: [sim.addr], profiles: [ask, french], selected: ask.id },
    dialogs: [path.join(out, 'scan.final.pdf'), path.join(out, 'scan.final.pdf'), path.join(jpgFolder, 'Scan.jpg')],
  });
  try {
    await watch(app);
    await scan(app, L);

    // The chooser opens at the folder with the base name; the answer's extension is dropped once.
    let { saves } = await saveAndWatch(app, L, L.save);
    let log = app.dialogLog();
    assert.equal(log.length, 1);
    assert.equal(log[0].kind, 'save');
    const chosenAt = log[0].options.defaultPath;
    assert.equal(path.dirname(chosenAt), out);
    assert.match(path.basename(chosenAt, '.pdf'), BASE_NAME);
    assert.deepEqual(log[0].options.filters, [{ name: 'PDF', extensions: ['pdf'] }]);
    assert.deepEqual([saves[0].path, saves[0].profile.on_exists], [path.join(out, 'scan.final'), 'overwrite']);
    assert.deepEqual(listFolder(out), ['jpg', 'scan.final.pdf']);
    assert.equal(pdfPages(path.join(out, 'scan.final.pdf')), 3);

    // With a separator in the list the numbered names must not replace anything.
    await app.click(await app.byRole('option', L.page(2)));
    await app.click(await app.button(L.addSep));
    ({ saves } = await saveAndWatch(app, L, L.save));
    assert.equal(saves[0].profile.on_exists, 'counter');
    assert.deepEqual(newFiles(out, ['jpg', 'scan.final.pdf']), ['scan.final_001.pdf', 'scan.final_002.pdf']);

    // JPEG writes one file per page: the existing Scan_1.jpg stays as it was.
    await app.click(await app.byRole('option', L.sep));
    await app.click(await app.button(L.del));
    assert.deepEqual(await rows(app, L), [L.page(1), L.page(2), L.page(3)]);
    await app.choose(await app.byRole('combobox', L.fileType), L.jpeg);
    ({ saves } = await saveAndWatch(app, L, L.save));
    log = app.dialogLog();
    assert.equal(log.length, 3);
    assert.deepEqual(log[2].options.filters, [{ name: 'JPG', extensions: ['jpg'] }]);
    assert.match(path.basename(log[2].options.defaultPath), /^Scan_.*\.jpg$/);
    assert.deepEqual([saves[0].path, saves[0].profile.on_exists], [path.join(jpgFolder, 'Scan'), 'counter']);
    assert.equal(fs.readFileSync(path.join(jpgFolder, 'Scan_1.jpg'), 'utf8'), 'not to be replaced');
    assert.equal(listFolder(jpgFolder).length, 4, listFolder(jpgFolder).join(', '));

    // Every page marked: nothing to save, no dialog asked.
    await app.click(await app.byRole('option', L.page(1)));
    await app.press(Key.CONTROL, 'a');
    await app.press(Key.DELETE);
    assert.deepEqual(await rows(app, L), [1, 2, 3].map((n) => `${L.page(n)}, ${L.marked}`));
    // The footer offers no Save then; the flow itself refuses as well.
    for (const name of [L.save, L.saveBack]) assert.equal(await (await app.button(name)).isEnabled(), false, `${name} disabled`);
    await app.driver.executeScript('import("/js/save_flow.js").then(({ saveScan }) => saveScan(false));');
    assert.deepEqual(await message(app, L.ok), [L.allDeleted]);
    assert.equal(app.dialogLog().length, 3);
    await app.press(Key.CONTROL, 'a');
    await app.press(Key.DELETE);

    // Back with unsaved changes asks; Discard goes home.
    await app.click(await app.button(L.back));
    assert.deepEqual(await message(app, L.discard), [L.discardQ]);
    await app.button(L.scan);

    // A document language whose model is not installed: the OCR fails, nothing is written.
    await app.click(await app.byRole('option', 'French OCR'));
    await scan(app, L);
    await app.click(await app.button(L.save));
    const lines = await message(app);
    assert.equal(lines.length, 1);
    assert.match(lines[0], L.ocrFailed);
    await app.shot('save-ocr-failed-de');
    await app.click(await app.button(L.ok));
    await idle(app);
    assert.deepEqual(listFolder(path.join(out, 'fra')), []);
    assert.deepEqual((await seen(app)).saves, []);
    assert.deepEqual(await rows(app, L), [L.page(1), L.page(2), L.page(3)]);
    assert.equal((await pageState(app)).dirty, true, 'the pages stay unsaved');
  } finally {
    await app.stop();
    sim.stop();
    fs.rmSync(out, { recursive: true, force: true });
  }
});

// A loopback server of language models: Debian's own files, one of them with
// a changed byte. Every request is noted.
function modelServer(tampered) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const m = /^\/models\/([a-z]{3})\.traineddata$/.exec(req.url);
    const file = m && path.join(tessdataRoot, `${m[1]}.traineddata`);
    if (!file || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    if (m[1] === tampered) body[body.length >> 1] ^= 0xff;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length }).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    base: `http://127.0.0.1:${server.address().port}/models`, requests, close: () => server.close(),
  })));
}

// The document-language field of the Destination tab (under More on the home screen).
async function openLanguages(app, L) {
  if (!(await app.allByRole('combobox', L.docLangs)).length) {
    await app.click(await app.byRole('button', L.more));
    await app.click(await app.byRole('tab', L.destTab));
  }
  await app.choose(await app.byRole('combobox', L.docLangs), L.moreLangs);
  return app.dialog(L.dlg);
}

test('more document languages: the offer, a damaged download, Spanish installed and used, and nothing left to offer', async () => {
  for (const lang of ['en', 'de']) {
    const L = TEXTS[lang];
    const sim = await startSim();
    const server = await modelServer('fra');
    const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-save-out-'));
    const profile = await profileWith({ id: 'p-ocr', name: 'Searchable', file_type: 'pdf_ocr', folder: out });
    const app = await startApp({
      lang: L.lang,
      config: { manual: [sim.addr], profiles: [profile], selected: profile.id },
      env: { VELLOBAR_OCR_MODEL_BASE: server.base },
    });
    const tessdata = path.join(app.folders.appData, 'tessdata');
    const storedLangs = () => app.readConfig()?.profiles?.[0]?.ocr_langs;
    try {
      await watch(app);
      let dlg = await openLanguages(app, L);
      assert.ok(await app.hasText(L.dlgText, dlg));
      const boxes = await app.allByRole('checkbox', null, dlg);
      assert.deepEqual(await Promise.all(boxes.map((b) => app.script('return accName(arguments[0]);', b))), L.langs);
      for (const b of boxes) assert.equal(await app.attr(b, 'aria-checked'), 'false');
      await app.shot(`ocr-langs-${lang}`);

      // French is damaged: the message, and Spanish (checked after it) is not fetched.
      await app.click(await app.byRole('checkbox', L.french, dlg));
      await app.click(await app.byRole('checkbox', L.spanish, dlg));
      assert.equal(await app.attr(await app.byRole('checkbox', L.french, dlg), 'aria-checked'), 'true');
      await app.click(await app.button(L.download, dlg));
      assert.deepEqual(await message(app, L.ok), [L.checksum]);
      await waitFor(app, 'the dialog is closed', async () => !(await app.dialogs()).includes(L.dlg));
      assert.deepEqual(server.requests, ['/models/fra.traineddata']);
      assert.ok((await seen(app)).titles.some((s) => s.title === L.loading(L.french) && s.cancel === false));
      assert.equal(fs.existsSync(path.join(tessdata, 'fra.traineddata.gz')), false);
      assert.equal((await pageState(app)).ocrLangs, 'deu+eng', 'the profile keeps its language');

      // Spanish alone: downloaded, checked, and the profile's document language.
      dlg = await openLanguages(app, L);
      await app.click(await app.byRole('checkbox', L.spanish, dlg));
      await app.click(await app.button(L.download, dlg));
      await waitFor(app, 'the dialog is closed', async () => (await app.dialogs()).length === 0, 30000);
      assert.ok((await seen(app)).titles.some((s) => s.title === L.loading(L.spanish)));
      assert.deepEqual(listFolder(tessdata), ['deu.traineddata.gz', 'eng.traineddata.gz', 'spa.traineddata.gz']);
      await waitFor(app, 'Spanish is stored as the document language', async () => storedLangs() === 'spa' || storedLangs());
      assert.equal(await app.text(await app.byRole('combobox', L.docLangs)), L.spanish);

      // The downloaded model is read from its folder by the workers.
      // (The German run also shows the progress and the status line of a save.)
      await scan(app, L);
      const shots = lang === 'de';
      await saveAndWatch(app, L, L.save, shots ? 'save-progress-de' : null);
      const [file] = listFolder(out);
      assert.ok(pdfText(path.join(out, file)).includes('Invoice 2024-0042'), 'recognised with the Spanish model');
      assert.deepEqual(await statusParts(app), { text: L.saved(file), link: L.openFolder });
      if (shots) await app.shot('save-status-de');
      await app.click(await app.button(L.back));
      await app.button(L.scan);

      // Every language present: nothing to offer, and Download fetches nothing.
      for (const code of ['ces', 'dan', 'fra', 'ita', 'nld', 'pol', 'por', 'swe', 'tur']) {
        fs.writeFileSync(path.join(tessdata, `${code}.traineddata.gz`), 'stand-in');
      }
      const asked = server.requests.length;
      dlg = await openLanguages(app, L);
      assert.ok(await app.hasText(L.all, dlg));
      assert.deepEqual(await app.allByRole('checkbox', null, dlg), []);
      await app.shot(`ocr-langs-all-${lang}`);
      await app.click(await app.button(L.download, dlg));
      await waitFor(app, 'the dialog is closed', async () => (await app.dialogs()).length === 0);
      assert.equal(server.requests.length, asked);
      assert.equal(storedLangs(), 'spa');

      // A model file that the engine cannot load fails the recognition; it
      // does not leave the save waiting.
      if (lang === 'en') {
        await app.choose(await app.byRole('combobox', L.docLangs), 'Czech');
        await scan(app, L);
        await app.click(await app.button(L.save));
        const lines = await message(app, L.ok);
        assert.match(lines.join(' '), L.ocrFailed);
        await idle(app);
        assert.equal(listFolder(out).length, 1, 'nothing more was written');
        assert.deepEqual(await rows(app, L), [L.page(1), L.page(2), L.page(3)]);
      }
    } finally {
      await app.stop();
      sim.stop();
      server.close();
      fs.rmSync(out, { recursive: true, force: true });
    }
  }
});

test('in the viewer the recognition workers follow the file type and the document languages', async () => {
  const L = TEXTS.en;
  const sim = await startSim();
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-save-out-'));
  const plain = await profileWith({ id: 'p-plain', name: 'Plain', file_type: 'pdf', folder: out });
  const app = await startApp({ lang: L.lang, config: { manual: [sim.addr], profiles: [plain], selected: plain.id } });
  try {
    await scan(app, L);
    // The engine object is frozen: a stand-in that records its calls and passes them on.
    await app.driver.executeScript(`window.vbCalls = [];
      const engine = window.VellobarOCR;
      window.VellobarOCR = { ...engine,
        warm: (langs) => { window.vbCalls.push('warm ' + langs); return engine.warm(langs); },
        terminate: () => { window.vbCalls.push('terminate'); return engine.terminate(); } };`);
    const calls = () => app.driver.executeScript('return window.vbCalls');
    const steps = [
      [L.fileType, 'Searchable PDF (.pdf)', ['warm deu+eng']],
      [L.docLangs, 'English', ['warm deu+eng', 'warm eng']],
      [L.fileType, L.jpeg, ['warm deu+eng', 'warm eng', 'terminate']],
    ];
    for (const [field, choice, expected] of steps) {
      await app.choose(await app.byRole('combobox', field), choice);
      await waitFor(app, `${choice}: ${expected.at(-1)}`, async () => (await calls()).length === expected.length);
      assert.deepEqual(await calls(), expected);
    }
  } finally {
    await app.stop();
    sim.stop();
    fs.rmSync(out, { recursive: true, force: true });
  }
});
