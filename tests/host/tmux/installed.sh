#!/bin/bash
# The installed demonstrations, typed in a directory of the user's own: formdemo's command
# starts the program where its screen images are installed, and windemo runs as it is.
# TESK_BUILD names the build to install (to a scratch prefix, moved once installed).
. "$(dirname "$0")/lib.sh"

cmake --install "$TESK_BUILD" --prefix "$WORK/installed" >/dev/null || fail "cmake --install"
mv "$WORK/installed" "$WORK/prefix"
start 80 25
# run starts the command in $WORK, where no screen image lies.
run "'$WORK/prefix/bin/formdemo'"
expect 5 'at_is 1 32 "Edit this record"' "the installed formdemo did not show its first page"
stop_searching_and_exit
pane_has "^status=0$" || fail "exit status: $(pane | grep status=)"
pane_has '^\*\*\* Balance: \$10.00Dr$' || fail "no balance line"
expect_restored

run "'$WORK/prefix/bin/windemo'"
expect 5 'pane_has "Open the first window here"' "the installed windemo did not start"
T send-keys -t t C-c
expect 5 'pane_has "^status="' "windemo did not end"
expect_restored
