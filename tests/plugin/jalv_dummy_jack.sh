#!/usr/bin/env bash
# jalv runs the built LV2 plug-in for a few seconds on a dummy JACK server
# of its own (no sound card, no real-time rights needed) and exits cleanly.
#   jalv_dummy_jack.sh <folder holding Lumora.lv2> <uri>
# Exit 77 (skipped) when jackd or jalv is missing.
set -u
lv2_folder=$(realpath "$1") uri=$2
for tool in jackd jack_wait jalv; do
  if ! command -v "$tool" > /dev/null; then
    echo "skip: $tool is not installed (Debian packages jackd2, jalv)"
    exit 77
  fi
done
work=$(mktemp -d)
# A server name of our own, so tests running at once never share one.
export JACK_DEFAULT_SERVER="lumora-test-$$" JACK_NO_AUDIO_RESERVATION=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/data"
export XDG_STATE_HOME="$work/home/state" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME"
jackd --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
finish() {
  kill "$jackd_pid" 2> /dev/null
  wait "$jackd_pid" 2> /dev/null
  rm -rf "$work"
}
trap finish EXIT
if ! jack_wait -w -t 10 > /dev/null 2>&1; then
  echo "FAIL the dummy JACK server did not start"
  cat "$work/jackd.log"
  exit 1
fi
# jalv reads commands on its standard input: "quit" after three seconds.
(sleep 3; echo quit) | LV2_PATH="$lv2_folder" timeout -k 5 60 jalv -n lumora-test "$uri" > "$work/jalv.out" 2> "$work/jalv.err"
status=$?
cat "$work/jalv.out"
if [ "$status" -ne 0 ] || ! grep -q "^Block length:" "$work/jalv.out"; then
  echo "FAIL jalv ended with status $status"
  cat "$work/jalv.err"
  exit 1
fi
echo "ok   jalv ran the plug-in on a dummy JACK server and exited cleanly"
