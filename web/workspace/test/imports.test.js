import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

const root = path.join(__dirname, '..', 'src');

// Every script of the page with the page scripts it imports (by relative path).
function importGraph() {
  const graph = new Map();
  const visit = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const file = path.join(folder, entry.name);
      if (entry.isDirectory()) visit(file);
      else if (/\.jsx?$/.test(entry.name)) {
        const text = fs.readFileSync(file, 'utf8');
        const targets = [...text.matchAll(/^\s*(?:import|export)\b[^'"]*?\bfrom\s+['"](\.[^'"]+)['"]/gm)]
          .map((m) => path.resolve(path.dirname(file), m[1]))
          .filter((target) => /\.jsx?$/.test(target));
        graph.set(file, targets);
      }
    }
  };
  visit(root);
  return graph;
}

// The first import circle found, as the chain of files from one file back to itself; none: [].
function firstCircle(graph) {
  const done = new Set();
  const walk = (file, chain) => {
    const at = chain.indexOf(file);
    if (at >= 0) return [...chain.slice(at), file];
    if (done.has(file)) return [];
    for (const next of graph.get(file) || []) {
      const circle = walk(next, [...chain, file]);
      if (circle.length) return circle;
    }
    done.add(file);
    return [];
  };
  for (const file of graph.keys()) {
    const circle = walk(file, []);
    if (circle.length) return circle.map((f) => path.relative(root, f));
  }
  return [];
}

describe('page modules', () => {
  it('import each other without a circle, so that no module sees another half loaded', () => {
    const graph = importGraph();
    expect(graph.size).toBeGreaterThan(10);
    for (const [file, targets] of graph)
      for (const target of targets) expect(fs.existsSync(target), `${file} imports ${target}`).toBe(true);
    expect(firstCircle(graph)).toEqual([]);
  });

  it('finds a circle when there is one', () => {
    const a = path.join(root, 'a.js');
    const b = path.join(root, 'b.js');
    const c = path.join(root, 'c.js');
    expect(firstCircle(new Map([[a, [b]], [b, [c]], [c, [b]]]))).toEqual(['b.js', 'c.js', 'b.js']);
    expect(firstCircle(new Map([[a, [b, c]], [b, [c]], [c, []]]))).toEqual([]);
  });
});
