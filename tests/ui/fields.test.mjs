import test from 'node:test';
import assert from 'node:assert/strict';
import {
  F, BASIC, TABS, resolutions, extraLangs, readField, writeK, pdfSecCheck,
  pendInput, pendClear, secretOps, pageLayout, searchIndex, searchHits,
} from '../../ui/js/fields.js';
import { PROFILE, STAMP, PDFSEC, clone, getK } from '../../ui/js/profile.js';
import { STR, setLang } from '../../ui/js/texts.js';

const prof = (over = {}) => ({ ...clone(PROFILE), id: 'P1', name: 'Test', ...over });
const NOCAPS = { caps: null };
const NODUPLEX = { caps: { resolutions: [100, 200, 300, 600], duplex: false, sources: ['Platen'] } };
// 7 March 2025, 14:05:09 local time
const AT = new Date(2025, 2, 7, 14, 5, 9);

const shown = (key, p, e = NOCAPS) => !F[key].show || F[key].show(p, e);
const disabled = (key, p, e = NOCAPS) => !!F[key].dis?.(p, e);
const optValues = (key, p, e = NOCAPS) => F[key].opts(p, e).map(([v]) => v);
const greyed = (key, p, e) => F[key].opts(p, e).map(([v]) => v).filter((v) => F[key].off(v, p, e));

test('every field named in the panes exists and every text it shows is in both tables', () => {
  const keys = new Set([...BASIC.flatMap((c) => c.rows.flat()), ...TABS.flatMap((tab) => tab.fields)]);
  for (const key of [...keys]) for (const s of F[key]?.sub || []) keys.add(s);
  for (const key of keys) assert.ok(F[key], key);
  // Options whose texts are fixed rather than looked up.
  const fixed = new Set(['resolution', 'page_size', 'barcode_format', 'stamp.date_format', 'stamp.rotation']);
  for (const lang of ['en', 'de']) {
    setLang(lang);
    const texts = new Set(Object.values(STR[lang]));
    for (const [key, f] of Object.entries(F)) {
      const heading = f.label === null ? f.aria : f.label ?? key;
      if (heading) assert.ok(heading in STR[lang], `${lang} heading of ${key}`);
      for (const end of f.ends || []) assert.ok(end in STR[lang], `${lang} end ${end}`);
      if (!f.opts || fixed.has(key)) continue;
      for (const [v, label] of f.opts(prof(), NOCAPS)) assert.ok(texts.has(label), `${lang} ${key}=${v}: ${label}`);
    }
  }
  setLang('en');
});

test('which fields are shown for a profile', () => {
  const cases = [
    [{ color: 'Halftone' }, { halftone: true, despeckle: true, exposure: false, bw: false }],
    [{ color: 'BlackAndWhite1' }, { halftone: false, despeckle: true, exposure: false, bw: true }],
    [{ color: 'RGB24' }, { halftone: false, despeckle: false, exposure: true, bw: false }],
    [{ page_size: 'Custom' }, { custom_w: true, custom_h: true }],
    [{ page_size: 'A4' }, { custom_w: false, custom_h: false }],
    [{ file_type: 'jpeg' }, { format_quality: true, quality: true, chroma: true, tiff_compression: false, separate_pages: false, pdf_sec: false, pdf_meta: false, pdfa: false, ocr_langs: false }],
    [{ file_type: 'png' }, { format_quality: false }],
    [{ file_type: 'bmp' }, { format_quality: false }],
    [{ file_type: 'tiff' }, { quality: false, tiff_compression: true, separate_pages: true }],
    [{ file_type: 'pdf_ocr' }, { quality: true, separate_pages: true, pdf_sec: true, pdfa: true, ocr_langs: true }],
    [{ file_type: 'txt' }, { format_quality: true, quality: false, separate_pages: true, ocr_langs: true, pdf_sec: false }],
    [{ sides: 'simplex' }, { 'stamp.sides': false }],
    [{ sides: 'long' }, { 'stamp.sides': true }],
  ];
  for (const [over, want] of cases) {
    const p = prof(over);
    for (const [key, v] of Object.entries(want)) assert.equal(shown(key, p), v, `${JSON.stringify(over)} ${key}`);
  }
});

