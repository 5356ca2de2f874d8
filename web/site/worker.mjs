// Converts files away from the page, so that a large one does not hold it up.
// A message {id, kind, bytes} (bytes an ArrayBuffer) is answered with {id,
// table} (a Uint8Array), {id, reason} when not convertible, {id, tooLarge}
// when the input does not fit in the converters' memory, or {id, error}.
const module = import('./asc.mjs');

self.addEventListener('message', async ({ data: { id, kind, bytes } }) => {
  try {
    const asc = await module;
    const input = new Uint8Array(bytes);
    const { table, reason } =
      kind === 'sylk' ? asc.sylkConversion(input) : asc.difConversion(input);
    if (table === null) {
      self.postMessage({ id, reason });
    } else {
      self.postMessage({ id, table }, [table.buffer]);
    }
  } catch (error) {
    if (error instanceof RangeError) {
      self.postMessage({ id, tooLarge: true });
    } else {
      self.postMessage({ id, error: String(error) });
    }
  }
});
