# The two set-up commands of the README (make run, make test), make package, make installer (the
# Windows setup program), make bench and make screenshots. Each installs what is missing,
# configures with CMake and builds before it does its job.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DIR ?= build
# The optimised build: what make run starts and make package packs.
RELEASE_DIR ?= build-release
BENCH_DIR ?= build-bench
# The Windows build: cross-compiled with mingw-w64, its tests run under Wine; and its optimised
# twin, which the setup program packs.
WIN_DIR ?= build-win
WIN_RELEASE_DIR ?= build-win-release

.PHONY: all deps build build-release qt-mingw build-win build-win-release installer run package test \
	test-native test-win test-installer test-package bench screenshots screenshots-win fuzz clean

all: build

deps:
	@./scripts/install-deps

# The sanitizer build: what make test uses.
$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_SANITIZE=ON

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The optimised build, with Debian's hardening flags and without sanitizers or tests. The flags
# are read when the build folder is first configured.
$(RELEASE_DIR)/CMakeCache.txt: | deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_TESTS=OFF \
		-DBRINDLEMOX_PACKAGE=ON

build-release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The Debian package, $(RELEASE_DIR)/brindlemox_<version>_<architecture>.deb.
package: build-release
	cd $(RELEASE_DIR) && cpack -G DEB

# The Windows build: both programs cross-compiled with mingw-w64, with Qt for mingw-w64, which
# scripts/build-qt-mingw builds once per machine from Debian's qt6-base source into a cache outside
# the work tree. A build folder is configured again whenever that cache folder changes.
define configure-win
	@qt=$$(./scripts/build-qt-mingw --prefix); \
	if ! grep -qxF "BRINDLEMOX_QT_PREFIX:PATH=$$qt" $(1)/CMakeCache.txt 2>/dev/null; then \
	    echo "cmake -S . -B $(1) ... -DBRINDLEMOX_QT_PREFIX=$$qt $(2)"; \
	    cmake -S . -B $(1) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	        -DBRINDLEMOX_GUI=ON -DBRINDLEMOX_QT_PREFIX:PATH="$$qt" $(2); \
	fi
endef

qt-mingw: deps
	@./scripts/build-qt-mingw

# The tests' build, run under Wine.
build-win: qt-mingw
	$(call configure-win,$(WIN_DIR),-DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(WIN_DIR) -j $(JOBS)

# The optimised build that the setup program packs.
build-win-release: qt-mingw
	$(call configure-win,$(WIN_RELEASE_DIR),-DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-s)
	cmake --build $(WIN_RELEASE_DIR) -j $(JOBS)

# The setup program, $(WIN_RELEASE_DIR)/brindlemox-<version>-setup.exe.
installer: build-win-release
	cmake --build $(WIN_RELEASE_DIR) --target installer

# The window program needs a display; without one, xvfb-run provides a virtual one.
run: build-release
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are not set); use: xvfb-run make run" >&2; \
	    exit 1; \
	fi
	./$(RELEASE_DIR)/bin/brindlemox

# Every run always happens, each ending with its own summary and its time; make test fails if any
# does. The Windows tests run under Wine, each with a time limit (a test's own TIMEOUT, 10 minutes
# at most). The setup program and the Debian package are made and checked last.
test: build build-win build-release
	@status=0; \
	section() { echo "=== $$1"; started=$$(date +%s); }; \
	took() { echo "=== $$1: $$(( $$(date +%s) - started )) s"; }; \
	section "Native tests ($(BUILD_DIR))"; \
	(cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	took "Native tests"; \
	section "Windows tests under Wine ($(WIN_DIR))"; \
	(cd $(WIN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600) || status=1; \
	took "Windows tests under Wine"; \
	section "The Windows setup program ($(WIN_RELEASE_DIR))"; \
	($(MAKE) --no-print-directory installer && ./scripts/check-installer $(WIN_RELEASE_DIR)) || status=1; \
	took "The Windows setup program"; \
	section "The Debian package ($(RELEASE_DIR))"; \
	($(MAKE) --no-print-directory package && ./scripts/check-package $(RELEASE_DIR)) || status=1; \
	took "The Debian package"; \
	exit $$status

test-native: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-win: build-win
	cd $(WIN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

test-installer: installer
	./scripts/check-installer $(WIN_RELEASE_DIR)

test-package: package
	./scripts/check-package $(RELEASE_DIR)

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_BENCH=ON -DBRINDLEMOX_TESTS=OFF -DBRINDLEMOX_GUI=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	./scripts/run-bench $(BENCH_DIR)

# The windows rendered to PNG files under $(BUILD_DIR)/screenshots, for a person to look at.
screenshots: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target brindlemox-screenshots
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/bin/brindlemox-screenshots $(BUILD_DIR)/screenshots

# The same windows drawn by the Windows build under Wine, on Wine's own desktop (Xvfb), into
# $(WIN_DIR)/screenshots.
screenshots-win: build-win
	./scripts/wine-desktop $(WIN_DIR)/wineprefix-desktop $(WIN_DIR)/bin/brindlemox-screenshots.exe \
		$(WIN_DIR)/screenshots

# A minute of libFuzzer on the cipher against its step-by-step definition (needs clang).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@./scripts/install-deps --fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEMOX_GUI=OFF \
		-DBRINDLEMOX_SANITIZE=ON -DBRINDLEMOX_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target keystream_fuzz
	./$(FUZZ_DIR)/bin/keystream_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=20000

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(WIN_DIR) $(WIN_RELEASE_DIR)
