/*
 * Holds the script that gives the page its `window.vellobar` object. Calls go out through `post`,
 * which unwraps the envelope into a resolved or rejected promise; events come in through
 * `__vellobarDeliver`, which passes them to the listeners of that name.
 */
#include "shell/gtk/bridge_script.hpp"

namespace vb::gtk {

// The early return matters on a second run, because redefining the fixed properties would throw.
// `listen` wraps each handler in a new function, so one registered twice is called twice and
// removed separately. `deliver` walks a copy of the set, so handlers may unsubscribe while it
// runs, and one that throws does not stop the rest.
const std::string_view bridge_script = R"js((() => {
  'use strict';
  if (window.vellobar) return;
  const handler = window.webkit.messageHandlers.vellobar;
  const post = (cmd, args) =>
    handler.postMessage({ cmd: String(cmd), args: args === undefined || args === null ? {} : args })
      .then((envelope) => (envelope.ok ? envelope.value : Promise.reject(envelope.error)));
  const listeners = new Map();
  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (message) => handler(message);
    listeners.get(name).add(entry);
    return Promise.resolve(() => { listeners.get(name)?.delete(entry); });
  };
  const deliver = (name, payloadText) => {
    const set = listeners.get(name);
    if (!set) return;
    const payload = JSON.parse(payloadText);
    for (const entry of [...set]) {
      try { entry({ event: name, payload }); } catch (error) { console.error(error); }
    }
  };
  const api = Object.freeze({
    core: Object.freeze({
      invoke: post,
      convertFileSrc: (path) => 'asset://localhost/' + encodeURIComponent(String(path)),
    }),
    event: Object.freeze({ listen }),
    app: Object.freeze({ getVersion: () => post('plugin:app|version', {}) }),
    window: Object.freeze({ close: () => post('plugin:window|close', {}) }),
    dialog: Object.freeze({
      open: (options) => post('plugin:dialog|open', { options: options ?? {} }),
      save: (options) => post('plugin:dialog|save', { options: options ?? {} }),
    }),
  });
  Object.defineProperty(window, 'vellobar', { value: api, writable: false, configurable: false, enumerable: true });
  Object.defineProperty(window, '__vellobarDeliver', { value: deliver, writable: false, configurable: false });
})();
)js";

}  // namespace vb::gtk
