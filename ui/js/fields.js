// The settings of a scan shortcut as one declarative table. The settings
// editor builds every control from `F` alone; nothing else knows a single
// field. Pure data and functions (no page, no bridge), so tests import it.
//
// Every function of an entry takes the profile and an environment `e`:
//   e.caps     capabilities of the current device, or null while none is known
//   e.ocrInfo  the last answer of ocr_langs, or null
//   e.pending  the pending secrets of the open sub-dialog (Map ref -> text|null)
//   e.now      the moment summaries and previews are drawn for (a Date)
//   e.openOcrLangs, e.openDestinations  dialogs a field opens
// `off` takes the option's value first. A custom `set` that returns false
// changed nothing, so nothing is saved.
import { t, getLang } from './texts.js';
import {
  PROFILE, STAMP, PDFSEC, DEF, PAGE_SIZES, FILE_TYPES, EXT,
  fileName, stampText, noBack, isOcr, isMono, isPdf, noStamp, noBc, splitSum,
  getK, setK, clone, secretRefs,
} from './profile.js';

const NOENV = Object.freeze({});

// Options whose texts are text keys: [value, key] pairs, key defaulting to the value.
const keyed = (...pairs) => () => pairs.map(([v, k]) => [v, t(k ?? v)]);
const prefixed = (prefix, values) => () => values.map((v) => [v, t(prefix + v)]);

const num = (n) => {
  const s = String(n);
  return getLang() === 'de' ? s.replace('.', ',') : s;
};

const QUALITY_TYPES = ['pdf', 'pdf_ocr', 'jpeg'];
const SEPARATE_TYPES = ['pdf', 'pdf_ocr', 'tiff', 'txt', 'rtf', 'docx'];
const COMPRESSION_TEXT = { lzw: 'lzw', deflate: 'deflate', none: 'uncompressed' };
const BARCODE_FORMATS = [
  ['qr_code', 'QR-Code'], ['data_matrix', 'Data Matrix'], ['pdf_417', 'PDF417'], ['aztec', 'Aztec'],
  ['code_128', 'Code 128'], ['code_39', 'Code 39'], ['code_93', 'Code 93'], ['ean_13', 'EAN-13'],
  ['ean_8', 'EAN-8'], ['upc_a', 'UPC-A'], ['upc_e', 'UPC-E'], ['itf', 'Interleaved 2 of 5'],
  ['codabar', 'Codabar'],
];
const RESOLUTIONS = [75, 100, 150, 200, 300, 600];

const blankOff = (p) => !p.remove_blank && p.split !== 'blank';
const noOwner = (p) => !getK(p, 'pdf_security.owner_password_secret');
const noSec = (p) => !p.pdf_security;

// The device's resolutions when it names any, else the fixed list; the
// profile's own value is always offered so that it shows as chosen.
export function resolutions(p, caps) {
  const list = Array.isArray(caps?.resolutions) && caps.resolutions.length ? caps.resolutions.map(Number) : [...RESOLUTIONS];
  const own = Number(p?.resolution);
  if (Number.isFinite(own) && !list.includes(own)) list.push(own);
  return list.sort((a, b) => a - b);
}

// The installed OCR languages beyond the two the program ships with.
export function extraLangs(ocrInfo) {
  const installed = Array.isArray(ocrInfo?.installed) ? ocrInfo.installed : [];
  return installed.map((l) => l?.code).filter((c) => typeof c === 'string' && c && c !== 'deu' && c !== 'eng');
}

export function formatQualitySum(p) {
  const parts = [];
  if (QUALITY_TYPES.includes(p.file_type)) {
    parts.push(t('sum_quality', { n: p.quality }));
    if (p.chroma === '444') parts.push(t('chroma_444'));
  }
  if (p.file_type === 'tiff') parts.push(t(COMPRESSION_TEXT[p.tiff_compression] || 'lzw'));
  if (p.separate_pages && SEPARATE_TYPES.includes(p.file_type)) parts.push(t('sum_separate'));
  return parts.length ? parts.join(', ') : t('none');
}

export function pdfSecSum(p) {
  if (p.pdfa) return t('sec_pdfa');
  if (!p.pdf_security) return t('none');
  const parts = [];
  if (p.pdf_security.user_password_secret) parts.push(t('sec_open'));
  if (p.pdf_security.owner_password_secret) parts.push(t('sec_perm'));
  return parts.length ? parts.join(', ') : t('pw_none');
}

