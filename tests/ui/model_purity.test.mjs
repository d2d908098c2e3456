// A pure model module (the models layer of ui/README.md, and every module a
// test here imports) touches no DOM and no bridge on import, so these tests
// import the very files the page runs. It may not reach, through any chain
// of imports, the state, the bridge or a screen; and it loads where there is
// no document. The checks also run over a small planted folder.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { UI, importGraph, impurities, planted, pureModels, readPlan } from './support/module_plan.mjs';

const TESTS = dirname(fileURLToPath(import.meta.url));

// Each module that fails to load without a document, with its error.
async function failingLoads(root, models) {
  const failed = [];
  for (const model of models) {
    try {
      await import(pathToFileURL(join(root, model)).href);
    } catch (error) {
      failed.push(`${model}: ${error?.name}`);
    }
  }
  return failed;
}

test('the pure model modules reach neither the state, nor the bridge, nor a screen, and load without a document', async () => {
  const plan = readPlan(readFileSync(join(UI, 'README.md'), 'utf8'));
  const models = pureModels(UI, plan, TESTS);
  // The models the tests here import are among them, not only the plan's.
  for (const tested of ['js/texts.js', 'js/viewer_math.js', 'js/dom.js', 'js/consequences.js']) assert.ok(models.includes(tested), tested);
  assert.equal(globalThis.document, undefined);
  assert.deepEqual(impurities(importGraph(UI), plan, models), []);
  assert.deepEqual(await failingLoads(UI, models), []);
});

test('planted: a model importing the state, one reaching the bridge through another model, a tested view, a model drawing on import', async () => {
  const files = {
    'package.json': '{ "type": "module" }\n',
    'README.md': `## The module plan

| Layer | Modules | May import |
|---|---|---|
| models | \`words.js\`, \`sums.js\`, \`paper.js\`, \`sheet.js\` | nothing |
| bridge | \`bridge.js\` | nothing |
| state | \`state.js\` | models, bridge |
| views | \`list.js\` | models, bridge, state |
`,
    'js/words.js': 'export const words = 1;\n',
    'js/sums.js': "import { invoke } from './paper.js';\n",
    'js/paper.js': "export { invoke } from './bridge.js';\n",
    'js/sheet.js': "import { S } from './state.js';\nexport const title = document.title;\n",
    'js/bridge.js': 'export const invoke = () => {};\n',
    'js/state.js': "import { invoke } from './bridge.js';\nexport const S = {};\n",
    'js/list.js': "import { S } from './state.js';\n",
    // A test of a view makes it a pure model as well.
    'tests/list.test.mjs': "import { words } from '../js/words.js';\nimport { S } from '../js/list.js';\n",
  };
  const root = planted(files);
  try {
    const plan = readPlan(files['README.md']);
    const models = pureModels(root, plan, join(root, 'tests'));
    assert.deepEqual(models, ['js/list.js', 'js/paper.js', 'js/sheet.js', 'js/sums.js', 'js/words.js']);
    assert.deepEqual(impurities(importGraph(root), plan, models), [
      'js/list.js -> js/state.js (state)',
      'js/paper.js -> js/bridge.js (bridge)',
      'js/sheet.js -> js/state.js (state)',
      'js/sums.js -> js/paper.js -> js/bridge.js (bridge)',
    ]);
    assert.deepEqual(await failingLoads(root, ['js/words.js', 'js/sheet.js']), ['js/sheet.js: ReferenceError']);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
