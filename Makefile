# Two commands: `make run` starts the game, `make test` runs every test. Both install
# what is missing first (scripts/setup) and build in build/ (Release) or build-asan/.
JOBS ?= $(shell nproc)
BUILD ?= build
ARGS ?=

.PHONY: run test build setup sanitize bench format clean screenshot

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/idle-defence $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The last frame of a window run on a virtual display: make screenshot OUT=shot.png ARGS=...
screenshot: build
	@BUILD=$(BUILD) scripts/screenshot $(or $(OUT),screenshot.png) $(ARGS)

# The tests under the address and undefined-behaviour sanitizers, unoptimised.
sanitize: setup
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build build-asan
