#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets
# there: each program runs from bin/ and converts the bundled examples to
# their stored tables, its exit statuses and --version hold, and its manual
# page lies in share/man/man1, renders without a warning, and lists the same
# exit statuses as --help.
#
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION PROGRAM...
#    or: install_test.sh --installed PREFIX SOURCE_DIR VERSION PROGRAM...
# The second form checks programs and pages already installed under PREFIX,
# such as an unpacked package's usr/.
set -uo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [ "$1" = --installed ]; then
  prefix=$(cd "$2" && pwd)
  shift 2
else
  prefix=$tmp/prefix
  if ! cmake --install "$1" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
  fi
  shift
fi
source=$(cd "$1" && pwd) version=$2
shift 2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Renders a manual page as a user would; anything on standard error is a
# warning.
render() {
  if command -v man >/dev/null; then
    MANWIDTH=80 MANPAGER=cat man --warnings -l "$1"
  else
    zcat -f "$1" | groff -man -ww -Tutf8
  fi
}

# The exit statuses a text lists: --help gives them as "  N  meaning", the
# manual page as the ".B N" tags of its EXIT STATUS section.
help_statuses() { grep -oE '^  [0-9]  ' | tr -d ' ' | sort -u | tr '\n' ' '; }
page_statuses() {
  zcat -f "$1" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' |
    grep -oE '^\.B [0-9]$' | cut -c4- | sort -u | tr '\n' ' '
}

for prog in "$@"; do
  bin=$prefix/bin/$prog
  page=$prefix/share/man/man1/$prog.1.gz
  case $prog in syk2asc) ext=syk ;; dif2asc) ext=dif ;; *) ext=? ;; esac

  [ -x "$bin" ] || fail "$prog: $bin not installed"
  [ -f "$page" ] || fail "$prog: $page not installed"
  [ -x "$bin" ] && [ -f "$page" ] || continue

  # The manual page.
  render "$page" >"$tmp/page.txt" 2>"$tmp/page.err"
  [ -s "$tmp/page.err" ] && fail "$prog: the page renders with warnings:" \
    "$(cat "$tmp/page.err")"
  for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" FILES EXAMPLES \
    NOTES "SEE ALSO"; do
    grep -q "^$heading\$" "$tmp/page.txt" ||
      fail "$prog: the rendered page has no $heading section"
  done

  # --help, --version, and the statuses they and the page name.
  help=$("$bin" --help) || fail "$prog --help: exit status $?"
  [ "$(help_statuses <<<"$help")" = "0 1 2 3 " ] ||
    fail "$prog --help lists the statuses '$(help_statuses <<<"$help")'"
  [ "$(page_statuses "$page")" = "0 1 2 3 " ] ||
    fail "$prog(1) lists the statuses '$(page_statuses "$page")'"
  out=$("$bin" --version) || fail "$prog --version: exit status $?"
  [ "$out" = "$prog $version" ] || fail "$prog --version says '$out'"

  # Every bundled example of its kind converts to its stored table.
  work=$tmp/work-$prog
  mkdir -p "$work"
  converted=0
  for input in "$source"/examples/*."$ext"; do
    [ -e "$input" ] || continue
    name=$(basename "${input%.*}")
    cp "$input" "$work/"
    (cd "$work" && "$bin" "$name")
    status=$?
    if [ "$status" -ne 0 ]; then
      fail "$prog $name: exit status $status"
    elif ! cmp -s "$work/$name.ASC" "${input%.*}.ASC"; then
      fail "$prog $name: the table differs from examples/$name.ASC"
    else
      echo "$prog $name: converted to examples/$name.ASC"
    fi
    converted=$((converted + 1))
  done
  [ "$converted" -gt 0 ] || fail "$prog: no examples/*.$ext to convert"

  # The statuses of a missing input and of one that is not convertible.
  (cd "$work" && "$bin" missing)
  [ $? -eq 1 ] || fail "$prog missing: exit status not 1"
  printf 'not a sheet\n' >"$work/junk.$ext"
  (cd "$work" && "$bin" junk)
  [ $? -eq 2 ] || fail "$prog junk: exit status not 2"
  [ -e "$work/junk.ASC" ] && fail "$prog junk: junk.ASC written"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "$prefix: $* run on the examples, manual pages rendered"
