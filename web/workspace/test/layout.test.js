import { describe, expect, it } from 'vitest';
import { neighbourCells, unreachableComputers } from '../src/layout.js';

const at = (name, index, local = false) => ({ name, index, local });

describe('neighbour cells', () => {
  it.each([
    [7, [8, 6, 12, 2]],
    [0, [1, 5]],
    [4, [3, 9]],
    [5, [6, 10, 0]],
    [14, [13, 9]],
  ])('of cell %i in a 5 x 3 grid are %j (right, left, below, above; rows do not wrap)', (cell, expected) => {
    expect(neighbourCells(cell, 5, 15)).toEqual(expected);
  });
});

describe('unreachable computers', () => {
  it.each([
    ['none when the client sits beside this computer', [at('desk', 7, true), at('laptop', 8)], []],
    ['a client in a far corner', [at('desk', 7, true), at('laptop', 0)], ['laptop']],
    ['the end of one row and the start of the next do not touch', [at('desk', 4, true), at('laptop', 5)], ['laptop']],
    ['a pair that touches each other but not this computer', [at('desk', 7, true), at('a', 0), at('b', 1)], ['a', 'b']],
    ['none along a chain', [at('desk', 7, true), at('a', 2), at('b', 1), at('c', 0)], []],
    ['none for this computer alone', [at('desk', 7, true)], []],
    ['without this computer, those that touch no other', [at('a', 0), at('b', 1), at('c', 13)], ['c']],
  ])('%s', (_, computers, expected) => {
    expect(unreachableComputers(computers, 5, 3)).toEqual(expected);
  });

  it('works on the published devices, which carry no row count', () => {
    expect(unreachableComputers([at('desk', 7, true), at('laptop', 12)], 5)).toEqual([]);
    expect(unreachableComputers([at('desk', 7, true), at('laptop', 0)], 5)).toEqual(['laptop']);
  });
});
