// The settings editor end to end: the basic pane, the detailed pane with its
// tabs and pages, the sub-dialogs, the PDF passwords in the secret store and
// the function search, as a user works them, found by visible text and by
// ARIA role and name. Each start of the program checks several steps in a row.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, Key, sleep, waitFor, storedConfig, secretNames } = require('./support/app.cjs');

const profileOf = (config, id) => config.profiles.find((p) => p.id === id);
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

// The rows of the open drop-down: label, the text at its right, and whether
// that text sits at the row's right edge.
const dropRows = (app) => app.script(`
  const list = document.querySelector('.pop');
  if (!list) return null;
  return [...list.querySelectorAll('[role=option]')].map((row) => {
    const side = row.querySelector('.s');
    const r = row.getBoundingClientRect();
    return [norm(row.firstChild.textContent), side ? norm(side.textContent) : null,
      side ? r.right - side.getBoundingClientRect().right < 16 && side.getBoundingClientRect().left > r.left + r.width / 2 : null];
  });`);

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
    await storedConfig(app, 'more stored', (c) => c.more === true);
    assert.equal((await titles(app)).small, 'Detailed Scan Shortcut Settings:');
    assert.equal(await app.attr(await app.button('Less'), 'title'), 'Go to the Basic Settings panel to see fewer Scan Shortcut settings.');
    assert.deepEqual(await app.roleNames('tab'), ['Scan', 'Image', 'Document', 'Destination']);
    assert.equal(await openTab(app), 'Document', 'the jump opened the Document tab');
    for (const [name, id] of [['Scan', 'scan'], ['Image', 'image']]) {
      await app.click(await app.byRole('tab', name));
      await storedConfig(app, `tab ${id} stored`, (c) => c.tab === id);
      assert.equal(await openTab(app), name);
    }
    await app.driver.executeScript('arguments[0].focus();', await app.byRole('tab', 'Image'));
    await app.press(Key.ARROW_DOWN);
    await storedConfig(app, 'ArrowDown opens the next tab', (c) => c.tab === 'document');
    assert.equal(await app.focused(), 'tab Document');
    await app.click(await app.byRole('tab', 'Image'));
    await storedConfig(app, 'tab image stored', (c) => c.tab === 'image');

    // Halftone: its own choice and the noise filter; no exposure, no threshold.
    const pane = await app.driver.findElement({ id: 'fieldsPane' });
    await app.choose(await app.byRole('combobox', 'Color Mode', pane), 'Halftone (1 bit)');
    await storedConfig(app, 'Halftone stored', (c) => profileOf(c, 'office').color === 'Halftone');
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
    await storedConfig(app, 'unchecked: threshold 128', (c) => profileOf(c, 'office').threshold === 128);
    assert.equal(await isDisabled(app, threshold), false);
    await app.shot('settings-bw-manual-threshold-en');
    await app.click(auto);
    await storedConfig(app, 'checked: threshold 0', (c) => profileOf(c, 'office').threshold === 0);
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
    await app.shot('settings-adjust-docs-blank-on-en');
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
    await storedConfig(app, 'split blank', (c) => profileOf(c, 'office').split === 'blank');
    assert.ok(await isChecked(app, await app.byRole('radio', 'After each blank page', sub)));
    assert.equal(await isDisabled(app, await app.byRole('radio', 'After each blank page', sub)), false);
    const sides = await app.byRole('radiogroup', 'Blank page separation on', sub);
    assert.ok(await isDisabled(app, sides), 'single-sided: the side cannot be chosen');
    assert.ok(await isChecked(app, await app.byRole('radio', 'Either side of page', sides)));
    await app.driver.executeScript('const el = document.getElementById("sub"); el.scrollTop = el.scrollHeight;');
    await app.shot('settings-split-blank-single-sided-en');
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'Separate documents');
    await storedConfig(app, 'Cancel restores split none', (c) => profileOf(c, 'office').split === 'none');
    assert.equal(await shownValue(app, await app.button('Separate documents', pane)), 'Disabled');
  } finally {
    await app.stop();
  }
});

