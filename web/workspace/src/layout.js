// Which cells of the layout grid touch which: the core links a computer only to the computers in
// the cells directly left, right, above and below it (a row does not wrap), so the pointer
// reaches a computer only along a chain of such neighbours from this computer.

// The cells beside a cell, in the order right, left, below, above (those inside the grid).
export function neighbourCells(index, columns, cells) {
  const list = [];
  if (index % columns !== columns - 1) list.push(index + 1);
  if (index % columns !== 0) list.push(index - 1);
  if (index + columns < cells) list.push(index + columns);
  if (index - columns >= 0) list.push(index - columns);
  return list;
}

// The names of the computers the pointer cannot reach, in the order given: with this computer
// (the one marked local) in the layout, every computer no chain of neighbours joins to it;
// without it, every computer that touches no other. One computer alone is nothing to warn about.
export function unreachableComputers(computers, columns, rows) {
  const list = (Array.isArray(computers) ? computers : []).filter((c) => Number.isInteger(Number(c.index)));
  if (list.length < 2) return [];
  const width = Number(columns) > 0 ? Number(columns) : 5;
  const cells = Number(rows) > 0 ? width * Number(rows) : Math.max(...list.map((c) => Number(c.index))) + 1 + width;
  const at = new Map(list.map((c) => [Number(c.index), c]));
  const touches = (c) => neighbourCells(Number(c.index), width, cells).some((n) => at.has(n));
  const local = list.find((c) => c.local);
  if (!local) return list.filter((c) => !touches(c)).map((c) => c.name);
  const reached = new Set([Number(local.index)]);
  const queue = [Number(local.index)];
  while (queue.length) {
    for (const n of neighbourCells(queue.shift(), width, cells)) {
      if (at.has(n) && !reached.has(n)) {
        reached.add(n);
        queue.push(n);
      }
    }
  }
  return list.filter((c) => !reached.has(Number(c.index))).map((c) => c.name);
}
