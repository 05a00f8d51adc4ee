#!/usr/bin/env bash
# Usage: tests/fresh_root.sh RELEASE COMMAND
#
# Makes a minimal root of the Debian release RELEASE (bookworm, trixie, or
# any other that debootstrap knows) in a fresh folder, clones this checkout
# (what it has committed) into it, and runs COMMAND there with bash, as
# root, in the clone, with no
# input: a machine that holds nothing but Debian's minimal base and what
# COMMAND installs. apt-get answers yes by itself there, so that a README's
# `apt-get install` runs as written. COMMAND's output is this script's
# output; everything else goes to the error stream. The status is
# COMMAND's, or 1 if the root could not be made.
#
# Needs root, git and debootstrap. The mirror is FIX_NPCS_MIRROR where it
# is set (on a Linux without apt), or else the one this machine's apt
# sources name. TMPDIR, /var/tmp by default, holds the root. Only
# /proc, /sys and /dev are mounted in the root; on every way out, a
# failure or an interrupt included, every process left in the root is
# killed, everything mounted under it is unmounted, and it is removed.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 RELEASE COMMAND" >&2
  exit 2
fi
release=$1
command=$2
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)

# The first Debian archive of this machine's apt sources, in either of
# apt's formats, less the security archive, which holds no full release.
mirror_of_this_machine() {
  local files=()
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && files+=("$file")
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  awk '
    # One-line format: deb [options] URI SUITE COMPONENT...
    /^[ \t]*deb[ \t]/ {
      for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) break
      if ($(i + 1) !~ /-security$/) { print $i; exit }
    }
    # deb822 format: stanzas of Types, URIs and Suites, apart by blank lines.
    /^[ \t]*$/ { types = uris = suites = "" }
    /^Types:/ { types = $0 }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { suites = $0 }
    types ~ /[ \t]deb([ \t]|$)/ && uris != "" && suites != "" && suites !~ /-security/ {
      print uris; exit
    }
  ' "${files[@]}"
}

mirror=${FIX_NPCS_MIRROR:-$(mirror_of_this_machine)}
if [ -z "$mirror" ]; then
  echo "$0: this machine's apt sources name no Debian archive; set FIX_NPCS_MIRROR to one" >&2
  exit 1
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/fix_npcs-$release.XXXXXX")
# The root's / as a real system's is, open to every user (mktemp makes it
# root's alone): the suite runs programs as nobody.
chmod 755 "$root"

# Every mount point under the root, deepest first, from the kernel's own
# table (octal escapes decoded), so that what COMMAND mounted and left is
# found too.
mounts_under_root() {
  awk -v root="$root" '
    function decode(path,   out, i) {
      out = ""
      for (i = 1; i <= length(path); i++) {
        if (substr(path, i, 1) == "\\" && substr(path, i + 1, 3) ~ /^[0-7][0-7][0-7]$/) {
          out = out sprintf("%c", (substr(path, i + 1, 1) * 64) + (substr(path, i + 2, 1) * 8) + substr(path, i + 3, 1))
          i += 3
        } else {
          out = out substr(path, i, 1)
        }
      }
      return out
    }
    { path = decode($5) }
    path == root || index(path, root "/") == 1 { print length(path) "\t" path }
  ' /proc/self/mountinfo | sort -rn | cut -f2-
}

# Kills every process whose root directory is in the root (wineserver,
# say, or a test's child still running), so that nothing holds a mount.
kill_processes_in_root() {
  local link pid found
  for attempt in 1 2 3 4 5; do
    found=0
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      case "$(readlink "$link" 2>/dev/null)" in
        "$root" | "$root"/*) kill -KILL "$pid" 2>/dev/null && found=1 ;;
      esac
    done
    [ "$found" -eq 1 ] || return 0
    sleep 1
  done
}

clean_up() {
  local status=$? mount_point
  trap - EXIT
  trap '' INT TERM HUP
  kill_processes_in_root
  while IFS= read -r mount_point; do
    umount "$mount_point" 2>/dev/null || umount --lazy "$mount_point" || status=1
  done < <(mounts_under_root)
  if [ -n "$(mounts_under_root)" ]; then
    echo "$0: still mounted under $root; it is left in place" >&2
    exit 1
  fi
  # --one-file-system: should a mount appear after the check, nothing
  # beyond it is touched.
  rm -rf --one-file-system "$root" || status=1
  echo "== the Debian $release root: status $status after $SECONDS s" >&2
  exit "$status"
}
trap clean_up EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

echo "== a fresh Debian $release root, from $mirror" >&2
debootstrap --variant=minbase "$release" "$root" "$mirror" >&2
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/etc/apt/apt.conf.d/90fresh-root" <<'EOF'
APT::Get::Assume-Yes "true";
EOF
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
git clone --quiet "$checkout" "$root/root/fix_npcs"

echo "== in the root: $command" >&2
# In the background, so that a signal reaches this script's traps at once
# rather than once COMMAND ends; the clean-up kills what it left.
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${CI:+CI=$CI} \
  ${CMAKE_BUILD_PARALLEL_LEVEL:+CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL} \
  /bin/bash -c "cd /root/fix_npcs && $command" </dev/null &
wait $!
