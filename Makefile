# Entry points: `make run` (the window), `make sample` (the command-line search over the
# sample images) and `make test`. Each installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs in `make test`.
FUZZ_SECONDS ?= 5

.PHONY: deps release run sample screenshot test sanitize clean

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B $(BUILD_DIR)/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/release -j $(JOBS) --target nimbrel

run: release
	$(BUILD_DIR)/release/nimbrel

sample: release
	scripts/run-sample $(BUILD_DIR)/release/nimbrel

# A picture of the window after a scan of the sample images, under a virtual X server.
screenshot: deps
	scripts/screenshot $(BUILD_DIR)/test

# The suite runs bench/run --smoke, which needs the benchmarks' photos and peer tools.
test: deps
	scripts/install-deps --bench
	cmake -S . -B $(BUILD_DIR)/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/test -j $(JOBS)
	cd $(BUILD_DIR)/test && ctest --output-on-failure -j $(JOBS) --timeout 600
	FUZZ_BUILD_DIR=$(BUILD_DIR)/fuzz FUZZ_JOBS=$(JOBS) tests/fuzz/run $(FUZZ_SECONDS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer; any report fails it.
# strndup is not intercepted: the checker reads one byte past a bounded string that has no
# NUL within its bound, which libxkbcommon's X11 keymap code does on a real X server.
# Allocation stacks are unwound fast, so a leak inside a library built without frame pointers
# shows only its first frame there; add fast_unwind_on_malloc=0 to see its whole stack (it
# makes the suite several times slower).
sanitize: deps
	cmake -S . -B $(BUILD_DIR)/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DNIMBREL_SANITIZE=address,undefined -DNIMBREL_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR)/sanitize -j $(JOBS)
	cd $(BUILD_DIR)/sanitize && \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_strndup=0 \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
		ctest --output-on-failure -j $(JOBS) --timeout 1200

clean:
	rm -rf $(BUILD_DIR)