export function edgesSum(p) {
  const edges = Array.isArray(p.edges) ? p.edges : DEF.edges;
  return edges.some((x) => Number(x) !== 0) ? `${edges.map(num).join(' / ')} mm` : t('disabled');
}

export function xmlSum(p) {
  if (!p.xml_sidecar) return t('disabled');
  const n = Array.isArray(p.xml_fields) ? p.xml_fields.length : 0;
  return n ? `${t('enabled')}, ${t('n_fields', { n })}` : t('enabled');
}

export function destSum(p) {
  const list = Array.isArray(p.destinations) ? p.destinations : [];
  const names = list.filter((d) => d && d.enabled).map((d) => t(`dt_${d.type}`));
  return names.length ? names.join(', ') : t('none');
}

export const fileNameSum = (p, e = NOENV) => `${fileName(p, e.now || new Date())}.${EXT[p.file_type] || p.file_type}`;

const stampSum = (p, e = NOENV) => (p.stamp ? stampText(p.stamp, e.now || new Date()) || t('enabled') : t('disabled'));

// Printable ASCII only: the PDF standard security handler pads and hashes
// passwords byte by byte.
const PRINTABLE = /^[\x20-\x7e]*$/;

// The check of the PDF-security sub-dialog. Only typed texts are checked; a
// pending deletion carries no password.
export function pdfSecCheck(p, pending) {
  for (const v of pending?.values?.() ?? []) {
    if (typeof v === 'string' && !PRINTABLE.test(v)) return 'err.pdf_password_chars';
  }
  if (p.pdf_security && !p.pdf_security.user_password_secret && !p.pdf_security.owner_password_secret) {
    return 'err.pdf_password_missing';
  }
  return null;
}

// Writes a field's value at its path. A missing record that the profile
// always has (pdf_info, barcode, edges) is laid down from the defaults; a
// record that is switched off (stamp, pdf_security) is not created by one of
// its fields, so nothing is written then.
export function writeK(p, path, v) {
  const parts = String(path).split('.');
  let o = p;
  for (let i = 0; i < parts.length - 1; i++) {
    let next = o[parts[i]];
    if (next === null || typeof next !== 'object') {
      const dflt = getK(PROFILE, parts.slice(0, i + 1).join('.'));
      if (dflt === null || typeof dflt !== 'object') return false;
      next = o[parts[i]] = clone(dflt);
    }
    o = next;
  }
  o[parts[parts.length - 1]] = v;
  return true;
}

// The value a field shows: its own mapping, else the profile's value at its
// path, else the default (a field of a record that is switched off).
export function readField(key, p, e = NOENV) {
  const f = F[key];
  if (f.get) return f.get(p, e);
  const path = f.k || key;
  const v = getK(p, path);
  return v === undefined ? getK(DEF, path) : v;
}

// --- Pending secrets of a sub-dialog -------------------------------------
// The profile holds only the reference; typed texts wait in `pending` until
// the sub-dialog is confirmed. Both functions answer whether the profile's
// reference changed (the caller then saves the configuration).

export function pendInput(pending, p, path, sid, text) {
  pending.set(sid, text);
  if (getK(p, path) === sid) return false;
  return setK(p, path, sid);
}

export function pendClear(pending, p, path) {
  const ref = getK(p, path);
  if (!ref) return false;
  pending.set(ref, null);
  return setK(p, path, '');
}

// The secret-store commands that confirm `pending`, in insertion order.
// A copy made with "New profile" shares its source's references: removing
// the copy's password must not delete the secret the source still uses, so
// a deletion is dropped while any profile refers to that reference; the
// copy's own reference is emptied either way.
export function secretOps(pending, profiles) {
  const inUse = new Set((profiles || []).flatMap((p) => secretRefs(p)));
  const ops = [];
  for (const [id, value] of pending) {
    if (!id) continue;
    if (typeof value === 'string') ops.push(['secret_set', { id, value }]);
    else if (!inUse.has(id)) ops.push(['secret_delete', { id }]);
  }
  return ops;
}

// --- Pages of the detailed pane -------------------------------------------
// heights: outer heights (margins included) of the visible field wrappers in
// order; avail: the inner height of the field box. A wrapper taller than the
// box stays alone on its page.
export function pageLayout(heights, avail, page) {
  let y = 0;
  let n = 0;
  const pages = heights.map((hgt) => {
    if (y + hgt > avail && y > 0) {
      n += 1;
      y = 0;
    }
    y += hgt;
    return n;
  });
  const count = n + 1;
  return { pages, count, page: Math.min(Math.max(0, Math.trunc(page) || 0), count - 1) };
}

