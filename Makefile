# The two set-up commands of the README (make run, make test), and make bench.
# Each installs what is missing, configures with CMake and builds before it does its job.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
# The Windows build: cross-compiled with mingw-w64, its tests run under Wine.
WIN_DIR ?= build-win

.PHONY: all deps build build-win run test test-native test-win bench clean

all: build

deps:
	@./scripts/install-deps

# The sanitizer build: what make run and make test use.
$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_SANITIZE=ON

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Qt-free parts for Windows (no window program: Debian has no Qt for mingw).
$(WIN_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(WIN_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_GUI=OFF

build-win: deps $(WIN_DIR)/CMakeCache.txt
	cmake --build $(WIN_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/brindlemox-cli --help

# Both test runs always happen, each ending with its own summary; make test fails if either does.
test: build build-win
	@status=0; \
	echo "=== Native tests ($(BUILD_DIR))"; \
	(cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	echo "=== Windows tests under Wine ($(WIN_DIR))"; \
	(cd $(WIN_DIR) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	exit $$status

test-native: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-win: build-win
	cd $(WIN_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_BENCH=ON -DBRINDLEMOX_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./scripts/run-bench $(BENCH_DIR)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(WIN_DIR)
