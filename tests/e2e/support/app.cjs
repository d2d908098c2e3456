// Starts the desktop program under WebKitWebDriver for one end-to-end test, in
// folders of its own, and offers the steps a user takes: find by visible text
// or by ARIA role and name, click, press keys, wait, and screenshots.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { WebDriver, Capabilities, Key, Origin } = require('selenium-webdriver');
const http = require('selenium-webdriver/http');

const repository = path.resolve(__dirname, '..', '..', '..');
const realBinary = process.env.VELLOBAR_BIN || path.join(repository, 'build', 'bin', 'vellobar');
const webdriverBinary = process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver';
const screenshotFolder = process.env.VELLOBAR_SCREENSHOTS || path.join(repository, 'build', 'screenshots');
const bundle = 'de.nordquillant.vellobar';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// The folders of one run: HOME, the XDG folders and TMPDIR, all under one root.
function makeFolders(root) {
  const folders = {
    root,
    home: root,
    config: path.join(root, 'config'),
    data: path.join(root, 'data'),
    temp: path.join(root, 'tmp'),
  };
  folders.appConfig = path.join(folders.config, bundle);
  folders.appData = path.join(folders.data, bundle);
  for (const folder of [folders.config, folders.data, folders.temp]) fs.mkdirSync(folder, { recursive: true });
  return folders;
}

// The page's accessible-name rule for the roles the tests look for: an
// aria-labelledby's texts, else aria-label, else the element's own text (for
// an input, its value). Runs in the page.
const PAGE_HELPERS = `
  const norm = (s) => String(s ?? '').replace(/\\s+/g, ' ').trim();
  const shown = (el) => {
    for (let e = el; e; e = e.parentElement) {
      if (e.hidden) return false;
      const style = getComputedStyle(e);
      if (style.display === 'none' || style.visibility === 'hidden') return false;
    }
    return el.getClientRects().length > 0;
  };
  // The text a reader hears: aria-hidden parts (icon drawings) left out.
  const textOf = (node) => {
    if (node.nodeType === Node.TEXT_NODE) return node.data;
    if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute('aria-hidden') === 'true') return '';
    return [...node.childNodes].map(textOf).join('');
  };
  const accName = (el) => {
    const by = el.getAttribute('aria-labelledby');
    if (by) {
      const text = by.split(/\\s+/).map((id) => { const e = document.getElementById(id); return e ? textOf(e) : ''; }).join(' ');
      if (norm(text)) return norm(text);
    }
    if (el.hasAttribute('aria-label')) return norm(el.getAttribute('aria-label'));
    if (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') return norm(el.labels?.[0] ? textOf(el.labels[0]) : '');
    return norm(textOf(el));
  };
  const roleOf = (el) => el.getAttribute('role') || ({ BUTTON: 'button', A: 'link', UL: 'list', LI: 'listitem' })[el.tagName] ||
    (el.tagName === 'INPUT' && ['text', 'search', ''].includes(el.type) ? 'textbox' : null);
  const byRole = (scope, role, name) => [...scope.querySelectorAll('*')].filter((el) => roleOf(el) === role && shown(el) &&
    (name === null || (name instanceof RegExp ? name.test(accName(el)) : accName(el) === name)));
  const byText = (scope, text) => {
    const hits = [...scope.querySelectorAll('body *')].filter((el) => shown(el) && norm(textOf(el)) === text);
    return hits.filter((el) => !hits.some((other) => other !== el && el.contains(other)));
  };
`;

// A RegExp cannot pass through WebDriver; it travels as [source, flags].
const nameArg = (name) => (name instanceof RegExp ? { re: [name.source, name.flags] } : name ?? null);
const NAME_PARAM = `const wanted = (n) => (n && n.re ? new RegExp(n.re[0], n.re[1]) : n);`;

class App {
  constructor(options) {
    this.options = options;
    this.folders = makeFolders(options.root || fs.mkdtempSync(path.join(os.tmpdir(), 'vb-e2e-')));
    this.ownRoot = !options.root;
    this.dialogFile = path.join(this.folders.root, 'dialogs.json');
  }

  get configPath() {
    return path.join(this.folders.appConfig, 'config.json');
  }

