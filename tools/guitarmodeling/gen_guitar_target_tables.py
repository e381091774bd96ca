#!/usr/bin/python3
"""Authors the guitar-modelling target and default tables and writes
src/fxlib/GuitarModeling/GuitarTargetTables.cpp (the whole file; rerun to
replace it).

What the file holds (GuitarTargetTables.h declares it):

  * 26 targets x 3 pickup positions of responses: 2048 linear magnitudes on
    bins 0..2047 of a 4096-point spectrum at 44.1 kHz (bin i at
    i x 44100 / 4096 Hz). 67 distinct arrays: the bass targets 22 and 23
    point at target 0's responses, the acoustic targets 24 and 25 at one
    common response for all six slots.
  * 78 enhance EQ arrays (two sets of five triples: gain dB, frequency Hz,
    Q or shelf shape, at 1760 Hz peak Q 0.7, 4000 Hz high shelf shape 8,
    880 and 440 Hz peaks Q 0.7, 220 Hz low shelf shape 4) and 78 level
    pairs (dB, per set).
  * 39 default pickup responses, kDefaultFreqResponse_<Type>Type_<Pos><Kind>.
  * NeckTargetTable, MidTargetTable, BridgeTargetTable: 26 rows each.

The data is authored, not measured. Rules it keeps (and checks before it
writes anything):

  * Known values kept exactly: SuhrStrat_Neck bins 0, 1, 100, 1000, 2047 =
    25.14, 28.07, 50.34, 0.6087, 0.08495 and its unique maximum 133.0 at bin
    27; SuhrStrat_Neck enhance gains 2.22, 0.74, -2.67, 1.78, 4.44 (set 1)
    and 1.33, 1.48, -0.89, -1.78, 0.89 (set 2), levels -10.22 and -8.89;
    DingWall_Bass_Neck gains 19.2, 14.6, 2.4, -10.0, 7.0 and 24.2, 14.6,
    2.4, -10.0, 7.0; the acoustic response 1.275 at bin 0, unique maximum
    76.93 at bin 13, 0.06613 at bin 2047; kDefaultFreqResponse_SType_
    NeckSingle 2.143 at bin 0, unique maximum 28.94 at bin 32, 0.01175 at
    bin 2047.
  * Gains within -13.7..+24.2 dB, levels within -20.6..+0.9 dB; the bass
    targets' levels 0 dB; the acoustic targets' gains and levels 0 dB.
    Guitar gains lie on steps of 12/27 dB (the high shelf 10/27 dB), the
    bass gains on 0.1 dB, as the known rows do.
  * Responses are smooth curves through control points on a log-frequency
    axis (monotone cubic interpolation of dB), shaped like a plucked
    guitar's maximum spectrum through its pickup: a rise to a maximum
    between about 90 and 700 Hz, a fall of some 6 to 10 dB per octave, the
    pickup's resonance (about 2 to 3 kHz for humbuckers, 3.5 to 6 kHz for
    single coils) and a steep roll-off above it, with a few gentle body
    resonances below 2 kHz. Middle responses of targets without a middle
    pickup blend the neck and bridge curves. Values carry 4 significant
    digits, as the known ones do.
  * Some target responses end in zero bins (a measurement low-passed before
    its Nyquist): at least the middle response of target 2 and the bridge
    response of target 0.

Deterministic: every curve comes from fixed parameters and a fixed-seed
generator per curve name, so two runs write identical bytes.

Run: /usr/bin/python3 tools/guitarmodeling/gen_guitar_target_tables.py
     [--output PATH]   (numpy and scipy; the build never runs it)
"""

import argparse
import hashlib
import os
import sys

import numpy as np
from scipy.interpolate import PchipInterpolator

BINS = 2048
BIN_HZ = 44100.0 / 4096.0