test('which fields are disabled for a profile', () => {
  const splitFields = ['split', 'split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side',
    'blank_sensitivity', 'blank_margin'];
  const two = { sides: 'long', source: 'Feeder' };
  const cases = [
    [{ split: 'none' }, NOCAPS, splitFields],
    [{ split: 'none', remove_blank: true }, NOCAPS, ['split', 'split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side']],
    [{ split: 'blank', ...two }, NOCAPS, ['split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename']],
    [{ split: 'blank', sides: 'simplex' }, NOCAPS, ['split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side']],
    [{ split: 'blank', ...two, source: 'Platen' }, NOCAPS, ['split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side']],
    [{ split: 'blank', ...two }, NODUPLEX, ['split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side']],
    [{ split: 'barcode' }, NOCAPS, ['split_pages', 'split_side', 'blank_sensitivity', 'blank_margin']],
    [{ split: 'barcode_value' }, NOCAPS, ['split_pages', 'barcode_drop_separator', 'split_side', 'blank_sensitivity', 'blank_margin']],
    [{ split: 'pages' }, NOCAPS, ['barcode_drop_separator', 'barcode_format', 'barcode_filename', 'split_side', 'blank_sensitivity', 'blank_margin']],
  ];
  for (const [over, e, want] of cases) {
    const p = prof(over);
    assert.deepEqual(splitFields.filter((k) => disabled(k, p, e)), want.filter((k) => splitFields.includes(k)), JSON.stringify(over));
  }

  const stampFields = ['stamp.text', 'stamp.date', 'stamp.date_format', 'stamp.time', 'stamp.counter', 'stamp.counter_start',
    'stamp.position', 'stamp.size', 'stamp.color', 'stamp.bold', 'stamp.rotation', 'stamp.sides'];
  assert.deepEqual(stampFields.filter((k) => disabled(k, prof())), stampFields);
  assert.deepEqual(stampFields.filter((k) => disabled(k, prof({ stamp: clone(STAMP) }))), ['stamp.counter_start']);
  assert.deepEqual(stampFields.filter((k) => disabled(k, prof({ stamp: { ...clone(STAMP), date: false, counter: true } }))),
    ['stamp.date_format']);

  const secFields = ['pdf_sec', 'pdf_protect', 'pdf_security.user_password_secret', 'pdf_security.owner_password_secret',
    'pdf_security.allow_print', 'pdf_security.allow_copy', 'pdf_security.changes', 'pdf_security.cipher', 'pdfa'];
  const sec = (over) => ({ ...clone(PDFSEC), ...over });
  for (const [over, want] of [
    [{}, secFields.slice(2, 8)],
    [{ pdfa: true }, secFields.slice(0, 8)],
    [{ pdf_security: sec() }, ['pdf_security.allow_print', 'pdf_security.allow_copy', 'pdf_security.changes', 'pdfa']],
    [{ pdf_security: sec({ owner_password_secret: 'P1.pdf_owner' }) }, ['pdfa']],
  ]) assert.deepEqual(secFields.filter((k) => disabled(k, prof(over))), want, JSON.stringify(over));

  assert.equal(disabled('xml_fields', prof()), true);
  assert.equal(disabled('xml_fields', prof({ xml_sidecar: true })), false);
});

test('the threshold: auto is 0, the slider shows 128 then and is disabled', () => {
  const p = prof({ color: 'BlackAndWhite1' });
  assert.equal(readField('auto_threshold', p), true);
  assert.equal(readField('threshold', p), 128);
  assert.equal(disabled('threshold', p), true);
  F.auto_threshold.set(p, false);
  assert.equal(p.threshold, 128);
  assert.equal(disabled('threshold', p), false);
  F.auto_threshold.set(p, true);
  assert.equal(p.threshold, 0);
  assert.equal(readField('threshold', p), 128);
});

