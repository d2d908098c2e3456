// The entry module: start-up, the language of the page, the page-wide keys,
// the update prompt, and the wiring: which module answers each event that
// screens and flows name (consequences.js), connected once at start.
import { S, saveCfg } from './js/state.js';
import { t, errText, setLang } from './js/texts.js';
import { icon } from './js/icons.js';
import { pop } from './js/pop.js';
import { menuOpen, menuKey } from './js/menu.js';
import { modals, dialogKey, msgBox, progress, tabRound, isTab } from './js/dialogs.js';
import { clock } from './js/clock.js';
import { invoke, appVersion } from './js/bridge.js';
import { defaultProfiles, migrate, visibleProfiles } from './js/profile.js';
import { startLang } from './js/start.js';
import { wire } from './js/consequences.js';
import { build, refresh, paginate, subCancel, subOpen } from './js/settings.js';
import { bindProfiles, renderProfiles, placeNotch } from './js/profiles_view.js';
import { bindDevices, renderDevHeader, searchDevices } from './js/devices.js';
import { langDialog } from './js/ocr_langs.js';
import { destListDialog } from './js/destinations.js';
import {
  renderPages, buildZoom, layoutStage, updateFooter, viewerKey, delSel, addSep, showHome,
} from './js/viewer.js';
import { buildAdjust } from './js/adjust.js';
import { connectOcr, followOcr } from './js/ocr_flow.js';
import { confirmDiscard, discard, quit } from './js/leave_flow.js';
import { saveScan } from './js/save_flow.js';
import { scan } from './js/scan_flow.js';

const $ = (id) => document.getElementById(id);
const UPDATE_DELAY_MS = 3000;

export function translate() {
  document.documentElement.lang = S.lang;
  for (const el of document.querySelectorAll('[data-t]')) el.textContent = t(el.dataset.t);
  for (const el of document.querySelectorAll('[data-tt]')) {
    const text = t(el.dataset.tt);
    el.title = text;
    if (el.dataset.icon !== undefined) el.setAttribute('aria-label', text);
  }
  renderDevHeader();
  renderProfiles();
  buildZoom();
  build();
  // The viewer's cells carry texts of the language too (names, size text).
  renderPages();
}

wire({
  save: saveCfg,
  refresh,
  profiles: renderProfiles,
  pages: renderPages,
  ocr: followOcr,
  footer: updateFooter,
  adjust: () => buildAdjust(),
  language: () => {
    setLang(S.lang);
    translate();
  },
  openOcrLangs: langDialog,
  openDestinations: destListDialog,
});
connectOcr();

async function checkUpdate() {
  let version;
  try {
    version = await invoke('update_check', {});
  } catch (error) {
    // No network or no release server is no reason to disturb the start.
    console.error('update_check', error);
    return;
  }
  if (!version) return;
  const answer = await msgBox(t('update_ask', { v: version }), 'info',
    [[t('update_now'), 'go', true], [t('update_later'), null]]);
  if (answer !== 'go') return;
  const bar = progress(t('update_loading'));
  bar.noCancel();
  try {
    await invoke('update_install', {});
  } catch (error) {
    bar.close();
    await msgBox(errText(error), 'error');
  }
}

const fromInput = (target) => !!target?.closest?.('input, textarea, .combo, #right');

function pageKey(ev) {
  if (menuOpen()) {
    menuKey(ev);
    ev.preventDefault();
    return;
  }
  if (modals.length) {
    dialogKey(ev);
    return;
  }
  // Tab past either end of the page goes round instead of out of the web
  // view, where the window would park the focus on nothing; an open
  // sub-dialog keeps it among its own fields, as a dialog does.
  if (isTab(ev) && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
    const sub = subOpen() ? $('sub') : null;
    if (tabRound(sub || document.body, ev, !!sub)) return;
  }
  if (ev.key === 'Escape' && subCancel()) {
    ev.preventDefault();
    return;
  }
  if (!S.viewerShown || S.busy || fromInput(ev.target)) return;
  if (viewerKey(ev)) ev.preventDefault();
}

function bindPage() {
  document.addEventListener('keydown', pageKey);
  // Our own menus replace the web view's; inputs keep theirs (cut, copy, paste).
  document.addEventListener('contextmenu', (ev) => {
    if (!ev.target?.closest?.('input, textarea')) ev.preventDefault();
  });
  window.addEventListener('resize', () => {
    pop.close();
    placeNotch();
    paginate();
    layoutStage();
  });
  $('scanBtn').addEventListener('click', () => scan());
  $('morePages').addEventListener('click', () => scan());
  $('delPage').addEventListener('click', () => delSel());
  $('addSep').addEventListener('click', () => addSep());
  $('saveBtn').addEventListener('click', () => saveScan(false));
  $('saveBackBtn').addEventListener('click', () => saveScan(true));
  $('backBtn').addEventListener('click', async () => {
    if (await confirmDiscard()) await discard();
  });
  $('quitBtn').addEventListener('click', quit);
  $('quitBtn2').addEventListener('click', quit);
  bindProfiles();
  bindDevices();
}

async function answerOr(cmd, fallback) {
  try {
    return await invoke(cmd, {});
  } catch (error) {
    console.error(cmd, error);
    return fallback;
  }
}

async function start() {
  for (const el of document.querySelectorAll('[data-icon]')) el.replaceChildren(icon(el.dataset.icon));
  $('brandIcon').replaceChildren(icon('scanner'));
  $('gearIcon').replaceChildren(icon('gear'));

  // The queries do not depend on each other: they are all asked at once, so
  // their round trips overlap, and their answers are taken in the order below.
  const configAnswer = answerOr('load_config', null);
  const folderAnswer = answerOr('default_folder', '');
  const ocrAnswer = answerOr('ocr_langs', null);
  const versionAnswer = appVersion().catch(() => '');
  const fontLoaded = document.fonts.load('15px "Vellobar Sans"');
  fontLoaded.catch(() => {});

  const stored = await configAnswer;
  S.cfg = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  const cfg = S.cfg;
  S.lang = startLang(cfg.lang, navigator.language);
  setLang(S.lang);
  if (!Array.isArray(cfg.manual)) cfg.manual = [];
  if (!Array.isArray(cfg.profiles) || cfg.profiles.length === 0) cfg.profiles = defaultProfiles();
  cfg.profiles = cfg.profiles.map(migrate);
  if (visibleProfiles(cfg).length === 0) cfg.profiles[0].hidden = false;
  if (cfg.tab === undefined || cfg.tab === null) cfg.tab = 'scan';
  cfg.defaultFolder = await folderAnswer;
  S.ocrInfo = await ocrAnswer;
  S.version = await versionAnswer;
  try {
    await fontLoaded;
  } catch {
    // The fall-back fonts stay in use.
  }
  bindPage();
  translate();
  showHome();
  $('scanBtn').focus();
  searchDevices();
  clock.setTimeout(checkUpdate, UPDATE_DELAY_MS);
  document.body.dataset.ready = 'true';
}

start().catch((error) => console.error('start', error));
