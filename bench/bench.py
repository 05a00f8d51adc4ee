#!/usr/bin/env python3
"""Times whole runs of fix_npcs against the floor, the fastest bare read of
the same file.

For each size, makes a page-cached target of random bytes that holds no
record, so that every run reads the whole file and changes nothing. For
each C library's programs (--programs; the musl program first, as the
Linux release ships it, then the system's), it first finds the floor: it
runs the bare read loop (bench/read_loop.cc: the program's own open and
read, nothing compared) at every piece size it was built with, in turns,
and takes the one with the lowest median time. Then it runs fix_npcs and
each yardstick alternately on the target, many pairs, and prints the
median of the per-pair time ratios:

- fix_npcs / floor, and a program that does nothing / floor, which shows
  what starting a process costs;
- fix_npcs / `cat KARV.exe > /dev/null`;
- for the first programs, fix_npcs / ripgrep and / `grep -P`, each
  counting the record as a byte pattern, when installed;
- for each --baseline, fix_npcs (the first programs') / that build of
  the program, an earlier version's, say, in pairs;

and the peak resident memory of fix_npcs and of the program that does
nothing. It times the one-read-per-block loop of bench/literal_loop.cc
against cat, to show what reading in pieces gains.

Then, run as root, from a cold page cache: the first fix_npcs against its
floor's read loop and against cat at two sizes, the cache dropped before
every run. Without root it says that it skipped this, and why.

Then the applied path: a target that holds the record in its last block,
so that the run reads all of it before it writes the record and waits for
the disk, paired with a run on a target of the same size without the
record. Before each applied run, untimed, the record is put back and
synced, so that every run starts from the same clean file. The difference
is what writing the record and making it durable costs on the disk that
holds the system's temporary folder.

It never fails on a timing.

usage: bench.py --programs LIBRARY PROGRAM DO_NOTHING READ_LOOP_KIB...
                [--programs ...] --literal-loop LITERAL_LOOP
                [--baseline NAME=PROGRAM ...] [--quick]
Each READ_LOOP_KIB is a read loop's path, ending in its piece size in KiB
(read_loop_64). Each baseline's column is headed by its NAME (1.4.0).
"""

import argparse
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
# (label, size, pairs for each yardstick, rounds of every read loop to find
# the floor)
FULL = [("2 MiB", 2 * MIB, 400, 40), ("8 MiB", 8 * MIB, 200, 20),
        ("32 MiB", 32 * MIB, 100, 10), ("128 MiB", 128 * MIB, 80, 6),
        ("1 GiB", 1024 * MIB, 40, 4)]
QUICK = [("2 MiB", 2 * MIB, 20, 3), ("16 MiB", 16 * MIB, 5, 2)]

# (label, size, pairs) of the runs from a cold page cache; sizes that the
# table against the floor measures too.
COLD_FULL = [("8 MiB", 8 * MIB, 20), ("128 MiB", 128 * MIB, 10)]
COLD_QUICK = [("2 MiB", 2 * MIB, 1)]

# (label, size, pairs) of the one-read-per-block loop against cat.
LITERAL_FULL = [("2 MiB", 2 * MIB, 40), ("32 MiB", 32 * MIB, 5)]
LITERAL_QUICK = [("2 MiB", 2 * MIB, 3)]

# (label, size, pairs) of the applied path against the no-record path.
APPLIED_FULL = [("2 MiB", 2 * MIB, 200), ("64 MiB", 64 * MIB, 40)]
APPLIED_QUICK = [("2 MiB", 2 * MIB, 10), ("64 MiB", 64 * MIB, 3)]

# The program's old_bytes (src/patch.cc); the suite fails when they differ.
OLD_RECORD = bytes([0x00, 0x02, 0x01, 0x01, 0x01, 0x83, 0x01, 0x84])

# The record as a pattern of bytes, \xHH for each; ripgrep's (?-u) makes
# them bytes, not Unicode characters.
GREP_RECORD = "".join(f"\\x{byte:02x}" for byte in OLD_RECORD)
RECORD = "(?-u)" + GREP_RECORD
# grep -P reads bytes, not UTF-8, only in the C locale.
BYTE_LOCALE = dict(os.environ, LC_ALL="C")

DROP_CACHES = "/proc/sys/vm/drop_caches"


