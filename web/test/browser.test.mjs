// The page in headless Chromium, served from 127.0.0.1 and as one file from
// a file: address: files picked and dropped convert to the programs' bytes,
// refused files get a reason and no link, all tables save in one zip.
// ASC_SCREENSHOT=path saves a picture of a converted table.
import assert from 'node:assert/strict';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, extname, join, resolve, sep } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';

import { unzipSync } from 'fflate';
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
  '.svg': 'image/svg+xml',
};

// Stand-ins for the module, served under /stand-in/ in place of the site's
// asc.mjs: each conversion throws what the module throws for an input too
// large for its memory. Under /no-worker/ the worker is not found.
const standIns = {
  '/no-worker/worker.mjs': null,
  '/stand-in/asc.mjs': `
    const tooLarge = (input) => {
      throw new RangeError(\`an input of \${input.length} bytes is too large for this memory\`);
    };
    export const sylkConversion = tooLarge;
    export const difConversion = tooLarge;
    export const codePageCharacters = () => null;
  `,
};

// Serves the site's files and nothing else (the site again under
// /stand-in/, with its stand-ins); it stops with the test, or by itself
// after a few minutes.
function serveSite() {
  const server = createServer((request, response) => {
    let path = new URL(request.url, 'http://127.0.0.1').pathname;
    if (path in standIns) {
      if (standIns[path] === null) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': 'text/javascript' });
      response.end(standIns[path]);
      return;
    }
    path = path.replace(/^\/(stand-in|no-worker)\//, '/');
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

// The page served, and the page in one file, opened from its file: address
// with the network off: every request it makes must be to itself.
const singleFile = pathToFileURL(join(siteDir, 'asc-converters.html')).href;
const pages = [
  ['served', () => `${origin}/`],
  ['in one file', () => singleFile],
];

// Opens the page (at `address`, else as served) in a new tab. The list it
// returns collects the page's errors and every request that failed or was
// answered with an error, or that left a page opened as a file.
async function openPage(address = `${origin}/`, beforeLoad = null) {
  page = await browser.newPage();
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('requestfailed', (request) => errors.push(`failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) errors.push(`${response.status()}: ${response.url()}`);
  });
  if (address.startsWith('file:')) {
    await page.setOfflineMode(true);
    page.on('request', (request) => {
      if (!/^(file|blob|data):/.test(request.url())) errors.push(`network: ${request.url()}`);
    });
  }
  await page.goto(address, { waitUntil: 'networkidle0' });
  return errors;
}

// Writes `content` into the scratch folder as `name` and returns its path.
function scratchFile(name, content) {
  const path = join(scratch, name);
  writeFileSync(path, content);
  return path;
}

// What a refusal of a file that is not SYLK or DIF at all adds.
const saveAs =
  ' To convert a sheet, open it in its spreadsheet program and save it with \u201cSave as\u201d, ' +
  'choosing SYLK (.slk) or DIF (.dif) as the type.';
const askingKind = 'Its kind is not known: its name does not end in .syk, .slk or .dif.';

const none = 'this line has no field here';
const noLabel = 'column 1 has no label field';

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
// the results: its outcome line, the cells of its grid row by row (as seen),
// the description of its table, the legend, and its link.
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
      outcome: article.querySelector('.outcome').textContent,
      lineTitles: [...article.querySelectorAll('tbody th[title]')].map((th) => th.title),
      rows,
      description: article.querySelector('.description')?.textContent ?? null,
      legend: [...article.querySelectorAll('.legend li')].map((li) => li.textContent),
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
function saveThroughLink(result) {
  return saveByClick(`#${result.id} a[download]`, result.download);
}

// Clicks what `selector` finds and returns the bytes of the file `name` it
// saves, into a folder of its own.
let saves = 0;
async function saveByClick(selector, name) {
  const folder = join(scratch, `downloads-${++saves}`);
  await session.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: folder,
  });
  await page.click(selector);
  const path = join(folder, name);
  for (let waited = 0; waited < waitMs; waited += 100) {
    if (existsSync(path)) return readFileSync(path);
    await sleep(100);
  }
  const saved = existsSync(folder) ? readdirSync(folder) : [];
  throw new Error(`${name} was not saved; saved: ${saved}`);
}

test('a picked file shows its table and saves the programs\' bytes', async () => {
  const errors = await openPage();
  const path = join(root, 'examples/inventory.syk');
  await pickFiles([path]);
  const result = await resultFor('inventory.syk');
  assert.equal(result.outcome, 'Converted into inventory.ASC.');
  assert.equal(result.description, 'inventory.ASC: a title line, a label line and 3 data lines');
  // "Washers, steel" is two fields to the program that reads the table; the
  // title's comma ends its line and is no field.
  assert.deepEqual(result.rows, [
    ['Title', 'Inventory ,', none, none, none],
    ['Labels', noLabel, 'ItemCount', 'Price', none],
    ['1', 'Bolts', '250', '0.05', none],
    ['2', 'Nuts', '1200', '0.02', none],
    ['3', 'Washers', ' steel', '', '0.01'],
  ]);
  assert.deepEqual(result.lineTitles, [
    'data line 1 = sheet row 3',
    'data line 2 = sheet row 4',
    'data line 3 = sheet row 5',
  ]);
  assert.deepEqual(result.legend, [
    ', after the title: the comma that ends the title line; no field follows it.',
    ' A hatched cell: this line has no field here.',
    'Data lines are numbered from 1: data line 1 = sheet row 3 (the title line is row 1, the label line row 2).',
  ]);
  assert.equal(result.download, 'inventory.ASC');
  assert.deepEqual(await saveThroughLink(result), nativeTable(path, 'sylk'));
  assert.equal(await page.$eval('#status', (p) => p.textContent), '1 file: 1 converted.');
  assert.deepEqual(errors, []);
});

test('line ends, the end byte and blanks are shown on request', async () => {
  const { id } = await resultFor('inventory.syk');
  await page.focus(`#${id}-ends`);
  await page.keyboard.press('Space');
  const { rows } = await resultFor('inventory.syk');
  assert.deepEqual(rows[0], ['Title', 'Inventory\u00b7,', none, none, none, 'CR LF']);
  assert.deepEqual(rows.at(-2), ['3', 'Washers', '\u00b7steel', '', '0.01', 'CR LF']);
  assert.deepEqual(rows.at(-1), ['End', '1A, the end byte']);
  await page.keyboard.press('Space');
  assert.deepEqual((await resultFor('inventory.syk')).rows[0], ['Title', 'Inventory ,', none, none, none]);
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
  assert.deepEqual(result.rows[1], ['Labels', noLabel, '"Count"', '"Price"']);
  assert.equal(result.legend.at(-1), 'Data lines are numbered from 1, in the order of the table.');
  assert.equal(result.download, 'STOCK.ASC');
  assert.deepEqual(await linkBytes(result.href), nativeTable(path, 'dif'));
});

test('a file not convertible gets the converter\'s reason and no link', async (t) => {
  // A file that is not of the kind at all is told how to make one; an empty
  // one, or one that is of the kind, is not.
  const noTable = `Not convertible as DIF. Its first line is not TABLE, alone on its line, as a DIF file\u2019s is.${saveAs}`;
  const cases = [
    ['no-header.syk', 'C;X1;Y1;K1\r\nE\r\n', `Not convertible as SYLK. It does not begin with ID;P, the header of a SYLK file.${saveAs}`],
    ['empty.syk', '', 'Not convertible as SYLK. It is empty.'],
    ['tablex.dif', 'TABLEX\r\n0,1\r\n""\r\nDATA\r\n0,0\r\n""\r\n', noTable],
    ['table-1.dif', 'TABLE 1\n0,1\n""\nDATA\n0,0\n""\n', noTable],
    ['table-blank.dif', 'TABLE \n0,1\n""\nDATA\n0,0\n""\n', noTable],
    ['lower-case.dif', 'table\n0,1\n""\nDATA\n0,0\n""\n', noTable],
    ['bom-no-data.dif', '\ufeffTABLE\r\n0,1\r\n"T"\r\nVECTORS\r\n0,2\r\n""\r\n', 'Not convertible as DIF. It has no DATA item.'],
    [
      'no-bot.dif',
      'TABLE\r0,1\r"T"\rVECTORS\r0,2\r""\rTUPLES\r0,1\r""\rDATA\r0,0\r""\r-1,0\rEOD\r',
      'Not convertible as DIF. It has no BOT line after its DATA item.',
    ],
  ];
  await pickFiles(cases.map(([name, content]) => scratchFile(name, content)));
  for (const [name, , outcome] of cases) {
    await t.test(name, async () => {
      const result = await resultFor(name);
      assert.equal(result.outcome, outcome);
      assert.equal(result.href, null);
      assert.deepEqual(result.rows, []);
    });
  }
});

test('the name tells the kind in any letter case, and the table\'s name', async (t) => {
  const sylk = readFileSync(join(root, 'examples/inventory.syk'));
  const dif = readFileSync(join(root, 'examples/stock.dif'));
  const cases = [
    // name, content, the table's name
    ['REPORT.SYK', sylk, 'REPORT.ASC'],
    ['Report.Slk', sylk, 'Report.ASC'],
    ['q1.data.dif', dif, 'q1.data.ASC'],
    ['.syk', sylk, '.syk.ASC'],
  ];
  await openPage();
  for (const [name, content, table] of cases) {
    await t.test(name, async () => {
      const dir = join(scratch, `names-${table}`);
      mkdirSync(dir, { recursive: true });
      const path = join(dir, name);
      writeFileSync(path, content);
      await pickFiles([path]);
      const result = await resultFor(name);
      assert.equal(result.outcome, `Converted into ${table}.`);
      assert.equal(result.download, table);
    });
  }
});

test('a file named otherwise converts once its kind is chosen', async () => {
  const path = join(scratch, 'inventory.txt');
  copyFileSync(join(root, 'examples/inventory.syk'), path);
  await pickFiles([path]);
  let result = await resultFor('inventory.txt');
  assert.equal(result.outcome, askingKind);
  assert.equal(result.href, null);
  await page.click(`#${result.id} .choices button:first-child`);
  await waitForResults(0);
  result = await resultFor('inventory.txt');
  assert.equal(result.download, 'inventory.ASC');
  assert.deepEqual(await linkBytes(result.href), nativeTable(path, 'sylk'));
});

test('a table is described by what it holds, and only its lines are drawn', async (t) => {
  const cases = [
    ['end-byte.syk', 'ID;P\r\nE\r\n', 'the end byte alone', []],
    ['title.syk', 'ID;P\r\nC;X1;Y1;K"Sales"\r\nE\r\n', 'a title line', [['Title', 'Sales,']]],
    // A long title is shortened before a whole character: "é" is two bytes.
    [
      'long-title.dif',
      `TABLE\r\n0,1\r\n"${'\u00e9'.repeat(250)}"\r\nDATA\r\n0,0\r\n""\r\n`,
      'a title line',
      [['Title', `"${'\u00e9'.repeat(149)}\u2026 (shortened: 502 bytes in all),`]],
    ],
    // A field of 300 bytes, the most that is shown, is shown whole.
    [
      'title-300.dif',
      `TABLE\r\n0,1\r\n"${'x'.repeat(298)}"\r\nDATA\r\n0,0\r\n""\r\n`,
      'a title line',
      [['Title', `"${'x'.repeat(298)}",`]],
    ],
    // A character of four bytes whose lead stands three bytes before the end.
    [
      'long-title-4.dif',
      `TABLE\r\n0,1\r\n"${'\u{1F600}'.repeat(100)}"\r\nDATA\r\n0,0\r\n""\r\n`,
      'a title line',
      [['Title', `"${'\u{1F600}'.repeat(74)}\u2026 (shortened: 402 bytes in all),`]],
    ],
    [
      'labels.syk',
      'ID;P\r\nC;X1;Y1;K"T"\r\nC;X2;Y2;K"Q1"\r\nC;X3;Y2;K"Q2"\r\nC;X4;Y2;K"Q3"\r\nE\r\n',
      'a title line and a label line',
      [
        ['Title', 'T ,', none, none, none],
        ['Labels', noLabel, 'Q1', 'Q2', 'Q3'],
      ],
    ],
    [
      'one-line.syk',
      'ID;P\r\nC;X1;Y1;K"T"\r\nC;X1;Y3;K"North"\r\nC;X2;Y3;K7\r\nE\r\n',
      'a title line, a label line and 1 data line',
      [
        ['Title', 'T ,', none],
        ['Labels', noLabel, ''],
        ['1', 'North', '7'],
      ],
    ],
    [
      'one-line.dif',
      'TABLE\r\n0,1\r\n"T"\r\nVECTORS\r\n0,1\r\n""\r\nTUPLES\r\n0,2\r\n""\r\nDATA\r\n0,0\r\n""\r\n' +
        '-1,0\r\nBOT\r\n1,0\r\n"a"\r\n-1,0\r\nBOT\r\n0,12\r\nV\r\n-1,0\r\nEOD\r\n',
      'a title line, a label line and 1 data line',
      [
        ['Title', '"T",', none],
        ['Labels', noLabel, ''],
        ['1', '12', none],
      ],
    ],
  ];
  await openPage();
  await pickFiles(cases.map(([name, content]) => scratchFile(name, content)));
  for (const [name, , description, rows] of cases) {
    await t.test(name, async () => {
      const result = await resultFor(name);
      const base = name.slice(0, name.lastIndexOf('.'));
      assert.equal(result.description, `${base}.ASC: ${description}`);
      assert.deepEqual(result.rows, rows);
      // The numbers of the data lines are explained where there are any.
      const numbered = result.legend.some((item) => item.startsWith('Data lines are numbered'));
      assert.equal(numbered, rows.length > 2);
      const path = join(scratch, name);
      assert.deepEqual(await linkBytes(result.href), nativeTable(path, name.endsWith('.dif') ? 'dif' : 'sylk'));
    });
  }
});

test('the same file picked again is converted again', async () => {
  await openPage();
  const path = join(root, 'examples/sales.syk');
  await pickFiles([path]);
  await pickFiles([path]);
  const outcomes = await page.$$eval('article.result .outcome', (p) => p.map((e) => e.textContent));
  assert.deepEqual(outcomes, ['Converted into sales.ASC.', 'Converted into sales.ASC.']);
});

test('each file keeps its own outcome line, and the results can be cleared', async () => {
  const errors = await openPage();
  const refused = scratchFile('refused.dif', 'TABLEX\r\n');
  await pickFiles([join(root, 'examples/budget.dif'), refused]);
  assert.equal((await resultFor('budget.dif')).outcome, 'Converted into budget.ASC.');
  assert.match((await resultFor('refused.dif')).outcome, /^Not convertible as DIF\. Its first line is not TABLE/);
  assert.equal(await page.$eval('#status', (p) => p.textContent), '2 files: 1 converted, 1 not convertible.');
  const { href } = await resultFor('budget.dif');
  await page.click('#clear');
  // A cleared table no longer holds its memory: its link reads nothing.
  const read = await page.evaluate((href) => fetch(href).then(() => 'read', () => 'gone'), href);
  assert.equal(read, 'gone');
  assert.equal(await page.$$eval('article.result', (a) => a.length), 0);
  assert.equal(await page.$eval('#status', (p) => p.textContent), '');
  assert.equal(await page.$eval('#clear', (b) => b.hidden), true);
  // The page converts on after it.
  await pickFiles([join(root, 'examples/stock.dif')]);
  assert.equal((await resultFor(0)).outcome, 'Converted into stock.ASC.');
  // No request failed but the test's own of the cleared link.
  assert.deepEqual(errors, [`failed: ${href}`]);
});

for (const [where, address] of pages) {
  test(`every input, picked at once, converts as the programs convert it (page ${where})`, async (t) => {
    const errors = await openPage(address());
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
          assert.match(result.outcome, /^Not convertible as /);
          assert.equal(result.href, null);
          return;
        }
        assert.match(result.outcome, /^Converted into /);
        const bytes = examples.some((f) => f.path === path)
          ? await saveThroughLink(result)
          : await linkBytes(result.href);
        assert.deepEqual(bytes, expected);
        ++converted;
      });
    }
    t.diagnostic(`${files.length} inputs, ${converted} tables compared byte for byte`);
    assert.deepEqual(errors, []);
  });
}

