// The front end's state, one object for the whole run, and the hooks through
// which screens call each other without importing each other. A screen that
// is not built leaves its hook a no-op.
import { invoke } from './bridge.js';
import { currentProfile } from './profile.js';

export const S = {
  cfg: null, // the configuration document, the only persistent state
  lang: 'de',
  version: '',
  devices: [],
  caps: null,
  searching: false,
  ocrInfo: null,
  busy: false, // a scan or a save runs
  viewerShown: false,
  lastPress: { key: null, time: 0 }, // shared by the profile list and the thumbnails
};

export const prof = () => currentProfile(S.cfg);

// Not awaited: the back end stores each document whole in arrival order, so the
// last save wins. A failure only reaches the console; the next save retries.
export function saveCfg() {
  invoke('save_config', { config: S.cfg }).catch((error) => console.error('save_config', error));
}

const noop = () => {};
export const ui = {
  build: noop,
  refresh: noop,
  goTo: noop,
  renderProfiles: noop,
  placeNotch: noop,
  drawDevice: noop,
  drawZoom: noop,
  searchDevices: noop,
  openDevices: noop,
  openDestinations: noop,
  openOcrLangs: noop,
  showHome: noop,
  fitStage: noop,
  paginate: noop,
  scan: noop,
  save: noop,
  viewerKey: () => false,
  subCancel: () => false,
  translate: noop,
  deleteSelected: noop,
  addSeparator: noop,
  dirty: () => false,
  allDeleted: () => false,
  clearViewer: noop,
  discard: noop,
  followOcr: noop,
};
