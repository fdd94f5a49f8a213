#!/bin/sh
# The manual pages as installed: in share/man/man1 of the prefix, with the version
# filled in, free of roff faults, and with the sections a reader looks for.
# usage: manpages.sh BUILD-DIR VERSION
set -eu
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for page in screenimage screendiff windemo formdemo teskweb cardfile screendesign; do
    file=$prefix/share/man/man1/$page.1
    [ -f "$file" ] || { echo "$page.1 not installed"; exit 1; }
    faults=$(groff -man -ww -z -Tutf8 "$file" 2>&1)
    [ -z "$faults" ] || { echo "$page.1: $faults"; exit 1; }
    text=$(groff -man -Tutf8 -P-cbou "$file" 2>/dev/null)
    case $text in *"tesk $version"*) ;; *) echo "$page.1 does not give version $version"; exit 1 ;; esac
    sections="NAME SYNOPSIS DESCRIPTION"
    case $page in
    screenimage | teskweb) sections="$sections OPTIONS EXIT.STATUS" ;;
    screendiff) sections="$sections EXIT.STATUS" ;;
    cardfile | screendesign) sections="$sections OPTIONS KEYS FILES ENVIRONMENT EXIT.STATUS" ;;
    *) sections="$sections KEYS LEAVING" ;;
    esac
    for section in $sections; do
        printf '%s\n' "$text" | grep -q "^$section\$" || { echo "$page.1 has no $section"; exit 1; }
    done
done
# The programs as installed: cardfile finds its sample by the bare name, wherever it runs.
for program in cardfile screendesign; do
    [ -x "$prefix/bin/$program" ] || { echo "$program not installed"; exit 1; }
done
out=$(cd "$prefix" && "$prefix/bin/cardfile" --check contacts.form) || { echo "installed sample: $out"; exit 1; }
case $out in *"table contacts: good"*) ;; *) echo "installed sample: $out"; exit 1 ;; esac
echo "manual pages installed and well formed"