// The character set chosen for the tables: each choice gives the programs'
// bytes with --code-page, for a text in UTF-8 and one in Windows-1252; a
// table in a code page shows its own characters; another choice converts
// the files on the page again.
for (const [where, address] of pages) {
  test(`each character set chosen gives the programs' bytes (page ${where})`, async (t) => {
    await openPage(address());
    const utf8 = scratchFile(
      'umlauts.syk',
      'ID;PWXL\r\nC;Y1;X1;K"M\u00fcller Stra\u00dfe"\r\nC;Y2;X2;K"\u20ac \u0416 \u010c"\r\n' +
        `C;Y3;X1;K"${'\u00e9'.repeat(25)}"\r\nE\r\n`,
    );
    const cp1252 = scratchFile(
      'latin.dif',
      Buffer.from(
        'TABLE\r\n0,1\r\n"K\xf6ln \x80"\r\nDATA\r\n0,0\r\n""\r\n' +
          '-1,0\r\nBOT\r\n1,0\r\n"Stra\xdfe"\r\n-1,0\r\nEOD\r\n',
        'latin1',
      ),
    );
    const files = [
      [utf8, 'sylk'],
      [cp1252, 'dif'],
    ];
    await pickFiles(files.map(([path]) => path));
    const choices = await page.$$eval('#code-page option', (options) => options.map((o) => o.value));
    assert.deepEqual(choices, ['', '437', '850', '852', '858', '865', '866', '1250', '1252', 'utf-8']);
    for (const codePage of choices) {
      await t.test(codePage || 'as in the file', async () => {
        await page.select('#code-page', codePage);
        await waitForResults(files.length);
        for (const [path, kind] of files) {
          const result = await resultFor(basename(path));
          const base = basename(path, extname(path));
          const set = codePage === '' ? '' : codePage === 'utf-8' ? ' in UTF-8' : ` in code page ${codePage}`;
          assert.equal(result.outcome, `Converted into ${base}.ASC${set}.`);
          const expected = nativeTable(path, kind, codePage === '' ? undefined : codePage);
          assert.deepEqual(await linkBytes(result.href), expected);
        }
      });
    }
    await t.test('a table in code page 850 is shown in its characters', async () => {
      await page.select('#code-page', '850');
      await waitForResults(files.length);
      const { rows } = await resultFor('umlauts.syk');
      assert.deepEqual(rows, [
        ['Title', 'M\u00fcller Stra\u00dfe ,', none],
        ['Labels', noLabel, '? ? ?'],
        ['1', '\u00e9'.repeat(21), ''],
      ]);
      assert.deepEqual((await resultFor('latin.dif')).rows[0], ['Title', '"K\u00f6ln ?",']);
    });
  });
}