test('split side shows "any" whenever there are no back sides', () => {
  for (const [over, e, want] of [
    [{ sides: 'long', split_side: 'front' }, NOCAPS, 'front'],
    [{ sides: 'simplex', split_side: 'front' }, NOCAPS, 'any'],
    [{ sides: 'long', source: 'Platen', split_side: 'back' }, NOCAPS, 'any'],
    [{ sides: 'long', split_side: 'both' }, NODUPLEX, 'any'],
  ]) assert.equal(readField('split_side', prof(over), e), want, JSON.stringify(over));
});

test('mapped fields write the profile keys they stand for', () => {
  const cases = [
    ['split_on', true, { split: 'blank' }],
    ['split_on', false, { split: 'none' }],
    ['save_as', true, { on_exists: 'ask' }],
    ['save_as', false, { on_exists: 'counter' }],
    ['stamp_on', true, { stamp: clone(STAMP) }],
    ['stamp_on', false, { stamp: null }],
    ['pdf_protect', true, { pdf_security: clone(PDFSEC) }],
    ['barcode_format', 'qr_code', { 'barcode.formats': ['qr_code'] }],
    ['barcode_format', '', { 'barcode.formats': [] }],
    ['ocr_langs', 'eng', { ocr_langs: 'eng' }],
  ];
  for (const [key, v, want] of cases) {
    const p = prof({ split: 'pages', on_exists: 'timestamp', stamp: { ...clone(STAMP), size: 30 }, barcode: {} });
    const e = { pending: new Map() };
    assert.notEqual(F[key].set(p, v, e), false, key);
    for (const [k, w] of Object.entries(want)) assert.deepEqual(getK(p, k), w, `${key}=${v} ${k}`);
  }
  // A profile without a barcode record gets a whole one.
  const bare = prof({ barcode: null });
  F.barcode_format.set(bare, 'aztec');
  assert.deepEqual(bare.barcode, { formats: ['aztec'], max_dim: 0 });
  assert.equal(readField('barcode_format', prof({ barcode: {} })), '');
  assert.equal(readField('barcode_format', prof({ barcode: { formats: ['ean_13'] } })), 'ean_13');
});

test('"More languages…" opens the dialog and is never stored', () => {
  const p = prof({ file_type: 'txt', ocr_langs: 'deu' });
  let opened = 0;
  assert.equal(F.ocr_langs.set(p, 'more', { openOcrLangs: () => { opened += 1; } }), false);
  assert.equal(p.ocr_langs, 'deu');
  assert.equal(opened, 1);
});

test('document languages: the fixed three, installed extras, then "More languages…"', () => {
  setLang('en');
  const info = { installed: [{ code: 'deu' }, { code: 'fra' }, { code: 'eng' }, { code: 'xyz' }] };
  assert.deepEqual(extraLangs(info), ['fra', 'xyz']);
  assert.deepEqual(extraLangs(null), []);
  assert.deepEqual(F.ocr_langs.opts(prof(), { ocrInfo: info }), [
    ['deu', 'German'], ['eng', 'English'], ['deu+eng', 'German and English'], ['fra', STR.en.lang_fra], ['xyz', 'lang_xyz'],
    ['more', 'More languages…'],
  ]);
});

test('device capabilities grey options only while they are known', () => {
  const p = prof();
  assert.deepEqual(greyed('sides', p, NOCAPS), []);
  assert.deepEqual(greyed('source', p, NOCAPS), []);
  assert.deepEqual(greyed('sides', p, NODUPLEX), ['long', 'short']);
  assert.deepEqual(greyed('source', p, NODUPLEX), ['Feeder']);
  assert.deepEqual(greyed('sides', p, { caps: { duplex: true, sources: ['Feeder', 'Platen'] } }), []);
});

