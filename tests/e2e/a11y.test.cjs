// What a keyboard and screen-reader user meets, end to end: where the focus
// goes when each dialog opens and closes and that Tab stays inside it, the
// names and states a reader announces (the function search's hits, the tabs,
// the "+" buttons, the device list, the progress dialog, a marked page), and a
// walk with Tab over every screen that meets no stop without a name and never
// leaves the web view. Keys and clicks are real input events.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startApp, Key, realBinary, waitFor } = require('./support/app.cjs');

const simBinary = process.env.ESCL_SIM || path.join(path.dirname(realBinary), 'escl-sim');
const MODEL = 'vellobar escl-sim';

// A simulated scanner on a free port; it prints its base URL first.
function startSim(args = []) {
  const child = spawn(simBinary, ['--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`escl-sim ended early (${code})`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (!out.includes('\n')) return;
      const { port } = new URL(out.split('\n')[0].trim());
      child.removeAllListeners('exit');
      resolve({ addr: `127.0.0.1:${port}`, id: `http://127.0.0.1:${port}/eSCL`, stop: () => child.kill('SIGTERM') });
    });
  });
}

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
