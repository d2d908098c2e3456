// The further destinations of a scan shortcut as data and pure rules: the
// types, their defaults and editor rows, the one-line label, the text forms of
// the program arguments and the recipient list, the number limits, and the
// order in which the editor writes and deletes secrets. The secret-store calls
// go through the invoke handed in, so tests drive them with a fake.
import { STR, t } from './texts.js';
import { clone, uuid, secretRefs, unusedRefs } from './profile.js';

export const DEST_TYPES = Object.freeze(['folder', 'mail', 'paperless', 'web_dav', 'sftp', 'smtp', 'printer', 'program']);

const freezeDeep = (x) => {
  if (x && typeof x === 'object') {
    Object.values(x).forEach(freezeDeep);
    Object.freeze(x);
  }
  return x;
};

export const DEST_DEF = freezeDeep({
  folder: { path: '', on_exists: 'rename' },
  mail: {},
  paperless: {
    url: '',
    token_secret: '',
    title: '{name}',
    created: '',
    correspondent: null,
    document_type: null,
    storage_path: null,
    tags: [],
    archive_serial_number: null,
    wait: true,
    wait_secs: 0,
    insecure: false,
  },
  web_dav: { url: '', user: '', password_secret: '', on_exists: 'rename', insecure: false },
  sftp: {
    host: '',
    port: 22,
    user: '',
    password_secret: '',
    key_path: '',
    key_passphrase_secret: '',
    folder: '',
    host_key: '',
    on_exists: 'rename',
  },
  smtp: {
    host: '',
    port: 587,
    security: 'starttls',
    user: '',
    password_secret: '',
    from: '',
    to: [],
    subject: 'Scan {name}',
    body: '',
    insecure: false,
  },
  printer: { name: '', copies: 1 },
  program: { path: '', args: ['{file}'], wait: true },
});

// [key, control kind, extra]; extra: {placeholder}, {opts: [[value, text key]]}
// or {kind} (the Paperless-ngx list a picker offers).
export const DEST_FIELDS = freezeDeep({
  folder: [['path', 'dir'], ['on_exists', 'exists']],
  mail: [['mail_hint', 'note']],
  paperless: [
    ['url', 'text', { placeholder: 'https://paperless.example.com' }],
    ['token_secret', 'secret'],
    ['title', 'text'],
    ['created', 'text', { placeholder: '{date}' }],
    ['ph_hint', 'note'],
    ['correspondent', 'plist', { kind: 'correspondents' }],
    ['document_type', 'plist', { kind: 'document_types' }],
    ['storage_path', 'plist', { kind: 'storage_paths' }],
    ['tags', 'tags'],
    ['archive_serial_number', 'num'],
    ['wait', 'check'],
    ['insecure', 'check'],
  ],
  web_dav: [
    ['url', 'text', { placeholder: 'https://cloud.example.com/remote.php/dav/files/…' }],
    ['user', 'text'],
    ['password_secret', 'secret'],
    ['on_exists', 'exists'],
    ['insecure', 'check'],
  ],
  sftp: [
    ['host', 'text'],
    ['port', 'num'],
    ['user', 'text'],
    ['password_secret', 'secret'],
    ['key_path', 'file'],
    ['key_passphrase_secret', 'secret'],
    ['folder', 'text', { placeholder: 'Scans' }],
    ['host_key', 'hostkey'],
    ['on_exists', 'exists'],
  ],
  smtp: [
    ['host', 'text'],
    ['port', 'num'],
    ['security', 'combo', { opts: [['starttls', 'sec_starttls'], ['tls', 'sec_tls'], ['none', 'sec_none']] }],
    ['user', 'text'],
    ['password_secret', 'secret'],
    ['from', 'text', { placeholder: 'Vellobar <scanner@example.com>' }],
    ['to', 'list'],
    ['subject', 'text'],
    ['body', 'text'],
    ['ph_hint', 'note'],
    ['insecure', 'check'],
  ],
  printer: [['name', 'printer'], ['copies', 'num']],
  program: [['path', 'file'], ['args', 'args'], ['args_hint', 'note'], ['wait', 'check']],
});

// The Paperless-ngx lists, in the order they are fetched.
export const LIST_KINDS = Object.freeze(['tags', 'correspondents', 'document_types', 'storage_paths']);

// Types whose settings a connection test can check.
export const hasTest = (type) => !['mail', 'printer', 'program'].includes(type);

const hasText = (key) => Object.prototype.hasOwnProperty.call(STR.de, key);