test('resolutions: the device list or the fixed one, with the profile value added in order', () => {
  for (const [res, caps, want] of [
    [300, null, [75, 100, 150, 200, 300, 600]],
    [400, null, [75, 100, 150, 200, 300, 400, 600]],
    [400, { resolutions: [100, 200, 300, 600] }, [100, 200, 300, 400, 600]],
    [300, { resolutions: [] }, [75, 100, 150, 200, 300, 600]],
    [1200, { resolutions: [600, 300] }, [300, 600, 1200]],
  ]) assert.deepEqual(resolutions(prof({ resolution: res }), caps), want, `${res} ${JSON.stringify(caps)}`);
  assert.deepEqual(optValues('resolution', prof({ resolution: 400 })), [75, 100, 150, 200, 300, 400, 600]);
});

test('summaries of the "+" fields', () => {
  const e = { now: AT };
  const cases = [
    ['en', 'exposure', {}, 'Default Exposure'],
    ['en', 'exposure', { contrast: -3 }, 'Custom Exposure'],
    ['en', 'bw', {}, 'Auto Threshold'],
    ['en', 'bw', { threshold: 140 }, 'Threshold: 140'],
    ['en', 'adjust_docs', { remove_blank: true }, 'Blank page remove'],
    ['en', 'adjust_docs', {}, 'Disabled'],
    ['en', 'doc_split', { split: 'pages', split_pages: 3 }, 'Pages per document: 3'],
    ['en', 'doc_split_go', { split: 'barcode' }, 'Before each page with a barcode'],
    ['en', 'format_quality', {}, 'Quality 85'],
    ['en', 'format_quality', { file_type: 'jpeg', quality: 70, chroma: '444' }, 'Quality 70, Full color (4:4:4)'],
    ['en', 'format_quality', { file_type: 'tiff', tiff_compression: 'none', separate_pages: true }, 'Uncompressed, one file per page'],
    ['en', 'format_quality', { file_type: 'jpeg', separate_pages: true }, 'Quality 85'],
    ['en', 'format_quality', { file_type: 'txt' }, 'None'],
    ['de', 'format_quality', { file_type: 'pdf_ocr', separate_pages: true }, 'Qualität 85, je Seite eine Datei'],
    ['en', 'pdf_sec', {}, 'None'],
    ['en', 'pdf_sec', { pdfa: true, pdf_security: clone(PDFSEC) }, 'Not with PDF/A'],
    ['en', 'pdf_sec', { pdf_security: clone(PDFSEC) }, 'Not set'],
    ['en', 'pdf_sec', { pdf_security: { ...clone(PDFSEC), user_password_secret: 'P1.pdf_user' } }, 'Password to open'],
    ['en', 'pdf_sec', { pdf_security: { ...clone(PDFSEC), user_password_secret: 'a', owner_password_secret: 'b' } },
      'Password to open, Permissions protected'],
    ['en', 'edges', {}, 'Disabled'],
    ['en', 'edges', { edges: [5, 0, 0, 2.5] }, '5 / 0 / 0 / 2.5 mm'],
    ['de', 'edges', { edges: [5, 0, 0, 2.5] }, '5 / 0 / 0 / 2,5 mm'],
    ['en', 'xml_meta', { xml_fields: [{ name: 'a', value: 'b' }] }, 'Disabled'],
    ['en', 'xml_meta', { xml_sidecar: true }, 'Enabled'],
    ['en', 'xml_meta', { xml_sidecar: true, xml_fields: [{ name: '', value: '' }] }, 'Enabled, fields: 1'],
    ['de', 'xml_meta', { xml_sidecar: true, xml_fields: [{}, {}] }, 'Aktiviert, Felder: 2'],
    ['en', 'destinations', {}, 'None'],
    ['en', 'destinations', { destinations: [{ type: 'sftp', enabled: true }, { type: 'smtp', enabled: false }, { type: 'printer', enabled: true }] },
      `${STR.en.dt_sftp}, ${STR.en.dt_printer}`],
    ['en', 'file_name', {}, 'Scan_2025-03-07_14-05-09.pdf'],
    ['en', 'file_name', { name_prefix: '', name_date: 'dmy', name_time: 'compact', file_type: 'tiff' }, 'Scan_07.03.2025_140509.tif'],
    ['en', 'pdf_meta', {}, 'None'],
    ['en', 'pdf_meta', { pdf_info: { title: 'T', author: '', subject: 'S', keywords: '' } }, 'T'],
    ['en', 'pdf_meta', { pdf_info: { title: 'T', author: 'A', subject: '', keywords: '' } }, 'T, A'],
    ['en', 'stamp_plus', {}, 'Disabled'],
    ['en', 'stamp_plus', { stamp: { ...clone(STAMP), text: ' Paid ' } }, 'Paid 07.03.2025'],
    ['en', 'stamp_plus', { stamp: { ...clone(STAMP), date: false } }, 'Enabled'],
    ['en', 'send_to_plus', {}, 'Local or Network folder'],
    ['de', 'send_to_plus', { send_to: 'email' }, 'E-Mail'],
  ];
  for (const [lang, key, over, want] of cases) {
    setLang(lang);
    assert.equal(F[key].sum(prof(over), e), want, `${lang} ${key} ${JSON.stringify(over)}`);
  }
  setLang('en');
});

