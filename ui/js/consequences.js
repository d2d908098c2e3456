// What follows what. A change of a profile key is saved, runs every updater
// and then what the table names for that key; a screen that must make
// another screen redraw, or open another's dialog, names the event instead
// of importing that screen. app.js connects every name to the module that
// carries it out, once at start, so no module calls up the module plan.

export const EVENTS = Object.freeze([
  'save', // the configuration is stored
  'refresh', // every updater of the right-hand column runs
  'profiles', // the profile list is drawn again
  'pages', // the viewer's cells are drawn again
  'ocr', // the recognition workers follow the profile
  'footer', // the footer's buttons follow the state
  'adjust', // the viewer's adjust pane is built again
  'language', // the page takes the language of the state
  'openOcrLangs',
  'openDestinations',
]);

const AFTER_EVERY_CHANGE = Object.freeze(['save', 'refresh']);

// The list and the cells show the file type, the mode of sending, the name
// and the icon; the viewer's automatic document boundaries follow the split
// settings; the workers follow the file type and the languages.
export const CONSEQUENCES = Object.freeze({
  file_type: Object.freeze(['profiles', 'ocr']),
  send_to: Object.freeze(['profiles']),
  name: Object.freeze(['profiles']),
  icon: Object.freeze(['profiles']),
  split: Object.freeze(['pages']),
  split_pages: Object.freeze(['pages']),
  ocr_langs: Object.freeze(['ocr']),
});

let handlers = null;

// handlers: one function per event, every event and no other. Before this
// runs nothing is drawn yet, so there is nothing to follow.
export function wire(given) {
  const names = Object.keys(given);
  const missing = EVENTS.filter((name) => typeof given[name] !== 'function');
  const unknown = names.filter((name) => !EVENTS.includes(name));
  if (missing.length || unknown.length) {
    throw new Error(`wiring: missing ${missing.join(', ') || '-'}; unknown ${unknown.join(', ') || '-'}`);
  }
  handlers = Object.freeze({ ...given });
}

export function emit(name) {
  if (!EVENTS.includes(name)) throw new Error(`unknown event ${name}`);
  handlers?.[name]();
}

// After a change of the profile key k.
export function changed(k) {
  for (const name of AFTER_EVERY_CHANGE) emit(name);
  for (const name of Object.hasOwn(CONSEQUENCES, k) ? CONSEQUENCES[k] : []) emit(name);
}