test('PDF security: PDF/A, the checks on OK, and passwords in the secret store shared with a copy', async () => {
  const config = { profiles: [{ id: 'src', name: 'Contracts' }], selected: 'src', more: true, tab: 'dest' };
  const app = await startApp({ lang: 'en_US.UTF-8', config });
  try {
    const pane = await app.driver.findElement({ id: 'fieldsPane' });
    const security = () => app.button('PDF Security', pane);
    const pdfa = () => app.byRole('checkbox', 'PDF/A (long-term archiving)', pane);

    // PDF/A and encryption exclude each other.
    await app.click(await pdfa());
    await storedConfig(app, 'pdfa on', (c) => profileOf(c, 'src').pdfa === true);
    assert.equal(await shownValue(app, await security()), 'Not with PDF/A');
    assert.ok(await isDisabled(app, await security()), 'PDF Security is disabled with PDF/A');
    await app.click(await pdfa());
    await storedConfig(app, 'pdfa off', (c) => profileOf(c, 'src').pdfa === false);
    assert.equal(await shownValue(app, await security()), 'None');

    // Protection without a password, then a password with an umlaut: OK refuses both.
    await app.click(await security());
    let sub = await app.dialog('PDF Security');
    await app.click(await app.byRole('checkbox', 'Use password protection', sub));
    await storedConfig(app, 'protection on', (c) => profileOf(c, 'src').pdf_security !== null);
    await app.click(await app.button('OK', sub));
    await app.shot('settings-message-no-password-en');
    assert.equal(await answerMessage(app), 'No password is set for the PDF password protection.');
    assert.deepEqual(await app.dialogs(), ['PDF Security'], 'the sub-dialog stays open');
    // A jump from the finder (reached by keyboard) confirms the open sub-dialog
    // first; its failing check ends the jump there.
    const find = await app.byRole('combobox', 'Locate Features');
    await app.driver.executeScript('arguments[0].focus();', find);
    await app.press(...'Date format');
    await waitFor(app, 'a hit', async () => JSON.stringify(await dropRows(app)) === '[["Date format","Document",true]]');
    await app.press(Key.ENTER);
    assert.equal(await answerMessage(app), 'No password is set for the PDF password protection.');
    await sleep(200);
    assert.deepEqual(await app.dialogs(), ['PDF Security'], 'no second sub-dialog over the half-confirmed one');
    assert.equal(await openTab(app), 'Destination');
    await app.type(await passwordBox(app, 'Password to open', sub), 'Käse');
    await storedConfig(app, 'the reference, never the text', (c) => profileOf(c, 'src').pdf_security.user_password_secret === 'src.pdf_user');
    assert.doesNotMatch(fs.readFileSync(app.configPath, 'utf8'), /Käse/);
    await app.click(await app.button('OK', sub));
    assert.equal(await answerMessage(app), 'PDF passwords may only contain letters without accents, digits and simple punctuation.');

    // Cancel stores nothing and puts the profile back.
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'PDF Security');
    await storedConfig(app, 'Cancel restores no protection', (c) => profileOf(c, 'src').pdf_security === null);
    assert.equal(secretsFile(app), null, 'nothing reached the secret store');

    // Both passwords, confirmed: two secrets under the profile's references.
    await app.click(await security());
    sub = await app.dialog('PDF Security');
    await app.click(await app.byRole('checkbox', 'Use password protection', sub));
    const permissions = ['Allow printing', 'Allow copying of text and images'];
    for (const name of permissions) assert.ok(await isDisabled(app, await app.byRole('checkbox', name, sub)), `${name} needs a permissions password`);
    await app.type(await passwordBox(app, 'Password to open', sub), 'open-Sesame 1');
    await app.type(await passwordBox(app, 'Permissions password', sub), 'perm~2');
    for (const name of permissions) assert.equal(await isDisabled(app, await app.byRole('checkbox', name, sub)), false, name);
    await app.shot('settings-pdf-passwords-typed-en');
    await app.click(await app.button('OK', sub));
    await closed(app, 'PDF Security');
    await waitFor(app, 'both secrets stored', async () => secretNames(app).join() === 'src.pdf_owner,src.pdf_user');
    let saved = await storedConfig(app, 'both references', (c) => profileOf(c, 'src').pdf_security?.owner_password_secret === 'src.pdf_owner');
    assert.equal(profileOf(saved, 'src').pdf_security.user_password_secret, 'src.pdf_user');
    assert.doesNotMatch(fs.readFileSync(app.configPath, 'utf8') + secretsFile(app), /open-Sesame|perm~2/, 'no password in clear text');
    assert.equal(await shownValue(app, await security()), 'Password to open, Permissions protected');
    assert.ok(await isDisabled(app, await pdfa()), 'PDF/A is disabled with protection on');

    // Typing a new password and cancelling leaves the store as it was.
    const sealed = secretsFile(app);
    await app.click(await security());
    sub = await app.dialog('PDF Security');
    const open = await passwordBox(app, 'Password to open', sub);
    assert.equal(await app.attr(open, 'placeholder'), '•••••••• (saved)');
    assert.equal(await app.value(open), '', 'a stored password is never shown');
    await app.type(open, 'changed');
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'PDF Security');
    await sleep(300);
    assert.equal(secretsFile(app), sealed, 'Cancel wrote nothing to the secret store');

    // A copy shares the references; removing its open password keeps the source's secret.
    await app.click(await app.button('Create New Scan Shortcut'));
    const create = await app.dialog('Create New Scan Shortcut');
    await app.type(await app.byRole('textbox', null, create), 'Contracts copy');
    await app.click(await app.button('Create', create));
    await closed(app, 'Create New Scan Shortcut');
    saved = await storedConfig(app, 'the copy stored', (c) => c.profiles.length === 2);
    const copyId = saved.profiles.find((p) => p.name === 'Contracts copy').id;
    assert.equal(profileOf(saved, copyId).pdf_security.user_password_secret, 'src.pdf_user');
    await app.click(await security());
    sub = await app.dialog('PDF Security');
    const openField = await fieldWrap(app, await passwordBox(app, 'Password to open', sub));
    await app.click(await app.button('Remove saved password', openField));
    assert.equal(await app.attr(await passwordBox(app, 'Password to open', sub), 'placeholder'), 'Not set');
    await app.click(await app.button('OK', sub));
    await closed(app, 'PDF Security');
    saved = await storedConfig(app, "the copy's reference is emptied", (c) => profileOf(c, copyId).pdf_security.user_password_secret === '');
    assert.equal(profileOf(saved, 'src').pdf_security.user_password_secret, 'src.pdf_user');
    await sleep(300);
    assert.deepEqual(secretNames(app), ['src.pdf_owner', 'src.pdf_user'], "the source's secret is still in the store");
    assert.equal(await shownValue(app, await security()), 'Permissions protected');

    // In the source, no other profile uses the open password any more: OK deletes it.
    await app.click(await app.byRole('option', 'Contracts', await profiles(app)));
    await waitFor(app, 'Contracts shown', async () => (await titles(app)).name === 'Contracts');
    await app.click(await security());
    sub = await app.dialog('PDF Security');
    await app.click(await app.button('Remove saved password', await fieldWrap(app, await passwordBox(app, 'Password to open', sub))));
    await app.click(await app.button('OK', sub));
    await closed(app, 'PDF Security');
    await waitFor(app, 'the open password is deleted', async () => secretNames(app).join() === 'src.pdf_owner');
    await storedConfig(app, 'its reference is empty', (c) => profileOf(c, 'src').pdf_security.user_password_secret === '');
  } finally {
    await app.stop();
  }
});