  environment() {
    const lang = this.options.lang || 'de_DE.UTF-8';
    const env = {
      ...process.env,
      HOME: this.folders.home,
      XDG_CONFIG_HOME: this.folders.config,
      XDG_DATA_HOME: this.folders.data,
      TMPDIR: this.folders.temp,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent',
      LANG: lang,
      LANGUAGE: this.options.language || lang.replace(/\..*$/, ''),
      VELLOBAR_TEST_DIALOGS: this.dialogFile,
      ...this.options.env,
    };
    delete env.LC_ALL;
    delete env.LC_MESSAGES;
    if (this.options.dark) {
      // WebKitGTK answers prefers-color-scheme from the GTK theme's dark variant.
      env.GTK_THEME = 'Adwaita:dark';
    } else {
      delete env.GTK_THEME;
    }
    return env;
  }

  async start() {
    const { config, dialogs } = this.options;
    if (config !== undefined) this.writeConfig(config);
    if (dialogs) this.setDialogs(dialogs);
    const { service, url, log } = await startDriverService(this.environment());
    this.service = service;
    const binary = this.options.binary || realBinary;
    const capabilities = new Capabilities({ 'webkitgtk:browserOptions': { binary, args: ['--automation'] } });
    this.driver = await WebDriver.createSession(new DeadlineExecutor(url, log), capabilities);
    await this.driver.manage().setTimeouts({ script: 120000 });
    await this.driver.wait(async () => this.driver.executeScript(
      'return document.readyState === "complete" && !!window.vellobar'), 20000, 'the page did not load');
    if (this.options.waitReady !== false) {
      await this.driver.wait(async () => this.driver.executeScript('return document.body?.dataset.ready === "true"'),
        20000, 'the home screen was not drawn (body[data-ready] missing)');
    }
    return this;
  }

  async stop() {
    // A window that has hung answers no quit either: the test has failed by
    // then, and its error must be printed before ctest's limit ends the file.
    let timer;
    const quit = this.driver?.quit().catch(() => { /* the window may be closed already */ });
    await Promise.race([quit, new Promise((resolve) => { timer = setTimeout(resolve, QUIT_DEADLINE); })]);
    clearTimeout(timer);
    this.service?.kill();
    if (this.ownRoot && !this.options.keep) fs.rmSync(this.folders.root, { recursive: true, force: true });
  }

  // --- files of the run ---
  writeConfig(config) {
    fs.mkdirSync(this.folders.appConfig, { recursive: true });
    fs.writeFileSync(this.configPath, typeof config === 'string' ? config : JSON.stringify(config));
  }

  readConfig() {
    return fs.existsSync(this.configPath) ? JSON.parse(fs.readFileSync(this.configPath, 'utf8')) : null;
  }

  // The answers the next file dialogs give, in order: a path or null.
  setDialogs(answers) {
    fs.writeFileSync(this.dialogFile, JSON.stringify(answers));
  }

