import test from 'node:test';
import assert from 'node:assert/strict';
import {
  DEST_TYPES, DEST_DEF, DEST_FIELDS, labelKey, destLabel, quoteArg, argsText, parseArgs, listText,
  splitList, numLimits, numShown, numStored, namedList, plistOpts, plistValue, tagsHint, toggleTag,
  printerOpts, splitErr, newDest, workingCopy, editState, showsSaved, typeSecret, clearSecret,
  secretRef, tmpRef, commitDest, withSecrets, hasTest,
} from '../../ui/js/dest_model.js';
import { STR, setLang, tLit } from '../../ui/js/texts.js';
import { putValue } from '../../ui/js/control_math.js';

setLang('en');

test('destLabel names the type and the detail that tells destinations apart', () => {
  const cases = [
    [{ type: 'folder', path: '/home/ann/Scans' }, 'Folder – /home/ann/Scans'],
    [{ type: 'folder', path: '' }, 'Folder'],
    [{ type: 'paperless', url: 'https://paper.example:8000/api/' }, 'Paperless-ngx – paper.example:8000'],
    [{ type: 'web_dav', url: 'https://cloud.example:443/remote.php/dav/files/ann/' }, 'Nextcloud / WebDAV – cloud.example'],
    [{ type: 'web_dav', url: 'not a url <b>x</b>' }, 'Nextcloud / WebDAV – not a url <b>x</b>'],
    [{ type: 'paperless', url: 'paper.local:8000' }, 'Paperless-ngx – paper.local:8000'],
    [{ type: 'paperless', url: '' }, 'Paperless-ngx'],
    [{ type: 'sftp', user: 'ann', host: '127.0.0.1' }, 'SFTP – ann@127.0.0.1'],
    [{ type: 'sftp', user: '', host: 'files.example' }, 'SFTP – files.example'],
    [{ type: 'sftp', user: 'ann', host: '' }, 'SFTP'],
    [{ type: 'smtp', to: ['a@example.com', 'b@example.com'] }, 'Email (SMTP) – a@example.com, b@example.com'],
    [{ type: 'smtp', to: [] }, 'Email (SMTP)'],
    [{ type: 'printer', name: 'Office_Laser' }, 'Printer – Office_Laser'],
    [{ type: 'printer', name: '' }, 'Printer – Default printer'],
    [{ type: 'program', path: '/usr/local/bin/archive-scan' }, 'Program – archive-scan'],
    [{ type: 'program', path: 'C:\\Tools\\scan hook.exe' }, 'Program – scan hook.exe'],
    [{ type: 'mail' }, 'Email (mail program)'],
  ];
  for (const [dest, label] of cases) assert.equal(destLabel(dest), label, JSON.stringify(dest));
  setLang('de');
  assert.equal(destLabel({ type: 'printer', name: '' }), 'Drucker – Standarddrucker');
  setLang('en');
});

test('program arguments are shown quoted only where needed and read back as typed', () => {
  const shown = [
    [['{file}', '-o', '/srv/scan ablage'], '{file} -o "/srv/scan ablage"'],
    [['-v', ''], '-v ""'],
    [['say "hi"'], '"say \\"hi\\""'],
    [['a"b'], '"a\\"b"'],
    [['tab\there'], '"tab\there"'],
    [[], ''],
  ];
  for (const [args, text] of shown) {
    assert.equal(argsText(args), text);
    assert.deepEqual(parseArgs(text), args, text);
  }
  const read = [
    ['{file} -o "/srv/scan ablage"', ['{file}', '-o', '/srv/scan ablage']],
    ['  a   b  ', ['a', 'b']],
    ['""', ['']],
    ['-o "/srv/scan', ['-o', '"/srv/scan']],
    ['"open \\"', ['"open', '\\"']],
    ['a"b', ['a"b']],
    ['"x y"z', ['x y', 'z']],
    // A backslash keeps the next character inside the quotes; only an escaped
    // quote turns back into a quote.
    ['"C:\\Program Files\\hook.exe"', ['C:\\Program Files\\hook.exe']],
    ['"a\\\\" b', ['a\\\\', 'b']],
    ['', []],
  ];
  for (const [text, args] of read) assert.deepEqual(parseArgs(text), args, text);
  assert.equal(quoteArg(null), '""');
  assert.equal(argsText(undefined), '');
});