for (const [where, address] of pages) {
  test(`characters the code page lacks are counted, with a page that has them (page ${where})`, async (t) => {
    await openPage(address());
    const path = scratchFile('lost.syk', 'ID;P\r\nC;X1;Y1;K"Preis \u20ac"\r\nC;X2;Y2;K"\u0416 \u20ac ?"\r\nE\r\n');
    await pickFiles([path]);
    const cases = [
      // code page, the notice (none where nothing became ?)
      ['', null],
      ['850', '3 characters not in code page 850 became ?.'],
      ['858', '1 character not in code page 858 became ? (866 has it).'],
      ['866', '2 characters not in code page 866 became ? (858 has them).'],
      ['utf-8', null],
    ];
    for (const [codePage, notice] of cases) {
      await t.test(codePage || 'as in the file', async () => {
        await page.select('#code-page', codePage);
        await waitForResults(1);
        const shown = await page.$eval('article.result', (a) => a.querySelector('.lost')?.textContent ?? null);
        assert.equal(shown, notice);
        const { href } = await resultFor('lost.syk');
        assert.deepEqual(await linkBytes(href), nativeTable(path, 'sylk', codePage || undefined));
      });
    }
  });
}

test('large files convert, beyond 64 MiB too', async () => {
  await openPage();
  // A sheet of 40 MiB whose records lie mostly outside the table, then one
  // of 64 MiB and a byte more, which once was too large.
  const outside = 'C;X200;Y900;K12345\r\n';
  const large = scratchFile('large.syk', [
    'ID;PWXL\r\n',
    'C;X1;Y1;K"Large"\r\nC;X2;Y2;K"Value"\r\nC;X1;Y3;K"Row"\r\nC;X2;Y3;K42\r\n',
    outside.repeat(Math.ceil((40 << 20) / outside.length)),
    'C;X1;Y51;K"Last"\r\nE\r\n',
  ].join(''));
  const padded = Buffer.alloc((64 << 20) + 1, ' ');
  padded.write('ID;P\r\nE\r\n');
  const tooLarge = scratchFile('too-large.syk', padded);

  await pickFiles([large, tooLarge]);
  const result = await resultFor('large.syk');
  assert.equal(result.description, 'large.ASC: a title line, a label line and 49 data lines');
  assert.deepEqual(await linkBytes(result.href), nativeTable(large, 'sylk'));
  const beyond = await resultFor('too-large.syk');
  assert.equal(beyond.outcome, 'Converted into too-large.ASC.');
  assert.deepEqual(await linkBytes(beyond.href), nativeTable(tooLarge, 'sylk'));
});

