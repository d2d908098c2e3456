// The keyboard lists end to end (the scan shortcuts, the device list and the
// single view's page strip): where the focus is after mouse presses, what a
// screen reader is told when a key moves the selection, the profile menu's
// focus, and a long shortcut list that scrolls above the footer with its
// notch. Pressed with real pointer and key events.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { Button } = require('selenium-webdriver');
const { startApp, Key, sleep, waitFor } = require('./support/app.cjs');
const { startSim, MODEL } = require('./support/escl_sim.cjs');

const ENGLISH = ['Save as PDF', 'Save as JPEG', 'Email as PDF', 'Email as JPEG', 'Save as Editable Text (OCR)', 'Everyday Scan'];

const shortcuts = (app) => app.byRole('listbox', 'Scan Shortcuts');

// A press and release of a mouse button in the middle of an element.
async function pressOn(app, el, button = Button.LEFT) {
  await app.driver.actions().move({ origin: el }).press(button).release(button).perform();
}

// What a screen reader is told about a list: whether it has the focus, and
// the row its active descendant names (that row's own element, its name, and
// whether it is a shown option inside the list).
const listState = (app, list) => app.script(`const list = arguments[0];
  const id = list.getAttribute('aria-activedescendant');
  const row = id ? document.getElementById(id) : null;
  return {
    focused: document.activeElement === list,
    row,
    name: row ? accName(row) : null,
    inside: !!row && list.contains(row) && row.getAttribute('role') === 'option' && shown(row),
    selected: row?.getAttribute('aria-selected') ?? null,
  };`, list);

// After a key: the list kept the focus and its active descendant is the
// named row, which is still the element `row` (the same element as before the
// key) when given. Elements are compared by their ids, which the page never
// hands out twice: the driver forgets a row that was out of the page for a
// moment (a search), though the page keeps it.
async function activeIs(app, list, name, row = null) {
  await waitFor(app, `the list's active row is ${name}`, async () => {
    const { row, ...seen } = await listState(app, list);
    return seen.name === name || seen;
  });
  const state = await listState(app, list);
  assert.equal(state.focused, true, `${name}: the list has the focus (focused: ${await app.focused()})`);
  assert.equal(state.inside, true, `${name}: the active descendant is a shown option of the list`);
  assert.equal(state.selected, 'true', `${name}: and it is the selected one`);
  if (row) {
    assert.equal(await app.attr(state.row, 'id'), typeof row === 'string' ? row : await app.attr(row, 'id'),
      `${name}: the row keeps its element, so a reader follows it`);
  }
}

const focusedIsMenu = (app) => app.script(`const el = document.activeElement;
  const id = el?.getAttribute('aria-activedescendant');
  return el?.getAttribute('role') === 'menu' ? { item: id ? accName(document.getElementById(id)) : null } : null;`);

async function menuClosed(app) {
  await waitFor(app, 'the menu closes', async () => (await app.allByRole('menu')).length === 0);
}