test('the recipient list splits at commas and drops empty parts', () => {
  assert.deepEqual(splitList(' a@example.com , ,b@example.com,'), ['a@example.com', 'b@example.com']);
  assert.deepEqual(splitList(''), []);
  assert.equal(listText(['a@example.com', 'Bo <b@example.com>']), 'a@example.com, Bo <b@example.com>');
  assert.equal(listText('not a list'), '');
});

test('number fields keep ports, copies and the archive serial number in range', () => {
  const cases = [
    ['port', 0, 1], ['port', 70000, 65535], ['port', 2222, 2222],
    ['copies', 0, 1], ['copies', 3, 3],
    ['archive_serial_number', -4, 0], ['archive_serial_number', 1e9, 99999999],
  ];
  for (const [key, typed, kept] of cases) assert.equal(putValue(typed, { ...numLimits(key), step: 1 }), kept, `${key} ${typed}`);
  assert.equal(numStored('archive_serial_number', 0), null);
  assert.equal(numStored('archive_serial_number', 12), 12);
  assert.equal(numStored('copies', 1), 1);
  assert.equal(numShown(null), 0);
  assert.equal(numShown(undefined), 0);
  assert.equal(numShown(7), 7);
});

test('every row of the editor has its texts in both languages', () => {
  assert.deepEqual(Object.keys(DEST_FIELDS), Object.keys(DEST_DEF));
  assert.deepEqual([...DEST_TYPES].sort(), Object.keys(DEST_DEF).sort());
  for (const [type, rows] of Object.entries(DEST_FIELDS)) {
    assert.ok(STR.en[`dt_${type}`] && STR.de[`dt_${type}`], type);
    for (const [key, kind] of rows) {
      const k = kind === 'note' ? key : labelKey(type, key);
      assert.ok(STR.en[k] && STR.de[k], `${type}.${key}: ${k}`);
      if (kind !== 'note') assert.ok(key in DEST_DEF[type], `${type}.${key} has a default`);
    }
  }
  assert.equal(labelKey('printer', 'name'), 'f_printer_name');
  assert.equal(labelKey('program', 'path'), 'f_program_path');
  assert.equal(labelKey('program', 'wait'), 'f_program_wait');
  assert.equal(labelKey('paperless', 'wait'), 'f_wait');
  assert.equal(labelKey('folder', 'path'), 'f_path');
  assert.match(tLit('args_hint'), /^\{file\} = one call per file, \{files\} = /);
  assert.deepEqual(DEST_TYPES.filter(hasTest), ['folder', 'paperless', 'web_dav', 'sftp', 'smtp']);
});

test('new destinations and working copies never share the defaults', () => {
  const d = newDest('paperless');
  assert.match(d.id, /^[0-9a-f]{8}$/);
  assert.equal(d.enabled, true);
  assert.equal(d.title, '{name}');
  assert.equal(d.wait, true);
  d.tags.push(4);
  assert.deepEqual(DEST_DEF.paperless.tags, []);
  assert.deepEqual(newDest('program').args, ['{file}']);

  // An older record lacking keys is filled; stored and unknown keys stay.
  const stored = { id: 'd1', type: 'smtp', enabled: false, host: 'mail.example', to: ['a@example.com'], extra: 1 };
  const w = workingCopy(stored);
  assert.deepEqual(w, { ...DEST_DEF.smtp, ...stored });
  w.to.push('b@example.com');
  assert.deepEqual(stored.to, ['a@example.com']);
});

