#!/usr/bin/env bash
# Builds the page into BUILD/site (default build-web/site): the converters
# compiled to WebAssembly with Debian's emscripten, beside the page's own
# files from web/site/. The converters take the vector instructions of
# WebAssembly (-msimd128), in which the SYLK reader finds its candidates. The zip library and the bundler that makes the page in one
# file come from npm, installed from web/package-lock.json.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
site="$build/site"

# emcc runs node scripts that need Debian's node modules (acorn), which a node
# not from Debian does not look for.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs:/usr/lib/nodejs"

mkdir -p "$site"
# The memory grows up to its default limit of 2 GiB. With -fwasm-exceptions a
# converter whose allocation fails throws std::bad_alloc, which convert.cc
# catches and tells as too little memory, rather than the module aborting.
em++ -std=c++17 -O2 -msimd128 -Wall -Wextra -Werror -I. \
  web/convert.cc sylk/sylk.cc sylk/candidates.cc sylk/number.cc dif/dif.cc asc/asc.cc asc/words.cc \
  recode/recode.cc recode/tables.cc \
  -o "$site/asc-core.mjs" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createCore \
  -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 \
  -fwasm-exceptions \
  -sEXPORTED_FUNCTIONS=_asc_code_page,_asc_code_page_character,_asc_code_page_name,_asc_known_names,_asc_convert_sylk,_asc_convert_dif,_asc_refusal_code,_asc_refusal_sentence,_asc_describe_lines,_asc_describe_losses,_asc_whole_character_cut,_malloc,_free
cp web/site/* "$site/"

# The node packages, installed anew when the lockfile changed.
if [ ! web/node_modules/.package-lock.json -nt web/package-lock.json ]; then
  command -v npm >/dev/null || { echo "npm is needed to build the page" >&2; exit 1; }
  (cd web && npm ci --no-audit --no-fund)
fi
# The zip library as a module of the site, and its licence, which the site
# ships and every zip it saves holds.
zip_library=web/node_modules/fflate
cp "$zip_library/esm/browser.js" "$site/fflate.mjs"
cp "$zip_library/LICENSE" "$site/fflate-LICENSE.txt"
node -e 'const fs = require("fs");
  process.stdout.write("export default " +
    JSON.stringify(fs.readFileSync(process.argv[1], "utf8")) + ";\n");' \
  "$zip_library/LICENSE" >"$site/fflate-licence.mjs"

# The page in one file, for a file: address and for use offline.
node web/single-file.mjs "$site" "$site/asc-converters.html"
echo "site built in $site, the page in one file as asc-converters.html there"