// --- The field table ------------------------------------------------------

export const F = {
  // Scan
  intent: { type: 'combo', opts: keyed(['Document'], ['Photo']) },
  resolution: { type: 'combo', num: true, opts: (p, e = NOENV) => resolutions(p, e.caps).map((r) => [r, String(r)]) },
  sides: {
    type: 'combo',
    opts: keyed(['simplex'], ['long', 'duplex_long'], ['short', 'duplex_short']),
    off: (v, p, e = NOENV) => v !== 'simplex' && !!e.caps && !e.caps.duplex,
  },
  source: {
    type: 'combo',
    opts: keyed(['Feeder'], ['Platen']),
    off: (v, p, e = NOENV) => !!e.caps && Array.isArray(e.caps.sources) && !e.caps.sources.includes(v),
  },
  page_size: { type: 'combo', opts: () => PAGE_SIZES.map(([v, l]) => [v, l ?? t(v)]) },
  custom_w: { type: 'num', min: 10, max: 2000, show: (p) => p.page_size === 'Custom' },
  custom_h: { type: 'num', min: 10, max: 5000, show: (p) => p.page_size === 'Custom' },
  deskew: { type: 'check' },
  merge_duplex: { type: 'check' },

  // Image
  color: {
    type: 'combo',
    opts: keyed(['Auto', 'color_auto'], ['RGB24'], ['Grayscale8'], ['BlackAndWhite1'], ['Halftone']),
  },
  halftone: { type: 'combo', opts: keyed(['errdiff'], ['bayer']), show: (p) => p.color === 'Halftone' },
  exposure: {
    type: 'plus',
    sub: ['brightness', 'contrast'],
    sum: (p) => t(p.brightness || p.contrast ? 'exp_custom' : 'exp_default'),
    show: (p) => !isMono(p),
  },
  brightness: { type: 'slider', min: -100, max: 100, icons: ['sunS', 'sunL'] },
  contrast: { type: 'slider', min: -100, max: 100, icons: ['conS', 'conL'] },
  bw: {
    type: 'plus',
    sub: ['auto_threshold', 'threshold'],
    sum: (p) => (p.threshold ? t('threshold_n', { n: p.threshold }) : t('auto_threshold')),
    show: (p) => p.color === 'BlackAndWhite1',
  },
  auto_threshold: {
    type: 'check',
    k: 'threshold',
    get: (p) => !p.threshold,
    set: (p, v) => { p.threshold = v ? 0 : 128; },
  },
  // 0 means automatic; the slider keeps showing the middle then.
  threshold: { type: 'slider', min: 1, max: 255, icons: ['sunS', 'sunL'], get: (p) => p.threshold || 128, dis: (p) => !p.threshold },
  despeckle: { type: 'check', show: isMono },
  dropout: { type: 'combo', opts: keyed(['none', 'disabled'], ['red'], ['green'], ['blue']) },

  // Document
  doc_split: {
    type: 'plus',
    sub: ['split_on', 'split', 'split_pages', 'barcode_drop_separator', 'barcode_format', 'barcode_filename',
      'split_side', 'blank_sensitivity', 'blank_margin'],
    sum: (p) => splitSum(p),
  },
  split_on: {
    type: 'check',
    k: 'split',
    get: (p) => p.split !== 'none',
    set: (p, v) => { p.split = v ? 'blank' : 'none'; },
  },
  // No heading: the options name themselves; `aria` names the group for assistive technology.
  split: {
    type: 'radio',
    label: null,
    aria: 'doc_split',
    opts: keyed(['blank', 'split_blank'], ['barcode', 'bc_before'], ['barcode_value', 'bc_value'], ['pages', 'split_pages']),
    dis: (p) => p.split === 'none',
  },
  split_pages: { type: 'num', label: null, aria: 'split_pages', min: 1, max: 999, dis: (p) => p.split !== 'pages' },
  barcode_drop_separator: { type: 'check', dis: (p) => p.split !== 'barcode' },
  barcode_format: {
    type: 'combo',
    k: 'barcode',
    opts: () => [['', t('bc_all')], ...BARCODE_FORMATS],
    get: (p) => (Array.isArray(p.barcode?.formats) && p.barcode.formats[0]) || '',
    set: (p, v) => {
      if (!p.barcode || typeof p.barcode !== 'object') p.barcode = clone(PROFILE.barcode);
      p.barcode.formats = v ? [v] : [];
    },
    dis: noBc,
  },
  barcode_filename: { type: 'check', dis: noBc },
  split_side: {
    type: 'radio',
    opts: prefixed('side_', ['front', 'back', 'both', 'any']),
    get: (p, e = NOENV) => (noBack(p, e.caps) ? 'any' : p.split_side),
    dis: (p, e = NOENV) => p.split !== 'blank' || noBack(p, e.caps),
  },
  blank_sensitivity: { type: 'slider', min: 1, max: 100, ends: ['s_less', 's_more'], fill: true, dis: blankOff },
  blank_margin: { type: 'num', min: 0, max: 40, dis: blankOff },
  adjust_docs: {
    type: 'plus',
    sub: ['remove_blank', 'blank_sensitivity', 'blank_margin'],
    sum: (p) => t(p.remove_blank ? 'sum_blank' : 'disabled'),
  },
  remove_blank: { type: 'check' },
  stamp_plus: {
    type: 'plus',
    label: 'stamp',
    sub: ['stamp_on', 'stamp.text', 'stamp.date', 'stamp.date_format', 'stamp.time', 'stamp.counter',
      'stamp.counter_start', 'stamp.position', 'stamp.size', 'stamp.color', 'stamp.bold', 'stamp.rotation',
      'stamp.sides', 'stamp_preview'],
    sum: stampSum,
  },
  stamp_on: {
    type: 'check',
    k: 'stamp',
    get: (p) => !!p.stamp,
    set: (p, v) => { p.stamp = v ? clone(STAMP) : null; },
  },
  'stamp.text': { type: 'text', dis: noStamp },
  'stamp.date': { type: 'check', dis: noStamp },
  'stamp.date_format': {
    type: 'combo',
    opts: () => [['%d.%m.%Y', t('date_dmy')], ['%Y-%m-%d', t('date_ymd')], ['%d.%m.%y', getLang() === 'de' ? 'TT.MM.JJ' : 'DD.MM.YY']],
    dis: (p) => !p.stamp || !p.stamp.date,
  },
  'stamp.time': { type: 'check', dis: noStamp },
  'stamp.counter': { type: 'check', dis: noStamp },
  'stamp.counter_start': { type: 'num', min: 0, max: 99999999, dis: (p) => !p.stamp || !p.stamp.counter },
  'stamp.position': {
    type: 'combo',
    opts: prefixed('pos_', ['top_left', 'top', 'top_right', 'left', 'center', 'right', 'bottom_left', 'bottom', 'bottom_right']),
    dis: noStamp,
  },
  'stamp.size': { type: 'num', min: 4, max: 96, dis: noStamp },
  'stamp.color': {
    type: 'combo',
    opts: keyed(['#000000', 'black'], ['#c00000', 'red'], ['#0050b4', 'blue'], ['#007a33', 'green'], ['#808080', 'gray']),
    dis: noStamp,
  },
  'stamp.bold': { type: 'check', dis: noStamp },
  'stamp.rotation': { type: 'combo', num: true, opts: () => [0, 90, 180, 270].map((n) => [n, t('deg', { n })]), dis: noStamp },
  'stamp.sides': { type: 'combo', opts: prefixed('st_', ['both', 'front', 'back']), show: (p) => p.sides !== 'simplex', dis: noStamp },
  stamp_preview: { type: 'info', get: (p, e = NOENV) => stampText(p.stamp || STAMP, e.now || new Date()) || '–' },
  xml_meta: { type: 'plus', sub: ['xml_sidecar', 'xml_fields'], sum: xmlSum },
  xml_sidecar: { type: 'check' },
  xml_fields: { type: 'pairs', dis: (p) => !p.xml_sidecar },
  edges: { type: 'plus', sub: ['edges.0', 'edges.1', 'edges.2', 'edges.3', 'edge_fill'], sum: edgesSum },
  'edges.0': { type: 'num', min: 0, max: 100, step: 0.5 },
  'edges.1': { type: 'num', min: 0, max: 100, step: 0.5 },
  'edges.2': { type: 'num', min: 0, max: 100, step: 0.5 },
  'edges.3': { type: 'num', min: 0, max: 100, step: 0.5 },
  edge_fill: { type: 'combo', opts: keyed(['white'], ['black']) },
  background: { type: 'combo', opts: keyed(['none', 'disabled'], ['remove', 'bg_remove'], ['smooth', 'bg_smooth']) },
  doc_split_go: { type: 'plus', label: 'doc_split', sum: (p) => splitSum(p), go: ['document', 'doc_split', 'split_on'] },

  // Destination
  file_type: { type: 'combo', opts: prefixed('ft_', FILE_TYPES) },
  format_quality: {
    type: 'plus',
    sub: ['quality', 'chroma', 'tiff_compression', 'separate_pages'],
    sum: formatQualitySum,
    show: (p) => p.file_type !== 'png' && p.file_type !== 'bmp',
  },
  quality: {
    type: 'slider', min: 20, max: 100, step: 5, ends: ['s_less', 's_more'], fill: true,
    show: (p) => QUALITY_TYPES.includes(p.file_type),
  },
  chroma: { type: 'combo', opts: prefixed('chroma_', ['420', '444']), show: (p) => QUALITY_TYPES.includes(p.file_type) },
  tiff_compression: {
    type: 'combo',
    opts: keyed(['lzw'], ['deflate'], ['none', 'uncompressed']),
    show: (p) => p.file_type === 'tiff',
  },
  separate_pages: { type: 'check', show: (p) => SEPARATE_TYPES.includes(p.file_type) },
  pdf_sec: {
    type: 'plus',
    sub: ['pdf_protect', 'pdf_security.user_password_secret', 'pdf_security.owner_password_secret',
      'pdf_security.allow_print', 'pdf_security.allow_copy', 'pdf_security.changes', 'pdf_security.cipher', 'pdf_sec_hint'],
    sum: pdfSecSum,
    check: (p, e = NOENV) => pdfSecCheck(p, e.pending),
    show: isPdf,
    dis: (p) => !!p.pdfa,
  },
  pdf_protect: {
    type: 'check',
    k: 'pdf_security',
    get: (p) => !!p.pdf_security,
    // Switching protection off drops the references; their secrets are
    // queued for deletion (confirmed with OK, undone by Cancel), so no
    // password stays behind in the store without a profile that uses it.
    set: (p, v, e = NOENV) => {
      if (v) {
        p.pdf_security = clone(PDFSEC);
        return;
      }
      if (p.pdf_security && e.pending) for (const ref of secretRefs(p.pdf_security)) e.pending.set(ref, null);
      p.pdf_security = null;
    },
    dis: (p) => !!p.pdfa,
  },
  'pdf_security.user_password_secret': { type: 'secret', sid: (p) => `${p.id}.pdf_user`, dis: noSec },
  'pdf_security.owner_password_secret': { type: 'secret', sid: (p) => `${p.id}.pdf_owner`, dis: noSec },
  'pdf_security.allow_print': { type: 'check', dis: noOwner },
  'pdf_security.allow_copy': { type: 'check', dis: noOwner },
  'pdf_security.changes': { type: 'combo', opts: prefixed('ch_', ['none', 'pages', 'all']), dis: noOwner },
  'pdf_security.cipher': { type: 'combo', opts: keyed(['aes128'], ['rc4']), dis: noSec },
  pdf_sec_hint: { type: 'info', get: () => t('pdf_sec_hint_t') },
  pdf_meta: {
    type: 'plus',
    sub: ['pdf_info.title', 'pdf_info.author', 'pdf_info.subject', 'pdf_info.keywords'],
    sum: (p) => [getK(p, 'pdf_info.title'), getK(p, 'pdf_info.author')].filter(Boolean).join(', ') || t('none'),
    show: isPdf,
  },
  'pdf_info.title': { type: 'text' },
  'pdf_info.author': { type: 'text' },
  'pdf_info.subject': { type: 'text' },
  'pdf_info.keywords': { type: 'text' },
  pdfa: { type: 'check', show: isPdf, dis: (p) => !!p.pdf_security },
  ocr_langs: {
    type: 'combo',
    opts: (p, e = NOENV) => [
      ...['deu', 'eng', 'deu+eng', ...extraLangs(e.ocrInfo)].map((c) => [c, t(`lang_${c}`)]),
      ['more', t('ocr_more')],
    ],
    // "More languages…" is an action, never a stored language.
    set: (p, v, e = NOENV) => {
      if (v === 'more') {
        e.openOcrLangs?.();
        return false;
      }
      p.ocr_langs = v;
    },
    show: isOcr,
  },
  file_name: {
    type: 'plus',
    sub: ['name_prefix', 'name_date', 'name_time', 'on_exists', 'name_example'],
    sum: fileNameSum,
  },
  name_prefix: { type: 'text' },
  name_date: { type: 'combo', opts: keyed(['none'], ['ymd', 'date_ymd'], ['dmy', 'date_dmy'], ['compact', 'date_compact']) },
  name_time: { type: 'combo', opts: keyed(['none'], ['hms', 'time_hms'], ['compact', 'time_compact']) },
  on_exists: { type: 'combo', opts: prefixed('exists_', ['counter', 'timestamp', 'overwrite', 'ask']) },
  name_example: { type: 'info', get: fileNameSum },
  send_to: { type: 'combo', opts: keyed(['folder', 'to_folder'], ['email', 'to_email']) },
  destinations: { type: 'plus', label: 'dests', sum: destSum, open: (p, e = NOENV) => e.openDestinations?.() },
  folder: { type: 'folder' },
  save_as: {
    type: 'check',
    k: 'on_exists',
    get: (p) => p.on_exists === 'ask',
    set: (p, v) => { p.on_exists = v ? 'ask' : 'counter'; },
  },
  after_save: { type: 'radio', opts: keyed(['file', 'open_file'], ['folder', 'open_folder'], ['none', 'after_none']) },
  show_viewer: { type: 'check' },
  send_to_plus: {
    type: 'plus',
    label: 'send_to',
    k: 'send_to',
    sum: (p) => t(p.send_to === 'email' ? 'to_email' : 'to_folder'),
    go: ['dest', 'send_to'],
  },
};

