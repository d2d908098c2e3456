// The front end's import graph and the module plan of ui/README.md, for the
// tests that keep the one true to the other. A folder here is laid out as ui/
// is: README.md with the plan, app.js, and the modules in js/.
//
// Run on its own (node tests/ui/support/module_plan.mjs [folder]) it prints
// what the plan test would find.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, normalize, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

const STATIC_IMPORT = /^\s*(?:import|export)\s+(?:[^'"]*?\sfrom\s+)?['"](\.[^'"]+)['"]/gm;
const DYNAMIC_IMPORT = /\bimport\(\s*['"](\.[^'"]+)['"]\s*\)/g;

// The relative imports of one source: {specifier, dynamic}.
export function importsOf(source) {
  return [
    ...[...source.matchAll(STATIC_IMPORT)].map(([, specifier]) => ({ specifier, dynamic: false })),
    ...[...source.matchAll(DYNAMIC_IMPORT)].map(([, specifier]) => ({ specifier, dynamic: true })),
  ];
}

// The modules of a folder: app.js and js/*.js, as paths relative to it.
export function modulesOf(root) {
  const js = existsSync(join(root, 'js')) ? readdirSync(join(root, 'js')).filter((f) => f.endsWith('.js')).map((f) => `js/${f}`) : [];
  return [...(existsSync(join(root, 'app.js')) ? ['app.js'] : []), ...js.sort()];
}

// file -> [{target, dynamic}] for every module of the folder, targets as
// paths relative to the folder.
export function importGraph(root, files = modulesOf(root)) {
  const graph = new Map();
  for (const file of files) {
    const source = readFileSync(join(root, file), 'utf8');
    graph.set(file, importsOf(source).map(({ specifier, dynamic }) => ({ target: normalize(join(dirname(file), specifier)), dynamic })));
  }
  return graph;
}

// Every static import reachable from entry, the entry itself included.
export function staticClosure(root, entry) {
  const seen = new Set();
  const visit = (file) => {
    if (seen.has(file)) return;
    seen.add(file);
    const source = readFileSync(join(root, file), 'utf8');
    for (const { specifier, dynamic } of importsOf(source)) if (!dynamic) visit(normalize(join(dirname(file), specifier)));
  };
  visit(entry);
  return seen;
}

// The import cycles a depth-first walk meets (at least one wherever modules
// import each other round), each as its files with the first repeated.
export function cycles(graph) {
  const found = [];
  const state = new Map(); // file -> 'open' | 'done'
  const path = [];
  const visit = (file) => {
    state.set(file, 'open');
    path.push(file);
    for (const { target } of graph.get(file) ?? []) {
      if (state.get(target) === 'open') found.push([...path.slice(path.indexOf(target)), target]);
      else if (!state.has(target) && graph.has(target)) visit(target);
    }
    path.pop();
    state.set(file, 'done');
  };
  for (const file of graph.keys()) if (!state.has(file)) visit(file);
  return found;
}

// The plan: the table under "## The module plan" in the folder's README,
// one row per layer from the bottom up: | layer | `a.js`, `b.js` | may import |.
// Answers [{layer, modules, mayImport}] in the README's order.
export function readPlan(readme) {
  const at = readme.indexOf('## The module plan');
  if (at < 0) throw new Error('README.md has no "## The module plan"');
  const rest = readme.slice(at).split('\n').slice(1);
  const end = rest.findIndex((line) => line.startsWith('## '));
  const layers = [];
  for (const line of end < 0 ? rest : rest.slice(0, end)) {
    const cells = line.split('|').slice(1, -1).map((c) => c.trim());
    if (cells.length !== 3) continue;
    const modules = [...cells[1].matchAll(/`([^`]+\.js)`/g)].map((m) => m[1]);
    if (!modules.length) continue;
    const mayImport = cells[2].toLowerCase() === 'nothing' ? [] : cells[2].split(',').map((s) => s.trim().toLowerCase()).filter(Boolean);
    layers.push({ layer: cells[0].replace(/\*/g, '').toLowerCase(), modules, mayImport });
  }
  if (!layers.length) throw new Error('the module plan has no layers');
  return layers;
}

// Where a module sits: {layer, rank, index}, found by its file name.
export function placeOf(plan, file) {
  const name = basename(file);
  for (const [rank, row] of plan.entries()) {
    const index = row.modules.indexOf(name);
    if (index >= 0) return { layer: row.layer, rank, index };
  }
  return null;
}

// What breaks the plan, as lines a reader can act on: a module the plan does
// not place (or places twice), a planned module that is not there, a layer
// that may import an unknown layer, and an import that does not point down:
// into a layer the importer may not import, or within its layer to a module
// listed after it.
export function planViolations(graph, plan) {
  const problems = [];
  const layerNames = plan.map((row) => row.layer);
  const named = plan.flatMap((row) => row.modules);
  for (const name of new Set(named)) {
    if (named.filter((n) => n === name).length > 1) problems.push(`${name} is placed twice in the plan`);
  }
  const present = new Set([...graph.keys()].map((file) => basename(file)));
  for (const name of named) if (!present.has(name)) problems.push(`${name} is in the plan but not in the folder`);
  for (const row of plan) {
    for (const other of row.mayImport) {
      const rank = layerNames.indexOf(other);
      if (rank < 0) problems.push(`layer ${row.layer} may import an unknown layer ${other}`);
      else if (rank >= layerNames.indexOf(row.layer)) problems.push(`layer ${row.layer} may import ${other}, which is not below it`);
    }
  }
  for (const [file, imports] of graph) {
    const from = placeOf(plan, file);
    if (!from) {
      problems.push(`${file} has no layer in the plan`);
      continue;
    }
    for (const { target } of imports) {
      const to = placeOf(plan, target);
      if (!to) {
        problems.push(`${file} imports ${target}, which has no layer in the plan`);
      } else if (to.rank === from.rank) {
        if (to.index >= from.index) problems.push(`${file} imports ${target}, listed after it in the ${from.layer} layer`);
      } else if (!plan[from.rank].mayImport.includes(to.layer)) {
        problems.push(`${file} (${from.layer}) imports ${target} (${to.layer})`);
      }
    }
  }
  return problems;
}

// The layers a pure model may not reach: it touches no DOM and no bridge on
// import, so node:test imports the very file the page runs.
export const NOT_FOR_MODELS = Object.freeze(['bridge', 'state', 'views', 'flows', 'app']);

// The pure model modules: the plan's models layer, and every module of the
// folder that a test in testsDir imports.
export function pureModels(root, plan, testsDir) {
  const models = new Set((plan.find((row) => row.layer === 'models')?.modules ?? []).map((name) => `js/${name}`));
  for (const test of readdirSync(testsDir).filter((f) => f.endsWith('.mjs'))) {
    for (const { specifier } of importsOf(readFileSync(join(testsDir, test), 'utf8'))) {
      const path = relative(root, resolve(testsDir, specifier)).split('\\').join('/');
      if (!path.startsWith('..') && path.endsWith('.js')) models.add(path);
    }
  }
  return [...models].sort();
}

// Each pure model that reaches, through its imports, a module of a layer it
// may not reach, as the chain of imports that gets there.
export function impurities(graph, plan, models) {
  const found = [];
  for (const model of models) {
    const via = new Map([[model, null]]);
    const queue = [model];
    while (queue.length) {
      const file = queue.shift();
      const place = placeOf(plan, file);
      if (file !== model && place && NOT_FOR_MODELS.includes(place.layer)) {
        const chain = [];
        for (let at = file; at !== null; at = via.get(at)) chain.unshift(at);
        found.push(`${chain.join(' -> ')} (${place.layer})`);
        continue;
      }
      for (const { target } of graph.get(file) ?? []) {
        if (!via.has(target)) {
          via.set(target, file);
          queue.push(target);
        }
      }
    }
  }
  return found;
}

// The files under a folder, for the checks over every script.
export function* filesUnder(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* filesUnder(path);
    else if (entry.isFile()) yield path;
  }
}

// A folder laid out as ui/ is, made from {path: source}, for a planted case.
export function planted(files) {
  const root = mkdtempSync(join(tmpdir(), 'vb-plan-'));
  for (const [path, source] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), source);
  }
  return root;
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href) {
  const root = resolve(process.argv[2] ?? UI);
  const graph = importGraph(root);
  const problems = [
    ...cycles(graph).map((c) => `cycle: ${c.join(' -> ')}`),
    ...planViolations(graph, readPlan(readFileSync(join(root, 'README.md'), 'utf8'))),
  ];
  for (const line of problems) console.log(line);
  process.exitCode = problems.length ? 1 : 0;
}
