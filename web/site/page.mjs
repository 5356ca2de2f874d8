// The page: takes files from the file input or a drop, converts each in the
// worker and shows its outcome and table, with a link that saves the table's
// bytes, and saves all tables in one zip.
import { baseOf, isOtherSheet, kindOfName, zipNames } from './names.mjs';

// The line that tells that the page could not start looks for this mark.
document.documentElement.dataset.started = 'true';

const results = document.getElementById('results');
const statusLine = document.getElementById('status');
const fileInput = document.getElementById('files');
const dropZone = document.getElementById('drop-zone');
const clearButton = document.getElementById('clear');
const saveAllButton = document.getElementById('save-all');
const saveAllNote = document.getElementById('save-all-note');
const cannotRun = document.getElementById('cannot-run');
const codePageChoice = document.getElementById('code-page');

const kindNames = { sylk: 'SYLK', dif: 'DIF' };
const endByte = 0x1a;
const cr = 0x0d;
const lf = 0x0a;
const comma = 0x2c;
// The converters' memory holds at most 2 GiB, the input among the rest.
const memoryLimit = 2 ** 31;
// A field longer than this many bytes is shown shortened; the saved table
// keeps it whole.
const shownBytes = 300;

// The worker: its module beside this one, or, in the page in one file, the
// text of the element that carries it, a classic script, which a page
// opened from a file: address can start.
function startWorker() {
  const inline = document.getElementById('worker-script');
  if (!inline) {
    return new Worker(new URL('worker.mjs', import.meta.url), {
      type: 'module',
    });
  }
  const text = atob(inline.textContent.trim());
  const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
  return new Worker(
    URL.createObjectURL(new Blob([bytes], { type: 'text/javascript' })),
  );
}

// One worker converts every file in turn; each request waits for the answer
// with its id.
const worker = startWorker();
const pending = new Map();
let nextId = 1;
let workerError = null; // once set, the worker converts nothing more
worker.addEventListener('message', ({ data }) => {
  const done = pending.get(data.id);
  pending.delete(data.id);
  if (done) done(data);
});
worker.addEventListener('error', (event) => {
  event.preventDefault();
  workerError = 'the converter did not load';
  for (const [id, done] of pending) done({ id, error: workerError });
  pending.clear();
  cannotRun.textContent =
    'The converters did not start in this browser, so no file can be ' +
    'converted here.';
  cannotRun.hidden = false;
});

// The character set the tables are written in, as --code-page names it, or
// null for the input's bytes as they stand.
function chosenCodePage() {
  return codePageChoice.value === '' ? null : codePageChoice.value;
}

// Sends the worker `message` (with `transfer`, the buffers it hands over)
// and gives its answer.
function askWorker(message, transfer = []) {
  return new Promise((resolve) => {
    if (workerError) {
      resolve({ error: workerError });
      return;
    }
    const id = nextId++;
    pending.set(id, resolve);
    worker.postMessage({ id, ...message }, transfer);
  });
}

