#!/usr/bin/env bash
# The sets of scripts/install-deps: make run installs only what building and running the two
# programs needs, make build only what building them and their tests natively needs, and make test
# still gets everything its builds and checks use.
#   InstallDepsSets.sh SOURCE_DIR
set -uo pipefail
deps="$1/scripts/install-deps"
failures=0

list() { bash "$deps" --list "$@" || { echo "install-deps --list $* failed"; failures=1; }; }

run=$(list run)
for heavy in wine wine64 g++-mingw-w64-x86-64-posix lintian libbenchmark-dev libgtest-dev \
             help2man scdoc xvfb clang; do
    if grep -qx "$heavy" <<<"$run"; then
        echo "the run set installs $heavy"
        failures=1
    fi
done
for needed in cmake g++ qt6-base-dev libxxhash-dev fonts-liberation; do
    grep -qx "$needed" <<<"$run" || { echo "the run set lacks $needed"; failures=1; }
done

building=$(list build)
for heavy in wine wine64 g++-mingw-w64-x86-64-posix nsis lintian help2man scdoc xvfb clang libbenchmark-dev; do
    if grep -qx "$heavy" <<<"$building"; then
        echo "the build set installs $heavy"
        failures=1
    fi
done
for needed in cmake g++ qt6-base-dev libgtest-dev libgmock-dev qt6-base-private-dev; do
    grep -qx "$needed" <<<"$building" || { echo "the build set lacks $needed"; failures=1; }
done

testing=$(list test)
for set in run build win package; do
    while read -r p; do
        grep -qx "$p" <<<"$testing" || { echo "the test set lacks $p of the $set set"; failures=1; }
    done < <(list "$set")
done
for needed in libgtest-dev qt6-base-private-dev xvfb; do
    grep -qx "$needed" <<<"$testing" || { echo "the test set lacks $needed"; failures=1; }
done

if bash "$deps" --list no-such-set >/dev/null 2>&1; then
    echo "an unknown set is not refused"
    failures=1
fi
exit $failures
