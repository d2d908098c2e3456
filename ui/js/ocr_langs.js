// "Download document languages": the languages the back end can download and
// that are not here yet, each with a check box; Download installs the checked
// ones in the order they were checked.
import { S, prof, saveCfg } from './state.js';
import { t, errText } from './texts.js';
import { h } from './dom.js';
import { checkbox } from './controls.js';
import { modal, msgBox, progress } from './dialogs.js';
import { invoke } from './bridge.js';
import { build } from './settings.js';

const BUILT_IN = ['deu', 'eng'];

async function refreshInfo() {
  try {
    S.ocrInfo = await invoke('ocr_langs', {});
  } catch (error) {
    console.error('ocr_langs', error);
  }
}

const installedCodes = () => (Array.isArray(S.ocrInfo?.installed) ? S.ocrInfo.installed : []).map((l) => l?.code);

// The downloadable codes that are not present; German and English always are.
export function offeredLangs(info) {
  const present = new Set([...BUILT_IN, ...(Array.isArray(info?.installed) ? info.installed : []).map((l) => l?.code)]);
  return (Array.isArray(info?.available) ? info.available : []).filter((c) => typeof c === 'string' && !present.has(c));
}

// Installs the codes in order and stops at the first failure, which it shows.
async function installAll(codes) {
  for (const code of codes) {
    const bar = progress(t('ocr_loading', { l: t(`lang_${code}`) }));
    bar.noCancel();
    try {
      await invoke('ocr_lang_install', { lang: code });
      bar.close();
    } catch (error) {
      bar.close();
      await msgBox(errText(error), 'error');
      return;
    }
  }
}

export async function langDialog() {
  await refreshInfo();
  const offered = offeredLangs(S.ocrInfo);
  // In the order of checking: checking a box again moves it to the end.
  let chosen = [];
  const boxes = offered.map((code) => checkbox({
    label: t(`lang_${code}`),
    get: () => chosen.includes(code),
    set: (on) => {
      chosen = chosen.filter((c) => c !== code);
      if (on) chosen.push(code);
    },
  }));
  const titleId = `ocrlangs-text`;
  const body = offered.length
    ? [h('.dtext', { id: titleId, text: t('ocr_dlg_text') }),
      h('.langlist', { role: 'group', 'aria-labelledby': titleId }, boxes.map((b) => b.el))]
    : h('.dtext', { text: t('ocr_all') });
  modal({
    title: t('ocr_dlg'),
    width: 420,
    cls: 'ocrlangs',
    body,
    buttons: [
      { label: t('cancel'), cancel: true },
      {
        label: t('install'),
        primary: true,
        run: async () => {
          const codes = [...chosen];
          await installAll(codes);
          await refreshInfo();
          const last = codes[codes.length - 1];
          const p = prof();
          if (last && p && installedCodes().includes(last)) {
            p.ocr_langs = last;
            saveCfg();
          }
          build();
        },
      },
    ],
  });
}
