// What a file's name tells the page: the kind of file it is, and the base
// of the table's name.

// The kind of a file from the extension of its name, in any letter case, or
// null when the name tells none.
export function kindOfName(name) {
  if (/\.(syk|slk)$/i.test(name)) return 'sylk';
  if (/\.dif$/i.test(name)) return 'dif';
  return null;
}

// Whether the name is that of a sheet that a spreadsheet program saved in
// another format than SYLK or DIF (from its extension, in any letter case).
export function isOtherSheet(name) {
  return /\.(csv|tsv|xlsx|xlsm|xlsb|xls|ods|fods|numbers|wk[1-4s]|wb[1-3]|123|qpw|dbf|prn)$/i.test(name);
}

// The name without its last extension: "q1.SYK" gives "q1". A name that is
// only an extension (".syk") is its own base, as a hidden file's name is.
export function baseOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// The name of each table in the zip of all tables, for the tables' names in
// the order of the results: a name that one table alone has stands as it
// is; tables of one name (in any letter case, as DOS and Windows see names)
// go in folders 1/, 2/ ... in their order.
export function zipNames(names) {
  const key = (name) => name.toUpperCase();
  const counts = new Map();
  for (const name of names) counts.set(key(name), (counts.get(key(name)) ?? 0) + 1);
  const seen = new Map();
  return names.map((name) => {
    if (counts.get(key(name)) === 1) return name;
    const place = (seen.get(key(name)) ?? 0) + 1;
    seen.set(key(name), place);
    return `${place}/${name}`;
  });
}