test('presses on a shortcut leave the focus on the list; keys then move it, and the menu holds the focus while open', async () => {
  const app = await startApp({ lang: 'en_US.UTF-8' });
  try {
    const list = await shortcuts(app);
    assert.deepEqual(await app.rowNames(list), ENGLISH);
    const row = (name) => app.byRole('option', name, list);

    // A left press, then Down: the next shortcut.
    await pressOn(app, await row('Save as JPEG'));
    await activeIs(app, list, 'Save as JPEG');
    const next = await row('Email as PDF');
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, list, 'Email as PDF', next);
    assert.equal(await app.selectedOption(list), 'Email as PDF');
    for (const [key, name] of [[Key.END, 'Everyday Scan'], [Key.ARROW_UP, 'Save as Editable Text (OCR)'], [Key.HOME, 'Save as PDF']]) {
      const target = await row(name);
      await app.press(key);
      await activeIs(app, list, name, target);
    }
    await app.shot('lists-press-then-keys');

    // A right press selects, its menu takes the focus, Escape gives it back.
    await pressOn(app, await row('Email as JPEG'), Button.RIGHT);
    const menu = await app.byRole('menu');
    await waitFor(app, 'the menu has the focus', async () => (await focusedIsMenu(app)) !== null);
    assert.deepEqual(await focusedIsMenu(app), { item: null }, 'no row is highlighted at first');
    await app.press(Key.ARROW_DOWN);
    assert.deepEqual(await focusedIsMenu(app), { item: 'Rename “Email as JPEG”' });
    await app.shot('lists-menu-focused');
    await app.press(Key.ARROW_DOWN);
    assert.deepEqual(await focusedIsMenu(app), { item: 'Delete “Email as JPEG”' });
    assert.equal(await app.isFocused(menu), true);
    await app.press(Key.ESCAPE);
    await menuClosed(app);
    await activeIs(app, list, 'Email as JPEG');
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, list, 'Save as Editable Text (OCR)');

    // Shift+F10 from the list: the menu takes the focus; Up from none is the last row.
    await app.press(Key.SHIFT, Key.F10);
    await waitFor(app, 'the menu from the keys has the focus', async () => (await focusedIsMenu(app)) !== null);
    await app.press(Key.ARROW_UP);
    assert.deepEqual(await focusedIsMenu(app), { item: 'Save As a New Scan Shortcut' });
    await app.press(Key.ESCAPE);
    await menuClosed(app);
    await activeIs(app, list, 'Save as Editable Text (OCR)');

    // A menu entry run with Enter: its dialog takes the focus from the menu.
    await app.press(Key.SHIFT, Key.F10);
    await waitFor(app, 'the menu is open again', async () => (await focusedIsMenu(app)) !== null);
    await app.press(Key.ARROW_DOWN);
    await app.press(Key.ENTER);
    const rename = await app.dialog('Rename Scan Shortcut');
    assert.equal(await app.isFocused(await app.byRole('textbox', null, rename)), true, 'the name input has the focus');
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the rename dialog closes', async () => (await app.dialogs()).length === 0);

    // A double click renames; once that dialog closes the list has the focus again.
    await app.driver.actions().doubleClick(await row('Save as JPEG')).perform();
    const dialog = await app.dialog('Rename Scan Shortcut');
    assert.equal(await app.value(await app.byRole('textbox', null, dialog)), 'Save as JPEG');
    assert.equal(await app.isFocused(await app.byRole('textbox', null, dialog)), true);
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the rename dialog closes', async () => (await app.dialogs()).length === 0);
    await activeIs(app, list, 'Save as JPEG');
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, list, 'Email as PDF');
  } finally {
    await app.stop();
  }
});

// The rectangles that decide whether the long list fits: the list's visible
// part, the button row and its buttons, the footer, the notch and the rows.
const layout = (app) => app.driver.executeScript(`
  const box = (el) => { const r = el.getBoundingClientRect(); return { top: r.top, bottom: r.bottom, left: r.left, right: r.right }; };
  const list = document.getElementById('profiles');
  const r = list.getBoundingClientRect();
  const sel = list.querySelector('[aria-selected=true]');
  const notch = document.getElementById('notch');
  return {
    list: box(list),
    view: { top: r.top + list.clientTop, bottom: r.top + list.clientTop + list.clientHeight },
    scrolls: list.scrollHeight > list.clientHeight,
    scrollTop: list.scrollTop,
    foot: box(document.querySelector('#homeLeft > .left-foot')),
    buttons: ['newProfile', 'exportProfiles', 'importProfiles'].map((id) => box(document.getElementById(id))),
    footer: box(document.getElementById('foot')),
    column: box(document.getElementById('left')),
    window: { width: innerWidth, height: innerHeight },
    selected: sel ? { ...box(sel), name: sel.querySelector('.pname').textContent } : null,
    notch: notch.hidden ? null : box(notch),
  };`);

function assertFits(l, what) {
  assert.ok(l.scrolls, `${what}: twelve rows make the list scroll`);
  assert.ok(l.list.bottom <= l.foot.top + 0.5, `${what}: the list ends above the button row (${l.list.bottom} > ${l.foot.top})`);
  for (const b of l.buttons) {
    assert.ok(b.bottom <= l.footer.top - 70 + 0.5, `${what}: the buttons stay 70 above the column's end (${b.bottom}, footer at ${l.footer.top})`);
    assert.ok(b.right <= l.column.right && b.top >= l.list.bottom, `${what}: a button lies inside the column, under the list`);
  }
}

