// Device choice, the scan flow and the page viewer end to end, against the
// simulated eSCL scanner: one simulator per test on a free port, found by
// visible text and by ARIA role and name, several checks per program start.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startApp, Key, Origin, sleep, realBinary } = require('./support/app.cjs');

const simBinary = process.env.ESCL_SIM || path.join(path.dirname(realBinary), 'escl-sim');
const MODEL = 'vellobar escl-sim';
const HINT = 'Network scanners (eSCL) are found automatically. If a device is missing, enter its IP address with “+”.';

// A simulated scanner on a free port of 127.0.0.1; it prints its base URL first.
function startSim(args = []) {
  const child = spawn(simBinary, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`escl-sim ended early (${code})`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (!out.includes('\n')) return;
      const { port } = new URL(line.trim());
      child.removeAllListeners('exit');
      resolve({
        child,
        port,
        addr: `127.0.0.1:${port}`,
        id: `http://127.0.0.1:${port}/eSCL`,
        stop: () => new Promise((done) => {
          if (child.exitCode !== null || child.signalCode !== null) return done();
          child.once('exit', () => done());
          child.kill('SIGTERM');
        }),
      });
    });
  });
}

async function waitFor(app, what, check, timeout = 8000) {
  let last;
  try {
    await app.wait(async () => {
      last = await check();
      return last === true;
    }, timeout);
  } catch {
    assert.fail(`${what} (last seen: ${JSON.stringify(last)})`);
  }
}

async function configWritten(app, check) {
  let config = null;
  await waitFor(app, 'config.json written as expected', async () => {
    try {
      config = app.readConfig();
    } catch {
      return false; // caught between write and rename
    }
    return config !== null && check(config);
  });
  return config;
}

const header = (app) => app.script("return norm(document.getElementById('devName').textContent);");
async function headerIs(app, text) {
  let last;
  await waitFor(app, `the header reads ${text}`, async () => (last = await header(app)) === text || last, 15000);
}

async function closedDialog(app, title) {
  await waitFor(app, `dialog ${title} closed`, async () => !(await app.dialogs()).includes(title));
}

// The message box on top: its text, after which `button` closes it.
async function answerMessage(app, button, timeout = 15000) {
  const box = await app.dialog('Vellobar', timeout);
  const text = await app.messageText(box);
  if (button) await app.click(await app.button(button, box));
  return text;
}

// The options of a combo's drop-down with their greyed state; the list is closed again.
async function comboOptions(app, combo) {
  await app.click(combo);
  await app.wait(async () => (await app.attr(combo, 'aria-expanded')) === 'true', 3000, 'the drop-down did not open');
  const options = await app.script(`const list = document.getElementById(arguments[0].getAttribute('aria-controls'));
    return [...list.querySelectorAll('[role=option]')].map((o) => [accName(o), o.getAttribute('aria-disabled') === 'true']);`,
  combo);
  await app.press(Key.ESCAPE);
  await app.wait(async () => (await app.attr(combo, 'aria-expanded')) !== 'true', 3000, 'the drop-down did not close');
  return options;
}

const greyed = (options) => options.filter(([, off]) => off).map(([name]) => name);

