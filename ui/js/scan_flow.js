// The scan flow: one scan with the current profile on the current device,
// its pages collected into the viewer one by one, or handed straight to a
// save when the profile shows no viewer.
import { S, prof } from './state.js';
import { V, addPage, addSeparatorEntry } from './viewer_state.js';
import { t, errText } from './texts.js';
import { msgBox, progress } from './dialogs.js';
import { invoke, listen } from './bridge.js';
import { isMono } from './profile.js';
import { current } from './devices.js';
import { isPage } from './viewer_math.js';
import { showViewer, renderPages } from './viewer.js';
import { refresh } from './settings.js';
import { warmOcr, endOcr, ocrAhead } from './ocr_flow.js';
import { saveScan } from './save_flow.js';

const CANCELLED = 'err.cancelled';

export async function scan() {
  if (S.busy) return;
  const device = current();
  if (!device || !device.supported) {
    await msgBox(t('no_device'), 'error');
    return;
  }
  const p = prof();
  if (!p) return;
  const wasOpen = V.inViewer;
  S.busy = true;
  warmOcr(p);
  const inViewer = !!p.show_viewer || wasOpen;
  if (inViewer && !wasOpen) {
    // Pages left over from a save that failed without the viewer are still
    // unsaved and stored in the back end: they stay, so this scan cannot drop
    // them unseen. Anything else is a fresh start.
    if (!(V.dirty && V.pages.some(isPage))) V.pages = [];
    V.picked = new Set();
    V.cur = -1;
    V.anchor = -1;
    showViewer(true);
  } else refresh();

  let cancelling = false;
  let n = 0;
  let first = null;
  const bar = progress(t('scanning'), () => {
    if (cancelling) return;
    cancelling = true;
    bar.title(t('cancelling'));
    bar.noCancel();
    invoke('cancel_scan', {}).catch((error) => console.error('cancel_scan', error));
  });
  const mono = isMono(p);
  const stops = [];
  let failure = null;
  try {
    stops.push(await listen('scan-page', (ev) => {
      // Id 0 stands for a separator in a save request; a page never has it.
      const id = ev?.payload?.id;
      if (!Number.isInteger(id) || id <= 0) {
        console.error('scan-page without a page id', id);
        return;
      }
      const entry = addPage(ev.payload, mono);
      first ??= entry;
      n += 1;
      ocrAhead(p, [entry]);
      if (!cancelling) bar.title(t('scanned_n', { n }));
      if (inViewer) renderPages();
    }));
    stops.push(await listen('scan-separator', () => addSeparatorEntry()));
    await invoke('scan', { device: device.id, profile: p });
  } catch (error) {
    if (error !== CANCELLED) failure = error;
  } finally {
    for (const stop of stops) {
      try {
        await stop();
      } catch (error) {
        console.error('unlisten', error);
      }
    }
    bar.close();
    S.busy = false;
  }

  if (n > 0) V.dirty = true;
  if (inViewer && first) {
    const at = V.pages.indexOf(first);
    if (at >= 0) {
      V.cur = at;
      V.anchor = at;
      V.picked = new Set([first]);
    }
  }
  if (V.inViewer) renderPages();
  else refresh();
  if (failure !== null) await msgBox(errText(failure), 'error');
  if (!V.pages.some(isPage)) {
    V.pages = [];
    if (V.inViewer) showViewer(false);
    endOcr(true);
    refresh();
    return;
  }
  if (V.inViewer) {
    renderPages();
    document.getElementById(V.single ? 'strip' : 'grid')?.focus({ preventScroll: true });
  } else await saveScan(true);
}
