# LYN-BASIC: `make run` and `make test` do all the set-up on a fresh Debian machine.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps layering format format-check build run test test-debug test-release test-sanitize fuzz bench clean install

all: build

deps:
	@scripts/install-deps

# Only the program and its window module: the tests and benchmarks are built by their own targets.
build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS) --target lyn

run: build
	./build/lyn $(ARGS)

test: deps layering format-check test-debug test-release test-sanitize fuzz
	@echo "all test suites passed"

test-debug:
	@cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-debug -j $(JOBS)
	@cd build-debug && ctest --output-on-failure -j $(JOBS)

# The release build runs the threaded dispatcher that users run; it also leaves build/lyn.
test-release: build
	@cmake --build build -j $(JOBS)
	@cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLYN_SANITIZE=ON -DLYN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target runs for a short fixed time. Optimised, because every input
# builds a whole machine; without the entropic schedule, whose bookkeeping per
# feature took more time than the programs.
FUZZ_SECONDS ?= 30
FUZZ_FLAGS ?= -entropic=0
fuzz:
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYN_FUZZ=ON -DLYN_TESTS=OFF -DLYN_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/*_fuzz; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS)s"; \
	  name=$$(basename $$f); seeds=fuzz/seeds/$$name; [ -d $$seeds ] || seeds=; \
	  mkdir -p build-fuzz/corpus-$$name; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=300 $(FUZZ_FLAGS) build-fuzz/corpus-$$name $$seeds > build-fuzz/$$name.log 2>&1 \
	    || { tail -n 40 build-fuzz/$$name.log; exit 1; }; \
	  tail -n 1 build-fuzz/$$name.log; \
	done

bench: build
	@cmake --build build -j $(JOBS)
	@bench/run-all

# The program and its window module live together in lib/lyn (the program finds the
# module beside itself); bin/lyn links to the program there.
install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/lib/lyn $(DESTDIR)$(PREFIX)/share/man/man1 \
	  $(DESTDIR)$(PREFIX)/share/lyn/examples
	install -m 755 build/lyn $(DESTDIR)$(PREFIX)/lib/lyn/lyn
	install -m 644 build/liblyn-sdl.so $(DESTDIR)$(PREFIX)/lib/lyn/liblyn-sdl.so
	ln -sf ../lib/lyn/lyn $(DESTDIR)$(PREFIX)/bin/lyn
	install -m 644 docs/lyn.1 $(DESTDIR)$(PREFIX)/share/man/man1/lyn.1
	install -m 644 examples/*.LST $(DESTDIR)$(PREFIX)/share/lyn/examples/

clean:
	rm -rf build build-debug build-asan build-fuzz

layering:
	@scripts/check-layering

# The sources as .clang-format writes them; `make format` rewrites them so.
FORMATTED = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.h')
format:
	@clang-format -i $(FORMATTED)
format-check:
	@clang-format --dry-run -Werror $(FORMATTED) || { echo "format-check: run make format" >&2; exit 1; }
