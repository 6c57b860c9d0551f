# The two set-up commands of the README (make run, make test), make bench and make screenshots.
# Each installs what is missing, configures with CMake and builds before it does its job.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= build
BENCH_DIR ?= build-bench

.PHONY: all deps build run test bench screenshots clean

all: build

deps:
	@./scripts/install-deps

# The sanitizer build: what make run and make test use.
$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_SANITIZE=ON

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/brindlemox-cli --help

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_BENCH=ON -DBRINDLEMOX_TESTS=OFF -DBRINDLEMOX_GUI=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./scripts/run-bench $(BENCH_DIR)

# The windows rendered to PNG files under $(BUILD_DIR)/screenshots, for a person to look at.
screenshots: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target brindlemox-screenshots
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/bin/brindlemox-screenshots $(BUILD_DIR)/screenshots

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
