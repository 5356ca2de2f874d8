# make demo: builds and converts the bundled examples.
# make test: builds and runs every test.
# make bench: builds in Release in $(BENCH_BUILD) and runs the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BENCH_BUILD ?= build-bench

.PHONY: all deps demo test bench clean

all: deps $(BUILD)/build.ninja
	cmake --build $(BUILD)

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

demo: all
	@scripts/demo $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench:
	@scripts/install-deps libbenchmark-dev hyperfine time
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DASC_BENCH=ON -DASC_TESTS=OFF
	cmake --build $(BENCH_BUILD)
	$(BENCH_BUILD)/bench/converters_bench
	bench/process.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD)

# make windows: cross-builds syk2asc.exe and dif2asc.exe in $(WINDOWS_BUILD)
# and runs the tests under wine. make windows-package: the zip for Windows.
WINDOWS_BUILD ?= build-windows
WINDOWS_DEPS = g++-mingw-w64-x86-64-posix wine wine64 googletest zip unzip

.PHONY: windows windows-package

windows:
	@scripts/install-deps $(WINDOWS_DEPS)
	@[ -f $(WINDOWS_BUILD)/build.ninja ] || cmake -S . -B $(WINDOWS_BUILD) \
	  -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j$(JOBS)

windows-package:
	@scripts/windows-package $(WINDOWS_BUILD)
