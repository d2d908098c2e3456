// The window from its smallest size up: every control of the settings panes
// and of the viewer stays inside its column and the window, the thumbnail
// grid lays out the columns that fit without a sideways scroll bar, and the
// footer's page counter keeps clear of its buttons. German and English, light
// and dark; screenshots of every size for review.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startApp, Key, sleep, waitFor } = require('./support/app.cjs');
const { startSim, MODEL } = require('./support/escl_sim.cjs');

const SIZES = [[1000, 640], [1024, 640], [1174, 720]];
const CELL = 143;
const GRID_EDGES = 2 + 13; // left padding and scroll bar

const WORDS = {
  de: { more: 'Mehr', less: 'Weniger', scan: 'Scannen', page: 'Seite', pages: 'Seiten', cancel: 'Abbrechen',
    tabs: ['Scannen', 'Bild', 'Dokument', 'Ziel'] },
  en: { more: 'More', less: 'Less', scan: 'Scan', page: 'Page', pages: 'Pages', cancel: 'Cancel',
    tabs: ['Scan', 'Image', 'Document', 'Destination'] },
};

// Everything a user can work: the controls' own elements and ARIA roles.
const CONTROLS = ['button', 'input', 'textarea', 'select', '[tabindex]:not([tabindex="-1"])'].concat(
  ['combobox', 'checkbox', 'radio', 'slider', 'spinbutton', 'button', 'link', 'tab', 'option', 'switch']
    .map((role) => `[role=${role}]`)).join(', ');

// The shown controls inside `scope` that leave the column, the window or a
// clipping box around them sideways, each as a readable line. Vertically the
// panes scroll, so only the sideways extent counts.
const cutOff = (app, scope, column) => app.script(`
  const [scope, column, selector] = arguments;
  const col = column.getBoundingClientRect();
  const out = [];
  for (const el of scope.querySelectorAll(selector)) {
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    const limits = [['the column', col.left, col.right], ['the window', 0, innerWidth]];
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      if (getComputedStyle(a).overflowX === 'visible') continue;
      const left = a.getBoundingClientRect().left + a.clientLeft;
      limits.push([a.id ? '#' + a.id : '.' + a.className, left, left + a.clientWidth]);
    }
    const broken = limits.find(([, lo, hi]) => r.left < lo - 0.5 || r.right > hi + 0.5);
    if (broken) {
      out.push(\`\${roleOf(el) || el.tagName} "\${accName(el)}" [\${r.left}, \${r.right}] leaves \${broken[0]} [\${broken[1]}, \${broken[2]}]\`);
    }
  }
  return out;`, scope, column, CONTROLS);

// The footer's shown controls and the counter, pairwise: any two that overlap
// and any that leaves the window or the footer.
const footerClashes = (app) => app.script(`
  const foot = document.getElementById('foot').getBoundingClientRect();
  const items = [...document.querySelectorAll('#foot button, #foot [role=slider], #counter')]
    .filter((el) => shown(el) && el.getBoundingClientRect().width > 0);
  const name = (el) => el.id === 'counter' ? 'the counter "' + el.textContent + '"' : '"' + accName(el) + '"';
  const out = [];
  items.forEach((a, i) => {
    const p = a.getBoundingClientRect();
    if (p.left < -0.5 || p.right > innerWidth + 0.5 || p.top < foot.top - 0.5 || p.bottom > foot.bottom + 0.5) {
      out.push(name(a) + ' leaves the footer or the window');
    }
    for (const b of items.slice(i + 1)) {
      if (a.contains(b) || b.contains(a)) continue;
      const q = b.getBoundingClientRect();
      if (p.left < q.right - 0.5 && q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5) {
        out.push(name(a) + ' overlaps ' + name(b));
      }
    }
  });
  return out;`);

const byId = (app, id) => app.driver.findElement({ id });

async function resize(app, width, height) {
  await app.driver.manage().window().setRect({ width, height });
  await waitFor(app, `the window is ${width} x ${height}`, async () => {
    const [w, h] = await app.driver.executeScript('return [innerWidth, innerHeight]');
    return (w === width && h === height) || `${w} x ${h}`;
  });
  await sleep(150);
}

// The frame keeps its heights and the 593 : 577 columns at every size.
async function assertFrame(app, width, height) {
  const frame = await app.driver.executeScript(`
    const r = (sel) => document.querySelector(sel).getBoundingClientRect();
    return { top: r('#top').height, foot: r('#foot').height, left: r('#left').width, right: r('#right').width,
      main: r('#main').height };`);
  assert.equal(frame.top, 61, 'the header is 61 high');
  assert.equal(frame.foot, 57, 'the footer is 57 high');
  assert.equal(frame.main, height - 61 - 57 - 8, 'the main area takes the rest');
  assert.ok(Math.abs(frame.left - width * 593 / 1170) < 1, `left column ${frame.left} of ${width}`);
  assert.ok(Math.abs(frame.right - width * 577 / 1170) < 1, `right column ${frame.right} of ${width}`);
  return frame;
}

