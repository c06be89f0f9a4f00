#!/usr/bin/env python3
"""Mutation pass: applies one small change to the code at a time, builds, runs the tests and
puts the code back. A tool for finding faults the suite misses; not part of the suite or CI.

    tests/scripts/mutate.py LIST.py [ID ...] [--build DIR] [--full] [--keep]

LIST.py defines MUTATIONS, a list of dicts: Id, File, Old (text that occurs exactly once in
File), New, Tests (a ctest -R regular expression run first). When those tests all pass, the
whole suite runs (ctest -j 8, stopping at its first failure). --full always runs the whole
suite. --keep leaves the last change applied. Results go to stdout, one line each:
    ID caught|missed|build-failed  first failing tests
"""
import argparse
import pathlib
import re
import runpy
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]


def run(command, cwd, log):
    with open(log, "w") as out:
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT).returncode


def failed_tests(log):
    names = []
    for line in pathlib.Path(log).read_text(errors="replace").splitlines():
        m = re.match(r"\s*\d+ - (\S+) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Child aborted)", line)
        if m:
            names.append(m.group(1))
    return names


def ctest(build, regex, log):
    command = ["ctest", "-j", "8", "--timeout", "600", "--stop-on-failure"]
    if regex:
        command += ["-R", regex]
    code = run(command, build, log)
    return code, failed_tests(log)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("list")
    parser.add_argument("ids", nargs="*")
    parser.add_argument("--build", default=str(ROOT / "build" / "test"))
    parser.add_argument("--full", action="store_true")
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    mutations = runpy.run_path(args.list)["MUTATIONS"]
    chosen = [m for m in mutations if not args.ids or m["Id"] in args.ids]
    logs = pathlib.Path(args.build) / "mutation-logs"
    logs.mkdir(exist_ok=True)
    for m in chosen:
        path = ROOT / m["File"]
        original = path.read_bytes().decode("utf-8")
        count = original.count(m["Old"])
        if count != 1:
            print(f"{m['Id']} not-applied  Old occurs {count} times in {m['File']}", flush=True)
            continue
        path.write_bytes(original.replace(m["Old"], m["New"]).encode("utf-8"))
        try:
            log = logs / f"{m['Id']}.log"
            if run(["cmake", "--build", args.build, "-j", "8"], ROOT, logs / f"{m['Id']}.build.log") != 0:
                print(f"{m['Id']} build-failed", flush=True)
                continue
            failed = []
            if m.get("Tests") and not args.full:
                code, failed = ctest(args.build, m["Tests"], log)
                if code != 0 and not failed:
                    failed = ["(ctest failed without a named test)"]
            if not failed:
                code, failed = ctest(args.build, None, log.with_suffix(".full.log"))
                if code != 0 and not failed:
                    failed = ["(ctest failed without a named test)"]
            verdict = "caught" if failed else "missed"
            print(f"{m['Id']} {verdict}  {' '.join(failed[:4])}{' ...' if len(failed) > 4 else ''}", flush=True)
        finally:
            if not args.keep:
                path.write_bytes(original.encode("utf-8"))
    if not args.keep:
        run(["cmake", "--build", args.build, "-j", "8"], ROOT, logs / "restore.build.log")


if __name__ == "__main__":
    sys.exit(main())
