# The two set-up commands of the README (make run, make test), make package, make installer (the
# Windows setup program and portable zip), make bench and make screenshots. Each installs what is missing,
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
# The rewrite's tests once more under ThreadSanitizer: it reads ahead on a second thread.
TSAN_DIR ?= build-tsan

.PHONY: all build build-release build-win build-tsan installer run package test test-native \
	test-win test-tsan test-installer test-package bench screenshots screenshots-win fuzz clean

all: build

# Each job installs only the Debian packages it needs (scripts/install-deps names the sets), then
# builds through scripts/build, which shows one progress line, the warnings and the errors.
BUILD = ./scripts/build

# The sanitizer build, with the tests: what make test-native and make test use. It installs what
# building needs, not the Windows and packaging tools of make test.
build:
	@./scripts/install-deps build
	@$(BUILD) $(BUILD_DIR) -- -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_SANITIZE=ON

# The optimised build, with Debian's hardening flags and without sanitizers or tests: what make
# run starts. The flags are read when the build folder is first configured.
define configure_release
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	$(BUILD) $(RELEASE_DIR) $(if $(wildcard $(RELEASE_DIR)/CMakeCache.txt),$(if $(1),-- $(1)),-- \
		-DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_TESTS=OFF $(1))
endef
build-release:
	@./scripts/install-deps run
	@$(call configure_release)

# The Debian package, $(RELEASE_DIR)/brindlemox_<version>_<architecture>.deb: the optimised build
# with the manual pages, icons and metadata.
package:
	@./scripts/install-deps package
	@$(call configure_release,-DBRINDLEMOX_PACKAGE=ON)
	@cd $(RELEASE_DIR) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@echo "$(RELEASE_DIR): $$(ls $(RELEASE_DIR)/*.deb)"

# The Windows build: both programs cross-compiled with mingw-w64, with Qt for mingw-w64, which
# scripts/build-qt-mingw builds once per machine from Debian's qt6-base source into a cache outside
# the work tree (it says so, and how long that takes). A build folder is configured again whenever
# that cache folder changes, and on every build that gives options of its own.
#   $(call build_win,FOLDER,CONFIGURE-OPTIONS[,--target TARGET[,OPTIONS-EVERY-TIME]])
define build_win
	@./scripts/install-deps win
	@./scripts/build-qt-mingw
	@qt=$$(./scripts/build-qt-mingw --prefix); \
	if grep -qxF "BRINDLEMOX_QT_PREFIX:PATH=$$qt" $(1)/CMakeCache.txt 2>/dev/null; then \
	    $(BUILD) $(1) $(3) $(if $(4),-- $(4)); \
	else \
	    $(BUILD) $(1) $(3) -- -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBRINDLEMOX_GUI=ON \
	        -DBRINDLEMOX_QT_PREFIX:PATH="$$qt" $(2) $(4); \
	fi
endef

# Signing the Windows release (make installer): a code-signing certificate with its private key
# (PKCS#12), the file holding its password, and optionally an RFC 3161 time-stamp server. Without
# the first two nothing is signed, and making the setup program says so. Given on every make
# installer, so that a build without them is unsigned again.
SIGN_PKCS12 ?=
SIGN_PASSWORD_FILE ?=
SIGN_TIMESTAMP ?=
signing_options = -DBRINDLEMOX_SIGN_PKCS12:FILEPATH="$(SIGN_PKCS12)" \
	-DBRINDLEMOX_SIGN_PASSWORD_FILE:FILEPATH="$(SIGN_PASSWORD_FILE)" -DBRINDLEMOX_SIGN_TIMESTAMP="$(SIGN_TIMESTAMP)"

# The tests' build, run under Wine.
build-win:
	$(call build_win,$(WIN_DIR),-DCMAKE_BUILD_TYPE=Debug)

# The setup program, $(WIN_RELEASE_DIR)/brindlemox-<version>-setup.exe, and beside it the portable
# zip, brindlemox-<version>-windows-x64-portable.zip, from the optimised build; signed when
# SIGN_PKCS12 and SIGN_PASSWORD_FILE name a certificate and its password's file.
installer:
	$(call build_win,$(WIN_RELEASE_DIR),-DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_TESTS=OFF \
		-DCMAKE_EXE_LINKER_FLAGS=-s,--target installer,$(signing_options))

# Only the rewrite's test program, optimised (ThreadSanitizer slows it down several times over).
build-tsan:
	@./scripts/install-deps build
	@$(BUILD) $(TSAN_DIR) --target test_rewrite $(if $(wildcard $(TSAN_DIR)/CMakeCache.txt),,-- \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEMOX_GUI=OFF -DBRINDLEMOX_THREAD_SANITIZER=ON)

# The tests that run on real files, where a run reads ahead on a second thread; the simulated
# crashes and the 4 GiB file are single-threaded, and slow under ThreadSanitizer. Journals go to a
# folder of the build's own, as in every other test run.
TSAN_TESTS = -Shapes/CrashedRun.*:TransformFile.FilesOfFourGibibytesAndMoreUseTheSameFormula
run-tsan-tests = mkdir -p $(TSAN_DIR)/test-state && \
	XDG_STATE_HOME=$(CURDIR)/$(TSAN_DIR)/test-state TSAN_OPTIONS=halt_on_error=1 \
	./$(TSAN_DIR)/bin/test_rewrite --gtest_brief=1 --gtest_filter='$(TSAN_TESTS)'