// The program in the run's language and colour scheme, the simulator its
// device, once the header names it.
async function startRun(sim, run) {
  const app = await startApp({
    lang: run.lang === 'de' ? 'de_DE.UTF-8' : 'en_GB.UTF-8',
    dark: run.dark,
    config: { lang: run.lang, manual: [sim.addr], device: sim.id, profiles: [{ id: 'p', name: 'Layout' }], selected: 'p' },
  });
  try {
    await waitFor(app, 'the device is named in the header', async () => (await app.script(
      "return norm(document.getElementById('devName').textContent);")).startsWith(MODEL), 15000);
  } catch (error) {
    await app.stop();
    throw error;
  }
  return app;
}

// The names of the shown "+" fields of the field area: each opens a sub-dialog.
const subFields = (app) => app.script(`return byRole(document.getElementById('fields'), 'button', null)
  .filter((el) => el.getAttribute('aria-haspopup') === 'dialog').map(accName);`);

// Opens the "+" field's sub-dialog, checks its controls and cancels it. A
// field that opens a dialog of its own instead is checked against the window.
// shot: the screenshot's name, or false for none.
async function checkSub(app, name, words, right, where, shot) {
  await app.click(await app.button(name, await byId(app, 'fields')));
  const sub = await byId(app, 'sub');
  let dialogs = [];
  await waitFor(app, `${name} opens its sub-dialog or a dialog`, async () =>
    (await sub.isDisplayed()) || (dialogs = await app.dialogs()).length > 0);
  if (await sub.isDisplayed()) {
    assert.deepEqual(await cutOff(app, sub, right), [], `sub-dialog ${where}`);
    if (shot) await app.shot(shot.replace(/[^\w-]+/g, '_').toLowerCase());
    await app.click(await app.button(words.cancel, sub));
    await waitFor(app, `the sub-dialog of ${name} closes`, async () => !(await sub.isDisplayed()));
  } else {
    const box = await app.dialog(dialogs[dialogs.length - 1]);
    assert.deepEqual(await cutOff(app, box, await app.driver.findElement({ css: 'body' })), [], `dialog of ${where}`);
    await app.press(Key.ESCAPE);
    await waitFor(app, `the dialog of ${name} closes`, async () => (await app.dialogs()).length === 0);
  }
}

const tabOn = (app, name) => app.script(
  "return accName(document.querySelector('[role=tab][aria-selected=true]')) === arguments[0];", name);

test('at every size each control of the home screen, the basic pane and each detailed tab, page and sub-dialog stays inside its column', async () => {
  const sim = await startSim();
  try {
    for (const run of [{ lang: 'de', dark: false }, { lang: 'en', dark: true }]) {
      const words = WORDS[run.lang];
      const tag = `${run.lang}-${run.dark ? 'dark' : 'light'}`;
      const app = await startRun(sim, run);
      try {
        const right = await byId(app, 'right');
        for (const [width, height] of SIZES) {
          const size = `${width}x${height}`;
          await resize(app, width, height);
          await assertFrame(app, width, height);
          assert.deepEqual(await cutOff(app, await byId(app, 'homeLeft'), await byId(app, 'left')), [], `home, ${size}, ${tag}`);
          assert.deepEqual(await cutOff(app, await byId(app, 'basic'), right), [], `basic pane, ${size}, ${tag}`);
          assert.deepEqual(await footerClashes(app), [], `home footer, ${size}, ${tag}`);
          await app.shot(`layout-basic-${tag}-${size}`);

          await app.click(await app.button(words.more));
          for (const tab of words.tabs) {
            await app.click(await app.byRole('tab', tab));
            await waitFor(app, `tab ${tab} open`, () => tabOn(app, tab));
            const pages = (await app.driver.findElements({ css: '#dots .dot' })).length;
            for (let page = 0; page < Math.max(pages, 1); page++) {
              if (page > 0) {
                // The dots are drawn anew with each page.
                await app.click((await app.driver.findElements({ css: '#dots .dot' }))[page]);
                await waitFor(app, `page ${page + 1} of ${tab}`, async () => app.driver.executeScript(
                  'return document.querySelectorAll("#dots .dot")[arguments[0]].classList.contains("on");', page));
              }
              const where = `tab ${tab}, page ${page + 1}, ${size}, ${tag}`;
              assert.deepEqual(await cutOff(app, await byId(app, 'more'), right), [], where);
              if (page === 0) await app.shot(`layout-tab-${tab.toLowerCase()}-${tag}-${size}`);
              for (const name of await subFields(app)) {
                await checkSub(app, name, words, right, `${name}, ${where}`, width === 1000 && `layout-sub-${name}-${tag}`);
              }
            }
          }
          await app.click(await app.button(words.less));
          await app.byRole('button', words.more);
        }
      } finally {
        await app.stop();
      }
    }
  } finally {
    await sim.stop();
  }
});