test('pickers offer "(not set)" first and an unloaded choice by its id', () => {
  assert.deepEqual(plistOpts(undefined, null, '(not set)'), [['', '(not set)']]);
  assert.deepEqual(plistOpts(undefined, 5, '(not set)'), [['', '(not set)'], [5, '#5']]);
  const list = namedList([{ id: 2, name: 'Bank' }, { id: '3', name: '<b>x</b>' }, { name: 'no id' }, null, { id: 'x', name: 'bad' }]);
  assert.deepEqual(list, [{ id: 2, name: 'Bank' }, { id: 3, name: '<b>x</b>' }]);
  assert.deepEqual(plistOpts(list, 5, '(not set)'), [['', '(not set)'], [2, 'Bank'], [3, '<b>x</b>']]);
  // An id the window's numbers cannot hold exactly arrives rounded (as
  // JSON.parse gives it) and is left out; the largest exact one stays.
  const parsed = JSON.parse('[{"id":18446744073709551615,"name":"huge"},{"id":9007199254740993,"name":"above"},' +
    '{"id":9007199254740991,"name":"edge"},{"id":4,"name":"Tax"}]');
  assert.deepEqual(namedList(parsed), [{ id: 9007199254740991, name: 'edge' }, { id: 4, name: 'Tax' }]);
  assert.equal(plistValue(''), null);
  assert.equal(plistValue('7'), 7);
  assert.equal(tagsHint([3, 9]), '#3, #9');
  assert.equal(tagsHint(undefined), '');
  assert.deepEqual(toggleTag([3, 9], 4, true), [3, 9, 4]);
  assert.deepEqual(toggleTag([3, 9], 3, false), [9]);
  assert.deepEqual(toggleTag(null, 1, true), [1]);
  assert.deepEqual(printerOpts([{ name: 'A', default: true }, { name: '' }, {}, null], 'Default printer'),
    [['', 'Default printer'], ['A', 'A']]);
  assert.deepEqual(printerOpts('err', 'Default printer'), [['', 'Default printer']]);
});

test('an error splits at its first colon only', () => {
  assert.deepEqual(splitErr('err.dest_hostkey_unknown:SHA256:ab:cd'), ['err.dest_hostkey_unknown', 'SHA256:ab:cd']);
  assert.deepEqual(splitErr('err.not_available:dest_test'), ['err.not_available', 'dest_test']);
  assert.deepEqual(splitErr('plain'), ['plain', '']);
  assert.equal(secretRef('P1', 'd1', 'key_passphrase_secret'), 'P1.d1.key_passphrase');
  assert.equal(tmpRef('d1', 'token_secret'), 'tmp.d1.token');
});

// --- Secrets ---------------------------------------------------------------------

function fakeInvoke(failOn = () => false) {
  const calls = [];
  const invoke = async (cmd, args) => {
    calls.push([cmd, args]);
    if (failOn(cmd, args)) throw `err.secret:${args.id}`;
    return null;
  };
  return { calls, invoke };
}

const sftp = (pid, more = {}) => ({
  id: 'd1', type: 'sftp', enabled: true, host: 'h', user: 'u',
  password_secret: `${pid}.d1.password`, key_passphrase_secret: '', ...more,
});

function config() {
  const a = { id: 'A', destinations: [sftp('A')] };
  return { a, profiles: [a] };
}

// A copy made with "Create New Scan Shortcut": same destination id and references.
function configWithCopy() {
  const { a, profiles } = config();
  const b = { id: 'B', destinations: [structuredClone(a.destinations[0])] };
  return { a, b, profiles: [...profiles, b] };
}

test('showsSaved follows the typed, cleared and stored state', () => {
  const cases = [
    ['', undefined, false],
    ['A.d1.password', undefined, true],
    ['', 'typed', true],
    ['A.d1.password', null, false],
  ];
  for (const [ref, pending, saved] of cases) {
    const st = editState(sftp('A', { password_secret: ref }));
    if (pending === null) clearSecret(st, 'password_secret');
    else if (pending !== undefined) typeSecret(st, 'password_secret', pending);
    assert.equal(showsSaved(st, 'password_secret'), saved, `${ref} ${pending}`);
  }
  const st = editState(sftp('A'));
  typeSecret(st, 'password_secret', '');
  assert.equal(st.pend.size, 0);
});