// A DIF text of `size` bytes, a table of two columns whose one data line is
// "Row" and a number of `digit`s that fills the rest. Returns the text and
// the number's length.
function difOfOneNumber(size, digit) {
  const head =
    'TABLE\r\n0,1\r\n""\r\nVECTORS\r\n0,2\r\n""\r\nTUPLES\r\n0,2\r\n""\r\n' +
    'DATA\r\n0,0\r\n""\r\n-1,0\r\nBOT\r\n1,0\r\n""\r\n1,0\r\n"Long"\r\n' +
    '-1,0\r\nBOT\r\n1,0\r\n"Row"\r\n0,';
  const tail = '\r\nV\r\n-1,0\r\nEOD\r\n';
  const text = Buffer.alloc(size, digit);
  text.write(head);
  text.write(tail, size - tail.length);
  return { text, digits: size - head.length - tail.length };
}

test('a field of 100 MiB is shown shortened and saved whole', async () => {
  const errors = await openPage();
  const { text, digits } = difOfOneNumber(100 << 20, '7');
  const path = scratchFile('long.dif', text);
  await pickFiles([path]);
  const result = await resultFor('long.dif');
  assert.deepEqual(result.rows.at(-1), [
    '1',
    '"Row"',
    `${'7'.repeat(300)}\u2026 (shortened: ${digits.toLocaleString('en')} bytes in all)`,
  ]);
  assert.match(result.legend.join('\n'), /longer than 300 bytes shows its beginning and its length/);
  assert.deepEqual(await saveThroughLink(result), nativeTable(path, 'dif'));
  assert.deepEqual(errors, []);
});

