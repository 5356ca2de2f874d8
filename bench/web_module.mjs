// The time the page's module takes to convert one SYLK or DIF file in node,
// the conversion alone: the module loaded and the file read before, the
// table's bytes in hand after. Prints the median of RUNS conversions in
// seconds, after WARMUP conversions that are not timed.
//
// Usage: node bench/web_module.mjs SITE_DIR FILE [RUNS] [WARMUP]
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [siteDir, file, runs = '20', warmup = '3'] = process.argv.slice(2);
if (!siteDir || !file) {
  console.error('usage: node bench/web_module.mjs SITE_DIR FILE [RUNS] [WARMUP]');
  process.exit(2);
}
const { convertSylk, convertDif } = await import(
  pathToFileURL(resolve(siteDir, 'asc.mjs')).href
);
const convert = /\.dif$/i.test(file) ? convertDif : convertSylk;
const bytes = new Uint8Array(await readFile(file));

const times = [];
for (let i = 0; i < Number(warmup) + Number(runs); ++i) {
  const start = process.hrtime.bigint();
  const table = convert(bytes);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (table === null) {
    console.error(`${file}: not convertible`);
    process.exit(1);
  }
  if (i >= Number(warmup)) times.push(seconds);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor((times.length - 1) / 2)]);