// The cells of the shown thumbnail list: name and left edge.
const cellBoxes = (app) => app.script(`return [...document.querySelectorAll('#grid [role=option], #strip [role=option]')]
  .filter(shown).map((c) => [accName(c), c.getBoundingClientRect().left, c.getBoundingClientRect().top]);`);
const activeCell = (app) => app.script(`const list = [...document.querySelectorAll('#grid, #strip')].find(shown);
  const id = list.getAttribute('aria-activedescendant'); return id ? accName(document.getElementById(id)) : null;`);

test('the viewer at every size: controls inside the columns, the grid fits its columns, the counter clears the buttons', async () => {
  const sim = await startSim(['--feeder-pages', '9']);
  try {
    for (const run of [{ lang: 'en', dark: false }, { lang: 'de', dark: true }]) {
      const words = WORDS[run.lang];
      const tag = `${run.lang}-${run.dark ? 'dark' : 'light'}`;
      const app = await startRun(sim, run);
      try {
        await app.click(await app.button(words.scan));
        await waitFor(app, 'nine thumbnails', async () => (await cellBoxes(app)).length === 9 && !(await app.dialogs()).length, 30000);
        await waitFor(app, 'the thumbnails are drawn', async () => app.driver.executeScript(
          "return [...document.querySelectorAll('#grid [role=option]')].every((c) => c.querySelector('img'));"), 15000);
        const left = await byId(app, 'left');
        const right = await byId(app, 'right');
        const grid = await byId(app, 'grid');
        for (const [width, height] of SIZES) {
          const size = `${width}x${height}`;
          await resize(app, width, height);
          const frame = await assertFrame(app, width, height);
          const where = `${size}, ${tag}`;

          // The grid: as many columns of 143 as the column holds, four at most, none cut.
          const columns = Math.min(4, Math.floor((frame.left - GRID_EDGES) / CELL));
          const cells = await cellBoxes(app);
          const lefts = [...new Set(cells.map(([, x]) => x))];
          assert.equal(lefts.length, columns, `grid columns, ${where}`);
          const [scrollWidth, clientWidth] = await app.driver.executeScript(
            'return [arguments[0].scrollWidth, arguments[0].clientWidth];', grid);
          assert.ok(scrollWidth <= clientWidth, `no sideways scrolling in the grid (${scrollWidth} > ${clientWidth}), ${where}`);
          assert.deepEqual(await cutOff(app, await byId(app, 'viewLeft'), left), [], `viewer grid, ${where}`);
          assert.deepEqual(await cutOff(app, await byId(app, 'adjust'), right), [], `adjust pane, ${where}`);
          assert.deepEqual(await footerClashes(app), [], `footer, ${where}`);
          assert.equal(await app.text(await byId(app, 'counter')), '1/9');
          await app.shot(`layout-viewer-${tag}-${size}`);

          // Down goes to the thumbnail drawn under the current one.
          await app.click(await app.byRole('option', `${words.page} 1`));
          await app.press(Key.ARROW_DOWN);
          const below = `${words.page} ${1 + columns}`;
          assert.equal(await activeCell(app), below, `Down from page 1, ${where}`);
          const boxes = Object.fromEntries((await cellBoxes(app)).map(([name, x, y]) => [name, [x, y]]));
          assert.equal(boxes[below][0], boxes[`${words.page} 1`][0], `${below} is under page 1, ${where}`);
          assert.ok(boxes[below][1] > boxes[`${words.page} 1`][1]);
          await app.press(Key.HOME);

          // The single view with the zoom box in the footer.
          await app.press(Key.ENTER);
          await waitFor(app, 'the single view', async () => app.driver.executeScript(
            "return !document.getElementById('single').hidden && !document.getElementById('zoomBox').hidden;"));
          await sleep(200);
          assert.deepEqual(await cutOff(app, await byId(app, 'viewLeft'), left), [], `single view, ${where}`);
          assert.deepEqual(await footerClashes(app), [], `footer of the single view, ${where}`);
          await app.shot(`layout-single-${tag}-${size}`);
          await app.press(Key.ESCAPE);
          await waitFor(app, 'back to the grid', async () => app.driver.executeScript(
            "return !document.getElementById('grid').hidden;"));
        }
      } finally {
        await app.stop();
      }
    }
  } finally {
    await sim.stop();
  }
});
