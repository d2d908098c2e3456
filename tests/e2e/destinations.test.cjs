// The further destinations of a scan shortcut end to end: the list dialog, the
// choice of a type, every type's settings form, the secrets a form stores and
// deletes, the program arguments, the number limits and the printer picker
// against a private CUPS server. The scenarios that need a server answering
// "Test connection" (Paperless-ngx, WebDAV, SFTP) run once the program's
// destination test is available and are skipped until then.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { startApp, Key, sleep, freePort, waitFor, storedConfig, secretNames } = require('./support/app.cjs');

const TYPES_EN = ['Folder', 'Email (mail program)', 'Paperless-ngx', 'Nextcloud / WebDAV', 'SFTP', 'Email (SMTP)',
  'Printer', 'Program'];
const TYPES_DE = ['Ordner', 'E-Mail (Mailprogramm)', 'Paperless-ngx', 'Nextcloud / WebDAV', 'SFTP', 'E-Mail (SMTP)',
  'Drucker', 'Programm'];
const TYPE_KEYS = ['folder', 'mail', 'paperless', 'web_dav', 'sftp', 'smtp', 'printer', 'program'];

const EN = {
  lang: 'en_GB.UTF-8', find: 'Locate Features', field: 'More destinations', list: 'More destinations', add: 'Add destination',
  settings: (n) => `${n} – Settings`, ok: 'OK', cancel: 'Cancel', del: 'Delete', edit: 'Edit', close: 'Close', types: TYPES_EN,
};
const DE = {
  lang: 'de_DE.UTF-8', find: 'Funktion finden', field: 'Weitere Ziele', list: 'Weitere Ziele', add: 'Ziel hinzufügen',
  settings: (n) => `${n} – Einstellungen`, ok: 'OK', cancel: 'Abbrechen', del: 'Löschen', edit: 'Bearbeiten',
  close: 'Schließen', types: TYPES_DE,
};

const profileOf = (config, id) => config.profiles.find((p) => p.id === id);
async function secretsAre(app, what, expected) {
  await waitFor(app, what, async () => JSON.stringify(secretNames(app)) === JSON.stringify([...expected].sort()) ||
    secretNames(app));
}

// Stores secrets through the program's own command, as an earlier session did.
async function storeSecrets(app, names) {
  for (const id of names) {
    const outcome = await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.vellobar.core.invoke('secret_set', { id: arguments[0], value: 'pw-' + arguments[0] })
        .then(() => done('ok'), (e) => done(String(e)));`, id);
    assert.equal(outcome, 'ok', `secret_set ${id}`);
  }
}

// Asks the program whether a command answers at all in this build.
async function commandAvailable(app, cmd, args) {
  const outcome = await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    window.vellobar.core.invoke(arguments[0], arguments[1]).then(() => done('ok'), (e) => done(String(e)));`, cmd, args);
  return !String(outcome).startsWith('err.not_available:');
}

// A password field, found by its accessible name (it has no textbox role).
async function secretInput(app, name, within) {
  let found = [];
  await waitFor(app, `password field ${name}`, async () => {
    found = await app.script(`return [...arguments[1].querySelectorAll('input[type=password]')]
      .filter((el) => shown(el) && accName(el) === arguments[0]);`, name, within);
    return found.length > 0;
  });
  return found[0];
}

async function messageBox(app) {
  const box = await app.dialog('Vellobar');
  return { box, text: await app.messageText(box) };
}

async function closedDialog(app, title) {
  await waitFor(app, `dialog ${title} closed`, async () => !(await app.dialogs()).includes(title));
}

const checked = async (app, el) => (await app.attr(el, 'aria-checked')) === 'true';
const isDisabled = (app, el) => app.driver.executeScript(
  'return arguments[0].disabled === true || arguments[0].getAttribute("aria-disabled") === "true";', el);

// The options a combo's drop-down offers; the drop-down is closed again.
async function comboOptions(app, combo) {
  await app.click(combo);
  await waitFor(app, 'the drop-down opens', async () => (await app.attr(combo, 'aria-expanded')) === 'true');
  const list = await app.driver.executeScript(
    'return document.getElementById(arguments[0].getAttribute("aria-controls"));', combo);
  const names = await app.rowNames(list);
  await app.press(Key.ESCAPE);
  await waitFor(app, 'the drop-down closes', async () => (await app.attr(combo, 'aria-expanded')) === 'false');
  return names;
}

// The way a user reaches the dialog: the function search finds the field.
async function openList(app, L) {
  const find = await app.byRole('combobox', L.find);
  await app.type(find, L.field);
  await sleep(200);
  await app.press(Key.ENTER);
  await app.click(await app.button(L.field));
  return app.dialog(L.list);
}

async function openAdd(app, L, list) {
  await app.click(await app.button(L.add, list));
  return app.dialog(L.add);
}

// Add destination → type → OK: the type's settings dialog.
async function newForm(app, L, list, typeIndex) {
  const add = await openAdd(app, L, list);
  await app.click(await app.byRole('radio', L.types[typeIndex], add));
  await app.click(await app.button(L.ok, add));
  return app.dialog(L.settings(L.types[typeIndex]));
}

async function setText(app, field, text) {
  await app.clear(field);
  if (text) await app.type(field, text);
}

