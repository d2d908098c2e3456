// The icon table: every drawing of the front end as inline SVG, drawn in the
// current text colour so that a control's CSS colour (blue, grey, disabled)
// tints its icon. Importing this module touches no DOM; only icon() and
// profileIcon() create elements.
import { EXT } from './profile.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Numbers for path data: two decimals are plenty at these sizes.
const n = (v) => String(Math.round(v * 100) / 100);
const rad = (deg) => (deg * Math.PI) / 180;
const at = (cx, cy, r, a) => `${n(cx + r * Math.cos(a))} ${n(cy + r * Math.sin(a))}`;

function svg(body, { w = 24, h = 24, sw = 1.8 } = {}) {
  return `<svg xmlns="${SVG_NS}" viewBox="0 0 ${w} ${h}" fill="none" stroke="currentColor"`
    + ` stroke-width="${sw}" stroke-linecap="round" stroke-linejoin="round"`
    + ` aria-hidden="true" focusable="false">${body}</svg>`;
}

// Eight teeth around (12, 12); each tooth is four points at fixed angles and
// radii off its direction, joined root to root along the root circle.
function gearPath() {
  const cx = 12;
  const cy = 12;
  let d = '';
  for (let k = 0; k < 8; k += 1) {
    const dir = (k * Math.PI) / 4;
    const pts = [[-0.24, 7.9], [-0.13, 10.6], [0.13, 10.6], [0.24, 7.9]]
      .map(([da, r]) => at(cx, cy, r, dir + da));
    d += k === 0 ? `M${pts[0]}` : `A7.9 7.9 0 0 1 ${pts[0]}`;
    d += `L${pts[1]}L${pts[2]}L${pts[3]}`;
  }
  const first = at(cx, cy, 7.9, -0.24);
  return `<path d="${d}A7.9 7.9 0 0 1 ${first}Z"/><circle cx="12" cy="12" r="3.4"/>`;
}

// A sun of radius r: the disc outline and eight rays at 45° steps.
function sun(r, ray) {
  let rays = '';
  for (let k = 0; k < 8; k += 1) {
    const a = (k * Math.PI) / 4;
    rays += `M${at(12, 12, r + 2, a)}L${at(12, 12, r + 2 + ray, a)}`;
  }
  return `<circle cx="12" cy="12" r="${r}"/><path d="${rays}"/>`;
}

// A circular arrow from angle a0 to a1 (degrees; growing angles turn clockwise
// on screen) with an open arrow head at a1.
function arcArrow(cx, cy, r, a0, a1, head = 3.4) {
  const cw = a1 > a0;
  const large = Math.abs(a1 - a0) > 180 ? 1 : 0;
  const end = at(cx, cy, r, rad(a1));
  const [ex, ey] = end.split(' ').map(Number);
  const back = rad(a1) + (cw ? -Math.PI / 2 : Math.PI / 2);
  const wing = (s) => `${n(ex + head * Math.cos(back + s))} ${n(ey + head * Math.sin(back + s))}`;
  return `<path d="M${at(cx, cy, r, rad(a0))}A${r} ${r} 0 ${large} ${cw ? 1 : 0} ${end}"/>`
    + `<path d="M${wing(-0.75)}L${end}L${wing(0.75)}"/>`;
}

// A filled disc with a white mark; the colours are fixed so that the mark
// reads the same on any background.
const disc = (fill, mark) => `<circle cx="12" cy="12" r="10.5" fill="${fill}" stroke="none"/>`
  + `<g stroke="#fff" stroke-width="2.4">${mark}</g>`;
const WHITE_CROSS = '<path d="M8.4 8.4l7.2 7.2M15.6 8.4l-7.2 7.2"/>';

const MAGNIFIER = '<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2"/>';
const TRAY = '<path d="M4 14v4.5A2 2 0 0 0 6 20.5h12a2 2 0 0 0 2-2V14"/>';

