// Makes the page in one file from the built site: its HTML with the style
// sheet, the icon, the page's code and, inline in it, the worker with the
// zip library and the compiled converters, so that it works from a file:
// address and offline.
//
//   node web/single-file.mjs SITE_DIR OUTPUT.html
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { build } from 'esbuild';

const [site, output] = process.argv.slice(2);
const read = (name, encoding = 'utf8') => readFileSync(join(site, name), encoding);

// The compiled converters come from a module of their bytes, in place of
// the one that fetches them beside the page.
const inlineBinary = {
  name: 'inline-binary',
  setup(bundler) {
    bundler.onResolve({ filter: /asc-core-binary\.mjs$/ }, () => ({
      path: 'asc-core-binary',
      namespace: 'inline',
    }));
    bundler.onLoad({ filter: /.*/, namespace: 'inline' }, () => ({
      contents: `const base64 = ${JSON.stringify(read('asc-core.wasm', 'base64'))};
export async function coreBinary() {
  return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
}`,
      loader: 'js',
    }));
  },
};

// The worker runs as a classic script, which the bundle of a module that
// neither imports nor exports is.
async function bundle(entry, plugins = []) {
  const result = await build({
    entryPoints: [join(site, entry)],
    bundle: true,
    format: 'esm',
    target: 'es2022',
    write: false,
    logLevel: 'warning',
    plugins,
    // The worker runs from a blob: address, against which no name can be
    // resolved; the converters' glue code resolves one it never loads.
    define: { 'import.meta.url': '"file:///asc-converters.html"' },
  });
  return result.outputFiles[0].text;
}

// Text placed inside an element of the page must not end it early.
function mustNotHold(text, end, what) {
  if (text.toLowerCase().includes(end)) {
    throw new Error(`${what} holds ${end}, which would end its element`);
  }
  return text;
}

const workerCode = await bundle('worker.mjs', [inlineBinary]);
if (/^(import|export)\b/m.test(workerCode)) throw new Error('the worker is no classic script');
const worker = Buffer.from(workerCode).toString('base64');
const page = mustNotHold(await bundle('page.mjs'), '</script', 'the page code');
const style = mustNotHold(read('style.css'), '</style', 'the style sheet');
const icon = `data:image/svg+xml;base64,${read('favicon.svg', 'base64')}`;
const licence = read('fflate-LICENSE.txt').replaceAll('--', '\u2013');

let html = read('index.html');
const replacements = [
  ['<link rel="icon" href="favicon.svg" type="image/svg+xml">', `<link rel="icon" href="${icon}" type="image/svg+xml">`],
  ['<link rel="stylesheet" href="style.css">', `<style>\n${style}</style>`],
  [
    '<script type="module" src="page.mjs"></script>',
    `<!-- The zip library inlined in this page, fflate, comes with this licence:\n${licence}-->\n` +
      `<script type="text/plain" id="worker-script">${worker}</script>\n` +
      `<script type="module">\n${page}</script>`,
  ],
];
for (const [from, to] of replacements) {
  if (!html.includes(from)) throw new Error(`index.html holds no ${from}`);
  html = html.replace(from, () => to);
}
writeFileSync(output, html);
