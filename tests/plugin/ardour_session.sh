#!/usr/bin/env bash
# The installed plug-in in Ardour, as a user meets it: scripts/install into
# a fresh home, Ardour's VST3 scan, then ardour7-lua on the Dummy backend
# (ardour_session.lua): both formats are listed; the VST3 on a mono track
# plays its default preset, then the factory preset "Plexi Crunch" put into
# its state; the session saved and loaded again gives the same plug-in
# state, byte for byte, and plays the same; nothing logs an error.
#   ardour_session.sh <repository> <build folder>
# Exit 77 (skipped) when Ardour 7 is missing (Debian package ardour).
set -u
repo=$(realpath "$1") build=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua > /dev/null || [ ! -x "$scanner" ]; then
  echo "skip: Ardour 7 is not installed (Debian package ardour)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_DOCUMENTS_DIR
mkdir -p "$HOME"
failures=0
check() {
  if eval "$1"; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}
lua() {
  timeout -k 5 120 ardour7-lua "$here/ardour_session.lua" "$@" >> "$work/ardour.log" 2>&1
}
state() {
  python3 "$here/ardour_session.py" "$@"
}
session="$work/session"
takes="$session/interchange/session/audiofiles"
take_rms() {
  state measure "$takes/Take$1_Capture-1%L.wav" "$takes/Take$1_Capture-1%R.wav" | tee "$work/take$1"
}
louder_than() { # take, dBFS: both channels finite and above
  awk -v floor="$2" '$2 != "finite" || $4 <= floor { bad = 1 } END { exit bad }' "$work/take$1"
}

"$repo/scripts/install" "$build" > "$work/install.log" 2>&1
check '[ $? -eq 0 ]' "scripts/install into a fresh home"
# Ardour stamps its scan cache with whole seconds and takes a cache older
# than the module as stale: a scan in the second of the install would leave
# the VST3 unlisted.
sleep 1
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout -k 5 120 "$scanner" -q "$HOME/.vst3/Lumora.vst3" >> "$work/ardour.log" 2>&1

lua create "$session"
check 'grep -q "^listed.*type 7" "$work/ardour.log" && grep -q "^listed.*type 2" "$work/ardour.log"' \
      "Ardour lists the VST3 and the LV2"
check 'grep -q "^track Guitar 1 in" "$work/ardour.log"' "$(grep -a "^track Guitar" "$work/ardour.log")"

lua play "$session"
take_rms 1
check 'louder_than 1 -50' "the default preset plays on the mono track ($(state show "$session/lumora.ardour"))"

preset=$(grep -l '"name" : "Plexi Crunch"' "$repo"/resources/FactoryPresets/*/*/meta.json | head -1)
state load "$session/lumora.ardour" "$(dirname "$preset")/data.json"
lua play "$session"
take_rms 2
loaded=$(state show "$session/lumora.ardour")
check 'louder_than 2 -50 && [[ "$loaded" == *lumora.classic.plexi* ]]' \
      "the factory preset Plexi Crunch, loaded through the plug-in's state, plays ($loaded)"
state chunk "$session/lumora.ardour" > "$work/state2"

lua play "$session"
take_rms 3
state chunk "$session/lumora.ardour" > "$work/state3"
check 'cmp -s "$work/state2" "$work/state3"' "the session loaded again saves the same plug-in state, byte for byte"
check 'louder_than 3 -50 && awk "NR==FNR { a[FNR] = \$4; next } { d = \$4 - a[FNR]; if (d > 1 || d < -1) bad = 1 } END { exit bad }" "$work/take2" "$work/take3"' \
      "and plays the same (within 1 dB of the first load)"

# Without its gear lists, for one, the plug-in still passes its input but
# logs "no amp found in preset" for every preset it loads.
check '! grep -a -q "^\[ERROR\]" "$work/ardour.log"' "the plug-in logged no error"
echo "WARN and ERROR lines of the plug-in over the whole run:"
grep -a -E "^\[(WARN |ERROR)\]" "$work/ardour.log" | sed "s|$HOME|~|g" | sort | uniq -c
if [ "$failures" -ne 0 ]; then
  tail -40 "$work/ardour.log"
  exit 1
fi
