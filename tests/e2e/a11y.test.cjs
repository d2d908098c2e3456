// What a keyboard and screen-reader user meets, end to end: where the focus
// goes when each dialog opens and closes and that Tab stays inside it, the
// names and states a reader announces (the function search's hits, the tabs,
// the "+" buttons, the device list, the progress dialog, a marked page), and a
// walk with Tab over every screen that meets no stop without a name and never
// leaves the web view. Keys and clicks are real input events.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, Key, waitFor } = require('./support/app.cjs');
const { startSim, MODEL } = require('./support/escl_sim.cjs');

// The focused element as a reader meets it: its role, its name (the driver's
// computed name where it has one, else the page's own rule), whether it sits
// in the given box, and whether the page still holds the window's focus.
async function focusState(app, box = null) {
  const state = await app.script(`const el = document.activeElement;
    return { el, body: !el || el === document.body, inside: arguments[0] ? arguments[0].contains(el) : null,
      page: document.hasFocus(), role: el ? roleOf(el) : null, name: el ? accName(el) : '',
      shown: !!el && shown(el), disabled: !!el && (el.disabled || el.getAttribute('aria-disabled') === 'true'),
      key: el ? (el.id || el.getAttribute('aria-label') || el.className || el.tagName) : null };`, box);
  const { el, ...seen } = state;
  if (!state.body && computedNames) {
    try {
      const computed = await el.getAccessibleName();
      if (computed) seen.name = computed.replace(/\s+/g, ' ').trim();
    } catch {
      computedNames = false;
    }
  }
  return seen;
}
let computedNames = true;

// Tab and Shift+Tab each more times than the dialog has stops: the focus
// never leaves the box, never lands on a disabled or hidden element.
async function tabStaysIn(app, box, title) {
  const stops = await app.driver.executeScript(`return [...arguments[0].querySelectorAll('button, input, [tabindex]')]
    .filter((el) => el.tabIndex >= 0 && !el.disabled).length;`, box);
  for (const keys of [[Key.TAB], [Key.SHIFT, Key.TAB]]) {
    const trail = [];
    for (let i = 0; i < stops + 2; i++) {
      await app.press(...keys);
      const s = await focusState(app, box);
      trail.push(s.name);
      assert.ok(s.inside && s.shown && !s.disabled && s.page,
        `${title}: ${keys.length > 1 ? 'Shift+' : ''}Tab ${i + 1} (after ${trail.join(' / ')}) left the dialog or landed on ${JSON.stringify(s)}`);
    }
  }
}

async function opensWithFocus(app, title, { on = null } = {}) {
  const box = await app.dialog(title);
  let s;
  await waitFor(app, `${title} opens with the focus inside`, async () => {
    s = await focusState(app, box);
    return s.inside && s.shown && !s.disabled;
  });
  if (on) assert.equal(`${s.role} ${s.name}`, on, `${title}: first focus`);
  await tabStaysIn(app, box, title);
  return box;
}

async function closedTo(app, title, focus) {
  await waitFor(app, `${title} closed`, async () => !(await app.dialogs()).includes(title));
  await waitFor(app, `after ${title} the focus is on ${focus}`, async () => {
    const s = await focusState(app);
    return `${s.role} ${s.name}` === focus || `${s.role} ${s.name}`;
  });
}

const profiles = () => [{ id: 'p', name: 'Letters', file_type: 'pdf' }];