// The layout of a settings form: labels cut off, label and control on
// different lines, controls leaving the dialog, and a dialog taller than the
// window. Runs in the page.
const formFaults = (app, dlg) => app.driver.executeScript(`
  const dlg = arguments[0];
  const form = dlg.querySelector('.destform');
  const faults = [];
  const box = dlg.getBoundingClientRect();
  if (box.bottom > innerHeight + 1 || box.top < -1) faults.push('dialog outside the window');
  const formBox = form.getBoundingClientRect();
  for (const label of form.querySelectorAll('.flabel')) {
    const text = label.textContent;
    if (label.scrollWidth > label.clientWidth + 1) faults.push('label cut: ' + text);
    const control = label.nextElementSibling;
    const a = label.getBoundingClientRect();
    const b = control.getBoundingClientRect();
    if (Math.abs(a.top - b.top) > 12 && !(a.top < b.bottom && b.top < a.bottom)) faults.push('label off its control: ' + text);
    if (b.left < a.right - 1) faults.push('control over its label: ' + text);
    if (b.right > formBox.right + 1) faults.push('control leaves the form: ' + text);
  }
  for (const el of form.querySelectorAll('.full, .hint, .cb')) {
    const r = el.getBoundingClientRect();
    if (r.width && r.right > formBox.right + 1) faults.push('row leaves the form: ' + el.textContent);
    if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== 'visible') faults.push('row cut: ' + el.textContent);
  }
  return faults;`, dlg);

// --- A private CUPS server ------------------------------------------------------------

// Its own folder, configuration and socket, two queues printing to /dev/null
// (Office_Laser, and virt as the default). Clients reach it through
// CUPS_SERVER=<socket>.
async function startCups() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-cups-'));
  fs.chmodSync(dir, 0o755);
  for (const sub of ['spool', 'cache', 'state', 'logs']) {
    fs.mkdirSync(path.join(dir, sub));
    fs.chmodSync(path.join(dir, sub), 0o777);
  }
  const socket = path.join(dir, 'cups.sock');
  fs.writeFileSync(path.join(dir, 'cupsd.conf'), `Listen ${socket}\nWebInterface No\nBrowsing No\n` +
    '<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n');
  fs.writeFileSync(path.join(dir, 'cups-files.conf'), `ServerRoot ${dir}\nRequestRoot ${dir}/spool\nCacheDir ${dir}/cache\n` +
    `StateDir ${dir}/state\nTempDir ${dir}/spool\nAccessLog ${dir}/logs/access_log\nErrorLog ${dir}/logs/error_log\n` +
    `PageLog ${dir}/logs/page_log\nUser lp\nGroup lp\nSystemGroup root\nFileDevice Yes\n`);
  const daemon = spawn('/usr/sbin/cupsd', ['-f', '-c', path.join(dir, 'cupsd.conf'), '-s', path.join(dir, 'cups-files.conf')],
    { stdio: 'ignore' });
  const env = { ...process.env, CUPS_SERVER: socket };
  const admin = (...args) => execFileSync(args[0], args.slice(1), { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => daemon.once('exit', resolve));
  // The daemon writes its state files on the way out: the folder goes after it.
  const stop = async () => {
    if (daemon.exitCode === null && daemon.signalCode === null) daemon.kill();
    await exited;
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5 });
  };
  for (let attempt = 0; ; attempt++) {
    try {
      if (admin('lpstat', '-r').includes('scheduler is running')) break;
    } catch { /* not listening yet */ }
    if (attempt > 100) {
      await stop();
      throw new Error('the private cupsd did not start');
    }
    await sleep(100);
  }
  admin('lpadmin', '-p', 'Office_Laser', '-E', '-v', 'file:///dev/null');
  admin('lpadmin', '-p', 'virt', '-E', '-v', 'file:///dev/null');
  admin('lpadmin', '-d', 'virt');
  return { socket, stop };
}

// --- The tests ---------------------------------------------------------------------------

test('an empty list, the type choice, and a new Paperless-ngx destination that Cancel does not keep', async () => {
  const app = await startApp({ lang: EN.lang, config: { profiles: [{ id: 'p1', name: 'Alpha' }], selected: 'p1' } });
  try {
    const dlg = await openList(app, EN);
    const list = await app.byRole('listbox', 'More destinations', dlg);
    assert.ok(await app.isFocused(list), 'the list has the focus');
    assert.ok(await app.hasText('No further destinations. Add one with “+”.', dlg));
    assert.ok(await app.hasText('After saving, the files are also sent to all enabled destinations. The local file is always kept.', dlg));
    assert.equal(await isDisabled(app, await app.button('Delete', dlg)), true, 'Delete is disabled');
    assert.equal(await isDisabled(app, await app.button('Edit', dlg)), true, 'Edit is disabled');
    assert.equal(await isDisabled(app, await app.button('Close', dlg)), false);
    await app.shot('destinations-list-empty-en');

    let add = await openAdd(app, EN, dlg);
    assert.ok(await app.hasText('Select the type of destination:', add));
    const radios = await app.allByRole('radio', null, add);
    assert.deepEqual(await app.roleNames('radio', add), TYPES_EN);
    assert.deepEqual(await Promise.all(radios.map((r) => app.attr(r, 'aria-checked'))),
      TYPES_EN.map((n) => String(n === 'Paperless-ngx')), 'Paperless-ngx is preset');
    assert.equal(await app.focused(), 'radio Paperless-ngx', 'the chosen type has the focus');
    await app.shot('destinations-add-en');
    await app.click(await app.button('Cancel', add));
    await closedDialog(app, 'Add destination');
    assert.deepEqual(await app.dialogs(), ['More destinations'], 'Cancel opens no editor');

    add = await openAdd(app, EN, dlg);
    await app.click(await app.button('OK', add));
    const form = await app.dialog('Paperless-ngx – Settings');
    assert.equal(await app.value(await app.byRole('textbox', 'Title', form)), '{name}');
    assert.equal(await app.value(await app.byRole('textbox', 'Address (URL)', form)), '');
    assert.equal(await checked(app, await app.byRole('checkbox', 'Wait for processing', form)), true);
    assert.equal(await checked(app, await app.byRole('checkbox', 'Accept invalid certificates (insecure, own network only)', form)), false);
    for (const picker of ['Correspondent', 'Document type', 'Storage path']) {
      assert.deepEqual(await comboOptions(app, await app.byRole('combobox', picker, form)), ['(not set)'], picker);
    }
    assert.ok(await app.hasText('The choice appears after “Test connection”.', form), 'the tag hint');
    assert.ok(await app.hasText('Placeholders: {name} = file name, {date} = date, {n} = number', form));
    assert.equal(await app.value(await app.byRole('spinbutton', 'Archive serial number (ASN)', form)), '0');
    await app.button('Test connection', form);
    await app.click(await app.button('Cancel', form));
    await closedDialog(app, 'Paperless-ngx – Settings');
    assert.ok(await app.hasText('No further destinations. Add one with “+”.', dlg), 'Cancel added nothing');
    assert.deepEqual(secretNames(app), []);
    const config = app.readConfig();
    assert.deepEqual((config ? profileOf(config, 'p1').destinations : null) ?? [], []);
  } finally {
    await app.stop();
  }
});