# The window program needs a display; without one, xvfb-run provides a virtual one.
run: build-release
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	    echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are not set); use: xvfb-run make run" >&2; \
	    exit 1; \
	fi
	./$(RELEASE_DIR)/bin/brindlemox

# Every part, one after another: the native tests (the sanitizer build), the rewrite's tests under
# ThreadSanitizer, the Windows tests under Wine, the Windows setup program (installed, run and
# removed under Wine), and the Debian package (lintian, the metadata validators, the unpacked
# programs). Each part builds what it needs and runs whether or not a part before it failed; a part
# whose build fails runs no tests and fails. Each ends with its outcome and time, a summary at the
# end names every part's outcome, and make test fails if any part failed. The Windows tests run
# under Wine, each with a time limit (its own TIMEOUT, 10 minutes at most).
test:
	@./scripts/install-deps test
	@status=0; summary=""; \
	part() { \
	    name=$$1; shift; \
	    echo "=== $$name"; started=$$(date +%s); \
	    if "$$@"; then outcome=passed; else outcome=FAILED; status=1; fi; \
	    echo "=== $$name: $$outcome, $$(( $$(date +%s) - started )) s"; \
	    summary="$$summary$$(printf '\n    %-56s %s' "$$name" "$$outcome")"; \
	}; \
	part "Native tests ($(BUILD_DIR))" $(MAKE) --no-print-directory test-native; \
	part "The rewrite's tests under ThreadSanitizer ($(TSAN_DIR))" $(MAKE) --no-print-directory test-tsan; \
	part "Windows tests under Wine ($(WIN_DIR))" $(MAKE) --no-print-directory test-win; \
	part "The Windows setup program ($(WIN_RELEASE_DIR))" $(MAKE) --no-print-directory test-installer; \
	part "The Debian package ($(RELEASE_DIR))" $(MAKE) --no-print-directory test-package; \
	echo "=== make test:$$summary"; \
	exit $$status

# The parts of make test one by one; make test-native is the quick one: no Wine, no packaging.
test-native: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test-win: build-win
	cd $(WIN_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The setup program and the portable zip, signed with a throwaway self-signed certificate made in a
# temporary folder (removed at the end) and checked under Wine: every signed file verifies against
# that certificate, and the signed programs run.
test-installer:
	@./scripts/install-deps win
	@certificate=$$(mktemp -d "$${TMPDIR:-/tmp}/brindlemox-signing.XXXXXX") && \
	trap 'rm -rf "$$certificate"' EXIT && \
	./scripts/make-test-certificate "$$certificate" && \
	$(MAKE) --no-print-directory installer SIGN_PKCS12="$$certificate/maker.p12" \
		SIGN_PASSWORD_FILE="$$certificate/password" SIGN_TIMESTAMP= && \
	BRINDLEMOX_SIGNED_BY="$$certificate/maker.pem" ./scripts/check-installer $(WIN_RELEASE_DIR)

test-tsan: build-tsan
	$(run-tsan-tests)

test-package: package
	./scripts/check-package $(RELEASE_DIR)

bench:
	@./scripts/install-deps bench
	@$(BUILD) $(BENCH_DIR) -- -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOX_BENCH=ON -DBRINDLEMOX_TESTS=OFF
	./scripts/run-bench $(BENCH_DIR)

# The windows rendered to PNG files: at 100% under docs/screenshots (with the record of what they
# were made from, which the tests compare with the window definitions), at 150% and 200% under
# $(BUILD_DIR)/screenshots.
screenshots:
	@./scripts/install-deps build
	@$(BUILD) $(BUILD_DIR) --target brindlemox-screenshots $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-- \
		-DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOX_SANITIZE=ON)
	./scripts/make-screenshots $(BUILD_DIR)/bin/brindlemox-screenshots docs/screenshots $(BUILD_DIR)/screenshots

# The same windows drawn by the Windows build under Wine, on Wine's own desktop (a virtual
# display), into $(WIN_DIR)/screenshots.
screenshots-win: build-win
	./scripts/wine-desktop $(WIN_DIR)/wineprefix-desktop $(WIN_DIR)/bin/brindlemox-screenshots.exe \
		$(WIN_DIR)/screenshots

# A minute of libFuzzer on the cipher against its step-by-step definition (needs clang).
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@./scripts/install-deps fuzz
	@CXX=clang++ $(BUILD) $(FUZZ_DIR) --target keystream_fuzz -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBRINDLEMOX_GUI=OFF -DBRINDLEMOX_SANITIZE=ON -DBRINDLEMOX_FUZZ=ON
	./$(FUZZ_DIR)/bin/keystream_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=20000

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(WIN_DIR) $(WIN_RELEASE_DIR) $(TSAN_DIR)