test('OK stores typed secrets in typing order, then replaces the destination, then drops unused references', async () => {
  const { a, profiles } = config();
  const old = a.destinations[0];
  const st = editState(old);
  typeSecret(st, 'key_passphrase_secret', 'phrase');
  clearSecret(st, 'password_secret');
  const { calls, invoke } = fakeInvoke();
  const saved = await commitDest({ st, profile: a, profiles, invoke });
  assert.deepEqual(calls, [
    ['secret_set', { id: 'A.d1.key_passphrase', value: 'phrase' }],
    ['secret_delete', { id: 'A.d1.password' }],
  ]);
  assert.equal(a.destinations.length, 1);
  assert.equal(a.destinations[0], saved);
  assert.equal(saved.key_passphrase_secret, 'A.d1.key_passphrase');
  assert.equal(saved.password_secret, '');
  assert.equal(st.pend.size, 0);
  // The old version was replaced, not changed.
  assert.equal(old.password_secret, 'A.d1.password');
});

test('OK of a new destination appends it; a retyped secret keeps its reference', async () => {
  const { a, profiles } = config();
  const fresh = { id: 'n1', type: 'web_dav', enabled: true, url: 'https://127.0.0.1:8443/dav/' };
  let st = editState(fresh);
  typeSecret(st, 'password_secret', 'pw');
  const first = fakeInvoke();
  await commitDest({ st, profile: a, profiles, invoke: first.invoke });
  assert.deepEqual(first.calls, [['secret_set', { id: 'A.n1.password', value: 'pw' }]]);
  assert.deepEqual(a.destinations.map((d) => d.id), ['d1', 'n1']);
  assert.equal(a.destinations[1].password_secret, 'A.n1.password');

  st = editState(a.destinations[1]);
  typeSecret(st, 'password_secret', 'pw2');
  const second = fakeInvoke();
  await commitDest({ st, profile: a, profiles, invoke: second.invoke });
  assert.deepEqual(second.calls, [['secret_set', { id: 'A.n1.password', value: 'pw2' }]]);
});

test('a copied shortcut keeps the secrets it shares', async () => {
  // Clearing in the source leaves the secret the copy still holds.
  let { a, b, profiles } = configWithCopy();
  let st = editState(a.destinations[0]);
  clearSecret(st, 'password_secret');
  let fake = fakeInvoke();
  await commitDest({ st, profile: a, profiles, invoke: fake.invoke });
  assert.deepEqual(fake.calls, []);
  assert.equal(a.destinations[0].password_secret, '');
  assert.equal(b.destinations[0].password_secret, 'A.d1.password');

  // A new secret typed in the source must not overwrite the copy's.
  ({ a, b, profiles } = configWithCopy());
  st = editState(a.destinations[0]);
  typeSecret(st, 'password_secret', 'new');
  fake = fakeInvoke();
  await commitDest({ st, profile: a, profiles, invoke: fake.invoke });
  assert.deepEqual(fake.calls, [['secret_set', { id: 'A.d1.password.2', value: 'new' }]]);
  assert.equal(b.destinations[0].password_secret, 'A.d1.password');

  // In the copy, a new secret goes under the copy's own name; the source keeps its own.
  ({ a, b, profiles } = configWithCopy());
  st = editState(b.destinations[0]);
  typeSecret(st, 'password_secret', 'copy');
  fake = fakeInvoke();
  await commitDest({ st, profile: b, profiles, invoke: fake.invoke });
  assert.deepEqual(fake.calls, [['secret_set', { id: 'B.d1.password', value: 'copy' }]]);
  assert.equal(a.destinations[0].password_secret, 'A.d1.password');

  // Passing the configuration's own drop rule in: it sees the profiles after the replacement.
  ({ a, b, profiles } = configWithCopy());
  st = editState(b.destinations[0]);
  clearSecret(st, 'password_secret');
  const dropped = [];
  await commitDest({ st, profile: b, profiles, invoke: fakeInvoke().invoke, drop: (obj) => dropped.push(obj) });
  assert.deepEqual(dropped.map((d) => d.password_secret), ['A.d1.password']);
});

