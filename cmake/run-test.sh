#!/bin/sh
# Test launcher. Usage: run-test.sh native|wine <build dir> <program> [args...]
# Gives the test process a private HOME, TMPDIR and XDG folders under the build tree, puts the
# stub session commands first in PATH, and for "wine" runs the program in the build's private
# prefix (no Z: drive; Y: is the build tree) with C:\ as its working folder.
# A native test's HOME, TMPDIR and XDG data and configuration folders lie more than 150
# characters deep however short the build tree's path is, so that a path cut to some fixed
# length fails on every machine, not only in a deep clone. The runtime folder stays short: it is
# where sockets go, and their addresses are short by nature.
set -u
mode=$1
build=$(cd "$2" && pwd) || exit 1
shift 2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$build/test-tmp"
home=$(mktemp -d "$build/test-tmp/run.XXXXXX") || exit 1
deep="$home/deep"
while [ ${#deep} -le 150 ]; do deep="$deep/a-folder-name-of-some-length"; done
mkdir -p "$deep/tmp" "$deep/.config" "$deep/.local/share" "$deep/.cache" "$deep/xdg-config" "$home/run"
chmod 700 "$home/run"
export HOME="$deep"
export XDG_CONFIG_HOME="$deep/.config" XDG_DATA_HOME="$deep/.local/share" XDG_CACHE_HOME="$deep/.cache"
export XDG_CONFIG_DIRS="$deep/xdg-config" XDG_DATA_DIRS="$deep/share" XDG_RUNTIME_DIR="$home/run"
export PATH="$here/stubs:$PATH"
export OBLIVAR_STUB_LOG="$build/session-stubs.log"

# end_guard <pid> <output file>: ends the Wine process pid when it still runs $end_grace seconds
# after GoogleTest's closing line reached its output: a test process that outlives its tests so
# long waits on Wine, not on a test. Leaves <output file>.ended behind when it had to.
end_grace=30
end_guard() {
  ticks=-1
  while kill -0 "$1" 2>/dev/null; do
    if [ $ticks -lt 0 ]; then
      grep -q '^\[==========\] .* ran\.' "$2" && ticks=$((end_grace * 5))
    elif [ $ticks -eq 0 ]; then
      echo "run-test.sh: the program still ran $end_grace s after its tests ended; ended by the launcher" >&2
      : >"$2.ended"
      kill -KILL "$1"
      return
    else
      ticks=$((ticks - 1))
    fi
    sleep 0.2
  done
}

case "$mode" in
  native)
    export TMPDIR="$deep/tmp" TMP="$deep/tmp" TEMP="$deep/tmp"
    "$@"
    rc=$?
    ;;
  wine)
    # Wine keeps its server socket under TMPDIR: leave it alone so every test reaches the one
    # persistent server. Windows programs take their temporary folder from the prefix anyway.
    "$here/wine-prefix.sh" "$build" || { rm -rf --one-file-system "$home"; exit 1; }
    export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The working folder is the prefix's C:\, so a relative path stays inside the prefix too.
    cd "$WINEPREFIX/drive_c" || { rm -rf --one-file-system "$home"; exit 1; }
    # Wine's own helpers that a program starts (its server, its services, the desktop's
    # explorer.exe, a console's conhost.exe) inherit the program's output and may outlive it by
    # minutes, and CTest waits until nothing holds a test's output open. So the program writes
    # into a file, which tail passes on while the program runs and leaves when it ends.
    # Under heavy load Wine now and then fails to start a program at all: it exits at once,
    # non-zero, and nothing of the program ran. A test program always prints when it runs, so
    # only a start that printed nothing is tried again; any real failure still shows.
    out="$home/wine-output"
    tries=0
    while :; do
      tries=$((tries + 1))
      : >"$out"
      /usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null &
      pid=$!
      end_guard "$pid" "$out" &
      guard=$!
      tail -n +1 -s 0.1 -f --pid="$pid" "$out"
      wait "$pid"
      rc=$?
      wait "$guard"
      if [ -e "$out.ended" ]; then
        # Its tests ended, the process didn't: their own verdict stands.
        if grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then rc=0; else rc=1; fi
        rm -f "$out.ended"
      fi
      [ "$rc" -ne 0 ] && [ ! -s "$out" ] && [ $tries -lt 3 ] || break
      echo "run-test.sh: Wine did not start the program (exit code $rc); trying again" >&2
    done
    ;;
  *)
    echo "run-test.sh: unknown mode $mode" >&2
    rc=2
    ;;
esac
rm -rf --one-file-system "$home"
exit $rc
