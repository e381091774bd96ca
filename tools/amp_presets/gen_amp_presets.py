#!/usr/bin/env python3
"""Authors the factory amp presets of a fresh install: one per classic amp
family and one per Vantor model, each a folder of data.json (the stage chain
with its starting values), layout.json (the panel's controls) and
cabParams.json (the cabinet that goes with it), listed in amps.json.

Usage: tools/amp_presets/gen_amp_presets.py [output folder]
(default resources/FactoryLumoraAmps). The build never runs it; the output
is committed.

Values follow the effects' own encodings: a choice is its index / 1000, a
knob is 0..1. Stage indexes:
  Amp.Preamp     1 tube-stage type, 2 gain-knob voicing, 3 gain
  Amp.Tonestack  0 model, 1 bass, 2 mid, 3 treble
  Amp.Poweramp   1 power-tube type, 3 master
  Amp.PreampX    0 model, 1 gain
  Amp.TonestackX 0 model, 1 bass, 2 middle, 3 treble
  Amp.PowerampX  0 model, 1 master, 2 presence
  Amp.PostProcessing 6 output level (48 v - 24 dB)
  DorvelCab      0 cabinet (its name is recorded in amps.json as "cabinet")
"""
import json
import os
import sys

# Classic families: preamp tube-stage type, gain voicing (normal, bright or
# None), tone-stack model, power-tube type, starting knobs, cabinet.
CLASSIC = [
    # id suffix, name, preamp type, voicing, bright voicing, tone stack, power type, gain, bass, mid, treble, master, cabinet
    ("solid-clean", "Solid Clean", 1, 0, None, 0, 1, 0.35, 0.5, 0.5, 0.55, 0.45, "1x12 HD_Lonestar"),
    ("tweed", "Tweed", 9, 14, 13, 8, 9, 0.45, 0.5, 0.5, 0.5, 0.5, "2x10 HD_TweedBassman"),
    ("blackface", "Blackface", 7, 10, 9, 6, 7, 0.35, 0.55, 0.45, 0.6, 0.45, "1x12 HD_Lonestar"),
    ("chime", "Chime", 18, 33, None, 13, 15, 0.5, 0.5, 0.5, 0.6, 0.5, "1x12 HD_Lonestar"),
    ("plexi", "Plexi", 3, 3, 2, 2, 3, 0.6, 0.5, 0.6, 0.55, 0.55, "4x12 HD_Plexi"),
    ("brit-lead", "Brit Lead", 5, 6, None, 4, 5, 0.65, 0.5, 0.6, 0.6, 0.5, "4x12 HD_SLO100"),
    ("boutique", "Boutique", 41, 63, 62, 33, 38, 0.5, 0.5, 0.5, 0.5, 0.5, "1x12 HD_Lonestar"),
    ("modern-high-gain", "Modern High Gain", 25, 41, None, 19, 22, 0.6, 0.55, 0.45, 0.6, 0.45, "4x12 MESA"),
    ("bass", "Bass", 55, 72, None, 43, 54, 0.4, 0.6, 0.5, 0.45, 0.5, "2x10 HD_SVT"),
]

# The modern family's "Mode" switch: the original or the second voicing of
# its preamp and power tubes together.
MODERN_MODES = [("Original", 25, 22), ("Tight", 72, 69)]

# Vantor models in the engine's order (model number = position), with the
# output trim in dB that brings a guitar phrase at the starting knobs near
# -12 dBFS RMS (measured at 48 kHz through the amp block).
VANTOR = [
    ("evh-5150iii", "EVH 5150III", "4x12 EVH5150III", -3),
    ("dual-rectifier", "Dual Rectifier", "4x12 MESA", 0),
    ("slo-100", "SLO 100", "4x12 HD_SLO100", -13),
    ("mark-iv", "Mark IV", "4x12 MESA", -11),
    ("rockerverb", "Rockerverb", "4X12 ORANGE", -6),
    ("archon", "Archon", "4x12 HD_Archon100", -14),
    ("vh4", "VH4", "4x12 VH4", -7),
    ("orra", "Orra", "4x12 ORRA", -3),
    ("switch-blade", "Switch Blade", "4x12 HD_RectMINI", -12),
]

# Cabinet rows of the cabinet engine, in its table order; the parameter is
# (position - 1) / 1000.
CABINET_ROWS = [
    "Cab None", "4x12 VH4", "4x12 EVH5150III", "Cab None", "Cab None", "4x12 HD_Archon100", "4x12 HD_RectMINI",
    "Cab None", "4x12 ORRA", "Cab None", "4x12 HD_SLO100", "4x12 HD_Plexi", "4x12 MESA", "Cab None", "Cab None",
    "4X12 ORANGE", "Cab None", "Cab None", "2x12 HD_LOFI", "Cab None", "Cab None", "2x10 HD_TweedBassman",
] + ["Cab None"] * 12 + ["1x12 HD_Lonestar"] + ["Cab None"] * 6 + ["2x10 HD_SVT"]


def choice(index):
    return round(index / 1000.0, 6)


