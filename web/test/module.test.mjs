// asc.mjs in node: every input converts to exactly the native programs'
// bytes, and is refused where they refuse it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { buildDir, inputFiles, nativeTable, siteDir } from './fixtures.mjs';

const asc = await import(pathToFileURL(join(siteDir, 'asc.mjs')));
const converters = { sylk: asc.convertSylk, dif: asc.convertDif };
const bytes = (text) => new TextEncoder().encode(text);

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
  const input = bytes('ID;P\r\nE\r\n');
  for (const codePage of ['klingon', '', 'ibm1252']) {
    assert.throws(() => asc.convertSylk(input, { codePage }), RangeError, codePage);
  }
  assert.deepEqual(asc.convertSylk(input, {}), asc.convertSylk(input));
});

test('the code pages are those the programs know', () => {
  const run = spawnSync(join(buildDir, 'programs', 'syk2asc'), ['--code-page=klingon', 'X']);
  assert.equal(run.status, 1);
  const known = run.stderr.toString().trim().split('; known: ')[1];
  assert.deepEqual(asc.codePages, known.split(', '));
  assert.throws(() => asc.convertSylk(bytes('ID;P\r\nE\r\n'), { codePage: 'klingon' }), {
    message: `unknown code page 'klingon'; known: ${known}`,
  });
});

test('a code page\'s characters are those its bytes stand for', () => {
  const cp850 = asc.codePageCharacters('850');
  assert.equal(cp850.length, 256);
  assert.equal(cp850.slice(0x41, 0x44), 'ABC');
  assert.equal(cp850[0x81] + cp850[0xe1], '\u00fc\u00df');
  assert.equal(asc.codePageCharacters('IBM866')[0x86], '\u0416');
  assert.equal(asc.codePageCharacters('1252')[0x81], '\ufffd');
  assert.equal(asc.codePageCharacters('utf-8'), null);
});

test('an input that is not a Uint8Array is refused with a TypeError', async (t) => {
  const inputs = {
    'a string': 'TABLE',
    'an ArrayBuffer': bytes('ID;P\r\nE\r\n').buffer,
    'a plain array': [...bytes('ID;P\r\nE\r\n')],
    'a DataView': new DataView(bytes('ID;P\r\nE\r\n').buffer),
    'nothing': undefined,
  };
  const all = { ...converters, sylkConversion: asc.sylkConversion, difConversion: asc.difConversion };
  for (const [name, input] of Object.entries(inputs)) {
    await t.test(name, () => {
      for (const convert of Object.values(all)) {
        assert.throws(() => convert(input), TypeError);
      }
    });
  }
});

// An input longer than the converters' memory of 2 GiB; its length is all
// that is read of it before it is refused.
function inputOfLength(length) {
  const input = new Uint8Array(0);
  Object.defineProperty(input, 'length', { value: length });
  return input;
}

test('an input beyond the memory throws a RangeError, never "not convertible"', () => {
  const input = inputOfLength(2.2e9);
  for (const convert of [asc.convertSylk, asc.convertDif, asc.sylkConversion, asc.difConversion]) {
    assert.throws(() => convert(input), {
      name: 'RangeError',
      message: 'an input of 2200000000 bytes is too large for this memory',
    });
  }
  // The converters go on working after it.
  assert.deepEqual(asc.convertSylk(bytes('ID;P\r\nE\r\n')), bytes('\x1a'));
});

// A DIF file of `size` bytes titled `title` whose one number runs nearly to
// its end: its table is nearly as large as the file.
function difOfOneLongNumber(size, title) {
  const input = Buffer.alloc(size, '1');
  input.write(`TABLE\r\n0,1\r\n"${title}"\r\nVECTORS\r\n0,1\r\n""\r\nTUPLES\r\n0,2\r\n""\r\n` +
    'DATA\r\n0,0\r\n""\r\n-1,0\r\nBOT\r\n1,0\r\n"a"\r\n-1,0\r\nBOT\r\n0,');
  input.write('\r\nV\r\n-1,0\r\nEOD\r\n', size - 20);
  return input;
}

