#!/usr/bin/env python3
"""Times a full scan by fix_npcs beside the tools that do the same reading.

For each size, makes a page-cached target of random bytes that holds no
record, so that every run reads the whole file and changes nothing. Then,
for each yardstick, runs fix_npcs and the yardstick alternately on it, many
pairs, and prints the median of the per-pair time ratios fix_npcs /
yardstick. The yardsticks:

- a bare read loop (bench/read_loop.cc): the program's open, read and
  piece size, nothing compared: the cost of the data alone;
- `cat KARV.exe > /dev/null`;
- ripgrep and `grep -P`, each counting the record as a byte pattern, when
  installed;

and it times the one-read-per-block loop of bench/literal_loop.cc against
cat, to show what reading in large pieces gains. It also gives the peak
resident memory of fix_npcs.

Then the applied path: a target that holds the record in its last block,
so that the run reads all of it before it writes the record and waits for
the disk, paired with a run on a target of the same size without the
record. Before each applied run, untimed, the record is put back and
synced, so that every run starts from the same clean file. The difference
is what writing the record and making it durable costs on the disk that
holds the system's temporary folder.

With --musl, it last times the program built with musl, as the Linux
release ships it, beside PROGRAM, built with the system's C library, in
pairs on the same targets, and gives the peak memory of both.

It never fails on a timing.

usage: bench.py PROGRAM READ_LOOP LITERAL_LOOP [--musl MUSL_PROGRAM] [--quick]
"""

import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
# (label, size, pairs per yardstick, pairs for the literal loop)
FULL = [("2 MiB", 2 * MIB, 400, 100), ("1 GiB", 1024 * MIB, 40, 5)]
QUICK = [("2 MiB", 2 * MIB, 20, 5), ("16 MiB", 16 * MIB, 5, 2)]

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


def timed(command, folder, env=None):
    """Runs command in folder with its output captured; returns (seconds,
    the completed process)."""
    start = time.perf_counter()
    done = subprocess.run(command, cwd=folder, stdout=subprocess.PIPE,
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


def yardstick(command, env=None, no_match_status=0):
    """A run of a yardstick, which must end with no_match_status."""
    def run(folder):
        seconds, done = timed(command, folder, env)
        if done.returncode != no_match_status:
            sys.exit(f"{command[0]} ended with {done.returncode}")
        return seconds
    return run


def cat(folder):
    # The shell's `cat KARV.exe > /dev/null`, without the shell.
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(["cat", "KARV.exe"], cwd=folder, stdout=null,
                       check=True)
        return time.perf_counter() - start


def median_ratio(first, second, folder, pairs):
    """Median over pairs of time(first) / time(second), run alternately;
    and the times of first and of second."""
    ratios, first_times, second_times = [], [], []
    for _ in range(pairs):
        first_times.append(first(folder))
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


def yardsticks(read_loop):
    """(name, run) of every yardstick at hand; names the ones absent."""
    found = [("bare read", yardstick([read_loop])), ("cat", cat)]
    ripgrep = shutil.which("rg")
    if ripgrep:
        found.append(("rg", yardstick(
            [ripgrep, "-c", "-a", "--no-mmap", RECORD, "KARV.exe"],
            no_match_status=1)))
    else:
        print("ripgrep (rg): not installed, not measured")
    grep = shutil.which("grep")
    probe = subprocess.run([grep, "-P", "x", os.devnull], env=BYTE_LOCALE,
                           stderr=subprocess.DEVNULL, check=False) \
        if grep else None
    if probe is not None and probe.returncode == 1:
        found.append(("grep -P", yardstick(
            [grep, "-c", "-a", "-P", GREP_RECORD, "KARV.exe"],
            env=BYTE_LOCALE, no_match_status=1)))
    else:
        print("grep -P: not installed, not measured")
    return found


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


def musl_against_system_library(musl_path, program_path, scratch, sizes):
    """Prints the table of the musl program beside the system's."""
    musl = patcher([musl_path])
    system = patcher([program_path])
    print()
    print("The program built with musl beside the same program built with "
          "the system's C library, on targets without the record:")
    print()
    print("| target | pairs | musl median | system's median | "
          "musl / system's | musl peak RSS | system's peak RSS |")
    print("|---" * 7 + "|")
    for label, size, pairs, _ in sizes:
        folder = os.path.join(scratch, "game")
        os.mkdir(folder)
        make_target(folder, size)
        ratio, musl_times, system_times = median_ratio(musl, system, folder,
                                                       pairs)
        musl_peak = peak_resident_kib([musl_path], folder)
        system_peak = peak_resident_kib([program_path], folder)
        print(f"| {label} | {pairs} | "
              f"{statistics.median(musl_times) * 1000:.2f} ms | "
              f"{statistics.median(system_times) * 1000:.2f} ms | "
              f"{ratio:.2f}x | {musl_peak / 1024:.1f} MiB | "
              f"{system_peak / 1024:.1f} MiB |", flush=True)
        shutil.rmtree(folder)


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
    args = [a for a in sys.argv[1:] if a != "--quick"]
    musl_path = None
    if "--musl" in args:
        at = args.index("--musl")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        musl_path = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if len(args) != 3 or any(a.startswith("-") for a in args):
        sys.exit(__doc__)
    program_path, read_loop, literal_loop = map(os.path.abspath, args)
    program = patcher([program_path])
    quick = "--quick" in sys.argv[1:]
    sizes = QUICK if quick else FULL

    print(f"Machine: {cpu_name()}, {os.cpu_count()} cores, "
          f"{platform.system()} {platform.release()}")
    with tempfile.TemporaryDirectory(prefix="fix_npcs_bench.") as scratch:
        literal = patcher([literal_loop])
        measured = yardsticks(read_loop)
        print("Each ratio is the median over pairs of (fix_npcs time) / "
              "(yardstick time), the two run one after the other on the "
              "same page-cached file.")
        print()
        names = [name for name, _ in measured]
        print("| target | pairs | fix_npcs median | bare read median | "
              + " | ".join(f"fix_npcs / {name}" for name in names)
              + " | fix_npcs peak RSS | one read per block / cat |")
        print("|---" * (len(names) + 6) + "|")
        for label, size, pairs, literal_pairs in sizes:
            folder = os.path.join(scratch, "game")
            os.mkdir(folder)
            make_target(folder, size)
            cells, seconds, bare_read = [], [], []
            for name, run in measured:
                ratio, times, theirs = median_ratio(program, run, folder,
                                                    pairs)
                cells.append(f"{ratio:.2f}x")
                seconds += times
                if name == "bare read":
                    bare_read = theirs
            peak = peak_resident_kib([program_path], folder)
            literal_ratio, _, _ = median_ratio(literal, cat, folder,
                                               literal_pairs)
            print(f"| {label} | {pairs} | "
                  f"{statistics.median(seconds) * 1000:.2f} ms | "
                  f"{statistics.median(bare_read) * 1000:.2f} ms | "
                  + " | ".join(cells)
                  + f" | {peak / 1024:.1f} MiB | {literal_ratio:.1f}x |",
                  flush=True)
            shutil.rmtree(folder)
        applied_against_not_found(program_path, scratch,
                                  APPLIED_QUICK if quick else APPLIED_FULL)
        if musl_path:
            musl_against_system_library(musl_path, program_path, scratch,
                                        sizes)


if __name__ == "__main__":
    main()
