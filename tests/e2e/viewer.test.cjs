// Device choice, the scan flow and the page viewer end to end, against the
// simulated eSCL scanner: one simulator per test on a free port, found by
// visible text and by ARIA role and name, several checks per program start.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp, Key, Origin, sleep, waitFor, storedConfig, windowClosed } = require('./support/app.cjs');
const { startSim, MODEL } = require('./support/escl_sim.cjs');

const HINT = 'Network scanners (eSCL) are found automatically. If a device is missing, enter its IP address with “+”.';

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
// The thumbnail of each shown cell: pages are told apart by their images.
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
    await storedConfig(app, 'config.json written', (c) => c.device === first.id);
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
    await storedConfig(app, 'config.json written', (c) => c.device === second.id);

    // Deleting the configured manual device: the other one takes over.
    await app.click(await app.byRole('button', /^Device Settings: /));
    dialog = await app.dialog('Device Settings');
    const rows = await app.byRole('listbox', 'Device Settings', dialog);
    await app.click(await app.byRole('option', `<script>x</script> (${second.addr})`, rows));
    await app.click(await app.button('Delete', dialog));
    await storedConfig(app, 'config.json written', (c) => c.manual.length === 1 && c.manual[0] === first.addr && c.device === first.id);
    await waitFor(app, 'one row left', async () => JSON.stringify(await app.rowNames(rows)) === JSON.stringify([`${MODEL} (${first.addr})`]));
    await headerIs(app, `${MODEL} (${first.addr})`);
    assert.deepEqual(await app.dialogs(), ['Device Settings'], 'the dialog stays open after Delete');

    // The language: the dialog opens again in German, the page follows.
    await app.choose(await app.byRole('combobox', 'Language', dialog), 'Deutsch');
    const german = await app.dialog('Geräteeinstellungen');
    await storedConfig(app, 'config.json written', (c) => c.lang === 'de');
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

// Presses with the mouse as WebKitWebDriver sends them (mouse events only):
// from one point of the window to another in steps, so the page sees the
// movement. The points are taken before the press, which redraws the cells.
async function drag(app, from, to) {
  let chain = app.driver.actions().move({ origin: Origin.VIEWPORT, x: from.x, y: from.y }).press();
  for (const f of [0.05, 0.3, 0.6, 0.9, 1]) {
    chain = chain.move({ origin: Origin.VIEWPORT, x: Math.round(from.x + (to.x - from.x) * f),
      y: Math.round(from.y + (to.y - from.y) * f), duration: 40 });
  }
  await chain.release().perform();
}

// A point of an element: fx, fy are fractions of its width and height.
const pointIn = async (app, el, fx = 0.5, fy = 0.5) => {
  const r = await app.driver.executeScript('return arguments[0].getBoundingClientRect().toJSON();', el);
  return { x: Math.round(r.left + r.width * fx), y: Math.round(r.top + r.height * fy) };
};

async function ctrlClick(app, el) {
  await app.driver.actions().keyDown(Key.CONTROL).click(el).keyUp(Key.CONTROL).perform();
}

const cell = (app, name) => app.byRole('option', name, null);
const menuItems = (app) => app.script(`return [...document.querySelectorAll('[role=menuitem]')].filter(shown)
  .map((m) => [accName(m), m.getAttribute('aria-disabled') === 'true']);`);
const activeCell = (app) => app.script(`const list = [...document.querySelectorAll('#grid, #strip')].find(shown);
  const id = list?.getAttribute('aria-activedescendant'); return id ? accName(document.getElementById(id)) : null;`);
const viewerShown = (app) => app.script("return shown(document.getElementById('viewLeft'));");
const pageFiles = (app) => app.pageFolders().flatMap((folder) => fs.readdirSync(path.join(app.folders.temp, folder)));
const vstatus = (app) => app.script("return norm(document.getElementById('vstatus').textContent);");

