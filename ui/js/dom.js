// The element builder every view uses. Text always goes in as text: names of
// scanners, files and profiles come from outside and must never be parsed as
// markup. The only markup of the page is the built-in icon table (icons.js).
import { getLang } from './texts.js';
import { icon } from './icons.js';

export { clamp } from './control_math.js';

// h('button.btn.pri', {type: 'button', text: 'OK', onclick: f}, child, [more])
// A selector without a tag ('.row') makes a div. null, undefined and false
// properties and children are left out; true gives an empty attribute.
export function h(sel, props, ...children) {
  const [tag, ...classes] = String(sel).split('.');
  const el = document.createElement(tag || 'div');
  const cls = classes.filter(Boolean);
  if (cls.length) el.className = cls.join(' ');
  for (const [name, value] of Object.entries(props || {})) {
    if (value == null || value === false) continue;
    if (name === 'text') el.textContent = String(value);
    else if (name === 'html') throw new Error('h: no markup; icons come from icon()');
    else if (name.startsWith('on') && typeof value === 'function') el.addEventListener(name.slice(2).toLowerCase(), value);
    else if (name === 'tabIndex') el.tabIndex = value;
    else el.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children.flat(Infinity)) {
    if (child == null || child === false) continue;
    el.append(typeof child === 'object' ? child : String(child));
  }
  return el;
}

const addClasses = (el, cls) => {
  const list = String(cls ?? '').split(/[\s.]+/).filter(Boolean);
  if (list.length) el.classList.add(...list);
  return el;
};

// A text button; style is "pri" or "sec".
export function btn(label, style, action, tip) {
  return h(`button.btn.${style || 'sec'}`, { type: 'button', text: label, title: tip, onclick: action });
}

// An icon button: it has no text, so its tooltip is also its accessible name.
export function ib(iconName, tip, action, cls) {
  const b = h('button.ib', { type: 'button', title: tip, 'aria-label': tip, onclick: action }, icon(iconName));
  return addClasses(b, cls);
}

// A number as the user reads it: German writes a decimal comma.
export function numFmt(n) {
  if (n == null || n === '') return '';
  const s = String(n);
  return getLang() === 'de' ? s.replace('.', ',') : s;
}
