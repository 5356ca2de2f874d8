// The reason a refused file is given: each case is an input the converters
// refuse, and gets the reason of its cause.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { siteDir } from './fixtures.mjs';

const site = (file) => import(pathToFileURL(join(siteDir, file)));
const { whyNotConvertible } = await site('reasons.mjs');
const asc = await site('asc.mjs');
const converters = { sylk: asc.convertSylk, dif: asc.convertDif };

const bytes = (text) => new TextEncoder().encode(text);

test('each cause gets its reason', async (t) => {
  const cases = [
    { name: 'empty SYLK', kind: 'sylk', input: '', expected: 'The file is empty.' },
    { name: 'empty DIF', kind: 'dif', input: '', expected: 'The file is empty.' },
    {
      name: 'no SYLK header',
      kind: 'sylk',
      input: 'C;X1;Y1;K1\r\nE\r\n',
      expected: 'It does not begin with ID;P, the header of a SYLK file.',
    },
    {
      name: 'DIF read as SYLK',
      kind: 'sylk',
      input: 'TABLE\r\n0,1\r\n""\r\n',
      expected:
        'It does not begin with ID;P, the header of a SYLK file. It begins like a DIF file.',
    },
    {
      name: 'DIF header without DATA',
      kind: 'dif',
      input: 'TABLE\r\n0,1\r\n"T"\r\nVECTORS\r\n0,2\r\n""\r\n',
      expected: 'It has no DATA item.',
    },
    {
      name: 'a D only at the start of the text is no DATA item',
      kind: 'dif',
      input: 'DATA\n0,0\n""\n',
      expected: 'It has no DATA item. It does not begin with TABLE, as a DIF file does.',
    },
    {
      name: 'DATA without BOT, CR line ends',
      kind: 'dif',
      input: 'TABLE\r0,1\r"T"\rVECTORS\r0,2\r""\rTUPLES\r0,1\r""\rDATA\r0,0\r""\r-1,0\rEOD\r',
      expected: 'It has no DATA item followed by a BOT line.',
    },
    {
      name: 'SYLK read as DIF',
      kind: 'dif',
      input: 'ID;PWXL\r\nC;X1;Y1;K1\r\nE\r\n',
      expected: 'It has no DATA item. It begins like a SYLK file.',
    },
  ];
  for (const { name, kind, input, expected } of cases) {
    await t.test(name, () => {
      assert.equal(converters[kind](bytes(input)), null, 'refused');
      assert.equal(whyNotConvertible(kind, bytes(input)), expected);
    });
  }
});

test('a large file is told what it lacks, not its size', () => {
  const input = new Uint8Array(64 * 1024 * 1024 + 1);
  assert.doesNotMatch(whyNotConvertible('dif', input), /MiB/);
  assert.match(whyNotConvertible('dif', input), /TABLE/);
});