// A few rows read differently per type ("Printer" for a printer's name); the
// others share one text per key.
export function labelKey(type, key) {
  const own = `f_${type}_${key}`;
  return hasText(own) ? own : `f_${key}`;
}

const str = (v) => (v == null ? '' : String(v));

function urlHost(url) {
  const s = str(url);
  try {
    // "host:8000" without a scheme parses with an empty host: the typed text
    // then tells the user more than an empty detail.
    return new URL(s).host || s;
  } catch {
    return s;
  }
}

export function destDetail(d) {
  switch (d?.type) {
    case 'folder': return str(d.path);
    case 'paperless':
    case 'web_dav': return urlHost(d.url);
    case 'sftp': {
      const host = str(d.host);
      if (!host) return '';
      return d.user ? `${str(d.user)}@${host}` : host;
    }
    case 'smtp': return (Array.isArray(d.to) ? d.to : []).map(str).join(', ');
    case 'printer': return str(d.name) || t('default_printer');
    case 'program': return str(d.path).split(/[/\\]/).pop();
    default: return '';
  }
}

export function destLabel(d) {
  const detail = destDetail(d);
  const type = t(`dt_${str(d?.type)}`);
  return detail ? `${type} – ${detail}` : type;
}

// --- Program arguments --------------------------------------------------------

export function quoteArg(arg) {
  const a = str(arg);
  return a === '' || /[\s"]/.test(a) ? `"${a.replace(/"/g, '\\"')}"` : a;
}

export const argsText = (args) => (Array.isArray(args) ? args : []).map(quoteArg).join(' ');

// A quoted part runs to the next double quote that no backslash escapes; an
// opening quote without its closing one is an ordinary character of a plain
// token.
const TOKEN = /"((?:\\[\s\S]|[^"\\])*)"|\S+/g;

