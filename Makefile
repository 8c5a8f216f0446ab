# Velcor: the two commands a new machine needs are `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench clean

all: build

deps:
	@./scripts/setup-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the desktop program and the command-line tool its no-display message points to.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target velcor velcor-cli
	@./scripts/run-velcor $(BUILD)

# The package test installs into the machine: CI runs it (.ci/run), `make test` leaves it out.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE package

bench: deps
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELCOR_BENCH=ON -DVELCOR_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	./scripts/run-benchmarks $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan
