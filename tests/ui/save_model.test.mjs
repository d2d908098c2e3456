import test from 'node:test';
import assert from 'node:assert/strict';
import {
  saveRequest, onExists, stripExt, saveDialogOptions, recognizePages, statusLine, reportText,
  folderOf, fileNames, liveEntries, anyFailed, keepOcr,
} from '../../ui/js/save_model.js';
import { PROFILE } from '../../ui/js/profile.js';
import { setLang, errText } from '../../ui/js/texts.js';

setLang('en');

const page = (id, more = {}) => ({
  id, thumb: 'data:', w: 10, h: 10, dpi: 300, rot: 0, crop: null, adj: [0, 0], exp: false, mono: false, del: false, ...more,
});
const SEP = { sep: true };
const NOW = new Date(2024, 2, 5, 7, 8, 9);

test('the save request leaves out deleted pages, sends separators as id 0 and only enabled destinations', () => {
  const profile = {
    ...PROFILE,
    on_exists: 'timestamp',
    destinations: [{ id: 'a', type: 'folder', enabled: true }, { id: 'b', type: 'mail', enabled: false }, { id: 'c', type: 'sftp', enabled: true }],
  };
  const pages = [page(1, { rot: 90, crop: [0.1, 0.2, 0.5, 0.5], adj: [3, -2], mono: true }), page(2, { del: true }), SEP, page(3)];
  const list = liveEntries(pages);
  const ocr = [{ width: 1, height: 1, words: [] }, null];
  const req = saveRequest({ list, profile, now: NOW, path: '/x/scan.final', ocr, device: 'Brother' });
  assert.deepEqual(req.pages, [{ id: 1, rot: 90, crop: [0.1, 0.2, 0.5, 0.5], adj: [3, -2] }, { id: 0 }, { id: 3, rot: 0, crop: null, adj: [0, 0] }]);
  assert.deepEqual(req.profile.destinations.map((d) => d.id), ['a', 'c']);
  assert.equal(req.profile.on_exists, 'timestamp');
  assert.equal(req.name, 'Scan_2024-03-05_07-08-09');
  assert.equal(req.stamp, '070809');
  assert.equal(req.path, '/x/scan.final');
  assert.deepEqual(req.ocr, ocr);
  assert.equal(req.device, 'Brother');
  // The profile itself is not changed by building the copy.
  assert.equal(profile.destinations.length, 3);
  assert.equal(profile.on_exists, 'timestamp');
  const plain = saveRequest({ list, profile, now: NOW });
  assert.deepEqual([plain.path, plain.ocr, plain.device], [null, null, '']);
});

test('"ask" becomes "overwrite" only when exactly one file is written', () => {
  const three = [page(1), page(2), page(3)];
  const cases = [
    // [profile keys, entries, expected]
    [{ on_exists: 'counter' }, three, 'counter'],
    [{ on_exists: 'overwrite', split: 'blank' }, three, 'overwrite'],
    [{}, three, 'overwrite'],
    [{}, [page(1), SEP, page(2)], 'counter'],
    [{ split: 'pages' }, three, 'counter'],
    [{ split: 'barcode' }, [page(1)], 'counter'],
    [{ file_type: 'tiff' }, three, 'overwrite'],
    [{ file_type: 'docx' }, three, 'overwrite'],
    [{ file_type: 'jpeg' }, three, 'counter'],
    [{ file_type: 'png' }, three, 'counter'],
    [{ file_type: 'bmp' }, three, 'counter'],
    [{ file_type: 'jpeg' }, [page(1)], 'overwrite'],
    [{ file_type: 'jpeg' }, [page(1), page(2, { del: true })], 'overwrite'],
    [{ separate_pages: true }, three, 'counter'],
    [{ separate_pages: true }, [page(1)], 'overwrite'],
    [{ separate_pages: true, merge_duplex: true }, [page(1), page(2)], 'overwrite'],
    [{ file_type: 'jpeg', merge_duplex: true }, three, 'counter'],
  ];
  for (const [keys, entries, expected] of cases) {
    const p = { ...PROFILE, on_exists: 'ask', ...keys };
    assert.equal(onExists(p, liveEntries(entries)), expected, JSON.stringify(keys) + ` ${entries.length}`);
  }
});

test('the chosen path loses only its last extension', () => {
  for (const [chosen, sent] of [
    ['/home/u/scan.final.pdf', '/home/u/scan.final'],
    ['/home/u/my.docs/scan', '/home/u/my.docs/scan'],
    ['/home/u/scan', '/home/u/scan'],
    ['C:\\Users\\u\\a.b\\scan', 'C:\\Users\\u\\a.b\\scan'],
    ['C:\\Users\\u\\scan.jpg', 'C:\\Users\\u\\scan'],
    ['/home/u/scan.', '/home/u/scan.'],
  ]) assert.equal(stripExt(chosen), sent);
});