test('info fields: stamp preview and file-name example', () => {
  setLang('en');
  const e = { now: AT };
  assert.equal(readField('stamp_preview', prof(), e), '07.03.2025');
  assert.equal(readField('stamp_preview', prof({ stamp: { ...clone(STAMP), date: false } }), e), '–');
  assert.equal(readField('name_example', prof({ file_type: 'jpeg' }), e), 'Scan_2025-03-07_14-05-09.jpg');
});

test('a field of a record that is off shows the default and writes nothing', () => {
  const p = prof();
  assert.equal(readField('stamp.size', p), 12);
  assert.equal(readField('pdf_security.cipher', p), 'aes128');
  assert.equal(writeK(p, 'stamp.size', 20), false);
  assert.equal(p.stamp, null);
  assert.equal(writeK(p, 'edges.2', 1.5), true);
  assert.deepEqual(p.edges, [0, 0, 1.5, 0]);
  // A record the profile always has is laid down from the defaults when a
  // foreign file lacks it.
  const q = prof({ pdf_info: null });
  assert.equal(writeK(q, 'pdf_info.title', 'T'), true);
  assert.deepEqual(q.pdf_info, { title: 'T', author: '', subject: '', keywords: '' });
  assert.equal(PROFILE.pdf_info.title, '');
});

test('PDF security check', () => {
  const on = (over = {}) => prof({ pdf_security: { ...clone(PDFSEC), ...over } });
  const cases = [
    [prof(), [], null],
    [on(), [], 'err.pdf_password_missing'],
    [on({ user_password_secret: 'P1.pdf_user' }), [['P1.pdf_user', 'Käse']], 'err.pdf_password_chars'],
    [on({ owner_password_secret: 'P1.pdf_owner' }), [['P1.pdf_owner', 'tab\there']], 'err.pdf_password_chars'],
    [on({ user_password_secret: 'P1.pdf_user' }), [['P1.pdf_user', ' !~ plain 0-9 ']], null],
    // A pending deletion is no typed password; the missing one still counts.
    [on(), [['P1.pdf_user', null]], 'err.pdf_password_missing'],
    [on({ owner_password_secret: 'P1.pdf_owner' }), [['P1.pdf_user', null]], null],
    [on({ user_password_secret: 'old.ref' }), [], null],
  ];
  for (const [p, pending, want] of cases) {
    assert.equal(pdfSecCheck(p, new Map(pending)), want, JSON.stringify([p.pdf_security, pending]));
    assert.equal(F.pdf_sec.check(p, { pending: new Map(pending) }), want);
  }
});

