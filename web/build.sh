#!/usr/bin/env bash
# Builds the page into BUILD/site (default build-web/site): the converters
# compiled to WebAssembly with Debian's emscripten, beside the page's own
# files from web/site/. The converters take the vector instructions of
# WebAssembly (-msimd128), which the SYLK reader's marking of its input is
# written for.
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
  web/convert.cc sylk/sylk.cc sylk/candidates.cc sylk/number.cc dif/dif.cc asc/asc.cc \
  recode/recode.cc recode/tables.cc \
  -o "$site/asc-core.mjs" \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createCore \
  -sENVIRONMENT=web -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 \
  -fwasm-exceptions \
  -sEXPORTED_FUNCTIONS=_asc_code_page,_asc_code_page_character,_asc_convert_sylk,_asc_convert_dif,_malloc,_free
cp web/site/* "$site/"
echo "site built in $site"