// Files of 1 GiB take a few GiB of memory and a minute: ASC_LARGE=1 runs it.
test('files of 1 GiB convert, or are told too large, and the tab stays', { skip: !process.env.ASC_LARGE }, async () => {
  const errors = await openPage();
  const gib = 1 << 30;
  const outside = 'C;X200;Y900;K12345\r\n';
  const sheet = Buffer.alloc(gib);
  let at = sheet.write('ID;PWXL\r\nC;X1;Y1;K"Large"\r\nC;X2;Y3;K42\r\n');
  while (at + outside.length + 3 <= gib) at += sheet.write(outside, at);
  sheet.write('E\r\n', at);
  const sylk = scratchFile('gib.syk', sheet.subarray(0, at + 3));
  // A DIF whose one number is nearly the whole file: its table is as long
  // as the input, and both do not fit in the converters' memory.
  const dif = scratchFile('gib.dif', difOfOneNumber(gib, '9').text);
  await pickFiles([sylk, dif]);
  const converted = await resultFor('gib.syk');
  assert.equal(converted.outcome, 'Converted into gib.ASC.');
  assert.deepEqual(await linkBytes(converted.href), nativeTable(sylk, 'sylk'));
  const dropped = await resultFor('gib.dif');
  assert.equal(
    dropped.outcome,
    `Not converted: at ${gib.toLocaleString('en')} bytes it is too large for this browser's memory.`,
  );
  assert.deepEqual(errors, []);
  rmSync(sylk);
  rmSync(dif);
});