async function search(app, text, finder = 'Locate Features') {
  const find = await app.byRole('combobox', finder);
  await app.clear(find);
  await app.type(find, text);
  let rows = null;
  await waitFor(app, `hits for ${text}`, async () => Array.isArray(rows = await dropRows(app)));
  return rows;
}

const hasFound = (app, el) => app.driver.executeScript("return arguments[0].closest('.field').classList.contains('found');", el);

test('edges, the function search, XML fields and document languages', async () => {
  const config = {
    profiles: [{ id: 'p', name: 'Letters', edges: [5, 0, 0, 2.5], file_type: 'txt', ocr_langs: 'fra' }],
    selected: 'p', more: true, tab: 'document',
  };
  const app = await startApp({ lang: 'en_GB.UTF-8', config });
  try {
    const pane = await app.driver.findElement({ id: 'fieldsPane' });

    // Edges: the summary in the English number form; 3,75 is rounded to the 0.5 step.
    const edges = await app.button('Erase edges', pane);
    assert.equal(await shownValue(app, edges), '5 / 0 / 0 / 2.5 mm');
    await app.click(edges);
    let sub = await app.dialog('Erase edges');
    const top = await app.byRole('spinbutton', 'Top (mm)', sub);
    assert.ok(await app.isFocused(top), 'the first field has the focus');
    await app.clear(top);
    await app.type(top, '3,75');
    await app.press(Key.ENTER);
    await storedConfig(app, 'top edge 4', (c) => c.profiles[0].edges[0] === 4);
    assert.equal(await app.value(top), '4');
    await app.shot('settings-edges-typed-en');
    await app.click(await app.button('OK', sub));
    await closed(app, 'Erase edges');
    assert.equal(await shownValue(app, await app.button('Erase edges', pane)), '4 / 0 / 0 / 2.5 mm');

    // XML fields: a new row takes the focus and keeps it while typing.
    await app.click(await app.button('XML metadata file', pane));
    sub = await app.dialog('XML metadata file');
    const add = await app.button('Add field', sub);
    assert.ok(await isDisabled(app, add), 'no fields while the file is off');
    await app.click(await app.byRole('checkbox', 'Create XML file with metadata', sub));
    await app.click(await app.button('Add field', sub));
    const name = await app.byRole('textbox', 'Name 1', sub);
    assert.ok(await app.isFocused(name), 'the new row has the focus');
    await app.press(...'Customer');
    assert.ok(await app.isFocused(name), 'typing keeps the focus');
    assert.equal(await app.value(name), 'Customer');
    await app.press(Key.TAB, ...'ACME');
    assert.ok(await app.isFocused(await app.byRole('textbox', 'Value 1', sub)));
    await storedConfig(app, 'the row stored', (c) => JSON.stringify(c.profiles[0].xml_fields) === '[{"name":"Customer","value":"ACME"}]');
    await app.shot('settings-xml-row-typed-en');
    await app.click(await app.button('OK', sub));
    await closed(app, 'XML metadata file');
    assert.equal(await shownValue(app, await app.button('XML metadata file', pane)), 'Enabled, fields: 1');

    // The search: stamp fields before the file name's, tab names at the right.
    assert.deepEqual(await search(app, 'date'), [['Date', 'Document', true], ['Date format', 'Document', true]]);
    await app.shot('settings-search-en');
    assert.deepEqual(await search(app, 'time'), [['Time', 'Document', true]]);
    assert.deepEqual(await search(app, 'qqq'), [['No setting found', null, null]]);
    await search(app, 'date');
    await app.click(await app.byRole('option', /^Date format/));
    sub = await app.dialog('Digital stamp');
    assert.equal(await openTab(app), 'Document');
    assert.equal(await app.value(await app.byRole('combobox', 'Locate Features')), '', 'choosing empties the finder');
    assert.ok(await hasFound(app, await app.byRole('combobox', 'Date format', sub)), 'Date format is outlined');
    await app.press(Key.ESCAPE);
    await closed(app, 'Digital stamp');

    // A hit on a field hidden for this file type still opens it.
    await search(app, 'Encryption');
    await app.press(Key.ENTER);
    sub = await app.dialog('PDF Security');
    assert.equal(await openTab(app), 'Destination');
    assert.ok(await hasFound(app, await app.byRole('combobox', 'Encryption', sub)));
    await app.click(await app.button('Cancel', sub));
    await closed(app, 'PDF Security');

    // Document languages of a text file; a language no longer installed shows as itself.
    const langs = await app.byRole('combobox', 'Document languages', pane);
    assert.equal(await shownValue(app, langs), 'fra');
    const offered = await options(app, langs);
    assert.deepEqual(offered.slice(0, 3), ['German', 'English', 'German and English']);
    assert.equal(offered[offered.length - 1], 'More languages…');
    await app.choose(langs, 'More languages…');
    const dialog = await app.dialog('Download document languages');
    await app.click(await app.button('Cancel', dialog));
    await closed(app, 'Download document languages');
    await sleep(300);
    assert.equal(app.readConfig().profiles[0].ocr_langs, 'fra', '"more" is never stored');
    await app.choose(langs, 'German and English');
    await storedConfig(app, 'a language chosen', (c) => c.profiles[0].ocr_langs === 'deu+eng');
  } finally {
    await app.stop();
  }
});

