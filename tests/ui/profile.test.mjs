import test from 'node:test';
import assert from 'node:assert/strict';
import {
  PROFILE, STAMP, defaultProfiles, migrate, currentProfile, fileName, stampText, noBack, nameProblem,
  unusedRefs, clearRefs, secretRefs, getK, setK, splitSum,
} from '../../ui/js/profile.js';
import { isDoubleClick, importedProfiles, programLine } from '../../ui/js/profile_ops.js';
import { startLang } from '../../ui/js/start.js';
import { setLang } from '../../ui/js/texts.js';

test('the six default profiles differ from the defaults only where they should', () => {
  for (const [lang, names] of [
    ['en', ['Save as PDF', 'Save as JPEG', 'Email as PDF', 'Email as JPEG', 'Save as Editable Text (OCR)', 'Everyday Scan']],
    ['de', ['Als PDF speichern', 'Als JPEG speichern', 'E-Mail als PDF', 'E-Mail als JPEG', 'Als bearb. Text speichern (OCR)', 'Alltäglicher Scan']],
  ]) {
    setLang(lang);
    const list = defaultProfiles();
    assert.deepEqual(list.map((p) => p.name), names);
    const diffs = list.map((p) => Object.fromEntries(Object.entries(p).filter(([k, v]) =>
      !['id', 'name'].includes(k) && JSON.stringify(v) !== JSON.stringify(PROFILE[k]))));
    assert.deepEqual(diffs, [
      {},
      { intent: 'Photo', file_type: 'jpeg' },
      { send_to: 'email', resolution: 200 },
      { intent: 'Photo', file_type: 'jpeg', send_to: 'email', resolution: 200 },
      { file_type: 'docx', color: 'Grayscale8' },
      { resolution: 200, color: 'Auto', remove_blank: true, icon: 'scanner' },
    ]);
    assert.equal(new Set(list.map((p) => p.id)).size, 6);
    assert.match(list[0].id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    // Copies, never shared with the defaults.
    list[0].edges.push(9);
    assert.deepEqual(PROFILE.edges, [0, 0, 0, 0]);
  }
  setLang('en');
});

test('migrate fills defaults, keeps unknown keys and turns the old duplex flag into sides', () => {
  const cases = [
    [{ duplex: true }, { sides: 'long' }],
    [{ duplex: true, sides: 'simplex' }, { sides: 'simplex' }],
    [{ duplex: false }, { sides: 'simplex' }],
    [{ barcode: {} }, { barcode: {} }],
    [{ extra: [1], name: 'x' }, { extra: [1], name: 'x' }],
  ];
  for (const [given, expected] of cases) {
    const out = migrate(given);
    assert.equal('duplex' in out, false);
    for (const [k, v] of Object.entries(expected)) assert.deepEqual(out[k], v, JSON.stringify(given));
    assert.equal(out.resolution, 300);
  }
  const source = { stamp: { size: 20 } };
  const out = migrate(source);
  out.stamp.size = 5;
  assert.equal(source.stamp.size, 20);
});

test('the current profile falls back to the first visible, then the first', () => {
  const a = { id: 'a', hidden: true };
  const b = { id: 'b' };
  const c = { id: 'c' };
  assert.equal(currentProfile({ profiles: [a, b, c], selected: 'c' }), c);
  assert.equal(currentProfile({ profiles: [a, b, c], selected: 'a' }), b);
  assert.equal(currentProfile({ profiles: [a, b, c] }), b);
  assert.equal(currentProfile({ profiles: [a, { id: 'd', hidden: true }], selected: 'd' }), a);
});

test('file names and stamp previews follow their parts', () => {
  const at = new Date(2025, 2, 7, 14, 5, 9);
  const p = (x) => ({ ...PROFILE, ...x });
  for (const [x, name] of [
    [{}, 'Scan_2025-03-07_14-05-09'],
    [{ name_date: 'dmy', name_time: 'compact' }, 'Scan_07.03.2025_140509'],
    [{ name_prefix: '', name_date: 'none', name_time: 'none' }, 'Scan'],
    [{ name_prefix: 'Rechnung', name_date: 'compact', name_time: 'none' }, 'Rechnung_20250307'],
  ]) assert.equal(fileName(p(x), at), name);

  const s = (x) => ({ ...STAMP, ...x });
  for (const [x, text] of [
    [{ text: '  Eingang  ', counter: true, counter_start: 7 }, 'Eingang 07.03.2025 0007'],
    [{ date: false }, ''],
    [{ date_format: '%Y-%m-%d', time: true }, '2025-03-07 14:05'],
    [{ date_format: '%d.%m.%y' }, '07.03.25'],
    [{ date_format: '%B' }, '07.03.2025'],
  ]) assert.equal(stampText(s(x), at), text);
});

test('noBack, split summary and key paths', () => {
  const p = (x) => ({ ...PROFILE, ...x });
  assert.equal(noBack(p({ sides: 'long', source: 'Platen' }), null), true);
  assert.equal(noBack(p({ sides: 'long' }), null), false);
  assert.equal(noBack(p({ sides: 'long' }), { duplex: false }), true);
  assert.equal(noBack(p({ sides: 'short' }), { duplex: true }), false);
  setLang('en');
  assert.match(splitSum(p({ split: 'pages', split_pages: 3 })), /: 3$/);
  const q = p({ edges: [1, 2, 3, 4] });
  assert.equal(getK(q, 'edges.2'), 3);
  assert.equal(getK(q, 'stamp.size'), undefined);
  assert.equal(setK(q, 'stamp.size', 9), false);
  assert.equal(setK(q, 'edges.0', 7), true);
  assert.deepEqual(q.edges, [7, 2, 3, 4]);
});

test('name rules: length after trimming, no case-blind repeats except the renamed one', () => {
  const a = { name: 'Save as PDF' };
  const b = { name: 'Other' };
  const profiles = [a, b];
  for (const [name, except, problem] of [
    ['save as pdf', null, 'name_exists'],
    ['SAVE AS PDF', a, null],
    ['   ', null, 'name_invalid'],
    ['', null, 'name_invalid'],
    ['x'.repeat(128), null, null],
    ['x'.repeat(129), null, 'name_invalid'],
    ['  New  ', null, null],
    ['other', a, 'name_exists'],
  ]) assert.equal(nameProblem(name, profiles, except), problem, name);
});

test('secret references: a copy keeps the shared ones alive', () => {
  const source = { pdf_security: { user_password_secret: 'p1.pdf_user', owner_password_secret: '' },
    destinations: [{ password_secret: 'p1.d1.password' }] };
  const copy = structuredClone(source);
  assert.deepEqual(secretRefs(source), ['p1.pdf_user', 'p1.d1.password']);
  assert.deepEqual(unusedRefs(source, [copy]), []);
  assert.deepEqual(unusedRefs(source, []), ['p1.pdf_user', 'p1.d1.password']);
  clearRefs(copy);
  assert.deepEqual(secretRefs(copy), []);
  assert.equal(copy.destinations[0].password_secret, '');
});

test('double clicks count within 450 ms on the same entry only', () => {
  for (const [last, key, now, expected] of [
    [{ key: 'a', time: 1000 }, 'a', 1449, true],
    [{ key: 'a', time: 1000 }, 'a', 1450, true],
    [{ key: 'a', time: 1000 }, 'a', 1451, false],
    [{ key: 'b', time: 1000 }, 'a', 1100, false],
    [{ key: null, time: 0 }, 'a', 100, false],
    [{ key: 'a', time: 0 }, 'a', 100, true],
  ]) assert.equal(isDoubleClick(last, key, now), expected, JSON.stringify([last, now]));
});

test('imports refuse bad files and disarm secrets, fingerprints and programs', () => {
  for (const text of ['not json', '{"profiles": []}', '{"profiles": {}}', '[]', 'null', '{"profiles": [1]}', '{"profiles": [{}, null]}']) {
    assert.throws(() => importedProfiles(text), (e) => e === 'err.import', text);
  }
  const file = JSON.stringify({
    profiles: [{
      name: 'Ablage', hidden: true, pdf_security: { user_password_secret: 'x', owner_password_secret: 'y' },
      destinations: [
        { id: 'd1', type: 'program', enabled: true, path: '/usr/bin/true', args: ['{file}'] },
        { id: 'd2', type: 'sftp', enabled: true, host_key: 'SHA256:abc', password_secret: 'z' },
        { id: 'd3', type: 'program', enabled: false, path: '/bin/x', args: [] },
      ],
    }, { name: 42 }],
  });
  const { profiles, programs } = importedProfiles(file);
  assert.equal(profiles.length, 2);
  const [p, q] = profiles;
  assert.equal(p.hidden, true);
  assert.equal(p.resolution, 300);
  assert.deepEqual(secretRefs(p), []);
  assert.equal(p.destinations[1].host_key, '');
  assert.equal(p.destinations[0].enabled, false);
  assert.equal(p.destinations[2].enabled, false);
  assert.equal(programs.length, 1);
  assert.equal(programLine(programs[0]), 'Ablage: /usr/bin/true {file}');
  assert.equal(q.name, '42');
  assert.notEqual(p.id, q.id);
});

test('the start language: a stored choice wins, German only for German', () => {
  for (const [stored, browser, lang] of [
    [undefined, 'fr-FR', 'en'], [undefined, 'de-AT', 'de'], [undefined, '', 'de'], [undefined, undefined, 'de'],
    ['en', 'de-DE', 'en'], ['de', 'en-US', 'de'],
  ]) assert.equal(startLang(stored, browser), lang);
});