test('a failing secret write on OK leaves the profile as it was', async () => {
  const { a, profiles } = config();
  const old = a.destinations[0];
  const st = editState(old);
  typeSecret(st, 'password_secret', 'pw');
  typeSecret(st, 'key_passphrase_secret', 'phrase');
  const { calls, invoke } = fakeInvoke((cmd, args) => cmd === 'secret_set' && args.id.endsWith('key_passphrase'));
  await assert.rejects(commitDest({ st, profile: a, profiles, invoke }), /^err\.secret:A\.d1\.key_passphrase$/);
  assert.deepEqual(calls.map(([cmd, args]) => `${cmd} ${args.id}`), ['secret_set A.d1.password', 'secret_set A.d1.key_passphrase']);
  assert.equal(a.destinations[0], old);
  assert.equal(st.work.password_secret, 'A.d1.password');
  assert.deepEqual([...st.pend.keys()], ['key_passphrase_secret']);
});

test('Cancel stores nothing: typing only fills the working copy', () => {
  const { a } = config();
  const old = a.destinations[0];
  const before = structuredClone(old);
  const st = editState(old);
  typeSecret(st, 'password_secret', 'pw');
  clearSecret(st, 'key_passphrase_secret');
  st.work.host = 'elsewhere';
  // Nothing was called: there is no invoke to call before OK or a test.
  assert.deepEqual(old, before);
  assert.equal(a.destinations[0], old);
});

test('withSecrets lends typed secrets under temporary names for the call only', async () => {
  const st = editState(sftp('A', { key_passphrase_secret: 'A.d1.key_passphrase' }));
  typeSecret(st, 'password_secret', 'pw');
  clearSecret(st, 'key_passphrase_secret');
  const { calls, invoke } = fakeInvoke();
  let seen;
  const answer = await withSecrets(st, async (tmp) => {
    seen = tmp;
    calls.push(['call']);
    return '2.14.7';
  }, invoke);
  assert.equal(answer, '2.14.7');
  assert.deepEqual(calls, [
    ['secret_set', { id: 'tmp.d1.password', value: 'pw' }],
    ['call'],
    ['secret_delete', { id: 'tmp.d1.password' }],
  ]);
  assert.equal(seen.password_secret, 'tmp.d1.password');
  assert.equal(seen.key_passphrase_secret, '');
  // The working copy and the pending secrets are untouched.
  assert.equal(st.work.password_secret, 'A.d1.password');
  assert.equal(st.work.key_passphrase_secret, 'A.d1.key_passphrase');
  assert.equal(st.pend.get('password_secret'), 'pw');
});

test('withSecrets deletes its temporary secrets after a failure too', async () => {
  const st = editState(sftp('A'));
  typeSecret(st, 'password_secret', 'pw');
  let fake = fakeInvoke();
  await assert.rejects(withSecrets(st, async () => { throw 'err.dest_auth'; }, fake.invoke), /^err\.dest_auth$/);
  assert.deepEqual(fake.calls.map(([cmd, args]) => `${cmd} ${args.id}`), ['secret_set tmp.d1.password', 'secret_delete tmp.d1.password']);

  typeSecret(st, 'key_passphrase_secret', 'phrase');
  fake = fakeInvoke((cmd, args) => cmd === 'secret_set' && args.id === 'tmp.d1.key_passphrase');
  let ran = false;
  await assert.rejects(withSecrets(st, async () => { ran = true; }, fake.invoke));
  assert.equal(ran, false);
  assert.deepEqual(fake.calls.map(([cmd, args]) => `${cmd} ${args.id}`),
    ['secret_set tmp.d1.password', 'secret_set tmp.d1.key_passphrase', 'secret_delete tmp.d1.password']);

  // A failing deletion is only logged.
  const st2 = editState(sftp('A'));
  typeSecret(st2, 'password_secret', 'pw');
  const quiet = console.error;
  console.error = () => {};
  try {
    const failing = fakeInvoke((cmd) => cmd === 'secret_delete');
    assert.equal(await withSecrets(st2, async () => 'ok', failing.invoke), 'ok');
    await new Promise((r) => setTimeout(r, 0));
  } finally {
    console.error = quiet;
  }
});