  // Every file dialog the page asked for: {kind: "open" | "save", options}.
  dialogLog() {
    const file = `${this.dialogFile}.log`;
    if (!fs.existsSync(file)) return [];
    return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  file(name) {
    return path.join(this.folders.root, name);
  }

  pageFolders() {
    return fs.readdirSync(this.folders.temp).filter((name) => name.startsWith('vellobar-'));
  }

  // --- finding ---
  async script(body, ...args) {
    return this.driver.executeScript(`${PAGE_HELPERS}${NAME_PARAM}${body}`, ...args);
  }

  // Every shown element of the role whose accessible name matches (a text, a
  // RegExp, or null for any), inside `within` (an element) or the page.
  async allByRole(role, name = null, within = null) {
    return this.script('return byRole(arguments[2] || document, arguments[0], wanted(arguments[1]));',
      role, nameArg(name), within);
  }

  async byRole(role, name = null, within = null, timeout = 5000) {
    let found = [];
    try {
      await this.driver.wait(async () => (found = await this.allByRole(role, name, within)).length > 0, timeout);
    } catch {
      throw new Error(`no ${role} named ${name instanceof RegExp ? name : JSON.stringify(name)}; shown: ${
        JSON.stringify(await this.roleNames(role))}`);
    }
    return found[0];
  }

  async roleNames(role, within = null) {
    return this.script('return byRole(arguments[1] || document, arguments[0], null).map(accName);', role, within);
  }

  // The innermost shown element whose whole text is `text`.
  async byText(text, within = null, timeout = 5000) {
    let found = [];
    try {
      await this.driver.wait(async () => (found = await this.script(
        'return byText(arguments[1] || document, arguments[0]);', text, within)).length > 0, timeout);
    } catch {
      throw new Error(`no shown element reads ${JSON.stringify(text)}`);
    }
    return found[0];
  }

  async hasText(text, within = null) {
    return (await this.script('return byText(arguments[1] || document, arguments[0]).length;', text, within)) > 0;
  }

  async button(name, within = null) {
    return this.byRole('button', name, within);
  }

  // The topmost open dialog with that title (or any with null).
  async dialog(name = null, timeout = 5000) {
    let found = [];
    try {
      await this.driver.wait(async () => (found = await this.allByRole('dialog', name)).length > 0, timeout);
    } catch {
      throw new Error(`no dialog ${JSON.stringify(name)}; open: ${JSON.stringify(await this.roleNames('dialog'))}`);
    }
    return found[found.length - 1];
  }

  async dialogs() {
    return this.roleNames('dialog');
  }

  // The texts of a message box: its described text.
  async messageText(box) {
    return this.script(`const id = arguments[0].getAttribute('aria-describedby');
      return norm(id ? document.getElementById(id)?.textContent : arguments[0].textContent);`, box);
  }

  // The message's lines as drawn (innerText follows the CSS white-space rule).
  async messageLines(box) {
    return this.driver.executeScript(`const id = arguments[0].getAttribute('aria-describedby');
      return (id ? document.getElementById(id) : arguments[0]).innerText.split('\\n');`, box);
  }

  async text(el) {
    return this.script('return norm(textOf(arguments[0]));', el);
  }

  async attr(el, name) {
    return this.driver.executeScript('return arguments[0].getAttribute(arguments[1]);', el, name);
  }

  async focusedName() {
    return this.script('const el = document.activeElement; return el ? accName(el) : null;');
  }

  // The focused element as a reader announces it: "button Scan".
  async focused() {
    return this.script('const el = document.activeElement; return el ? `${roleOf(el)} ${accName(el)}` : null;');
  }

  async isFocused(el) {
    return this.driver.executeScript('return document.activeElement === arguments[0];', el);
  }

  // The names of the option rows of a list box.
  async rowNames(list) {
    return this.script(`return [...arguments[0].querySelectorAll('[role=option]')].filter(shown).map(accName);`, list);
  }

  async selectedOption(list) {
    return this.script(`const row = arguments[0].querySelector('[role=option][aria-selected=true]');
      return row ? accName(row) : null;`, list);
  }

  // Opens a combo and picks the option of that name from its drop-down.
  async choose(combo, option) {
    await this.click(combo);
    await this.wait(async () => (await this.attr(combo, 'aria-expanded')) === 'true', 3000, 'the drop-down did not open');
    const list = await this.driver.executeScript(
      'return document.getElementById(arguments[0].getAttribute("aria-controls"));', combo);
    if (!list) throw new Error('the open combo names no drop-down (aria-controls)');
    await this.click(await this.byRole('option', option, list));
  }

  // --- acting ---
  async click(el) {
    await el.click();
  }

  async rightClick(el) {
    await this.driver.actions().contextClick(el).perform();
  }

  // Keys to the focused element; `Key.SHIFT` and the like stay pressed until the end.
  async press(...keys) {
    const modifiers = keys.filter((k) => [Key.SHIFT, Key.CONTROL, Key.ALT, Key.META].includes(k));
    const others = keys.filter((k) => !modifiers.includes(k));
    let chain = this.driver.actions();
    for (const m of modifiers) chain = chain.keyDown(m);
    for (const k of others) chain = chain.keyDown(k).keyUp(k);
    for (const m of modifiers.reverse()) chain = chain.keyUp(m);
    await chain.perform();
  }

  async type(el, text) {
    await el.sendKeys(text);
  }

  async clear(el) {
    await this.driver.executeScript('arguments[0].select();', el);
    await el.sendKeys(Key.BACK_SPACE);
  }

  async value(el) {
    return this.driver.executeScript('return arguments[0].value;', el);
  }

  async wait(condition, timeout = 5000, message = undefined) {
    return this.driver.wait(condition, timeout, message);
  }

  async shot(name) {
    fs.mkdirSync(screenshotFolder, { recursive: true });
    // Let a just-opened dialog or menu finish drawing.
    await sleep(150);
    const png = await this.driver.takeScreenshot();
    fs.writeFileSync(path.join(screenshotFolder, `${name}.png`), Buffer.from(png, 'base64'));
  }
}

// Starts the program. options: lang (LANG, default de_DE.UTF-8), language
// (LANGUAGE), config (object or text for config.json), dialogs (answers of
// the file dialogs), dark (GTK's dark theme), binary, root (reuse folders),
// keep (leave the folders), waitReady (false: do not wait for the home screen),
// env (further environment variables of the program).
async function startApp(options = {}) {
  const app = new App(options);
  try {
    return await app.start();
  } catch (error) {
    await app.stop();
    throw error;
  }
}

// The last lines the driver and the program (its child) wrote, for the
// report of a command that never answered.
function outputTail(child, keep = 60) {
  const lines = [];
  for (const stream of [child.stdout, child.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', (text) => {
      lines.push(...text.split('\n').filter(Boolean));
      lines.splice(0, Math.max(0, lines.length - keep));
    });
  }
  return () => lines.join('\n');
}

