// Text recognition ahead of the save. While a scan brings in pages for a
// file that needs text, the recognition workers would only wait for Save:
// they recognise each page as it arrives instead, and Save takes the page's
// result, or the job still running for it, rather than recognising it again.
// A result belongs to the page's image as the save makes it (page, turn,
// crop, brightness and contrast) and to the language set, so an edited page
// or other languages are recognised afresh at Save.

import { saveItem } from './save_model.js';

export const pageKey = (page, langs) => JSON.stringify([saveItem(page), langs]);

// source(page) answers the page's image, recognize(image, langs) its text;
// parallel() the number of workers, which bounds the jobs started here, so a
// save that begins meanwhile finds every worker with at most one job of ours.
export function recognitionAhead({ source, recognize, parallel, log = console.error }) {
  const known = new Map();
  let waiting = [];
  let running = 0;

  function pump() {
    while (running < Math.max(1, Number(parallel()) || 1) && waiting.length) {
      const { key, page, langs } = waiting.shift();
      if (known.has(key)) continue;
      running += 1;
      const job = Promise.resolve().then(() => source(page)).then((image) => recognize(image, langs));
      known.set(key, job);
      job.catch((error) => {
        // Forgotten, so that the save recognises the page itself and a
        // failure there is the one reported.
        if (known.get(key) === job) known.delete(key);
        log('ocr ahead', page.id, error);
      }).finally(() => {
        running -= 1;
        pump();
      });
    }
  }

  return {
    // Queues the pages not known yet, in their order, with their edits as
    // they are now.
    ahead(pages, langs) {
      for (const page of pages) {
        const key = pageKey(page, langs);
        if (known.has(key) || waiting.some((w) => w.key === key)) continue;
        waiting.push({ key, page: saveItem(page), langs });
      }
      pump();
    },
    // The page's result or running job, or undefined.
    known: (page, langs) => known.get(pageKey(page, langs)),
    keep(page, langs, result) {
      known.set(pageKey(page, langs), Promise.resolve(result));
    },
    // Drops the pages not started yet: a save takes them itself.
    hold() {
      waiting = [];
    },
    forget() {
      waiting = [];
      known.clear();
    },
  };
}
