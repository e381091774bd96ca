#!/usr/bin/env python3
"""Authors the factory preset library of a fresh install and the factory
module presets.

Usage: tools/presets/gen_factory_presets.py [resources folder]
(default resources). Writes <resources>/FactoryPresets and
<resources>/FactoryModulePresets; reads the amp presets of
<resources>/FactoryLumoraAmps (amps.json and each amp's cabParams.json) so
every amp sits in front of the cabinet that goes with it. The build never
runs it; the output is committed. Standard library only, and deterministic:
uuids are name-based (uuid5) and every time is fixed.

FactoryPresets holds the library layout the preset library reads: bank.json,
one folder per bank (named by its upper-case uuid) with preset.json, one
folder per preset with data.json (the chain, as bench/presets writes it:
registry effects and the authored amps), meta.json, midi.json (the chain's
MIDI mappings) and a small thumbnail.png; version.json and version.id. The
banks are factory banks, plus one bank typed "user" that holds the default
preset (FAC70129-FFFF-FFFF-FFFF-FFFFFFFFFFFF): a fresh instance plays it, and
the import of factory banks into the user's library leaves it out.

Every JSON file of the library is written in the library's own layout (the
styled writer's text, CR LF line ends), so reading a file and writing it
back gives the same bytes; module presets use the same layout with LF.
"""
import json
import os
import shutil
import struct
import sys
import uuid
import zlib

NAMESPACE = uuid.UUID("6f1c2a5e-3b7d-4c1a-9e0f-2d4b8a6c1e35")
DEFAULT_PRESET = "FAC70129-FFFF-FFFF-FFFF-FFFFFFFFFFFF"
AUTHOR = "Quorvane"
TIME = "2025-01-15T12:00:00.000Z"
APP_VERSION = "1.0.0"
DSP_VERSION = "1.0.0"
VERSION_ID = "2025.01"

# ----------------------------------------------------------------- layout


ESCAPES = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r", "\t": "\\t"}


def _quoted(text):
    out = ['"']
    for ch in text:
        code = ord(ch)
        if ch in ESCAPES:
            out.append(ESCAPES[ch])
        elif code < 0x20 or code >= 0x80:
            if code > 0xFFFF:
                code -= 0x10000
                out.append("\\u%04x\\u%04x" % (0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF)))
            else:
                out.append("\\u%04x" % code)
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def _scalar(value):
    if value is None:
        return "null"
    if value is True:
        return "true"
    if value is False:
        return "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        text = "%.17g" % value
        if "." not in text and "e" not in text:
            text += ".0"
        return text
    return _quoted(value)


class _StyledWriter:
    """The JSON library's styled writer: three blanks per level, one member
    per line in byte order of the keys, an array on one line when it holds
    only scalars and empty containers and stays under 74 columns."""

    MARGIN = 74

    def __init__(self):
        self.doc = ""
        self.indent = ""

    def write_indent(self):
        if self.doc:
            if self.doc[-1] == " ":
                return
            if self.doc[-1] != "\n":
                self.doc += "\n"
        self.doc += self.indent

    def with_indent(self, text):
        self.write_indent()
        self.doc += text

    def value(self, value):
        if isinstance(value, dict):
            if not value:
                self.doc += "{}"
                return
            self.with_indent("{")
            self.indent += "   "
            keys = sorted(value, key=lambda k: k.encode("utf-8"))
            for n, key in enumerate(keys):
                self.with_indent(_quoted(key))
                self.doc += " : "
                self.value(value[key])
                if n + 1 < len(keys):
                    self.doc += ","
            self.indent = self.indent[:-3]
            self.with_indent("}")
        elif isinstance(value, list):
            if not value:
                self.doc += "[]"
                return
            if self.multiline(value):
                self.with_indent("[")
                self.indent += "   "
                for n, child in enumerate(value):
                    self.write_indent()
                    self.value(child)
                    if n + 1 < len(value):
                        self.doc += ","
                self.indent = self.indent[:-3]
                self.with_indent("]")
            else:
                self.doc += "[ " + ", ".join(self.single(child) for child in value) + " ]"
        else:
            self.doc += _scalar(value)

    @staticmethod
    def single(value):
        if isinstance(value, dict):
            return "{}"
        if isinstance(value, list):
            return "[]"
        return _scalar(value)

    def multiline(self, value):
        if len(value) * 3 >= self.MARGIN:
            return True
        if any(isinstance(child, (dict, list)) and child for child in value):
            return True
        length = 4 + (len(value) - 1) * 2 + sum(len(self.single(child)) for child in value)
        return length >= self.MARGIN


