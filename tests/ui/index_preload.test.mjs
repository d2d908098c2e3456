// The page names every module of the start in <link rel="modulepreload">, so
// the whole graph is fetched at once instead of one wave per level of
// imports. A module added without its line (or a line left behind for a
// removed module) would slow the start without failing anything else.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?:[^'"]*?\sfrom\s+)?['"](\.[^'"]+)['"]/gm;

// The modules app.js loads before it runs, as paths relative to ui/.
function moduleGraph(entry) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const source = readFileSync(join(ui, file), 'utf8');
    for (const [, spec] of source.matchAll(STATIC_IMPORT)) visit(normalize(join(dirname(file), spec)));
  };
  visit(entry);
  return seen;
}

test('index.html preloads exactly the static module graph of app.js, and the UI font', () => {
  const html = readFileSync(join(ui, 'index.html'), 'utf8');
  const head = html.slice(0, html.indexOf('</head>'));
  const preloaded = [...head.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  assert.equal(new Set(preloaded).size, preloaded.length, 'no module is named twice');
  assert.deepEqual(new Set(preloaded), moduleGraph('app.js'));
  const css = readFileSync(join(ui, 'style.css'), 'utf8');
  const font = css.match(/font-family: "Vellobar Sans";\s*src: url\("([^"]+)"\)/)[1];
  assert.match(head, new RegExp(`<link rel="preload" href="${font}" as="font" type="font/woff2" crossorigin>`));
});
