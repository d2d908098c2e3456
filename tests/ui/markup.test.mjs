import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, extname } from 'node:path';
import { fileURLToPath } from 'node:url';

// Outside text (scanner, file and profile names, server messages) must reach
// the page only as text. Only the built-in icon table may set markup, inside
// its icon helper.
const UI = fileURLToPath(new URL('../../ui/', import.meta.url));
const ALLOWED = new Set(['js/icons.js']);
const TEXT_FILES = new Set(['.js', '.mjs', '.cjs', '.html', '.htm', '.css', '.svg', '.json']);
const MARKUP = /innerHTML|outerHTML|insertAdjacentHTML/;

function* files(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* files(path);
    else if (entry.isFile()) yield path;
  }
}

test('no ui file but the icon helper sets markup', () => {
  const found = [];
  for (const path of files(UI)) {
    const name = relative(UI, path).split('\\').join('/');
    if (ALLOWED.has(name) || !TEXT_FILES.has(extname(path).toLowerCase())) continue;
    readFileSync(path, 'utf8').split('\n').forEach((line, i) => {
      if (MARKUP.test(line)) found.push(`ui/${name}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});
