"""Building blocks of the model table: the record types the C++ table holds,
and the ways a knob map is made (transcribed, straight lines, shaped by rule,
or fitted to a circuit)."""
from dataclasses import dataclass, field

import numpy as np

from fit import fit_band, fit_voicing
from response import FREQS, PK, chain_db, onepole_db

QUARTERS = [0.0, 0.25, 0.5, 0.75, 1.0]
FIFTHS = [0.0, 0.2, 0.4, 0.5, 0.6, 0.8, 1.0]
SIXTHS = [0.0, 0.17, 0.34, 0.5, 0.67, 0.84, 1.0]
EIGHTHS = [0.0, 0.13, 0.25, 0.38, 0.5, 0.62, 0.75, 0.87, 1.0]
LINE = [0.0, 1.0]

BMT1, BMT2, BT = 0, 1, 2


@dataclass
class SlotCurve:
    slot: int
    kind: int
    gain: list
    freq: list
    q: list


@dataclass
class BandTable:
    slots: list
    level: list = None


@dataclass
class BandMap:
    band: str  # bass, mid1, mid2, treble
    knob: str  # bass, mid, treble
    positions: list
    table: BandTable
    second: str = None
    blend: str = None  # linear, quartic
    low: BandTable = None
    high: BandTable = None


@dataclass
class KnobMap:
    bands: list
    tapers: dict = field(default_factory=dict)  # knob -> (positions, values)
    mix: tuple = ("none",)


@dataclass
class Voicing:
    filters: list  # (kind, gain, freq, q)
    hp: float = 0.0
    lp: float = 0.0


@dataclass
class Model:
    name: str
    topology: int
    voicing: Voicing
    map: KnobMap
    note: str


def const(v):
    return [v]


def line_band(band, knob, kind, gain, freq, q, slot=0):
    """One slot whose gain runs straight from -gain at 0 to +gain at 1."""
    return BandMap(band, knob, LINE, BandTable([SlotCurve(slot, kind, [-gain, gain], [freq], [q])]))


def shaped_band(band, knob, positions, slots, level=None, curve=1.3):
    """A band made by rule: each slot (kind, gain at 0, gain at 1, (f at 0,
    noon, 1), (q at 0, noon, 1)) is 0 dB at noon and reaches its end gains
    along |x - 0.5| ** curve; frequencies and q move straight between their
    three anchors. level is (dB at 0, dB at 1) on the same law."""

    def law(x, at0, at1):
        u = abs(x - 0.5) / 0.5
        return round((at0 if x < 0.5 else at1) * u**curve, 2)

    def anchors(x, a):
        a0, an, a1 = a
        return round(a0 + (an - a0) * x / 0.5, 2) if x <= 0.5 else round(an + (a1 - an) * (x - 0.5) / 0.5, 2)

    curves = []
    for i, (kind, g0, g1, fs, qs) in enumerate(slots):
        curves.append(SlotCurve(i, kind, [law(x, g0, g1) for x in positions], [anchors(x, fs) for x in positions],
                                [anchors(x, qs) for x in positions]))
    lv = [law(x, level[0], level[1]) for x in positions] if level else None
    return BandMap(band, knob, positions, BandTable(curves, lv))


# The documented JCM800 voicing's mean level over the fit grid: fitted
# voicings are scaled to sit at the same loudness.
_JCM800_VOICING = [(1, 4, 245, 2.4), (PK, -3.5, 605, 0.55), (2, 2, 1700, 2.4)]
VOICING_MEAN_DB = float(np.mean(chain_db(_JCM800_VOICING) + onepole_db("hp", 30)))

KNOBS = {"bass": 0, "mid": 1, "treble": 2}
FIT_REPORT = []


def _knobs(ref, **over):
    k = list(ref)
    for name, v in over.items():
        k[KNOBS[name]] = v
    return k


def circuit_voicing(label, circuit, kinds, ref=(0.5, 0.5, 0.5)):
    target = circuit.db(*ref)
    target = target - target.mean() + VOICING_MEAN_DB
    filters, err = fit_voicing(target, kinds)
    FIT_REPORT.append(f"{label} voicing: rms {err:.2f} dB")
    return Voicing(filters)


def _invert(taper, u):
    pos, val = taper
    return float(np.interp(u, val, pos))


def auto_taper(circuit, knob, ref=(0.5, 0.5, 0.5)):
    """A taper that spreads the knob's audible change evenly over the table:
    the tapered position measures the largest change in dB from noon, so
    equal table steps are equal steps of sound."""
    def change(x):
        return float(np.max(np.abs(circuit.db(*_knobs(ref, **{knob: x})) - circuit.db(*ref))))

    lo, hi = change(0.0), change(1.0)
    values = []
    for x in EIGHTHS:
        if x < 0.5:
            values.append(round(0.5 - 0.5 * change(x) / lo, 2))
        elif x > 0.5:
            values.append(round(0.5 + 0.5 * change(x) / hi, 2))
        else:
            values.append(0.5)
    values[0], values[-1] = 0.0, 1.0
    for i in range(1, len(values)):  # strictly rising
        values[i] = max(values[i], round(values[i - 1] + 0.01, 2))
    return (EIGHTHS, values)


def _fit_table(label, circuit, band_knob, positions, kinds, ref, over, taper, zero_at):
    base = _knobs(ref, **over)
    reference = circuit.db(*base)
    targets = {}
    for u in positions:
        x = _invert(taper, u) if taper else u
        targets[u] = circuit.db(*_knobs(base, **{band_knob: x})) - reference
    start = ref[KNOBS[band_knob]]
    sol, worst = fit_band({u: t for u, t in targets.items() if u != zero_at}, kinds, start=start)
    FIT_REPORT.append(f"{label}: worst rms {worst:.2f} dB")
    if zero_at is not None:
        below = max(u for u in positions if u < zero_at)
        sol[zero_at] = ([(k, 0.0, f, q) for k, _, f, q in sol[below][0]], 0.0)
    slots = []
    for i, kind in enumerate(kinds):
        slots.append(SlotCurve(i, kind, [sol[u][0][i][1] for u in positions], [sol[u][0][i][2] for u in positions],
                               [sol[u][0][i][3] for u in positions]))
    level = [sol[u][1] for u in positions]
    if max(abs(v) for v in level) < 0.05:
        level = None
    return BandTable(slots, level)


def circuit_band(label, circuit, band, knob, positions, kinds, ref=(0.5, 0.5, 0.5), over=None, taper=None,
                 second=None, blend=None):
    """Fits a band to the change its knob makes in the circuit, with the other
    knobs at ref (and `over`). A coupled band also gets the tables for its
    second knob at 0 and at 1."""
    over = over or {}
    zero_at = 0.5 if ref[KNOBS[knob]] == 0.5 else None
    table = _fit_table(f"{label} {band}", circuit, knob, positions, kinds, ref, over, taper, zero_at)
    bm = BandMap(band, knob, positions, table)
    if second:
        bm.second, bm.blend = second, blend
        bm.low = _fit_table(f"{label} {band} ({second} 0)", circuit, knob, positions, kinds, ref, {**over, second: 0.0},
                            taper, zero_at)
        bm.high = _fit_table(f"{label} {band} ({second} 1)", circuit, knob, positions, kinds, ref,
                             {**over, second: 1.0}, taper, zero_at)
    return bm