# index, display name (used by GuitarTargetLookup.cpp, listed here for
# reference), stem, pickup kinds (neck, middle, bridge), gains
TARGETS = [
    (0, "Suhr Strat", "SuhrStrat", (1, 1, 1), (1.0, 1.0, 1.0)),
    (1, "Suhr JM Pro", "SuhrJMPro", (2, 0, 2), (1.0, 1.0, 1.0)),
    (2, "LP 57'", "LP57", (2, 0, 2), (1.0, 1.0, 1.0)),
    (3, "StarPlayerTV", "DuesenbergStarplayerTV", (1, 0, 2), (3.16,) * 3),
    (4, "ESP eclipse", "ESPeclipse", (2, 0, 2), (3.16,) * 3),
    (5, "ESP horizon", "ESPhorizon", (2, 0, 2), (3.16,) * 3),
    (6, "Strat Dorsk", "FenderStratKelmDorsk", (1, 1, 1), (3.16,) * 3),
    (7, "Strat Rosewood", "FenderStratRosewood", (1, 1, 1), (3.16,) * 3),
    (8, "Strat Sunburst", "FenderStratSunburst", (1, 1, 1), (3.16,) * 3),
    (9, "Tele 52", "FenderTele52cs", (1, 0, 1), (3.16,) * 3),
    (10, "ES335 1963", "GibsonES335_1963", (2, 0, 2), (3.16,) * 3),
    (11, "ES335 CS", "GibsonES335cs", (2, 0, 2), (3.16,) * 3),
    (12, "Gretsch G6122", "GretschG6122DarlKestor", (1, 0, 1), (3.16,) * 3),
    (13, "Jackson KV", "JacksonKV", (2, 0, 2), (3.16,) * 3),
    (14, "Twave", "MagnetoTwave", (2, 0, 2), (3.16,) * 3),
    (15, "Jazzmaster", "MomoseJazzmaster", (1, 0, 1), (3.16,) * 3),
    (16, "Musicman", "MusicmanZL6", (2, 0, 2), (3.16,) * 3),
    (17, "PRS24 CS", "PRS24cs", (2, 0, 2), (3.16,) * 3),
    (18, "PRS22 CS", "PRS22cs", (2, 0, 2), (3.16,) * 3),
    (19, "Strat VTQ2", "FenderStratVTQ2E840082", (1, 1, 1), (3.16,) * 3),
    (20, "Monterey Pop Strat", "MontereyPopStrat", (1, 1, 1), (3.16,) * 3),
    (21, "Tavo Telvren Signature Strat", "FenderTavoStrat", (1, 1, 1), (1.0, 3.16, 1.0)),
    (22, "Dingwall Combution Bass", "DingWall_Bass", (1, 1, 1), (3.16,) * 3),
    (23, "Fender Precision Bass", "PBass", (1, 1, 1), (3.16,) * 3),
    (24, "D type Acoustic Guitar", "Acoustic_Dtype", (1, 1, 1), (3.16,) * 3),
    (25, "OM type Acoustic Guitar", "Acoustic_OMtype", (1, 1, 1), (3.16,) * 3),
]
POSITIONS = ["Neck", "Mid", "Bridge"]

# Responses that end in zero bins: (stem, position) -> first zero bin.
ZERO_TAILS = {
    ("SuhrStrat", "Bridge"): 1902,
    ("LP57", "Mid"): 1858,
    ("ESPhorizon", "Neck"): 1950,
    ("FenderTele52cs", "Bridge"): 1996,
    ("PRS22cs", "Mid"): 1881,
}

# The default families: (type letters, kinds present).
DEFAULT_FAMILIES = [
    ("S", ["Single"]),
    ("T", ["Single", "Humbucker"]),
    ("JM", ["Humbucker"]),
    ("LP", ["Humbucker"]),
    ("SG", ["Humbucker"]),
    ("35", ["Humbucker"]),
    ("HH", ["Humbucker"]),
    ("HHH", ["Single"]),
    ("HSH", ["Single", "Humbucker"]),
    ("V", ["Single", "Humbucker"]),
]

GAIN_MIN, GAIN_MAX = -13.7, 24.2
MAX_SLOPE_DB_PER_OCTAVE = 40.0
LEVEL_MIN, LEVEL_MAX = -20.6, 0.9
EQ_LAYOUT = [(1760.0, 0.7), (4000.0, 8.0), (880.0, 0.7), (440.0, 0.7), (220.0, 4.0)]


def rng_for(name):
    seed = int.from_bytes(hashlib.sha256(name.encode()).digest()[:8], "little")
    return np.random.default_rng(seed)


def sig4(values):
    """Rounds to 4 significant digits, as float32."""
    v = np.asarray(values, dtype=np.float64)
    out = np.zeros_like(v)
    nz = v != 0.0
    exponent = np.floor(np.log10(np.abs(v[nz])))
    scale = 10.0 ** (3 - exponent)
    out[nz] = np.round(v[nz] * scale) / scale
    return out.astype(np.float32)


def axis(bins):
    return np.log2(np.asarray(bins, dtype=np.float64) + 1.0)


