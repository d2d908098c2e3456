// The save flow: the viewer's pages through the save-as dialog and the text
// recognition into the `save` command, with a progress dialog while it runs
// and the delivery report when it has answered. Bound to Save, Save & Back,
// and called by the scan when the profile shows no viewer.
import { S, prof } from './state.js';
import { V, markSaved } from './viewer_state.js';
import { t, errText } from './texts.js';
import { clock } from './clock.js';
import { msgBox, progress } from './dialogs.js';
import { status } from './status.js';
import { invoke, listen, saveDialog } from './bridge.js';
import { fileName, isOcr } from './profile.js';
import { current } from './devices.js';
import { refresh } from './settings.js';
import {
  liveEntries, pagesOf, enabledDests, stripExt, saveDialogOptions, saveRequest,
  folderOf, statusLine, anyFailed, reportText, typeText, keepOcr,
} from './save_model.js';
import { recognizeAll, endOcr } from './ocr_flow.js';
import { discard } from './leave_flow.js';

const CANCELLED = Symbol('cancelled');

// The destinations editor's label when it is there; the type's text else.
let labelOf = null;
async function destLabelFn() {
  if (!labelOf) {
    try {
      const mod = await import('./dest_model.js');
      labelOf = typeof mod.destLabel === 'function' ? mod.destLabel : typeText;
    } catch {
      labelOf = typeText;
    }
  }
  return labelOf;
}

function showStatus(files, dests, sent) {
  const folder = folderOf(files);
  const link = folder === null ? undefined : {
    label: t('open_folder'),
    run: () => invoke('open_path', { path: folder }).catch((error) => console.error('open_path', error)),
  };
  status(statusLine(files, dests, sent), link);
}

export async function saveScan(back) {
  if (S.busy) return;
  const p = prof();
  if (!p) return;
  const list = liveEntries(V.pages);
  const pages = pagesOf(list);
  if (!pages.length) {
    await msgBox(t('all_deleted'), 'info');
    return;
  }
  const now = new Date(clock.now());
  let path = null;
  if (p.on_exists === 'ask') {
    let chosen;
    try {
      chosen = await saveDialog(saveDialogOptions(p, S.cfg.defaultFolder, fileName(p, now)));
    } catch (error) {
      await msgBox(errText(error), 'error');
      return;
    }
    if (!chosen) return;
    path = stripExt(chosen);
  }

  S.busy = true;
  refresh();
  let stop = false;
  const bar = progress(t('preparing_save'), () => {
    stop = true;
    bar.noCancel();
  });
  const ocrNeeded = isOcr(p);
  if (!ocrNeeded) bar.noCancel();
  let done = false;
  try {
    let ocr = null;
    if (ocrNeeded) {
      ocr = await recognizeAll(pages, p, bar, () => stop);
      if (ocr === null) throw CANCELLED;
      bar.title(t('preparing_save'));
      bar.value(null);
    }
    bar.noCancel();

    const dests = enabledDests(p);
    const unlisten = await listen('save-dest', (ev) => {
      const k = Number(ev?.payload);
      if (!Number.isInteger(k) || k < 0 || k >= dests.length) return;
      bar.title(t('sending_to', { d: typeText(dests[k]), i: k + 1, n: dests.length }));
    });
    let result;
    try {
      result = await invoke('save', saveRequest({ list, profile: p, now, path, ocr, device: current()?.name ?? '' }));
    } finally {
      unlisten();
    }
    if (!keepOcr(p, !back && V.inViewer)) endOcr();
    markSaved();
    bar.close();
    S.busy = false;
    done = true;
    refresh();

    const files = Array.isArray(result?.files) ? result.files : [];
    const sent = Array.isArray(result?.sent) ? result.sent : [];
    // With back the viewer is left below; its status line would vanish with
    // it, so the line is shown on the home screen afterwards.
    if (!back) showStatus(files, dests, sent);
    if (anyFailed(dests, sent)) await msgBox(reportText(files, dests, sent, await destLabelFn(), errText), 'error');
    if (back) {
      await discard();
      showStatus(files, dests, sent);
    }
  } catch (error) {
    if (!done) {
      bar.close();
      S.busy = false;
      refresh();
      if (error === CANCELLED) status(t('save_cancelled'));
      else await msgBox(errText(error), 'error');
    } else {
      console.error('after save', error);
    }
  } finally {
    S.busy = false;
    refresh();
  }
}