test('a table too large for the memory beside its input throws a RangeError', () => {
  // A DIF number of 1.2 GB: the input and its table do not fit in 2 GiB.
  const input = difOfOneLongNumber(1.2e9, '');
  assert.throws(() => asc.difConversion(input), RangeError);
  assert.throws(() => asc.convertDif(input), RangeError);
});

// Memory that runs out inside a converter (std::bad_alloc, caught in
// convert.cc) is told as too large, as an input that does not fit at all is.
test('memory that runs out within a conversion throws a RangeError, never "not convertible"', async (t) => {
  // 1.2 GB with a title in UTF-8: neither a recoded copy of it nor its
  // table's text gathered for UTF-8 fits beside it in 2 GiB.
  const input = difOfOneLongNumber(1.2e9, '\u00e9');
  const cases = [
    ['the input recoded into a code page', '850'],
    ['a UTF-8 table checked for whole characters', 'utf-8'],
  ];
  for (const [name, codePage] of cases) {
    await t.test(name, () => {
      assert.throws(() => asc.difConversion(input, { codePage }), {
        name: 'RangeError',
        message: 'an input of 1200000000 bytes is too large for this memory',
      });
      // The converters go on working after it.
      assert.deepEqual(asc.convertSylk(bytes('ID;P\r\nE\r\n'), { codePage }), bytes('\x1a'));
    });
  }
});

test('a refused input is told why, in the converters\' own terms', async (t) => {
  const noSylkHeader = 'It does not begin with ID;P, the header of a SYLK file.';
  const noTableLine =
    'Its first line is not TABLE, alone on its line, as a DIF file\u2019s is.';
  const cases = [
    ['empty SYLK', 'sylk', '', 'no-sylk-header', 'It is empty.'],
    ['empty DIF', 'dif', '', 'no-table-line', 'It is empty.'],
    ['SYLK without ID;P', 'sylk', 'C;X1;Y1;K1\r\nE\r\n', 'no-sylk-header', noSylkHeader],
    ['ID;X', 'sylk', 'ID;X\r\nE\r\n', 'no-sylk-header', noSylkHeader],
    ['DIF read as SYLK', 'sylk', 'TABLE\r\n0,1\r\n""\r\n', 'no-sylk-header', noSylkHeader],
    ['TABLEX', 'dif', 'TABLEX\r\n0,1\r\n""\r\nDATA\r\n0,0\r\n""\r\n', 'no-table-line', noTableLine],
    ['TABLE 1', 'dif', 'TABLE 1\n0,1\n""\nDATA\n0,0\n""\n', 'no-table-line', noTableLine],
    ['TABLE and a blank', 'dif', 'TABLE \n0,1\n""\nDATA\n0,0\n""\n', 'no-table-line', noTableLine],
    ['lower-case table', 'dif', 'table\n0,1\n""\n', 'no-table-line', noTableLine],
    ['SYLK read as DIF', 'dif', 'ID;PWXL\r\nC;X1;Y1;K1\r\nE\r\n', 'no-table-line', noTableLine],
    ['TABLE alone', 'dif', 'TABLE', 'no-data-item', 'It has no DATA item.'],
    [
      'a byte-order mark, TABLE and no DATA',
      'dif',
      '\ufeffTABLE\r\n0,1\r\n"T"\r\nVECTORS\r\n0,2\r\n""\r\n',
      'no-data-item',
      'It has no DATA item.',
    ],
    [
      'DATA without BOT, CR line ends',
      'dif',
      'TABLE\r0,1\r"T"\rVECTORS\r0,2\r""\rTUPLES\r0,1\r""\rDATA\r0,0\r""\r-1,0\rEOD\r',
      'no-bot-after-data',
      'It has no BOT line after its DATA item.',
    ],
  ];
  const conversions = { sylk: asc.sylkConversion, dif: asc.difConversion };
  for (const [name, kind, input, refusal, reason] of cases) {
    await t.test(name, () => {
      assert.deepEqual(conversions[kind](bytes(input)), {
        table: null,
        refusal,
        reason,
        description: null,
        lost: null,
      });
      assert.equal(converters[kind](bytes(input)), null);
    });
  }
});