function convertInWorker(kind, bytes, codePage) {
  return askWorker({ kind, bytes, codePage }, [bytes]);
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

function hiddenText(text) {
  return element('span', { class: 'visually-hidden' }, text);
}

function plural(count, one, many) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

// Whether the bytes are valid UTF-8, read a mebibyte at a time so that a
// long table is never held as one string.
function isUtf8(bytes) {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  const step = 1 << 20;
  try {
    for (let start = 0; start < bytes.length; start += step) {
      decoder.decode(bytes.subarray(start, start + step), { stream: true });
    }
    decoder.decode();
    return true;
  } catch {
    return false;
  }
}

// How a table's bytes are read as text: byte by byte through `characters`
// (the 256 characters of its code page) where the table was written in one;
// else as UTF-8 where they are valid UTF-8, else as the Windows Latin code
// page that older spreadsheet programs wrote. A reader that takes one byte a
// character says so in `oneByteEach`.
function textReader(table, characters) {
  if (characters) {
    const read = (bytes) => {
      let text = '';
      for (const byte of bytes) text += characters[byte];
      return text;
    };
    read.oneByteEach = true;
    return read;
  }
  const utf8 = isUtf8(table);
  const decoder = new TextDecoder(utf8 ? 'utf-8' : 'windows-1252');
  const read = (bytes) => decoder.decode(bytes);
  read.oneByteEach = !utf8;
  return read;
}

// The lines of a table as views of its bytes, without their line ends and
// the end byte.
function tableLines(table) {
  const ended = table[table.length - 1] === endByte;
  const end = ended ? table.length - 1 : table.length;
  const lines = [];
  let start = 0;
  for (let i = 0; i + 1 < end; ++i) {
    if (table[i] === cr && table[i + 1] === lf) {
      lines.push(table.subarray(start, i));
      start = i + 2;
      ++i;
    }
  }
  return lines;
}

// The fields of a line, as views of its bytes.
function lineFields(line) {
  const fields = [];
  let start = 0;
  for (let i = 0; i <= line.length; ++i) {
    if (i === line.length || line[i] === comma) {
      fields.push(line.subarray(start, i));
      start = i + 1;
    }
  }
  return fields;
}

// Where each field longer than `shownBytes` ends as shown, by its place in
// the table: for a table read as UTF-8, the module's cut, which keeps no
// part of a character; a table read one byte a character is cut at
// `shownBytes`. Sets `read.shownEnd`, or gives {error} when the worker
// cannot cut.
async function cutLongFields(lines, read) {
  const ends = new Map();
  read.shownEnd = (bytes) => ends.get(bytes.byteOffset) ?? shownBytes;
  if (read.oneByteEach) return {};
  const long = lines.flatMap(lineFields).filter((f) => f.length > shownBytes);
  if (long.length === 0) return {};
  // The module looks at no more than three bytes after the cut.
  const heads = long.map((field) => field.slice(0, shownBytes + 3));
  const answer = await askWorker({ cut: { heads, count: shownBytes } });
  if (answer.error) return { error: answer.error };
  long.forEach((field, i) => ends.set(field.byteOffset, answer.ends[i]));
  return {};
}

// A field as it stands, and beside it the same with its blanks made
// visible; the style sheet shows one of the two. A long field shows its
// beginning and its length; `after` follows the text (the title's comma).
function fieldCell(bytes, read, after = null) {
  const shortened = bytes.length > shownBytes;
  const head = shortened ? bytes.subarray(0, read.shownEnd(bytes)) : bytes;
  const text = read(head);
  const cell = element(
    'td',
    {},
    element('span', { class: 'plain' }, text),
    element('span', { class: 'marked' }, text.replaceAll(' ', '\u00b7')),
  );
  if (shortened) {
    cell.classList.add('shortened');
    cell.append(
      element(
        'span',
        { class: 'shortened-mark' },
        `\u2026 (shortened: ${plural(bytes.length, 'byte', 'bytes')} in all)`,
      ),
    );
  }
  if (after) cell.append(after);
  return cell;
}

const absentWhy = 'this line has no field here';

function absentCell(why = absentWhy) {
  return element('td', { class: 'absent', title: why }, hiddenText(why));
}

// One line of the table as a row: its name, its fields from `firstColumn`
// on (the label line has no field over column 1), empty places up to
// `columns`, and its line end, shown on request.
function lineRow(name, fields, firstColumn, columns, read, last = null) {
  const row = element('tr', {}, name);
  for (let column = 1; column < firstColumn; ++column) {
    row.append(absentCell('column 1 has no label field'));
  }
  fields.forEach((field, i) => {
    row.append(fieldCell(field, read, i === fields.length - 1 ? last : null));
  });
  for (let column = firstColumn + fields.length; column <= columns; ++column) {
    row.append(absentCell());
  }
  row.append(element('td', { class: 'line-end' }, 'CR LF'));
  return row;
}

function rowHead(text, title = null) {
  const attributes = title ? { scope: 'row', title } : { scope: 'row' };
  return element('th', attributes, text);
}

// The title line's fields; the comma that ends it is no field, and is shown
// after the last one.
function titleFields(title) {
  const fields = lineFields(title);
  const ended = title.length > 0 && title[title.length - 1] === comma;
  if (ended && fields.length > 1) fields.pop();
  return { fields, ended };
}

// The grid of a table's lines: a row for each line it holds, no more.
function tableGrid(kind, lines, read, labelId) {
  const [title, labels, ...data] = lines;
  const titleLine = titleFields(title);
  const labelFields = labels ? lineFields(labels) : [];
  const dataFields = data.map(lineFields);
  const columns = Math.max(
    titleLine.fields.length,
    labels ? labelFields.length + 1 : 0,
    ...dataFields.map((fields) => fields.length),
  );

  const head = element('tr', {}, element('th', { scope: 'col' }, 'Line'));
  for (let column = 1; column <= columns; ++column) {
    head.append(
      element('th', { scope: 'col' }, hiddenText('Column '), String(column)),
    );
  }
  head.append(element('th', { scope: 'col', class: 'line-end' }, 'Line end'));

  const body = element('tbody');
  const titleComma = titleLine.ended
    ? element(
        'span',
        { class: 'title-comma', title: 'the comma that ends the title line' },
        ',',
      )
    : null;
  body.append(
    lineRow(rowHead('Title'), titleLine.fields, 1, columns, read, titleComma),
  );
  if (labels) {
    body.append(lineRow(rowHead('Labels'), labelFields, 2, columns, read));
  }
  dataFields.forEach((fields, i) => {
    const number = String(i + 1);
    // From SYLK, sheet rows 1 and 2 are the title and the label line.
    const title =
      kind === 'sylk'
        ? `data line ${number} = sheet row ${i + 3}`
        : `data line ${number}`;
    body.append(lineRow(rowHead(number, title), fields, 1, columns, read));
  });
  const foot = element(
    'tfoot',
    { class: 'end-byte' },
    element(
      'tr',
      {},
      element('th', { scope: 'row' }, 'End'),
      element('td', { colspan: String(columns + 1) }, '1A, the end byte'),
    ),
  );
  const grid = element(
    'table',
    { 'aria-labelledby': labelId },
    element('thead', {}, head),
    body,
    foot,
  );
  return { grid, columns, dataLines: data.length };
}

// What the marks of the grid mean, for the marks it shows.
function legend(kind, grid) {
  const items = [];
  if (grid.querySelector('.title-comma')) {
    items.push(
      element(
        'li',
        {},
        element('span', { class: 'title-comma' }, ','),
        ' after the title: the comma that ends the title line; ' +
          'no field follows it.',
      ),
    );
  }
  if (grid.querySelector('td.absent')) {
    items.push(
      element(
        'li',
        {},
        element('span', { class: 'absent swatch', 'aria-hidden': 'true' }),
        ` A hatched cell: ${absentWhy}.`,
      ),
    );
  }
  if (grid.querySelector('td.shortened')) {
    items.push(
      element(
        'li',
        {},
        `A field longer than ${shownBytes} bytes shows its beginning and ` +
          'its length; the saved table holds it whole.',
      ),
    );
  }
  if (grid.querySelector('tbody tr:nth-child(3)')) {
    items.push(
      element(
        'li',
        {},
        kind === 'sylk'
          ? 'Data lines are numbered from 1: data line 1 = sheet row 3 ' +
              '(the title line is row 1, the label line row 2).'
          : 'Data lines are numbered from 1, in the order of the table.',
      ),
    );
  }
  return element('ul', { class: 'legend' }, ...items);
}

// The watcher of each shown table's width, by its result.
const watchers = new WeakMap();

// Tells, above a grid wider than its box, that it scrolls sideways. Returns
// the observer that watches the box.
function watchWidth(scroller, hint) {
  const check = () => {
    const scrolls = scroller.scrollWidth > scroller.clientWidth;
    scroller.classList.toggle('scrolls', scrolls);
    hint.hidden = !scrolls;
  };
  const observer = new ResizeObserver(check);
  observer.observe(scroller);
  return observer;
}

function setOutcome(article, outcome, text) {
  article.dataset.outcome = outcome;
  article.querySelector('.outcome').textContent = text;
  updateStatus();
}

// The character set a table was written in, in words, after its name.
function inCodePage(codePage) {
  if (codePage === null) return '';
  return codePage === 'utf-8' ? ' in UTF-8' : ` in code page ${codePage}`;
}

// The answer's table shown in `article`, with what it holds and the
// characters its code page lost in the module's words, as the programs'
// --verbose tells them.
function showTable(article, file, kind, answer, codePage) {
  const { table } = answer;
  const { lines, read } = answer.view;
  const base = baseOf(file.name);
  const id = article.id;
  const description = element(
    'p',
    { class: 'description', id: `${id}-description` },
    `${base}.ASC: ${answer.description}`,
  );
  const blob = new Blob([table], { type: 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  article.dataset.url = url;
  tables.set(article, { name: `${base}.ASC`, blob });
  const link = element(
    'a',
    { href: url, download: `${base}.ASC`, class: 'save' },
    `Save ${base}.ASC`,
  );
  const tools = element(
    'p',
    { class: 'tools' },
    element('span', {}, link, ` (${plural(table.length, 'byte', 'bytes')})`),
  );
  const parts = [description];
  if (answer.lost) {
    parts.push(element('p', { class: 'lost' }, `${answer.lost.words}.`));
  }
  parts.push(tools);
  if (lines.length > 0) {
    const { grid, columns } = tableGrid(kind, lines, read, description.id);
    const toggle = element('input', { type: 'checkbox', id: `${id}-ends` });
    toggle.addEventListener('change', () => {
      grid.classList.toggle('show-ends', toggle.checked);
    });
    tools.append(
      element(
        'span',
        { class: 'toggle' },
        toggle,
        ' ',
        element('label', { for: toggle.id }, 'Show line ends and the end byte'),
      ),
    );
    const scroller = element(
      'div',
      {
        class: 'grid',
        role: 'region',
        tabindex: '0',
        'aria-labelledby': description.id,
      },
      grid,
    );
    const hint = element(
      'p',
      { class: 'scroll-hint', hidden: '' },
      `Wider than this box: scroll sideways to see all ${columns} columns.`,
    );
    parts.push(hint, scroller, legend(kind, grid));
    watchers.set(article, watchWidth(scroller, hint));
  }
  article.querySelector('.body').replaceChildren(...parts);
  const set = inCodePage(codePage);
  setOutcome(article, 'converted', `Converted into ${base}.ASC${set}.`);
}

function showOutcome(article, outcome, text) {
  article.querySelector('.body').replaceChildren();
  setOutcome(article, outcome, text);
}

// The file and kind of each result that was converted or refused, so that
// another character set converts it again.
const sources = new WeakMap();
// The table of each result that holds one: its name and bytes.
const tables = new WeakMap();

// What a refusal of a file that is not of the kind at all adds: how to make
// one.
const saveAsHint =
  'To convert a sheet, open it in its spreadsheet program and save it ' +
  'with \u201cSave as\u201d, choosing SYLK (.slk) or DIF (.dif) as the type.';
const notOfTheKind = ['no-sylk-header', 'no-table-line'];
// Each conversion's number: an answer to one that another followed is let
// go.
let conversions = 0;

async function convertFile(article, file, kind) {
  sources.set(article, { file, kind });
  const run = String(++conversions);
  article.dataset.run = run;
  if (article.dataset.url) URL.revokeObjectURL(article.dataset.url);
  delete article.dataset.url;
  tables.delete(article);
  const codePage = chosenCodePage();
  showOutcome(article, 'busy', `Converting as ${kindNames[kind]}\u2026`);
  article.setAttribute('aria-busy', 'true');
  let answer;
  if (file.size >= memoryLimit) {
    answer = { tooLarge: true };
  } else {
    try {
      answer = await convertInWorker(kind, await file.arrayBuffer(), codePage);
    } catch (error) {
      answer = { error: `it could not be read (${error.message})` };
    }
  }
  if (answer.table) {
    const lines = tableLines(answer.table);
    const read = textReader(answer.table, answer.characters);
    const cut = await cutLongFields(lines, read);
    if (cut.error) {
      answer = { error: cut.error };
    } else {
      answer.view = { lines, read };
    }
  }
  if (article.dataset.run !== run) return;
  article.removeAttribute('aria-busy');
  if (answer.table) {
    showTable(article, file, kind, answer, codePage);
  } else if (answer.reason) {
    // An empty file is no sheet saved otherwise.
    const other = file.size > 0 && notOfTheKind.includes(answer.refusal);
    const hint = other ? ` ${saveAsHint}` : '';
    showOutcome(
      article,
      'refused',
      `Not convertible as ${kindNames[kind]}. ${answer.reason}${hint}`,
    );
  } else if (answer.tooLarge) {
    showOutcome(
      article,
      'too-large',
      `Not converted: at ${plural(file.size, 'byte', 'bytes')} it is too ` +
        "large for this browser's memory.",
    );
  } else {
    showOutcome(article, 'failed', `Not converted: ${answer.error}.`);
  }
}

// A file whose name tells no kind is converted once its kind is chosen.
// The button pressed goes with the choices, so focus moves to the result.
function askKind(article, file) {
  const choices = Object.entries(kindNames).map(([kind, name]) => {
    const button = element('button', { type: 'button' }, `Read it as ${name}`);
    button.addEventListener('click', () => {
      article.focus();
      convertFile(article, file, kind);
    });
    return button;
  });
  const sheet = isOtherSheet(file.name) ? ` ${saveAsHint}` : '';
  showOutcome(
    article,
    'asking',
    'Its kind is not known: its name does not end in .syk, .slk or .dif.' +
      sheet,
  );
  article
    .querySelector('.body')
    .append(element('p', { class: 'choices' }, ...choices));
}

// The status line sums up the outcomes of the files on the page; each
// file's own outcome stands beside its table.
function updateStatus() {
  const articles = [...results.querySelectorAll('article.result')];
  clearButton.hidden = articles.length === 0;
  updateSaveAll(articles);
  if (articles.length === 0) {
    statusLine.textContent = '';
    return;
  }
  const counts = {};
  for (const article of articles) {
    const { outcome } = article.dataset;
    counts[outcome] = (counts[outcome] ?? 0) + 1;
  }
  const parts = [
    ['converted', 'converted'],
    ['refused', 'not convertible'],
    ['too-large', 'too large'],
    ['failed', 'not read'],
    ['folder', 'folder not read', 'folders not read'],
    ['asking', 'waiting for their kind'],
    ['busy', 'converting'],
  ]
    .filter(([outcome]) => counts[outcome])
    .map(([outcome, words, many = words]) =>
      plural(counts[outcome], words, many),
    );
  const files = plural(articles.length, 'file', 'files');
  statusLine.textContent = `${files}: ${parts.join(', ')}.`;
}

// The converted tables in the order of the results, with their names in
// the zip of all.
function tablesToSave(articles) {
  const saved = articles.filter((article) => tables.has(article));
  const names = zipNames(saved.map((article) => tables.get(article).name));
  return saved.map((article, i) => [names[i], tables.get(article).blob]);
}

// "Save all tables" stands while there is a table, and the note under it
// tells which tables go in folders.
function updateSaveAll(articles) {
  const entries = tablesToSave(articles);
  saveAllButton.hidden = entries.length === 0;
  const groups = new Map();
  for (const [name] of entries) {
    const slash = name.indexOf('/');
    if (slash < 0) continue;
    const table = name.slice(slash + 1);
    const key = table.toUpperCase();
    if (!groups.has(key)) groups.set(key, { table, count: 0 });
    ++groups.get(key).count;
  }
  const lines = [...groups.values()].map(({ table, count }) => {
    const last = `${count}/`;
    const folders = count === 2 ? `1/ and ${last}` : `1/ to ${last}`;
    return `The ${count} tables named ${table} are in the folders ${folders} of the zip, in the order of the results.`;
  });
  saveAllNote.textContent = lines.join(' ');
  saveAllNote.hidden = entries.length === 0 || lines.length === 0;
}

const zipName = 'asc-tables.zip';

saveAllButton.addEventListener('click', async () => {
  const articles = [...results.querySelectorAll('article.result')];
  const answer = await askWorker({ zip: tablesToSave(articles) });
  if (!answer.zip) {
    saveAllNote.textContent = `The zip was not made: ${answer.error}.`;
    saveAllNote.hidden = false;
    return;
  }
  const url = URL.createObjectURL(
    new Blob([answer.zip], { type: 'application/zip' }),
  );
  const link = element('a', { href: url, download: zipName, hidden: '' });
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the bytes once the click is handled.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
});

// Lets go of what a result holds, before it leaves the page.
function release(article) {
  if (article.dataset.url) URL.revokeObjectURL(article.dataset.url);
  watchers.get(article)?.disconnect();
  tables.delete(article);
}

// Removes one result; focus goes to the result after it, else the one
// before, else the file input.
function removeResult(article) {
  const next =
    article.nextElementSibling ?? article.previousElementSibling ?? fileInput;
  release(article);
  // An answer still to come for it is let go.
  delete article.dataset.run;
  article.remove();
  updateStatus();
  next.focus();
}

let nextArticle = 1;
function addResult(name) {
  const id = `file-${nextArticle++}`;
  const remove = element(
    'button',
    { type: 'button', class: 'remove', 'aria-describedby': `${id}-name` },
    'Remove',
  );
  const article = element(
    'article',
    {
      id,
      class: 'result',
      'aria-labelledby': `${id}-name`,
      tabindex: '-1',
    },
    element(
      'div',
      { class: 'result-head' },
      element('h2', { id: `${id}-name` }, name),
      remove,
    ),
    element('p', { class: 'outcome' }),
    element('div', { class: 'body' }),
  );
  remove.addEventListener('click', () => removeResult(article));
  results.append(article);
  return article;
}

function addFile(file) {
  const article = addResult(file.name);
  const kind = kindOfName(file.name);
  if (kind) {
    convertFile(article, file, kind);
  } else {
    askKind(article, file);
  }
}

function addFolder(name) {
  const article = addResult(name);
  showOutcome(
    article,
    'folder',
    'A folder: folders are not read; drop the files in it.',
  );
}

function addFiles(files) {
  for (const file of files) addFile(file);
}

// The files of a drop, and its folders told apart, which come as files of
// no kind that cannot be read.
function addDropped(transfer) {
  const items = [...(transfer.items ?? [])].filter((i) => i.kind === 'file');
  const entries = items.map((item) => item.webkitGetAsEntry?.() ?? null);
  const files = [...transfer.files];
  files.forEach((file, i) => {
    if (entries[i]?.isDirectory) {
      addFolder(file.name);
    } else {
      addFile(file);
    }
  });
}

fileInput.addEventListener('change', () => {
  addFiles(fileInput.files);
  fileInput.value = ''; // the same file may be chosen again
});

// Another character set converts every file on the page again.
codePageChoice.addEventListener('change', () => {
  for (const article of results.querySelectorAll('article.result')) {
    const source = sources.get(article);
    if (source) convertFile(article, source.file, source.kind);
  }
});

clearButton.addEventListener('click', () => {
  for (const article of results.querySelectorAll('article.result')) {
    release(article);
  }
  results.replaceChildren();
  updateStatus();
  fileInput.focus();
});

// Files dropped anywhere on the page are taken, not opened by the browser.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) dropZone.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('dragging');
  if (event.dataTransfer) addDropped(event.dataTransfer);
});
