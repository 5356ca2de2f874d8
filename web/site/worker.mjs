// Converts files away from the page, so that a large one does not hold it up.
// A message {id, kind, bytes} (bytes an ArrayBuffer) is answered with {id,
// table} (a Uint8Array), {id, reason} when not convertible, or {id, error}.
const modules = Promise.all([import('./asc.mjs'), import('./reasons.mjs')]);

self.addEventListener('message', async ({ data: { id, kind, bytes } }) => {
  try {
    const [asc, reasons] = await modules;
    const input = new Uint8Array(bytes);
    const table =
      kind === 'sylk' ? asc.convertSylk(input) : asc.convertDif(input);
    if (table === null) {
      self.postMessage({ id, reason: reasons.whyNotConvertible(kind, input) });
    } else {
      self.postMessage({ id, table }, [table.buffer]);
    }
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
});
