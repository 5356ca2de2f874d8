// The SYLK and DIF converters as an ES module, for pages, workers and node.
//
//   import { convertSylk, convertDif, sylkConversion } from './asc.mjs';
//   const table = convertSylk(bytes);  // Uint8Array in, Uint8Array or null out
//   const { table, refusal, reason } = sylkConversion(bytes);  // and why
//   const dos = convertSylk(bytes, { codePage: '850' });  // as --code-page=850
//
// All are synchronous once this module has loaded. A table is the whole ASC
// table text, end byte included, exactly as the programs write it; null
// means the input is not convertible, and sylkConversion and difConversion
// then tell why. An input too large for the memory this module may take,
// or a code page the programs do not know, throws a RangeError.
import createCore from './asc-core.mjs';
import { coreBinary } from './asc-core-binary.mjs';

const core = await createCore({ wasmBinary: await coreBinary() });

// The converters' outcomes by the number convert.cc gives them: null for a
// table, a name for each reason to refuse an input, and too little memory.
const converted = 0;
const outOfMemory = 5;
const refusals = [
  null,
  'no-sylk-header',
  'no-table-line',
  'no-data-item',
  'no-bot-after-data',
];

// Each refusal told as a sentence a user reads.
const reasons = {
  'no-sylk-header': 'It does not begin with ID;P, the header of a SYLK file.',
  'no-table-line':
    'Its first line is not TABLE, alone on its line, as a DIF file\u2019s is.',
  'no-data-item': 'It has no DATA item.',
  'no-bot-after-data': 'It has no BOT line after its DATA item.',
};

function tooLarge(input) {
  return new RangeError(
    `an input of ${input.length} bytes is too large for this memory`,
  );
}

// The names of the character sets a table can be written in, as the
// programs' --code-page takes them (cp850, IBM850, UTF-8 and so on are
// taken too).
export const codePages = [
  '437', '850', '852', '858', '865', '866', '1250', '1252', 'utf-8',
];

// The converters' number for the code page `name`; -1, the input's bytes as
// they stand, for none.
function codePageNumber(name) {
  if (name === undefined || name === null) return -1;
  const bytes = new TextEncoder().encode(String(name));
  const block = core._malloc(bytes.length + 1);
  if (block === 0) throw new RangeError('no memory for the code page name');
  let number;
  try {
    core.HEAPU8.set(bytes, block);
    core.HEAPU8[block + bytes.length] = 0;
    number = core._asc_code_page(block);
  } finally {
    core._free(block);
  }
  if (number < 0) {
    throw new RangeError(
      `unknown code page '${name}'; known: ${codePages.join(', ')}`,
    );
  }
  return number;
}

// What each byte 0 to 255 stands for in a table in the code page `name`, as
// a string of 256 characters, U+FFFD for a byte the page leaves unused;
// null for a UTF-8 table, which has no such list.
export function codePageCharacters(name) {
  const number = codePageNumber(name);
  if (number < 0) throw new RangeError('no code page named');
  // A UTF-8 table is the one whose ASCII bytes stand for nothing here.
  if (core._asc_code_page_character(number, 0x41) === 0) return null;
  let characters = '\u0000';
  for (let byte = 1; byte < 256; ++byte) {
    const character = core._asc_code_page_character(number, byte);
    characters += character === 0 ? '\ufffd' : String.fromCodePoint(character);
  }
  return characters;
}

// The answer of one converter of convert.cc for `input`: {table, refusal}.
// `options.codePage` names the table's character set, as --code-page does.
function convertWith(convert, input, options) {
  if (!(input instanceof Uint8Array)) {
    throw new TypeError('the input must be a Uint8Array');
  }
  const codePage = codePageNumber(options?.codePage);
  // One block holds the input and, after it, the table's length and the
  // outcome. Sizes stay below 2 GiB, the memory's limit, or malloc fails.
  const answerOffset = Math.ceil(input.length / 4) * 4;
  const block = core._malloc(answerOffset + 8);
  if (block === 0) throw tooLarge(input);
  try {
    core.HEAPU8.set(input, block);
    const table = convert(block, input.length, codePage, block + answerOffset);
    // The memory may have grown during the conversion: take the views anew.
    const size = core.HEAPU32[(block + answerOffset) >>> 2];
    const outcome = core.HEAPU32[(block + answerOffset + 4) >>> 2];
    if (outcome === outOfMemory) throw tooLarge(input);
    if (outcome !== converted) {
      return { table: null, refusal: refusals[outcome] };
    }
    try {
      return { table: core.HEAPU8.slice(table, table + size), refusal: null };
    } finally {
      core._free(table);
    }
  } finally {
    core._free(block);
  }
}

function withReason(conversion, input) {
  const { table, refusal } = conversion;
  let reason = null;
  if (refusal !== null) {
    reason = input.length === 0 ? 'It is empty.' : reasons[refusal];
  }
  return { table, refusal, reason };
}

// The ASC table text of a SYLK file's bytes, or null when not convertible.
// `options.codePage` names the table's character set, as --code-page does.
export function convertSylk(input, options) {
  return convertWith(core._asc_convert_sylk, input, options).table;
}

// The ASC table text of a DIF file's bytes, or null when not convertible.
// `options.codePage` names the table's character set, as --code-page does.
export function convertDif(input, options) {
  return convertWith(core._asc_convert_dif, input, options).table;
}

// The conversion of a SYLK file's bytes: {table, refusal, reason}. `table`
// as convertSylk gives it; when it is null, `refusal` names why
// ('no-sylk-header') and `reason` says it in a sentence; both are null for
// a table.
export function sylkConversion(input, options) {
  return withReason(convertWith(core._asc_convert_sylk, input, options), input);
}

// The conversion of a DIF file's bytes: {table, refusal, reason}, as
// sylkConversion, the refusal one of 'no-table-line', 'no-data-item' and
// 'no-bot-after-data'.
export function difConversion(input, options) {
  return withReason(convertWith(core._asc_convert_dif, input, options), input);
}