def stage(block_id, name, params):
    return {
        "id": block_id,
        "name": name,
        "isActive": True,
        "selected": "false",
        "params": [{"id": i, "value": v} for i, v in params],
    }


def block_info(block_id, index, order=0):
    return {"id": block_id, "instanceOrder": order, "index": index}


def knob(name, block_id, index):
    return {"type": "knob", "displayName": name, "blockInfo": block_info(block_id, index)}


def cab_params(cabinet):
    return [{"id": 0, "value": choice(CABINET_ROWS.index(cabinet) - 1)}]


def classic(entry):
    (suffix, name, pre, voicing, bright, stack, power, gain, bass, mid, treble, master, cabinet) = entry
    stages = [
        stage("Amp.Preamp", "Preamp", [(1, choice(pre)), (2, choice(voicing)), (3, gain)]),
        stage("Amp.Tonestack", "Tone Stack", [(0, choice(stack)), (1, bass), (2, mid), (3, treble)]),
        stage("Amp.Poweramp", "Power Amp", [(1, choice(power)), (3, master)]),
        stage("Amp.Transformer", "Transformer", []),
        stage("Amp.PostProcessing", "Post", []),
    ]
    stages[0]["selected"] = "true"
    layout = [knob("Gain", "Amp.Preamp", 3), knob("Bass", "Amp.Tonestack", 1)]
    if suffix != "chime":  # a bass-treble stack: no middle
        layout.append(knob("Middle", "Amp.Tonestack", 2))
    layout += [knob("Treble", "Amp.Tonestack", 3), knob("Master", "Amp.Poweramp", 3)]
    if bright is not None:
        layout.append({
            "type": "singleSwitch", "displayName": "Bright", "blockInfo": block_info("Amp.Preamp", 2),
            "stepValues": [{"displayValue": 0, "dspValue": choice(voicing)},
                           {"displayValue": 1, "dspValue": choice(bright)}],
        })
    if suffix == "modern-high-gain":
        layout.append({
            "type": "oneToManySwitch", "displayName": "Mode", "blockInfo": block_info("Amp.Preamp", 1),
            "remainingBlockInfos": [block_info("Amp.Poweramp", 1)],
            "stepValues": [{"displayValue": k, "dspValues": [choice(p), choice(w)], "stepName": label}
                           for k, (label, p, w) in enumerate(MODERN_MODES)],
        })
    if suffix in ("plexi", "brit-lead"):
        # Two on/off switches picking the power amp's master voicing.
        layout.append({
            "type": "compositeSwitch", "numSwitches": 2, "blockInfo": block_info("Amp.Poweramp", 2),
            "displayNames": ["Hot", "Deep"], "toggleOn": ["Hot", "Deep"], "toggleOff": ["Normal", "Flat"],
            "combinations": [{"configuration": [0, 0], "val": choice(0)}, {"configuration": [1, 0], "val": choice(1)},
                             {"configuration": [0, 1], "val": choice(2)}, {"configuration": [1, 1], "val": choice(3)}],
        })
    return "lumora.classic." + suffix, name, "classic", cabinet, {"sigPath": {"blocks": {"items": stages}}}, layout


def vantor(number, entry):
    suffix, name, cabinet, trim_db = entry
    model = choice(number)
    stages = [
        stage("Amp.PreampX", "Preamp", [(0, model), (1, 0.6)]),
        stage("Amp.TonestackX", "Tone Stack", [(0, model), (1, 0.5), (2, 0.5), (3, 0.5)]),
        stage("Amp.PowerampX", "Power Amp", [(0, model), (1, 0.5), (2, 0.5)]),
        # The post stage's output level is 48 v - 24 dB.
        stage("Amp.PostProcessing", "Output", [(6, round((trim_db + 24.0) / 48.0, 6))]),
    ]
    stages[0]["selected"] = "true"
    layout = [knob("Gain", "Amp.PreampX", 1), knob("Bass", "Amp.TonestackX", 1), knob("Middle", "Amp.TonestackX", 2),
              knob("Treble", "Amp.TonestackX", 3), knob("Master", "Amp.PowerampX", 1),
              knob("Presence", "Amp.PowerampX", 2)]
    return "lumora.vantor." + suffix, name, "vantor", cabinet, {"sigPath": {"blocks": {"items": stages}}}, layout


def write(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, indent=2, ensure_ascii=False)
        out.write("\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "FactoryLumoraAmps")
    presets = [classic(e) for e in CLASSIC] + [vantor(n, e) for n, e in enumerate(VANTOR)]
    os.makedirs(root, exist_ok=True)
    listing = []
    for preset_id, name, engine, cabinet, data, layout in presets:
        folder = os.path.join(root, preset_id)
        os.makedirs(folder, exist_ok=True)
        write(os.path.join(folder, "data.json"), data)
        write(os.path.join(folder, "layout.json"), layout)
        write(os.path.join(folder, "cabParams.json"), cab_params(cabinet))
        listing.append({"id": preset_id, "name": name, "engine": engine, "cabinet": cabinet})
    write(os.path.join(root, "amps.json"), listing)


if __name__ == "__main__":
    main()