test('pending secrets: typing, clearing, cancelling and the copy of a profile', () => {
  const path = 'pdf_security.user_password_secret';
  const withRef = (id, ref) => ({ ...prof({ id }), pdf_security: { ...clone(PDFSEC), user_password_secret: ref } });

  // Typing keeps the text pending and puts only the reference into the profile.
  const a = withRef('A', '');
  const pending = new Map();
  assert.equal(pendInput(pending, a, path, 'A.pdf_user', 'hun'), true);
  assert.equal(pendInput(pending, a, path, 'A.pdf_user', 'hunter2'), false);
  assert.equal(a.pdf_security.user_password_secret, 'A.pdf_user');
  assert.equal(JSON.stringify(a).includes('hun'), false);
  assert.deepEqual(secretOps(pending, [a]), [['secret_set', { id: 'A.pdf_user', value: 'hunter2' }]]);

  // Clearing a stored password deletes it when no profile uses it any more.
  const b = withRef('B', 'B.pdf_user');
  const p2 = new Map();
  assert.equal(pendClear(p2, b, path), true);
  assert.equal(b.pdf_security.user_password_secret, '');
  assert.deepEqual(secretOps(p2, [b]), [['secret_delete', { id: 'B.pdf_user' }]]);
  assert.equal(pendClear(new Map(), b, path), false);

  // A copy made by "New profile" shares the source's reference: clearing it
  // in the copy empties the copy's reference but leaves the source's secret.
  const source = withRef('S', 'S.pdf_user');
  const copy = { ...clone(source), id: 'C', name: 'Copy' };
  const p3 = new Map();
  pendClear(p3, copy, path);
  assert.equal(copy.pdf_security.user_password_secret, '');
  assert.equal(source.pdf_security.user_password_secret, 'S.pdf_user');
  assert.deepEqual(secretOps(p3, [source, copy]), []);
  assert.deepEqual(secretOps(p3, [copy]), [['secret_delete', { id: 'S.pdf_user' }]]);
  // A destination of another profile counts as a user of the reference too.
  const other = { ...prof({ id: 'O' }), destinations: [{ type: 'smtp', password_secret: 'S.pdf_user' }] };
  assert.deepEqual(secretOps(p3, [copy, other]), []);

  // Typing a new password into the copy gives it its own reference.
  pendInput(p3, copy, path, 'C.pdf_user', 'new');
  assert.equal(copy.pdf_security.user_password_secret, 'C.pdf_user');
  assert.deepEqual(secretOps(p3, [source, copy]), [['secret_set', { id: 'C.pdf_user', value: 'new' }]]);

  // Clear, then type again under the same reference: one entry, stored.
  const d = withRef('D', 'D.pdf_user');
  const p4 = new Map();
  pendClear(p4, d, path);
  pendInput(p4, d, path, 'D.pdf_user', 'again');
  assert.deepEqual(secretOps(p4, [d]), [['secret_set', { id: 'D.pdf_user', value: 'again' }]]);

  // Insertion order is kept.
  const e = withRef('E', 'E.pdf_user');
  e.pdf_security.owner_password_secret = 'E.pdf_owner';
  const p5 = new Map();
  pendInput(p5, e, 'pdf_security.owner_password_secret', 'E.pdf_owner', 'o');
  pendClear(p5, e, path);
  assert.deepEqual(secretOps(p5, [e]).map(([cmd, { id }]) => [cmd, id]),
    [['secret_set', 'E.pdf_owner'], ['secret_delete', 'E.pdf_user']]);
});