test('the save dialog opens in the profile folder, or the default one, with the type filter', () => {
  assert.deepEqual(saveDialogOptions({ ...PROFILE, file_type: 'pdf_ocr', folder: '/srv/scans' }, '/home/u', 'Scan_1'), {
    defaultPath: '/srv/scans/Scan_1.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }],
  });
  assert.deepEqual(saveDialogOptions({ ...PROFILE, file_type: 'jpeg' }, '/home/u', 'Scan_1'), {
    defaultPath: '/home/u/Scan_1.jpg', filters: [{ name: 'JPG', extensions: ['jpg'] }],
  });
});

test('status line and report name the files and every destination', () => {
  const files = ['/out/a.pdf', '/out/a.xml', '/out/b.pdf'];
  const dests = [{ type: 'paperless', url: 'https://p' }, { type: 'folder', path: '/nas' }, { type: 'web_dav' }];
  const sent = [
    { ok: true, error: '', items: [{ document_id: 42 }, { document_id: null }, { document_id: 43 }] },
    { ok: false, error: 'err.dest_file:<b>denied</b>', items: [] },
    { ok: true, error: '', items: [{ document_id: null }] },
  ];
  assert.equal(fileNames(files), 'a.pdf, a.xml, b.pdf');
  assert.equal(folderOf(files), '/out');
  assert.equal(folderOf(['C:\\out\\a.pdf']), 'C:\\out');
  assert.equal(statusLine(files, dests, sent),
    'Saved: a.pdf, a.xml, b.pdf · Paperless-ngx: OK, document 42, 43 · Folder: Error · Nextcloud / WebDAV: OK');
  assert.equal(anyFailed(dests, sent), true);
  assert.equal(anyFailed(dests.slice(0, 1), sent), false);
  const label = (d) => `L(${d.type})`;
  assert.equal(reportText(files, dests, sent, label, errText),
    'The files were saved locally:\na.pdf, a.xml, b.pdf\n\n'
    + 'L(paperless):\nOK, document 42, 43\n\n'
    + `L(folder):\n${errText('err.dest_file:<b>denied</b>')}\n\n`
    + 'L(web_dav):\nOK');
  assert.match(errText('err.dest_file:<b>denied</b>'), /<b>denied<\/b>/);
  // No destination: the names alone. Nothing written: no names and no folder.
  assert.equal(statusLine(['/out/a.pdf'], [], []), 'Saved: a.pdf');
  assert.equal(statusLine([], [], []), 'Saved: ');
  assert.equal(folderOf([]), null);
  setLang('de');
  assert.equal(statusLine(['/out/a.pdf'], dests.slice(1, 2), sent.slice(1, 2)), 'Gespeichert: a.pdf · Ordner: Fehler');
  setLang('en');
});

// A recogniser whose pages finish when the test says so.
function gatedOcr() {
  const calls = [];
  const recognize = (image, onProgress) => new Promise((resolve, reject) => calls.push({ image, onProgress, resolve, reject }));
  return { calls, recognize };
}
const flush = () => new Promise((r) => setImmediate(r));

test('the OCR runners keep the page order, count the title up to n of n and move the bar per page', async () => {
  const { calls, recognize } = gatedOcr();
  const shown = [];
  const pages = Array.from({ length: 10 }, (_, i) => page(i + 1));
  const run = recognizePages(pages, {
    parallel: 3, source: async (pg) => `img${pg.id}`, recognize, log: () => {}, show: (i, n, f) => shown.push([i, n, f]),
  });
  await flush();
  assert.deepEqual(calls.map((c) => c.image), ['img1', 'img2', 'img3']);
  assert.equal(calls[0].onProgress, undefined);
  calls[1].resolve({ page: 2 });
  await flush();
  assert.deepEqual(shown.at(-1), [2, 10, 0.1]);
  assert.equal(calls.length, 4);
  for (let k = 0; calls.some((c) => !c.done) && k < 20; k++) {
    for (const c of calls.filter((x) => !x.done)) {
      c.done = true;
      c.image === 'img5' ? c.reject(new Error('bad page')) : c.resolve({ page: Number(c.image.slice(3)) });
    }
    await flush();
  }
  const ocr = await run;
  assert.deepEqual(ocr.map((r) => r && r.page), [1, 2, 3, 4, null, 6, 7, 8, 9, 10]);
  assert.deepEqual(shown[0], [1, 10, 0]);
  assert.deepEqual(shown.at(-1), [10, 10, 1]);
  assert.ok(shown.every(([i]) => i <= 10));
});