test('every dialog opens with the focus inside, Tab and Shift+Tab stay in it, and closing puts it back', async () => {
  const sim = await startSim(['--slow-page', '1200']);
  const app = await startApp({
    lang: 'en_US.UTF-8',
    config: { lang: 'en', manual: [sim.addr], device: sim.id, profiles: profiles(), selected: 'p', more: true, tab: 'document' },
  });
  try {
    const device = `Device Settings: ${MODEL} (${sim.addr})`;
    await waitFor(app, 'the device is found', async () => (await app.allByRole('button', device)).length === 1, 15000);
    assert.equal((await focusState(app)).name, 'Scan', 'the start focus');

    // The device dialog, by a click on the header button and by Enter on it.
    await app.click(await app.button(device));
    await opensWithFocus(app, 'Device Settings', { on: 'button Open' });
    await app.shot('a11y-devices-focus');
    await app.press(Key.ESCAPE);
    await closedTo(app, 'Device Settings', 'button Scan');
    // From Scan, Tab past Exit goes round to the header's button.
    await app.press(Key.TAB);
    await app.press(Key.TAB);
    assert.equal((await focusState(app)).name, device, 'Tab past the last stop starts again at the first');
    await app.press(Key.ENTER);
    await opensWithFocus(app, 'Device Settings', { on: 'button Open' });
    // The address field goes with its row on Enter: the list takes the focus.
    await app.click(await app.button('Add Device', await app.dialog('Device Settings')));
    await app.press(...sim.addr, Key.ENTER);
    await waitFor(app, 'the list has the focus', async () => (await focusState(app)).name === 'Device Settings');
    await app.press(Key.ESCAPE);
    await closedTo(app, 'Device Settings', 'button Scan');

    // The profile dialogs of the left column.
    await app.click(await app.button('Create New Scan Shortcut'));
    await opensWithFocus(app, 'Create New Scan Shortcut', { on: 'textbox Enter the name of the new Scan Shortcut.' });
    await app.press(Key.ESCAPE);
    await closedTo(app, 'Create New Scan Shortcut', 'button Scan');
    await app.click(await app.byRole('link', 'Show/Hide Scan Shortcuts'));
    await opensWithFocus(app, 'Show/Hide Scan Shortcuts');
    await app.press(Key.ESCAPE);
    await closedTo(app, 'Show/Hide Scan Shortcuts', 'button Scan');

    // A sub-dialog of the detailed pane: its first field, and Tab stays among its fields.
    await app.click(await app.button('Erase edges'));
    await opensWithFocus(app, 'Erase edges', { on: 'spinbutton Top (mm)' });
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the sub-dialog closed', async () => !(await app.dialogs()).includes('Erase edges'));

    // The destinations: the list, the type choice and a destination's form, stacked.
    // The field sits on a later page of its tab: the function search jumps there.
    await app.click(await app.byRole('combobox', 'Locate Features'));
    await app.press(...'More destinations');
    await waitFor(app, 'the hit is offered', async () => (await app.allByRole('option', /^More destinations/)).length > 0);
    await app.press(Key.ENTER);
    await app.click(await app.button('More destinations'));
    const list = await opensWithFocus(app, 'More destinations');
    await app.click(await app.button('Add destination', list));
    const add = await opensWithFocus(app, 'Add destination');
    await app.click(await app.byRole('radio', 'Folder', add));
    await app.click(await app.button('OK', add));
    await opensWithFocus(app, 'Folder – Settings');
    await app.shot('a11y-destination-form-focus');
    await app.press(Key.ESCAPE);
    await closedTo(app, 'Folder – Settings', 'button Close');
    await app.press(Key.ESCAPE);
    await closedTo(app, 'More destinations', 'button Scan');

    // The progress dialog of a scan (pages come slowly), then the question
    // before discarding: Discard leaves the viewer with the focus on Scan.
    await app.click(await app.button('Scan'));
    await opensWithFocus(app, 'Scanning', { on: 'button Cancel' });
    await app.shot('a11y-progress-focus');
    await waitFor(app, 'the scan ended', async () => (await app.dialogs()).length === 0, 30000);
    // The scan hands the focus to its pages, where the keys work on them.
    await waitFor(app, 'the page grid has the focus', async () => { const s = await focusState(app); return s.name === 'Pages' || JSON.stringify(s); });
    await app.click(await app.button('Back'));
    await opensWithFocus(app, 'Vellobar', { on: 'button Discard' });
    await app.press(Key.ENTER);
    await closedTo(app, 'Vellobar', 'button Scan');
    await app.press(Key.TAB);
    const next = await focusState(app);
    assert.ok(next.page && next.shown && next.name === 'Exit', `Tab after Discard: ${JSON.stringify(next)}`);
  } finally {
    await app.stop();
    sim.stop();
  }
});

test('without a device the device dialog and the message box open with the focus on what can be pressed', async () => {
  const lone = await startApp({ lang: 'en_US.UTF-8', config: { lang: 'en', profiles: profiles(), selected: 'p' } });
  try {
    // Without a device, Open is disabled: the close cross takes the focus.
    await waitFor(lone, 'no device found', async () => (await lone.allByRole('button', 'Device Settings: Select device')).length === 1, 15000);
    await lone.click(await lone.button('Device Settings: Select device'));
    const empty = await opensWithFocus(lone, 'Device Settings', { on: 'button Close' });
    assert.ok(await lone.hasText('No Devices Found', empty));
    await lone.shot('a11y-devices-none-focus');
    await lone.press(Key.ESCAPE);
    await closedTo(lone, 'Device Settings', 'button Scan');
    // A message box: scanning without a device.
    await lone.press(Key.ENTER);
    await opensWithFocus(lone, 'Vellobar', { on: 'button OK' });
    await lone.press(Key.ESCAPE);
    await closedTo(lone, 'Vellobar', 'button Scan');

  } finally {
    await lone.stop();
  }
});

