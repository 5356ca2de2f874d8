// What a file's name tells the page: the kind of file it is, and the base
// of the table's name.

// The kind of a file from the extension of its name, in any letter case, or
// null when the name tells none.
export function kindOfName(name) {
  if (/\.(syk|slk)$/i.test(name)) return 'sylk';
  if (/\.dif$/i.test(name)) return 'dif';
  return null;
}

// The name without its last extension: "q1.SYK" gives "q1". A name that is
// only an extension (".syk") is its own base, as a hidden file's name is.
export function baseOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