test('a single page moves the bar with the recogniser; every page failing fails with the first message', async () => {
  const shown = [];
  const one = await recognizePages([page(1)], {
    parallel: 4,
    source: async () => 'img',
    recognize: async (image, onProgress) => {
      onProgress({ status: 'loading language traineddata', progress: 0.9 });
      onProgress({ status: 'recognizing text', progress: 0.5 });
      return { words: [] };
    },
    show: (i, n, f) => shown.push([i, n, f]),
  });
  assert.deepEqual(one, [{ words: [] }]);
  assert.deepEqual(shown, [[1, 1, 0], [1, 1, 0.5], [1, 1, 1]]);

  let n = 0;
  await assert.rejects(recognizePages([page(1), page(2)], {
    parallel: 1,
    log: () => {},
    source: async (pg) => {
      if (pg.id === 1) throw 'no image';
      return 'img';
    },
    recognize: async () => {
      n += 1;
      throw new Error('model missing');
    },
  }), (error) => error === 'err.ocr:no image');
  assert.equal(n, 1);
  assert.equal(errText('err.ocr:model missing'), 'Text recognition failed (model missing).');
});

test('a stop ends the runners after their current page', async () => {
  const { calls, recognize } = gatedOcr();
  let stop = false;
  const run = recognizePages([page(1), page(2), page(3)], { parallel: 2, source: async () => 'img', recognize, stopped: () => stop });
  await flush();
  stop = true;
  calls.forEach((c) => c.resolve({}));
  assert.equal(await run, null);
  assert.equal(calls.length, 2);
});

test('after a save the recognition workers stay only for a viewer still showing pages that need them', () => {
  const of = (file_type) => ({ ...PROFILE, file_type });
  for (const [profile, inViewer, keep] of [
    [of('pdf_ocr'), true, true],
    [of('docx'), true, true],
    [of('pdf_ocr'), false, false],
    [of('pdf'), true, false],
    [of('jpeg'), true, false],
    [null, true, false],
  ]) {
    assert.equal(keepOcr(profile, inViewer), keep, `${profile?.file_type} ${inViewer}`);
  }
});

test('each page image is asked for one round ahead of its recognition, and never more', async () => {
  const { calls, recognize } = gatedOcr();
  const asked = [];
  const pages = Array.from({ length: 5 }, (_, i) => page(i + 1));
  const run = recognizePages(pages, {
    parallel: 2, source: async (pg) => { asked.push(pg.id); return `img${pg.id}`; }, recognize, log: () => {},
  });
  await flush();
  assert.deepEqual(asked, [1, 3, 2, 4]);
  assert.deepEqual(calls.map((c) => c.image), ['img1', 'img2']);
  calls[0].resolve({});
  await flush();
  assert.deepEqual(asked, [1, 3, 2, 4, 5]);
  assert.deepEqual(calls.map((c) => c.image), ['img1', 'img2', 'img3']);
  for (const c of calls.slice(1)) c.resolve({});
  await flush();
  calls.slice(3).forEach((c) => c.resolve({}));
  await flush();
  calls.slice(4).forEach((c) => c.resolve({}));
  assert.equal((await run).length, 5);
  assert.deepEqual([...asked].sort(), [1, 2, 3, 4, 5], 'each image once');
});

test('a page recognised ahead is taken as it is; one whose early job failed is recognised afresh', async () => {
  const { calls, recognize } = gatedOcr();
  const asked = [];
  const kept = [];
  let failEarly;
  const early = new Map([
    [1, Promise.resolve({ page: 'early 1' })],
    [3, new Promise((_, reject) => { failEarly = reject; })],
  ]);
  const run = recognizePages([page(1), page(2), page(3)], {
    parallel: 2,
    source: async (pg) => { asked.push(pg.id); return `img${pg.id}`; },
    recognize,
    log: () => {},
    known: (pg) => early.get(pg.id),
    keep: (pg, result) => kept.push([pg.id, result]),
  });
  await flush();
  assert.deepEqual(asked, [2], 'no image is made for a page known ahead');
  assert.deepEqual(calls.map((c) => c.image), ['img2']);
  failEarly(new Error('trapped'));
  await flush();
  assert.deepEqual(calls.map((c) => c.image), ['img2', 'img3']);
  calls.forEach((c) => c.resolve({ page: c.image }));
  assert.deepEqual(await run, [{ page: 'early 1' }, { page: 'img2' }, { page: 'img3' }]);
  assert.deepEqual(kept.map(([id]) => id).sort(), [2, 3], 'the pages recognised here are kept');
});
