// The SYLK and DIF converters as an ES module, for pages, workers and node.
//
//   import { convertSylk, convertDif } from './asc.mjs';
//   const table = convertSylk(bytes);  // Uint8Array in, Uint8Array or null out
//   const dos = convertSylk(bytes, { codePage: '850' });  // as --code-page=850
//
// Both are synchronous once this module has loaded. The result is the whole
// ASC table text, end byte included, exactly as the programs write it; null
// means the input is not convertible. An input too large for the memory
// this page may take, or a code page the programs do not know, throws a
// RangeError.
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

// The names of the character sets a table can be written in, as the
// programs' --code-page takes them (cp850, IBM850, UTF-8 and so on are
// taken too).
export const codePages = ['437', '850', '852', '858', '865', '866', '1250', '1252', 'utf-8'];

// The converters' number for the code page `name`; -1, the input's bytes as
// they stand, for none.
function codePageNumber(name) {
  if (name === undefined || name === null) return -1;
  const bytes = new TextEncoder().encode(String(name));
  const block = core._malloc(bytes.length + 1);
  if (block === 0) throw new RangeError('out of memory for the code page');
  let number;
  try {
    core.HEAPU8.set(bytes, block);
    core.HEAPU8[block + bytes.length] = 0;
    number = core._asc_code_page(block);
  } finally {
    core._free(block);
  }
  if (number < 0) {
    throw new RangeError(`unknown code page '${name}'; known: ${codePages.join(', ')}`);
  }
  return number;
}

function convertWith(convert, input, options) {
  if (!(input instanceof Uint8Array)) {
    throw new TypeError('the input must be a Uint8Array');
  }
  const codePage = codePageNumber(options?.codePage);
  // One block holds the input and, after it, the table's length.
  const sizeOffset = (input.length + 3) & ~3;
  const block = core._malloc(sizeOffset + 4);
  if (block === 0) throw new RangeError('out of memory for the input');
  try {
    core.HEAPU8.set(input, block);
    const table = convert(block, input.length, codePage, block + sizeOffset);
    if (table === 0) return null;
    // The memory may have grown during the conversion: take the views anew.
    const size = core.HEAPU32[(block + sizeOffset) >>> 2];
    const bytes = core.HEAPU8.slice(table, table + size);
    core._free(table);
    return bytes;
  } finally {
    core._free(block);
  }
}

// The ASC table text of a SYLK file's bytes, or null when not convertible.
// `options.codePage` names the table's character set, as --code-page does.
export function convertSylk(input, options) {
  return convertWith(core._asc_convert_sylk, input, options);
}

// The ASC table text of a DIF file's bytes, or null when not convertible.
// `options.codePage` names the table's character set, as --code-page does.
export function convertDif(input, options) {
  return convertWith(core._asc_convert_dif, input, options);
}
