#!/usr/bin/env python3
"""Authors the gear lists (amplifiers, cabinets, effects) from what the
product has, as plain JSON documents the installer encrypts.

Usage: tools/gear/gen_gear_lists.py [output folder]
(default resources/GearListSources). Writes AmpList.json, CabList.json and
FxList.json, each {"version": "x.y.z", "value": {gear id: entry}}. The build
never runs it; the output is committed. Standard library only, and
deterministic: the lists follow the source files below, keys sorted.

- Amplifiers: every factory amp preset of resources/FactoryLumoraAmps
  (amps.json), by its id; an entry carries nothing (an empty object).
- Cabinets: every row of the cabinet engine that holds a cabinet, read from
  the engine's centre database (src/fxlib/Cab/HDEngineCabSimTables.cpp):
  the id is the row's name, which the cabinet block shows as the text of its
  cabinet parameter and amps.json records as "cabinet"; "dspModule" is the
  registry key of the cabinet block's engine, "value" the cabinet
  parameter's value that selects the row ((row - 1) / 1000, so row 1 is 0).
  Rows played through the unit impulse hold no cabinet and are left out.
- Effects: every key of the effect registry (src/fxlib/Lib/FxRegistryTable.cpp)
  that a user can place in the chain as an effect of its own; the keys below
  are left out, each for its reason. An entry carries nothing.

The three lists share one version; raise it when a list changes.
"""
import json
import os
import re
import sys

VERSION = "1.0.0"
CABINET_MODULE = "DorvelCab"
CABINET_DATABASE = "s_CabCenterDatabase_O_SM57_44"
UNIT_IMPULSE = "HD_BYPASS_Center_44"

# Registry keys that are no effect of the chain's own, with the reason.
NOT_OFFERED = {
    # The fixed top-level chain's blocks and the loudness measurement.
    "AutoGain": "input and output gain of the fixed chain",
    "GuitarModeling": "guitar-modelling block of the fixed chain",
    "GuitarModelingSimple": "guitar-modelling block of the fixed chain",
    "GlobalNoiseGate": "noise-gate block of the fixed chain",
    "GainCompensate": "gain compensation after the chain",
    "WhiteNoiseGenerator": "test signal of the loudness measurement",
    "ComputeLKFS": "loudness meter",
    # Routing of the dual paths.
    "Mixer": "dual-path routing",
    "MixerStereoOut": "dual-path routing",
    "MixerTrueStereo": "dual-path routing",
    "MiddleFxInputRouting": "dual-path routing",
    "MiddleFxOutputRouting": "dual-path routing",
    "Splitter": "dual-path routing",
    # The cabinet engine: cabinets are the cabinet list.
    "DorvelCab": "cabinet engine",
    "HDEngineCab": "cabinet engine",
}
# Stages of the amp engines: they sound inside an amp, which the amplifier
# list offers. The amp's spring tank is also made like any other effect
# (the factory presets place it in the chain), so it stays offered.
AMP_STAGE_PREFIX = "Amp."
AMP_STAGES_OFFERED = {"Amp.SpringReverbTank"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def amplifiers(root):
    with open(os.path.join(root, "resources", "FactoryLumoraAmps", "amps.json"), encoding="utf-8") as f:
        listing = json.load(f)
    return {amp["id"]: {} for amp in listing}


def cabinets(root):
    source = read(os.path.join(root, "src", "fxlib", "Cab", "HDEngineCabSimTables.cpp"))
    body = re.search(r"\b%s\[kCabDatabaseRows\] = \{(.*?)\n\};" % CABINET_DATABASE, source, re.S)
    rows = re.findall(r'\{"([^"]*)", (\w+)\}', body.group(1))
    if len(rows) != 51:
        sys.exit("expected 51 cabinet rows, found %d" % len(rows))
    listed = {}
    # Row 0 cannot be selected: the cabinet parameter reaches rows 1 to 50.
    for row, (name, response) in enumerate(rows):
        if row == 0 or response == UNIT_IMPULSE:
            continue
        if name in listed:
            sys.exit("two cabinet rows named %r" % name)
        listed[name] = {"dspModule": CABINET_MODULE, "value": round((row - 1) / 1000.0, 6)}
    return listed


def offered(key):
    if key in NOT_OFFERED:
        return False
    return not key.startswith(AMP_STAGE_PREFIX) or key in AMP_STAGES_OFFERED


def effects(root):
    source = read(os.path.join(root, "src", "fxlib", "Lib", "FxRegistryTable.cpp"))
    keys = set(re.findall(r'^\s*add<\w+>\("([^"]+)"\);', source, re.M))
    return {key: {} for key in sorted(keys) if offered(key)}


def write(path, value):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        document = {"version": VERSION, "value": {key: value[key] for key in sorted(value)}}
        json.dump(document, f, indent=2, ensure_ascii=False)
        f.write("\n")


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "GearListSources")
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "AmpList.json"), amplifiers(root))
    write(os.path.join(out, "CabList.json"), cabinets(root))
    write(os.path.join(out, "FxList.json"), effects(root))


if __name__ == "__main__":
    main()
