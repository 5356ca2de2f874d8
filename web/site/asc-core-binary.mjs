// The bytes of the compiled converters, read beside this module: by fetch
// on the web, from the file system in node. (The page in one file carries
// them inline instead.)
export async function coreBinary() {
  const url = new URL('asc-core.wasm', import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return new Uint8Array(await readFile(url));
  }
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}