// Every type's form in both languages: its rows, its buttons and its layout.
test('the settings form of every type in English and German, and the list in light and dark', async (t) => {
  const cups = await startCups();
  t.after(cups.stop);
  const stored = [
    { id: 'd1', type: 'web_dav', enabled: true, url: 'https://cloud.example.com/remote.php/dav/files/anna/' },
    { id: 'd2', type: 'printer', enabled: false, name: 'Office_Laser' },
    { id: 'd3', type: 'program', enabled: true, path: '/usr/local/bin/ablage', args: ['{file}'] },
  ];
  const rows = {
    folder: { text: [], other: ['Folder', 'If filename already exists'] },
    mail: { hints: ['Opens a new email in the default mail program with the scanned files attached.'] },
    paperless: { other: ['Address (URL)', 'API token', 'Title', 'Date created', 'Correspondent', 'Tags'] },
    web_dav: { other: ['Address (URL)', 'User name', 'Password', 'If filename already exists'] },
    sftp: { other: ['Server', 'Port', 'User name', 'Password', 'Private key (optional)', 'Key passphrase', 'Folder on the server',
      'Server fingerprint', 'If filename already exists'], hints: ['Not confirmed yet – shown on “Test connection”.'] },
    smtp: { other: ['Server', 'Port', 'Encryption', 'User name', 'Password', 'From', 'To (comma separated)', 'Subject', 'Text'] },
    printer: { other: ['Printer', 'Copies'] },
    program: { other: ['Program', 'Arguments'], hints: ['{file} = one call per file, {files} = all files at once; without a placeholder the files are appended.'] },
  };
  const withTest = new Set(['folder', 'paperless', 'web_dav', 'sftp', 'smtp']);
  for (const [L, code] of [[EN, 'en'], [DE, 'de']]) {
    const app = await startApp({ lang: L.lang, env: { CUPS_SERVER: cups.socket },
      config: { profiles: [{ id: 'p1', name: 'Alpha', destinations: stored }], selected: 'p1' } });
    try {
      const dlg = await openList(app, L);
      const list = await app.byRole('listbox', L.list, dlg);
      assert.deepEqual(await app.rowNames(list), code === 'en'
        ? ['Nextcloud / WebDAV – cloud.example.com', 'Printer – Office_Laser', 'Program – ablage']
        : ['Nextcloud / WebDAV – cloud.example.com', 'Drucker – Office_Laser', 'Programm – ablage']);
      assert.equal(await app.selectedOption(list), await app.rowNames(list).then((n) => n[0]), 'the first row is selected');
      await app.shot(`destinations-list-${code}`);
      for (const [i, type] of TYPE_KEYS.entries()) {
        const form = await newForm(app, L, dlg, i);
        if (code === 'en') {
          const names = [...await app.roleNames('textbox', form), ...await app.roleNames('combobox', form),
            ...await app.roleNames('spinbutton', form), ...await app.script(`return [...arguments[0].querySelectorAll('.flabel')]
              .map((el) => norm(el.textContent));`, form)];
          for (const name of rows[type].other ?? []) assert.ok(names.includes(name), `${type}: row ${name} (${names})`);
          for (const hint of rows[type].hints ?? []) assert.ok(await app.hasText(hint, form), `${type}: ${hint}`);
          const buttons = await app.roleNames('button', form);
          assert.equal(buttons.includes('Test connection'), withTest.has(type), `${type}: Test connection (${buttons})`);
        }
        if (type === 'printer') {
          // The queues arrive after the form is drawn.
          const picker = await app.byRole('combobox', code === 'en' ? 'Printer' : 'Drucker', form);
          await waitFor(app, 'the printers are listed', async () => (await comboOptions(app, picker)).length === 3);
        }
        assert.deepEqual(await formFaults(app, form), [], `${code} ${type}: layout`);
        await app.shot(`destinations-form-${type}-${code}`);
        await app.click(await app.button(L.cancel, form));
        await closedDialog(app, L.settings(L.types[i]));
      }
      assert.deepEqual(profileOf(app.readConfig() ?? { profiles: [{ id: 'p1', destinations: stored }] }, 'p1').destinations
        .map((d) => d.id), ['d1', 'd2', 'd3'], 'Cancel keeps the list as it was');
    } finally {
      await app.stop();
    }
  }
  for (const [L, code] of [[EN, 'en'], [DE, 'de']]) {
    const app = await startApp({ lang: L.lang, dark: true, env: { CUPS_SERVER: cups.socket },
      config: { profiles: [{ id: 'p1', name: 'Alpha', destinations: stored }], selected: 'p1' } });
    try {
      const dlg = await openList(app, L);
      await app.byRole('listbox', L.list, dlg);
      // The list's rows and text follow the dark page, not the light defaults.
      const colours = await app.driver.executeScript(`const list = arguments[0].querySelector('[role=listbox]');
        const row = list.querySelector('[role=option]:not([aria-selected=true])');
        return { list: getComputedStyle(list).backgroundColor, text: getComputedStyle(row).color };`, dlg);
      assert.notEqual(colours.list, 'rgb(255, 255, 255)', `${code} dark: list background`);
      assert.notEqual(colours.text, 'rgb(0, 0, 0)', `${code} dark: row text`);
      await app.shot(`destinations-list-${code}-dark`);
      const form = await newForm(app, L, dlg, 4);
      await app.shot(`destinations-form-sftp-${code}-dark`);
      await app.click(await app.button(L.cancel, form));
    } finally {
      await app.stop();
    }
  }
});

