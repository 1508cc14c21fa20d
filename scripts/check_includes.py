#!/usr/bin/env python3
"""Compiles every C++ source of the project on its own, syntax only, with clang.

The test builds compile their sources in batches, where a source sees every header that an
earlier source of its batch included; a source that uses a header it does not include still
builds there and breaks a build without batches. Here each source is a translation unit of its
own. The standard library's headers come from one precompiled header made first, so that each
source parses only its own and the project's headers; a missing standard header is therefore
not found here, a missing header of the project or of another library is.

usage: check_includes.py <build folder configured without batches> <precompiled header> [source...]
(the sources named, or every one)
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# Options that name outputs or dependency files: dropped with their argument.
WITH_ARGUMENT = {"-o", "-MF", "-MT", "-MQ"}
# Options that only shape outputs: dropped.
ALONE = {"-c", "-MD", "-MMD"}


def syntax_command(entry, pch):
    words = shlex.split(entry["command"])
    out = ["clang++"]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in WITH_ARGUMENT:
            skip = True
        elif word in ALONE or word == entry["file"]:
            pass
        else:
            out.append(word)
    # The precompiled header is made with threads, which every source then compiles with too.
    return out + ["-pthread", "-fsyntax-only", "-include-pch", pch, entry["file"]]


def check(entry, pch):
    run = subprocess.run(syntax_command(entry, pch), cwd=entry["directory"], capture_output=True,
                         text=True)
    return entry["file"], run.returncode, run.stderr


def main():
    build, pch = sys.argv[1], os.path.abspath(sys.argv[2])
    only = {os.path.abspath(name) for name in sys.argv[3:]}
    source_root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    build_root = os.path.abspath(build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    # Generated sources (in the build folder) and C sources are not the project's C++.
    entries = [e for e in entries
               if e["file"].startswith(source_root + os.sep) and
               not e["file"].startswith(build_root + os.sep) and e["file"].endswith(".cpp")]
    if only:
        entries = [e for e in entries if e["file"] in only]
    # A source compiled into several programs is checked once.
    entries = list({e["file"]: e for e in reversed(entries)}.values())
    failed = []
    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        for name, code, errors in pool.map(lambda e: check(e, pch), entries):
            if code != 0:
                failed.append((name, errors))
    for name, errors in failed:
        print(f"== {os.path.relpath(name, source_root)} does not compile on its own:")
        print("\n".join(errors.splitlines()[:30]))
    print(f"{len(entries) - len(failed)} of {len(entries)} sources compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
