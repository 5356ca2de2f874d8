// The page: takes files from the file input or a drop, converts each in the
// worker and shows its table, with a link that saves the table's bytes.
const results = document.getElementById('results');
const statusLine = document.getElementById('status');
const fileInput = document.getElementById('files');
const dropZone = document.getElementById('drop-zone');

const kindNames = { sylk: 'SYLK', dif: 'DIF' };
const endByte = 0x1a;

// The kind of a file from the extension of its name, in any letter case, or
// null when the name tells none.
function kindOfName(name) {
  if (/\.(syk|slk)$/i.test(name)) return 'sylk';
  if (/\.dif$/i.test(name)) return 'dif';
  return null;
}

// The name without its last extension: "q1.SYK" gives "q1".
function baseOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// One worker converts every file in turn; each request waits for the answer
// with its id.
const worker = new Worker(new URL('worker.mjs', import.meta.url), {
  type: 'module',
});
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
});

function convertInWorker(kind, bytes) {
  return new Promise((resolve) => {
    if (workerError) {
      resolve({ error: workerError });
      return;
    }
    const id = nextId++;
    pending.set(id, resolve);
    worker.postMessage({ id, kind, bytes }, [bytes]);
  });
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

// The table's text: the bytes as UTF-8 where they are valid UTF-8, else as
// the Windows Latin code page that older spreadsheet programs wrote.
function decode(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

// The lines of a table, without their line ends and the end byte.
function tableLines(table) {
  const end = table[table.length - 1] === endByte ? -1 : table.length;
  const lines = decode(table.subarray(0, end)).split('\r\n');
  lines.pop(); // the empty rest after the last line end
  return lines;
}

// A field as it stands, and beside it the same with its blanks made
// visible; the style sheet shows one of the two.
function fieldCell(text) {
  return element(
    'td',
    {},
    element('span', { class: 'plain' }, text),
    element('span', { class: 'marked' }, text.replaceAll(' ', '\u00b7')),
  );
}

function absentCell(why) {
  return element('td', { class: 'absent', title: why }, hiddenText(why));
}

// One line of the table as a row: its name, its fields from `firstColumn`
// on (the label line has no field over column 1), empty places up to
// `columns`, and its line end, shown on request.
function lineRow(name, fields, firstColumn, columns) {
  const row = element('tr', {}, element('th', { scope: 'row' }, name));
  for (let column = 1; column < firstColumn; ++column) {
    row.append(absentCell('column 1 has no label field'));
  }
  for (const field of fields) row.append(fieldCell(field));
  for (let column = firstColumn + fields.length; column <= columns; ++column) {
    row.append(absentCell('no field'));
  }
  row.append(element('td', { class: 'line-end' }, 'CR LF'));
  return row;
}

function tableGrid(base, table, captionId) {
  const [title = '', labels = '', ...data] = tableLines(table);
  const titleFields = title.split(',');
  const labelFields = labels.split(',');
  const dataFields = data.map((line) => line.split(','));
  const columns = Math.max(
    titleFields.length,
    labelFields.length + 1,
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
  body.append(lineRow('Title', titleFields, 1, columns));
  body.append(lineRow('Labels', labelFields, 2, columns));
  dataFields.forEach((fields, i) => {
    body.append(lineRow(String(i + 1), fields, 1, columns));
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

  const lineCount = data.length === 1 ? '1 data line' : `${data.length} data lines`;
  const caption = element(
    'caption',
    { id: captionId },
    `${base}.ASC: title line, label line and ${lineCount}`,
  );
  return element('table', {}, caption, element('thead', {}, head), body, foot);
}

function showTable(article, file, table) {
  const base = baseOf(file.name);
  const id = article.id;
  const grid = tableGrid(base, table, `${id}-caption`);
  const scroller = element(
    'div',
    {
      class: 'grid',
      role: 'region',
      tabindex: '0',
      'aria-labelledby': `${id}-caption`,
    },
    grid,
  );
  const toggle = element('input', { type: 'checkbox', id: `${id}-ends` });
  toggle.addEventListener('change', () => {
    grid.classList.toggle('show-ends', toggle.checked);
  });
  const url = URL.createObjectURL(
    new Blob([table], { type: 'application/octet-stream' }),
  );
  const link = element(
    'a',
    { href: url, download: `${base}.ASC`, class: 'save' },
    `Save ${base}.ASC`,
  );
  article.querySelector('.body').replaceChildren(
    element(
      'p',
      { class: 'tools' },
      element('span', {}, link, ` (${table.length} bytes)`),
      element(
        'span',
        { class: 'toggle' },
        toggle,
        ' ',
        element('label', { for: toggle.id }, 'Show line ends and the end byte'),
      ),
    ),
    scroller,
  );
  statusLine.textContent = `${file.name}: converted into ${base}.ASC.`;
}

function showMessage(article, file, text) {
  article
    .querySelector('.body')
    .replaceChildren(element('p', { class: 'message' }, text));
  statusLine.textContent = `${file.name}: ${text}`;
}

async function convertFile(article, file, kind) {
  showMessage(article, file, `Converting as ${kindNames[kind]}\u2026`);
  article.setAttribute('aria-busy', 'true');
  let answer;
  try {
    answer = await convertInWorker(kind, await file.arrayBuffer());
  } catch (error) {
    answer = { error: `it could not be read (${error.message})` };
  }
  article.removeAttribute('aria-busy');
  if (answer.table) {
    showTable(article, file, answer.table);
  } else if (answer.reason) {
    showMessage(
      article,
      file,
      `Not convertible as ${kindNames[kind]}. ${answer.reason}`,
    );
  } else {
    showMessage(article, file, `Not converted: ${answer.error}.`);
  }
}

// A file whose name tells no kind is converted once its kind is chosen.
function askKind(article, file) {
  const choices = Object.entries(kindNames).map(([kind, name]) => {
    const button = element('button', { type: 'button' }, `Read it as ${name}`);
    button.addEventListener('click', () => convertFile(article, file, kind));
    return button;
  });
  showMessage(
    article,
    file,
    'Its kind is not known: its name does not end in .syk, .slk or .dif.',
  );
  article
    .querySelector('.body')
    .append(element('p', { class: 'choices' }, ...choices));
}

let nextArticle = 1;
function addFile(file) {
  const id = `file-${nextArticle++}`;
  const article = element(
    'article',
    { id, class: 'result', 'aria-labelledby': `${id}-name` },
    element('h2', { id: `${id}-name` }, file.name),
    element('div', { class: 'body' }),
  );
  results.append(article);
  const kind = kindOfName(file.name);
  if (kind) {
    convertFile(article, file, kind);
  } else {
    askKind(article, file);
  }
}

function addFiles(files) {
  for (const file of files) addFile(file);
}

fileInput.addEventListener('change', () => {
  addFiles(fileInput.files);
  fileInput.value = ''; // the same file may be chosen again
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
  if (event.dataTransfer) addFiles(event.dataTransfer.files);
});