// The driver's computed role and name of an element (WebKit's own
// accessibility tree, what AT-SPI hands a reader).
async function axOf(el) {
  return { role: await el.getAriaRole(), name: (await el.getAccessibleName()).replace(/\s+/g, ' ').trim() };
}

test('what a reader is told: the search keeps the focus with its hit active, the tabs, the "+" buttons, the device, the scan progress', async () => {
  const first = await startSim(['--slow-page', '1500']);
  const second = await startSim(['--model', 'Second Scanner']);
  const app = await startApp({
    lang: 'en_US.UTF-8',
    config: { lang: 'en', manual: [first.addr, second.addr], device: first.id, profiles: profiles(), selected: 'p' },
  });
  try {
    await waitFor(app, 'the device is found', async () => (await app.allByRole('button', `Device Settings: ${MODEL} (${first.addr})`)).length === 1, 15000);

    // Typed at once, "res" stays in the input, which keeps the focus. The
    // first hit is highlighted but becomes the input's active descendant
    // only with the first arrow key: Orca over WebKitGTK moves its own focus
    // to an active row and takes the next letters typed as its navigation
    // keys. The active row sits in the list the input controls and is named
    // by its label and its tab.
    const find = await app.byRole('combobox', 'Locate Features');
    await app.click(find);
    await app.press(...'res');
    await waitFor(app, 'the hits are shown', async () => (await app.attr(find, 'aria-expanded')) === 'true');
    assert.equal(await app.value(find), 'res');
    assert.ok(await app.isFocused(find), 'the input keeps the focus');
    assert.equal(await app.attr(find, 'aria-activedescendant'), null, 'no active row while typing');
    const active = () => app.driver.executeScript(`const f = arguments[0];
      const hit = document.getElementById(f.getAttribute('aria-activedescendant'));
      const list = document.getElementById(f.getAttribute('aria-controls'));
      return hit && list && list.getAttribute('role') === 'listbox' && list.contains(hit) && hit.classList.contains('hi') ? hit : null;`, find);
    const highlighted = await app.driver.findElement({ css: '.pop .row.hi' });
    assert.deepEqual(await axOf(highlighted), { role: 'option', name: 'Resolution (ppi), Scan' });
    await app.press(Key.ARROW_DOWN);
    const hit = await active();
    assert.ok(hit, 'Down makes the highlighted hit the active row of the list the input controls');
    assert.deepEqual(await axOf(hit), { role: 'option', name: 'Resolution (ppi), Scan' });
    await app.press(Key.ARROW_DOWN);
    assert.equal((await axOf(await active())).name.endsWith(', Image'), true, 'the next Down moves to the next hit');
    assert.ok(await app.isFocused(find));
    await app.press(Key.ARROW_UP);
    await app.press(Key.ENTER);
    await waitFor(app, 'Enter jumps to the field', async () => (await focusState(app)).name === 'Resolution (ppi)');
    assert.equal(await app.value(find), '');
    await app.click(await app.byRole('button', 'Less'));
    await app.click(find);
    await app.press(...'res');
    await waitFor(app, 'the hits are shown again', async () => (await app.attr(find, 'aria-expanded')) === 'true');
    await app.shot('a11y-search-res');
    await app.press(Key.ESCAPE);

    // The "+" fields are buttons; the detailed pane's tab list has a name and
    // only the open tab is selected, also while the focus is in its fields.
    for (const name of ['Send To', 'Separate documents']) assert.deepEqual(await axOf(await app.button(name)), { role: 'button', name });
    await app.click(await app.byRole('button', 'More'));
    const tabs = await app.driver.findElement({ css: '[role=tablist]' });
    assert.deepEqual(await axOf(tabs), { role: 'tablist', name: 'Detailed Scan Shortcut Settings' });
    await app.click(await app.byRole('tab', 'Document'));
    await app.click(await app.button('Erase edges'));
    await app.press(Key.ESCAPE);
    const tabStates = () => app.script(`return [...document.querySelectorAll('[role=tab]')].map((el) =>
      [accName(el), el.getAttribute('aria-selected'), el.hasAttribute('aria-controls')]);`);
    assert.deepEqual(await tabStates(), [['Scan', 'false', false], ['Image', 'false', false], ['Document', 'true', true], ['Destination', 'false', false]]);
    for (const name of ['PDF Security', 'Metadata', 'File Name']) {
      await app.click(await app.byRole('tab', 'Destination'));
      assert.deepEqual(await axOf(await app.button(name)), { role: 'button', name });
    }

    // The configured device's row says so; after Open on another device the
    // header button is a new element with the new name (a reader keeps the
    // name it read first for an element).
    const header = await app.button(`Device Settings: ${MODEL} (${first.addr})`);
    await app.click(header);
    let dialog = await app.dialog('Device Settings');
    const list = await app.byRole('listbox', 'Device Settings', dialog);
    await waitFor(app, 'both devices listed', async () => (await app.rowNames(list)).length === 2);
    const rowStates = (within) => app.script(`return [...arguments[0].querySelectorAll('[role=option]')].map((el) =>
      [accName(el), el.getAttribute('aria-checked'), el.getAttribute('aria-current')]);`, within);
    // What Orca reads of the tick: the row's description.
    const described = (within) => app.script(`return [...arguments[0].querySelectorAll('[role=option]')].map((el) =>
      norm(document.getElementById(el.getAttribute('aria-describedby'))?.textContent));`, within);
    assert.deepEqual(await described(list), ['Current device', '']);
    assert.deepEqual(await rowStates(list), [[`${MODEL} (${first.addr})`, 'true', 'true'], [`Second Scanner (${second.addr})`, 'false', null]]);
    await app.click(await app.byRole('option', `Second Scanner (${second.addr})`, list));
    await app.click(await app.button('Open', dialog));
    await waitFor(app, 'the header names the new device', async () => (await app.allByRole('button', `Device Settings: Second Scanner (${second.addr})`)).length === 1);
    await assert.rejects(header.getAttribute('aria-label'), { name: 'StaleElementReferenceError' }, 'the old button is gone');
    await closedTo(app, 'Device Settings', 'button Scan');
    await app.press(Key.TAB);
    await app.press(Key.TAB);
    assert.equal((await focusState(app)).name, `Device Settings: Second Scanner (${second.addr})`, 'the new button is reached by Tab');
    await app.press(Key.ENTER);
    dialog = await app.dialog('Device Settings');
    const again = await app.byRole('listbox', 'Device Settings', dialog);
    assert.deepEqual((await rowStates(again)).map(([, checked, current]) => [checked, current]), [['false', null], ['true', 'true']]);
    assert.deepEqual(await described(again), ['', 'Current device']);
    await app.click(await app.byRole('option', `${MODEL} (${first.addr})`, again));
    await app.click(await app.button('Open', dialog));
    await waitFor(app, 'the first device is back', async () => (await app.allByRole('button', `Device Settings: ${MODEL} (${first.addr})`)).length === 1, 15000);

    // The scan's progress: every new title is a new line of a live part,
    // and the indeterminate bar exposes no value, nor any progress bar at all.
    await app.driver.executeScript(`window.__progress = [];
      new MutationObserver(() => {
        const title = document.querySelector('.progress .dlg-title');
        const bar = document.querySelector('.progress .bar');
        if (!title) return;
        window.__progress.push({ live: title.getAttribute('aria-live'), lines: [...title.children].map((c) => c.textContent),
          role: bar.getAttribute('role'), now: bar.getAttribute('aria-valuenow'), hidden: bar.getAttribute('aria-hidden') });
      }).observe(document.body, { subtree: true, childList: true, attributes: true });`);
    await app.click(await app.button('Scan'));
    await waitFor(app, 'a page arrived', async () => (await app.driver.executeScript(
      "return document.querySelector('.progress .dlg-title')?.textContent;")) === 'Scanned page 1', 20000);
    await app.shot('a11y-progress-page');
    const bar = await app.driver.findElement({ css: '.progress .bar' });
    assert.equal(await app.attr(bar, 'aria-valuenow'), null);
    assert.equal(await app.attr(bar, 'role'), null);
    await waitFor(app, 'the scan ended', async () => (await app.dialogs()).length === 0, 30000);
    const seen = await app.driver.executeScript('return window.__progress;');
    assert.ok(seen.length > 0);
    assert.ok(seen.every((s) => s.live === 'polite' && s.lines.length === 1 && s.now === null && s.role === null && s.hidden === 'true'),
      JSON.stringify(seen));
    const titles = [...new Set(seen.map((s) => s.lines[0]))];
    assert.deepEqual(titles, ['Scanning', 'Scanned page 1', 'Scanned page 2', 'Scanned page 3'].slice(0, titles.length));
  } finally {
    await app.stop();
    first.stop();
    second.stop();
  }
});

