#!/usr/bin/python3
"""Writes src/fxlib/Common/filters/TonestackTables.cpp: the node grids of the passive
tone stack (Tonestack), 14 amplifier types on a 5 x 5 x 5 grid of knob nodes
(bass, mid, treble at 0, 0.25, 0.5, 0.75, 1), five values per node: low, mid
and high gain and the two corner frequencies fA and fB in whole hertz. The
block turns the corners into one-pole coefficients at the rate it runs at.

What is known and kept verbatim:
  * type 9 ("Sansamp"), the grid in use: its 25 (bass, treble) nodes; it has
    no mid dependence, so every mid node repeats them;
  * of every other type the three diagonal nodes (0,0,0), (2,2,2) and (4,4,4).

The other nodes of types 0 to 8 and 10 to 13 are authored here by one rule:
a node (b, m, t) takes the values at the diagonal position s = (b + m + t) / 3
(for type 5, which ignores the bass knob, s = (m + t) / 2), linear between the
known diagonal nodes at s = 0, 2 and 4; gains are rounded to 7 significant
digits and corners to whole hertz. So every authored node keeps the rules of
the grids: gains between 0 and 2, corners between 25 and 6400 Hz, type 5 the
same for every bass node. No effect of the program selects these types.

Run: /usr/bin/python3 tools/drive/tonestack_grids.py (the build never runs it).
"""
import os

NAMES = ["Bassman59", "JCM800", "EVH3", "Rect2", "AC30TB", "Dlx57", "Dlx65", "SuperSonic", "AD30", "Sansamp",
         "DC30", "DR103", "Fire625", "Route66"]
SYMBOLS = ["tsBassman59", "tsjcm800", "tsevh3", "tsMesaRect", "tsac30TB", "tsdlx57", "tsDlx65", "tsSuperSonic",
           "tsAD30", "tsSansamp", "tsdc30", "tsDR103", "tsfire625", "tsroute66"]

# (low, mid, high, fA, fB) at the nodes (0,0,0), (2,2,2), (4,4,4).
DIAGONAL = {
    0: [(0.123689, 0.019689, 0, 346, 2678), (0.317655, 0.085655, 0.465655, 184, 2520),
        (0.792981, 0.140981, 0.812981, 60, 2236)],
    1: [(0.401063, 0, 0, 604, 2856), (0.763561, 0.219561, 0.651561, 200, 1800),
        (0.753888, 0.273888, 1.05789, 160, 1720)],
    2: [(0.12305, 0.01105, 0.007, 360, 2060), (0.341241, 0.089241, 0.209241, 206, 1484),
        (0.753873, 0.129873, 0.345873, 86, 1160)],
    3: [(0.137196, 0.517196, 0.005, 732, 776), (0.497661, 0.137661, 0.383661, 208, 1384),
        (0.668839, 0.176839, 0.656839, 144, 1096)],
    4: [(0.08459, 0, 0.09459, 1856, 1764), (0.29392, 0.07392, 0.15192, 280, 2296),
        (0.396261, 0, 1.29226, 100, 4900)],
    5: [(0.056329, 0.016329, 0.01, 112, 2080), (0.320605, 0.068605, 0.060605, 76, 1904),
        (0.887163, 0.655163, 0.647163, 280, 2040)],
    6: [(0.078468, 0.010468, 0.062468, 396, 2344), (0.181882, 0.008, 0.341882, 188, 2488),
        (0.379933, 0.064, 0.823933, 84, 2668)],
    7: [(0.135049, 0.007049, 0.002, 324, 1776), (0.226114, 0.066114, 0.318114, 272, 3320),
        (0.514158, 0.118158, 0.786158, 96, 2800)],
    8: [(0.26, 0.216, 0.002, 528, 1000), (0.636, 0.192, 0.452, 232, 1172), (0.452, 0.14, 0.99999, 292, 1288)],
    10: [(0.092, 0.096, 0.1, 520, 1856), (0.588, 0.044, 0.352, 136, 1984), (0.9, 0.004, 0.99999, 80, 2400)],
    11: [(0.006, 0.044, 0.156, 392, 2788), (0.148, 0.044, 0.392, 96, 2600), (0.19, 0.026, 0.508, 56, 2480)],
    12: [(0.24, 0.046, 0.006, 212, 1096), (0.548, 0.118, 0.572, 76, 800), (0.408, 0.132, 0.99999, 100, 808)],
    13: [(0.01, 0.014, 0.05, 684, 3440), (0.036, 0.044, 0.176, 404, 1260), (0.26, 0.03, 0.952, 748, 1760)],
}

