// The home screen end to end: the first start, languages, the profile list and
// every profile operation, as a user does them, found by visible text and by
// ARIA role and name. Each start of the program checks several steps in a row.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, Key, sleep, waitFor, storedConfig, windowClosed } = require('./support/app.cjs');

const ENGLISH = ['Save as PDF', 'Save as JPEG', 'Email as PDF', 'Email as JPEG', 'Save as Editable Text (OCR)', 'Everyday Scan'];
const GERMAN = ['Als PDF speichern', 'Als JPEG speichern', 'E-Mail als PDF', 'E-Mail als JPEG',
  'Als bearb. Text speichern (OCR)', 'Alltäglicher Scan'];

// The list of the home screen, named by its heading.
const list = (app, heading) => app.byRole('listbox', heading);

// The status line of the home screen.
const statusText = (app) => app.script(
  "return [...document.querySelectorAll('[role=status]')].filter(shown).map((el) => norm(el.textContent)).join(' | ');");

// The message box on top: its text, after which `button` closes it.
async function answerMessage(app, button) {
  const box = await app.dialog('Vellobar');
  const text = await app.messageText(box);
  if (button) await app.click(await app.button(button, box));
  return text;
}

async function closedDialog(app, title) {
  await waitFor(app, `dialog ${title} closed`, async () => !(await app.dialogs()).includes(title));
}

// The effective background colour of an element: the first opaque one up the tree.
const backgroundOf = (app, selector) => app.driver.executeScript(`
  for (let el = document.querySelector(arguments[0]); el; el = el.parentElement) {
    const colour = getComputedStyle(el).backgroundColor;
    if (colour && colour !== 'transparent' && !/, 0\\)$/.test(colour)) return colour;
  }
  return 'transparent';`, selector);

test('a first start in French shows the English defaults, saves nothing until a click, and Exit ends cleanly', async () => {
  const app = await startApp({ lang: 'fr_FR.UTF-8', keep: true });
  try {
    const profiles = await list(app, 'Scan Shortcuts');
    assert.deepEqual(await app.rowNames(profiles), ENGLISH);
    for (const text of ['Locate Features', 'Scan Shortcuts']) assert.ok(await app.hasText(text), text);
    await app.button('Scan');
    await app.button('Exit');
    assert.equal(await app.focused(), 'button Scan', 'the Scan button has the focus');
    assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'en');
    await app.shot('home-en-light');

    await sleep(5000);
    assert.equal(fs.existsSync(app.configPath), false, 'nothing is saved during start-up');

    await app.click(await app.byRole('option', 'Everyday Scan', profiles));
    await waitFor(app, 'Everyday Scan selected', async () => (await app.selectedOption(profiles)) === 'Everyday Scan');
    const config = await storedConfig(app, 'config.json written');
    assert.equal(config.profiles.length, 6);
    const everyday = config.profiles.find((p) => p.name === 'Everyday Scan');
    assert.ok(everyday, 'Everyday Scan is stored');
    assert.equal(config.selected, everyday.id);
    assert.equal(config.tab, 'scan');
    assert.deepEqual(config.manual, []);
    assert.equal('lang' in config, false);
    assert.deepEqual([everyday.resolution, everyday.color, everyday.remove_blank, everyday.icon], [200, 'Auto', true, 'scanner']);
    assert.deepEqual(config.profiles.map((p) => p.name), ENGLISH);

    assert.match(app.pageFolders().join(' '), /^vellobar-\d+$/, 'one page folder while the program runs');
    // The window closes while the click is answered, which may end the session first.
    await app.click(await app.button('Exit')).catch(() => {});
    await waitFor(app, 'the page folder is removed', async () => app.pageFolders().length === 0, 10000);
    await windowClosed(app);
  } finally {
    await app.stop();
    fs.rmSync(app.folders.root, { recursive: true, force: true });
  }
});