// Tab from the focus until it comes back to where the walk started: every
// stop has a name and the page keeps the window's focus. Answers the stops'
// names in order.
async function tabWalk(app, screen, { within = null, limit = 120 } = {}) {
  const signature = () => app.driver.executeScript(`const path = [];
    for (let el = document.activeElement; el && el !== document.body; el = el.parentElement) {
      path.unshift(el.id ? '#' + el.id : el.tagName + ':' + [...el.parentElement.children].indexOf(el));
      if (el.id) break;
    }
    return path.join('>');`);
  const first = await focusState(app, within);
  assert.ok(!first.body && first.shown, `${screen}: the walk starts on nothing: ${JSON.stringify(first)}`);
  const names = [`${first.role} ${first.name}`];
  const start = await signature();
  for (let i = 0; i < limit; i++) {
    await app.press(Key.TAB);
    const s = await focusState(app, within);
    const where = `${screen}, stop ${i + 1} after ${names.slice(-3).join(' / ')}`;
    assert.ok(s.page && !s.body && s.shown, `${where}: the focus left the page or sits on nothing: ${JSON.stringify(s)}`);
    if (within) assert.ok(s.inside, `${where}: the focus left the dialog: ${JSON.stringify(s)}`);
    assert.ok(s.name, `${where}: a stop without a name: ${JSON.stringify(s)}`);
    if ((await signature()) === start) return names;
    names.push(`${s.role} ${s.name}`);
  }
  assert.fail(`${screen}: Tab did not come round to its start within ${limit} stops: ${names.join(' / ')}`);
}