// No WebDriver command of these tests takes minutes (scripts stop at the
// script timeout), so one that has not answered by then has hung: it fails
// naming the command, with what the program last wrote, rather than holding
// the whole file until ctest's limit.
const COMMAND_DEADLINE = 150000;
const QUIT_DEADLINE = 20000;

class DeadlineExecutor extends http.Executor {
  constructor(url, log) {
    super(new http.HttpClient(url));
    this.log = log;
  }

  async execute(command) {
    let timer;
    const deadline = new Promise((_, reject) => {
      timer = setTimeout(() => reject(Object.assign(new Error(`WebDriver command ${command.getName()} did not answer within ${
        COMMAND_DEADLINE / 1000} s; the program last wrote:\n${this.log()}`), { hung: true })), COMMAND_DEADLINE);
    });
    try {
      return await Promise.race([super.execute(command), deadline]);
    } finally {
      clearTimeout(timer);
    }
  }
}

// Starts WebKitWebDriver on a free loopback port and waits until it answers.
async function startDriverService(env) {
  const port = await freePort();
  const service = spawn(webdriverBinary, [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const log = outputTail(service);
  const url = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt++) {
    try {
      await fetch(`${url}/status`);
      return { service, url, log };
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(50);
    }
  }
}

// Waits until the window is gone: the session then stops answering.
async function windowClosed(app, timeout = 10000) {
  await waitFor(app, 'the window is closed', async () => {
    try {
      await app.driver.getTitle();
      return false;
    } catch {
      return true;
    }
  }, timeout);
}

// Waits until `check` answers true; fails naming `what` and the last answer.
// A check that throws counts as not yet: the window may redraw what it just
// found (a device's capabilities arriving replace the fields), which makes
// the element stale between finding and reading it.
async function waitFor(app, what, check, timeout = 10000) {
  let last;
  try {
    await app.wait(async () => {
      try {
        last = await check();
      } catch (error) {
        last = `threw: ${error.message}`;
        // A command that never answered would never answer the next try
        // either; each would hold the file for the whole deadline again.
        if (error.hung) throw error;
        return false;
      }
      return last === true;
    }, timeout);
  } catch {
    assert.fail(`${what} (last seen: ${JSON.stringify(last)})`);
  }
}

// The stored configuration once `check` holds for it.
async function storedConfig(app, what, check = () => true) {
  let config = null;
  await waitFor(app, what, async () => {
    try {
      config = app.readConfig();
    } catch {
      return false; // caught between write and rename
    }
    return config !== null && Boolean(check(config));
  });
  return config;
}

// The names in the protected secrets file beside config.json (the values are
// sealed; the names are what the front end writes and deletes).
function secretNames(app) {
  const file = path.join(app.folders.appConfig, 'secrets.json');
  return fs.existsSync(file) ? Object.keys(JSON.parse(fs.readFileSync(file, 'utf8'))).sort() : [];
}

module.exports = {
  startApp, App, Key, Origin, sleep, screenshotFolder, realBinary, makeFolders, freePort, startDriverService, waitFor, windowClosed, storedConfig, secretNames,
};
