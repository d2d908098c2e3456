// The front end keeps the module plan of ui/README.md: no import cycles, and
// every import points down the plan, so a screen that must make another one
// redraw names an event that app.js connects instead of importing upwards.
// The checks also run over a small planted folder, so a check that has gone
// blind fails here too.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { UI, cycles, filesUnder, importGraph, planViolations, planted, readPlan } from './support/module_plan.mjs';

const uiPlan = () => readPlan(readFileSync(join(UI, 'README.md'), 'utf8'));

const PLANTED_README = `# planted

## The module plan

| Layer | Modules, bottom first | May import |
|---|---|---|
| models | \`words.js\`, \`sums.js\` | nothing |
| bridge | \`bridge.js\` | nothing |
| views | \`list.js\`, \`form.js\` | models, bridge |
| app | \`app.js\` | models, views |
`;

test('the plan places every module of ui/, each layer importing only layers below it', () => {
  const plan = uiPlan();
  assert.deepEqual(plan.map((row) => row.layer), ['models', 'bridge', 'state', 'controls', 'views', 'flows', 'app']);
  assert.deepEqual(planViolations(importGraph(UI), plan), []);
});

test('the front end has no import cycle', () => {
  assert.deepEqual(cycles(importGraph(UI)), []);
});

test('only the bridge module touches the host object, ocr.js included', () => {
  const HOST = /\bvellobar\s*\.\s*(?:core|event|dialog|app|window)\b|\.vellobar\b/;
  const found = [];
  for (const path of filesUnder(UI)) {
    const name = relative(UI, path).split('\\').join('/');
    if (!name.endsWith('.js') || name === 'js/bridge.js') continue;
    readFileSync(path, 'utf8').split('\n').forEach((line, i) => {
      if (HOST.test(line)) found.push(`ui/${name}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});

test('planted: a cycle, an import up the plan, one sideways to a later module and an unplaced module are caught', () => {
  const root = planted({
    'README.md': PLANTED_README,
    'app.js': "import { list } from './js/list.js';\nimport './js/form.js';\n",
    'js/words.js': "export const words = 1;\n",
    // A model reaching up into a view, and that view back: a cycle as well.
    'js/sums.js': "import { words } from './words.js';\nimport { list } from './list.js';\n",
    'js/bridge.js': "export const invoke = () => {};\n",
    'js/list.js': "import { invoke } from './bridge.js';\nimport { sums } from './sums.js';\n",
    // Within its layer a module imports only those listed before it.
    'js/form.js': "export const form = 1;\n",
    'js/stray.js': "const later = () => import('./form.js');\n",
  });
  try {
    const graph = importGraph(root);
    assert.deepEqual(cycles(graph), [['js/list.js', 'js/sums.js', 'js/list.js']]);
    const plan = readPlan(readFileSync(join(root, 'README.md'), 'utf8'));
    assert.deepEqual(planViolations(graph, plan), [
      'js/stray.js has no layer in the plan',
      'js/sums.js (models) imports js/list.js (views)',
    ]);
    // The same folder with the view importing the form listed after it.
    writeFileSync(join(root, 'js/list.js'), "import { form } from './form.js';\n");
    assert.deepEqual(planViolations(importGraph(root), plan).slice(0, 1), ['js/list.js imports js/form.js, listed after it in the views layer']);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('planted: a plan naming a missing module or letting a layer import upwards is caught', () => {
  const root = planted({
    'README.md': PLANTED_README.replace('`sums.js` | nothing', '`sums.js`, `gone.js` | views'),
    'app.js': '',
    'js/words.js': '',
    'js/sums.js': '',
    'js/bridge.js': '',
    'js/list.js': '',
    'js/form.js': '',
  });
  try {
    const plan = readPlan(readFileSync(join(root, 'README.md'), 'utf8'));
    assert.deepEqual(planViolations(importGraph(root), plan), [
      'gone.js is in the plan but not in the folder',
      'layer models may import views, which is not below it',
    ]);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