test('typed secrets: Cancel stores none, a test stores a temporary one only while it runs, OK the profile’s', async () => {
  const app = await startApp({ lang: EN.lang, config: { profiles: [{ id: 'p1', name: 'Alpha' }], selected: 'p1' } });
  try {
    const dlg = await openList(app, EN);
    const fill = async (form) => {
      await app.type(await app.byRole('textbox', 'Address (URL)', form), 'http://127.0.0.1:9/remote.php/dav/files/anna/');
      await app.type(await app.byRole('textbox', 'User name', form), 'anna');
      await app.type(await secretInput(app, 'Password', form), 'geheim 1');
    };
    let form = await newForm(app, EN, dlg, 3);
    await fill(form);
    await app.click(await app.button('Cancel', form));
    await closedDialog(app, 'Nextcloud / WebDAV – Settings');
    await sleep(300);
    assert.deepEqual(secretNames(app), [], 'Cancel stores no secret');

    form = await newForm(app, EN, dlg, 3);
    await fill(form);
    // Hold the test call in the page so the store can be looked at while it
    // runs; the real command answers once released.
    await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      import(new URL('js/bridge.js', document.baseURI).href).then((bridge) => {
        const real = window.vellobar;
        window.__held = [];
        bridge.setBridge({ ...real, core: { ...real.core, invoke: (cmd, args) => {
          if (cmd !== 'dest_test') return real.core.invoke(cmd, args);
          return new Promise((release) => window.__held.push({ args, release })).then(() => real.core.invoke(cmd, args));
        } } });
        done();
      });`);
    await app.click(await app.button('Test connection', form));
    await app.dialog('Testing connection');
    let held = null;
    await waitFor(app, 'the test is called', async () => {
      held = await app.driver.executeScript('return window.__held.length ? window.__held[0].args : null;');
      return held !== null;
    });
    const id = held.dest.id;
    assert.match(id, /^[0-9a-f]{8}$/);
    assert.equal(held.dest.password_secret, `tmp.${id}.password`, 'the test gets the temporary reference');
    assert.equal(held.dest.user, 'anna');
    assert.deepEqual(secretNames(app), [`tmp.${id}.password`], 'the typed password is stored while the test runs');
    await app.driver.executeScript('window.__held[0].release();');
    const { box, text } = await messageBox(app);
    if (!(await commandAvailable(app, 'dest_test', { dest: { type: 'mail' } }))) {
      assert.equal(text, 'err.not_available:dest_test', 'the back end\'s answer is shown unchanged');
    }
    assert.deepEqual(await app.dialogs(), ['More destinations', 'Nextcloud / WebDAV – Settings', 'Vellobar'],
      'the progress dialog is gone');
    await app.click(await app.button('OK', box));
    await secretsAre(app, 'the temporary secret is deleted after the failed test', []);
    await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      import(new URL('js/bridge.js', document.baseURI).href).then((bridge) => { bridge.setBridge(window.vellobar); done(); });`);

    await app.click(await app.button('OK', form));
    await closedDialog(app, 'Nextcloud / WebDAV – Settings');
    const config = await storedConfig(app, 'the destination is saved', (c) => profileOf(c, 'p1').destinations?.length === 1);
    const dest = profileOf(config, 'p1').destinations[0];
    assert.deepEqual(dest, {
      id, type: 'web_dav', enabled: true, url: 'http://127.0.0.1:9/remote.php/dav/files/anna/', user: 'anna',
      password_secret: `p1.${id}.password`, on_exists: 'rename', insecure: false,
    });
    assert.deepEqual(secretNames(app), [`p1.${id}.password`], 'OK stores the profile\'s secret only');
    const list = await app.byRole('listbox', 'More destinations', dlg);
    assert.deepEqual(await app.rowNames(list), ['Nextcloud / WebDAV – 127.0.0.1:9']);
    assert.equal(await app.selectedOption(list), 'Nextcloud / WebDAV – 127.0.0.1:9', 'the new destination is selected');

    // The stored state shows in the field; its clear button withdraws it.
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Nextcloud / WebDAV – Settings');
    const pw = await secretInput(app, 'Password', form);
    assert.equal(await app.attr(pw, 'placeholder'), '•••••••• (saved)');
    await app.button('Remove saved password', form);
    await app.click(await app.button('Cancel', form));
  } finally {
    await app.stop();
  }
});

