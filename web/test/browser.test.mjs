// The page in headless Chromium, served from 127.0.0.1: files picked and
// dropped convert to the programs' bytes, refused files get a reason and no
// link. ASC_SCREENSHOT=path saves a picture of a converted table.
import assert from 'node:assert/strict';
import {
  copyFileSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, extname, join, resolve, sep } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import puppeteer from 'puppeteer-core';

import { inputFiles, nativeTable, root, siteDir } from './fixtures.mjs';

const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';
const waitMs = 20000;

const types = {
  '.html': 'text/html; charset=utf-8',
  '.mjs': 'text/javascript',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Serves the site's files and nothing else; it stops with the test, or by
// itself after a few minutes.
function serveSite() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = resolve(siteDir, `.${path === '/' ? '/index.html' : path}`);
    if (!file.startsWith(siteDir + sep) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[extname(file)] ?? 'application/octet-stream',
    });
    response.end(readFileSync(file));
  });
  setTimeout(() => server.close(), 5 * 60 * 1000).unref();
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => done(server));
  });
}

let server;
let browser;
let session;
let page;
let origin;
const scratch = mkdtempSync(join(tmpdir(), 'asc-browser-'));

before(async () => {
  server = await serveSite();
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args,
    userDataDir: join(scratch, 'profile'),
    defaultViewport: { width: 1000, height: 800 },
  });
  session = await browser.target().createCDPSession();
});

after(async () => {
  await browser?.close();
  server?.closeAllConnections();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function openPage() {
  page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  return errors;
}

// Picks files through the file input and waits until each has its result.
async function pickFiles(paths) {
  const before = await page.$$eval('article.result', (a) => a.length);
  const input = await page.$('#files');
  await input.uploadFile(...paths);
  await waitForResults(before + paths.length);
}

async function waitForResults(count) {
  await page.waitForFunction(
    (n) =>
      document.querySelectorAll('article.result').length >= n &&
      document.querySelectorAll('article.result[aria-busy]').length === 0,
    { timeout: waitMs },
    count,
  );
}

// What the page shows for a file, named by its name or by its place among
// the results: its message, the cells of its grid row by row (as seen), and
// its link.
function resultFor(nameOrPlace) {
  return page.evaluate((wanted) => {
    const articles = [...document.querySelectorAll('article.result')];
    const article =
      typeof wanted === 'number'
        ? articles[wanted]
        : articles.find((a) => a.querySelector('h2').textContent === wanted);
    if (!article) return null;
    const link = article.querySelector('a[download]');
    const rows = [...article.querySelectorAll('tbody tr, tfoot tr')]
      .filter((tr) => tr.offsetParent !== null)
      .map((tr) =>
        [...tr.children]
          .filter((cell) => cell.offsetParent !== null)
          .map((cell) => cell.innerText),
      );
    return {
      id: article.id,
      name: article.querySelector('h2').textContent,
      message: article.querySelector('.message')?.textContent ?? null,
      rows,
      caption: article.querySelector('caption')?.textContent ?? null,
      download: link?.getAttribute('download') ?? null,
      href: link?.href ?? null,
    };
  }, nameOrPlace);
}

// The bytes behind a result's link, read back in the page.
async function linkBytes(href) {
  const bytes = await page.evaluate(async (href) => {
    const response = await fetch(href);
    return [...new Uint8Array(await response.arrayBuffer())];
  }, href);
  return Buffer.from(bytes);
}

// Saves a result through its link, into a folder of its own, and returns
// the saved file's bytes.
let saves = 0;
async function saveThroughLink(result) {
  const folder = join(scratch, `downloads-${++saves}`);
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: folder,
  });
  await page.click(`#${result.id} a[download]`);
  const path = join(folder, result.download);
  for (let waited = 0; waited < waitMs; waited += 100) {
    if (existsSync(path)) return readFileSync(path);
    await sleep(100);
  }
  const saved = existsSync(folder) ? readdirSync(folder) : [];
  throw new Error(`${result.download} was not saved; saved: ${saved}`);
}

test('a picked file shows its table and saves the programs\' bytes', async () => {
  const errors = await openPage();
  const path = join(root, 'examples/inventory.syk');
  await pickFiles([path]);
  const result = await resultFor('inventory.syk');
  assert.equal(result.message, null);
  assert.equal(result.caption, 'inventory.ASC: title line, label line and 3 data lines');
  // "Washers, steel" is two fields to the program that reads the table.
  const none = 'no field';
  assert.deepEqual(result.rows, [
    ['Title', 'Inventory ', '', none, none],
    ['Labels', 'column 1 has no label field', 'ItemCount', 'Price', none],
    ['1', 'Bolts', '250', '0.05', none],
    ['2', 'Nuts', '1200', '0.02', none],
    ['3', 'Washers', ' steel', '', '0.01'],
  ]);
  assert.equal(result.download, 'inventory.ASC');
  assert.deepEqual(await saveThroughLink(result), nativeTable(path, 'sylk'));
  assert.deepEqual(errors, []);
});

test('line ends, the end byte and blanks are shown on request', async () => {
  const { id } = await resultFor('inventory.syk');
  await page.focus(`#${id}-ends`);
  await page.keyboard.press('Space');
  const { rows } = await resultFor('inventory.syk');
  const none = 'no field';
  assert.deepEqual(rows[0], ['Title', 'Inventory\u00b7', '', none, none, 'CR LF']);
  assert.deepEqual(rows.at(-2), ['3', 'Washers', '\u00b7steel', '', '0.01', 'CR LF']);
  assert.deepEqual(rows.at(-1), ['End', '1A, the end byte']);
  await page.keyboard.press('Space');
  assert.deepEqual((await resultFor('inventory.syk')).rows[0], ['Title', 'Inventory ', '', none, none]);
});

