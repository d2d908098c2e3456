// The page names every module of the start in <link rel="modulepreload">, so
// the whole graph is fetched at once instead of one wave per level of
// imports. A module added without its line (or a line left behind for a
// removed module) would slow the start without failing anything else.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { UI as ui, staticClosure } from './support/module_plan.mjs';

test('index.html preloads exactly the static module graph of app.js, and the UI font', () => {
  const html = readFileSync(join(ui, 'index.html'), 'utf8');
  const head = html.slice(0, html.indexOf('</head>'));
  const preloaded = [...head.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  assert.equal(new Set(preloaded).size, preloaded.length, 'no module is named twice');
  assert.deepEqual(new Set(preloaded), staticClosure(ui, 'app.js'));
  const css = readFileSync(join(ui, 'style.css'), 'utf8');
  const font = css.match(/font-family: "Vellobar Sans";\s*src: url\("([^"]+)"\)/)[1];
  assert.match(head, new RegExp(`<link rel="preload" href="${font}" as="font" type="font/woff2" crossorigin>`));
});
