// Why the converters refused a file, told from simple checks of its bytes.
// Called only for a file they refused, so each message names a cause that
// holds for it.

const LF = 0x0a;
const CR = 0x0d;

function beginsWith(bytes, text) {
  if (bytes.length < text.length) return false;
  for (let i = 0; i < text.length; ++i) {
    if (bytes[i] !== text.charCodeAt(i)) return false;
  }
  return true;
}

// Whether any line but the first begins with `letter`. The DIF converter
// looks for its DATA item only at the start of a line after the header's
// first lines, so a text without such a line has none.
function someLineBeginsWith(bytes, letter) {
  const code = letter.charCodeAt(0);
  for (let i = 1; i < bytes.length; ++i) {
    if (bytes[i] === code && (bytes[i - 1] === LF || bytes[i - 1] === CR)) {
      return true;
    }
  }
  return false;
}

function looksLikeDif(bytes) {
  return beginsWith(bytes, 'TABLE');
}

function looksLikeSylk(bytes) {
  return beginsWith(bytes, 'ID;');
}

function sylkReason(bytes) {
  let reason = 'It does not begin with ID;P, the header of a SYLK file.';
  if (looksLikeDif(bytes)) reason += ' It begins like a DIF file.';
  return reason;
}

function difReason(bytes) {
  let reason;
  if (!someLineBeginsWith(bytes, 'D')) {
    reason = 'It has no DATA item.';
  } else {
    reason = 'It has no DATA item followed by a BOT line.';
  }
  if (looksLikeSylk(bytes)) {
    reason += ' It begins like a SYLK file.';
  } else if (!looksLikeDif(bytes)) {
    reason += ' It does not begin with TABLE, as a DIF file does.';
  }
  return reason;
}

// The reason, as a sentence or two, why the bytes of a file read as `kind`
// ('sylk' or 'dif') were not convertible.
export function whyNotConvertible(kind, bytes) {
  if (bytes.length === 0) return 'The file is empty.';
  return kind === 'sylk' ? sylkReason(bytes) : difReason(bytes);
}
