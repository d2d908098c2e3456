// The text recognition workers' lifecycle: started as a scan begins, fed
// the pages as they arrive, following the profile while the viewer holds
// pages, taken by the save, and ended when the pages are left. The workers
// themselves live in ocr.js, behind window.VellobarOCR, which is looked up
// at each use: a test may stand in for it.
import { prof } from './state.js';
import { V } from './viewer_state.js';
import { t } from './texts.js';
import { invoke, assetUrl } from './bridge.js';
import { isOcr } from './profile.js';
import {
  liveEntries, pagesOf, saveItem, recognizePages, OCR_MAX_DIM, DEFAULT_OCR_LANGS, keepOcr,
} from './save_model.js';
import { recognitionAhead } from './ocr_ahead.js';

// The classic script reaches the host only through the bridge: it is handed
// the two things it asks of the host, the language folder and its address.
export function connectOcr() {
  globalThis.VellobarOCR?.connect?.({ ocrLangs: () => invoke('ocr_langs', {}), assetUrl });
}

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
export function followOcr() {
  if (!V.inViewer) return;
  const p = prof();
  if (keepOcr(p, true)) {
    warmOcr(p);
    ocrAhead(p, pagesOf(liveEntries(V.pages)));
  } else endOcr();
}

// The save's recognition of its pages, taking each page's text recognised
// ahead, or the job still running for it.
export async function recognizeAll(pages, p, bar, stopped) {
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