export const I = Object.freeze({
  scanner: svg('<path d="M4 12h16a2 2 0 0 1 2 2v3.5a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V14a2 2 0 0 1 2-2z"/>'
    + '<path d="M3.2 12 19.4 5.3a1.2 1.2 0 0 1 1.6.7l.5 1.4"/><path d="M5.5 15.8h7.5"/>'
    + '<circle cx="18" cy="15.8" r="1" fill="currentColor" stroke="none"/>', { sw: 1.6 }),
  gear: svg(gearPath(), { sw: 1.5 }),
  chev: svg('<path d="M3 2.5 9 7.8l6-5.3"/>', { w: 18, h: 10, sw: 1.8 }),
  plus: svg('<path d="M12 4v16M4 12h16"/>', { sw: 2.6 }),
  chevR: svg('<path d="M3 2.5 7.6 8.5 3 14.5"/>', { w: 10, h: 17, sw: 1.8 }),
  chevL: svg('<path d="M7 2.5 2.4 8.5 7 14.5"/>', { w: 10, h: 17, sw: 1.8 }),
  tick: svg('<path d="M5 12.4l4.6 4.6L19 7.4"/>', { sw: 2.6 }),
  close: svg('<path d="M6 6l12 12M18 6 6 18"/>', { sw: 1.9 }),
  up: svg('<path d="M0 4 3.5 0 7 4z" fill="currentColor" stroke="none"/>', { w: 7, h: 4 }),
  down: svg('<path d="M0 0h7L3.5 4z" fill="currentColor" stroke="none"/>', { w: 7, h: 4 }),
  export: svg(`<path d="M12 15V3.5M7.5 8 12 3.5 16.5 8"/>${TRAY}`, { sw: 1.7 }),
  import: svg(`<path d="M12 3.5V15M7.5 10.5 12 15l4.5-4.5"/>${TRAY}`, { sw: 1.7 }),
  tabScan: svg('<path d="M7 3h7l4 4v13a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V4a1 1 0 0 1 1-1z"/>'
    + '<path d="M14 3v4h4"/><path d="M2.5 13h19" stroke-width="2"/>'
    + '<path d="M9 9.5h3M9 17h6" stroke-width="1.3"/>', { sw: 1.5 }),
  tabImage: svg('<rect x="2.8" y="4.5" width="18.4" height="15" rx="1.8"/>'
    + '<circle cx="8.6" cy="9.6" r="1.7"/><path d="M3.4 17.6 9 12.2l3.9 3.8 2.6-2.5 5.1 4.8"/>', { sw: 1.5 }),
  tabDoc: svg('<path d="M7 2.5h7.5L19 7v13.5a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1v-17a1 1 0 0 1 1-1z"/>'
    + '<path d="M14.5 2.5V7H19"/><path d="M9 11.5h7M9 14.5h7M9 17.5h4.5" stroke-width="1.3"/>', { sw: 1.5 }),
  tabDest: svg('<path d="M3 7V18a1.5 1.5 0 0 0 1.5 1.5h15A1.5 1.5 0 0 0 21 18V9.5A1.5 1.5 0 0 0 19.5 8H12l-2-2.5H4.5A1.5 1.5 0 0 0 3 7z"/>'
    + '<path d="M8.5 13.7h7M13 11.2l2.5 2.5-2.5 2.5"/>', { sw: 1.5 }),
  rotL: svg(arcArrow(12, 12.5, 7.5, 30, -200), { sw: 1.8 }),
  rotR: svg(arcArrow(12, 12.5, 7.5, 150, 380), { sw: 1.8 }),
  crop: svg('<path d="M6.5 2.5v15h15M2.5 6.5h15v15"/>', { sw: 1.8 }),
  cropReset: svg('<path d="M6.5 2.5v15h15M2.5 6.5h6.5M17.5 15v6.5"/>'
    + '<path d="M12.5 4.5l5.5 5.5M18 4.5 12.5 10"/>', { sw: 1.8 }),
  split: svg('<rect x="2.5" y="4.5" width="7.5" height="15" rx="1.2"/><rect x="14" y="4.5" width="7.5" height="15" rx="1.2"/>'
    + '<path d="M12 2.5v19" stroke-width="1.3" stroke-dasharray="1.6 2.4"/>', { sw: 1.7 }),
  addPages: svg('<path d="M8.5 3h9A1.5 1.5 0 0 1 19 4.5V16"/>'
    + '<rect x="4.5" y="6" width="11" height="15" rx="1.5"/><path d="M10 10.5v6M7 13.5h6"/>', { sw: 1.7 }),
  delPage: svg('<path d="M4 6.5h16M9.5 6.5v-2a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2"/>'
    + '<path d="M6.2 6.5l.9 13a1.5 1.5 0 0 0 1.5 1.4h6.8a1.5 1.5 0 0 0 1.5-1.4l.9-13M10 10.5v6.5M14 10.5v6.5"/>', { sw: 1.7 }),
  addSep: svg('<rect x="2.5" y="7.5" width="6" height="12" rx="1"/><rect x="15.5" y="7.5" width="6" height="12" rx="1"/>'
    + '<path d="M12 10v11.5" stroke-width="2.2"/><path d="M12 2.5v5M9.5 5h5"/>', { sw: 1.6 }),
  zoomOut: svg(`${MAGNIFIER}<path d="M7.6 10.5h5.8"/>`, { sw: 1.8 }),
  zoomIn: svg(`${MAGNIFIER}<path d="M7.6 10.5h5.8M10.5 7.6v5.8"/>`, { sw: 1.8 }),
  delMark: svg(disc('#0096d6', WHITE_CROSS)),
  sepI: svg('<path d="M12 8v96M6.5 8h11M6.5 104h11"/>', { w: 24, h: 112, sw: 2.4 }),
  plusCircle: svg('<circle cx="12" cy="12" r="9"/><path d="M12 7.5v9M7.5 12h9"/>', { sw: 1.7 }),
  refresh: svg(arcArrow(12, 12, 7.5, -60, 240), { sw: 1.8 }),
  error: svg(disc('#e5302a', WHITE_CROSS)),
  info: svg(disc('#0096d6', '<path d="M12 11v6.3"/><circle cx="12" cy="7.3" r=".5" fill="#fff"/>')),
  question: svg(disc('#0096d6', '<path d="M9.3 9.3a2.8 2.8 0 1 1 4.1 2.5c-.9.5-1.4 1.1-1.4 2v.6"/>'
    + '<circle cx="12" cy="17.3" r=".5" fill="#fff"/>')),
  sunS: svg(sun(2.6, 1.8), { sw: 1.5 }),
  sunL: svg(sun(3.8, 3), { sw: 1.5 }),
  conS: svg('<rect x="6.5" y="6.5" width="11" height="11" fill="#8c8c8c"/>', { sw: 1.3 }),
  conL: svg('<path d="M4 4h8v8H4z" fill="#1e1e1e"/><path d="M12 4h8v8h-8z" fill="#6e6e6e"/>'
    + '<path d="M4 12h8v8H4z" fill="#b4b4b4"/><path d="M12 12h8v8h-8z" fill="#fff"/>', { sw: 1.3 }),
});