test('a scan fills the viewer; keys, menu, drags, separators, split and crop edit it; Back and Exit guard the pages', async () => {
  const sim = await startSim(['--slow-page', '300']);
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'vb-out-'));
  const app = await startApp({ lang: 'en_US.UTF-8', config: viewerConfig(sim, { folder: out }) });
  try {
    await headerIs(app, `${MODEL} (${sim.addr})`);
    await scanPages(app, 3);
    const titles = await progressTitles(app);
    assert.equal(titles[0], 'Scanning');
    assert.equal(titles[titles.length - 1], 'Scanned page 3');
    assert.deepEqual(await cellNames(app), ['Page 1', 'Page 2', 'Page 3']);
    assert.deepEqual(await pickedNames(app), ['Page 1'], 'the first page of the scan is picked');
    assert.equal(await counter(app), '1/3');
    for (const name of ['Back', 'Save & Back', 'Save', 'Exit']) await app.button(name);
    assert.ok(await app.hasText('Adjustments'));
    assert.equal(await sizeTextShown(app), '8.27  x  11.69');
    await waitFor(app, 'the thumbnails are drawn', async () => (await thumbs(app)).every(Boolean));
    await app.shot('viewer-grid-en-light');

    await app.click(await app.button('Rotate the final image 90 degrees to the right'));
    await waitFor(app, 'the size turns', async () => (await sizeTextShown(app)) === '11.69  x  8.27');
    await app.click(await app.button('Rotate the final image 90 degrees to the left'));
    await waitFor(app, 'the size turns back', async () => (await sizeTextShown(app)) === '8.27  x  11.69');

    // Keys of the grid.
    const [a, b, c] = await thumbs(app);
    await app.driver.executeScript("document.getElementById('grid').focus();");
    await app.press(Key.DELETE);
    assert.deepEqual(await cellNames(app), ['Page 1, marked for deletion', 'Page 2', 'Page 3']);
    await app.press(Key.SHIFT, Key.F10);
    await waitFor(app, 'the thumbnail menu', async () => (await menuItems(app)).length > 0);
    assert.deepEqual(await menuItems(app), [
      ['Move Left', true], ['Move Right', false], ['Undelete', false], ['Add Separator', true],
      ['Rotate Left', false], ['Rotate Right', false], ['Split image (left and right half)', false],
      ['Open in single page view', false]]);
    await app.shot('viewer-menu');
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the menu closed', async () => (await menuItems(app)).length === 0);
    await app.press(Key.DELETE);
    assert.deepEqual(await cellNames(app), ['Page 1', 'Page 2', 'Page 3'], 'Delete again unmarks');
    await app.press(Key.ARROW_RIGHT);
    assert.equal(await activeCell(app), 'Page 2');
    assert.equal(await counter(app), '2/3');
    await app.press(Key.CONTROL, Key.ARROW_LEFT);
    assert.deepEqual(await thumbs(app), [b, a, c], 'Ctrl+Left moves the current page');
    assert.equal(await activeCell(app), 'Page 1');
    await app.press(Key.END);
    assert.equal(await activeCell(app), 'Page 3');
    await app.press(Key.ARROW_UP);
    assert.equal(await activeCell(app), 'Page 1', 'Up moves by a row of four and stops at the first');
    await app.press(Key.ENTER);
    await app.button('Close single page view');
    assert.ok(await app.script("return shown(document.getElementById('strip'));"), 'the single view is open');
    await app.press(Key.ESCAPE);
    await waitFor(app, 'back in the grid', async () => app.script("return shown(document.getElementById('grid'));"));
    await app.press(Key.CONTROL, 'a');
    assert.deepEqual(await pickedNames(app), ['Page 1', 'Page 2', 'Page 3'], 'Ctrl+A picks all');
    await app.press(Key.SHIFT, Key.F10);
    await waitFor(app, 'the menu opens from the keys', async () => (await menuItems(app)).length > 0);
    await app.press(Key.ESCAPE);
    // A right press on a picked page keeps the selection for its menu.
    await app.rightClick(await cell(app, 'Page 2'));
    await waitFor(app, 'the menu at the pointer', async () => (await menuItems(app)).length > 0);
    assert.deepEqual(await pickedNames(app), ['Page 1', 'Page 2', 'Page 3']);
    assert.deepEqual((await menuItems(app)).slice(0, 3), [['Move Left', false], ['Move Right', false], ['Delete', false]]);
    await app.press(Key.ESCAPE);

    // Three more pages; three picked thumbnails dragged after the last entry.
    await app.click(await app.button('Add more pages from the scanning device.'));
    await waitFor(app, 'six thumbnails', async () => (await cellNames(app)).length === 6 && !(await app.dialogs()).length, 20000);
    await waitFor(app, 'all drawn', async () => (await thumbs(app)).every(Boolean));
    assert.deepEqual(await pickedNames(app), ['Page 4'], 'the first new page is picked');
    const six = await thumbs(app);
    await app.driver.executeScript("document.getElementById('grid').focus();");
    for (const [key, expected] of [[Key.END, 'Page 6'], [Key.ARROW_UP, 'Page 2'], [Key.ARROW_UP, 'Page 1'], [Key.ARROW_DOWN, 'Page 5']]) {
      await app.press(key);
      assert.equal(await activeCell(app), expected, `a key of the grid reaches ${expected}`);
    }
    await app.click(await cell(app, 'Page 1'));
    await ctrlClick(app, await cell(app, 'Page 3'));
    await ctrlClick(app, await cell(app, 'Page 4'));
    assert.deepEqual(await pickedNames(app), ['Page 1', 'Page 3', 'Page 4']);
    await drag(app, await pointIn(app, await cell(app, 'Page 1')), await pointIn(app, await cell(app, 'Page 6'), 0.8));
    assert.deepEqual(await thumbs(app), [six[1], six[4], six[5], six[0], six[2], six[3]],
      'the picked pages move, in order, to the end');
    assert.equal(await activeCell(app), 'Page 4', 'the first moved page is current');

    // A separator before the second page, a split page and a crop.
    await app.click(await cell(app, 'Page 2'));
    await app.click(await app.button('Add a new document separator prior to the currently selected page'));
    assert.deepEqual((await cellNames(app)).slice(0, 4), ['Page 1', 'Separator', 'Page 2', 'Page 3']);
    assert.equal(await counter(app), '2/6');
    await app.click(await app.button('Split image (left and right half)'));
    await waitFor(app, 'two halves', async () => (await cellNames(app)).length === 8);
    assert.deepEqual((await cellNames(app)).slice(0, 5), ['Page 1', 'Separator', 'Page 2', 'Page 3', 'Page 4']);
    assert.equal(await sizeTextShown(app), '4.13  x  11.69', 'the left half');
    await app.click(await cell(app, 'Page 3'));
    assert.equal(await sizeTextShown(app), '4.13  x  11.69', 'the right half');
    const [, , h1, h2] = await thumbs(app);
    assert.notEqual(h1, h2, 'the halves show different parts');

    await app.driver.actions().doubleClick(await cell(app, 'Page 1')).perform();
    await app.button('Close single page view');
    const crop = await app.button('Crop the selected area');
    assert.equal(await crop.isEnabled(), false, 'no crop box yet');
    const image = await app.driver.findElement({ id: 'stageImg' });
    await waitFor(app, 'the stage image is laid out', async () => app.driver.executeScript(
      'return arguments[0].naturalWidth > 0 && arguments[0].offsetWidth > 40;', image));
    // The page fits the stage without scroll bars; a zoom step enlarges it by a quarter and back.
    const stageSize = () => app.driver.executeScript(`const s = document.getElementById('stage');
      return [s.offsetWidth - s.clientWidth, s.offsetHeight - s.clientHeight, document.getElementById('stageImg').offsetWidth];`);
    const [barW, barH, fitted] = await stageSize();
    assert.deepEqual([barW, barH], [0, 0], 'no scroll bars at zoom 1');
    await app.click(await app.button('Zoom in'));
    await waitFor(app, 'zoomed in', async () => (await stageSize())[2] === Math.floor(fitted * 1.25) || (await stageSize()));
    await app.click(await app.button('Zoom out'));
    await waitFor(app, 'fitted again', async () => JSON.stringify(await stageSize()) === JSON.stringify([0, 0, fitted]) || (await stageSize()));
    await drag(app, await pointIn(app, image, 0.25, 0.25), await pointIn(app, image, 0.75, 0.625));
    const box = await app.driver.executeScript(`const b = document.getElementById('cropBox').getBoundingClientRect();
      const i = arguments[0].getBoundingClientRect(); return [b.width / i.width, b.height / i.height, !document.getElementById('cropBox').hidden];`, image);
    assert.ok(box[2] && Math.abs(box[0] - 0.5) < 0.03 && Math.abs(box[1] - 0.375) < 0.03, `the box spans the drag: ${box}`);
    await app.shot('viewer-single-crop');
    assert.equal(await crop.isEnabled(), true);
    await app.click(crop);
    await waitFor(app, 'the size text follows the crop', async () => {
      const [w, h] = (await sizeTextShown(app)).split('  x  ').map(Number);
      return Math.abs(w - 8.27 * box[0]) < 0.03 && Math.abs(h - 11.69 * box[1]) < 0.03;
    });
    assert.equal(await crop.isEnabled(), false, 'the box is the whole image again');
    await app.click(await app.button('Close single page view'));

    // Back asks while pages are unsaved; Discard removes the stored pages.
    assert.ok(pageFiles(app).length > 0, 'the back end holds the pages');
    await app.click(await app.button('Back'));
    assert.equal(await answerMessage(app, 'Cancel'), 'The scanned pages have not been saved yet. Continue and discard the pages?');
    assert.ok(await viewerShown(app), 'Cancel keeps the viewer');
    await app.click(await app.button('Back'));
    await app.dialog('Vellobar');
    await app.shot('message-discard');
    await answerMessage(app, 'Discard');
    await waitFor(app, 'home again', async () => !(await viewerShown(app)));
    await app.button('Scan');
    await waitFor(app, 'the page files are gone', async () => pageFiles(app).length === 0 || pageFiles(app));
    assert.equal(app.pageFolders().length, 1, 'the page folder itself stays while the program runs');

    // After a save, a drop onto the selection's own place changes nothing and
    // leaves nothing unsaved: Back does not ask.
    await scanPages(app, 3);
    await waitFor(app, 'all drawn', async () => (await thumbs(app)).every(Boolean));
    await app.click(await app.button('Save'));
    await waitFor(app, 'saved', async () => (await vstatus(app)).startsWith('Saved: ') || (await vstatus(app)), 20000);
    const three = await thumbs(app);
    await app.click(await cell(app, 'Page 2'));
    await ctrlClick(app, await cell(app, 'Page 3'));
    await drag(app, await pointIn(app, await cell(app, 'Page 2'), 0.4), await pointIn(app, await cell(app, 'Page 2'), 0.1));
    assert.deepEqual(await thumbs(app), three, 'nothing moved');
    await app.click(await app.button('Back'));
    await waitFor(app, 'home without a question', async () => !(await viewerShown(app)));
    assert.deepEqual(await app.dialogs(), []);

    // Every page marked for deletion: Exit closes without asking.
    await scanPages(app, 3);
    await app.driver.executeScript("document.getElementById('grid').focus();");
    await app.press(Key.CONTROL, 'a');
    await app.press(Key.DELETE);
    assert.deepEqual(await cellNames(app), ['Page 1, marked for deletion', 'Page 2, marked for deletion', 'Page 3, marked for deletion']);
    await app.click(await app.button('Exit')).catch(() => {});
    await windowClosed(app);
  } finally {
    await app.stop();
    await sim.stop();
    fs.rmSync(out, { recursive: true, force: true });
  }
});

