// Every timer of the front end goes through this object, so tests can drive
// time (double clicks, the status line, the update check) without waiting.
export const clock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id),
};

export function setClock(replacement) {
  Object.assign(clock, replacement);
}
