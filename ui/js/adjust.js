// The adjust pane of the viewer: rotation, crop and exposure of the selected
// pages, and the destination fields of the current profile. It edits viewer
// entries, not the profile.
import { S } from './state.js';
import { V, curPage, selected, edited, refreshThumb } from './viewer_state.js';
import { t } from './texts.js';
import { h, ib } from './dom.js';
import { checkbox, slider } from './controls.js';
import { clock } from './clock.js';
import { field, addBind, refresh } from './settings.js';
import { isPage } from './viewer_math.js';
import { rotate, applyCrop, resetCrop, splitPage, cropBoxReady, renderPages } from './viewer.js';

export const RERENDER_MS = 120;

// Pages whose exposure the sliders change: the selected pages, except those
// scanned in a one-bit mode, which have no exposure to change.
export const targets = () => selected().filter((e) => isPage(e) && !e.mono);

let timer = null;
let waiting = [];

// Slider moves come in bursts; the thumbnails are rendered once the user pauses.
function rerender(list) {
  for (const e of list) edited(e);
  waiting = list;
  if (timer !== null) clock.clearTimeout(timer);
  timer = clock.setTimeout(async () => {
    timer = null;
    const now = waiting;
    waiting = [];
    await Promise.all(now.map(refreshThumb));
    renderPages();
  }, RERENDER_MS);
}

const noPage = () => S.busy || !curPage();

let seq = 0;

export function buildAdjust(paneEl = document.getElementById('adjust')) {
  if (!paneEl) return () => {};
  const rotL = ib('rotL', t('rot_l'), () => rotate(-90), 'big');
  const rotR = ib('rotR', t('rot_r'), () => rotate(90), 'big');
  const crop = ib('crop', t('crop'), () => applyCrop(), 'big');
  const cropReset = ib('cropReset', t('crop_reset'), () => resetCrop(), 'big');
  const split = ib('split', t('split_img'), () => splitPage(), 'big');
  const column = (key, ...buttons) => h('.field', {}, h('.flabel', { text: t(key) }), h('.adjbtns', {}, buttons));

  const auto = checkbox({
    label: () => t('auto_exposure'),
    get: () => !curPage()?.exp,
    set: (on) => {
      const list = targets();
      for (const e of list) {
        e.exp = !on;
        if (on) e.adj = [0, 0];
      }
      refresh();
      rerender(list);
    },
    dis: () => noPage() || !!curPage()?.mono,
  });
  const exposureSlider = (k, key, icons) => {
    const id = `adj${++seq}`;
    const s = slider({
      min: -100, max: 100, step: 1, icons, labelledBy: id,
      get: () => curPage()?.adj?.[k] ?? 0,
      set: (v) => {
        const list = targets();
        for (const e of list) {
          const adj = [...(e.adj || [0, 0])];
          adj[k] = v;
          e.adj = adj;
        }
        if (list.length) V.dirty = true;
        refresh();
        rerender(list);
      },
      dis: () => noPage() || !!curPage()?.mono || !curPage()?.exp,
    });
    return { s, el: h('.field.full', {}, h('.flabel', { id, text: t(key) }), s.el) };
  };
  const bright = exposureSlider(0, 'brightness', ['sunS', 'sunL']);
  const contrast = exposureSlider(1, 'contrast', ['conS', 'conL']);

  // The first card has no title: its two columns carry their own headings.
  const card = (titleKey, ...children) => h('.card', {},
    titleKey ? h('.ctitle', { role: 'heading', 'aria-level': 2, text: t(titleKey) }) : null, h('.cardgrid', {}, children));
  paneEl.replaceChildren(
    card(null, column('rotate', rotL, rotR), column('crop_card', crop, cropReset, split)),
    card('exposure_v', h('.field.full', {}, auto.el), bright.el, contrast.el),
    card('sec_dest', field('file_type'), field('send_to_plus'), field('ocr_langs')),
  );

  function upd() {
    const none = noPage();
    rotL.disabled = none;
    rotR.disabled = none;
    crop.disabled = none || !cropBoxReady();
    cropReset.disabled = none || !curPage()?.crop;
    split.disabled = none;
    auto.upd();
    bright.s.upd();
    contrast.s.upd();
  }
  addBind(upd);
  upd();
  return upd;
}
