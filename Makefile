# make, make all: builds into $(BUILD) (needs the tools already there).
# make demo: installs what is missing, builds and converts the bundled examples.
# make test: installs what is missing, builds and runs every test.
# make bench: builds in Release in $(BENCH_BUILD) and runs the benchmarks.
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
	@$(MAKE) --no-print-directory build
	@scripts/demo $(BUILD)

test: deps
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

bench:
	@scripts/install-deps libbenchmark-dev hyperfine time
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DASC_BENCH=ON -DASC_TESTS=OFF
	cmake --build $(BENCH_BUILD)
	$(BENCH_BUILD)/bench/converters_bench
	bench/process.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-asan build-fuzz build-package