test('German from any region, a stored language wins, light and dark', async () => {
  const cases = [
    { lang: 'de_AT.UTF-8', config: undefined, dark: false, shot: 'home-de-light', names: GERMAN,
      texts: ['Funktion finden', 'Scanverknüpfungen'], buttons: ['Scannen', 'Beenden'], heading: 'Scanverknüpfungen' },
    { lang: 'de_AT.UTF-8', config: undefined, dark: true, shot: 'home-de-dark', names: GERMAN,
      texts: ['Funktion finden'], buttons: ['Scannen', 'Beenden'], heading: 'Scanverknüpfungen' },
    { lang: 'de_DE.UTF-8', config: { lang: 'en' }, dark: true, shot: 'home-en-dark', names: ENGLISH,
      texts: ['Locate Features'], buttons: ['Scan', 'Exit'], heading: 'Scan Shortcuts' },
  ];
  for (const c of cases) {
    const app = await startApp({ lang: c.lang, config: c.config, dark: c.dark });
    try {
      assert.deepEqual(await app.rowNames(await list(app, c.heading)), c.names, c.shot);
      for (const text of c.texts) assert.ok(await app.hasText(text), `${c.shot}: ${text}`);
      for (const name of c.buttons) await app.button(name);
      assert.equal(await app.focused(), `button ${c.buttons[0]}`, `${c.shot}: focus`);
      assert.equal(await app.driver.executeScript('return matchMedia("(prefers-color-scheme: dark)").matches'), c.dark,
        `${c.shot}: the system's colour scheme reaches the page`);
      // The page, header, left column and footer share the page colour.
      assert.equal(await backgroundOf(app, '#left'), c.dark ? 'rgb(30, 30, 30)' : 'rgb(255, 255, 255)', `${c.shot}: page colour`);
      await app.shot(c.shot);
    } finally {
      await app.stop();
    }
  }
});

test('stored profiles that are all hidden, their migration, and the show/hide dialog', async () => {
  const config = {
    profiles: [
      { id: 'a', name: 'Alpha', hidden: true, duplex: true },
      { id: 'b', name: 'Beta', hidden: true },
    ],
    selected: 'a',
  };
  const app = await startApp({ lang: 'en_GB.UTF-8', config });
  try {
    const profiles = await list(app, 'Scan Shortcuts');
    assert.deepEqual(await app.rowNames(profiles), ['Alpha']);
    assert.equal(await app.selectedOption(profiles), 'Alpha');

    await app.click(await app.byText('Show/Hide Scan Shortcuts'));
    const dialog = await app.dialog('Show/Hide Scan Shortcuts');
    assert.ok(await app.hasText('Show these scan shortcuts in the list:', dialog));
    const box = (name) => app.byRole('checkbox', name, dialog);
    assert.deepEqual([await app.attr(await box('Alpha'), 'aria-checked'), await app.attr(await box('Beta'), 'aria-checked')],
      ['true', 'false']);
    await app.shot('dialog-show-hide');

    // Every box cleared: OK refuses without a message.
    await app.click(await box('Alpha'));
    assert.equal(await app.attr(await box('Alpha'), 'aria-checked'), 'false');
    await app.click(await app.button('OK', dialog));
    await sleep(300);
    assert.deepEqual(await app.dialogs(), ['Show/Hide Scan Shortcuts'], 'the dialog stays open, no message box');
    assert.deepEqual(app.readConfig(), config, 'nothing saved: the boxes live in the dialog until OK');

    // Hiding the current profile makes the first visible one current.
    await app.click(await box('Beta'));
    await app.click(await app.button('OK', dialog));
    await closedDialog(app, 'Show/Hide Scan Shortcuts');
    assert.deepEqual(await app.rowNames(profiles), ['Beta']);
    assert.equal(await app.selectedOption(profiles), 'Beta');

    const saved = await storedConfig(app, 'config.json written');
    const alpha = saved.profiles.find((p) => p.id === 'a');
    assert.equal(alpha.sides, 'long', 'duplex true becomes sides "long"');
    assert.equal('duplex' in alpha, false, 'the old key is gone');
    assert.deepEqual(saved.profiles.map((p) => [p.id, p.hidden]), [['a', true], ['b', false]]);
  } finally {
    await app.stop();
  }
});

