// The scan shortcut as the front end keeps it: a plain object inside the
// configuration document. The back end reads the same object as its profile
// record and skips the keys only the front end uses.
import { t } from './texts.js';

export const PROFILE = Object.freeze({
  intent: 'Document',
  sides: 'simplex',
  page_size: 'A4',
  custom_w: 210,
  custom_h: 297,
  deskew: true,
  source: 'Feeder',
  resolution: 300,
  color: 'RGB24',
  halftone: 'errdiff',
  threshold: 0,
  brightness: 0,
  contrast: 0,
  background: 'none',
  dropout: 'none',
  despeckle: false,
  remove_blank: false,
  blank_sensitivity: 50,
  blank_margin: 5,
  merge_duplex: false,
  split: 'none',
  split_pages: 1,
  split_side: 'any',
  edges: [0, 0, 0, 0],
  edge_fill: 'white',
  file_type: 'pdf',
  quality: 85,
  chroma: '420',
  tiff_compression: 'lzw',
  separate_pages: false,
  send_to: 'folder',
  folder: '',
  name_prefix: 'Scan',
  name_date: 'ymd',
  name_time: 'hms',
  on_exists: 'counter',
  after_save: 'none',
  show_viewer: true,
  ocr_langs: 'deu+eng',
  hidden: false,
  pdf_info: { title: '', author: '', subject: '', keywords: '' },
  pdf_security: null,
  pdfa: false,
  xml_sidecar: false,
  xml_fields: [],
  barcode: { formats: [], max_dim: 0 },
  barcode_drop_separator: false,
  barcode_filename: false,
  stamp: null,
  destinations: [],
});

export const STAMP = Object.freeze({
  text: '',
  date: true,
  date_format: '%d.%m.%Y',
  time: false,
  time_format: '%H:%M',
  counter: false,
  counter_start: 1,
  counter_step: 1,
  counter_digits: 4,
  font: '',
  size: 12,
  color: '#000000',
  bold: false,
  italic: false,
  position: 'top_right',
  offset_mm: [10, 10],
  rotation: 0,
  sides: 'both',
});

export const PDFSEC = Object.freeze({
  user_password_secret: '',
  owner_password_secret: '',
  allow_print: true,
  changes: 'none',
  allow_copy: false,
  cipher: 'aes128',
});

// What a field shows for a key of a sub-record that does not exist yet.
export const DEF = Object.freeze({ ...PROFILE, stamp: STAMP, pdf_security: PDFSEC });

// [value, own label or null]; null means the label is the text of the value's key.
export const PAGE_SIZES = Object.freeze([
  ['Auto', null],
  ['A3', 'A3 (297 x 420 mm)'],
  ['A4', 'A4 (210 x 297 mm)'],
  ['A5', 'A5 (148 x 210 mm)'],
  ['A6', 'A6 (105 x 148 mm)'],
  ['A7', 'A7 (74 x 105 mm)'],
  ['B4', 'B4 (250 x 353 mm)'],
  ['JISB4', 'JIS B4 (257 x 364 mm)'],
  ['ISOB5', 'ISO B5 (176 x 250 mm)'],
  ['JISB5', 'JIS B5 (182 x 257 mm)'],
  ['ISOB6', 'ISO B6 (125 x 176 mm)'],
  ...['Letter', 'Legal', 'Executive', 'Statement', 'Ledger', 'USCheck', 'Photo9x13', 'Photo10x15',
    'Photo13x18', 'Photo20x25', 'BusinessCard', 'Max', 'Custom'].map((v) => [v, null]),
].map(Object.freeze));

export const FILE_TYPES = Object.freeze(['pdf', 'pdf_ocr', 'jpeg', 'png', 'tiff', 'bmp', 'txt', 'rtf', 'docx']);
export const OCR_TYPES = Object.freeze(['pdf_ocr', 'txt', 'rtf', 'docx']);
export const EXT = Object.freeze({
  pdf: 'pdf', pdf_ocr: 'pdf', jpeg: 'jpg', png: 'png', tiff: 'tif', bmp: 'bmp', txt: 'txt', rtf: 'rtf', docx: 'docx',
});

export const clone = (x) => (x === undefined ? undefined : structuredClone(x));

export function uuid() {
  if (globalThis.crypto?.randomUUID) return globalThis.crypto.randomUUID();
  const b = new Uint8Array(16);
  globalThis.crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const x = [...b].map((v) => v.toString(16).padStart(2, '0')).join('');
  return `${x.slice(0, 8)}-${x.slice(8, 12)}-${x.slice(12, 16)}-${x.slice(16, 20)}-${x.slice(20)}`;
}

const DEFAULTS = [
  ['p_pdf', {}],
  ['p_jpg', { intent: 'Photo', file_type: 'jpeg' }],
  ['p_mpdf', { send_to: 'email', resolution: 200 }],
  ['p_mjpg', { intent: 'Photo', file_type: 'jpeg', send_to: 'email', resolution: 200 }],
  ['p_ocr', { file_type: 'docx', color: 'Grayscale8' }],
  ['p_every', { resolution: 200, color: 'Auto', remove_blank: true, icon: 'scanner' }],
];

// Named in the language in use at the moment of the call.
export function defaultProfiles() {
  return DEFAULTS.map(([nameKey, diff]) => ({ ...clone(PROFILE), id: uuid(), name: t(nameKey), ...clone(diff) }));
}

