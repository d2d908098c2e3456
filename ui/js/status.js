// The status line: one short message at a time, in the footer on the home
// screen or under the adjust pane in the viewer. It clears itself after 15 s;
// a new message starts that time again.
import { h } from './dom.js';
import { clock } from './clock.js';
import { S } from './state.js';

export const STATUS_MS = 15000;

let timer = null;

const places = () => [document.getElementById('status'), document.getElementById('vstatus')].filter(Boolean);

function empty(el) {
  el.replaceChildren();
  el.removeAttribute('title');
}

// link: {label, run} shown after the text as a link that runs its action.
export function status(text, link) {
  places().forEach(empty);
  if (timer !== null) clock.clearTimeout(timer);
  timer = null;
  const place = document.getElementById(S.viewerShown ? 'vstatus' : 'status');
  if (!place) return;
  const message = String(text ?? '');
  place.append(message);
  if (message) place.title = message;
  if (link) {
    place.append(h('a.slink', {
      href: '#',
      text: String(link.label ?? ''),
      onclick: (ev) => {
        ev.preventDefault();
        link.run?.();
      },
    }));
  }
  if (!message && !link) return;
  timer = clock.setTimeout(() => {
    timer = null;
    empty(place);
  }, STATUS_MS);
}