test('a file beyond the converters\' memory is told so, not "not convertible"', async () => {
  await openPage();
  // A sparse file of 2 GiB: the page tells its size before reading it.
  const path = join(scratch, 'huge.dif');
  writeFileSync(path, 'TABLE\r\n');
  truncateSync(path, 2 ** 31);
  await pickFiles([path]);
  const result = await resultFor('huge.dif');
  assert.equal(
    result.outcome,
    'Not converted: at 2,147,483,648 bytes it is too large for this browser\'s memory.',
  );
  assert.equal(result.href, null);
  rmSync(path);
});

test('at a narrow width (200% zoom) a wide table scrolls in its box, and says so', async () => {
  await openPage();
  await page.setViewport({ width: 640, height: 800 });
  await pickFiles([join(root, 'fuzz/corpus/sylk/wide-bounds.syk'), join(root, 'examples/inventory.syk')]);
  const [wide, narrow] = await Promise.all([resultFor('wide-bounds.syk'), resultFor('inventory.syk')]);
  const measure = (id) =>
    page.evaluate((id) => {
      const grid = document.querySelector(`#${id} .grid`);
      const root = document.documentElement;
      return {
        page: [root.scrollWidth, root.clientWidth],
        grid: [grid.scrollWidth, grid.clientWidth],
        hint: document.querySelector(`#${id} .scroll-hint`).offsetParent !== null,
        text: document.querySelector(`#${id} .scroll-hint`).textContent,
      };
    }, id);
  const w = await measure(wide.id);
  assert.ok(w.grid[0] > w.grid[1], 'the table is wider than its box');
  assert.ok(w.page[0] <= w.page[1], `page ${w.page[0]} wide in ${w.page[1]}`);
  assert.equal(w.hint, true);
  assert.match(w.text, /^Wider than this box: scroll sideways to see all \d+ columns\.$/);
  assert.equal((await measure(narrow.id)).hint, false);
});

test('at 400 px the descriptions and names wrap, none is cut', async () => {
  await openPage();
  await page.setViewport({ width: 400, height: 800 });
  await pickFiles([join(root, 'fuzz/corpus/sylk/wide-bounds.syk'), join(root, 'examples/sales.syk')]);
  const cut = await page.evaluate(() =>
    [...document.querySelectorAll('.description, .outcome, h2, .legend li, #status')]
      .filter((e) => {
        const box = e.getBoundingClientRect();
        return e.scrollWidth > e.clientWidth || box.right > document.documentElement.clientWidth;
      })
      .map((e) => e.textContent),
  );
  assert.deepEqual(cut, []);
  const [width, view] = await page.evaluate(() => [
    document.documentElement.scrollWidth,
    document.documentElement.clientWidth,
  ]);
  assert.ok(width <= view, `page ${width} wide in ${view}`);
});

test('a name that tells no kind asks for it; a sheet saved otherwise is told how to save it', async (t) => {
  await openPage();
  const sylk = readFileSync(join(root, 'examples/inventory.syk'));
  const cases = [
    // name, the outcome while asking
    ['changes.diff', askingKind],
    ['q1.syk.txt', askingKind],
    ['sheet.slkx', askingKind],
    ['notes', askingKind],
    ['sales.csv', askingKind + saveAs],
    ['Budget.XLSX', askingKind + saveAs],
    ['report.ods', askingKind + saveAs],
  ];
  await pickFiles(cases.map(([name]) => scratchFile(name, sylk)));
  for (const [name, outcome] of cases) {
    await t.test(name, async () => {
      const result = await resultFor(name);
      assert.equal(result.outcome, outcome);
      assert.equal(result.href, null);
    });
  }
  await t.test('a .csv read as SYLK, from the keyboard: refused with the hint, focus on the result', async () => {
    writeFileSync(join(scratch, 'sales.csv'), 'Item,Count\r\nBolts,250\r\n');
    await openPage();
    await pickFiles([join(scratch, 'sales.csv')]);
    const { id } = await resultFor('sales.csv');
    await page.focus(`#${id} .choices button:first-child`);
    await page.keyboard.press('Enter');
    await waitForResults(1);
    const result = await resultFor('sales.csv');
    assert.equal(
      result.outcome,
      `Not convertible as SYLK. It does not begin with ID;P, the header of a SYLK file.${saveAs}`,
    );
    assert.equal(await page.evaluate(() => document.activeElement.id), id);
  });
});

test('a file that cannot be read is told so, and counted', async () => {
  await openPage();
  const path = scratchFile('vanishing.txt', 'ID;P\r\nE\r\n');
  await pickFiles([path]);
  rmSync(path);
  const { id } = await resultFor('vanishing.txt');
  await page.click(`#${id} .choices button:first-child`);
  await waitForResults(1);
  assert.match((await resultFor('vanishing.txt')).outcome, /^Not converted: it could not be read \(.+\)\.$/);
  assert.equal(await page.$eval('#status', (p) => p.textContent), '1 file: 1 not read.');
});