def styled(value):
    writer = _StyledWriter()
    writer.value(value)
    return writer.doc + "\n"


def write_json(path, value, crlf=True):
    text = styled(value)
    if crlf:
        text = text.replace("\n", "\r\n")
    with open(path, "wb") as out:
        out.write(text.encode("utf-8"))


# ------------------------------------------------------------- thumbnails


def png(width, height, top, bottom):
    """A vertical gradient between two colours, as an 8-bit RGB PNG."""
    rows = b""
    for y in range(height):
        t = y / max(1, height - 1)
        colour = bytes(round(a + (b - a) * t) for a, b in zip(top, bottom))
        rows += b"\x00" + colour * width

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
            chunk(b"IEND", b""))


# ----------------------------------------------------------------- chains


def load_amps(resources):
    """Amp id -> cabinet parameters, from the authored amp presets."""
    folder = os.path.join(resources, "FactoryLumoraAmps")
    with open(os.path.join(folder, "amps.json"), encoding="utf-8") as listing:
        amps = json.load(listing)
    cabinets = {}
    for amp in amps:
        with open(os.path.join(folder, amp["id"], "cabParams.json"), encoding="utf-8") as params:
            cabinets[amp["id"]] = json.load(params)
    return cabinets


def block(dsp, ident, params=None, amp=None, selected=False):
    entry = {"dspId": dsp, "id": ident, "ModulePresetName": "", "active": True, "selected": selected}
    if amp is not None:
        entry["ampId"] = amp
    if params:
        entry["param"] = [{"id": i, "value": float(v)} for i, v in params]
    return entry


# Effects by role: (registry key, parameters as (index, value)).
EQ_FLAT = ("EQ4", [(0, 0.5), (1, 0.5), (2, 0.5), (3, 0.5)])
EQ_SCOOP = ("EQ4", [(0, 0.55), (1, 0.42), (2, 0.5), (3, 0.52)])
EQ_BRIGHT = ("EQ4", [(0, 0.5), (1, 0.5), (2, 0.55), (3, 0.56)])


def chain(amp, cabinets, pre=(), post=(), eq=EQ_FLAT):
    """Pedals, the amp with its cabinet, effects after the cabinet, the EQ."""
    blocks = []
    for n, (dsp, params) in enumerate(pre):
        blocks.append(block(dsp, "pre-%d" % (n + 1), params))
    blocks.append(block("TarnOneAmp", "amp-1", amp=amp, selected=True))
    blocks.append(block("DorvelCab", "amp-1", [(p["id"], p["value"]) for p in cabinets[amp]]))
    for n, (dsp, params) in enumerate(post):
        blocks.append(block(dsp, "post-%d" % (n + 1), params))
    blocks.append(block(eq[0], "eq-1", eq[1]))
    return blocks


SPRING = ("Amp.SpringReverbTank", [(0, 0.25)])
SPRING_WET = ("Amp.SpringReverbTank", [(0, 0.4)])