// The notch is shown exactly while the selected row's middle is in view, and
// then points at that middle.
function assertNotch(l, what) {
  const middle = (l.selected.top + l.selected.bottom) / 2;
  const inView = middle >= l.view.top && middle <= l.view.bottom;
  assert.equal(l.notch !== null, inView, `${what}: notch ${l.notch ? 'shown' : 'hidden'} with the row's middle ${middle} and the view ${l.view.top}..${l.view.bottom}`);
  if (l.notch) assert.ok(Math.abs((l.notch.top + l.notch.bottom) / 2 - middle) <= 1, `${what}: the notch points at the row`);
}

test('twelve shortcuts scroll above the button row, keys bring the row into view, the notch follows it, also at 1000 x 640', async () => {
  const names = Array.from({ length: 12 }, (_, i) => `Shortcut ${String(i + 1).padStart(2, '0')}`);
  const config = { lang: 'en', profiles: names.map((name, i) => ({ id: `s${i + 1}`, name })), selected: 's1' };
  const app = await startApp({ lang: 'en_US.UTF-8', config });
  try {
    const list = await shortcuts(app);
    assert.deepEqual(await app.rowNames(list), names);
    for (const [size, label] of [[null, 'default window'], [{ width: 1000, height: 640 }, '1000 x 640']]) {
      if (size) {
        await app.driver.manage().window().setRect(size);
        await waitFor(app, `the window is ${size.width} x ${size.height}`, async () => {
          const w = await app.driver.executeScript('return [innerWidth, innerHeight]');
          return w[0] === size.width && w[1] === size.height || w;
        });
        await sleep(200);
      }
      const tag = size ? '-1000x640' : '';
      let l = await layout(app);
      assertFits(l, label);
      assertNotch(l, `${label}, first row`);
      await app.shot(`lists-twelve${tag}`);

      await pressOn(app, await app.byRole('option', names[0], list));
      const last = await app.byRole('option', names[11], list);
      await app.press(Key.END);
      await activeIs(app, list, names[11], last);
      l = await layout(app);
      assert.equal(l.selected.name, names[11]);
      assert.ok(l.selected.top >= l.view.top - 0.5 && l.selected.bottom <= l.view.bottom + 0.5,
        `${label}: End scrolls the last row fully into view (${JSON.stringify([l.selected, l.view])})`);
      assert.ok(l.scrollTop > 0);
      assertFits(l, `${label}, after End`);
      assertNotch(l, `${label}, last row`);
      assert.ok(l.notch, `${label}: the notch points at the last row`);
      await app.shot(`lists-twelve-end${tag}`);

      // The wheel scrolls the selected row out of view: the notch goes. This
      // WebKitWebDriver takes a later wheel action's delta relative to the
      // one before it in the session (-120 after -2000 scrolls down), so only
      // the first round turns the wheel; the second scrolls the list itself.
      if (size) await app.driver.executeScript('arguments[0].scrollTop = 0;', list);
      else await app.driver.actions().scroll(0, 0, 0, -2000, list).perform();
      await waitFor(app, `${label}: the list is scrolled to its top`, async () => (await layout(app)).scrollTop || true);
      await waitFor(app, 'the notch hides', async () => (await layout(app)).notch === null);
      assertNotch(await layout(app), `${label}, scrolled away`);
      await app.shot(`lists-twelve-scrolled${tag}`);

      // Up from the last row scrolls back to it, and the notch returns.
      await app.press(Key.ARROW_UP);
      await activeIs(app, list, names[10]);
      l = await layout(app);
      assert.ok(l.selected.top >= l.view.top - 0.5 && l.selected.bottom <= l.view.bottom + 0.5, `${label}: Up shows its row`);
      assertNotch(l, `${label}, after Up`);
      assert.ok(l.notch);
      await app.press(Key.HOME);
      await activeIs(app, list, names[0]);
      l = await layout(app);
      assert.equal(l.scrollTop, 0, `${label}: Home scrolls to the first row`);
      assertNotch(l, `${label}, after Home`);
    }
  } finally {
    await app.stop();
  }
});

// The thumbnail list of the viewer and the pages in it.
const pageNames = (app) => app.script(`return [...document.querySelectorAll('#grid [role=option], #strip [role=option]')]
  .filter(shown).map(accName);`);

