// The SYLK and DIF converters as an ES module, for pages, workers and node.
//
//   import { convertSylk, convertDif, sylkConversion } from './asc.mjs';
//   const table = convertSylk(bytes);  // Uint8Array in, Uint8Array or null out
//   const { table, refusal, reason } = sylkConversion(bytes);  // and why
//   const dos = convertSylk(bytes, { codePage: '850' });  // as --code-page=850
//   const end = wholeCharacterCut(bytes, 300);  // 300 bytes or fewer, whole characters
//
// All are synchronous once this module has loaded. A table is the whole ASC
// table text, end byte included, exactly as the programs write it; null
// means the input is not convertible, and sylkConversion and difConversion
// then tell why, or, for a table, what it holds and which characters the
// code page lost, in the words of the programs' --verbose. An input too large for the memory this module may take,
// or a code page the programs do not know, throws a RangeError.
import createCore from './asc-core.mjs';
import { coreBinary } from './asc-core-binary.mjs';

const core = await createCore({ wasmBinary: await coreBinary() });

// The converters' outcomes by the number convert.cc gives them: 0 for a
// table, 1 and on for the reasons to refuse an input, whose codes and words
// the converters give, and too little memory.
const converted = 0;
const outOfMemory = 255;

// The text of the zero-terminated UTF-8 string at `pointer` in the
// converters' memory; null for a null pointer.
function cString(pointer) {
  if (pointer === 0) return null;
  let end = pointer;
  while (core.HEAPU8[end] !== 0) ++end;
  return new TextDecoder().decode(core.HEAPU8.subarray(pointer, end));
}

// The same for a string the converters made for the caller, which is then
// freed.
function takeString(pointer) {
  if (pointer === 0) throw new RangeError('no memory for the words');
  try {
    return cString(pointer);
  } finally {
    core._free(pointer);
  }
}

function tooLarge(input) {
  return new RangeError(
    `an input of ${input.length} bytes is too large for this memory`,
  );
}

// Where the first `count` bytes of `bytes` (a Uint8Array) end when they keep
// no part of a UTF-8 character, as the SYLK reader cuts a value: before a
// valid character that runs over the cut, else at `count`, which is at most
// the length of `bytes`. Only the three bytes on either side of the cut are
// looked at, so only those are handed to the converters.
export function wholeCharacterCut(bytes, count) {
  if (!(bytes instanceof Uint8Array)) {
    throw new TypeError('the bytes must be a Uint8Array');
  }
  if (!Number.isInteger(count) || count < 0 || count > bytes.length) {
    throw new RangeError(`no cut at ${count} of ${bytes.length} bytes`);
  }
  const start = Math.max(0, count - 3);
  const near = bytes.subarray(start, count + 3);
  const block = core._malloc(Math.max(near.length, 1));
  if (block === 0) throw new RangeError('no memory for the cut');
  try {
    core.HEAPU8.set(near, block);
    return start + core._asc_whole_character_cut(block, near.length, count - start);
  } finally {
    core._free(block);
  }
}

// The names of the character sets a table can be written in, as the
// programs' --code-page takes them (cp850, IBM850, UTF-8 and so on are
// taken too), in the converters' own list.
export const codePages = cString(core._asc_known_names()).split(', ');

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

// The answer of one converter of convert.cc for `input`: {table, refusal,
// outcome, lines, lost, holder, codePage}. `options.codePage` names the
// table's character set, as --code-page does.
function convertWith(convert, input, options) {
  if (!(input instanceof Uint8Array)) {
    throw new TypeError('the input must be a Uint8Array');
  }
  const codePage = codePageNumber(options?.codePage);
  // One block holds the input and, after it, the answer: the table's length,
  // the outcome, its lines, the characters lost and the page holding them.
  // Sizes stay below 2 GiB, the memory's limit, or malloc fails.
  const answerOffset = Math.ceil(input.length / 4) * 4;
  const block = core._malloc(answerOffset + 20);
  if (block === 0) throw tooLarge(input);
  try {
    core.HEAPU8.set(input, block);
    const table = convert(block, input.length, codePage, block + answerOffset);
    // The memory may have grown during the conversion: take the views anew.
    const at = (block + answerOffset) >>> 2;
    const [size, outcome, lines, lost] = core.HEAPU32.subarray(at, at + 4);
    const holder = core.HEAP32[at + 4];
    if (outcome === outOfMemory) throw tooLarge(input);
    if (outcome !== converted) {
      return { table: null, refusal: cString(core._asc_refusal_code(outcome)), outcome };
    }
    try {
      return {
        table: core.HEAPU8.slice(table, table + size),
        refusal: null,
        lines,
        lost,
        holder,
        codePage,
      };
    } finally {
      core._free(table);
    }
  } finally {
    core._free(block);
  }
}

// What the converters tell of an answer: {table, refusal, reason,
// description, lost}.
function told(answer, input) {
  const { table, refusal } = answer;
  if (refusal !== null) {
    const reason = takeString(core._asc_refusal_sentence(answer.outcome, input.length));
    return { table, refusal, reason, description: null, lost: null };
  }
  const description = takeString(core._asc_describe_lines(answer.lines));
  let lost = null;
  if (answer.lost > 0) {
    lost = {
      count: answer.lost,
      codePage: cString(core._asc_code_page_name(answer.codePage)),
      holder: answer.holder < 0 ? null : cString(core._asc_code_page_name(answer.holder)),
      words: takeString(
        core._asc_describe_losses(answer.lost, answer.codePage, answer.holder),
      ),
    };
  }
  return { table, refusal, reason: null, description, lost };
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

// The conversion of a SYLK file's bytes: {table, refusal, reason,
// description, lost}. `table` as convertSylk gives it; when it is null,
// `refusal` names why ('no-sylk-header') and `reason` says it in a sentence
// ('It is empty.' for an empty input), and the rest are null. For a table,
// `refusal` and `reason` are null, `description` says what it holds ('a
// title line, a label line and 3 data lines'), and `lost` is null, or, for
// a table in a code page where characters the page lacks became '?',
// {count, codePage, holder, words}: how many, the page ('850'), a known
// page that holds them all ('858') or null, and all of it in words ('2
// characters not in code page 850 became ? (858 has them)'). A '?' the
// input itself held is not counted.
export function sylkConversion(input, options) {
  return told(convertWith(core._asc_convert_sylk, input, options), input);
}

// The conversion of a DIF file's bytes, as sylkConversion, the refusal one
// of 'no-table-line', 'no-data-item' and 'no-bot-after-data'.
export function difConversion(input, options) {
  return told(convertWith(core._asc_convert_dif, input, options), input);
}