export function parseArgs(text) {
  const out = [];
  for (const m of str(text).matchAll(TOKEN)) {
    out.push(m[1] !== undefined ? m[1].replace(/\\"/g, '"') : m[0]);
  }
  return out;
}

// --- Recipient list -------------------------------------------------------------

export const listText = (list) => (Array.isArray(list) ? list : []).map(str).join(', ');

export const splitList = (text) => str(text).split(',').map((s) => s.trim()).filter(Boolean);

// --- Numbers ---------------------------------------------------------------------

export function numLimits(key) {
  const one = key === 'port' || key === 'copies';
  return { min: one ? 1 : 0, max: key === 'port' ? 65535 : 99999999 };
}

export const numShown = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// The server numbers archive serial numbers from 1: 0 means none.
export const numStored = (key, v) => (key === 'archive_serial_number' && v === 0 ? null : v);

// --- Paperless-ngx pickers and printers ----------------------------------------------

// Entries of a server list that can be offered: an id and a name, as text.
// An id beyond 2^53 - 1 arrives here already rounded to a neighbour: it is
// not offered, so no profile stores a wrong id.
export function namedList(answer) {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((n) => n && typeof n === 'object' && n.id != null && Number.isSafeInteger(Number(n.id)))
    .map((n) => ({ id: Number(n.id), name: str(n.name) }));
}

export function plistOpts(list, value, noChoice) {
  const opts = [['', noChoice]];
  if (list) opts.push(...list.map((n) => [n.id, n.name]));
  else if (value != null && value !== '') opts.push([value, `#${value}`]);
  return opts;
}

export const plistValue = (v) => (v == null || v === '' ? null : Number(v));

export const tagIds = (tags) => (Array.isArray(tags) ? tags : []);

export const tagsHint = (tags) => tagIds(tags).map((id) => `#${id}`).join(', ');

export function toggleTag(tags, id, on) {
  const rest = tagIds(tags).filter((x) => Number(x) !== Number(id));
  return on ? [...rest, id] : rest;
}

export function printerOpts(printers, defaultText) {
  const named = (Array.isArray(printers) ? printers : []).filter((p) => p && typeof p.name === 'string' && p.name);
  return [['', defaultText], ...named.map((p) => [p.name, p.name])];
}

// "err.dest_hostkey_unknown:SHA256:abc" -> ["err.dest_hostkey_unknown", "SHA256:abc"].
export function splitErr(error) {
  const s = str(error);
  const at = s.indexOf(':');
  return at < 0 ? [s, ''] : [s.slice(0, at), s.slice(at + 1)];
}

// --- Destinations and the editor's working copy ------------------------------------

export const newId = () => uuid().slice(0, 8);

export function newDest(type) {
  return { id: newId(), type, enabled: true, ...clone(DEST_DEF[type] ?? {}) };
}

// Keys that an older version did not write are filled with the type's defaults.
export function workingCopy(dest) {
  return { ...clone(DEST_DEF[dest?.type] ?? {}), ...clone(dest) };
}

// pend: secret key -> the typed text, or null once the user cleared it.
export function editState(dest) {
  return { work: workingCopy(dest), pend: new Map(), lists: {}, printers: [], printerErr: '' };
}

export function showsSaved(st, key) {
  if (st.pend.has(key)) return typeof st.pend.get(key) === 'string';
  return !!st.work[key];
}

export function typeSecret(st, key, text) {
  if (text) st.pend.set(key, String(text));
}

export function clearSecret(st, key) {
  st.pend.set(key, null);
}

const shortKey = (key) => String(key).replace(/_secret$/, '');
export const secretRef = (profileId, destId, key) => `${profileId}.${destId}.${shortKey(key)}`;
export const tmpRef = (destId, key) => `tmp.${destId}.${shortKey(key)}`;

// References held anywhere in the configuration except by the destination
// being replaced.
function refsElsewhere(profiles, profile, before) {
  const refs = new Set();
  for (const p of profiles || []) {
    const own = p === profile && Array.isArray(p.destinations)
      ? { ...p, destinations: p.destinations.filter((d) => d !== before) }
      : p;
    for (const r of secretRefs(own)) refs.add(r);
  }
  return refs;
}

// A shortcut copied with "Create New Scan Shortcut" keeps the destination ids
// and references of its source. Writing the source's new secret under a
// reference the copy still holds would silently change the copy's password,
// so such a write takes the next free numbered name instead.
export function freeRef(base, taken) {
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) {
    if (!taken.has(`${base}.${n}`)) return `${base}.${n}`;
  }
}

const logged = (what) => (error) => console.error(what, error);

function startDelete(invoke, id) {
  try {
    Promise.resolve(invoke('secret_delete', { id })).catch(logged(`secret_delete ${id}`));
  } catch (error) {
    logged(`secret_delete ${id}`)(error);
  }
}

// The references of `removed` that no profile uses any more are deleted,
// without waiting.
export function dropUnused(removed, profiles, invoke) {
  for (const id of unusedRefs(removed, profiles)) startDelete(invoke, id);
}

export function placeDest(profile, dest) {
  if (!Array.isArray(profile.destinations)) profile.destinations = [];
  const at = profile.destinations.findIndex((d) => d && d.id === dest.id);
  if (at >= 0) profile.destinations[at] = dest;
  else profile.destinations.push(dest);
  return dest;
}

// OK of the editor: the typed secrets are stored one after another, the
// destination replaces its old version (or joins the list), then the old
// version's secrets that nothing refers to any more are deleted. A failing
// write rejects with its error and leaves the profile alone; keys written
// before it keep their new references in the working copy. drop(obj) deletes
// the unused references of obj (the configuration's own rule by default).
export async function commitDest({ st, profile, profiles, invoke, drop }) {
  const work = st.work;
  const list = Array.isArray(profile.destinations) ? profile.destinations : [];
  const before = list.find((d) => d && d.id === work.id) ?? null;
  const taken = refsElsewhere(profiles, profile, before);
  for (const [key, value] of [...st.pend]) {
    if (typeof value === 'string') {
      const id = freeRef(secretRef(profile.id, work.id, key), taken);
      await invoke('secret_set', { id, value });
      work[key] = id;
    } else {
      work[key] = '';
    }
    st.pend.delete(key);
  }
  placeDest(profile, work);
  if (before) (drop || ((obj) => dropUnused(obj, profiles, invoke)))(before);
  return work;
}

// Runs call(tmp) on a copy of the working copy whose typed secrets sit in the
// store under temporary references for the length of the call. They are
// deleted afterwards, also after a failure, without waiting.
export async function withSecrets(st, call, invoke) {
  const tmp = clone(st.work);
  const stored = [];
  try {
    for (const [key, value] of [...st.pend]) {
      if (typeof value === 'string') {
        const id = tmpRef(tmp.id, key);
        await invoke('secret_set', { id, value });
        stored.push(id);
        tmp[key] = id;
      } else {
        tmp[key] = '';
      }
    }
    return await call(tmp);
  } finally {
    for (const id of stored) startDelete(invoke, id);
  }
}
