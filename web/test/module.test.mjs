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

function assertSameTable(actual, expected, name = '') {
  if (expected === null) {
    assert.equal(actual, null, `${name}: the programs refuse it`);
  } else {
    assert.ok(actual instanceof Uint8Array, `${name}: a table, as the programs give`);
    assert.deepEqual(Buffer.from(actual), expected, name);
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

// Texts in UTF-8 and in Windows-1252, with characters some code pages lack,
// and the inputs saved by spreadsheet programs, in every character set.
test('each code page gives the programs\' bytes', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'asc-code-page-'));
  try {
    const texts = {
      'utf8.syk': Buffer.from('\ufeffID;P\r\nC;Y1;X1;K"M\u00fcller Stra\u00dfe \u20ac \u010c \u0416 \u00bd"\r\n' +
        'C;Y3;X1;K"' + '\u00e9'.repeat(25) + '"\r\nE\r\n'),
      'cp1252.dif': Buffer.from('TABLE\r\n0,1\r\n"M\xfcller \x80 \x81"\r\nDATA\r\n0,0\r\n""\r\n' +
        '-1,0\r\nBOT\r\n1,0\r\n"Stra\xdfe"\r\n-1,0\r\nEOD\r\n', 'latin1'),
    };
    const files = Object.entries(texts).map(([name, bytes]) => {
      const path = join(dir, name);
      writeFileSync(path, bytes);
      return { path, name, kind: name.endsWith('.syk') ? 'sylk' : 'dif' };
    });
    files.push(...inputFiles().filter((f) => f.name.startsWith('tests/producers')));
    for (const codePage of [...asc.codePages, 'CP850']) {
      await t.test(codePage, () => {
        for (const { path, name, kind } of files) {
          const expected = nativeTable(path, kind, codePage);
          assertSameTable(converters[kind](readFileSync(path), { codePage }), expected, name);
        }
      });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('an unknown code page is refused', () => {
  const input = new TextEncoder().encode('ID;P\r\nE\r\n');
  for (const codePage of ['klingon', '', 'ibm1252']) {
    assert.throws(() => asc.convertSylk(input, { codePage }), RangeError, codePage);
  }
  assert.deepEqual(asc.convertSylk(input, {}), asc.convertSylk(input));
});

test('the input must be bytes', () => {
  assert.throws(() => asc.convertDif('TABLE'), TypeError);
});