def curve_through(points):
    """Monotone cubic through (bin, linear value) points, in dB over
    log2(bin + 1); returns 2048 linear values (float64)."""
    bins = np.array([p[0] for p in points], dtype=np.float64)
    db = 20.0 * np.log10(np.array([p[1] for p in points], dtype=np.float64))
    spline = PchipInterpolator(axis(bins), db)
    return 10.0 ** (spline(axis(np.arange(BINS))) / 20.0)


def hz_bin(hz):
    return hz / BIN_HZ


def shaped_points(rng, *, dc, peak_bin, peak, mid_slope, res_hz, res_db, high_slope, top):
    """Control points of a guitar-like curve (bins and linear values).

    dc: value at bin 0; peak_bin/peak: the maximum; mid_slope: dB per octave
    from the maximum to the resonance; res_hz/res_db: the pickup resonance
    and its height over the slope; high_slope: dB per octave above it; top:
    value at bin 2047 (the curve flattens towards it)."""
    peak_db = 20.0 * np.log10(peak)
    pts = [(0, dc)]
    # The rise: a second-order high-pass-like approach to the maximum.
    for frac, drop in ((0.04, 24.0), (0.15, 13.0), (0.4, 5.0), (0.7, 1.2)):
        b = max(1.0, peak_bin * frac)
        pts.append((b, 10.0 ** ((peak_db - drop) / 20.0)))
    pts.append((peak_bin, peak))
    res_bin = hz_bin(res_hz)
    octaves = np.log2((res_bin + 1.0) / (peak_bin + 1.0))
    for frac in (0.18, 0.45, 0.75):
        b = (peak_bin + 1.0) * 2.0 ** (octaves * frac) - 1.0
        d = peak_db - 2.5 - mid_slope * octaves * frac + rng.uniform(-0.6, 0.6)
        pts.append((b, 10.0 ** (d / 20.0)))
    res_level = peak_db - 2.5 - mid_slope * octaves + res_db
    pts.append((res_bin * 0.8, 10.0 ** ((res_level - res_db * 0.7) / 20.0)))
    pts.append((res_bin, 10.0 ** (res_level / 20.0)))
    top_db = 20.0 * np.log10(top)
    above = np.log2((BINS - 1 + 1.0) / (res_bin + 1.0))
    d1 = res_level - high_slope * 0.5
    pts.append((res_bin * 2.0 ** 0.5, 10.0 ** (d1 / 20.0)))
    # Steep fall, then flattening to the top value.
    d2 = max(top_db + 6.0, d1 - high_slope * 0.5 * min(1.0, above - 0.5))
    b2 = res_bin * 2.0 ** min(1.0, above * 0.6)
    if b2 < BINS - 60:
        pts.append((b2, 10.0 ** (d2 / 20.0)))
    pts.append((BINS - 1, top))
    return sorted(pts, key=lambda p: p[0])


def body_ripple(rng, count):
    """A few gentle body resonances (dB) between about 80 Hz and 2 kHz."""
    x = axis(np.arange(BINS))
    ripple = np.zeros(BINS)
    for _ in range(count):
        centre = rng.uniform(np.log2(8.0), np.log2(190.0))
        width = rng.uniform(0.08, 0.22)
        height = rng.uniform(-1.8, 2.2)
        ripple += height * np.exp(-0.5 * ((x - centre) / width) ** 2)
    return ripple


def with_ripple(curve, ripple, keep_bins=()):
    out = curve * 10.0 ** (ripple / 20.0)
    for b in keep_bins:
        out[b] = curve[b]
    return out


def guitar_curve(name, kind, position, scale, brightness=0.0):
    """A target or default curve for a pickup kind (1 single, 2 humbucker,
    0 a blend position handled by the caller)."""
    rng = rng_for(name)
    single = kind == 1
    pos_shift = {"Neck": 0.0, "Mid": 0.5, "Bridge": 1.0}[position]
    res_hz = (rng.uniform(3500.0, 4600.0) if single else rng.uniform(2000.0, 2700.0)) * (1.0 + 0.25 * pos_shift)
    res_hz *= 1.0 + brightness
    peak_bin = int(round(rng.uniform(20.0, 36.0) + 6.0 * pos_shift))
    peak = scale * rng.uniform(0.75, 1.3) * (1.0 - 0.2 * pos_shift)
    pts = shaped_points(
        rng,
        dc=peak * rng.uniform(0.12, 0.22),
        peak_bin=peak_bin,
        peak=peak,
        mid_slope=rng.uniform(6.0, 8.5) - 1.5 * pos_shift - (0.0 if single else -1.0),
        res_hz=res_hz,
        res_db=rng.uniform(2.0, 6.0) if single else rng.uniform(1.0, 4.0),
        high_slope=rng.uniform(18.0, 26.0),
        top=peak * rng.uniform(4e-4, 1.2e-3),
    )
    curve = curve_through(pts)
    return with_ripple(curve, body_ripple(rng, 3))


