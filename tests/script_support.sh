# What the shell tests share: counting failed checks, a run captured and one check of its
# status and messages, the end of a script, the tool's Shift_JIS bytes, absolute names, a
# time limit on a run, skips for what a system lacks, and an unprivileged user.
# Each test script sources it first: . "$(dirname "${BASH_SOURCE[0]}")/script_support.sh"

failures=0
checks=0

# fail MESSAGE...: reports a failed check and counts it.
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# capture COMMAND...: runs COMMAND with no standard input and leaves its status in
# $run_status, what it wrote byte for byte in $work/out.raw and $work/err.raw, and the same
# without the carriage returns that text-mode hosts put before line feeds in $work/out and
# $work/err.
capture() {
  "$@" >"$work/out.raw" 2>"$work/err.raw" </dev/null
  run_status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
}

# expect NAME STATUS ERR COMMAND...: one check of a run (through capture): COMMAND ends with
# STATUS and writes exactly ERR to standard error, carriage returns aside. With expected_out
# set, standard output must be exactly that too; with expect_trimmed set, both are compared
# without their final line feeds.
expect() {
  local name=$1 status=$2 err=$3
  shift 3
  checks=$((checks + 1))
  capture "$@"
  local same=1
  if [ -n "${expect_trimmed:-}" ]; then
    [ "$(cat "$work/err")" = "$(printf '%s' "$err")" ] || same=0
    [ -z "${expected_out+set}" ] || [ "$(cat "$work/out")" = "$(printf '%s' "$expected_out")" ] ||
      same=0
  else
    cmp -s "$work/err" <(printf '%s' "$err") || same=0
    [ -z "${expected_out+set}" ] || cmp -s "$work/out" <(printf '%s' "$expected_out") || same=0
  fi
  if [ "$run_status" -ne "$status" ] || [ "$same" -eq 0 ]; then
    fail "$name: status $run_status, expected $status"
    echo "  stdout: $(od -An -c "$work/out" | head -c 400)"
    echo "  stderr: $(od -An -c "$work/err" | head -c 400)"
  fi
}

# in_folder FOLDER COMMAND...: runs the command in FOLDER, leaving the current folder as it is.
in_folder() {
  local folder=$1
  shift
  (cd "$folder" && "$@")
}

# finish SUITE: the end of a script: its counts, then status 1 after a failed check, 77
# (skipped) when a check could not run here, else 0.
finish() {
  if [ "$checks" -gt 0 ]; then
    echo "$1: $checks checks, $failures failures${skipped:+, $skipped skipped}"
  elif [ "$failures" -eq 0 ]; then
    echo "$1: all passed"
  else
    echo "$1: $failures failures"
  fi
  [ "$failures" -eq 0 ] || exit 1
  [ "${skipped:-0}" -eq 0 ] || exit 77
  exit 0
}

# sjis TEXT: the Shift_JIS bytes of a UTF-8 text, as the tool prints it.
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }

# absolute NAME: NAME made absolute from the current folder, for use after a cd.
absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }

# within SECONDS COMMAND...: runs the command, killed if it is still running after SECONDS.
# (The shell watches it itself: a watchdog subshell killed early could run the script's exit
# trap.)
within() {
  local limit=$1 tenths=0
  shift
  "$@" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$tenths" -ge $((limit * 10)) ]; then
      kill -KILL "$pid" 2>/dev/null
      break
    fi
    sleep 0.1 2>/dev/null || sleep 1
    tenths=$((tenths + 1))
  done
  wait "$pid"
}

# need_tools SUITE COMMAND...: exits 77 (skipped), saying which, unless every command is here.
need_tools() {
  local suite=$1 needed
  shift
  for needed in "$@"; do
    if ! command -v "$needed" >/dev/null 2>&1; then
      echo "SKIPPED: $suite: no $needed on this system"
      exit 77
    fi
  done
}

# need_test_locale SUITE: exits 77 (skipped) where the tests' own locales (LOCPATH) lack the
# one LC_ALL names, because it could not be compiled.
need_test_locale() {
  if [ -n "${LOCPATH:-}" ] && [ ! -d "$LOCPATH/${LC_ALL:-}" ]; then
    echo "SKIPPED: $1: the locale ${LC_ALL:-} could not be compiled (see make_locales)"
    exit 77
  fi
}

# The prefix that runs a command as an unprivileged user with no groups: root writes through
# any permission bits, so the checks of what they allow run the tool as this user.
unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# can_run_unprivileged: whether this is root and setpriv can switch to that user here.
can_run_unprivileged() { [ "$(id -u)" -eq 0 ] && "${unprivileged[@]}" true 2>/dev/null; }