export const BASIC = [
  { title: 'sec_scan', rows: [['intent', 'sides'], ['page_size', 'deskew'], ['custom_w', 'custom_h'], ['source', 'resolution']] },
  { title: 'sec_image', rows: [['color', 'halftone']] },
  { title: 'sec_dest', rows: [['file_type', 'send_to_plus'], ['doc_split_go', 'show_viewer']] },
];

export const TABS = [
  { id: 'scan', label: 'sec_scan', icon: 'tabScan',
    fields: ['intent', 'resolution', 'sides', 'source', 'page_size', 'custom_w', 'custom_h', 'deskew', 'merge_duplex'] },
  { id: 'image', label: 'sec_image', icon: 'tabImage',
    fields: ['resolution', 'color', 'halftone', 'exposure', 'bw', 'despeckle', 'dropout'] },
  { id: 'document', label: 'sec_document', icon: 'tabDoc',
    fields: ['doc_split', 'adjust_docs', 'stamp_plus', 'xml_meta', 'edges', 'background', 'merge_duplex'] },
  { id: 'dest', label: 'sec_dest', icon: 'tabDest',
    fields: ['file_type', 'format_quality', 'pdf_sec', 'pdf_meta', 'pdfa', 'ocr_langs', 'file_name', 'send_to',
      'destinations', 'folder', 'save_as', 'after_save', 'show_viewer'] },
];