test('scan failures: an empty feeder, a busy scanner, a jam after one page, and a cancel', async () => {
  const cases = [
    { name: 'empty', args: ['--feeder-pages', '0'], message: 'No page scanned – is there paper in the feeder?', pages: 0 },
    { name: 'busy', args: ['--busy'], message: 'The scanner is busy.', pages: 0 },
    { name: 'jam', args: ['--jam-after', '1'], message: 'Paper jam or feed error.', pages: 1 },
    { name: 'cancel', args: ['--slow-page', '4000'], message: null, pages: 0 },
  ];
  for (const c of cases) {
    const sim = await startSim(c.args);
    const app = await startApp({ lang: 'en_US.UTF-8', config: viewerConfig(sim) });
    try {
      await headerIs(app, `${MODEL} (${sim.addr})`);
      await recordProgress(app);
      await app.click(await app.button('Scan'));
      if (c.name === 'cancel') {
        const bar = await app.dialog('Scanning');
        assert.ok(await viewerShown(app), 'the viewer opens for the scan');
        await app.shot('progress-scanning');
        await app.click(await app.button('Cancel', bar));
        await app.dialog('Cancelling');
        assert.equal(await (await app.button('Cancel', bar)).isEnabled(), false, 'Cancel is pressed once');
        await app.shot('progress-cancelling');
        await waitFor(app, 'the scan has ended', async () => (await app.dialogs()).length === 0, 15000);
        await sleep(300);
        assert.deepEqual(await app.dialogs(), [], `${c.name}: no message`);
        // The page in flight when Cancel was pressed may still arrive and stays;
        // the title keeps saying that the scan is being cancelled.
        assert.deepEqual(await progressTitles(app), ['Scanning', 'Cancelling']);
        const arrived = (await cellNames(app)).length;
        assert.equal(await viewerShown(app), arrived > 0, 'the viewer stays only for pages that arrived');
        continue;
      } else {
        const text = await answerMessage(app, null);
        assert.equal(text, c.message, c.name);
        await app.shot(`message-scan-${c.name}`);
        await answerMessage(app, 'OK');
      }
      if (c.pages) {
        await waitFor(app, `${c.name}: the page stays`, async () => JSON.stringify(await cellNames(app)) === '["Page 1"]');
        assert.ok(await viewerShown(app));
        assert.equal(await counter(app), '1/1');
      } else {
        await waitFor(app, `${c.name}: home again`, async () => !(await viewerShown(app)));
        await app.button('Scan');
      }
    } finally {
      await app.stop();
      await sim.stop();
    }
  }
});

