// The inputs the page is checked with, and the tables the native programs
// make of them.
import { execFileSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = fileURLToPath(new URL('../..', import.meta.url));
// The native build and the built site, from the environment or where the
// Makefile puts them.
export const buildDir = resolve(root, process.env.ASC_BUILD_DIR ?? 'build');
export const siteDir = resolve(
  root,
  process.env.ASC_SITE_DIR ?? 'build-web/site',
);

// The kind of a file from its extension, as the page takes it.
export function kindOf(name) {
  if (/\.(syk|slk)$/i.test(name)) return 'sylk';
  if (/\.dif$/i.test(name)) return 'dif';
  return null;
}

function filesUnder(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

// Every SYLK and DIF input of the repository: the examples, the fuzz seeds
// and regressions, and the files saved by spreadsheet programs.
export function inputFiles() {
  return ['examples', 'fuzz/corpus', 'fuzz/regressions', 'tests/producers']
    .flatMap((dir) => filesUnder(join(root, dir)))
    .filter((path) => kindOf(path) !== null)
    .sort()
    .map((path) => ({
      path,
      name: path.slice(root.length),
      kind: kindOf(path),
    }));
}

const programs = { sylk: ['syk2asc', 'syk'], dif: ['dif2asc', 'dif'] };

// The table the native program writes for the file at `path`, with
// --code-page=`codePage` when one is given, or null when it ends with status
// 2 (not convertible).
export function nativeTable(path, kind, codePage) {
  const [program, extension] = programs[kind];
  const dir = mkdtempSync(join(tmpdir(), 'asc-native-'));
  try {
    const base = join(dir, 'input');
    copyFileSync(path, `${base}.${extension}`);
    try {
      const options = codePage === undefined ? [] : [`--code-page=${codePage}`];
      execFileSync(join(buildDir, 'programs', program), [...options, base]);
    } catch (error) {
      if (error.status === 2) return null;
      throw new Error(`${program} ${basename(path)}: ${error.message}`);
    }
    return readFileSync(`${base}.ASC`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