test('new, rename and delete by buttons, keys, double click and the profile menu', async () => {
  const app = await startApp({ lang: 'en_US.UTF-8' });
  try {
    const profiles = await list(app, 'Scan Shortcuts');

    // A new name that differs from an existing one only in case is refused.
    await app.click(await app.button('Create New Scan Shortcut'));
    let dialog = await app.dialog('Create New Scan Shortcut');
    const input = await app.byRole('textbox', null, dialog);
    assert.ok(await app.isFocused(input), 'the name input has the focus');
    assert.ok(await app.hasText('Enter the name of the new Scan Shortcut.', dialog));
    assert.ok(await app.hasText('New Scan Shortcut settings are based on:', dialog));
    const basedOn = await app.byRole('combobox', null, dialog);
    assert.equal(await app.attr(basedOn, 'aria-expanded'), 'false');
    assert.ok(await app.hasText('Current settings', basedOn), 'the first option is preset');
    await app.shot('dialog-new-profile');
    await app.type(input, 'save as pdf');
    await app.click(await app.button('Create', dialog));
    await app.dialog('Vellobar');
    await app.shot('message-name-exists');
    assert.equal(await answerMessage(app, 'OK'),
      'The Scan Shortcut “save as pdf” already exists. Please enter a new Scan Shortcut name.');
    assert.deepEqual(await app.dialogs(), ['Create New Scan Shortcut'], 'the dialog stays open');

    await app.clear(input);
    await app.type(input, '   ');
    await app.click(await app.button('Create', dialog));
    assert.equal(await answerMessage(app, 'OK'),
      'Please enter a valid Scan Shortcut name that is between 1 and 128 characters.');
    assert.deepEqual(await app.dialogs(), ['Create New Scan Shortcut']);

    await app.clear(input);
    await app.type(input, 'n'.repeat(129));
    assert.equal((await app.value(input)).length, 128, '129 characters cannot be typed');
    await app.clear(input);
    await app.type(input, 'Invoices');
    await app.choose(basedOn, 'Everyday Scan');
    assert.equal(await app.attr(basedOn, 'aria-expanded'), 'false');
    assert.ok(await app.hasText('Everyday Scan', basedOn));
    await app.click(await app.button('Create', dialog));
    await closedDialog(app, 'Create New Scan Shortcut');
    assert.deepEqual(await app.rowNames(profiles), [...ENGLISH, 'Invoices']);
    assert.equal(await app.selectedOption(profiles), 'Invoices');
    let saved = await storedConfig(app, 'config.json written', (c) => c.profiles.length === 7);
    const invoices = saved.profiles.find((p) => p.name === 'Invoices');
    assert.equal(saved.selected, invoices.id);
    assert.equal(invoices.hidden, false);
    assert.equal('icon' in invoices, false, 'the copy has no icon of its own');
    assert.deepEqual([invoices.resolution, invoices.color, invoices.remove_blank], [200, 'Auto', true], 'a copy of Everyday Scan');
    assert.notEqual(invoices.id, saved.profiles[0].id);

    // Keys of the focused list, without wrapping around.
    await app.driver.executeScript('arguments[0].focus();', profiles);
    const keyCases = [
      [Key.HOME, 'Save as PDF'],
      [Key.ARROW_UP, 'Save as PDF'],
      [Key.ARROW_DOWN, 'Save as JPEG'],
      [Key.END, 'Invoices'],
      [Key.ARROW_DOWN, 'Invoices'],
      [Key.ARROW_UP, 'Everyday Scan'],
      [Key.HOME, 'Save as PDF'],
    ];
    for (const [key, expected] of keyCases) {
      await app.press(key);
      await waitFor(app, `after a key the selection is ${expected}`, async () => (await app.selectedOption(profiles)) === expected);
    }

    // F2 renames the current profile; the same name in other letters is accepted.
    await app.press(Key.F2);
    dialog = await app.dialog('Rename Scan Shortcut');
    const renameInput = await app.byRole('textbox', null, dialog);
    assert.deepEqual(await app.driver.executeScript(
      'const el = arguments[0]; return [el.value, el.selectionStart, el.selectionEnd, document.activeElement === el];', renameInput),
    ['Save as PDF', 0, 11, true], 'the name is preset and fully selected');
    await app.shot('dialog-rename');
    await app.type(renameInput, 'SAVE AS PDF');
    await app.click(await app.button('OK', dialog));
    await closedDialog(app, 'Rename Scan Shortcut');
    assert.equal((await app.rowNames(profiles))[0], 'SAVE AS PDF');
    saved = await storedConfig(app, 'config.json written', (c) => c.profiles[0].name === 'SAVE AS PDF');

    // Shift+F10 opens the menu of the selected row.
    await app.driver.executeScript('arguments[0].focus();', profiles);
    await app.press(Key.SHIFT, Key.F10);
    let menu = await app.byRole('menu');
    assert.deepEqual(await app.roleNames('menuitem', menu), ['Rename “SAVE AS PDF”', 'Delete “SAVE AS PDF”', 'Save As a New Scan Shortcut']);
    await app.shot('menu-profile');
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the menu closes', async () => (await app.allByRole('menu')).length === 0);

    // A right press selects the row and opens its menu; the menu's delete asks first.
    await app.rightClick(await app.byRole('option', 'Email as JPEG', profiles));
    menu = await app.byRole('menu');
    assert.equal(await app.selectedOption(profiles), 'Email as JPEG');
    assert.deepEqual(await app.roleNames('menuitem', menu), ['Rename “Email as JPEG”', 'Delete “Email as JPEG”', 'Save As a New Scan Shortcut']);
    await app.click(await app.byRole('menuitem', 'Delete “Email as JPEG”', menu));
    await app.dialog('Vellobar');
    await app.shot('message-delete');
    assert.equal(await answerMessage(app, 'Cancel'), 'Delete the scan shortcut “Email as JPEG”?');
    assert.equal((await app.rowNames(profiles)).length, 7, 'Cancel keeps it');

    // Delete on the focused list asks too; Delete in the box removes it.
    await app.driver.executeScript('arguments[0].focus();', profiles);
    await app.press(Key.DELETE);
    assert.equal(await answerMessage(app, 'Delete'), 'Delete the scan shortcut “Email as JPEG”?');
    await waitFor(app, 'Email as JPEG is gone', async () => !(await app.rowNames(profiles)).includes('Email as JPEG'));
    saved = await storedConfig(app, 'config.json written', (c) => c.profiles.length === 6);
    assert.equal(saved.profiles.some((p) => p.name === 'Email as JPEG'), false);

    // A double click opens the rename dialog of that row.
    await app.driver.actions().doubleClick(await app.byRole('option', 'Save as JPEG', profiles)).perform();
    dialog = await app.dialog('Rename Scan Shortcut');
    assert.equal(await app.value(await app.byRole('textbox', null, dialog)), 'Save as JPEG');
    await app.press(Key.ESCAPE);
    await closedDialog(app, 'Rename Scan Shortcut');

    // The menu's last entry opens the new-profile dialog.
    await app.rightClick(await app.byRole('option', 'Everyday Scan', profiles));
    await app.click(await app.byRole('menuitem', 'Save As a New Scan Shortcut', await app.byRole('menu')));
    await app.dialog('Create New Scan Shortcut');
    await app.click(await app.button('Cancel', await app.dialog('Create New Scan Shortcut')));
    await closedDialog(app, 'Create New Scan Shortcut');
  } finally {
    await app.stop();
  }
});

