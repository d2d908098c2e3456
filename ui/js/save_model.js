// The arithmetic of a save, apart from the screen: which pages and settings go
// into the save request, how "ask" is answered, the name from the save-as
// dialog, the OCR runners, and the texts of the status line and the report.
// No DOM and no bridge: the flow hands in what talks to the host.
import { t } from './texts.js';
import { EXT, fileName, isOcr } from './profile.js';

export const OCR_MAX_DIM = 4200;
export const DEFAULT_OCR_LANGS = 'deu+eng';

const two = (n) => String(n).padStart(2, '0');

// The entries of the page list that are saved: separators and the pages not
// marked for deletion, in list order.
export const liveEntries = (pages) => (pages || []).filter((e) => e && (e.sep || !e.del));
export const pagesOf = (list) => list.filter((e) => !e.sep);

export const enabledDests = (p) => (Array.isArray(p.destinations) ? p.destinations : []).filter((d) => d && d.enabled);

export const timeStamp = (date) => `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;

// Types that write one file per part; the image types (JPEG, PNG, BMP and
// any other value, which is written as JPEG) write one per page.
const PER_PART_TYPES = new Set(['pdf', 'pdf_ocr', 'tiff', 'txt', 'rtf', 'docx']);

// Whether the save can only write one file: a single document (no split and
// no separator) that is one part, or one page after joining duplex pairs.
export function singleFile(p, list) {
  if ((p.split || 'none') !== 'none' || list.some((e) => e.sep)) return false;
  const pages = pagesOf(list).length;
  const written = p.merge_duplex ? Math.ceil(pages / 2) : pages;
  const perPage = !PER_PART_TYPES.has(p.file_type) || !!p.separate_pages;
  return !perPage || written === 1;
}

// "ask" has been answered by the save-as dialog for the one name it showed.
// Only when that name is the only file written may it replace an existing
// file; JPEG, PNG and BMP (and separate files per page) number their files,
// and those numbered names were never confirmed, so they must not overwrite
// anything either.
export function onExists(p, list) {
  if (p.on_exists !== 'ask') return p.on_exists;
  return singleFile(p, list) ? 'overwrite' : 'counter';
}

// The chosen path without a final extension; a dot inside a folder name or a
// name without a dot is kept.
export const stripExt = (path) => String(path).replace(/\.[^./\\]+$/, '');

export function saveDialogOptions(p, defaultFolder, base) {
  const ext = EXT[p.file_type] || String(p.file_type);
  const folder = String(p.folder || defaultFolder || '').replace(/[/\\]$/, '');
  return {
    defaultPath: `${folder}/${base}.${ext}`,
    filters: [{ name: ext.toUpperCase(), extensions: [ext] }],
  };
}

export function saveItem(e) {
  if (e.sep) return { id: 0 };
  return { id: e.id, rot: e.rot ?? 0, crop: e.crop ?? null, adj: e.adj ?? [0, 0] };
}

// list: the live entries; ocr: null or one entry per page of list.
export function saveRequest({ list, profile, now, path = null, ocr = null, device = '' }) {
  return {
    pages: list.map(saveItem),
    profile: { ...profile, on_exists: onExists(profile, list), destinations: enabledDests(profile) },
    name: fileName(profile, now),
    stamp: timeStamp(now),
    path: path ?? null,
    ocr: ocr ?? null,
    device: device ?? '',
  };
}

const failureText = (error) => (error && typeof error === 'object' && 'message' in error ? error.message : String(error));

// Recognises the pages with `parallel` runners that share the next-page
// counter; the results keep the page order and a failed page keeps null.
// source(page) answers the page image, recognize(image, onProgress) its text;
// show(i, n, fraction) is told the title's page and the bar after each page
// (and within the page when there is only one). known(page) answers the
// page's result or running job when it was recognised ahead, which is taken
// instead (and recognised afresh should it fail); keep(page, result) is told
// every page recognised here. Rejects with "err.ocr:" when every page failed;
// answers null when stopped.
export async function recognizePages(pages, {
  parallel, source, recognize, stopped = () => false, show = () => {}, log = console.error,
  known = () => undefined, keep = () => {},
}) {
  const n = pages.length;
  const ocr = pages.map(() => null);
  let next = 0;
  let done = 0;
  let failed = false;
  let first;
  show(1, n, 0);
  const onProgress = n === 1
    ? (report) => {
      if (report && report.status === 'recognizing text' && Number.isFinite(report.progress)) show(1, n, report.progress);
    }
    : undefined;
  const count = Math.max(1, Math.min(Number(parallel) || 1, n));
  // A page's image is asked for one round ahead, so the back end makes it
  // while the pages before it are recognised; at most two rounds are held.
  const images = new Map();
  const ask = (i, ahead = false) => {
    if (i >= n || images.has(i) || (ahead && known(pages[i]))) return;
    const image = Promise.resolve().then(() => source(pages[i]));
    image.catch(() => {});
    images.set(i, image);
  };
  async function fresh(i) {
    ask(i);
    const image = images.get(i);
    images.delete(i);
    try {
      ocr[i] = await recognize(await image, onProgress);
      keep(pages[i], ocr[i]);
    } catch (error) {
      log('ocr page', i + 1, error);
      if (!failed) {
        failed = true;
        first = error;
      }
    }
  }
  async function runner() {
    while (next < n && !stopped()) {
      const i = next++;
      ask(i, true);
      ask(i + count, true);
      const early = await Promise.resolve(known(pages[i])).catch(() => null);
      if (early) ocr[i] = early;
      else await fresh(i);
      done += 1;
      show(Math.min(done + 1, n), n, done / n);
    }
  }
  await Promise.all(Array.from({ length: count }, runner));
  if (stopped()) return null;
  if (failed && ocr.every((r) => r === null)) throw `err.ocr:${failureText(first)}`;
  return ocr;
}

// After a save the recognition workers are kept only while the viewer still
// shows the pages under a profile that needs them: the pages may be saved again.
export const keepOcr = (p, inViewer) => !!(inViewer && p && isOcr(p));

const lastPart = (path) => String(path).split(/[/\\]/).pop();

export const fileNames = (files) => (files || []).map(lastPart).join(', ');

// The folder of the first written file; null when nothing was written (every
// page was dropped as a barcode separator), which shows no folder link.
export function folderOf(files) {
  if (!files || !files.length) return null;
  const first = String(files[0]);
  const at = Math.max(first.lastIndexOf('/'), first.lastIndexOf('\\'));
  return at < 0 ? '' : first.slice(0, at);
}

export function outcome(report) {
  if (!report || !report.ok) return t('sent_err');
  const ids = (report.items || []).map((it) => it?.document_id).filter((id) => id != null);
  return ids.length ? t('sent_doc', { id: ids.join(', ') }) : t('sent_ok');
}

export const typeText = (d) => t(`dt_${d?.type}`);

export function statusLine(files, dests, sent) {
  const parts = [t('saved', { f: fileNames(files) })];
  dests.forEach((d, k) => parts.push(`${typeText(d)}: ${outcome(sent?.[k])}`));
  return parts.join(' · ');
}

export const anyFailed = (dests, sent) => dests.some((d, k) => !sent?.[k]?.ok);

// label(d) is the destination's one-line label; errText turns a failure's
// error string into its text.
export function reportText(files, dests, sent, label, errText) {
  const r = dests.map((d, k) => {
    const report = sent?.[k];
    return `${label(d)}:\n${report?.ok ? outcome(report) : errText(report?.error ?? '')}`;
  }).join('\n\n');
  return t('save_report', { f: fileNames(files), r });
}
