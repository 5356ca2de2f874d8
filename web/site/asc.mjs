// The SYLK and DIF converters as an ES module, for pages, workers and node.
//
//   import { convertSylk, convertDif, sylkConversion } from './asc.mjs';
//   const table = convertSylk(bytes);  // Uint8Array in, Uint8Array or null out
//   const { table, refusal, reason } = sylkConversion(bytes);  // and why
//
// All are synchronous once this module has loaded. A table is the whole ASC
// table text, end byte included, exactly as the programs write it; null
// means the input is not convertible, and sylkConversion and difConversion
// then tell why. An input too large for the memory this module may take
// throws a RangeError.
import createCore from './asc-core.mjs';

// The compiled converters, read beside this module: by fetch on the web, from
// the file system in node.
async function loadCoreBinary() {
  const url = new URL('asc-core.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return new Uint8Array(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

const core = await createCore({ wasmBinary: await loadCoreBinary() });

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

// The answer of one converter of convert.cc for `input`: {table, refusal}.
function convertWith(convert, input) {
  if (!(input instanceof Uint8Array)) {
    throw new TypeError('the input must be a Uint8Array');
  }
  // One block holds the input and, after it, the table's length and the
  // outcome. Sizes stay below 2 GiB, the memory's limit, or malloc fails.
  const answerOffset = Math.ceil(input.length / 4) * 4;
  const block = core._malloc(answerOffset + 8);
  if (block === 0) throw tooLarge(input);
  try {
    core.HEAPU8.set(input, block);
    const table = convert(block, input.length, block + answerOffset);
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
export function convertSylk(input) {
  return convertWith(core._asc_convert_sylk, input).table;
}

// The ASC table text of a DIF file's bytes, or null when not convertible.
export function convertDif(input) {
  return convertWith(core._asc_convert_dif, input).table;
}

// The conversion of a SYLK file's bytes: {table, refusal, reason}. `table`
// as convertSylk gives it; when it is null, `refusal` names why
// ('no-sylk-header') and `reason` says it in a sentence; both are null for
// a table.
export function sylkConversion(input) {
  return withReason(convertWith(core._asc_convert_sylk, input), input);
}

// The conversion of a DIF file's bytes: {table, refusal, reason}, as
// sylkConversion, the refusal one of 'no-table-line', 'no-data-item' and
// 'no-bot-after-data'.
export function difConversion(input) {
  return withReason(convertWith(core._asc_convert_dif, input), input);
}