export const tabOf = (id) => TABS.find((tab) => tab.id === id) || TABS[0];

// The heading of a field: none for null, else the text of its label or key.
export const headingOf = (key) => (F[key].label === null ? null : t(F[key].label ?? key));

// The texts under which the function search finds a field: its heading, or
// for a radio group without one its option texts.
function searchLabels(key, p, e) {
  const f = F[key];
  if (f.label === null) return f.type === 'radio' ? f.opts(p, e).map((o) => o[1]) : [];
  return [t(f.label ?? key)];
}

// Entries {label, tab, key, sub, s} in tab order, in the language of the
// moment. `key` is always the tab's own field, `sub` the sub-field ('' for the
// field itself). The first occurrence of a label wins, so the file-name
// "Date:" does not hide the stamp's "Date".
export function searchIndex(p, e = NOENV) {
  const out = [];
  const seen = new Set();
  for (const tab of TABS) {
    const s = t(tab.label);
    for (const key of tab.fields) {
      for (const sub of ['', ...(F[key].sub || [])]) {
        for (const text of searchLabels(sub || key, p, e)) {
          const label = text.endsWith(':') ? text.slice(0, -1) : text;
          if (seen.has(label)) continue;
          seen.add(label);
          out.push({ label, tab: tab.id, key, sub, s });
        }
      }
    }
  }
  return out;
}

export function searchHits(index, query) {
  const q = String(query ?? '').trim().toLowerCase();
  return q ? index.filter((entry) => entry.label.toLowerCase().includes(q)) : [];
}