test('one profile cannot be deleted; import, its safeguards, and export', async () => {
  const config = {
    profiles: [{ id: 'only', name: 'Only', pdf_security: { user_password_secret: 'pw-user', owner_password_secret: '' } }],
    selected: 'only',
  };
  const app = await startApp({ lang: 'en_US.UTF-8', config, keep: true });
  try {
    const profiles = await list(app, 'Scan Shortcuts');
    assert.deepEqual(await app.rowNames(profiles), ['Only']);

    // With one profile left the menu's delete is disabled and does nothing, and so does the key.
    await app.rightClick(await app.byRole('option', 'Only', profiles));
    const menu = await app.byRole('menu');
    const del = await app.byRole('menuitem', 'Delete “Only”', menu);
    assert.equal(await app.attr(del, 'aria-disabled'), 'true');
    await app.shot('menu-profile-one-left');
    await app.click(del);
    await sleep(300);
    assert.deepEqual(await app.dialogs(), [], 'no question');
    await app.press(Key.ESCAPE);
    await app.driver.executeScript('arguments[0].focus();', profiles);
    await app.press(Key.DELETE);
    await sleep(300);
    assert.deepEqual(await app.dialogs(), [], 'the Delete key is ignored');
    assert.deepEqual(await app.rowNames(profiles), ['Only']);

    const importButton = await app.button('Import scan shortcuts');
    const exportButton = await app.button('Export scan shortcuts');

    // A file without profiles.
    const empty = app.file('empty.json');
    fs.writeFileSync(empty, JSON.stringify({ profiles: [] }));
    app.setDialogs([empty]);
    await app.click(importButton);
    await app.dialog('Vellobar');
    await app.shot('message-import-empty');
    assert.equal(await answerMessage(app, 'OK'), 'The file contains no scan shortcuts.');
    assert.deepEqual(app.dialogLog().at(-1), { kind: 'open', options: { filters: [{ name: 'Vellobar', extensions: ['json'] }] } });
    assert.deepEqual(await app.rowNames(profiles), ['Only']);

    // An enabled program stays off unless the user agrees; no secret reference survives.
    const programs = app.file('programs.json');
    fs.writeFileSync(programs, JSON.stringify({
      profiles: [{
        name: 'Runner',
        pdf_security: { user_password_secret: 'theirs', owner_password_secret: 'theirs-too' },
        destinations: [
          { id: 'd1', type: 'program', enabled: true, path: '/usr/bin/true', args: ['{file}'], wait: true },
          { id: 'd2', type: 'web_dav', enabled: true, url: 'http://127.0.0.1:9/', user: 'u', password_secret: 'x' },
        ],
      }],
      vellobar: 1,
    }));
    app.setDialogs([programs]);
    await app.click(importButton);
    const question = await app.dialog('Vellobar');
    assert.equal(await statusText(app), '1 scan shortcut(s) imported');
    const asked = await app.messageText(question);
    assert.ok(asked.includes('Runner: /usr/bin/true {file}'), asked);
    assert.ok(asked.startsWith('The imported scan shortcuts start programs after saving:'), asked);
    const lines = await app.messageLines(question);
    assert.ok(lines.includes('Runner: /usr/bin/true {file}'), `the program stands on a line of its own: ${JSON.stringify(lines)}`);
    await app.shot('message-import-programs');
    await app.click(await app.button('Keep disabled', question));
    await closedDialog(app, 'Vellobar');
    assert.deepEqual(await app.rowNames(profiles), ['Only', 'Runner']);
    assert.equal(await app.selectedOption(profiles), 'Only', 'the selection does not change');
    let saved = await storedConfig(app, 'config.json written', (c) => c.profiles.length === 2);
    const runner = saved.profiles[1];
    assert.notEqual(runner.id, undefined);
    assert.deepEqual(runner.destinations.map((d) => [d.type, d.enabled]), [['program', false], ['web_dav', true]]);
    const secrets = [];
    const walk = (value) => {
      if (!value || typeof value !== 'object') return;
      for (const [key, inner] of Object.entries(value)) {
        if (key.endsWith('_secret')) secrets.push(inner);
        walk(inner);
      }
    };
    walk(runner);
    assert.ok(secrets.length >= 3, 'the secret keys are kept');
    assert.ok(secrets.every((s) => s === ''), `every secret reference is emptied: ${JSON.stringify(secrets)}`);

    // A name that looks like markup is shown as text; a hidden profile comes along.
    const markup = '<img src=x onerror=alert(1)>';
    const names = app.file('names.json');
    fs.writeFileSync(names, JSON.stringify({ profiles: [{ name: markup }, { name: 'Kept hidden', hidden: true }] }));
    const imagesBefore = await app.driver.executeScript('return document.images.length');
    app.setDialogs([names]);
    await app.click(importButton);
    await waitFor(app, 'the markup name is listed', async () => (await app.rowNames(profiles)).includes(markup));
    assert.deepEqual(await app.rowNames(profiles), ['Only', 'Runner', markup]);
    assert.equal(await app.driver.executeScript('return document.images.length'), imagesBefore, 'no img element appears');
    assert.equal(await app.driver.executeScript('return arguments[0].querySelectorAll("img").length', profiles), 0);
    assert.equal(await statusText(app), '2 scan shortcut(s) imported');
    await app.shot('home-imported');

    // Export: the proposed name and filter; the answer gets the filter's extension.
    app.setDialogs([app.file('exported')]);
    await app.click(exportButton);
    const exported = app.file('exported.json');
    await waitFor(app, 'the export file is written', async () => fs.existsSync(exported));
    const request = app.dialogLog().at(-1);
    assert.equal(request.kind, 'save');
    assert.equal(request.options.defaultPath.split('/').at(-1), 'vellobar-verknuepfungen.json');
    assert.deepEqual(request.options.filters, [{ name: 'Vellobar', extensions: ['json'] }]);
    const file = JSON.parse(fs.readFileSync(exported, 'utf8'));
    assert.equal(file.vellobar, 1);
    assert.deepEqual(file.profiles.map((p) => p.name), ['Only', 'Runner', markup, 'Kept hidden']);
    assert.equal(file.profiles[0].pdf_security.user_password_secret, '', 'secrets are emptied in the file');
    saved = app.readConfig();
    assert.equal(saved.profiles[0].pdf_security.user_password_secret, 'pw-user', 'but kept in the configuration');
    assert.deepEqual(await app.dialogs(), [], 'a successful export shows nothing');

    // A closed chooser ends the operation.
    app.setDialogs([null]);
    await app.click(importButton);
    await sleep(300);
    assert.deepEqual(await app.dialogs(), []);
    assert.equal(app.dialogLog().length, 5);
  } finally {
    await app.stop();
    fs.rmSync(app.folders.root, { recursive: true, force: true });
  }
});