test('German: the edge summary, the number form and the search', async () => {
  const config = { profiles: [{ id: 'p', name: 'Briefe', edges: [5, 0, 0, 2.5] }], selected: 'p', more: true, tab: 'document' };
  const app = await startApp({ lang: 'de_DE.UTF-8', config });
  try {
    const pane = await app.driver.findElement({ id: 'fieldsPane' });
    const edges = await app.button('Kanten entfernen', pane);
    assert.equal(await shownValue(app, edges), '5 / 0 / 0 / 2,5 mm');
    await app.click(edges);
    const sub = await app.dialog('Kanten entfernen');
    const top = await app.byRole('spinbutton', 'Oben (mm)', sub);
    await app.clear(top);
    await app.type(top, '3,75');
    await app.press(Key.ENTER);
    await storedConfig(app, 'top edge 4', (c) => c.profiles[0].edges[0] === 4);
    await app.shot('settings-edges-typed-de');
    await app.click(await app.button('OK', sub));
    await closed(app, 'Kanten entfernen');
    assert.equal(await shownValue(app, await app.button('Kanten entfernen', pane)), '4 / 0 / 0 / 2,5 mm');
    assert.deepEqual(await search(app, 'datum', 'Funktion finden'), [['Datum', 'Dokument', true], ['Datumsformat', 'Dokument', true]]);
    await app.shot('settings-search-de');
    assert.deepEqual(await search(app, 'qqq', 'Funktion finden'), [['Keine Einstellung gefunden', null, null]]);
  } finally {
    await app.stop();
  }
});