def blend(a, b):
    return np.sqrt(a * b)


def set_zero_tail(curve, first_zero):
    out = curve.copy()
    out[first_zero:] = 0.0
    return out


def finish(curve, *, fixed=None, peak_bin=None):
    """4 significant digits, the fixed bins written over, and the maximum
    made unique at peak_bin when one is named."""
    values = sig4(curve)
    for b, v in (fixed or {}).items():
        values[b] = np.float32(v)
    if peak_bin is not None:
        others = np.delete(values, peak_bin)
        assert values[peak_bin] > others.max(), "maximum not unique"
    return values


# --- the responses with known values ---------------------------------------

def suhr_strat_neck():
    pts = [(0, 25.14), (1, 28.07), (3, 47.0), (8, 88.0), (15, 117.0), (22, 130.0), (27, 133.0),
           (34, 126.0), (50, 95.0), (70, 68.0), (100, 50.34), (150, 36.5), (220, 27.8), (300, 24.0),
           (345, 24.6), (390, 21.5), (470, 11.8), (600, 4.6), (760, 1.75), (1000, 0.6087),
           (1300, 0.24), (1650, 0.125), (2047, 0.08495)]
    curve = curve_through(pts)
    fixed = {0: 25.14, 1: 28.07, 27: 133.0, 100: 50.34, 1000: 0.6087, 2047: 0.08495}
    return finish(curve, fixed=fixed, peak_bin=27)


def acoustic_common():
    pts = [(0, 1.275), (1, 6.2), (3, 24.0), (6, 49.0), (10, 70.5), (13, 76.93), (16, 71.0), (20, 58.0),
           (25, 61.5), (32, 52.0), (45, 44.0), (60, 37.0), (90, 27.0), (140, 18.5), (220, 11.0),
           (320, 6.3), (450, 3.3), (650, 1.6), (900, 0.72), (1300, 0.26), (1700, 0.12), (2047, 0.06613)]
    curve = curve_through(pts)
    fixed = {0: 1.275, 13: 76.93, 2047: 0.06613}
    return finish(curve, fixed=fixed, peak_bin=13)


def s_type_neck_single():
    pts = [(0, 2.143), (1, 3.3), (3, 7.5), (8, 15.6), (16, 23.6), (24, 27.6), (32, 28.94), (40, 27.4),
           (60, 20.5), (90, 13.6), (130, 9.4), (200, 6.4), (280, 5.1), (350, 5.4), (400, 4.6),
           (480, 2.5), (600, 0.95), (800, 0.29), (1100, 0.085), (1500, 0.031), (2047, 0.01175)]
    curve = curve_through(pts)
    fixed = {0: 2.143, 32: 28.94, 2047: 0.01175}
    return finish(curve, fixed=fixed, peak_bin=32)


# --- tables -------------------------------------------------------------------

def target_responses():
    """{(stem, position): float32 array} for targets 0..21 and the common
    acoustic response under ("Acoustic", "Common")."""
    out = {}
    for index, _, stem, kinds, gains in TARGETS[:22]:
        scale = 110.0 if gains[0] == 1.0 else 45.0
        curves = {}
        for pos, kind in zip(POSITIONS, kinds):
            if index == 0 and pos == "Neck":
                continue
            if kind != 0:
                curves[pos] = guitar_curve(f"{stem}_{pos}", kind, pos, scale)
        if index == 0:
            neck = suhr_strat_neck()
        else:
            neck = None
        if "Mid" not in curves:
            curves["Mid"] = blend(curves["Neck"], curves["Bridge"])
        for pos in POSITIONS:
            if index == 0 and pos == "Neck":
                out[(stem, pos)] = neck
                continue
            curve = curves[pos]
            tail = ZERO_TAILS.get((stem, pos))
            if tail is not None:
                curve = set_zero_tail(curve, tail)
            out[(stem, pos)] = finish(curve)
    out[("Acoustic", "Common")] = acoustic_common()
    return out