test('a dropped folder is told that folders are not read', async () => {
  await openPage();
  const folder = join(scratch, 'sheets');
  mkdirSync(folder, { recursive: true });
  copyFileSync(join(root, 'examples/inventory.syk'), join(folder, 'inventory.syk'));
  const sales = join(root, 'examples/sales.syk');
  const cdp = await page.createCDPSession();
  const box = await (await page.$('#drop-zone')).boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [folder, sales], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
  }
  await waitForResults(2);
  assert.equal((await resultFor('sheets')).outcome, 'A folder: folders are not read; drop the files in it.');
  assert.equal((await resultFor('sales.syk')).outcome, 'Converted into sales.ASC.');
  assert.equal(await page.$eval('#status', (p) => p.textContent), '2 files: 1 converted, 1 folder not read.');
});

// Holds the first answer of the page's worker until letAnswerGo() is
// called, so that a later conversion's answer comes first.
function holdFirstAnswer() {
  const RealWorker = window.Worker;
  window.Worker = class extends RealWorker {
    addEventListener(type, listener, ...rest) {
      if (type !== 'message') return super.addEventListener(type, listener, ...rest);
      let held = false;
      return super.addEventListener(
        type,
        (event) => {
          if (held) return listener(event);
          held = true;
          window.letAnswerGo = () => listener(event);
        },
        ...rest,
      );
    }
  };
}

test('an answer to a conversion that another followed never shows', async () => {
  const errors = await openPage(`${origin}/`, holdFirstAnswer);
  const path = scratchFile('euro.syk', 'ID;P\r\nC;X1;Y1;K"Preis \u20ac"\r\nE\r\n');
  await (await page.$('#files')).uploadFile(path);
  await page.waitForFunction(() => typeof window.letAnswerGo === 'function', { timeout: waitMs });
  await page.select('#code-page', '850');
  await waitForResults(1);
  const inCodePage = 'Converted into euro.ASC in code page 850.';
  assert.equal((await resultFor('euro.syk')).outcome, inCodePage);
  await page.evaluate(() => window.letAnswerGo());
  // Whatever the answer let go does happens within a few frames.
  await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
  const result = await resultFor('euro.syk');
  assert.equal(result.outcome, inCodePage);
  assert.deepEqual(await linkBytes(result.href), nativeTable(path, 'sylk', '850'));
  assert.deepEqual(errors, []);
});

test('an input the module finds too large for its memory is told so', async () => {
  // The stand-in module throws for every input what the module throws for
  // one beyond its memory, so that no large file is needed.
  await openPage(`${origin}/stand-in/`);
  const path = join(root, 'examples/stock.dif');
  await pickFiles([path]);
  const size = readFileSync(path).length.toLocaleString('en');
  assert.equal(
    (await resultFor('stock.dif')).outcome,
    `Not converted: at ${size} bytes it is too large for this browser's memory.`,
  );
  assert.equal(await page.$eval('#status', (p) => p.textContent), '1 file: 1 too large.');
});

test('a page whose converters do not start says so, and each file is told', async () => {
  await openPage(`${origin}/no-worker/`);
  await page.waitForSelector('#cannot-run:not([hidden])', { timeout: waitMs });
  assert.equal(
    await page.$eval('#cannot-run', (p) => p.textContent),
    'The converters did not start in this browser, so no file can be converted here.',
  );
  await pickFiles([join(root, 'examples/stock.dif')]);
  assert.equal((await resultFor('stock.dif')).outcome, 'Not converted: the converter did not load.');
});

for (const [where, address] of pages) {
  test(`all tables save in one zip, tables of one name in folders (page ${where})`, async () => {
    const errors = await openPage(address());
    const folders = ['a', 'b'].map((name) => join(scratch, `zip-${where}-${name}`));
    folders.forEach((folder) => mkdirSync(folder, { recursive: true }));
    const first = join(folders[0], 'inventory.syk');
    const second = join(folders[1], 'Inventory.SYK');
    copyFileSync(join(root, 'examples/inventory.syk'), first);
    copyFileSync(join(root, 'examples/sales.syk'), second);
    const stock = join(root, 'examples/stock.dif');
    const refused = scratchFile('refused.dif', 'TABLEX\r\n');
    await pickFiles([first, second, stock, refused]);
    assert.deepEqual(await page.$$eval('article.result h2', (h) => h.map((e) => e.textContent)), [
      'inventory.syk',
      'Inventory.SYK',
      'stock.dif',
      'refused.dif',
    ]);
    assert.equal(
      await page.$eval('#save-all-note', (p) => (p.hidden ? null : p.textContent)),
      'The 2 tables named inventory.ASC are in the folders 1/ and 2/ of the zip, in the order of the results.',
    );
    const zip = await saveByClick('#save-all', 'asc-tables.zip');
    assert.equal(zip.subarray(0, 4).toString('latin1'), 'PK\x03\x04');
    const entries = unzipSync(new Uint8Array(zip));
    assert.deepEqual(Object.keys(entries), ['1/inventory.ASC', '2/Inventory.ASC', 'stock.ASC', 'fflate-LICENSE.txt']);
    assert.deepEqual(Buffer.from(entries['1/inventory.ASC']), nativeTable(first, 'sylk'));
    assert.deepEqual(Buffer.from(entries['2/Inventory.ASC']), nativeTable(second, 'sylk'));
    assert.deepEqual(Buffer.from(entries['stock.ASC']), nativeTable(stock, 'dif'));
    const licence = readFileSync(join(root, 'web/node_modules/fflate/LICENSE'));
    assert.deepEqual(Buffer.from(entries['fflate-LICENSE.txt']), licence);
    assert.deepEqual(readFileSync(join(siteDir, 'fflate-LICENSE.txt')), licence);
    assert.deepEqual(errors, []);
  });
}

