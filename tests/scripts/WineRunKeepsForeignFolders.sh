#!/usr/bin/env bash
# scripts/wine-run only ever deletes a prefix it made: a folder that holds anything without its
# mark (an existing Wine prefix, say), or a file in the prefix's place, is refused with a reason
# and left exactly as it was, with nothing made beside it. (Wine is never started here.)
#   WineRunKeepsForeignFolders.sh SOURCE_DIR
set -uo pipefail
run="$1/scripts/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The state of a path and everything beside it, to compare before and after.
look() { (cd "$work" && find . -printf '%p %y %s %m\n' | sort && find . -type f -exec sha256sum {} + | sort); }

mkdir -p "$work/.wine/drive_c/users" "$work/empty-parent"
echo "the user's registry" >"$work/.wine/system.reg"
echo "a file, not a folder" >"$work/file-prefix"

for prefix in "$work/.wine" "$work/file-prefix"; do
    before=$(look)
    output=$("$run" "$prefix" notepad 2>&1)
    status=$?
    if ((status == 0)); then
        echo "wine-run $prefix: succeeded"
        failures=1
    fi
    if ! grep -q "is left as it is" <<<"$output"; then
        echo "wine-run $prefix: no reason given: $output"
        failures=1
    fi
    if [[ $(look) != "$before" ]]; then
        echo "wine-run $prefix: something changed:"
        diff <(echo "$before") <(look)
        failures=1
    fi
done
exit $failures