test('a walk with Tab over every screen meets only named stops and never leaves the web view; a marked page says so', async () => {
  const sim = await startSim();
  const app = await startApp({
    lang: 'en_US.UTF-8',
    config: { lang: 'en', manual: [sim.addr], device: sim.id, profiles: profiles(), selected: 'p' },
  });
  try {
    await waitFor(app, 'the device is found', async () => (await app.allByRole('button', `Device Settings: ${MODEL} (${sim.addr})`)).length === 1, 15000);
    const home = await tabWalk(app, 'home');
    for (const stop of ['button Scan', 'button Exit', `button Device Settings: ${MODEL} (${sim.addr})`, 'combobox Locate Features',
      'listbox Scan Shortcuts', 'button Send To']) assert.ok(home.includes(stop), `home: ${stop} in ${home.join(' / ')}`);

    await app.click(await app.byRole('button', 'More'));
    for (const tab of ['Scan', 'Image', 'Document', 'Destination']) {
      await app.click(await app.byRole('tab', tab));
      const stops = await tabWalk(app, `detailed pane, ${tab}`);
      assert.ok(stops.includes(`tab ${tab}`), `${tab}: ${stops.join(' / ')}`);
      await app.shot(`a11y-tabwalk-${tab.toLowerCase()}`);
    }
    await app.click(await app.byRole('button', 'Less'));

    await app.click(await app.button(`Device Settings: ${MODEL} (${sim.addr})`));
    const dialog = await app.dialog('Device Settings');
    await tabWalk(app, 'device dialog', { within: dialog });
    await app.press(Key.ESCAPE);

    // The viewer after a scan; a page marked for deletion says so in its name.
    await app.click(await app.button('Scan'));
    await waitFor(app, 'three pages', async () => (await app.allByRole('option', /^Page \d$/)).length === 3 && !(await app.dialogs()).length, 30000);
    const viewer = await tabWalk(app, 'viewer');
    for (const stop of ['listbox Pages', 'button Back', 'button Save']) assert.ok(viewer.includes(stop), `viewer: ${stop} in ${viewer.join(' / ')}`);
    await app.click(await app.byRole('option', 'Page 2'));
    await app.press(Key.DELETE);
    const marked = await app.byRole('option', /^Page 2/);
    assert.equal((await axOf(marked)).name, 'Page 2, marked for deletion');
    await app.shot('a11y-viewer-marked');
    await app.press(Key.DELETE);
    assert.equal((await axOf(await app.byRole('option', /^Page 2/))).name, 'Page 2');
  } finally {
    await app.stop();
    sim.stop();
  }
});