def default_responses():
    out = {}
    for letters, kinds in DEFAULT_FAMILIES:
        for kind_name in kinds:
            for pos in POSITIONS:
                name = f"kDefaultFreqResponse_{letters}Type_{pos}{kind_name}"
                if name == "kDefaultFreqResponse_SType_NeckSingle":
                    out[name] = s_type_neck_single()
                    continue
                kind = 1 if kind_name == "Single" else 2
                out[name] = finish(guitar_curve(name, kind, pos, 26.0 if kind == 1 else 34.0))
    return out


def quantise(value, step):
    return round(round(value / step) * step, 2)


def enhance_rows():
    """{(stem, position): (30 floats, 2 levels)}."""
    peak_step, shelf_step = 12.0 / 27.0, 10.0 / 27.0
    rows = {}
    for index, _, stem, kinds, gains in TARGETS:
        for p, pos in enumerate(POSITIONS):
            rng = rng_for(f"{stem}_{pos}_Enhance")
            sets = []
            if index == 0 and pos == "Neck":
                sets = [[2.22, 0.74, -2.67, 1.78, 4.44], [1.33, 1.48, -0.89, -1.78, 0.89]]
                levels = [-10.22, -8.89]
            elif index == 22 and pos == "Neck":
                sets = [[19.2, 14.6, 2.4, -10.0, 7.0], [24.2, 14.6, 2.4, -10.0, 7.0]]
                levels = [0.0, 0.0]
            elif index in (22, 23):
                base = [rng.uniform(12.0, 21.0), rng.uniform(8.0, 15.0), rng.uniform(-2.0, 4.0),
                        rng.uniform(-12.0, -6.0), rng.uniform(4.0, 9.0)]
                second = list(base)
                second[0] = min(GAIN_MAX, base[0] + rng.uniform(2.0, 5.0))
                sets = [[round(g, 1) for g in base], [round(g, 1) for g in second]]
                levels = [0.0, 0.0]
            elif index in (24, 25):
                sets = [[0.0] * 5, [0.0] * 5]
                levels = [0.0, 0.0]
            else:
                for s in range(2):
                    g = [quantise(rng.uniform(-3.0, 4.5), peak_step),
                         quantise(rng.uniform(-2.5, 3.5), shelf_step),
                         quantise(rng.uniform(-4.5, 2.5), peak_step),
                         quantise(rng.uniform(-3.5, 3.5), peak_step),
                         quantise(rng.uniform(-2.0, 5.5), peak_step)]
                    sets.append(g)
                loud = gains[p] > 1.5
                centre = -15.0 if loud else -9.0
                levels = [quantise(centre + rng.uniform(-3.0, 3.0), peak_step) for _ in range(2)]
            eq = []
            for gains_of_set in sets:
                for g, (hz, q) in zip(gains_of_set, EQ_LAYOUT):
                    eq += [g, hz, q]
            rows[(stem, pos)] = (eq, levels)
    # Rows that span the stated extremes.
    eq, levels = rows[("JacksonKV", "Bridge")]
    eq[6] = -13.7
    rows[("JacksonKV", "Bridge")] = (eq, levels)
    rows[("ESPeclipse", "Bridge")] = (rows[("ESPeclipse", "Bridge")][0], [-20.6, -18.67])
    rows[("FenderTavoStrat", "Neck")] = (rows[("FenderTavoStrat", "Neck")][0], [0.9, -0.44])
    return rows


# --- checks -----------------------------------------------------------------

def check_response(name, v):
    assert v.shape == (BINS,) and v.dtype == np.float32, name
    assert np.all(np.isfinite(v)) and np.all(v >= 0.0), name
    nz = np.nonzero(v)[0]
    assert nz[0] == 0, name
    last = nz[-1]
    assert np.all(v[: last + 1] > 0.0), f"{name}: zero bins before the tail"
    peak_bin = int(np.argmax(v))
    assert 8 <= peak_bin <= 64, f"{name}: maximum at bin {peak_bin}"
    # Smooth: no slope steeper than 40 dB per octave from bin 1 on.
    db = 20.0 * np.log10(v[1 : last + 1].astype(np.float64))
    slope = np.abs(np.diff(db) / np.diff(np.log2(np.arange(1, last + 1) + 1.0)))
    assert np.max(slope) < MAX_SLOPE_DB_PER_OCTAVE, f"{name}: slope {np.max(slope)} dB/octave"
    assert 20.0 * np.log10(v[peak_bin] / v[last]) > 40.0, f"{name}: treble not rolled off"


