# Driving Windows programs on Wine's desktop like a person: finding windows by their titles,
# clicking, pressing keys, taking screenshots. Sourced by the harnesses that scripts/wine-desktop
# runs (wine-smoke-test, check-installer); needs DISPLAY and xdotool, xwd and netpbm.
#
# Every key is pressed and released by one xdotool call; should a harness stop between the two,
# release_keys (called by the harness's exit trap) lets go of every key the harnesses use.

desktop_keys=(Return Tab Escape Alt_L F4 Shift_L)
release_keys() { xdotool keyup "${desktop_keys[@]}" >/dev/null 2>&1 || true; }
key() { xdotool key --delay 80 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }

# The id of the visible window whose title is exactly $1, waiting up to $2 seconds for it (60),
# and giving up early when the process $3 (if given) has ended.
wait_for_window() {
    local title=$1 seconds=${2:-60} watched=${3:-} id
    for _ in $(seq $((seconds * 5))); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        if [[ -n $id ]]; then
            echo "$id"
            return 0
        fi
        if [[ -n $watched ]] && ! kill -0 "$watched" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}

# Waits up to $2 seconds (60) until no visible window has the title $1.
wait_until_gone() {
    local title=$1 seconds=${2:-60}
    for _ in $(seq $((seconds * 5))); do
        xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    return 1
}

# Clicks at (x, y) of the window's client area. Where Wine draws a frame it is as wide on every
# side, with the caption on top; $2 x $3 is the client area's size.
click_client() {
    local id=$1 client_width=$2 client_height=$3 x=$4 y=$5 border caption
    eval "$(xdotool getwindowgeometry --shell "$id")"
    border=$(((WIDTH - client_width) / 2))
    caption=$((HEIGHT - client_height - 2 * border))
    xdotool mousemove --window "$id" $((border + x)) $((border + caption + y)) click 1
}

# Without a window manager Wine leaves a new window inactive until it is clicked (on Windows the
# new window of the program in front is active at once): a click on a spot of the client area
# where a click does nothing else (a picture, a label) activates it, as a person would. The
# arguments are those of click_client.
activate() {
    click_client "$@"
    sleep 0.5
}

# The whole screen as a PNG file.
screenshot_to() { xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; }

# Waits up to $2 seconds for the wine-run process $1 to end; if it has not, ends every Windows
# program of the prefix $3 and fails. Sets ended_status to the program's exit status.
wait_for_program_end() {
    local pid=$1 seconds=$2 prefix=$3
    ended_status=
    for _ in $(seq $((seconds * 5))); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
        wait "$pid" 2>/dev/null || true
        return 1
    fi
    ended_status=0
    wait "$pid" || ended_status=$?
    return 0
}