test('a table comes with no refusal and no reason', () => {
  const input = readFileSync(new URL('../../examples/stock.dif', import.meta.url));
  const { table, refusal, reason } = asc.difConversion(input);
  assert.deepEqual(Buffer.from(table), readFileSync(new URL('../../examples/stock.ASC', import.meta.url)));
  assert.equal(refusal, null);
  assert.equal(reason, null);
});

test('a table is described by its lines', async (t) => {
  const sylk = (rows) => {
    let text = 'ID;P\r\n';
    if (rows > 0) text += `B;Y${rows};X2\r\n`;
    for (let row = 1; row <= rows; ++row) text += `C;X1;Y${row};K${row}\r\n`;
    return bytes(`${text}E\r\n`);
  };
  const cases = [
    [0, 'the end byte alone'],
    [1, 'a title line'],
    [2, 'a title line and a label line'],
    [3, 'a title line, a label line and 1 data line'],
    [5, 'a title line, a label line and 3 data lines'],
    [51, 'a title line, a label line and 49 data lines'],
  ];
  for (const [rows, description] of cases) {
    await t.test(`${rows} rows`, () => {
      const conversion = asc.sylkConversion(sylk(rows));
      assert.equal(conversion.description, description);
      assert.equal(conversion.lost, null);
    });
  }
  const stock = readFileSync(new URL('../../examples/stock.dif', import.meta.url));
  const lines = Buffer.from(asc.convertDif(stock)).toString('latin1').split('\r\n').length - 1;
  assert.equal(
    asc.difConversion(stock).description,
    `a title line, a label line and ${lines - 2} data lines`,
  );
});

test('characters a code page lacks are counted where the table holds them', async (t) => {
  // A title, a label and a data line; the text of cell (1, 4) lies outside
  // a table of three rows and is not written.
  const sheet = (title, label, data, outside = '') =>
    bytes(
      'ID;P\r\nB;Y3;X2\r\n' +
        `C;X1;Y1;K"${title}"\r\nC;X1;Y2;K"${label}"\r\nC;X1;Y3;K"${data}"\r\n` +
        `C;X1;Y4;K"${outside}"\r\nE\r\n`,
    );
  const euros = (n) => '\u20ac'.repeat(n);
  const cases = [
    ['no loss', sheet('Preis', 'x', 'y'), '850', null],
    ['a ? of the input is none', sheet('Why?', '?', 'y'), '850', null],
    ['one euro sign', sheet('Preis \u20ac', 'x', 'y'), '850',
      { count: 1, codePage: '850', holder: '858', words: '1 character not in code page 850 became ? (858 has it)' }],
    ['beside a ? of the input', sheet('? \u20ac ?', '\u20ac', 'y'), '850',
      { count: 2, codePage: '850', holder: '858', words: '2 characters not in code page 850 became ? (858 has them)' }],
    ['outside the table, none', sheet('x', 'y', 'z', euros(5)), '850', null],
    // A SYLK text keeps 21 characters: only those lost within them count.
    ['beyond a cut, none', sheet(`${'a'.repeat(20)}${euros(4)}`, 'x', 'y'), '850',
      { count: 1, codePage: '850', holder: '858', words: '1 character not in code page 850 became ? (858 has it)' }],
    ['no page holds them all', sheet('\u20ac \u0416', 'x', 'y'), '850',
      { count: 2, codePage: '850', holder: null, words: '2 characters not in code page 850 became ?' }],
    ['a page of the same kind comes first', sheet('\u0151', 'x', 'y'), '1252',
      { count: 1, codePage: '1252', holder: '1250', words: '1 character not in code page 1252 became ? (1250 has it)' }],
    ['no page holds an emoji', sheet('\u{1F600}', 'x', 'y'), '437',
      { count: 1, codePage: '437', holder: null, words: '1 character not in code page 437 became ?' }],
    ['a UTF-8 table loses none', sheet('\u20ac', 'x', 'y'), 'utf-8', null],
  ];
  for (const [name, input, codePage, lost] of cases) {
    await t.test(name, () => {
      assert.deepEqual(asc.sylkConversion(input, { codePage }).lost, lost);
    });
  }
  await t.test('a Windows-1252 input, the strings a DIF table keeps', () => {
    // The first tuple is the label line, its first string dropped.
    const input = new Uint8Array(
      Buffer.from(
        'TABLE\r\n0,1\r\n"\x80 ?"\r\nVECTORS\r\n0,2\r\n""\r\nTUPLES\r\n0,2\r\n""\r\n' +
          'DATA\r\n0,0\r\n""\r\n-1,0\r\nBOT\r\n1,0\r\n"\x80dropped"\r\n1,0\r\n"\x80"\r\n' +
          '-1,0\r\nBOT\r\n1,0\r\n"\x80\x80"\r\n1,0\r\n"x"\r\n-1,0\r\nEOD\r\n',
        'latin1',
      ),
    );
    assert.deepEqual(asc.difConversion(input, { codePage: '437' }).lost, {
      count: 4,
      codePage: '437',
      holder: '858',
      words: '4 characters not in code page 437 became ? (858 has them)',
    });
  });
});