test('the list by keyboard and mouse, labels, cleared and deleted secrets under a copy that shares them', async () => {
  const shared = { id: 'd1', type: 'web_dav', enabled: true, url: 'http://127.0.0.1:9/remote.php/dav/files/anna/', user: 'anna',
    password_secret: 'p1.d1.password', on_exists: 'rename', insecure: false };
  // Written by an older version: most keys missing.
  const old = { id: 'd2', type: 'sftp', enabled: true, host: '127.0.0.1', user: 'scan', password_secret: 'p1.d2.password' };
  const mail = { id: 'd3', type: 'smtp', enabled: false, host: 'mail.example.com', to: ['a@example.com', 'b@example.com'],
    password_secret: 'p1.d3.password' };
  const paperless = { id: 'd4', type: 'paperless', enabled: true, url: 'scan server/paperless', token_secret: 'p1.d4.token',
    archive_serial_number: 7 };
  const config = {
    profiles: [
      { id: 'p1', name: 'Alpha', destinations: [shared, old, mail, paperless] },
      // A copy made with "Create New Scan Shortcut" keeps ids and references.
      { id: 'p2', name: 'Alpha copy', destinations: [shared, mail] },
    ],
    selected: 'p1',
  };
  const app = await startApp({ lang: EN.lang, config });
  try {
    const all = ['p1.d1.password', 'p1.d2.password', 'p1.d3.password', 'p1.d4.token'];
    await storeSecrets(app, all);
    const labels = ['Nextcloud / WebDAV – 127.0.0.1:9', 'SFTP – scan@127.0.0.1', 'Email (SMTP) – a@example.com, b@example.com',
      'Paperless-ngx – scan server/paperless'];
    const dlg = await openList(app, EN);
    const list = await app.byRole('listbox', 'More destinations', dlg);
    assert.deepEqual(await app.rowNames(list), labels, 'labels; an address that does not parse shows whole');
    const boxes = await app.allByRole('checkbox', null, list);
    assert.deepEqual(await app.roleNames('checkbox', list), labels, 'each box is named by its row');
    assert.deepEqual(await Promise.all(boxes.map((b) => app.attr(b, 'aria-checked'))), ['true', 'true', 'false', 'true']);
    assert.deepEqual(await Promise.all(boxes.map((b) => app.attr(b, 'tabindex'))), [null, null, null, null],
      'the boxes are no focus stops');

    // Up and Down move the selection, clamped; Space toggles and saves.
    assert.ok(await app.isFocused(list));
    for (const [key, expected] of [[Key.UP, 0], [Key.DOWN, 1], [Key.DOWN, 2], [Key.DOWN, 3], [Key.DOWN, 3], [Key.UP, 2]]) {
      await app.press(key);
      await waitFor(app, `row ${expected} selected`, async () => (await app.selectedOption(list)) === labels[expected]);
    }
    await app.press(' ');
    let stored = await storedConfig(app, 'Space enables the SMTP destination', (c) => profileOf(c, 'p1').destinations[2].enabled === true);
    assert.equal(profileOf(stored, 'p2').destinations[1].enabled, false, 'the copy keeps its own flag');
    assert.equal(await app.attr((await app.allByRole('checkbox', null, list))[2], 'aria-checked'), 'true');
    await app.press(' ');
    await storedConfig(app, 'Space disables it again', (c) => profileOf(c, 'p1').destinations[2].enabled === false);
    await app.click((await app.allByRole('checkbox', null, list))[0]);
    stored = await storedConfig(app, 'a click on a box disables it', (c) => profileOf(c, 'p1').destinations[0].enabled === false);
    assert.equal(await app.selectedOption(list), labels[0], 'a click on a box selects its row');
    await app.shot('destinations-list-rows-en');

    // A double click on a row opens its editor: the old SFTP record with the
    // type's defaults filled in.
    await app.driver.actions().doubleClick(await app.byRole('option', labels[1], list)).perform();
    let form = await app.dialog('SFTP – Settings');
    const port = await app.byRole('spinbutton', 'Port', form);
    assert.equal(await app.value(port), '22');
    assert.equal(await app.text(await app.byRole('combobox', 'If filename already exists', form)), 'Append counter');
    assert.ok(await app.hasText('Not confirmed yet – shown on “Test connection”.', form));
    assert.equal(await app.attr(await secretInput(app, 'Password', form), 'placeholder'), '•••••••• (saved)');
    // The port cannot leave 1 to 65535, typed or stepped.
    for (const [typed, shown] of [['70000', '65535'], ['0', '1'], ['2222', '2222']]) {
      await setText(app, port, typed);
      await app.press(Key.TAB);
      await waitFor(app, `port ${typed} shows ${shown}`, async () => (await app.value(port)) === shown);
    }
    await setText(app, port, '65535');
    await app.press(Key.TAB);
    await app.click(port);
    await app.press(Key.ARROW_UP);
    assert.equal(await app.value(port), '65535', 'Up stops at the top');
    await setText(app, port, '2222');
    await app.press(Key.TAB);
    // Clearing the password of this shortcut's own destination deletes its secret.
    await app.click(await app.button('Remove saved password', form));
    assert.equal(await app.attr(await secretInput(app, 'Password', form), 'placeholder'), 'Not set');
    await app.click(await app.button('OK', form));
    await closedDialog(app, 'SFTP – Settings');
    stored = await storedConfig(app, 'the SFTP record is saved', (c) => profileOf(c, 'p1').destinations[1].port === 2222);
    assert.deepEqual(profileOf(stored, 'p1').destinations[1], {
      id: 'd2', type: 'sftp', enabled: true, host: '127.0.0.1', port: 2222, user: 'scan', password_secret: '', key_path: '',
      key_passphrase_secret: '', folder: '', host_key: '', on_exists: 'rename',
    }, 'the filled record');
    await secretsAre(app, 'the cleared secret is deleted', ['p1.d1.password', 'p1.d3.password', 'p1.d4.token']);

    // The shared one: the key is emptied here, the copy keeps its secret.
    assert.ok(await app.isFocused(list), 'the list has the focus again');
    await app.press(Key.UP);
    await waitFor(app, 'the WebDAV row selected', async () => (await app.selectedOption(list)) === labels[0]);
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Nextcloud / WebDAV – Settings');
    await app.click(await app.button('Remove saved password', form));
    await app.click(await app.button('OK', form));
    stored = await storedConfig(app, 'the WebDAV password is cleared', (c) => profileOf(c, 'p1').destinations[0].password_secret === '');
    assert.equal(profileOf(stored, 'p2').destinations[0].password_secret, 'p1.d1.password', 'the copy keeps its reference');
    await sleep(300);
    assert.deepEqual(secretNames(app), ['p1.d1.password', 'p1.d3.password', 'p1.d4.token'], 'the shared secret stays');

    // An archive serial number of 0 is stored as null and shown as 0.
    await app.click(await app.byRole('option', labels[3], list));
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Paperless-ngx – Settings');
    const asn = await app.byRole('spinbutton', 'Archive serial number (ASN)', form);
    assert.equal(await app.value(asn), '7');
    await setText(app, asn, '0');
    await app.press(Key.TAB);
    await app.click(await app.button('OK', form));
    stored = await storedConfig(app, 'ASN 0 is stored as null', (c) => profileOf(c, 'p1').destinations[3].archive_serial_number === null);
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Paperless-ngx – Settings');
    assert.equal(await app.value(await app.byRole('spinbutton', 'Archive serial number (ASN)', form)), '0');
    await app.click(await app.button('Cancel', form));
    await closedDialog(app, 'Paperless-ngx – Settings');

    // Deleting: a secret of this shortcut only goes, a shared one stays.
    for (const [label, left] of [
      [labels[3], ['p1.d1.password', 'p1.d3.password']],
      [labels[2], ['p1.d1.password', 'p1.d3.password']],
    ]) {
      await app.click(await app.byRole('option', label, list));
      await app.click(await app.button('Delete', dlg));
      const { box, text } = await messageBox(app);
      assert.equal(text, `Delete the destination “${label}”?`);
      await app.click(await app.button('Delete', box));
      await storedConfig(app, `${label} deleted`, (c) => !profileOf(c, 'p1').destinations.some((d) => destLabelOf(d) === label));
      await secretsAre(app, `secrets after deleting ${label}`, left);
    }
    assert.deepEqual(await app.rowNames(list), labels.slice(0, 2));
    assert.equal(await app.selectedOption(list), labels[0], 'the first remaining row is selected');
    stored = app.readConfig();
    assert.deepEqual(profileOf(stored, 'p2').destinations.map((d) => d.id), ['d1', 'd3'], 'the copy keeps its destinations');
    // Cancel in the question deletes nothing.
    await app.click(await app.button('Delete', dlg));
    await app.click(await app.button('Cancel', (await messageBox(app)).box));
    assert.deepEqual(await app.rowNames(list), labels.slice(0, 2));
  } finally {
    await app.stop();
  }
});

