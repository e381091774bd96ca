#!/usr/bin/env bash
# The Standalone as a Linux musician starts it, on an X display (run it
# under xvfb-run) with a dummy JACK server running:
# - it plays through JACK (its ports appear on the server);
# - SIGTERM, then SIGINT at the next start, end it cleanly, its settings
#   saved;
# - started again, it saves the same state byte for byte: the window size
#   and the preset id come back exactly.
#   standalone_session.sh <Standalone binary>
# Exit 77 (skipped) when jackd is missing.
set -u
standalone=$(realpath "$1")
for tool in jackd jack_wait jack_lsp; do
  if ! command -v "$tool" > /dev/null; then
    echo "skip: $tool is not installed (Debian package jackd2)"
    exit 77
  fi
done
work=$(mktemp -d)
export JACK_DEFAULT_SERVER="lumora-test-$$" JACK_NO_AUDIO_RESERVATION=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/data"
export XDG_STATE_HOME="$work/home/state" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME"
settings="$HOME/.config/Lumora.settings"
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
standalone_pid=
finish() {
  [ -n "$standalone_pid" ] && kill -KILL "$standalone_pid" 2> /dev/null
  kill "$jackd_pid" 2> /dev/null
  wait "$jackd_pid" 2> /dev/null
  rm -rf "$work"
}
trap finish EXIT
failures=0
check() {
  if [ "$1" -eq 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}
if ! jack_wait -w -t 10 > /dev/null 2>&1; then
  echo "FAIL the dummy JACK server did not start"
  exit 1
fi

# One run: start, wait for its JACK ports, end it with the signal given.
run() {
  local signal=$1
  "$standalone" > "$work/standalone.out" 2>&1 &
  standalone_pid=$!
  local ports=
  for _ in $(seq 1 100); do
    ports=$(jack_lsp 2> /dev/null | grep -c '^Lumora:')
    [ "$ports" -ge 4 ] && break
    sleep 0.1
  done
  check $([ "$ports" -ge 4 ]; echo $?) "started with $signal to come: plays through JACK ($ports ports)"
  sleep 2
  kill "-$signal" "$standalone_pid"
  local status=
  for _ in $(seq 1 100); do
    kill -0 "$standalone_pid" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$standalone_pid" 2> /dev/null; then
    check 1 "$signal ends it"
    return
  fi
  wait "$standalone_pid"
  status=$?
  standalone_pid=
  check "$status" "$signal ends it cleanly (status $status)"
}

state() {
  grep -o 'name="filterState" val="[^"]*"' "$settings" 2> /dev/null
}

run TERM
first=$(state)
check $([ -n "$first" ]; echo $?) "SIGTERM saved the plug-in's state in $settings"
run INT
second=$(state)
check $([ -n "$second" ] && [ "$first" = "$second" ]; echo $?) \
  "started again and ended with SIGINT, it saved the same state byte for byte"
[ "$failures" -eq 0 ]