# Banks: (name, type, [(preset name, amp, pedals, effects, eq, bpm, midi)]).
# midi: (block id, parameter index, controller) mappings of the preset.
BANKS = [
    ("Clean & Edge", "factory", [
        ("Glass Clean", "lumora.classic.solid-clean", [("Compressor", [])], [("CE1", []), SPRING], EQ_BRIGHT, 120, []),
        ("Tweed Edge", "lumora.classic.tweed", [], [SPRING], EQ_FLAT, 110, []),
        ("Blackface Sparkle", "lumora.classic.blackface", [], [("TremoloStereo", []), SPRING_WET], EQ_BRIGHT, 96, []),
        ("Chime Jangle", "lumora.classic.chime", [("Compressor", [])], [("ChorusStereo", []), ("Delay", [])],
         EQ_BRIGHT, 120, []),
        ("Boutique Drive", "lumora.classic.boutique", [("KlonCentaur", [])], [SPRING], EQ_FLAT, 120,
         [("pre-1", None, 20)]),
    ]),
    ("Crunch & Lead", "factory", [
        ("Plexi Crunch", "lumora.classic.plexi", [], [SPRING], EQ_FLAT, 120, []),
        ("Plexi Boosted", "lumora.classic.plexi", [("TS9", [])], [("Delay", [])], EQ_SCOOP, 120,
         [("pre-1", None, 20)]),
        ("Brit Lead", "lumora.classic.brit-lead", [("Booster", [])], [("DelayEchoTape", []), SPRING], EQ_FLAT, 100,
         []),
        ("Fuzz Stack", "lumora.classic.plexi", [("HarmonixBigMuff", [])], [("PhaserPro", [])], EQ_FLAT, 120, []),
        ("Wah Lead", "lumora.classic.brit-lead", [("VoxWah", [])], [("Delay", [])], EQ_FLAT, 120,
         [("pre-1", 0, 11)]),
    ]),
    ("High Gain", "factory", [
        ("Rectified", "lumora.vantor.dual-rectifier", [("NoiseGate", [])], [], EQ_SCOOP, 120, []),
        ("Fifty-One-Fifty", "lumora.vantor.evh-5150iii", [("NoiseGate", []), ("TS9", [])], [], EQ_SCOOP, 120, []),
        ("Mark Lead", "lumora.vantor.mark-iv", [], [("Delay", [])], EQ_FLAT, 132, []),
        ("Orange Wall", "lumora.vantor.rockerverb", [], [SPRING], EQ_FLAT, 120, []),
        ("Modern Metal", "lumora.classic.modern-high-gain", [("NoiseGate", [])], [], EQ_SCOOP, 140, []),
        ("Archon Chug", "lumora.vantor.archon", [("NoiseGate", [])], [], EQ_SCOOP, 120, []),
    ]),
    ("Ambient & Modulation", "factory", [
        ("Shimmer Space", "lumora.classic.solid-clean", [], [("ChorusStereo", []), ("PingPongDelay", []),
                                                               ("DigitalReverb", [])], EQ_BRIGHT, 80, []),
        ("Slow Flange", "lumora.classic.blackface", [], [("FlangerPro", []), SPRING_WET], EQ_FLAT, 90, []),
        ("Tape Echoes", "lumora.classic.tweed", [], [("DelayEchoTape", []), ("DigitalReverb", [])], EQ_FLAT, 100, []),
        ("Bass Chorus", "lumora.classic.bass", [("Compressor", [])], [("BassChorus", [])], EQ_FLAT, 120, []),
    ]),
    ("Default", "user", [
        ("Default", "lumora.classic.solid-clean", [], [SPRING], EQ_FLAT, 120, []),
    ]),
]

# Colours of the thumbnails, per bank.
COLOURS = [((64, 148, 196), (18, 52, 86)), ((214, 138, 52), (92, 40, 12)), ((176, 34, 40), (30, 8, 10)),
           ((120, 92, 200), (24, 18, 60)), ((90, 90, 90), (20, 20, 20))]

# Module presets: effect key -> [(name, parameters)].
MODULE_PRESETS = {
    "TS9": [("Tight Boost", [(0, 0.2), (1, 0.5), (2, 0.7)])],
    "Delay": [("Slapback", [(0, 0.25), (1, 0.2)]), ("Long Trails", [(0, 0.7), (1, 0.45)])],
    "Amp.SpringReverbTank": [("Surf", [(0, 0.5)])],
    "EQ4": [("Scoop", [(0, 0.55), (1, 0.42), (2, 0.5), (3, 0.52)])],
}


