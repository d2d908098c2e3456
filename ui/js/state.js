// The front end's state, one object for the whole run: the configuration
// and what the screens share about the scanner, the recognition and the run.
// The viewer's pages are in viewer_state.js.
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