test('a dropped file converts', async () => {
  const path = join(root, 'examples/stock.dif');
  const before = await page.$$eval('article.result', (a) => a.length);
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'STOCK.DIF'));
    document.getElementById('drop-zone').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }),
    );
  }, [...readFileSync(path)]);
  await waitForResults(before + 1);
  const result = await resultFor('STOCK.DIF');
  assert.deepEqual(result.rows[1], ['Labels', 'column 1 has no label field', '"Count"', '"Price"']);
  assert.equal(result.download, 'STOCK.ASC');
  assert.deepEqual(await linkBytes(result.href), nativeTable(path, 'dif'));
});

test('a file not convertible gets its reason and no link', async () => {
  await pickFiles([join(root, 'fuzz/corpus/sylk/not-sylk.syk')]);
  const result = await resultFor('not-sylk.syk');
  assert.equal(
    result.message,
    'Not convertible as SYLK. It does not begin with ID;P, the header of a SYLK file.',
  );
  assert.equal(result.href, null);
  assert.deepEqual(result.rows, []);
});

test('a file named otherwise converts once its kind is chosen', async () => {
  const path = join(scratch, 'inventory.txt');
  copyFileSync(join(root, 'examples/inventory.syk'), path);
  await pickFiles([path]);
  let result = await resultFor('inventory.txt');
  assert.match(result.message, /kind is not known/);
  assert.equal(result.href, null);
  await page.click(`#${result.id} .choices button:first-child`);
  await waitForResults(0);
  result = await resultFor('inventory.txt');
  assert.equal(result.download, 'inventory.ASC');
  assert.deepEqual(await linkBytes(result.href), nativeTable(path, 'sylk'));
});

test('every input, picked at once, converts as the programs convert it', async (t) => {
  await openPage();
  const files = inputFiles();
  // The examples are saved through their links; the rest are read back.
  const examples = files.filter((f) => f.name.startsWith('examples/'));
  await pickFiles(files.map((f) => f.path));
  const results = await page.$$eval('article.result h2', (h) => h.length);
  assert.equal(results, files.length);
  let converted = 0;
  for (const [place, { path, name, kind }] of files.entries()) {
    await t.test(name, async () => {
      const expected = nativeTable(path, kind);
      const result = await resultFor(place);
      assert.equal(result.name, basename(path));
      if (expected === null) {
        assert.match(result.message, /^Not convertible as /);
        assert.equal(result.href, null);
        return;
      }
      assert.equal(result.message, null);
      const bytes = examples.some((f) => f.path === path)
        ? await saveThroughLink(result)
        : await linkBytes(result.href);
      assert.deepEqual(bytes, expected);
      ++converted;
    });
  }
  t.diagnostic(`${files.length} inputs, ${converted} tables compared byte for byte`);
});

test('large files convert, beyond 64 MiB too', async () => {
  await openPage();
  // A sheet of 40 MiB whose records lie mostly outside the table, then one
  // of 64 MiB and a byte more, which once was too large.
  const large = join(scratch, 'large.syk');
  const outside = 'C;X200;Y900;K12345\r\n';
  const sheet = [
    'ID;PWXL\r\n',
    'C;X1;Y1;K"Large"\r\nC;X2;Y2;K"Value"\r\nC;X1;Y3;K"Row"\r\nC;X2;Y3;K42\r\n',
    outside.repeat(Math.ceil((40 << 20) / outside.length)),
    'C;X1;Y51;K"Last"\r\nE\r\n',
  ].join('');
  writeFileSync(large, sheet);
  const tooLarge = join(scratch, 'too-large.syk');
  const padded = Buffer.alloc((64 << 20) + 1, ' ');
  padded.write('ID;P\r\nE\r\n');
  writeFileSync(tooLarge, padded);

  await pickFiles([large, tooLarge]);
  const result = await resultFor('large.syk');
  assert.equal(result.caption, 'large.ASC: title line, label line and 49 data lines');
  assert.deepEqual(await linkBytes(result.href), nativeTable(large, 'sylk'));
  const beyond = await resultFor('too-large.syk');
  assert.equal(beyond.message, null);
  assert.deepEqual(await linkBytes(beyond.href), nativeTable(tooLarge, 'sylk'));
});

test('at a narrow width (200% zoom) a wide table scrolls in its box, not the page', async () => {
  await openPage();
  await page.setViewport({ width: 640, height: 800 });
  await pickFiles([join(root, 'fuzz/corpus/sylk/wide-bounds.syk')]);
  const { id } = await resultFor('wide-bounds.syk');
  const [pageWidth, viewWidth, gridWidth, gridView] = await page.evaluate((id) => {
    const grid = document.querySelector(`#${id} .grid`);
    const root = document.documentElement;
    return [root.scrollWidth, root.clientWidth, grid.scrollWidth, grid.clientWidth];
  }, id);
  assert.ok(gridWidth > gridView, 'the table is wider than its box');
  assert.ok(pageWidth <= viewWidth, `page ${pageWidth} wide in ${viewWidth}`);
});

test('a picture of a converted table', { skip: !process.env.ASC_SCREENSHOT }, async () => {
  await openPage();
  await page.setViewport({ width: 900, height: 600 });
  await pickFiles([join(root, 'examples/sales.syk')]);
  await page.screenshot({ path: resolve(root, process.env.ASC_SCREENSHOT), fullPage: true });
});
