# make demo: builds and converts the bundled examples.
# make test: builds and runs every test.
# make bench: builds in Release in $(BENCH_BUILD) and prints the table of
# each program's cost against cp of the same file.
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
	@scripts/install-deps hyperfine
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DASC_BENCH=ON -DASC_TESTS=OFF
	cmake --build $(BENCH_BUILD)
	bench/process.sh $(BENCH_BUILD)

clean:
	rm -rf $(BUILD)