# Type 9: (bass node, treble node) -> (low, mid, high, fA, fB), the same for every mid node.
SANSAMP = {
    (0, 0): ("0.02438544", "0.1163864", "0.07238592", 128, 928),
    (0, 1): ("0.05624349", "0.112244", "0.1522444", 208, 1844),
    (0, 2): ("0.05800058", "0.1600059", "0.2640069", 460, 1812),
    (0, 3): ("0.04600046", "0.1877669", "0.4557696", 612, 1668),
    (0, 4): ("0.04800048", "0.1508975", "0.8996306", 1440, 195),
    (1, 0): ("0.04586972", "0.1818711", "0.06186988", 108, 484),
    (1, 1): ("0.0100001", "0.1951898", "0.1315793", 100, 108),
    (1, 2): ("0.09518881", "0.1951898", "0.2591904", 392, 1928),
    (1, 3): ("0.08400084", "0.2668044", "0.4868066", 640, 1572),
    (1, 4): ("0.08800088", "0.1508975", "1", 520, 1688),
    (2, 0): ("0.2052785", "0.2668044", "0.05200052", 264, 292),
    (2, 1): ("0.1980509", "0.2668044", "0.1220501", 276, 292),
    (2, 2): ("0.1809315", "0.2209319", "0.2489322", 320, 1600),
    (2, 3): ("0.1642692", "0.2668044", "0.4962725", 732, 1624),
    (2, 4): ("0.1700017", "0.1508975", "1", 412, 1308),
    (3, 0): ("0.3788259", "0.1288543", "0.06282272", 280, 1448),
    (3, 1): ("0.3648567", "0.1288543", "0.1248543", 264, 2168),
    (3, 2): ("0.3433553", "0.2553544", "0.2393542", 180, 1940),
    (3, 3): ("0.3423544", "0.2463535", "0.4623556", 116, 656),
    (3, 4): ("0.3417724", "0.2417714", "0.9937789", 112, 1604),
    (4, 0): ("0.5873728", "0.1508975", "0.07136771", 220, 1428),
    (4, 1): ("0.5669017", "0.1508975", "0.1388974", 212, 1444),
    (4, 2): ("0.5313425", "0.2463535", "0.2313395", 196, 1584),
    (4, 3): ("0.5737603", "0.1508975", "0.4177588", 116, 148),
    (4, 4): ("0.5210255", "0.2463535", "0.8250285", 136, 1428),
}


def gain_text(v):
    text = ("%.7g" % v)
    return text if "." in text or "e" in text else text + ".0"


def authored_node(t, b, m, tr):
    d = DIAGONAL[t]
    s = (m + tr) / 2.0 if t == 5 else (b + m + tr) / 3.0
    lo, hi, f = (0, 1, s / 2.0) if s <= 2.0 else (1, 2, (s - 2.0) / 2.0)
    values = [d[lo][k] + (d[hi][k] - d[lo][k]) * f for k in range(5)]
    return [gain_text(v) for v in values[:3]] + [int(round(values[3])), int(round(values[4]))]


def literal(text):
    """A given value as written, with a decimal point for a float literal."""
    return text if "." in text else text + ".0"


def node(t, b, m, tr):
    if t == 9:
        low, mid, high, fa, fb = SANSAMP[(b, tr)]
        return [literal(low), literal(mid), literal(high), fa, fb]
    if (b, m, tr) in ((0, 0, 0), (2, 2, 2), (4, 4, 4)):
        low, mid, high, fa, fb = DIAGONAL[t][b // 2]
        return [literal(repr(low)), literal(repr(mid)), literal(repr(high)), fa, fb]
    return authored_node(t, b, m, tr)


def check(t, values):
    for b in range(5):
        for m in range(5):
            for tr in range(5):
                low, mid, high, fa, fb = values[(b, m, tr)]
                for g in (low, mid, high):
                    assert 0.0 <= float(g) <= 2.0, (t, b, m, tr)
                for f in (fa, fb):
                    assert 25 <= f <= 6400, (t, b, m, tr, f)
    if t == 5:
        for m in range(5):
            for tr in range(5):
                assert all(values[(b, m, tr)] == values[(0, m, tr)] for b in range(5))
    if t == 9:
        for b in range(5):
            for tr in range(5):
                assert all(values[(b, m, tr)] == values[(b, 0, tr)] for m in range(5))


def main():
    lines = [
        "// Generated by tools/drive/tonestack_grids.py: the node grids of the passive",
        "// tone stack. Type 9 (\"Sansamp\") and the diagonal nodes (0,0,0), (2,2,2),",
        "// (4,4,4) of every type are the known values; the other nodes of types 0 to 8",
        "// and 10 to 13 are authored from those by the rule the tool states. Node",
        "// (b, m, t) is entry 25 b + 5 m + t: low, mid and high gain, fA and fB in Hz.",
        "// Do not edit by hand: change the tool and run it again.",
        '#include "Common/filters/TonestackTables.h"',
        "",
    ]
    for t, symbol in enumerate(SYMBOLS):
        values = {(b, m, tr): node(t, b, m, tr) for b in range(5) for m in range(5) for tr in range(5)}
        check(t, values)
        lines.append("const TonestackGrid %s = {{" % symbol)
        for b in range(5):
            for m in range(5):
                row = []
                for tr in range(5):
                    low, mid, high, fa, fb = values[(b, m, tr)]
                    row.append("{%sf, %sf, %sf, %d, %d}" % (low, mid, high, fa, fb))
                lines.append("    " + ", ".join(row) + ",")
        lines.append("}};")
        lines.append("")
    lines.append("const std::array<TonestackEntry, 14> tonestackTypes = {{")
    for name, symbol in zip(NAMES, SYMBOLS):
        lines.append("    {\"%s\", &%s}," % (name, symbol))
    lines.append("}};")
    lines.append("")
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "src", "fxlib", "Common", "filters", "TonestackTables.cpp")
    with open(path, "w") as out:
        out.write("\n".join(lines))
    print("wrote", path)


if __name__ == "__main__":
    main()