// The ids of the stored test destinations against their list labels.
const destLabelOf = (d) => ({ d3: 'Email (SMTP) – a@example.com, b@example.com', d4: 'Paperless-ngx – scan server/paperless' })[d.id];

test('program arguments as typed and shown, and the printer picker with and without a print server', async (t) => {
  const cups = await startCups();
  t.after(cups.stop);
  const app = await startApp({ lang: EN.lang, env: { CUPS_SERVER: cups.socket },
    config: { profiles: [{ id: 'p1', name: 'Alpha' }], selected: 'p1' } });
  try {
    const dlg = await openList(app, EN);
    const list = await app.byRole('listbox', 'More destinations', dlg);
    let form = await newForm(app, EN, dlg, 7);
    const args = await app.byRole('textbox', 'Arguments', form);
    assert.equal(await app.value(args), '{file}');
    assert.equal(await checked(app, await app.byRole('checkbox', 'Wait for the program to finish', form)), true);
    await app.type(await app.byRole('textbox', 'Program', form), '/usr/local/bin/ablage');
    await setText(app, args, '{file} -o "/srv/scan ablage"');
    await app.click(await app.button('OK', form));
    let stored = await storedConfig(app, 'the program is saved', (c) => profileOf(c, 'p1').destinations?.length === 1);
    const program = profileOf(stored, 'p1').destinations[0];
    assert.deepEqual(program.args, ['{file}', '-o', '/srv/scan ablage']);
    assert.equal(program.path, '/usr/local/bin/ablage');
    assert.deepEqual(await app.rowNames(list), ['Program – ablage']);
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Program – Settings');
    const shownArgs = await app.byRole('textbox', 'Arguments', form);
    assert.equal(await app.value(shownArgs), '{file} -o "/srv/scan ablage"', 'quotes around the path only');
    await setText(app, shownArgs, '{file} "" "say \\"hi\\""');
    await app.click(await app.button('OK', form));
    stored = await storedConfig(app, 'the arguments are saved', (c) => profileOf(c, 'p1').destinations[0].args.length === 3);
    assert.deepEqual(profileOf(stored, 'p1').destinations[0].args, ['{file}', '', 'say "hi"']);
    await app.click(await app.button('Edit', dlg));
    form = await app.dialog('Program – Settings');
    assert.equal(await app.value(await app.byRole('textbox', 'Arguments', form)), '{file} "" "say \\"hi\\""',
      'an empty argument shows as ""');
    await app.click(await app.button('Cancel', form));

    // The private server's queues after "Default printer".
    form = await newForm(app, EN, dlg, 6);
    const picker = await app.byRole('combobox', 'Printer', form);
    assert.equal(await app.text(picker), 'Default printer');
    await waitFor(app, 'the queues are listed', async () =>
      JSON.stringify(await comboOptions(app, picker)) === JSON.stringify(['Default printer', 'Office_Laser', 'virt']) ||
      await comboOptions(app, picker));
    await app.choose(picker, 'Office_Laser');
    const copies = await app.byRole('spinbutton', 'Copies', form);
    assert.equal(await app.value(copies), '1');
    await setText(app, copies, '0');
    await app.press(Key.TAB);
    await waitFor(app, 'copies stay at 1 or more', async () => (await app.value(copies)) === '1');
    await setText(app, copies, '2');
    await app.press(Key.TAB);
    assert.equal(await app.script(`return [...arguments[0].querySelectorAll('[role=status]')].filter(shown)
      .map((el) => norm(el.textContent)).join('');`, form), '', 'no printer error');
    await app.click(await app.button('OK', form));
    stored = await storedConfig(app, 'the printer is saved', (c) => profileOf(c, 'p1').destinations.length === 2);
    const printer = profileOf(stored, 'p1').destinations[1];
    assert.deepEqual([printer.type, printer.name, printer.copies, printer.enabled], ['printer', 'Office_Laser', 2, true]);
    assert.deepEqual(await app.rowNames(list), ['Program – ablage', 'Printer – Office_Laser']);
  } finally {
    await app.stop();
  }

  // Without a print server the query fails: its message under the form, and
  // only "Default printer" to choose.
  const gone = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-nocups-'));
  t.after(() => fs.rmSync(gone, { recursive: true, force: true }));
  const lone = await startApp({ lang: EN.lang, env: { CUPS_SERVER: path.join(gone, 'cups.sock') },
    config: { profiles: [{ id: 'p1', name: 'Alpha', destinations: [{ id: 'd1', type: 'printer', enabled: true, name: 'Office_Laser' }] }],
      selected: 'p1' } });
  try {
    const dlg = await openList(lone, EN);
    assert.deepEqual(await lone.rowNames(await lone.byRole('listbox', 'More destinations', dlg)), ['Printer – Office_Laser']);
    await lone.click(await lone.button('Edit', dlg));
    const form = await lone.dialog('Printer – Settings');
    let message = '';
    await waitFor(lone, 'the printer error is shown', async () => {
      message = await lone.script(`return [...arguments[0].querySelectorAll('[role=status]')].filter(shown)
        .map((el) => norm(el.textContent)).join('');`, form);
      return message !== '';
    });
    assert.doesNotMatch(message, /^err\./, `a message, not a key: ${message}`);
    assert.deepEqual(await comboOptions(lone, await lone.byRole('combobox', 'Printer', form)), ['Default printer']);
    assert.deepEqual(await formFaults(lone, form), []);
    await lone.shot('destinations-form-printer-error-en');
  } finally {
    await lone.stop();
  }
});

