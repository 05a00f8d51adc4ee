#!/usr/bin/env python3
"""The mutation gate: plants each fault of mutants.toml alone in a copy of
the program's sources, rebuilds the program it is built into, and runs the
tests on it, each stopping at its first failure. Fails when a fault passes
every test (it survived), when its text is no longer found once in its file
(the list no longer follows the code), when it does not compile, or when
the program it builds is the same, byte for byte, as the program without
it (it changes nothing, and belongs in the list's comments, not in its
entries).

A fault of a file that only the .exe builds is planted in fix_npcs.exe,
cross-built with mingw-w64, and the suite runs on it under Wine; any other
fault is planted in the native program, whose code the .exe shares, and
the unit tests of its files run before the suite. The suite is built once,
from the sources as they are, so that a fault in the records is not
planted in the targets that the suite makes. The slow cases run after all
the others; a slow case that kills a fault is first run on the program as
the sources build it, which must pass it; the unit tests and the quick
cases are run so once, before any fault is planted. A fault whose entry says
`root` is caught only by cases that need root: without root it is
skipped, and the gate says why.
"""

import argparse
import filecmp
import os
import pathlib
import shutil
import subprocess
import sys
import time
import tomllib

# The files that only the .exe builds.
WINDOWS_FILES = {"src/target_windows.cc"}

# The cases that take longest, run after all the others, so that a fault
# that a quick case catches is caught in seconds.
SLOW_CASES = "FaultSweepTest|PatchesARecordBeyondFourGibibytes"


def run(command, **options):
    """Runs `command`, its output captured; returns the finished process.
    A sweep that fails stops at its first failed run (GTEST_FAIL_FAST),
    since the first is all the gate needs."""
    environment = dict(os.environ, GTEST_FAIL_FAST="1")
    return subprocess.run(command, capture_output=True, text=True,
                          env=environment, **options)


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
        mutant["kind"] = "windows" if mutant["file"] in WINDOWS_FILES else (
            "native")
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


class Program:
    """One kind of program that faults are planted in: how it is rebuilt,
    and how its tests are run on it."""

    def __init__(self, ctest, built, build, tests, seconds, unit_test=None,
                 fixture=None):
        self.ctest_path = ctest     # the ctest that runs its suite
        self.built = built          # the program the build makes
        self.build = build          # the command that rebuilds it alone
        self.tests = tests          # the folder ctest runs its suite in
        self.seconds = seconds      # the bound of each test
        self.unit_test = unit_test  # run before the suite, if any
        # The fixture whose tests (FIXTURE.start, FIXTURE.stop) the gate
        # runs once for all the faults, and never as a case.
        self.fixture = fixture
        self.pristine = None        # a copy of it as the sources build it
        self.slow_passed = set()    # slow cases it passed as it is

    def ctest_command(self, *selection):
        """The ctest that runs the tests `selection` selects, each
        bounded."""
        fixture = ["-FA", f"^{self.fixture}$"] if self.fixture else []
        return [self.ctest_path, "--test-dir", str(self.tests), "--timeout",
                str(self.seconds), *fixture, *selection]

    def ctest(self, *selection):
        """Runs the tests that `selection` selects; returns the finished
        ctest."""
        return run(self.ctest_command(*selection))

    def run_fixture(self, action):
        """Starts (action "start") or stops ("stop") what the cases need,
        if anything: Wine's servers, for the .exe."""
        if self.fixture:
            must(self.ctest_command("-R", f"^{self.fixture}\\.{action}$"),
                 f"{self.fixture}.{action}")

    def first_failure(self, *selection):
        """The first test that fails among those `selection` selects, as
        (its number, its name), or None; (None, what ctest said) when it
        named none."""
        # Without the run times of earlier runs, which would reorder the
        # tests, ctest runs them as the suite lists them. It names the
        # tests that failed, one "number:name" a line, in a file of its
        # own; a skipped test is not among them.
        records = self.tests / "Testing" / "Temporary"
        (records / "CTestCostData.txt").unlink(missing_ok=True)
        failed = records / "LastTestsFailed.log"
        failed.unlink(missing_ok=True)
        done = self.ctest("--stop-on-failure", *selection)
        if done.returncode == 0:
            return None
        line = failed.read_text().split("\n")[0] if failed.exists() else ""
        if ":" not in line:
            return None, f"ctest, exit status {done.returncode}"
        number, name = line.split(":", 1)
        return number, name

    def quick_failure(self):
        """The first unit test or quick case that fails, by name, or None."""
        if self.unit_test:
            done = run([self.unit_test, "--gtest_fail_fast",
                        "--gtest_brief=1"])
            if done.returncode != 0:
                return "unit test " + first_unit_failure(done)
        excluded = f"^{self.fixture}\\.|" if self.fixture else ""
        found = self.first_failure("-E", excluded + SLOW_CASES)
        return found[1] if found else None

    def killer(self):
        """The test that kills the program as it is now built, or None: a
        unit test, a quick case, or a slow case that the program passes
        as the sources build it."""
        found = self.quick_failure()
        if found:
            return found
        found = self.first_failure("-R", SLOW_CASES)
        if not found:
            return None
        number, name = found
        if number and name not in self.slow_passed:
            self.check_as_it_is(number, name)
        return name

    def check_as_it_is(self, number, name):
        """Ends the gate unless the program as the sources build it passes
        the slow case `name`, test `number`, which has just failed on a
        fault: only then does that failure show the fault. The slow cases
        are checked so, each once and only when they fail, since under
        Wine they take minutes."""
        planted = self.built.with_name(self.built.name + ".planted")
        shutil.copyfile(self.built, planted)
        shutil.copyfile(self.pristine, self.built)
        try:
            done = self.ctest("-I", f"0,0,0,{number}")
        finally:
            shutil.copyfile(planted, self.built)
        if done.returncode != 0:
            sys.exit(f"mutants: the program as it is fails {name}:\n"
                     f"{done.stdout}{done.stderr}")
        self.slow_passed.add(name)