// Every distinct thumbnail each cell has shown since the last reset, recorded
// in the page: a re-render shows as one more image of that cell.
const recordThumbs = (app) => app.driver.executeScript(`
  window.__seen = [];
  const note = () => [...document.querySelectorAll('#grid [role=option]')].forEach((c, i) => {
    (window.__seen[i] ??= new Set()).add(c.querySelector('img')?.getAttribute('src') ?? '');
  });
  note();
  window.__thumbObserver?.disconnect();
  window.__thumbObserver = new MutationObserver(note);
  window.__thumbObserver.observe(document.getElementById('grid'), { subtree: true, childList: true, attributes: true });`);
const thumbCounts = (app) => app.driver.executeScript('return window.__seen.map((s) => s.size);');

test('the adjust pane: exposure of colour pages only, one re-render after the last move; dark and German', async () => {
  const sim = await startSim();
  const app = await startApp({ lang: 'en_US.UTF-8', dark: true, config: viewerConfig(sim) });
  try {
    await headerIs(app, `${MODEL} (${sim.addr})`);
    await scanPages(app, 3);
    // Three more pages in black and white, chosen in the detailed pane.
    await app.click(await app.byRole('button', 'More'));
    await app.click(await app.byRole('tab', 'Image'));
    await app.choose(await app.byRole('combobox', 'Color Mode'), 'Black/White (1 bit)');
    await app.click(await app.byRole('button', 'Less'));
    await app.byText('Adjustments');
    await app.click(await app.button('Add more pages from the scanning device.'));
    await waitFor(app, 'six thumbnails', async () => (await cellNames(app)).length === 6 && !(await app.dialogs()).length, 20000);
    await waitFor(app, 'all drawn', async () => (await thumbs(app)).every(Boolean));

    await app.click(await cell(app, 'Page 1'));
    await app.driver.executeScript("document.getElementById('grid').focus();");
    await app.press(Key.CONTROL, 'a');
    const auto = await app.byRole('checkbox', 'Auto Exposure');
    const brightness = await app.byRole('slider', 'Brightness');
    assert.equal(await app.attr(auto, 'aria-checked'), 'true');
    assert.equal(await app.attr(brightness, 'aria-disabled'), 'true', 'automatic exposure leaves the sliders off');
    await app.click(auto);
    assert.equal(await app.attr(auto, 'aria-checked'), 'false');
    for (const name of ['Brightness', 'Contrast']) {
      assert.equal(await app.attr(await app.byRole('slider', name), 'aria-disabled'), null, `${name} enabled`);
    }
    await sleep(600); // the re-render of the unchecking
    await recordThumbs(app);
    // A burst of moves, all within one task of the page so that no pause of
    // the machine can split it, then one real key press after a pause.
    await app.driver.executeScript(`arguments[0].focus();
      for (let i = 0; i < 4; i++) arguments[0].dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));`,
    brightness);
    assert.equal(await app.attr(brightness, 'aria-valuenow'), '4');
    await sleep(800);
    assert.deepEqual(await thumbCounts(app), [2, 2, 2, 1, 1, 1],
      'each colour page is rendered once after the moves; the black-and-white pages are not');
    await app.press(Key.ARROW_RIGHT);
    assert.equal(await app.attr(brightness, 'aria-valuenow'), '5');
    await sleep(800);
    assert.deepEqual(await thumbCounts(app), [3, 3, 3, 1, 1, 1], 'the next move after a pause renders again');
    await app.shot('viewer-adjust-en-dark');

    await app.click(await cell(app, 'Page 4'));
    assert.equal(await app.attr(await app.byRole('checkbox', 'Auto Exposure'), 'aria-disabled'), 'true', 'a one-bit page has no exposure');
    assert.equal(await app.attr(await app.byRole('slider', 'Brightness'), 'aria-valuenow'), '0', 'its brightness was not changed');
    await app.click(await cell(app, 'Page 2'));
    assert.equal(await app.attr(await app.byRole('slider', 'Brightness'), 'aria-valuenow'), '5');
    await app.click(await cell(app, 'Page 1'));
    assert.equal(await sizeTextShown(app), '8.27  x  11.69');
    await app.shot('viewer-grid-en-dark');

    // The device dialog in the dark, then the viewer in German.
    await app.click(await app.byRole('button', /^Device Settings: /));
    const dialog = await app.dialog('Device Settings');
    await waitFor(app, 'the device is listed', async () => (await app.rowNames(await app.byRole('listbox', 'Device Settings', dialog))).length === 1);
    await app.shot('devices-en-dark');
    await app.choose(await app.byRole('combobox', 'Language', dialog), 'Deutsch');
    await app.click(await app.button('Abbrechen', await app.dialog('Geräteeinstellungen')));
    await closedDialog(app, 'Geräteeinstellungen');
    await waitFor(app, 'the size in centimetres', async () => (await sizeTextShown(app)) === '21,00  x  29,70');
    for (const name of ['Zurück', 'Speichern & Zurück', 'Speichern', 'Beenden']) await app.button(name);
    assert.ok(await app.hasText('Anpassungen'));
    assert.deepEqual(await cellNames(app), ['Seite 1', 'Seite 2', 'Seite 3', 'Seite 4', 'Seite 5', 'Seite 6']);
    await app.shot('viewer-grid-de-dark');
    await app.click(await app.button('Endgültiges Bild um 90 Grad nach rechts drehen'));
    await waitFor(app, 'the German size turns', async () => (await sizeTextShown(app)) === '29,70  x  21,00');
  } finally {
    await app.stop();
    await sim.stop();
  }
});