test('Up and Down in the device list and the page strip move the active row, which keeps its element and name', async () => {
  const first = await startSim();
  const second = await startSim();
  const config = {
    lang: 'en',
    manual: [first.addr, second.addr],
    device: first.id,
    profiles: [{ id: 'p', name: 'Test Scan' }],
    selected: 'p',
  };
  const app = await startApp({ lang: 'en_US.UTF-8', config });
  try {
    const firstName = `${MODEL} (${first.addr})`;
    const secondName = `${MODEL} (${second.addr})`;
    await waitFor(app, 'the header names the device',
      async () => app.script("return norm(document.getElementById('devName').textContent);").then((t) => t === firstName || t), 15000);

    // The device list: a press on a row gives it the focus; Down and Up move the active row.
    await pressOn(app, await app.button(`Device Settings: ${firstName}`));
    const dialog = await app.dialog('Device Settings');
    const devices = await app.byRole('listbox', 'Device Settings', dialog);
    await waitFor(app, 'both devices listed', async () => (await app.rowNames(devices)).length === 2);
    const rows = await app.allByRole('option', null, devices);
    await pressOn(app, rows[0]);
    await activeIs(app, devices, firstName, rows[0]);
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, devices, secondName, rows[1]);
    await app.shot('lists-devices-down');
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, devices, secondName, rows[1]);
    await app.press(Key.ARROW_UP);
    await activeIs(app, devices, firstName, rows[0]);
    // A new search keeps the rows of the devices it finds again. The page
    // notes when the search line replaces the rows, which may be brief.
    const secondId = await app.attr(rows[1], 'id');
    await app.driver.executeScript(`const list = arguments[0];
      new MutationObserver(() => { if (list.querySelector('.empty')) list.dataset.searched = 'yes'; })
        .observe(list, { childList: true });`, devices);
    const find = await app.button('Find Device', dialog);
    await pressOn(app, find);
    await waitFor(app, 'a search has run', async () => (await app.attr(devices, 'data-searched')) === 'yes'
      && !(await app.script('return arguments[0].disabled;', find)) && (await app.rowNames(devices)).length === 2, 15000);
    await app.driver.executeScript('arguments[0].focus();', devices);
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, devices, secondName, secondId);
    await app.press(Key.ESCAPE);
    await waitFor(app, 'the device dialog closes', async () => (await app.dialogs()).length === 0);

    // Three pages; Enter opens the single view, whose strip takes the keys.
    await app.click(await app.button('Scan'));
    await waitFor(app, 'three pages', async () => (await pageNames(app)).length === 3 && !(await app.dialogs()).length, 30000);
    const grid = await app.byRole('listbox', 'Pages');
    await pressOn(app, await app.byRole('option', 'Page 1', grid));
    await activeIs(app, grid, 'Page 1');
    const gridPage2 = await app.byRole('option', 'Page 2', grid);
    await app.press(Key.ARROW_RIGHT);
    await activeIs(app, grid, 'Page 2', gridPage2);
    await app.press(Key.ENTER);
    await app.button('Close single page view');
    const strip = await app.driver.findElement({ id: 'strip' });
    await activeIs(app, strip, 'Page 2');
    assert.equal(await app.script("return document.getElementById('grid').children.length;"), 0,
      'the hidden grid holds no cells that could answer for the strip');
    const stripPage3 = await app.byRole('option', 'Page 3', strip);
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, strip, 'Page 3', stripPage3);
    await app.shot('lists-strip-down');
    const stripPage1 = await app.byRole('option', 'Page 1', strip);
    await app.press(Key.HOME);
    await activeIs(app, strip, 'Page 1', stripPage1);
    // Marking the page renames it, and a reader holds on to the names it has
    // read: the page gets a new row, which the active descendant moves to.
    const stripPage2 = await app.byRole('option', 'Page 2', strip);
    const unmarkedId = await app.attr(stripPage1, 'id');
    await app.press(Key.DELETE);
    await activeIs(app, strip, 'Page 1, marked for deletion');
    const marked = await listState(app, strip);
    assert.notEqual(await app.attr(marked.row, 'id'), unmarkedId,
      'a renamed page is a row the reader has not read yet');
    await app.press(Key.ARROW_DOWN);
    await activeIs(app, strip, 'Page 2', stripPage2);
  } finally {
    await app.stop();
    await first.stop();
    await second.stop();
  }
});
