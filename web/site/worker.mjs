// Converts files away from the page, so that a large one does not hold it up.
// A message {id, kind, bytes, codePage} (bytes an ArrayBuffer; codePage a
// name as --code-page takes it, or null for the bytes as they stand) is
// answered with {id, table, characters, description, lost} (a Uint8Array,
// for a table in a code page the 256 characters its bytes stand for, else
// null, and the module's words of what the table holds and of the
// characters its code page lost, or null for none), {id,
// refusal, reason} when not convertible (the refusal's name and sentence),
// {id, tooLarge} when the input does not fit in the converters' memory, or
// {id, error}.
//
// A message {id, cut: {heads, count}} (heads an array of Uint8Arrays) is
// answered with {id, ends}: for each head, where its first `count` bytes
// (or all, when it holds fewer) end when they keep no part of a UTF-8
// character, as the module cuts them; or {id, error}.
//
// A message {id, zip: [[name, blob], ...]} is answered with {id, zip}, the
// bytes of one zip of those files and of the zip library's licence, or
// {id, error}.
const module = import('./asc.mjs');
const zipLibrary = import('./fflate.mjs');
const zipLicence = import('./fflate-licence.mjs');

// The licence of the library that writes the zip goes into every zip.
const licenceName = 'fflate-LICENSE.txt';

async function convert({ id, kind, bytes, codePage }) {
  try {
    const asc = await module;
    const input = new Uint8Array(bytes);
    const options = { codePage };
    const { table, refusal, reason, description, lost } =
      kind === 'sylk'
        ? asc.sylkConversion(input, options)
        : asc.difConversion(input, options);
    if (table === null) {
      self.postMessage({ id, refusal, reason });
    } else {
      const characters =
        codePage === null ? null : asc.codePageCharacters(codePage);
      self.postMessage({ id, table, characters, description, lost }, [
        table.buffer,
      ]);
    }
  } catch (error) {
    if (error instanceof RangeError) {
      self.postMessage({ id, tooLarge: true });
    } else {
      self.postMessage({ id, error: String(error) });
    }
  }
}

async function cut({ id, cut: { heads, count } }) {
  try {
    const asc = await module;
    const ends = heads.map((head) =>
      asc.wholeCharacterCut(head, Math.min(count, head.length)),
    );
    self.postMessage({ id, ends });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
}

async function zip({ id, zip: files }) {
  try {
    const { zipSync, strToU8 } = await zipLibrary;
    const { default: licence } = await zipLicence;
    const entries = {};
    for (const [name, blob] of files) {
      entries[name] = new Uint8Array(await blob.arrayBuffer());
    }
    entries[licenceName] = strToU8(licence);
    const bytes = zipSync(entries);
    self.postMessage({ id, zip: bytes }, [bytes.buffer]);
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
}

self.addEventListener('message', ({ data }) => {
  if (data.zip) {
    zip(data);
  } else if (data.cut) {
    cut(data);
  } else {
    convert(data);
  }
});
