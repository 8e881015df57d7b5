#!/usr/bin/env python3
"""Runs clang-tidy over the sources of a build's compile_commands.json that
match a pattern, in parallel, and remembers each file it found clean.

A file is checked again only when something that decides clang-tidy's result
for it has changed: the clang-tidy binary and its version, every .clang-tidy
of the tree, the file's compile command, or the contents of the file or of
any file it includes (the build's own list of them: `ninja -t deps`, so the
build must have compiled the file; a file the build has no list for is
always checked). Paths inside the source tree are taken relative to it, so
a clone in another folder finds the same results. Only clean results are
kept: a file with a finding is checked again every time.

Usage: tidy.py BUILD_DIR JOBS PATTERN LOG
  PATTERN  regular expression over the absolute source paths
  LOG      where clang-tidy's whole output goes
Environment: ORVELLA_TIDY_CACHE  the folder of the kept results (default
  $XDG_CACHE_HOME/orvella/clang-tidy); "off" keeps and uses none.
Prints every finding once as "FILE:LINE:COLUMN: CHECK: message" (paths
relative to the tree), then a count per check; exits 1 on any finding, on a
file that clang-tidy cannot parse (its compiler errors are findings too) and
on a clang-tidy failure without a finding.
"""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

KEEP_DAYS = 30


def file_digest(path, memo):
    if path not in memo:
        try:
            with open(path, "rb") as f:
                memo[path] = hashlib.sha256(f.read()).hexdigest()
        except OSError:
            memo[path] = "missing"
    return memo[path]


def ninja_deps(build):
    """Maps each object the build made (absolute path) to the absolute paths
    of the files its compilation read."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=False).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if not line.startswith(" "):
            m = re.match(r"^(.*): #deps \d+, deps mtime \d+ \((VALID|STALE)\)$", line)
            current = None
            if m and m.group(2) == "VALID":
                current = os.path.normpath(os.path.join(build, m.group(1)))
                deps[current] = []
        elif current is not None and line.strip():
            deps[current].append(os.path.normpath(os.path.join(build, line.strip())))
    return deps


def relative(text, root):
    return text.replace(root + "/", "<root>/").replace(root, "<root>")


def main():
    build, jobs, pattern, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    build = os.path.abspath(build)
    root = os.getcwd()
    tidy = shutil.which("clang-tidy")
    if tidy is None:
        print("tidy: no clang-tidy", file=sys.stderr)
        return 1
    cache = os.environ.get("ORVELLA_TIDY_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "orvella", "clang-tidy")
    if cache == "off":
        cache = None

    # One entry a file: clang-tidy takes the first command the database has
    # for a file that several targets compile.
    entries = {}
    for e in json.load(open(os.path.join(build, "compile_commands.json"))):
        if re.search(pattern, e["file"]):
            entries.setdefault(e["file"], e)
    if not entries:
        print(f"tidy: no source matches {pattern}", file=sys.stderr)
        return 1

    memo = {}
    version = subprocess.run([tidy, "--version"], capture_output=True, text=True, check=True).stdout
    common = hashlib.sha256()
    common.update(version.encode())
    common.update(file_digest(os.path.realpath(tidy), memo).encode())
    configs = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "*.clang-tidy", ".clang-tidy"],
                             capture_output=True, text=True, check=False).stdout.split()
    for config in sorted(set(configs)):
        common.update(config.encode() + b"\0" + file_digest(os.path.join(root, config), memo).encode())
    deps = ninja_deps(build) if cache else {}

    def key_of(entry):
        args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        output = args[args.index("-o") + 1] if "-o" in args else None
        obj = os.path.normpath(os.path.join(entry["directory"], output)) if output else None
        read = deps.get(obj)
        if not read:
            return None
        h = common.copy()
        h.update(relative(entry["directory"] + "\0" + "\0".join(args) + "\0" + entry["file"], root).encode())
        for path in sorted(set(read) | {os.path.normpath(entry["file"])}):
            h.update(relative(path, root).encode() + b"\0" + file_digest(path, memo).encode() + b"\0")
        return h.hexdigest()

    keys = {f: (key_of(e) if cache else None) for f, e in entries.items()}
    todo = [f for f in sorted(keys) if not (keys[f] and os.path.exists(os.path.join(cache, keys[f])))]
    for f in sorted(set(keys) - set(todo)):
        os.utime(os.path.join(cache, keys[f]))

    def check(path):
        r = subprocess.run([tidy, "-p=" + build, "-quiet", path], capture_output=True, text=True, check=False)
        return path, r.returncode, r.stdout + r.stderr

    finding = re.compile(r"^" + re.escape(root) + r"/([^:]+:\d+:\d+): (warning|error): (.*) \[([^]]+)\]$")
    findings, failed = set(), []
    with open(log, "w") as out, concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for path, rc, text in pool.map(check, todo):
            out.write(f"== {path} (exit {rc})\n{text}")
            mine = {f"{m.group(1)}: {m.group(4)}: {m.group(3)}" for m in map(finding.match, text.splitlines()) if m}
            findings |= mine
            if rc != 0 and not mine:
                failed.append(path)
            noted = re.search(r"^[^ ].*: (warning|error): ", text, re.M)
            if rc == 0 and not noted and cache and keys[path]:
                os.makedirs(cache, exist_ok=True)
                open(os.path.join(cache, keys[path]), "w").close()

    if cache and os.path.isdir(cache):
        old = time.time() - KEEP_DAYS * 86400
        for name in os.listdir(cache):
            p = os.path.join(cache, name)
            if os.path.getmtime(p) < old:
                os.unlink(p)

    if findings:
        print("\n".join(sorted(findings)))
        print(f"-- clang-tidy: {len(findings)} finding(s); by check:")
        counts = {}
        for f in findings:
            check_name = f.split(": ")[1]
            counts[check_name] = counts.get(check_name, 0) + 1
        for name, n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])):
            print(f"{n:7d} {name}")
        return 1
    if failed:
        print(f"-- clang-tidy failed without a finding it could name on {len(failed)} file(s); its output: {log}",
              file=sys.stderr)
        for path in failed[:5]:
            print("   " + relative(path, root), file=sys.stderr)
        return 1
    print(f"-- clang-tidy: no findings in {len(entries)} source files "
          f"({len(todo)} checked, {len(entries) - len(todo)} unchanged since a clean check)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