// Every title the progress dialog shows, recorded in the page as it changes.
const recordProgress = (app) => app.driver.executeScript(`
  window.__titles = [];
  new MutationObserver(() => {
    for (const el of document.querySelectorAll('.progress .dlg-title')) {
      const text = el.textContent;
      if (window.__titles[window.__titles.length - 1] !== text) window.__titles.push(text);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
const progressTitles = (app) => app.driver.executeScript('return window.__titles;');

// The thumbnail list of the viewer (grid or strip) and its cells.
const pagesList = (app) => app.byRole('listbox', 'Pages');
const cells = (app) => app.script(`return [...document.querySelectorAll('#grid [role=option], #strip [role=option]')]
  .filter(shown).map((c) => [accName(c), c.getAttribute('aria-selected') === 'true']);`);
const cellNames = async (app) => (await cells(app)).map(([name]) => name);
const pickedNames = async (app) => (await cells(app)).filter(([, on]) => on).map(([name]) => name);
const sizeTextShown = (app) => app.script(
  "return [...document.querySelectorAll('.sizetext')].filter(shown).map((el) => el.textContent).join('|');");
const counter = (app) => app.script("return document.getElementById('counter').textContent;");
// The stored page id behind each shown cell, in order: the viewer's entries
// live in its module; the test reads the ids through the images' order only
// where needed, so this reads the module state the page exposes to nothing
// else.
const thumbs = (app) => app.script(`return [...document.querySelectorAll('#grid [role=option], #strip [role=option]')]
  .filter(shown).map((c) => c.querySelector('img')?.getAttribute('src') ?? null);`);

const viewerConfig = (sim, profile = {}, extra = {}) => ({
  lang: 'en',
  manual: [sim.addr],
  device: sim.id,
  profiles: [{ id: 'p', name: 'Test Scan', ...profile }],
  selected: 'p',
  ...extra,
});

async function scanPages(app, count, { button = 'Scan' } = {}) {
  await recordProgress(app);
  await app.click(await app.button(button));
  await waitFor(app, `${count} thumbnails`, async () => (await cells(app)).filter(([n]) => n.startsWith('Page')).length === count
    && !(await app.dialogs()).length, 20000);
}

test('typed addresses become the device; the device dialog adds, deletes, opens and changes the language', async () => {
  const first = await startSim();
  const second = await startSim(['--model', '<script>x</script>']);
  const app = await startApp({ lang: 'en_US.UTF-8', config: { lang: 'en', manual: [first.addr, second.addr] } });
  try {
    // No configured device: the first that answers becomes it and is saved.
    await headerIs(app, `${MODEL} (${first.addr})`);
    await configWritten(app, (c) => c.device === first.id);
    const scripts = await app.driver.executeScript('return document.scripts.length;');

    await app.click(await app.button(`Device Settings: ${MODEL} (${first.addr})`));
    let dialog = await app.dialog('Device Settings');
    const list = await app.byRole('listbox', 'Device Settings', dialog);
    await waitFor(app, 'both devices listed', async () => (await app.rowNames(list)).length === 2);
    assert.deepEqual(await app.rowNames(list), [`${MODEL} (${first.addr})`, `<script>x</script> (${second.addr})`]);
    assert.equal(await app.selectedOption(list), `${MODEL} (${first.addr})`, 'the configured device is picked');
    assert.equal(await app.driver.executeScript('return document.scripts.length;'), scripts, 'no element made from a name');
    assert.equal(await app.driver.executeScript('return document.querySelectorAll("x").length;'), 0);
    assert.ok(await app.hasText(HINT, dialog));
    assert.ok(await app.hasText('Ver: 0.6.24', dialog));
    for (const name of ['Delete', 'Cancel', 'Open', 'Find Device', 'Add Device']) await app.button(name, dialog);
    await app.shot('devices-en-light');

    // An address already listed is not added twice, but searched and picked.
    await app.click(await app.button('Add Device', dialog));
    const input = await app.byRole('textbox', 'Add Device', dialog);
    assert.ok(await app.isFocused(input), 'the address input has the focus');
    await app.type(input, second.addr);
    await app.press(Key.ENTER);
    await waitFor(app, 'the typed device is picked', async () => (await app.selectedOption(list)) === `<script>x</script> (${second.addr})`);
    assert.deepEqual(await app.dialogs(), ['Device Settings'], 'Enter in the input does not press Open');
    assert.deepEqual(app.readConfig().manual, [first.addr, second.addr]);
    assert.equal(await header(app), `${MODEL} (${first.addr})`, 'the device changes only with Open');
    await app.click(await app.button('Open', dialog));
    await closedDialog(app, 'Device Settings');
    await headerIs(app, `<script>x</script> (${second.addr})`);
    await configWritten(app, (c) => c.device === second.id);

    // Deleting the configured manual device: the other one takes over.
    await app.click(await app.byRole('button', /^Device Settings: /));
    dialog = await app.dialog('Device Settings');
    const rows = await app.byRole('listbox', 'Device Settings', dialog);
    await app.click(await app.byRole('option', `<script>x</script> (${second.addr})`, rows));
    await app.click(await app.button('Delete', dialog));
    await configWritten(app, (c) => c.manual.length === 1 && c.manual[0] === first.addr && c.device === first.id);
    await waitFor(app, 'one row left', async () => JSON.stringify(await app.rowNames(rows)) === JSON.stringify([`${MODEL} (${first.addr})`]));
    await headerIs(app, `${MODEL} (${first.addr})`);
    assert.deepEqual(await app.dialogs(), ['Device Settings'], 'the dialog stays open after Delete');

    // The language: the dialog opens again in German, the page follows.
    await app.choose(await app.byRole('combobox', 'Language', dialog), 'Deutsch');
    const german = await app.dialog('Geräteeinstellungen');
    await configWritten(app, (c) => c.lang === 'de');
    assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'de');
    assert.ok(await app.hasText('Netzwerkscanner (eSCL) werden automatisch gefunden. Fehlt ein Gerät, geben Sie über „+“ seine IP-Adresse ein.', german));
    for (const name of ['Löschen', 'Abbrechen', 'Öffnen']) await app.button(name, german);
    assert.ok(await app.hasText('Sprache', german));
    await app.shot('devices-de-light');
    await app.click(await app.button('Abbrechen', german));
    await closedDialog(app, 'Geräteeinstellungen');
    await app.button('Scannen');
    await app.button('Beenden');
  } finally {
    await app.stop();
    await first.stop();
    await second.stop();
  }
});

test('an unreachable device greys nothing; the device\'s own shape greys sides and sources and adds resolutions', async () => {
  // A simulator that has stopped: its address no longer answers.
  const gone = await startSim();
  await gone.stop();
  let app = await startApp({ lang: 'en_US.UTF-8', config: { lang: 'en', manual: [gone.addr], device: gone.id } });
  try {
    await headerIs(app, `${gone.addr} – unreachable`);
    await app.click(await app.byRole('button', `Device Settings: ${gone.addr} – unreachable`));
    const dialog = await app.dialog('Device Settings');
    const list = await app.byRole('listbox', 'Device Settings', dialog);
    await waitFor(app, 'the silent device is listed', async () => (await app.rowNames(list)).length === 1);
    assert.ok(await app.hasText(`– unreachable`, dialog), 'the row names the problem');
    await app.shot('devices-unreachable');
    await app.click(await app.button('Cancel', dialog));
    await closedDialog(app, 'Device Settings');
    // Without capabilities every option stays available.
    assert.deepEqual(greyed(await comboOptions(app, await app.byRole('combobox', 'Page Sides'))), []);
    assert.deepEqual(greyed(await comboOptions(app, await app.byRole('combobox', 'Source'))), []);
  } finally {
    await app.stop();
  }

  const sim = await startSim(['--no-duplex', '--sources', 'feeder', '--resolutions', '100,200,300,600']);
  app = await startApp({ lang: 'en_US.UTF-8', config: viewerConfig(sim, { resolution: 400 }) });
  try {
    await headerIs(app, `${MODEL} (${sim.addr})`);
    await waitFor(app, 'the capabilities reach the fields', async () => greyed(await comboOptions(app,
      await app.byRole('combobox', 'Source'))).join() === 'Flatbed');
    assert.deepEqual(greyed(await comboOptions(app, await app.byRole('combobox', 'Page Sides'))),
      ['2 - sided (book)', '2 - sided (tablet)']);
    const resolutions = await comboOptions(app, await app.byRole('combobox', 'Resolution (ppi)'));
    assert.deepEqual(resolutions.map(([name]) => name), ['100', '200', '300', '400', '600'],
      'the device\'s list plus the profile\'s own value');
  } finally {
    await app.stop();
    await sim.stop();
  }
});