def make_target(folder, size):
    path = os.path.join(folder, "KARV.exe")
    # Random bytes from a fixed seed: the same target every time, and a
    # record among them as unlikely as one in 2**64 per block.
    generator = random.Random(8)
    whole, rest = divmod(size, MIB)
    with open(path, "wb") as out:
        for _ in range(whole):
            out.write(generator.randbytes(MIB))
        out.write(generator.randbytes(rest))
    with open(path, "rb") as target:  # into the page cache
        while target.read(MIB):
            pass
    return path


def put_record(path, offset):
    """Writes the unpatched record at offset and syncs it."""
    with open(path, "r+b") as target:
        target.seek(offset)
        target.write(OLD_RECORD)
        target.flush()
        os.fsync(target.fileno())


def timed(command, folder, env=None, output=subprocess.PIPE):
    """Runs command in folder; returns (seconds, the completed process)."""
    start = time.perf_counter()
    done = subprocess.run(command, cwd=folder, stdout=output,
                          stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          env=env, check=False)
    seconds = time.perf_counter() - start
    return seconds, done


# What a run of fix_npcs or the literal loop says: one of these.
FOUND_NOTHING = (b"Unable to patch", b"not found")
APPLIED = (b"Pacth applied",)


def patcher(command, said=FOUND_NOTHING):
    """A run of fix_npcs or the literal loop, which must exit with 0 and say
    one of `said`: by default, that it found nothing."""
    def run(folder):
        seconds, done = timed(command, folder)
        if done.returncode != 0 or not any(s in done.stdout for s in said):
            sys.exit(f"{command[0]} said {done.stdout!r}, none of {said!r}")
        return seconds
    return run


def yardstick(command, env=None, status=0):
    """A run of a yardstick, which must end with `status`."""
    def run(folder):
        seconds, done = timed(command, folder, env)
        if done.returncode != status:
            sys.exit(f"{command[0]} ended with {done.returncode}")
        return seconds
    return run


def cat(folder):
    # The shell's `cat KARV.exe > /dev/null`, without the shell.
    with open(os.devnull, "wb") as null:
        seconds, done = timed(["cat", "KARV.exe"], folder, output=null)
    if done.returncode != 0:
        sys.exit(f"cat ended with {done.returncode}")
    return seconds


def median_ratio(first, second, folder, pairs, before=None):
    """Median over pairs of time(first) / time(second), run alternately,
    `before` called ahead of each run; and the times of first and of
    second."""
    ratios, first_times, second_times = [], [], []
    for _ in range(pairs):
        if before:
            before()
        first_times.append(first(folder))
        if before:
            before()
        second_times.append(second(folder))
        ratios.append(first_times[-1] / second_times[-1])
    return statistics.median(ratios), first_times, second_times


def peak_resident_kib(command, folder):
    # Measured by /usr/bin/time, a small program of its own: the peak that
    # the kernel reports for a child of this Python would include the
    # interpreter it was forked from.
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"]
                       + command, cwd=folder, stdout=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1])


def piece_kib(read_loop):
    """The piece size in KiB that a read loop's name ends in."""
    found = re.search(r"(\d+)$", os.path.basename(read_loop))
    if not found:
        sys.exit(f"{read_loop}: its name does not end in its piece size")
    return int(found.group(1))


def floor_of(read_loops, folder, rounds):
    """The read loop with the lowest median time on the target in folder,
    every loop run once in each of `rounds` turns: (its path, its
    median)."""
    times = {loop: [] for loop in read_loops}
    for _ in range(rounds):
        for loop in read_loops:
            times[loop].append(yardstick([loop])(folder))
    medians = {loop: statistics.median(t) for loop, t in times.items()}
    fastest = min(medians, key=medians.get)
    return fastest, medians[fastest]


def text_searches():
    """(name, run) of ripgrep and grep -P, where installed."""
    found = []
    ripgrep = shutil.which("rg")
    if ripgrep:
        found.append(("rg", yardstick(
            [ripgrep, "-c", "-a", "--no-mmap", RECORD, "KARV.exe"],
            status=1)))
    else:
        print("ripgrep (rg): not installed, not measured")
    grep = shutil.which("grep")
    probe = subprocess.run([grep, "-P", "x", os.devnull], env=BYTE_LOCALE,
                           stderr=subprocess.DEVNULL, check=False) \
        if grep else None
    if probe is not None and probe.returncode == 1:
        found.append(("grep -P", yardstick(
            [grep, "-c", "-a", "-P", GREP_RECORD, "KARV.exe"],
            env=BYTE_LOCALE, status=1)))
    else:
        print("grep -P: not installed, not measured")
    return found


