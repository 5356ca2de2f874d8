// asc.mjs in node: every input converts to exactly the native programs'
// bytes, and is refused where they refuse it.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { inputFiles, nativeTable, siteDir } from './fixtures.mjs';

const asc = await import(pathToFileURL(join(siteDir, 'asc.mjs')));
const converters = { sylk: asc.convertSylk, dif: asc.convertDif };

function assertSameTable(actual, expected) {
  if (expected === null) {
    assert.equal(actual, null, 'the programs refuse it');
  } else {
    assert.ok(actual instanceof Uint8Array, 'a table, as the programs give');
    assert.deepEqual(Buffer.from(actual), expected);
  }
}

test('every input converts as the programs convert it', async (t) => {
  const files = inputFiles();
  let refused = 0;
  for (const { path, name, kind } of files) {
    await t.test(name, () => {
      const expected = nativeTable(path, kind);
      if (expected === null) ++refused;
      assertSameTable(converters[kind](readFileSync(path)), expected);
    });
  }
  t.diagnostic(`${files.length} inputs compared, ${refused} not convertible`);
  assert.ok(files.some((f) => f.kind === 'sylk') && files.some((f) => f.kind === 'dif'));
  assert.ok(refused > 0 && refused < files.length);
});

test('an input in the middle of a larger buffer converts as a copy', () => {
  const file = readFileSync(new URL('../../examples/inventory.syk', import.meta.url));
  const buffer = new Uint8Array(file.length + 10).fill(0x41);
  buffer.set(file, 7);
  const view = buffer.subarray(7, 7 + file.length);
  assert.deepEqual(asc.convertSylk(view), asc.convertSylk(new Uint8Array(file)));
});

test('inputs of 64 MiB and more convert as by the programs', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'asc-large-'));
  try {
    for (const size of [64 * 1024 * 1024, 64 * 1024 * 1024 + 1]) {
      await t.test(`${size} bytes`, () => {
        const input = Buffer.alloc(size, ' ');
        input.write('ID;P\r\nC;X1;Y1;K"Large"\r\nE\r\n');
        const path = join(dir, `large-${size}.syk`);
        writeFileSync(path, input);
        assertSameTable(asc.convertSylk(input), nativeTable(path, 'sylk'));
      });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the input must be bytes', () => {
  assert.throws(() => asc.convertDif('TABLE'), TypeError);
});
