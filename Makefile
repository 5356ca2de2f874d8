# make, make all: builds into $(BUILD) (needs the tools already there).
# make demo: installs what is missing, builds the two programs and converts
# the bundled examples with them.
# make test: installs what is missing, builds and runs every test.
# make bench: builds in Release in $(BENCH_BUILD) and the page in
# $(WEB_BUILD), and prints the table of each program's cost against cp of the
# same file, and of the page's module against syk2asc.
# make clean: removes every build folder these targets and the scripts make.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BENCH_BUILD ?= build-bench

.PHONY: all build deps demo test bench clean

all: build

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

demo: deps
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja
	cmake --build $(BUILD) --target syk2asc dif2asc
	@scripts/demo $(BUILD)

test: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j$(JOBS)

bench:
	@scripts/install-deps hyperfine emscripten nodejs
	@command -v npm >/dev/null || scripts/install-deps npm
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DASC_BENCH=ON -DASC_TESTS=OFF
	cmake --build $(BENCH_BUILD)
	web/build.sh $(WEB_BUILD)
	ASC_SITE_DIR=$(WEB_BUILD)/site bench/process.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-asan build-fuzz build-package $(WEB_BUILD) \
	  $(WINDOWS_BUILD)

# make web: builds the conversion page into $(WEB_BUILD)/site, and the page
#   in one file there as asc-converters.html (npm installs the zip library
#   and the bundler from web/package-lock.json).
# make web-test: checks the page's converters against the programs, and the
#   names it gives tables in a zip, in node; and runs there, built to
#   WebAssembly, the tests of what the page compiles in a form of its own.
# make web-browser-test: checks the page in headless Chromium;
#   ASC_SCREENSHOT=web/screenshot.png also saves a picture of it there.
WEB_BUILD ?= build-web
WEB_TEST_ENV = ASC_BUILD_DIR=$(BUILD) ASC_SITE_DIR=$(WEB_BUILD)/site

.PHONY: web web-test web-browser-test

web:
	@scripts/install-deps emscripten nodejs
	@command -v npm >/dev/null || scripts/install-deps npm
	web/build.sh $(WEB_BUILD)

web-test: deps
	@$(MAKE) --no-print-directory build web
	web/build-tests.sh $(WEB_BUILD)
	node $(WEB_BUILD)/tests/candidates_test.js
	$(WEB_TEST_ENV) node --test web/test/module.test.mjs web/test/names.test.mjs

web-browser-test: deps
	@$(MAKE) --no-print-directory build web
	@scripts/install-deps chromium
	@command -v npm >/dev/null || scripts/install-deps npm
	cd web && npm ci --no-audit --no-fund
	$(WEB_TEST_ENV) node --test web/test/browser.test.mjs

# make windows: cross-builds syk2asc.exe and dif2asc.exe in $(WINDOWS_BUILD)
# and runs the tests under wine; a test that fails is run once more, for a
# machine where scripts/wine-run cannot fix wine's addresses and wine then
# now and then fails as it starts (each failure is still printed).
# make windows-package: the zip for Windows.
WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS = g++-mingw-w64-x86-64-posix wine wine64 googletest

.PHONY: windows windows-package

windows:
	@scripts/install-deps $(WINDOWS_DEPS)
	@[ -f $(WINDOWS_BUILD)/build.ninja ] || cmake -S . -B $(WINDOWS_BUILD) \
	  -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j$(JOBS) \
	  --repeat until-pass:2

windows-package:
	@scripts/windows-package $(WINDOWS_BUILD)

