# Two commands: `make run` starts the game, `make test` runs every test. Both install
# what is missing first (scripts/setup) and build in build/ (Release) or build-asan/.
JOBS ?= $(shell nproc)
BUILD ?= build
ARGS ?=
FUZZ_SECONDS ?= 60
# The build tool's own "Entering directory" lines say nothing to someone running the game.
MAKEFLAGS += --no-print-directory

.PHONY: run test build setup sanitize bench format clean screenshot fuzz

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Builds only the game, with the build's output kept in $(BUILD)/build.log and shown when it
# fails, so that the terminal shows the game's own messages.
run: setup
	@mkdir -p $(BUILD)
	@test -x $(BUILD)/idle-defence || echo "Building the game (the first time takes a few minutes; log in $(BUILD)/build.log)"
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >$(BUILD)/build.log 2>&1 && \
	  cmake --build $(BUILD) -j $(JOBS) --target idle-defence >>$(BUILD)/build.log 2>&1 || \
	  { tail -n 40 $(BUILD)/build.log; echo "The build failed; the whole log is $(BUILD)/build.log"; exit 1; }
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

# Coverage-guided fuzzers of the scene loader and the input-script parser (clang's libFuzzer,
# with the address and undefined-behaviour sanitizers), in build-fuzz/, each run for
# FUZZ_SECONDS from the shipped scenes and test fixtures. What they find is written to
# build-fuzz/crashes/; the corpus they grow stays in build-fuzz/corpus/ for the next run.
fuzz:
	@scripts/setup fuzz
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target scene_loader_fuzz input_script_fuzz
	@mkdir -p build-fuzz/corpus/scene_loader build-fuzz/corpus/input_script build-fuzz/crashes
	@status=0; \
	for f in scene_loader input_script; do \
	  case $$f in \
	    scene_loader) seeds="scenes tests/fixtures tests/fixtures/fuzz"; dict="-dict=fuzz/scene.dict";; \
	    input_script) seeds="fuzz/seeds/input_script tests/fixtures/fuzz/input_script"; dict="";; \
	  esac; \
	  echo "== $$f: $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 build-fuzz/$${f}_fuzz build-fuzz/corpus/$$f \
	    $$(for d in $$seeds; do [ -d $$d ] && echo $$d; done) $$dict \
	    -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/crashes/$$f- 2>build-fuzz/$$f.log || status=1; \
	  grep -E "^(stat::number_of_executed_units|stat::new_units_added|==[0-9]+==|SUMMARY)" build-fuzz/$$f.log; \
	done; \
	[ $$status -eq 0 ] || echo "A fuzzer found a failure: see build-fuzz/*.log and build-fuzz/crashes/"; \
	exit $$status

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; $$b; done

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-fuzz
