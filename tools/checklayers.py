#!/usr/bin/env python3
"""Fails when an #include crosses the layers the wrong way.

Each layer calls only those below it: the platform (the modelled PC) under the video core,
the console over the video core, the forms over the console. The hosts sit on the platform
and on what they share (src/tesk/host/base/), and no library includes a host: only a program
chooses where it runs. Only a host knows the terminal, so only the hosts that drive one
include the terminal's system headers. A folder's internal/
headers are its own: only files under that folder include them.

Every source file under the checked folders must belong to a layer of the table, so a new
folder cannot slip past the check: give it a line in LAYERS and ALLOWED.

usage: checklayers.py [ROOT]   (ROOT defaults to the top of this tree)
"""
import os
import re
import sys

# Layer -> the folders (relative to the root) whose files make it; the first match wins.
LAYERS = [
    ("files", ["src/tesk/files/"]),
    ("platform", ["src/tesk/pc/"]),
    ("paper", ["src/tesk/paper/"]),
    ("video", ["src/tesk/video/"]),
    ("text", ["src/tesk/text/"]),
    ("hostbase", ["src/tesk/host/base/"]),
    ("frame", ["src/tesk/host/frame/"]),
    ("sound", ["src/tesk/host/sound/"]),
    ("picture", ["src/tesk/host/picture/"]),
    ("headless", ["src/tesk/host/headless/"]),
    ("terminal", ["src/tesk/host/terminal/"]),
    ("web", ["src/tesk/host/web/"]),
    ("live", ["src/tesk/host/live/"]),
    ("console", ["src/tesk/console/"]),
    ("forms", ["src/tesk/forms/"]),
    ("design", ["src/tesk/design/"]),
    ("ui", ["src/tesk/ui/"]),
    ("version", ["src/tesk/version.h"]),
    ("programs", ["demos/", "tools/", "apps/"]),
]

# Layer -> the layers its files may include.
BELOW_VIDEO = {"video", "platform", "version"}
HOSTBASE = {"hostbase", "text", "platform", "version"}
ALLOWED = {
    "files": set(),
    "platform": {"platform", "text", "version"},
    "paper": {"paper", "text"},
    "video": BELOW_VIDEO,
    "text": {"text"},
    "console": {"console"} | BELOW_VIDEO,
    "forms": {"forms", "console"} | BELOW_VIDEO,
    "hostbase": HOSTBASE | {"paper"},  # a printer may print to a PDF
    "frame": {"frame", "text", "platform", "version"},
    "sound": {"sound"} | HOSTBASE,
    "picture": {"picture"} | HOSTBASE,
    "headless": {"headless", "picture"} | HOSTBASE,
    "terminal": {"terminal", "frame", "sound"} | HOSTBASE,
    "web": {"web", "frame", "sound"} | HOSTBASE,
    "live": {"live", "terminal", "web"} | HOSTBASE,  # the chooser: which host runs the program
    "design": {"design", "text", "platform", "version"},
    "ui": {"ui", "forms", "console", "design", "text"} | BELOW_VIDEO,
    "version": set(),
    "programs": {name for name, _ in LAYERS},
}
# Files (written safely, read within a bound) sit below every layer and need nothing of ours.
for _layer in ALLOWED:
    if _layer != "version":
        ALLOWED[_layer] = ALLOWED[_layer] | {"files"}

# System headers of the terminal, for the hosts that drive one alone: the frame writer is
# given the capabilities, and so needs none.
TERMINAL_HEADERS = {"curses.h", "ncurses.h", "ncursesw/curses.h", "term.h", "termios.h", "sys/ioctl.h"}
TERMINAL_LAYERS = {"terminal", "web"}

CHECKED = ["src/", "demos/", "tools/", "apps/"]
SOURCE = re.compile(r"\.(h|hpp|cpp|cc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    for name, prefixes in LAYERS:
        for prefix in prefixes:
            if path == prefix or (prefix.endswith("/") and path.startswith(prefix)):
                return name
    return None


def sources(root):
    for top in CHECKED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for f in sorted(filenames):
                if SOURCE.search(f):
                    yield os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")


def resolve(root, path, kind, name):
    """The included file relative to the root, or None for a system header."""
    if kind == '"':
        local = os.path.normpath(os.path.join(os.path.dirname(path), name)).replace(os.sep, "/")
        if os.path.exists(os.path.join(root, local)):
            return local
    if name.startswith("tesk/"):
        return "src/" + name
    return None


def check(root):
    faults = []
    for path in sources(root):
        layer = layer_of(path)
        if layer is None:
            faults.append(f"{path}: belongs to no layer of tools/checklayers.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            kind, name = m.groups()
            where = f"{path}:{number}"
            target = resolve(root, path, kind, name)
            if target is None:
                if name in TERMINAL_HEADERS and layer not in TERMINAL_LAYERS:
                    faults.append(f"{where}: the {layer} layer includes <{name}>; only a host knows the terminal")
                continue
            if target != "src/tesk/version.h" and not os.path.exists(os.path.join(root, target)):
                faults.append(f"{where}: <{name}> is no header of the tree")
                continue
            to = layer_of(target)
            if to is None:
                faults.append(f"{where}: {target} belongs to no layer of tools/checklayers.py")
            elif to not in ALLOWED[layer]:
                faults.append(f"{where}: the {layer} layer includes {target} of the {to} layer")
            elif "/internal/" in target and not path.startswith(target[: target.index("/internal/") + 1]):
                owner = target[: target.index("/internal/")]
                faults.append(f"{where}: {target} is {owner}/'s own")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) against the layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