// The pages of the detailed pane: which page is shown, how many dots, and
// whether every shown field lies wholly inside the field box.
const pageState = (app) => app.driver.executeScript(`
  const box = document.getElementById('fields');
  const inner = box.getBoundingClientRect().bottom;
  const shownFields = [...box.children].filter((w) => !w.hidden && !w.classList.contains('off'));
  const dots = [...document.querySelectorAll('#dots .dot')];
  const last = shownFields[shownFields.length - 1];
  const bottomMargin = last ? parseFloat(getComputedStyle(last).marginBottom) : 0;
  const style = getComputedStyle(box);
  return {
    dots: dots.length,
    on: dots.findIndex((d) => d.classList.contains('on')),
    keys: shownFields.map((w) => w.dataset.key),
    inside: shownFields.every((w) => w.getBoundingClientRect().bottom <= inner),
    used: last ? last.getBoundingClientRect().bottom + bottomMargin - box.getBoundingClientRect().top - parseFloat(style.paddingTop) : 0,
    first: shownFields[0] ? shownFields[0].offsetHeight + parseFloat(getComputedStyle(shownFields[0]).marginTop) + parseFloat(getComputedStyle(shownFields[0]).marginBottom) : 0,
    avail: box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
  };`);

async function wheel(app, deltaY) {
  const pane = await app.driver.findElement({ id: 'fieldsPane' });
  await app.driver.actions().scroll(0, 0, 0, deltaY, pane).perform();
}

async function resize(app, height) {
  await app.driver.manage().window().setRect({ width: 1174, height });
  await waitFor(app, `the window is ${height} high`, async () => (await app.driver.executeScript('return innerHeight')) === height);
  await sleep(100);
}

