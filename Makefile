# LYN-BASIC: `make run` and `make test` do all the set-up on a fresh Debian machine.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps layering build run test test-debug test-release test-sanitize fuzz bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	./build/lyn $(ARGS)

test: deps layering test-debug test-release test-sanitize fuzz
	@echo "all test suites passed"

test-debug:
	@cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-debug -j $(JOBS)
	@cd build-debug && ctest --output-on-failure -j $(JOBS)

# The release build runs the threaded dispatcher that users run; it also leaves build/lyn.
test-release: build
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLYN_SANITIZE=ON -DLYN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs for a short fixed time.
FUZZ_SECONDS ?= 30
fuzz:
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DLYN_FUZZ=ON -DLYN_TESTS=OFF -DLYN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/*_fuzz; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS)s"; \
	  name=$$(basename $$f); seeds=fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  mkdir -p build-fuzz/corpus-$$name; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=300 build-fuzz/corpus-$$name $$seeds > build-fuzz/$$name.log 2>&1 \
	    || { tail -n 40 build-fuzz/$$name.log; exit 1; }; \
	  tail -n 1 build-fuzz/$$name.log; \
	done

bench: build
	@bench/run-all

clean:
	rm -rf build build-debug build-asan build-fuzz

layering:
	@scripts/check-layering
