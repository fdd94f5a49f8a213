#!/bin/sh
# Which host runs a program: formdemo (tesk::livemain) takes TESK_WEB_SOCKET for a page and
# refuses one that names no socket; terminalonly (tesk::terminalmain, the terminal alone) refuses
# to run for a page at all, and carries none of the browser host.
# usage: choose.sh FORMDEMO TERMINALONLY
set -u
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# run PROGRAM WEBSOCKET: its status and standard error, with no terminal to open.
run() {
    err=$(TESK_WEB_SOCKET=$2 setsid "$1" </dev/null 2>&1 >/dev/null)
    status=$?
}
run "$1" 7
[ $status = 2 ] || fail "formdemo with TESK_WEB_SOCKET=7 (no socket): status $status"
case $err in *"TESK_WEB_SOCKET names no socket"*) ;; *) fail "formdemo said: $err" ;; esac
run "$1" bogus
[ $status = 2 ] || fail "formdemo with TESK_WEB_SOCKET=bogus: status $status"
run "$2" 3
[ $status = 2 ] || fail "terminalonly with TESK_WEB_SOCKET set: status $status"
case $err in *"runs in a terminal alone"*) ;; *) fail "terminalonly said: $err" ;; esac
nm -C "$2" | grep -q 'tesk::webmain' && fail "terminalonly, on the terminal host alone, carries the browser host"
nm -C "$1" | grep -q 'tesk::webmain' || fail "formdemo carries no browser host"
[ $failures = 0 ] || exit 1
echo "the chooser and the terminal alone: as they should"
