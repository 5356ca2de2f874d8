// What the page makes of files' names: the names of the tables in the zip
// of all tables.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { zipNames } from '../site/names.mjs';

test('tables of one name go in numbered folders, in their order', async (t) => {
  const cases = [
    // name, the tables' names, their names in the zip
    ['names of their own', ['a.ASC', 'b.ASC'], ['a.ASC', 'b.ASC']],
    ['two of one name', ['q1.ASC', 'b.ASC', 'q1.ASC'], ['1/q1.ASC', 'b.ASC', '2/q1.ASC']],
    ['one name in two letter cases', ['Q1.ASC', 'q1.ASC'], ['1/Q1.ASC', '2/q1.ASC']],
    ['three of one name', ['x.ASC', 'x.ASC', 'x.ASC'], ['1/x.ASC', '2/x.ASC', '3/x.ASC']],
    ['two names, each twice', ['a.ASC', 'b.ASC', 'b.ASC', 'a.ASC'], ['1/a.ASC', '1/b.ASC', '2/b.ASC', '2/a.ASC']],
    ['none', [], []],
  ];
  for (const [name, names, expected] of cases) {
    await t.test(name, () => assert.deepEqual(zipNames(names), expected));
  }
});
