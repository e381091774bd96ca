#!/usr/bin/env python3
"""What ardour_session.sh reads of an Ardour session holding the VST3.

ardour_session.py show <session file>
    the preset the plug-in's state carries: "preset <id> <chain>".
ardour_session.py chunk <session file>
    the plug-in's saved state as Ardour keeps it (base64), to compare.
ardour_session.py load <session file> <data.json>
    puts a preset document (a factory preset's data.json) into the state's
    live signal path, as the plug-in's own state carries its preset, and
    writes the session file back.
ardour_session.py measure <left.wav> <right.wav>
    per channel of a recorded take: "finite", and the RMS of its last three
    seconds in dBFS; exit status 1 when a sample is not finite.

The state is a VST3 preset stream: "VST3", a version, the class id, the
offset of the chunk list; the list ("List", a count, then id, offset and
size per chunk) names the component state ("Comp"): the plug-in's JSON text
with its NUL, then JUCE's private data. Standard library only.
"""
import array
import base64
import json
import math
import re
import struct
import sys


def find_chunk(text):
    match = re.search(r"<vst3 [^>]*>.*?<chunk>(.*?)</chunk>", text, re.S)
    return match, base64.b64decode(match.group(1))


def split(blob):
    if blob[:4] != b"VST3":
        sys.exit("not a VST3 state")
    list_at = struct.unpack_from("<q", blob, 40)[0]
    if blob[list_at:list_at + 4] != b"List":
        sys.exit("no chunk list")
    count = struct.unpack_from("<i", blob, list_at + 4)[0]
    chunks = []
    for n in range(count):
        ident, offset, size = struct.unpack_from("<4sqq", blob, list_at + 8 + n * 20)
        chunks.append((ident, blob[offset:offset + size]))
    return blob[:40], chunks


def join(head, chunks):
    body, listing, at = b"", b"", 48
    for ident, data in chunks:
        listing += struct.pack("<4sqq", ident, at, len(data))
        body += data
        at += len(data)
    return head + struct.pack("<q", at) + body + b"List" + struct.pack("<i", len(chunks)) + listing


def plugin_state(path):
    text = open(path, encoding="utf-8").read()
    match, blob = find_chunk(text)
    head, chunks = split(blob)
    component = dict(chunks)[b"Comp"]
    end = component.index(b"\0")
    return text, match, head, chunks, json.loads(component[:end].decode()), component[end:]


def float_samples(path):
    data = open(path, "rb").read()
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        ident, size = struct.unpack_from("<4sI", data, at)
        if ident == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, at + 8)
        elif ident == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[5] != 32:
        sys.exit("%s: not a 32-bit float WAV file" % path)
    values = array.array("f")
    values.frombytes(samples[:len(samples) // 4 * 4])
    return fmt[2], values


def main():
    command = sys.argv[1]
    if command == "measure":
        status = 0
        for path in sys.argv[2:]:
            rate, x = float_samples(path)
            finite = all(math.isfinite(v) for v in x)
            tail = x[-3 * rate:]
            rms = math.sqrt(sum(v * v for v in tail) / max(len(tail), 1)) if finite else float("nan")
            print("%s %s rms %.1f" % (path.rsplit("/", 1)[-1], "finite" if finite else "NOT-FINITE",
                                      20 * math.log10(rms) if rms > 0 else -999.0))
            status |= 0 if finite else 1
        sys.exit(status)

    path = sys.argv[2]
    text, match, head, chunks, state, rest = plugin_state(path)
    live = state["appModel"]["project"]["liveSigPath"]
    if command == "show":
        preset = json.loads(live["presetData"])
        print("preset", preset["id"], " ".join(b.get("ampId", b["dspId"]) for b in preset["sigPath"]))
    elif command == "chunk":
        print(match.group(1))
    elif command == "load":
        document = json.load(open(sys.argv[3], encoding="utf-8"))
        live["presetData"] = json.dumps(document, separators=(",", ":"), sort_keys=True) + "\n"
        component = json.dumps(state, indent="\t", sort_keys=True).encode() + rest
        blob = join(head, [(ident, component if ident == b"Comp" else data) for ident, data in chunks])
        text = text[:match.start(1)] + base64.b64encode(blob).decode() + text[match.end(1):]
        open(path, "w", encoding="utf-8").write(text)
    else:
        sys.exit(__doc__)


main()
