// The pure rules behind the profile operations, apart from the screen so
// they are tested as they are.
import { uuid, migrate, clearRefs } from './profile.js';

export const DOUBLE_CLICK_MS = 450;

// A press on the same entry within 450 ms of the previous press is a double
// click. The list detects it itself: selecting redraws the rows, which breaks
// the web view's own detection.
export function isDoubleClick(last, key, now) {
  return last.key !== null && last.key === key && now - last.time <= DOUBLE_CLICK_MS;
}

const nameText = (name) => {
  if (typeof name === 'string') return name;
  if (name === null || name === undefined) return '';
  return typeof name === 'object' ? JSON.stringify(name) : String(name);
};

// Turns the text of an export file into profiles ready to append, or throws
// "err.import". Nothing of the file may point into this user's secret store,
// and no imported program runs before the user has agreed.
export function importedProfiles(text) {
  let doc;
  try {
    doc = JSON.parse(text);
  } catch {
    throw 'err.import';
  }
  const list = doc && typeof doc === 'object' ? doc.profiles : undefined;
  // An entry that is not an object would otherwise pass into the migration
  // as an empty profile; such a file is refused whole.
  if (!Array.isArray(list) || list.length === 0 || list.some((p) => !p || typeof p !== 'object' || Array.isArray(p))) {
    throw 'err.import';
  }
  const programs = [];
  const profiles = list.map((given) => {
    const p = { ...migrate(given), id: uuid() };
    p.name = nameText(given.name);
    clearRefs(p);
    for (const d of Array.isArray(p.destinations) ? p.destinations : []) {
      if (!d || typeof d !== 'object') continue;
      if (d.type === 'sftp') d.host_key = '';
      if (d.type === 'program' && d.enabled) {
        d.enabled = false;
        programs.push({ profile: p, dest: d });
      }
    }
    return p;
  });
  return { profiles, programs };
}

export const programLine = ({ profile, dest }) =>
  `${profile.name}: ${[dest.path, ...(Array.isArray(dest.args) ? dest.args : [])].map((x) => String(x ?? '')).join(' ')}`;