def native_program(arguments, copy, work):
    """The native program and its unit tests, built from the copy, and the
    suite, built from the sources as they are."""
    cmake = arguments.cmake
    build = work / "program"
    suite = work / "suite"
    must([cmake, "-S", str(copy), "-B", str(build), "-G",
          arguments.generator, "-DCMAKE_BUILD_TYPE=Release"],
         "configuring the copy")
    program = Program(arguments.ctest, build / "fix_npcs",
                      [cmake, "--build", str(build), "--target", "fix_npcs",
                       "fix_npcs_unit_test"],
                      suite, 120, build / "tests" / "fix_npcs_unit_test")
    must([cmake, "-S", str(arguments.source / "tests" / "suite"), "-B",
          str(suite), "-G", arguments.generator,
          "-DCMAKE_BUILD_TYPE=Release",
          f"-DFIX_NPCS_TEST_PROGRAM={program.built}"],
         "configuring the suite")
    must([cmake, "--build", str(suite)], "building the suite")
    must(program.build, "building the program as it is")
    return program


def windows_program(arguments, copy, work):
    """fix_npcs.exe, cross-built from the copy, with the suite and its
    helper built with it before any fault is planted."""
    cmake = arguments.cmake
    build = work / "windows"
    must([cmake, "-S", str(copy), "-B", str(build), "-G",
          arguments.generator, "-DCMAKE_BUILD_TYPE=Release",
          f"-DCMAKE_TOOLCHAIN_FILE={copy / 'cmake' / 'mingw-w64.cmake'}"],
         "configuring the copy for Windows")
    must([cmake, "--build", str(build)],
         "building fix_npcs.exe, its helper and its suite")
    # Under Wine the fault sweep's cases run for a minute or more: each case
    # is bounded as the windows preset bounds it.
    return Program(arguments.ctest, build / "fix_npcs.exe",
                   [cmake, "--build", str(build), "--target", "fix_npcs"],
                   build, 300, fixture="wine")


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
                        help="run only the mutants whose file or fault "
                        "holds this")
    arguments = parser.parse_args()
    arguments.source = arguments.source.resolve()
    work = arguments.work.resolve()

    mutants, problems = load_mutants(
        arguments.source, arguments.source / "tests/mutants/mutants.toml")
    for problem in problems:
        print(problem)
    if problems:
        sys.exit(f"mutants: {len(problems)} stale; the list must follow "
                 "the code")
    mutants = [m for m in mutants
               if arguments.only in m["file"] or arguments.only in m["fault"]]

    # The copy the faults are planted in.
    copy = work / "source"
    shutil.rmtree(copy, ignore_errors=True)
    # Copied with new times, so that a build left by an earlier run of the
    # gate sees every file as changed, a fault it planted included.
    shutil.copytree(arguments.source, copy, copy_function=shutil.copy,
                    ignore=shutil.ignore_patterns(".git", "build"))
    makers = {"native": native_program, "windows": windows_program}
    programs = {}
    for kind in makers:
        if any(m["kind"] == kind for m in mutants):
            programs[kind] = makers[kind](arguments, copy, work)
    for program in programs.values():
        program.run_fixture("start")
    try:
        counts = plant_all(copy, work, mutants, programs)
    finally:
        for program in programs.values():
            program.run_fixture("stop")

    failed = len(mutants) - counts["killed"] - counts["skipped"]
    if failed or not mutants:
        sys.exit(1)


def plant_all(copy, work, mutants, programs):
    """Checks that each program passes its unit tests and quick cases as
    the sources build it, then plants each mutant and prints its verdict;
    returns the count of each verdict."""
    for kind, program in programs.items():
        program.pristine = work / f"{kind}.pristine"
        shutil.copyfile(program.built, program.pristine)
        spoiler = program.quick_failure()
        if spoiler:
            sys.exit(f"mutants: the {kind} program as it is fails {spoiler}")

    counts = {"killed": 0, "survived": 0, "equivalent": 0,
              "does not compile": 0, "skipped": 0}
    started = time.monotonic()
    as_root = os.geteuid() == 0
    for mutant in mutants:
        if "root" in mutant and not as_root:
            counts["skipped"] += 1
            print(f"skipped   #{mutant['number']} {mutant['file']}: "
                  f"{mutant['fault']}: needs root: {mutant['root']}",
                  flush=True)
            continue
        program = programs[mutant["kind"]]
        planted = copy / mutant["file"]
        original = planted.read_text()
        planted.write_text(original.replace(mutant["find"],
                                            mutant["replace"]))
        try:
            if run(program.build).returncode != 0:
                verdict, by = "does not compile", ""
            elif filecmp.cmp(program.built, program.pristine, shallow=False):
                verdict, by = "equivalent", " (the same program)"
            else:
                found = program.killer()
                verdict, by = ("killed", f" by {found}") if found else (
                    "survived", "")
        finally:
            planted.write_text(original)
        counts[verdict] += 1
        print(f"{verdict:<9} #{mutant['number']} {mutant['file']}: "
              f"{mutant['fault']}{by}", flush=True)

    print(f"mutants: {len(mutants)}, {counts['killed']} killed, "
          f"{counts['survived']} survived, {counts['equivalent']} "
          f"equivalent, {counts['does not compile']} not compiled, "
          f"{counts['skipped']} skipped, "
          f"in {time.monotonic() - started:.0f} s")
    return counts


if __name__ == "__main__":
    main()