def against_the_floor(programs, first, baselines, scratch, sizes):
    """Prints the table of one C library's programs against the floor;
    returns each size's floor read loop."""
    library, program_path, do_nothing, read_loops = programs
    program = patcher([program_path])
    idle = yardstick([do_nothing])
    others = [("cat", cat)] + (text_searches() if first else [])
    if first:
        others += [(name, patcher([path])) for name, path in baselines]
    print()
    print(f"fix_npcs built with {library}, against the floor, the fastest "
          f"read loop of {', '.join(str(piece_kib(l)) for l in read_loops)}"
          " KiB pieces on each target:")
    print()
    print("| target | pairs | floor | floor median | fix_npcs median | "
          "fix_npcs / floor | do nothing / floor | "
          + " | ".join(f"fix_npcs / {name}" for name, _ in others)
          + " | fix_npcs peak RSS | do nothing peak RSS |")
    print("|---" * (len(others) + 9) + "|")
    floors = {}
    for label, size, pairs, rounds in sizes:
        folder = os.path.join(scratch, "game")
        os.mkdir(folder)
        make_target(folder, size)
        floor_loop, _ = floor_of(read_loops, folder, rounds)
        floors[label] = floor_loop
        floor = yardstick([floor_loop])
        ratio, times, floor_times = median_ratio(program, floor, folder,
                                                 pairs)
        idle_ratio, _, more_floor_times = median_ratio(idle, floor, folder,
                                                       pairs)
        cells = []
        for _, run in others:
            other_ratio, more_times, _ = median_ratio(program, run, folder,
                                                      pairs)
            times += more_times
            cells.append(f"{other_ratio:.2f}x")
        peak = peak_resident_kib([program_path], folder)
        idle_peak = peak_resident_kib([do_nothing], folder)
        print(f"| {label} | {pairs} | {piece_kib(floor_loop)} KiB | "
              f"{statistics.median(floor_times + more_floor_times) * 1000:.2f}"
              f" ms | {statistics.median(times) * 1000:.2f} ms | "
              f"{ratio:.2f}x | {idle_ratio:.2f}x | " + " | ".join(cells)
              + f" | {peak} KiB | {idle_peak} KiB |", flush=True)
        shutil.rmtree(folder)
    return floors


def why_no_cold_cache():
    """Why the page cache cannot be dropped here; empty when it can."""
    if os.geteuid() != 0:
        return "dropping the page cache needs root"
    if not os.access(DROP_CACHES, os.W_OK):
        return f"{DROP_CACHES} cannot be written here"
    return ""


def drop_page_cache():
    os.sync()
    with open(DROP_CACHES, "w") as drop:
        drop.write("3\n")


def from_a_cold_cache(programs, baselines, scratch, sizes, floors):
    """Prints the table of runs that each start with the page cache
    dropped, or why there is none."""
    library, program_path, _, _ = programs
    print()
    why = why_no_cold_cache()
    if why:
        print(f"From a cold page cache: skipped, since {why}.")
        return
    program = patcher([program_path])
    print(f"From a cold page cache, fix_npcs built with {library}, the cache "
          "dropped before every run:")
    print()
    print("| target | pairs | fix_npcs median | fix_npcs / floor's read loop "
          "| fix_npcs / cat"
          + "".join(f" | fix_npcs / {name}" for name, _ in baselines) + " |")
    print("|---" * (5 + len(baselines)) + "|")
    for label, size, pairs in sizes:
        folder = os.path.join(scratch, "game")
        os.mkdir(folder)
        make_target(folder, size)
        loop = floors[label]  # the warm floor of the same size
        ratio, times, _ = median_ratio(program, yardstick([loop]), folder,
                                       pairs, drop_page_cache)
        cat_ratio, more_times, _ = median_ratio(program, cat, folder, pairs,
                                                drop_page_cache)
        cells = [f"{ratio:.2f}x ({piece_kib(loop)} KiB)", f"{cat_ratio:.2f}x"]
        times += more_times
        for _, path in baselines:
            base_ratio, _, _ = median_ratio(program, patcher([path]),
                                            folder, pairs, drop_page_cache)
            cells.append(f"{base_ratio:.2f}x")
        print(f"| {label} | {pairs} | {statistics.median(times) * 1000:.2f} ms"
              " | " + " | ".join(cells) + " |", flush=True)
        shutil.rmtree(folder)


