# Front door of the build. `make` builds into build/; see README.md.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_JOBS  ?= 8
FUZZ_TARGETS ?=
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps build test test-asan format format-check demo bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@$(MAKE) --no-print-directory format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZOR_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# Every C and C++ file of the project, in the layout of .clang-format.
FORMATTED  = $(shell find zorvane game tools tests fuzz bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) | sort)

format: deps
	clang-format -i $(FORMATTED)

# Fails, naming the files and lines, when a file is not in the formatter's layout (make format).
format-check: deps
	@clang-format --dry-run --Werror $(FORMATTED)

demo: build
	@[ -d demo ] || $(BUILD)/hostsim make demo
	$(BUILD)/hostsim run demo --local

bench: build
	/usr/bin/python3 bench/bench.py --build-dir $(BUILD)

# make fuzz FUZZ_SECONDS=600 FUZZ_JOBS=8 [FUZZ_TARGETS="pcboard_dat node_status"]
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DZOR_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	/usr/bin/python3 fuzz/run.py --build-dir $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
