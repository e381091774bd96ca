#!/usr/bin/env bash
# The LV2 bundle's Turtle files: each parses (serdi), they pass the LV2
# schemas installed with the LV2 headers (sord_validate), and lv2info lists
# the plug-in with its class.
#   lv2_turtle.sh <folder holding Lumora.lv2> <uri>
# Exit 77 (skipped) when a tool is missing.
set -u
lv2_folder=$(realpath "$1") uri=$2
for tool in serdi sord_validate lv2info; do
  if ! command -v "$tool" > /dev/null; then
    echo "skip: $tool is not installed (Debian packages serdi, sordi, lilv-utils)"
    exit 77
  fi
done
failures=0
check() {
  if [ "$1" -eq 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); fi
}
for file in "$lv2_folder"/Lumora.lv2/*.ttl; do
  serdi -q -i turtle -o ntriples "file://$file" > /dev/null
  check $? "$(basename "$file") parses"
done
# The schemas: every LV2 bundle of the system folder that holds no binary.
schemas=()
for bundle in /usr/lib/lv2/*.lv2; do
  compgen -G "$bundle/*.so" > /dev/null && continue
  for file in "$bundle"/*.ttl; do schemas+=("file://$file"); done
done
report=$(sord_validate "${schemas[@]}" "$lv2_folder"/Lumora.lv2/*.ttl 2>&1)
echo "$report" | tail -1
echo "$report" | grep -q "^Found 0 errors"
check $? "the Turtle files pass the LV2 schemas"
info=$(LV2_PATH="$lv2_folder:/usr/lib/lv2" lv2info "$uri" 2>&1)
echo "$info" | grep -E "^\s+(Name|Class|Author):"
echo "$info" | grep -qE "^\s+Class:\s+Amplifier Plugin$"
check $? "lv2info lists the plug-in as an amplifier"
! grep -q 'rdfs:label "" ;' "$lv2_folder"/Lumora.lv2/*.ttl
check $? "no preset has an empty label"
[ "$failures" -eq 0 ]