def literal_against_cat(literal_loop, scratch, sizes):
    """Prints the table of the one-read-per-block loop against cat."""
    literal = patcher([literal_loop])
    print()
    print("The one-read-per-block loop against cat:")
    print()
    print("| target | pairs | one read per block / cat |")
    print("|---" * 3 + "|")
    for label, size, pairs in sizes:
        folder = os.path.join(scratch, "game")
        os.mkdir(folder)
        make_target(folder, size)
        ratio, _, _ = median_ratio(literal, cat, folder, pairs)
        print(f"| {label} | {pairs} | {ratio:.1f}x |", flush=True)
        shutil.rmtree(folder)


def applied_against_not_found(program_path, scratch, sizes):
    """Prints the table of the applied path beside the no-record path."""
    apply_run = patcher([program_path], APPLIED)
    not_found_run = patcher([program_path])
    print()
    print("The applied path, the record in the last block, beside the "
          "no-record path on a target of the same size:")
    print()
    print("| target | pairs | applied median | no record median | "
          "applied / no record | write and sync |")
    print("|---" * 6 + "|")
    for label, size, pairs in sizes:
        with_record = os.path.join(scratch, "with_record")
        without = os.path.join(scratch, "without")
        os.mkdir(with_record)
        os.mkdir(without)
        offset = size - len(OLD_RECORD)
        target = make_target(with_record, size)
        make_target(without, size)
        ratios, applied, not_found = [], [], []
        for _ in range(pairs):
            put_record(target, offset)
            applied.append(apply_run(with_record))
            not_found.append(not_found_run(without))
            ratios.append(applied[-1] / not_found[-1])
        cost = statistics.median(a - n for a, n in zip(applied, not_found))
        print(f"| {label} | {pairs} | "
              f"{statistics.median(applied) * 1000:.2f} ms | "
              f"{statistics.median(not_found) * 1000:.2f} ms | "
              f"{statistics.median(ratios):.2f}x | "
              f"{cost * 1000:.2f} ms |", flush=True)
        shutil.rmtree(with_record)
        shutil.rmtree(without)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


def main():
    parser = argparse.ArgumentParser(usage=__doc__.split("usage: ")[1])
    parser.add_argument("--programs", nargs="+", action="append",
                        required=True)
    parser.add_argument("--literal-loop", required=True)
    parser.add_argument("--baseline", action="append", default=[])
    parser.add_argument("--quick", action="store_true")
    arguments = parser.parse_args()
    libraries = []
    for given in arguments.programs:
        if len(given) < 4:
            sys.exit(__doc__)
        library, program, do_nothing = given[0], *map(os.path.abspath,
                                                       given[1:3])
        read_loops = sorted(map(os.path.abspath, given[3:]), key=piece_kib)
        libraries.append((library, program, do_nothing, read_loops))
    baselines = []
    for given in arguments.baseline:
        name, _, path = given.partition("=")
        if not name or not path:
            sys.exit(f"--baseline {given}: not NAME=PROGRAM")
        baselines.append((name, os.path.abspath(path)))
    quick = arguments.quick

    print(f"Machine: {cpu_name()}, {os.cpu_count()} cores, "
          f"{platform.system()} {platform.release()}")
    print("Each ratio is the median over pairs of (one time) / (the other), "
          "the two run one after the other on the same page-cached file.")
    with tempfile.TemporaryDirectory(prefix="fix_npcs_bench.") as scratch:
        floors = {}
        for index, programs in enumerate(libraries):
            found = against_the_floor(programs, index == 0, baselines,
                                      scratch, QUICK if quick else FULL)
            if index == 0:
                floors = found
        from_a_cold_cache(libraries[0], baselines, scratch,
                          COLD_QUICK if quick else COLD_FULL, floors)
        literal_against_cat(os.path.abspath(arguments.literal_loop), scratch,
                            LITERAL_QUICK if quick else LITERAL_FULL)
        applied_against_not_found(libraries[0][1], scratch,
                                  APPLIED_QUICK if quick else APPLIED_FULL)


if __name__ == "__main__":
    main()