test('the served page opened as a file says why it cannot run', async () => {
  await openPage(pathToFileURL(join(siteDir, 'index.html')).href);
  await page.waitForSelector('#cannot-run:not([hidden])', { timeout: waitMs });
  assert.equal(
    await page.$eval('#cannot-run', (p) => p.textContent),
    'Opened as a file, this page cannot run: a browser runs its code only when a web server serves it. ' +
      'Open asc-converters.html beside it instead, the same page in one file, which works as a file and offline.',
  );
  // The page in one file starts, and says nothing of the kind.
  await openPage(singleFile);
  assert.equal(await page.$eval('#cannot-run', (p) => p.hidden), true);
});

test('a result is removed alone, and focus goes to the result after it', async () => {
  await openPage();
  const paths = ['examples/inventory.syk', 'examples/stock.dif', 'examples/sales.syk'].map((p) => join(root, p));
  await pickFiles(paths);
  const first = await resultFor('inventory.syk');
  const second = await resultFor('stock.dif');
  await page.focus(`#${first.id} .remove`);
  await page.keyboard.press('Enter');
  assert.deepEqual(await page.$$eval('article.result h2', (h) => h.map((e) => e.textContent)), ['stock.dif', 'sales.syk']);
  assert.equal(await page.evaluate(() => document.activeElement.id), second.id);
  assert.equal(await page.$eval('#status', (p) => p.textContent), '2 files: 2 converted.');
  const read = await page.evaluate((href) => fetch(href).then(() => 'read', () => 'gone'), first.href);
  assert.equal(read, 'gone');
  // The last result gives focus to the one before it.
  const last = await resultFor('sales.syk');
  await page.click(`#${last.id} .remove`);
  assert.equal(await page.evaluate(() => document.activeElement.id), second.id);
  assert.equal(await page.$eval('#status', (p) => p.textContent), '1 file: 1 converted.');
});

test('hatched cells keep their hatching in forced colours', async () => {
  await openPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
  assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
  await pickFiles([join(root, 'examples/inventory.syk')]);
  const looks = await page.$$eval('td.absent, .absent.swatch', (cells) =>
    cells.map((cell) => getComputedStyle(cell).backgroundImage),
  );
  assert.ok(looks.length > 1);
  for (const look of looks) assert.match(look, /repeating-linear-gradient/);
  await cdp.send('Emulation.setEmulatedMedia', { features: [] });
});

test('at 320 px only a wide table scrolls sideways; controls have 16 px text and 24 px targets', async () => {
  await openPage();
  await page.setViewport({ width: 320, height: 800 });
  await pickFiles([
    join(root, 'fuzz/corpus/sylk/wide-bounds.syk'),
    join(root, 'examples/sales.syk'),
    scratchFile('sheet.csv', 'a,b\r\n'),
  ]);
  const [width, view] = await page.evaluate(() => [
    document.documentElement.scrollWidth,
    document.documentElement.clientWidth,
  ]);
  assert.ok(width <= view, `page ${width} wide in ${view}`);
  const controls = await page.$$eval('button, select, input, a', (found) =>
    found
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => {
        const box = e.getBoundingClientRect();
        return {
          what: `${e.tagName} ${e.id || e.className || e.textContent}`,
          inline: e.tagName === 'A',
          font: parseFloat(getComputedStyle(e).fontSize),
          size: [box.width, box.height],
          right: box.right,
        };
      }),
  );
  assert.ok(controls.length >= 8, `${controls.length} controls`);
  for (const { what, inline, font, size, right } of controls) {
    assert.ok(font >= 16, `${what}: text of ${font} px`);
    assert.ok(right <= view, `${what} runs to ${right} in ${view}`);
    // A link in a line of text is as tall as its line.
    if (!inline) assert.ok(size[0] >= 24 && size[1] >= 24, `${what}: ${size}`);
  }
});

test('pictures of a converted table', { skip: !process.env.ASC_SCREENSHOT }, async () => {
  await openPage();
  const path = resolve(root, process.env.ASC_SCREENSHOT);
  for (const width of [1280, 400, 320]) {
    await page.setViewport({ width, height: 700 });
    await page.evaluate(() => document.getElementById('clear').click());
    await pickFiles([join(root, 'examples/sales.syk')]);
    // Only the wide picture is kept with the sources; the narrow ones go
    // beside the built site. Clearing the results moved focus to the file
    // input, whose ring the pictures do not show.
    await page.evaluate(() => document.activeElement.blur());
    const file = width === 1280 ? path : resolve(siteDir, '..', `screenshot-${width}.png`);
    // The picture holds the whole page: the view is made as tall as it.
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewport({ width, height });
    await page.screenshot({ path: file, fullPage: true });
  }
});