def name_uuid(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def midi_map(blocks, mappings):
    entries = []
    for ident, index, controller in mappings:
        dsp = next(b["dspId"] for b in blocks if b["id"] == ident)
        entry = {"dspId": dsp, "uuid": ident, "midi_param": []}
        if index is None:
            entry["power_midi"] = {"midi_cc": controller}
        else:
            entry["midi_param"].append({"index": index, "midi_cc": controller})
        entries.append(entry)
    return entries


def preset_document(name, ident, blocks, bpm):
    return {
        "name": name,
        "description": "",
        "category": "",
        "bpm": float(bpm),
        "id": ident,
        "app_version": APP_VERSION,
        "dsp_version": DSP_VERSION,
        "scenes": {"latestEditedSceneSlot": -1, "slot": []},
        "sigPath": blocks,
    }


def write_library(root, cabinets):
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    bank_list = []
    for order, (bank_name, bank_type, presets) in enumerate(BANKS):
        bank_uuid = name_uuid("bank", bank_name)
        bank_list.append({"bank_name": bank_name, "bank_type": bank_type, "bank_uuid": bank_uuid,
                          "display_order": order, "is_cloud": False, "user_id": ""})
        bank_folder = os.path.join(root, bank_uuid)
        os.makedirs(bank_folder)
        preset_list = []
        top, bottom = COLOURS[order % len(COLOURS)]
        for position, (name, amp, pre, post, eq, bpm, mappings) in enumerate(presets):
            preset_uuid = DEFAULT_PRESET if bank_type == "user" else name_uuid("preset", bank_name, name)
            preset_list.append({"display_order": position, "is_favorite": False, "preset_name": name,
                                "preset_uuid": preset_uuid})
            folder = os.path.join(bank_folder, preset_uuid)
            os.makedirs(folder)
            blocks = chain(amp, cabinets, pre, post, eq)
            write_json(os.path.join(folder, "data.json"),
                       preset_document(name, name_uuid("data", bank_name, name), blocks, bpm))
            write_json(os.path.join(folder, "midi.json"), midi_map(blocks, mappings))
            write_json(os.path.join(folder, "meta.json"), {"add_time": TIME, "author": AUTHOR, "is_new": False,
                                                           "modified_time": TIME, "name": name})
            shade = position / max(1, len(presets) - 1) * 0.5
            mixed = tuple(round(t + (b - t) * shade) for t, b in zip(top, bottom))
            with open(os.path.join(folder, "thumbnail.png"), "wb") as out:
                out.write(png(32, 20, mixed, bottom))
        write_json(os.path.join(bank_folder, "preset.json"), {"LivePresets": preset_list})
    write_json(os.path.join(root, "bank.json"), {"Favorites": [], "LiveBanks": bank_list})
    write_json(os.path.join(root, "version.json"), {"appVersion": APP_VERSION, "dspVersion": DSP_VERSION})
    with open(os.path.join(root, "version.id"), "wb") as out:
        out.write((VERSION_ID + "\n").encode("ascii"))


def write_module_presets(root):
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for dsp, presets in MODULE_PRESETS.items():
        folder = os.path.join(root, dsp)
        os.makedirs(folder)
        for name, params in presets:
            write_json(os.path.join(folder, name + ".json"),
                       {"ModulePresetName": name, "active": True, "dspId": dsp, "selected": False,
                        "param": [{"id": i, "value": float(v)} for i, v in params]}, crlf=False)
    # The guitar-modelling lists' folder starts empty (git keeps no empty
    # folder: the install rule makes it too).
    os.makedirs(os.path.join(root, "tarn.guitarmodeling"))


def main():
    resources = sys.argv[1] if len(sys.argv) > 1 else "resources"
    cabinets = load_amps(resources)
    write_library(os.path.join(resources, "FactoryPresets"), cabinets)
    write_module_presets(os.path.join(resources, "FactoryModulePresets"))


if __name__ == "__main__":
    main()