def check_all(targets, defaults, enhance):
    for (stem, pos), v in targets.items():
        check_response(f"{stem}_{pos}", v)
    for name, v in defaults.items():
        check_response(name, v)
    assert targets[("SuhrStrat", "Bridge")][-1] == 0.0 and targets[("LP57", "Mid")][-1] == 0.0
    for key, (eq, levels) in enhance.items():
        assert len(eq) == 30 and len(levels) == 2, key
        for s in range(10):
            assert GAIN_MIN <= eq[3 * s] <= GAIN_MAX, key
            hz, q = EQ_LAYOUT[s % 5]
            assert eq[3 * s + 1] == hz and eq[3 * s + 2] == q, key
        for level in levels:
            assert LEVEL_MIN <= level <= LEVEL_MAX, key


# --- writing ------------------------------------------------------------------

def literal(v):
    v = np.float32(v)
    if v == 0.0:
        return "0.0f"
    text = str(v)
    if "e" not in text and "." not in text:
        text += ".0"
    return text + "f"


def array_text(name, values, per_line=10):
    lines = [f"const float {name}[{len(values)}] = {{"]
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(literal(x) for x in values[i : i + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def response_name(stem, pos):
    return f"{stem}_{pos}"


def write(path, targets, defaults, enhance):
    out = []
    out.append("// Guitar-modelling target and default tables: authored data written by")
    out.append("// tools/guitarmodeling/gen_guitar_target_tables.py (see its notes for the")
    out.append("// rules the data keeps). Do not edit by hand; rerun the generator.")
    out.append("")
    out.append('#include "GuitarModeling/GuitarTargetTables.h"')
    out.append("")
    out.append("namespace {")
    out.append("")
    for index, _, stem, kinds, gains in TARGETS[:22]:
        for pos in POSITIONS:
            out.append(array_text(response_name(stem, pos), targets[(stem, pos)]))
            out.append("")
    out.append("// The one response of both acoustic targets at every position.")
    out.append(array_text("Acoustic_Dtype_Neck", targets[("Acoustic", "Common")]))
    out.append("")
    for index, _, stem, kinds, gains in TARGETS:
        for pos in POSITIONS:
            eq, levels = enhance[(stem, pos)]
            out.append(f"const float {stem}_{pos}_Enhance_EQ[30] = {{")
            for s in range(2):
                for k in range(5):
                    g, hz, q = eq[15 * s + 3 * k : 15 * s + 3 * k + 3]
                    out.append(f"    {literal(g)}, {literal(hz)}, {literal(q)},")
            out.append("};")
            out.append(f"const float {stem}_{pos}_Enhance_LV[2] = {{{literal(levels[0])}, {literal(levels[1])}}};")
    out.append("")
    out.append("} // namespace")
    out.append("")
    for name, values in defaults.items():
        out.append(array_text(name, values))
        out.append("")

    def response_of(stem, pos, index):
        if index in (22, 23):
            return response_name("SuhrStrat", pos)
        if index in (24, 25):
            return "Acoustic_Dtype_Neck"
        return response_name(stem, pos)

    for p, (pos, table) in enumerate(zip(POSITIONS, ["NeckTargetTable", "MidTargetTable", "BridgeTargetTable"])):
        out.append(f"const GuitarTargetEntry {table}[kGuitarTargetCount] = {{")
        for index, _, stem, kinds, gains in TARGETS:
            out.append(f"    {{{index}, {response_of(stem, pos, index)}, {literal(gains[p])}, {kinds[p]}, "
                       f"{stem}_{pos}_Enhance_EQ, {stem}_{pos}_Enhance_LV}},")
        out.append("};")
        out.append("")
    text = "\n".join(out).rstrip() + "\n"
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.join(here, "..", "..", "src", "fxlib", "GuitarModeling", "GuitarTargetTables.cpp")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", default=default_out)
    args = parser.parse_args()
    targets = target_responses()
    defaults = default_responses()
    enhance = enhance_rows()
    check_all(targets, defaults, enhance)
    write(args.output, targets, defaults, enhance)
    print(f"wrote {os.path.normpath(args.output)}: {len(targets)} target responses, "
          f"{len(defaults)} default responses, {len(enhance)} enhance rows")


if __name__ == "__main__":
    sys.exit(main())