test('switching PDF protection off queues its secrets for deletion', () => {
  const p = prof({ id: 'A', pdf_security: { ...clone(PDFSEC), user_password_secret: 'A.pdf_user', owner_password_secret: 'A.pdf_owner' } });
  const pending = new Map([['A.pdf_user', 'typed']]);
  F.pdf_protect.set(p, false, { pending });
  assert.equal(p.pdf_security, null);
  assert.deepEqual(secretOps(pending, [p]), [['secret_delete', { id: 'A.pdf_user' }], ['secret_delete', { id: 'A.pdf_owner' }]]);
  F.pdf_protect.set(p, true, { pending });
  assert.deepEqual(p.pdf_security, clone(PDFSEC));
});

test('function search index', () => {
  setLang('en');
  const p = prof();
  const index = searchIndex(p, NOCAPS);
  const labels = index.map((e) => e.label);
  assert.equal(new Set(labels).size, labels.length);
  assert.ok(labels.every((l) => !l.endsWith(':')));
  // Tab order: the first entries are the scan tab's fields.
  assert.deepEqual(index.slice(0, 3).map((e) => [e.label, e.tab, e.key, e.sub]),
    [['Item Type', 'scan', 'intent', ''], ['Resolution (ppi)', 'scan', 'resolution', ''], ['Page Sides', 'scan', 'sides', '']]);
  const find = (label) => index.find((e) => e.label === label);
  // The split radios are found by their options; the field without heading is not.
  assert.deepEqual(find('After each blank page'), { label: 'After each blank page', tab: 'document', key: 'doc_split', sub: 'split', s: 'Document' });
  assert.deepEqual(find('Pages per document'), { label: 'Pages per document', tab: 'document', key: 'doc_split', sub: 'split', s: 'Document' });
  assert.equal(find('Base Name').sub, 'name_prefix');
  assert.equal(find('Encryption').key, 'pdf_sec');
  assert.equal(find('Sensitivity').key, 'doc_split');
  assert.equal(find('Merge front and back').tab, 'scan');

  const hits = (q) => searchHits(index, q).map((e) => [e.label, e.s]);
  assert.deepEqual(hits('date'), [['Date', 'Document'], ['Date format', 'Document']]);
  assert.deepEqual(hits('  TIME '), [['Time', 'Document']]);
  assert.deepEqual(hits('qqq'), []);
  assert.deepEqual(hits('   '), []);

  setLang('de');
  const de = searchIndex(p, NOCAPS);
  assert.deepEqual(searchHits(de, 'datum').map((e) => [e.label, e.sub, e.s]),
    [['Datum', 'stamp.date', 'Dokument'], ['Datumsformat', 'stamp.date_format', 'Dokument']]);
  assert.deepEqual(searchHits(de, 'uhrzeit').map((e) => e.label), ['Uhrzeit']);
  assert.equal(de.find((e) => e.label === 'Nach leerer Seite').sub, 'split');
  setLang('en');
});

test('pages of the detailed pane', () => {
  const cases = [
    // heights, avail, wanted page -> pages, count, page
    [[], 300, 0, [], 1, 0],
    [[100, 100, 100], 300, 0, [0, 0, 0], 1, 0],
    [[100, 100, 101], 300, 0, [0, 0, 1], 2, 0],
    [[100, 250, 50], 300, 5, [0, 1, 1], 2, 1],
    // A field taller than the box stays alone on its page.
    [[400, 50], 300, 0, [0, 1], 2, 0],
    [[50, 400, 50], 300, 1, [0, 1, 2], 3, 1],
    [[150, 150, 150, 150, 150], 300, 2, [0, 0, 1, 1, 2], 3, 2],
    [[100], 300, -1, [0], 1, 0],
  ];
  for (const [heights, avail, page, pages, count, shownPage] of cases) {
    assert.deepEqual(pageLayout(heights, avail, page), { pages, count, page: shownPage }, JSON.stringify([heights, avail, page]));
  }
});