test('the fields that do not fit start a new page; the wheel and a resize turn and keep pages', async () => {
  const config = { profiles: [{ id: 'p', name: 'Pages' }], selected: 'p', more: true, tab: 'dest' };
  const app = await startApp({ lang: 'en_GB.UTF-8', config });
  try {
    let first = await pageState(app);
    assert.equal(first.dots, 2, 'the Destination tab needs two pages in the default window');
    assert.equal(first.on, 0);
    assert.ok(first.inside, 'every field of page 1 lies inside the box');
    assert.equal(first.keys[0], 'file_type');
    await app.shot('settings-pages-dest-1-en');

    await wheel(app, 120);
    await waitFor(app, 'the wheel turns to page 2', async () => (await pageState(app)).on === 1);
    const second = await pageState(app);
    assert.ok(second.inside);
    assert.ok(!second.keys.includes('file_type') && second.keys.length > 0);
    assert.ok(first.used + second.first > first.avail, `the first field of page 2 does not fit on page 1 (${first.used} + ${second.first} > ${first.avail})`);
    await app.byRole('button', 'More destinations');
    await app.shot('settings-pages-dest-2-en');
    await wheel(app, 120);
    await sleep(200);
    assert.equal((await pageState(app)).on, 1, 'no wrapping past the last page');

    // Smaller: three pages, the second still shown; back and larger: fewer pages.
    await resize(app, 640);
    let state = await pageState(app);
    assert.deepEqual([state.dots, state.on, state.inside], [3, 1, true]);
    await app.click((await app.driver.findElements({ css: '#dots .dot' }))[2]);
    await waitFor(app, 'a dot turns to its page', async () => (await pageState(app)).on === 2);
    await resize(app, 880);
    state = await pageState(app);
    assert.deepEqual([state.dots, state.on, state.inside], [2, 1, true], 'a page that no longer exists gives way to the last one');
    await resize(app, 720);
    state = await pageState(app);
    assert.deepEqual([state.dots, state.on], [2, 1]);
    await wheel(app, -120);
    await waitFor(app, 'the wheel turns back', async () => (await pageState(app)).on === 0);
    first = await pageState(app);
    assert.equal(first.keys[0], 'file_type');
  } finally {
    await app.stop();
  }
});

// Every pane, tab and sub-dialog as a user sees it, in both languages and
// both colour schemes; each sub-dialog is scrolled to its end for a second
// look when it does not fit.
const TOUR = {
  en: {
    lang: 'en_GB.UTF-8', finder: 'Locate Features', more: 'More', less: 'Less', ok: 'OK',
    tabs: [['Scan', []], ['Image', ['Exposure for Color and Gray']],
      ['Document', ['Separate documents', 'Adjust documents', 'Digital stamp', 'XML metadata file', 'Erase edges']],
      ['Destination', ['File size / quality', 'PDF Security', 'Metadata', 'File Name']]],
    bw: 'Threshold for Black/White', rich: 'Everything on', mono: 'Black and white',
  },
  de: {
    lang: 'de_DE.UTF-8', finder: 'Funktion finden', more: 'Mehr', less: 'Weniger', ok: 'OK',
    tabs: [['Scannen', []], ['Bild', ['Belichtung für Farbe und Graustufen']],
      ['Dokument', ['Dokumente trennen', 'Dokumente anpassen', 'Digitaler Stempel', 'XML-Begleitdatei', 'Kanten entfernen']],
      ['Ziel', ['Dateiformat / Qualität', 'PDF-Sicherheit', 'Metadaten', 'Dateiname']]],
    bw: 'Schwellenwert für Schwarzweiß', rich: 'Alles an', mono: 'Schwarzweiß',
  },
};

const slug = (text) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/[^A-Za-z]+/g, '-').replace(/^-|-$/g, '').toLowerCase();

// No field or text of the right-hand column sticks out of its box.
const clipped = (app) => app.driver.executeScript(`
  const out = [];
  for (const el of document.querySelectorAll('#right .flabel, #right .cb .lbl, #right .rad .lbl, #right .subtitle, #right .tlabel, #right .ctitle')) {
    if (!el.getClientRects().length) continue;
    if (el.scrollWidth > el.clientWidth + 1) out.push(el.textContent);
  }
  return out;`);

