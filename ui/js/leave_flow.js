// Leaving the pages: the question before unsaved pages are dropped,
// discarding them (Back, and Save & Back once saved) and quitting.
import { t } from './texts.js';
import { msgBox, keepFocus } from './dialogs.js';
import { invoke, closeWindow } from './bridge.js';
import { V, allDeleted, clearViewer } from './viewer_state.js';
import { showHome } from './viewer.js';
import { endOcr } from './ocr_flow.js';

export async function confirmDiscard() {
  if (!V.dirty || allDeleted()) return true;
  const answer = await msgBox(t('discard_q'), 'question', [[t('discard'), 'yes', true], [t('cancel'), null]]);
  return answer === 'yes';
}

export async function discard() {
  clearViewer();
  // The pages are gone: so is the reason to keep recognition workers.
  endOcr(true);
  try {
    await invoke('discard', {});
  } catch (error) {
    console.error('discard', error);
  }
  showHome();
  // The viewer's Save had the focus (the question before came back to it).
  keepFocus();
}

export async function quit() {
  if (await confirmDiscard()) await closeWindow();
}
