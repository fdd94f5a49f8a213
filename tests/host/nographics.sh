#!/bin/sh
# A terminal program carries no graphics stack: none of the programs links the sound
# system or anything of a display (it is loaded when the first note plays).
# usage: nographics.sh PROGRAM...
failed=0
for program in "$@"; do
    found=$(ldd "$program" | grep -E -i 'libSDL|libX11|libxcb|wayland|libdrm|libgbm|libGL|libEGL|libdecor|libpulse|libasound' || true)
    if [ -n "$found" ]; then
        echo "FAIL: $(basename "$program") links $(echo "$found" | awk '{ print $1 }' | tr '\n' ' ')"
        failed=1
    fi
done
[ $failed = 0 ] && echo "no graphics or sound library linked by $# programs"
exit $failed
