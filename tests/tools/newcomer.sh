#!/bin/sh
# ./run and tools/deps.sh as a newcomer meets them. ./run with a name it does not know
# lists what it can run. On this machine, where the build and the tests already have
# everything, deps.sh installs nothing and never calls apt; on a machine without apt
# it names what is missing instead of failing on a missing apt-get.
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
deps=$top/tools/deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
out=$("$top/run" no-such-program 2>&1) || status=$?
[ "$status" -eq 2 ] || { echo "./run no-such-program: status $status"; exit 1; }
for program in windemo formdemo cardfile screendesign teskweb; do
    case $out in *"$program"*) ;; *) echo "./run did not list $program: $out"; exit 1 ;; esac
done
status=0
out=$("$top/run" teskweb teskweb 2>&1) || status=$?
[ "$status" -eq 2 ] || { echo "./run teskweb teskweb: status $status"; exit 1; }
case $out in *"it can serve"*cardfile*) ;; *) echo "./run teskweb teskweb said: $out"; exit 1 ;; esac

# An apt-get and a sudo that only leave a mark, ahead of the real ones.
mkdir "$work/fake"
for c in apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$c" "$work" >"$work/fake/$c"
    chmod +x "$work/fake/$c"
done
for purpose in build test; do
    out=$(PATH="$work/fake:$PATH" sh "$deps" "$purpose" 2>&1)
    [ -z "$out" ] || { echo "deps.sh $purpose printed: $out"; exit 1; }
done
[ ! -e "$work/called" ] || { echo "apt was called:"; cat "$work/called"; exit 1; }

# A machine with a shell and little else: no apt-get, no cmake, no compiler, no dpkg.
mkdir "$work/bare"
for c in sh ls cat grep id; do ln -s "$(command -v $c)" "$work/bare/$c"; done
status=0
out=$(PATH="$work/bare" sh "$deps" build 2>&1) || status=$?
[ "$status" -ne 0 ] || { echo "deps.sh succeeded with nothing installed"; exit 1; }
case $out in *"not found"*) echo "deps.sh failed on a missing command: $out"; exit 1 ;; esac
for package in cmake g++ ninja-build; do
    case $out in *" $package"*) ;; *) echo "deps.sh did not name $package: $out"; exit 1 ;; esac
done
# Building needs none of the test tools.
case $out in *tmux* | *doxygen* | *googletest*) echo "deps.sh build asked for test tools: $out"; exit 1 ;; esac
out=$(PATH="$work/bare" sh "$deps" test 2>&1) || true
case $out in *tmux*) ;; *) echo "deps.sh test did not name tmux: $out"; exit 1 ;; esac
echo "./run lists its programs; deps.sh: nothing installed when all is present, the missing named without apt"
