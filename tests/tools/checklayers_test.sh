#!/bin/bash
# The layering check on small trees: each case is one file with one include, and the fault
# the check must report for it (empty: it must pass).
set -eu
check=$(cd "$(dirname "$0")/../.." && pwd)/tools/checklayers.py
cases=(
    src/tesk/forms/menu.cpp "<tesk/console/window.h>" ""
    demos/x.cpp "<tesk/host/terminal/terminal.h>" ""
    src/tesk/host/terminal/terminal.cpp "<termios.h>" ""
    src/tesk/host/terminal/terminal.cpp "<tesk/host/frame/framewriter.h>" ""
    src/tesk/host/terminal/restore.cpp "<tesk/host/terminal/internal/restore.h>" ""
    src/tesk/design/design.cpp "<tesk/text/cp437.h>" ""
    src/tesk/console/window.cpp "<tesk/version.h>" ""
    src/tesk/video/cells.cpp "<tesk/console/window.h>" "the video layer includes src/tesk/console/window.h of the console layer"
    src/tesk/pc/bios.cpp "<tesk/video/video.h>" "the platform layer includes src/tesk/video/video.h of the video layer"
    src/tesk/console/window.cpp "<tesk/forms/menu.h>" "the console layer includes src/tesk/forms/menu.h of the forms layer"
    src/tesk/forms/menu.cpp "<tesk/host/terminal/terminal.h>" "the forms layer includes src/tesk/host/terminal/terminal.h of the terminal layer"
    src/tesk/host/headless/headless.cpp "<tesk/console/window.h>" "the headless layer includes src/tesk/console/window.h of the console layer"
    src/tesk/host/frame/framewriter.cpp "<tesk/host/terminal/terminal.h>" "the frame layer includes src/tesk/host/terminal/terminal.h of the terminal layer"
    src/tesk/host/sound/audio.cpp "<tesk/host/frame/framewriter.h>" "the sound layer includes src/tesk/host/frame/framewriter.h of the frame layer"
    src/tesk/host/headless/headless.cpp "<termios.h>" "the headless layer includes <termios.h>; only a host knows the terminal"
    src/tesk/host/frame/capstring.cpp "<term.h>" "the frame layer includes <term.h>; only a host knows the terminal"
    src/tesk/console/keyboard.cpp "<termios.h>" "the console layer includes <termios.h>; only a host knows the terminal"
    src/tesk/pc/files.cpp "<curses.h>" "the platform layer includes <curses.h>; only a host knows the terminal"
    src/tesk/forms/menu.cpp "<tesk/pc/internal/machine.h>" "src/tesk/pc/internal/machine.h is src/tesk/pc/'s own"
    src/tesk/video/cells.cpp "<tesk/pc/internal/machine.h>" "src/tesk/pc/internal/machine.h is src/tesk/pc/'s own"
    src/tesk/pc/bios.cpp "<tesk/pc/internal/machine.h>" ""
    demos/x.cpp "<tesk/host/terminal/internal/restore.h>" "src/tesk/host/terminal/internal/restore.h is src/tesk/host/terminal/'s own"
    src/tesk/forms/menu.cpp '"../console/window.h"' ""
    src/tesk/video/rect.cpp '"../forms/menu.h"' "the video layer includes src/tesk/forms/menu.h of the forms layer"
    src/tesk/pc/dos.cpp "<tesk/files/files.h>" ""
    src/tesk/files/files.cpp "<tesk/video/video.h>" "the files layer includes src/tesk/video/video.h of the video layer"
    src/tesk/forms/menu.cpp "<tesk/forms/gone.h>" "<tesk/forms/gone.h> is no header of the tree"
    src/tesk/pictures/png.cpp "<cstdint>" "belongs to no layer"
    src/tesk/host/pictures/png.cpp "<cstdint>" "belongs to no layer"
)
failed=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
    file=${cases[i]} include=${cases[i + 1]} want=${cases[i + 2]}
    root=$(mktemp -d)
    # The headers that the includes name, so that only the layering can fault them.
    for h in files/files.h console/window.h forms/menu.h video/video.h host/terminal/terminal.h host/frame/framewriter.h \
        host/terminal/internal/restore.h pc/internal/machine.h text/cp437.h; do
        mkdir -p "$root/src/tesk/$(dirname "$h")"
        : >"$root/src/tesk/$h"
    done
    mkdir -p "$root/$(dirname "$file")"
    printf '#include %s\n' "$include" >"$root/$file"
    got=$("$check" "$root" 2>&1) && status=0 || status=$?
    rm -rf "$root"
    if [ -z "$want" ]; then
        [ "$status" = 0 ] || { echo "FAIL: $file with $include: $got"; failed=1; }
    else
        [ "$status" = 1 ] && [[ $got == *"$file:1: $want"* || $got == *"$file: $want"* ]] ||
            { echo "FAIL: $file with $include: wanted '$want', got (status $status) '$got'"; failed=1; }
    fi
done
[ $failed = 0 ] && echo "the layering check finds every fault of $((${#cases[@]} / 3)) cases"
exit $failed