// The icon element of a drawing. Setting markup is safe here: it comes only
// from the built-in table above, never from outside.
export function icon(name) {
  const el = document.createElement('span');
  el.className = 'ic';
  el.innerHTML = I[name] ?? '';
  return el;
}

// Drawings of the profile list, 30 x 36. The labels are left empty here and
// filled in as text (see profileIcon).
const PAGE = '<path d="M5.5 2.5H19l6.5 6.5v23.5a1.5 1.5 0 0 1-1.5 1.5H5.5A1.5 1.5 0 0 1 4 32.5V4a1.5 1.5 0 0 1 1.5-1.5z"/>'
  + '<path d="M19 2.5V9h6.5"/>';
const ENVELOPE = '<rect x="2.5" y="5" width="25" height="17" rx="1.5"/><path d="M3.5 6.5 15 15l11.5-8.5"/>';
const label = (x, y, size) => `<text x="${x}" y="${y}" font-size="${size}" text-anchor="middle"`
  + ` fill="currentColor" stroke="none" font-family="'Vellobar Sans', 'Segoe UI', sans-serif" font-weight="800"></text>`;

const PROFILE_DRAWINGS = {
  email: [ENVELOPE + label(15, 32.5, 8.4), ['lab']],
  text: [PAGE + label(14.75, 24, 11.5), ['Aa']],
  pdfOcr: [PAGE + label(14.75, 19.5, 8.5) + label(14.75, 29, 7.4), ['Aa', 'lab']],
  page: [PAGE + label(14.75, 27, 8.4), ['lab']],
};
const TEXT_TYPES = new Set(['txt', 'rtf', 'docx']);

// The list icon of a profile. The file-type label can come from an imported
// profile (an unknown type is shown as itself), so it goes in as text, not as
// markup.
export function profileIcon(p) {
  const el = document.createElement('span');
  el.className = 'ic pic';
  const type = String(p?.file_type ?? '');
  if (p?.icon === 'scanner') {
    el.innerHTML = I.scanner;
    return el;
  }
  let kind = 'page';
  if (p?.send_to === 'email') kind = 'email';
  else if (TEXT_TYPES.has(type)) kind = 'text';
  else if (type === 'pdf_ocr') kind = 'pdfOcr';
  const [body, texts] = PROFILE_DRAWINGS[kind];
  el.innerHTML = svg(body, { w: 30, h: 36, sw: 1.7 });
  const lab = (type === 'pdf_ocr' ? 'PDF' : Object.hasOwn(EXT, type) ? EXT[type] : type).toUpperCase();
  el.querySelectorAll('text').forEach((node, i) => {
    node.textContent = texts[i] === 'lab' ? lab : texts[i];
  });
  return el;
}
