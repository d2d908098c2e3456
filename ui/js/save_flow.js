// The save flow: the viewer's pages through the save-as dialog and the text
// recognition into the `save` command, with a progress dialog while it runs
// and the delivery report when it has answered. Bound to Save, Save & Back,
// and called by the scan when the profile shows no viewer.
import { S, prof, ui } from './state.js';
import { t, errText } from './texts.js';
import { clock } from './clock.js';
import { msgBox, progress } from './dialogs.js';
import { status } from './status.js';
import { invoke, listen, saveDialog } from './bridge.js';
import { fileName, isOcr } from './profile.js';
import { current } from './devices.js';
import { V, markSaved } from './viewer.js';
import {
  liveEntries, pagesOf, saveItem, enabledDests, stripExt, saveDialogOptions, saveRequest, recognizePages,
  folderOf, statusLine, anyFailed, reportText, typeText, OCR_MAX_DIM, DEFAULT_OCR_LANGS, keepOcr,
} from './save_model.js';
import { recognitionAhead } from './ocr_ahead.js';

const CANCELLED = Symbol('cancelled');

// The recognition workers are started as a scan begins under a profile
// whose file needs text recognition, so their models are loaded while the
// pages come in and are checked, and Save finds them ready. Each holds its
// own engine and models, so they end when the pages are left.
export function warmOcr(p) {
  if (!p || !isOcr(p)) return;
  Promise.resolve().then(() => globalThis.VellobarOCR?.warm?.(p.ocr_langs || DEFAULT_OCR_LANGS)).catch(() => {});
}

const sourceOf = (pg) => invoke('ocr_source', { ...saveItem(pg), maxDim: OCR_MAX_DIM });

const early = recognitionAhead({
  source: sourceOf,
  recognize: (image, langs) => globalThis.VellobarOCR.recognize(image, langs),
  parallel: () => globalThis.VellobarOCR?.parallel ?? 1,
});

// The pages of a scan are recognised as they arrive when the profile's file
// needs text, so that Save mostly finds their text done.
export function ocrAhead(p, pages) {
  if (!p || !isOcr(p) || !globalThis.VellobarOCR) return;
  early.ahead(pages, p.ocr_langs || DEFAULT_OCR_LANGS);
}

// forget: the pages are gone, and with them their recognised text.
export function endOcr(forget = false) {
  if (forget) early.forget();
  else early.hold();
  Promise.resolve().then(() => globalThis.VellobarOCR?.terminate?.()).catch(() => {});
}

// While the viewer holds pages, the workers follow the profile: a file type
// that comes to need text recognition (or new languages) starts them, so the
// next save finds them warm; one that no longer needs it ends them.
ui.followOcr = () => {
  if (!V.inViewer) return;
  const p = prof();
  if (keepOcr(p, true)) {
    warmOcr(p);
    ocrAhead(p, pagesOf(liveEntries(V.pages)));
  } else endOcr();
};

// The destinations editor's label when it is there; the type's text else.
let labelOf = null;
async function destLabelFn() {
  if (!labelOf) {
    try {
      const mod = await import('./dest_model.js');
      labelOf = typeof mod.destLabel === 'function' ? mod.destLabel : typeText;
    } catch {
      labelOf = typeText;
    }
  }
  return labelOf;
}

async function recognizeAll(pages, p, bar, stopped) {
  const engine = globalThis.VellobarOCR;
  if (!engine) throw 'err.ocr:tesseract.js konnte nicht geladen werden';
  const langs = p.ocr_langs || DEFAULT_OCR_LANGS;
  // The pages not started ahead are the save's own from here.
  early.hold();
  return recognizePages(pages, {
    parallel: engine.parallel,
    source: sourceOf,
    recognize: (image, onProgress) => engine.recognize(image, langs, onProgress),
    known: (pg) => early.known(pg, langs),
    keep: (pg, result) => early.keep(pg, langs, result),
    stopped,
    show: (i, n, fraction) => {
      bar.title(t('ocr_page', { i, n }));
      bar.value(fraction);
    },
  });
}

function showStatus(files, dests, sent) {
  const folder = folderOf(files);
  const link = folder === null ? undefined : {
    label: t('open_folder'),
    run: () => invoke('open_path', { path: folder }).catch((error) => console.error('open_path', error)),
  };
  status(statusLine(files, dests, sent), link);
}

export async function saveScan(back) {
  if (S.busy) return;
  const p = prof();
  if (!p) return;
  const list = liveEntries(V.pages);
  const pages = pagesOf(list);
  if (!pages.length) {
    await msgBox(t('all_deleted'), 'info');
    return;
  }
  const now = new Date(clock.now());
  let path = null;
  if (p.on_exists === 'ask') {
    let chosen;
    try {
      chosen = await saveDialog(saveDialogOptions(p, S.cfg.defaultFolder, fileName(p, now)));
    } catch (error) {
      await msgBox(errText(error), 'error');
      return;
    }
    if (!chosen) return;
    path = stripExt(chosen);
  }

  S.busy = true;
  ui.refresh();
  let stop = false;
  const bar = progress(t('preparing_save'), () => {
    stop = true;
    bar.noCancel();
  });
  const ocrNeeded = isOcr(p);
  if (!ocrNeeded) bar.noCancel();
  let done = false;
  try {
    let ocr = null;
    if (ocrNeeded) {
      ocr = await recognizeAll(pages, p, bar, () => stop);
      if (ocr === null) throw CANCELLED;
      bar.title(t('preparing_save'));
      bar.value(null);
    }
    bar.noCancel();

    const dests = enabledDests(p);
    const unlisten = await listen('save-dest', (ev) => {
      const k = Number(ev?.payload);
      if (!Number.isInteger(k) || k < 0 || k >= dests.length) return;
      bar.title(t('sending_to', { d: typeText(dests[k]), i: k + 1, n: dests.length }));
    });
    let result;
    try {
      result = await invoke('save', saveRequest({ list, profile: p, now, path, ocr, device: current()?.name ?? '' }));
    } finally {
      unlisten();
    }
    if (!keepOcr(p, !back && V.inViewer)) endOcr();
    markSaved();
    bar.close();
    S.busy = false;
    done = true;
    ui.refresh();

    const files = Array.isArray(result?.files) ? result.files : [];
    const sent = Array.isArray(result?.sent) ? result.sent : [];
    // With back the viewer is left below; its status line would vanish with
    // it, so the line is shown on the home screen afterwards.
    if (!back) showStatus(files, dests, sent);
    if (anyFailed(dests, sent)) await msgBox(reportText(files, dests, sent, await destLabelFn(), errText), 'error');
    if (back) {
      await ui.discard();
      showStatus(files, dests, sent);
    }
  } catch (error) {
    if (!done) {
      bar.close();
      S.busy = false;
      ui.refresh();
      if (error === CANCELLED) status(t('save_cancelled'));
      else await msgBox(errText(error), 'error');
    } else {
      console.error('after save', error);
    }
  } finally {
    S.busy = false;
    ui.refresh();
  }
}

ui.save = saveScan;