test('the whole-character cut is the one the SYLK reader cuts a value by', async (t) => {
  // A value longer than a cell is cut at 21 bytes, before a character the
  // cut would split: the module's cut of the same bytes ends there too.
  const cell = 21;
  for (const character of ['\u00e9', '\u20ac', '\u{1F600}']) {
    for (let before = 12; before <= cell; ++before) {
      const text = `${'a'.repeat(before)}${character.repeat(6)}`;
      await t.test(`${character} after ${before} bytes`, () => {
        const table = asc.convertSylk(bytes(`ID;P\r\nC;X1;Y1;K"${text}"\r\nE\r\n`));
        const title = Buffer.from(table).indexOf(',');
        assert.equal(asc.wholeCharacterCut(bytes(text), cell), title);
      });
    }
  }
});

test('the whole-character cut keeps whatever is not UTF-8, at any place', () => {
  const cases = [
    ['ASCII', [0x61, 0x62, 0x63], 2, 2],
    ['nothing', [0xc3, 0xa9], 0, 0],
    ['all', [0xc3, 0xa9], 2, 2],
    ['inside a character of two bytes', [0x61, 0xc3, 0xa9], 2, 1],
    ['a code page\'s letters', [0x61, 0xe9, 0x61], 2, 2],
    ['a character cut short', [0x61, 0xe2, 0x82], 2, 2],
    ['a surrogate', [0x61, 0xed, 0xa0, 0x80], 2, 2],
  ];
  for (const [name, list, count, end] of cases) {
    assert.equal(asc.wholeCharacterCut(new Uint8Array(list), count), end, name);
  }
  // Far into a long text the cut is the same as near its start.
  const long = new Uint8Array(5 * 2 ** 20).fill(0x61);
  long.set([0xf0, 0x9f, 0x98, 0x80], 2 ** 22);
  for (let into = 0; into <= 4; ++into) {
    const end = into === 4 ? 2 ** 22 + 4 : 2 ** 22;
    assert.equal(asc.wholeCharacterCut(long, 2 ** 22 + into), end, `${into} bytes in`);
  }
  assert.throws(() => asc.wholeCharacterCut([0x61], 1), TypeError);
  assert.throws(() => asc.wholeCharacterCut(new Uint8Array(2), 3), RangeError);
  assert.throws(() => asc.wholeCharacterCut(new Uint8Array(2), -1), RangeError);
});