// Stored or imported profiles may come from older versions or from elsewhere:
// every key of the default record is filled in, unknown keys are kept.
export function migrate(given) {
  const source = given !== null && typeof given === 'object' && !Array.isArray(given) ? given : {};
  const out = clone(PROFILE);
  for (const [k, v] of Object.entries(source)) out[k] = clone(v);
  if (source.duplex === true && !('sides' in source)) out.sides = 'long';
  delete out.duplex;
  return out;
}

export const visibleProfiles = (cfg) => (cfg.profiles || []).filter((p) => !p.hidden);

export function currentProfile(cfg) {
  const visible = visibleProfiles(cfg);
  return visible.find((p) => p.id === cfg.selected) || visible[0] || (cfg.profiles || [])[0];
}

const two = (n) => String(n).padStart(2, '0');

export function fileName(p, date = new Date()) {
  const y = String(date.getFullYear());
  const mo = two(date.getMonth() + 1);
  const d = two(date.getDate());
  const hh = two(date.getHours());
  const mi = two(date.getMinutes());
  const ss = two(date.getSeconds());
  const datePart = { ymd: `${y}-${mo}-${d}`, dmy: `${d}.${mo}.${y}`, compact: `${y}${mo}${d}` }[p.name_date] || '';
  const timePart = { hms: `${hh}-${mi}-${ss}`, compact: `${hh}${mi}${ss}` }[p.name_time] || '';
  return [p.name_prefix || 'Scan', datePart, timePart].filter(Boolean).join('_');
}

export function stampText(stamp, date = new Date()) {
  if (!stamp) return '';
  const y = String(date.getFullYear());
  const mo = two(date.getMonth() + 1);
  const d = two(date.getDate());
  let datePart = '';
  if (stamp.date) {
    if (stamp.date_format === '%Y-%m-%d') datePart = `${y}-${mo}-${d}`;
    else if (stamp.date_format === '%d.%m.%y') datePart = `${d}.${mo}.${y.slice(-2)}`;
    else datePart = `${d}.${mo}.${y}`;
  }
  const timePart = stamp.time ? `${two(date.getHours())}:${two(date.getMinutes())}` : '';
  const digits = Number.isFinite(stamp.counter_digits) ? Math.max(0, stamp.counter_digits) : 0;
  const counterPart = stamp.counter ? String(stamp.counter_start ?? 0).padStart(digits, '0') : '';
  return [String(stamp.text ?? '').trim(), datePart, timePart, counterPart].filter(Boolean).join(' ');
}

// The back end decides by the same rule when it builds the scan request.
export const noBack = (p, caps) => p.sides === 'simplex' || p.source !== 'Feeder' || (!!caps && !caps.duplex);

export const isOcr = (p) => OCR_TYPES.includes(p.file_type);
export const isMono = (p) => p.color === 'BlackAndWhite1' || p.color === 'Halftone';
export const isPdf = (p) => p.file_type === 'pdf' || p.file_type === 'pdf_ocr';
export const noStamp = (p) => !p.stamp;
export const noBc = (p) => !String(p.split || '').startsWith('barcode');

export function splitSum(p) {
  if (p.split === 'pages') return `${t('split_pages')}: ${p.split_pages}`;
  return t({ blank: 'split_blank', barcode: 'bc_before', barcode_value: 'bc_value' }[p.split] || 'disabled');
}

export function getK(p, path) {
  let o = p;
  for (const part of String(path).split('.')) {
    if (o === null || typeof o !== 'object') return undefined;
    o = o[part];
  }
  return o;
}

export function setK(p, path, v) {
  const parts = String(path).split('.');
  const last = parts.pop();
  const parent = parts.length ? getK(p, parts.join('.')) : p;
  if (parent === null || typeof parent !== 'object') return false;
  parent[last] = v;
  return true;
}

const isSecretKey = (k) => k.endsWith('_secret');

function walk(obj, visit) {
  if (obj === null || typeof obj !== 'object') return;
  for (const [k, v] of Object.entries(obj)) {
    visit(obj, k, v);
    walk(v, visit);
  }
}

// Every secret reference held anywhere inside obj (non-empty texts only).
export function secretRefs(obj) {
  const refs = [];
  walk(obj, (_, k, v) => { if (isSecretKey(k) && typeof v === 'string' && v) refs.push(v); });
  return refs;
}

export function clearRefs(obj) {
  walk(obj, (o, k) => { if (isSecretKey(k)) o[k] = ''; });
  return obj;
}

// The references of `removed` that no profile of `profiles` still uses: a copy
// made by "New profile" shares its source's references, and deleting one of the
// two must never take the other's secrets.
export function unusedRefs(removed, profiles) {
  const inUse = new Set(profiles.flatMap((p) => secretRefs(p)));
  return [...new Set(secretRefs(removed))].filter((r) => !inUse.has(r));
}

export const NAME_MAX = 128;

// null when the name may be used, else the text key of the problem.
export function nameProblem(name, profiles, except) {
  const n = String(name ?? '').trim();
  if (n.length < 1 || n.length > NAME_MAX) return 'name_invalid';
  const lower = n.toLowerCase();
  if (profiles.some((p) => p !== except && String(p.name ?? '').toLowerCase() === lower)) return 'name_exists';
  return null;
}
