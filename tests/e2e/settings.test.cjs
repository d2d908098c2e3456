// The settings editor end to end: the basic pane, the detailed pane with its
// tabs and pages, the sub-dialogs, the PDF passwords in the secret store and
// the function search, as a user works them, found by visible text and by
// ARIA role and name. Each start of the program checks several steps in a row.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, Key, sleep } = require('./support/app.cjs');

async function waitFor(app, what, check, timeout = 5000) {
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

// The stored configuration once `check` holds for it.
async function stored(app, what, check) {
  let config = null;
  await waitFor(app, what, async () => {
    try {
      config = app.readConfig();
    } catch {
      return false; // caught between write and rename
    }
    return config !== null && check(config) === true;
  });
  return config;
}

const profileOf = (config, id) => config.profiles.find((p) => p.id === id);

// The names in the protected secrets file beside config.json (the values are
// sealed; only the names can be read).
function secretNames(app) {
  const file = path.join(app.folders.appConfig, 'secrets.json');
  return fs.existsSync(file) ? Object.keys(JSON.parse(fs.readFileSync(file, 'utf8'))).sort() : [];
}

const secretsFile = (app) => {
  const file = path.join(app.folders.appConfig, 'secrets.json');
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
};

const isDisabled = async (app, el) => (await app.attr(el, 'aria-disabled')) === 'true';
const isChecked = async (app, el) => (await app.attr(el, 'aria-checked')) === 'true';

// The text shown in a combo or a "+" field.
const shownValue = (app, el) => app.script("return norm(arguments[0].querySelector('.val')?.textContent);", el);

// The message box on top: its text, after which OK closes it.
async function answerMessage(app, button = 'OK') {
  const box = await app.dialog('Vellobar');
  const text = await app.messageText(box);
  await app.click(await app.button(button, box));
  await waitFor(app, 'the message box closed', async () => !(await app.dialogs()).includes('Vellobar'));
  return text;
}

async function closed(app, title) {
  await waitFor(app, `dialog ${title} closed`, async () => !(await app.dialogs()).includes(title));
}

// A password input named by its heading (inputs of type password have no
// implicit role).
async function passwordBox(app, name, within) {
  let found = [];
  await waitFor(app, `password input ${name}`, async () => (found = await app.script(
    `return [...(arguments[1] || document).querySelectorAll('input[type=password]')].filter((el) => shown(el) && accName(el) === arguments[0]);`,
    name, within ?? null)).length > 0);
  return found[0];
}

const fieldWrap = (app, el) => app.driver.executeScript("return arguments[0].closest('.field');", el);

// The headings and texts of the right-hand column's title.
const titles = (app) => app.driver.executeScript(`
  const small = document.getElementById('rSmall'), name = document.getElementById('rName');
  return { small: small.textContent, name: name.textContent,
    above: small.getBoundingClientRect().bottom <= name.getBoundingClientRect().top };`);

// Whether a box shows a scroll bar: its content is taller than its inside.
const overflows = (app, id) => app.driver.executeScript(
  'const el = document.getElementById(arguments[0]); return el.scrollHeight - el.clientHeight;', id);

// The selected tab's name.
const openTab = async (app) => app.script("return accName(document.querySelector('[role=tab][aria-selected=true]'));");

const profiles = (app) => app.byRole('listbox', 'Scan Shortcuts');

async function options(app, combo) {
  await app.click(combo);
  await waitFor(app, 'the drop-down opened', async () => (await app.attr(combo, 'aria-expanded')) === 'true');
  const list = await app.driver.executeScript('return document.getElementById(arguments[0].getAttribute("aria-controls"));', combo);
  const names = await app.rowNames(list);
  await app.press(Key.ESCAPE);
  await waitFor(app, 'the drop-down closed', async () => (await app.attr(combo, 'aria-expanded')) === 'false');
  return names;
}

test('the basic pane, the detailed pane and its tabs, and the live rules of the image and document fields', async () => {
  const config = {
    profiles: [{ id: 'office', name: 'Office' }, { id: 'archive', name: 'Archive', resolution: 400 }],
    selected: 'office',
  };
  const app = await startApp({ lang: 'en_GB.UTF-8', config });
  try {
    // The basic pane: three cards with their fields, the title over the name.
    assert.deepEqual(await titles(app), { small: 'Scan Shortcut Settings:', name: 'Office', above: true });
    assert.deepEqual(await app.roleNames('heading', await app.driver.findElement({ id: 'basic' })),
      ['Scan', 'Image', 'Destination']);
    const basic = await app.driver.findElement({ id: 'basic' });
    assert.deepEqual(await app.roleNames('combobox', basic),
      ['Item Type', 'Page Sides', 'Page Size', 'Source', 'Resolution (ppi)', 'Color Mode', 'File Type']);
    assert.deepEqual(await app.roleNames('checkbox', basic), ['Straighten Content', 'Show Viewer After Scan']);
    assert.deepEqual(await app.roleNames('button', basic), ['Send To', 'Separate documents']);
    assert.equal(await shownValue(app, await app.button('Separate documents', basic)), 'Disabled');
    const more = await app.button('More');
    assert.equal(await app.attr(more, 'title'), 'Go to the Detailed Settings panel to see more Scan Shortcut settings.');
    assert.ok((await overflows(app, 'basic')) <= 0, 'the basic pane fits the default window without a scroll bar');
    await app.shot('settings-basic-en-light');

    // Without a device the fixed resolutions; a profile at 400 adds its own.
    assert.deepEqual(await options(app, await app.byRole('combobox', 'Resolution (ppi)', basic)),
      ['75', '100', '150', '200', '300', '600']);
    await app.click(await app.byRole('option', 'Archive', await profiles(app)));
    await waitFor(app, 'Archive shown', async () => (await titles(app)).name === 'Archive');
    const resolution = await app.byRole('combobox', 'Resolution (ppi)', basic);
    assert.equal(await shownValue(app, resolution), '400');
    assert.deepEqual(await options(app, resolution), ['75', '100', '150', '200', '300', '400', '600']);
    await app.click(await app.byRole('option', 'Office', await profiles(app)));
    await waitFor(app, 'Office shown', async () => (await titles(app)).name === 'Office');

    // "Separate documents" of the basic pane jumps to its sub-dialog.
    await app.click(await app.button('Separate documents', basic));
    let sub = await app.dialog('Separate documents');
    assert.equal(await openTab(app), 'Document');
    const splitOn = await app.byRole('checkbox', 'Separate pages into multiple documents', sub);
    assert.equal(await app.driver.executeScript("return arguments[0].closest('.field').classList.contains('found');", splitOn), true,
      'the field is outlined');
    assert.ok(await app.isFocused(splitOn), 'and has the focus');
    await app.shot('settings-jump-separate-en');
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'Separate documents');
    await app.click(await app.button('Less'));
    await waitFor(app, 'the basic pane is back', async () => (await titles(app)).small === 'Scan Shortcut Settings:');

    // More: the detailed pane, stored, with the four tabs.
    await app.click(await app.button('More'));
    await stored(app, 'more stored', (c) => c.more === true);
    assert.equal((await titles(app)).small, 'Detailed Scan Shortcut Settings:');
    assert.equal(await app.attr(await app.button('Less'), 'title'), 'Go to the Basic Settings panel to see fewer Scan Shortcut settings.');
    assert.deepEqual(await app.roleNames('tab'), ['Scan', 'Image', 'Document', 'Destination']);
    assert.equal(await openTab(app), 'Document', 'the jump opened the Document tab');
    for (const [name, id] of [['Scan', 'scan'], ['Image', 'image']]) {
      await app.click(await app.byRole('tab', name));
      await stored(app, `tab ${id} stored`, (c) => c.tab === id);
      assert.equal(await openTab(app), name);
    }
    await app.driver.executeScript('arguments[0].focus();', await app.byRole('tab', 'Image'));
    await app.press(Key.ARROW_DOWN);
    await stored(app, 'ArrowDown opens the next tab', (c) => c.tab === 'document');
    assert.equal(await app.focused(), 'tab Document');
    await app.click(await app.byRole('tab', 'Image'));
    await stored(app, 'tab image stored', (c) => c.tab === 'image');

    // Halftone: its own choice and the noise filter; no exposure, no threshold.
    const pane = await app.driver.findElement({ id: 'fieldsPane' });
    await app.choose(await app.byRole('combobox', 'Color Mode', pane), 'Halftone (1 bit)');
    await stored(app, 'Halftone stored', (c) => profileOf(c, 'office').color === 'Halftone');
    await app.byRole('combobox', 'Halftone', pane);
    await app.byRole('checkbox', 'Remove noise (black and white pages only)', pane);
    assert.deepEqual(await app.allByRole('button', 'Exposure for Color and Gray', pane), []);
    assert.deepEqual(await app.allByRole('button', 'Threshold for Black/White', pane), []);

    // Black/White: the threshold sub-dialog; automatic keeps the slider at 128.
    await app.choose(await app.byRole('combobox', 'Color Mode', pane), 'Black/White (1 bit)');
    const bw = await app.button('Threshold for Black/White', pane);
    assert.equal(await shownValue(app, bw), 'Auto Threshold');
    await app.click(bw);
    sub = await app.dialog('Threshold for Black/White');
    const auto = await app.byRole('checkbox', 'Auto Threshold', sub);
    const threshold = await app.byRole('slider', 'Threshold', sub);
    assert.ok(await isChecked(app, auto));
    assert.deepEqual([await isDisabled(app, threshold), await app.attr(threshold, 'aria-valuenow')], [true, '128']);
    await app.click(auto);
    await stored(app, 'unchecked: threshold 128', (c) => profileOf(c, 'office').threshold === 128);
    assert.equal(await isDisabled(app, threshold), false);
    await app.shot('settings-sub-bw-en');
    await app.click(auto);
    await stored(app, 'checked: threshold 0', (c) => profileOf(c, 'office').threshold === 0);
    assert.deepEqual([await isDisabled(app, threshold), await app.attr(threshold, 'aria-valuenow')], [true, '128']);
    assert.equal(await app.value(await app.byRole('spinbutton', 'Threshold', sub)), '128');
    await app.click(await app.button('OK', sub));
    await closed(app, 'Threshold for Black/White');

    // Document splitting off: everything that depends on it is disabled.
    await app.click(await app.byRole('tab', 'Document'));
    await app.click(await app.button('Separate documents', pane));
    sub = await app.dialog('Separate documents');
    const dependent = [
      ['radio', 'After each blank page'], ['radio', 'Before each page with a barcode'],
      ['radio', 'When the barcode value changes'], ['radio', 'Pages per document'],
      ['spinbutton', 'Pages per document'], ['checkbox', 'Delete barcode separator pages'],
      ['combobox', 'Barcode format'], ['checkbox', 'Barcode value as file name'],
      ['radiogroup', 'Blank page separation on'],
    ];
    const blankTuning = [['slider', 'Sensitivity'], ['spinbutton', 'Sensitivity'], ['spinbutton', 'Ignore margins (%)']];
    for (const [role, name] of [...dependent, ...blankTuning]) {
      assert.ok(await isDisabled(app, await app.byRole(role, name, sub)), `${role} ${name} is disabled with split none`);
    }
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'Separate documents');

    // Deleting blank pages enables the blank tuning in the splitting dialog too.
    await app.click(await app.button('Adjust documents', pane));
    sub = await app.dialog('Adjust documents');
    await app.click(await app.byRole('checkbox', 'Delete blank pages', sub));
    await app.shot('settings-sub-adjust_docs-en');
    await app.click(await app.button('OK', sub));
    await closed(app, 'Adjust documents');
    assert.equal(await shownValue(app, await app.button('Adjust documents', pane)), 'Blank page remove');
    await app.click(await app.button('Separate documents', pane));
    sub = await app.dialog('Separate documents');
    for (const [role, name] of blankTuning) {
      assert.equal(await isDisabled(app, await app.byRole(role, name, sub)), false, `${role} ${name} with blank pages deleted`);
    }
    for (const [role, name] of dependent) {
      assert.ok(await isDisabled(app, await app.byRole(role, name, sub)), `${role} ${name} still disabled`);
    }

    // Splitting at blank pages of single-sided scans: any side, fixed.
    await app.click(await app.byRole('checkbox', 'Separate pages into multiple documents', sub));
    await stored(app, 'split blank', (c) => profileOf(c, 'office').split === 'blank');
    assert.ok(await isChecked(app, await app.byRole('radio', 'After each blank page', sub)));
    assert.equal(await isDisabled(app, await app.byRole('radio', 'After each blank page', sub)), false);
    const sides = await app.byRole('radiogroup', 'Blank page separation on', sub);
    assert.ok(await isDisabled(app, sides), 'single-sided: the side cannot be chosen');
    assert.ok(await isChecked(app, await app.byRole('radio', 'Either side of page', sides)));
    await app.shot('settings-sub-doc_split-en');
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'Separate documents');
    await stored(app, 'Cancel restores split none', (c) => profileOf(c, 'office').split === 'none');
    assert.equal(await shownValue(app, await app.button('Separate documents', pane)), 'Disabled');
  } finally {
    await app.stop();
  }
});