// --- With servers that answer "Test connection" ---------------------------------------

// A Paperless-ngx double: every request needs the token; the version header
// only when asked for.
function paperlessDouble({ version, tags }) {
  const server = http.createServer((req, res) => {
    if (req.headers.authorization !== 'Token t0ken') {
      res.writeHead(401, { 'content-type': 'application/json' }).end('{"detail":"Invalid token."}');
      return;
    }
    const url = new URL(req.url, 'http://127.0.0.1');
    const headers = { 'content-type': 'application/json', ...(version ? { 'x-version': version } : {}) };
    const kind = url.pathname.match(/^\/api\/(tags|correspondents|document_types|storage_paths)\/$/)?.[1];
    if (url.pathname === '/api/documents/') {
      res.writeHead(200, headers).end('{"count":0,"next":null,"results":[]}');
    } else if (kind) {
      const lists = { tags, correspondents: [{ id: 3, name: 'Finanzamt' }], document_types: [{ id: 4, name: 'Rechnung' }],
        storage_paths: [{ id: 5, name: 'Archiv' }] };
      res.writeHead(200, headers).end(JSON.stringify({ count: lists[kind].length, next: null, results: lists[kind] }));
    } else {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// sshd on loopback with a throw-away host key; the client logs in as the
// current user with a throw-away key.
async function startSshd(dir, name) {
  const hostKey = path.join(dir, `${name}_host`);
  execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-f', hostKey]);
  const port = await freePort();
  const conf = path.join(dir, `${name}.conf`);
  fs.writeFileSync(conf, `Port ${port}\nListenAddress 127.0.0.1\nHostKey ${hostKey}\nPidFile ${dir}/${name}.pid\n` +
    `AuthorizedKeysFile ${dir}/authorized_keys\nStrictModes no\nPermitRootLogin yes\nPasswordAuthentication no\n` +
    'UsePAM no\nSubsystem sftp internal-sftp\n');
  const daemon = spawn('/usr/sbin/sshd', ['-D', '-e', '-f', conf], { stdio: 'ignore' });
  const fingerprint = execFileSync('ssh-keygen', ['-lf', `${hostKey}.pub`], { encoding: 'utf8' }).split(' ')[1];
  for (let attempt = 0; attempt < 100; attempt++) {
    const open = await new Promise((resolve) => {
      const socket = require('node:net').connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) break;
    await sleep(50);
  }
  return { port, fingerprint, stop: () => daemon.kill() };
}

test('with servers that answer the test: Paperless-ngx versions and lists, a refused login, SFTP server keys', async (t) => {
  const probe = await startApp({ lang: EN.lang, config: { profiles: [{ id: 'p1', name: 'Alpha' }], selected: 'p1' } });
  let available;
  try {
    available = await commandAvailable(probe, 'dest_test', { dest: { type: 'mail' } }) &&
      await commandAvailable(probe, 'paperless_list', { dest: { type: 'paperless', url: 'http://127.0.0.1:9' }, kind: 'tags' });
  } finally {
    await probe.stop();
  }
  if (!available) {
    t.skip('dest_test or paperless_list answers err.not_available in this build');
    return;
  }

  const tags = [{ id: 1, name: '<b>x</b>' }, { id: 2, name: 'Steuer' }];
  const withVersion = await paperlessDouble({ version: '2.14.7', tags });
  const without = await paperlessDouble({ version: null, tags });
  const refusing = http.createServer((req, res) => res.writeHead(401, { 'www-authenticate': 'Basic realm="dav"' }).end());
  await new Promise((resolve) => refusing.listen(0, '127.0.0.1', resolve));
  t.after(() => [withVersion, without, refusing].forEach((s) => s.close()));
  const sshDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-sshd-'));
  t.after(() => fs.rmSync(sshDir, { recursive: true, force: true }));
  const clientKey = path.join(sshDir, 'client');
  execFileSync('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-f', clientKey]);
  fs.copyFileSync(`${clientKey}.pub`, path.join(sshDir, 'authorized_keys'));
  const sshd = await startSshd(sshDir, 'one');
  const other = await startSshd(sshDir, 'two');
  t.after(() => { sshd.stop(); other.stop(); });

  const app = await startApp({ lang: EN.lang, config: { profiles: [{ id: 'p1', name: 'Alpha' }], selected: 'p1' } });
  try {
    const dlg = await openList(app, EN);
    const list = await app.byRole('listbox', 'More destinations', dlg);

    for (const [server, expected] of [
      [withVersion, 'The connection was established successfully (Paperless-ngx 2.14.7).'],
      [without, 'The connection was established successfully.'],
    ]) {
      const form = await newForm(app, EN, dlg, 2);
      await app.type(await app.byRole('textbox', 'Address (URL)', form), `http://127.0.0.1:${server.address().port}`);
      await app.type(await secretInput(app, 'API token', form), 't0ken');
      await app.click(await app.button('Test connection', form));
      const { box, text } = await messageBox(app);
      assert.equal(text, expected);
      await app.click(await app.button('OK', box));
      assert.deepEqual(await comboOptions(app, await app.byRole('combobox', 'Correspondent', form)), ['(not set)', 'Finanzamt']);
      assert.deepEqual(await comboOptions(app, await app.byRole('combobox', 'Document type', form)), ['(not set)', 'Rechnung']);
      assert.deepEqual(await comboOptions(app, await app.byRole('combobox', 'Storage path', form)), ['(not set)', 'Archiv']);
      const tagGroup = await app.byRole('group', 'Tags', form);
      assert.deepEqual(await app.roleNames('checkbox', tagGroup), ['<b>x</b>', 'Steuer'], 'tag names as text');
      assert.equal(await app.script('return arguments[0].querySelector("b") === null;', tagGroup), true, 'no markup');
      const tops = await app.driver.executeScript(`return [...arguments[0].querySelectorAll('[role=checkbox]')]
        .map((el) => el.getBoundingClientRect().top);`, tagGroup);
      assert.ok(tops[1] > tops[0], 'one tag per line');
      await app.click(await app.byRole('checkbox', 'Steuer', tagGroup));
      await app.shot('destinations-form-paperless-lists-en');
      await app.click(await app.button('Cancel', form));
      await secretsAre(app, 'no secret left after the test', []);
    }

    // A WebDAV login that the server refuses.
    let form = await newForm(app, EN, dlg, 3);
    await app.type(await app.byRole('textbox', 'Address (URL)', form), `http://127.0.0.1:${refusing.address().port}/dav/`);
    await app.type(await app.byRole('textbox', 'User name', form), 'anna');
    await app.type(await secretInput(app, 'Password', form), 'falsch');
    await app.click(await app.button('Test connection', form));
    let box = await messageBox(app);
    assert.equal(box.text, 'The login was rejected – check user name, password or token.');
    await app.click(await app.button('OK', box.box));
    await app.click(await app.button('Cancel', form));
    await secretsAre(app, 'no secret left after the refused test', []);

    // SFTP: an unknown key, trusting it, a changed key, removing the fingerprint.
    form = await newForm(app, EN, dlg, 4);
    await app.type(await app.byRole('textbox', 'Server', form), '127.0.0.1');
    const port = await app.byRole('spinbutton', 'Port', form);
    await setText(app, port, String(sshd.port));
    await app.press(Key.TAB);
    await app.type(await app.byRole('textbox', 'User name', form), os.userInfo().username);
    await app.type(await app.byRole('textbox', 'Private key (optional)', form), clientKey);
    await app.click(await app.button('Test connection', form));
    box = await messageBox(app);
    assert.equal(box.text.startsWith('The server 127.0.0.1 is not known yet. Its key has the fingerprint'), true, box.text);
    assert.ok(box.text.includes(sshd.fingerprint), `the fingerprint ${sshd.fingerprint} in: ${box.text}`);
    await app.shot('destinations-hostkey-question-en');
    await app.click(await app.button('Trust', box.box));
    box = await messageBox(app);
    assert.equal(box.text, 'The connection was established successfully.');
    await app.click(await app.button('OK', box.box));
    assert.ok(await app.hasText(sshd.fingerprint, form), 'the trusted fingerprint is shown');

    await setText(app, port, String(other.port));
    await app.press(Key.TAB);
    await app.click(await app.button('Test connection', form));
    box = await messageBox(app);
    const lines = await app.messageLines(box.box);
    assert.equal(lines[0], 'WARNING: The server key has changed!');
    assert.ok(lines.includes(`New: ${other.fingerprint}`), lines.join('|'));
    assert.ok(lines.includes(`Confirmed: ${sshd.fingerprint}`), lines.join('|'));
    await app.shot('destinations-hostkey-changed-en');
    await app.click(await app.button('Remove fingerprint', box.box));
    assert.ok(await app.hasText('Not confirmed yet – shown on “Test connection”.', form));
    await app.click(await app.button('Test connection', form));
    box = await messageBox(app);
    assert.ok(box.text.includes(other.fingerprint) && box.text.startsWith('The server 127.0.0.1 is not known yet.'), box.text);
    await app.click(await app.button('Cancel', box.box));
    await app.click(await app.button('OK', form));
    const stored = await storedConfig(app, 'the SFTP destination is saved', (c) => profileOf(c, 'p1').destinations?.length === 1);
    assert.equal(profileOf(stored, 'p1').destinations[0].host_key, '', 'an untrusted key is not stored');
    assert.deepEqual(await app.rowNames(list), [`SFTP – ${os.userInfo().username}@127.0.0.1`]);
  } finally {
    await app.stop();
  }
});