test('screenshots of every pane, tab and sub-dialog in English and German, light and dark', async () => {
  for (const [lang, dark] of [['en', false], ['de', false], ['en', true], ['de', true]]) {
    const L = TOUR[lang];
    const scheme = dark ? 'dark' : 'light';
    const config = {
      profiles: [
        {
          id: 'rich', name: L.rich, sides: 'long', split: 'blank', remove_blank: true, brightness: 20,
          edges: [5, 0, 0, 2.5], xml_sidecar: true, xml_fields: [{ name: 'Customer', value: 'ACME' }],
          stamp: { text: 'Received', date: true, date_format: '%d.%m.%Y', time: true, counter: true, counter_start: 1,
            counter_digits: 4, size: 12, color: '#c00000', bold: false, position: 'top_right', rotation: 0, sides: 'both' },
          pdf_security: { user_password_secret: 'rich.pdf_user', owner_password_secret: '', allow_print: true,
            changes: 'none', allow_copy: false, cipher: 'aes128' },
          pdf_info: { title: 'Contract', author: 'Legal', subject: '', keywords: '' },
        },
        { id: 'mono', name: L.mono, color: 'BlackAndWhite1', threshold: 140 },
      ],
      selected: 'rich',
    };
    const app = await startApp({ lang: L.lang, config, dark });
    try {
      assert.ok((await overflows(app, 'basic')) <= 0, `${lang} ${scheme}: the basic pane needs no scroll bar`);
      assert.deepEqual(await clipped(app), [], `${lang} ${scheme}: no cut-off text in the basic pane`);
      await app.shot(`settings-basic-${lang}-${scheme}`);
      await app.click(await app.button(L.more));
      await app.button(L.less);
      for (const [tab, subs] of L.tabs) {
        await app.click(await app.byRole('tab', tab));
        await waitFor(app, `${tab} open`, async () => (await openTab(app)) === tab);
        assert.deepEqual(await clipped(app), [], `${lang} ${scheme} ${tab}: no cut-off text`);
        await app.shot(`settings-tab-${slug(tab)}-${lang}-${scheme}`);
        const pane = await app.driver.findElement({ id: 'fieldsPane' });
        for (const name of dark ? subs.slice(0, 1) : subs) {
          // A sub-dialog whose "+" field sits on the second page: turn there first.
          if (!(await app.allByRole('button', name, pane)).length) await wheel(app, 120);
          await app.click(await app.button(name, pane));
          const sub = await app.dialog(name);
          assert.deepEqual(await clipped(app), [], `${lang} ${scheme} ${name}: no cut-off text`);
          await app.shot(`settings-sub-${slug(name)}-${lang}-${scheme}`);
          const scroller = await app.driver.findElement({ id: 'sub' });
          if (await app.driver.executeScript('return arguments[0].scrollHeight > arguments[0].clientHeight', scroller)) {
            await app.driver.executeScript('arguments[0].scrollTop = arguments[0].scrollHeight', scroller);
            await app.shot(`settings-sub-${slug(name)}-end-${lang}-${scheme}`);
          }
          await app.click(await app.button(L.ok, sub));
          await closed(app, name);
          if ((await pageState(app)).on > 0) await wheel(app, -120);
        }
      }
      if (!dark) {
        // The threshold dialog belongs to black-and-white profiles.
        await app.click(await app.byRole('option', L.mono, await app.byRole('listbox', null)));
        await app.click(await app.byRole('tab', L.tabs[1][0]));
        await app.click(await app.button(L.bw));
        const sub = await app.dialog(L.bw);
        await app.shot(`settings-sub-${slug(L.bw)}-${lang}-${scheme}`);
        await app.click(await app.button(L.ok, sub));
        await closed(app, L.bw);
        await app.shot(`settings-tab-${slug(L.tabs[1][0])}-mono-${lang}-${scheme}`);
      }
    } finally {
      await app.stop();
    }
  }
});
