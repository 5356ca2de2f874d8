// Converts files away from the page, so that a large one does not hold it up.
// A message {id, kind, bytes, codePage} (bytes an ArrayBuffer; codePage a
// name as --code-page takes it, or null for the bytes as they stand) is
// answered with {id, table, characters} (a Uint8Array, and for a table in a
// code page the 256 characters its bytes stand for, else null), {id,
// reason} when not convertible, {id, tooLarge} when the input does not fit
// in the converters' memory, or {id, error}.
const module = import('./asc.mjs');

self.addEventListener('message', async ({ data }) => {
  const { id, kind, bytes, codePage } = data;
  try {
    const asc = await module;
    const input = new Uint8Array(bytes);
    const options = { codePage };
    const { table, reason } =
      kind === 'sylk'
        ? asc.sylkConversion(input, options)
        : asc.difConversion(input, options);
    if (table === null) {
      self.postMessage({ id, reason });
    } else {
      const characters =
        codePage === null ? null : asc.codePageCharacters(codePage);
      self.postMessage({ id, table, characters }, [table.buffer]);
    }
  } catch (error) {
    if (error instanceof RangeError) {
      self.postMessage({ id, tooLarge: true });
    } else {
      self.postMessage({ id, error: String(error) });
    }
  }
});
