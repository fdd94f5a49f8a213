#!/usr/bin/env python3
"""Builds and runs the tutorial from its own code blocks, so it cannot go stale.

usage: tutorial.py TUTORIAL SOURCE-DIR WORK-DIR [CXX]

Every block whose info string says file=NAME is written to WORK-DIR/members/NAME (file=DIR/NAME
to WORK-DIR/DIR/NAME, the second chapter's project), beside WORK-DIR/tesk (the toolkit's
sources, as the tutorial has them); each project is configured and built as an outside project.
The first chapter's script build is run on its script, and each line of the block marked
"transcript" must be found in a line of the transcript. The second chapter's screen test is
run as the tutorial says: once with TESK_UPDATE_GOLDEN=1, which writes the expected
transcript, then again, which must pass; each line of the block marked "transcript FILE" must
be found in that file.
"""
import os
import re
import shutil
import subprocess
import sys


def blocks(text):
    for m in re.finditer(r"^```(\w+)([^\n]*)\n(.*?)^```$", text, re.M | re.S):
        yield m.group(1), m.group(2).strip(), m.group(3)


def main():
    tutorial, source, work = sys.argv[1:4]
    cxx = sys.argv[4] if len(sys.argv) > 4 else None
    shutil.rmtree(work, ignore_errors=True)
    project = os.path.join(work, "members")
    os.makedirs(project)
    os.symlink(os.path.abspath(source), os.path.join(work, "tesk"))
    expected = None
    files = []
    others = {}  # "transcript FILE" blocks: their file, relative to WORK-DIR, and lines
    with open(tutorial, encoding="utf-8") as f:
        for _, info, body in blocks(f.read()):
            m = re.match(r"file=(\S+)$", info)
            t = re.match(r"transcript (\S+)$", info)
            if m:
                files.append(m.group(1))
                path = os.path.join(work if "/" in m.group(1) else project, m.group(1))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(body)
            elif info == "transcript":
                expected = body.splitlines()
            elif t:
                others[t.group(1)] = body.splitlines()
    for needed in ("CMakeLists.txt", "members.design", "members.script"):
        if needed not in files:
            sys.exit(f"the tutorial has no block for {needed}")
    if not expected:
        sys.exit("the tutorial shows no transcript")

    configure = ["cmake", "-S", ".", "-B", "build", "-G", "Ninja"]
    if cxx:
        configure.append(f"-DCMAKE_CXX_COMPILER={cxx}")
    # Two jobs: the tests around it, the tmux ones above all, keep their share of the machine.
    for command in (configure, ["cmake", "--build", "build", "--parallel", "2"]):
        subprocess.run(command, cwd=project, check=True, stdout=subprocess.DEVNULL)
    build = os.path.join(project, "build")
    run = subprocess.run(["./members-script", "../members.script"], cwd=build, capture_output=True,
                         text=True, check=True)
    lines = run.stdout.splitlines()
    missing = [e for e in expected if not any(e in line for line in lines)]
    if missing:
        print("the transcript lacks:", *missing, sep="\n  ")
        print("transcript:\n" + run.stdout)
        sys.exit(1)

    if "inventory/CMakeLists.txt" not in files or "inventory/inventory.expected" not in others:
        sys.exit("the tutorial has no second chapter: inventory/CMakeLists.txt and its transcript")
    second = os.path.join(work, "inventory")
    for command in (configure, ["cmake", "--build", "build", "--parallel", "2"]):
        subprocess.run(command, cwd=second, check=True, stdout=subprocess.DEVNULL)
    build = os.path.join(second, "build")
    env = dict(os.environ, TESK_UPDATE_GOLDEN="1")
    for e in (env, os.environ):
        run = subprocess.run(["ctest", "--output-on-failure"], cwd=build, env=e, capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            sys.exit("the second chapter's screen test failed")
    with open(os.path.join(work, "inventory/inventory.expected"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    wanted = others["inventory/inventory.expected"]
    missing = [e for e in wanted if not any(e in line for line in lines)]
    if missing:
        print("inventory.expected lacks:", *missing, sep="\n  ")
        sys.exit(1)
    print(f"tutorial: {len(files)} files built, {len(expected) + len(wanted)} transcript lines found")


main()
