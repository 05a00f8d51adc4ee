#!/usr/bin/env python3
"""The mutation gate: plants each fault of mutants.toml alone in a copy of
the program's sources, rebuilds the program and the unit tests of its
files, and runs the unit tests and then the suite of the built program,
each stopping at its first failure. Fails when a fault passes every test
(it survived), when its text is no longer found once in its file (the list
no longer follows the code), when it does not compile, or when the program
it builds is the same, byte for byte, as the program without it (it
changes nothing, and belongs in the list's comments, not in its entries).

The suite is built once, from the sources as they are, so that a fault in
the records is not planted in the targets that the suite makes.
"""

import argparse
import filecmp
import pathlib
import shutil
import subprocess
import sys
import time
import tomllib

# Each test of the suite is stopped after this long; the longest, the
# record beyond 4 GiB, takes under 20 s.
TEST_SECONDS = 120


def run(command, **options):
    """Runs `command`, its output captured; returns the finished process."""
    return subprocess.run(command, capture_output=True, text=True, **options)


def must(command, what):
    """Runs `command`, and ends the gate with its output if it fails."""
    done = run(command)
    if done.returncode != 0:
        sys.exit(f"mutants: {what} failed:\n{done.stdout}{done.stderr}")


def load_mutants(source, list_file):
    """The list's mutants, each checked to find its text once in its file;
    returns them with the problems found."""
    with open(list_file, "rb") as listed:
        mutants = tomllib.load(listed)["mutant"]
    problems = []
    for number, mutant in enumerate(mutants, 1):
        mutant["number"] = number
        text = (source / mutant["file"]).read_text()
        found = text.count(mutant["find"])
        if found != 1:
            problems.append(f"stale     #{number} {mutant['file']}: "
                            f"{mutant['fault']}: its text is found "
                            f"{found} times, not once")
    return mutants, problems


def first_unit_failure(done):
    """The first unit test that failed in a finished run, by name."""
    for line in done.stdout.splitlines():
        if line.startswith("[  FAILED  ] "):
            return line[len("[  FAILED  ] "):].split(" ", 1)[0]
    return "exit status " + str(done.returncode)


def killer(unit_test, suite, ctest):
    """The test that kills the program as it is now built, or None."""
    done = run([unit_test, "--gtest_fail_fast", "--gtest_brief=1"])
    if done.returncode != 0:
        return "unit test " + first_unit_failure(done)
    # Without the run times of earlier runs, which would reorder the tests,
    # ctest runs them as the suite lists them: the quick cases first. It
    # names the tests that failed, one "number:name" a line, in a file of
    # its own; a skipped test is not among them.
    records = suite / "Testing" / "Temporary"
    (records / "CTestCostData.txt").unlink(missing_ok=True)
    failed = records / "LastTestsFailed.log"
    failed.unlink(missing_ok=True)
    done = run([ctest, "--test-dir", str(suite), "--stop-on-failure",
                "--timeout", str(TEST_SECONDS)])
    if done.returncode == 0:
        return None
    names = failed.read_text().split() if failed.exists() else []
    return names[0].split(":", 1)[1] if names else (
        "ctest, exit status " + str(done.returncode))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, type=pathlib.Path,
                        help="the repository")
    parser.add_argument("--work", required=True, type=pathlib.Path,
                        help="a folder for the copy and the builds")
    parser.add_argument("--generator", default="Unix Makefiles")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--ctest", default="ctest")
    parser.add_argument("--only", default="",
                        help="run only the mutants whose fault holds this")
    arguments = parser.parse_args()
    source = arguments.source.resolve()
    work = arguments.work.resolve()

    mutants, problems = load_mutants(source,
                                     source / "tests/mutants/mutants.toml")
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(f"mutants: {len(problems)} stale; the list must follow "
                 "the code")
    mutants = [m for m in mutants if arguments.only in m["fault"]]

    # The copy the faults are planted in, and its build of the program and
    # of the unit tests; the suite, from the sources as they are.
    copy = work / "source"
    shutil.rmtree(copy, ignore_errors=True)
    # Copied with new times, so that a build left by an earlier run of the
    # gate sees every file as changed, a fault it planted included.
    shutil.copytree(source, copy, copy_function=shutil.copy,
                    ignore=shutil.ignore_patterns(".git", "build"))
    program_build = work / "program"
    suite = work / "suite"
    must([arguments.cmake, "-S", str(copy), "-B", str(program_build),
          "-G", arguments.generator, "-DCMAKE_BUILD_TYPE=Release"],
         "configuring the copy")
    program = program_build / "fix_npcs"
    unit_test = program_build / "tests" / "fix_npcs_unit_test"
    build = [arguments.cmake, "--build", str(program_build), "--target", "fix_npcs",
             "fix_npcs_unit_test"]
    must([arguments.cmake, "-S", str(source / "tests" / "suite"), "-B", str(suite),
          "-G", arguments.generator, "-DCMAKE_BUILD_TYPE=Release",
          f"-DFIX_NPCS_TEST_PROGRAM={program}"], "configuring the suite")
    must([arguments.cmake, "--build", str(suite)], "building the suite")
    must(build, "building the program as it is")
    pristine = work / "fix_npcs.pristine"
    shutil.copyfile(program, pristine)
    spoiler = killer(unit_test, suite, arguments.ctest)
    if spoiler:
        sys.exit(f"mutants: the program as it is fails {spoiler}")

    counts = {"killed": 0, "survived": 0, "equivalent": 0,
              "does not compile": 0}
    started = time.monotonic()
    for mutant in mutants:
        planted = copy / mutant["file"]
        original = planted.read_text()
        planted.write_text(original.replace(mutant["find"],
                                            mutant["replace"]))
        try:
            if run(build).returncode != 0:
                verdict, by = "does not compile", ""
            elif filecmp.cmp(program, pristine, shallow=False):
                verdict, by = "equivalent", " (the same program)"
            else:
                found = killer(unit_test, suite, arguments.ctest)
                verdict, by = ("killed", f" by {found}") if found else (
                    "survived", "")
        finally:
            planted.write_text(original)
        counts[verdict] += 1
        print(f"{verdict:<9} #{mutant['number']} {mutant['file']}: "
              f"{mutant['fault']}{by}", flush=True)

    failed = len(mutants) - counts["killed"]
    print(f"mutants: {len(mutants)}, {counts['killed']} killed, "
          f"{counts['survived']} survived, {counts['equivalent']} "
          f"equivalent, {counts['does not compile']} not compiled, "
          f"in {time.monotonic() - started:.0f} s")
    if failed or not mutants:
        sys.exit(1)


if __name__ == "__main__":
    main()
