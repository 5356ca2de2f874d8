# make demo: builds and converts the bundled examples.
# make test: builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps demo test clean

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

clean:
	rm -rf $(BUILD)
