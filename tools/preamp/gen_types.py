#!/usr/bin/python3
"""Writes src/fxlib/Amp/tarnOnePreampTypes.cpp: the 88 tube-stage types.

Run from the repository root:  /usr/bin/python3 tools/preamp/gen_types.py

Four rows are documented exactly (0 "PreampNL Custom", 5 "PreampNL JCM800",
77 "PreampNL VH4V2", 10 "PreampNL VH4") and are transcribed as given; the
others are authored here within the rules of the three families, which the
unit tests check for every row:

* classic (2 stages, oversampling 4, algorithm 0): stage 0 constant pre gain
  -18..+66 dB, stage 1 0..+24 dB with a post gain of -12..+6 dB; the filters
  sit after stage 0 (high-pass 7.5..150 Hz, low-pass 3000..10000 Hz, up to
  three EQ bands) and chain B copies them.  The multiband runs everything, or
  everything but the mid expander.  Values were chosen from the amplifier
  each name points at: clean American amps and the bass and acoustic rows
  drive their stages little (stage 0 -18..+10 dB, wide curve pair 7, highs
  left open up to 8..10 kHz); British crunch rows drive +8..+20 dB with curve
  pairs 3..6 and a 5..7 kHz low-pass; the high-gain amps that the classic
  family also models drive +24..+34 dB into stage 0 with the asymmetric curve
  pairs 8..10, tighter high-passes (90..120 Hz) and a low shelf after the
  stage.  Four of them (11, 21, 46, 48) also filter stage 1 and give chain B
  both stages' filters.  Bass and acoustic rows (54 to 64, 67) switch dynamic
  enhance on with no extra boost.
* enhanced (3 stages, oversampling 4, algorithm 1): the VH4V2 layout (+22,
  +22, +30/-10.5 dB), its stage-0 and stage-1 filters repeated, a 5.5 kHz
  low-pass after stage 2; the low expander off.
* high gain (3 stages, oversampling 8, algorithms 3 to 9): constant stage
  gains +30..+44, +27.5..+37.5 and +6/+7 dB with -15 dB after stage 2, noise
  expanders at -48..-78 dB (stage 0) and -23..-50 dB (stage 1) with the
  algorithms 7 to 9, algorithm 9's sub band at 60 Hz (once 50, once 100),
  the multiband's dynamics off and up to six shaping post filters.  Rows
  named after more aggressive amps get more drive and lower expander
  thresholds for the extra hiss that drive brings.
"""

import os

PK, LS, HS, LP, HP = 0, 1, 2, 3, 4

NAMES = [
    "PreampNL Custom", "PreampNL JC120", "PreampNL DC30", "PreampNL Plexi100", "PreampNL BB1962",
    "PreampNL JCM800", "PreampNL TweedBassman", "PreampNL TwinReverb", "PreampNL VibroChamp",
    "PreampNL TweedDeluxe", "PreampNL VH4", "PreampNL MarkIIc+", "PreampNL XTC100", "PreampNL 6505",
    "PreampNL JUBILEE", "PreampNL Selvar Low Gain", "PreampNL Selvar Mid Gain", "PreampNL Selvar High Gain",
    "PreampNL AC15", "PreampNL DeluxeReverb", "PreampNL Rockerverb100MKII", "PreampNL MarkV CH3 MarkIV",
    "PreampNL SLO Mini", "PreampNL Archon", "PreampNL BE100", "PreampNL Dual Rectifier", "PreampNL EVH5150III",
    "PreampNL Cyclops", "PreampNL Cyborg Paradise", "PreampNL Plasma Hammer", "PreampNL JTM45",
    "PreampNL Bassman50 Normal", "PreampNL Bassman50 Bass", "PreampNL DualShowman", "PreampNL Sunn100S",
    "PreampNL HiwattDR103", "PreampNL SoundCity100", "PreampNL LonestarCrunch", "PreampNL Route66",
    "PreampNL Z Wreck", "PreampNL SuperReverb", "PreampNL DumbleODS Rock", "PreampNL DumbleODS Jazz",
    "PreampNL TwoRock SP50", "PreampNL PushedTweed", "PreampNL Laney GH50R", "PreampNL FireBall100",
    "PreampNL VHT Pitbull", "PreampNL ENGL Invader", "PreampNL SwitchBlade", "PreampNL AD30",
    "PreampNL SuperSonic", "PreampNL AggresiveVane", "PreampNL CrunchyVane", "PreampNL B15", "PreampNL SVTVR",
    "PreampNL TTE500", "PreampNL LittleMarkTube", "PreampNL Hammer500", "PreampNL GK800RB", "PreampNL AC Sim",
    "PreampNL AC Flat", "PreampNL AC KB", "PreampNL AC Loudbox", "PreampNL AC AER60", "PreampNL LonestarClean",
    "PreampNL SoloStar", "PreampNL CleanMaster", "PreampNL EVH5150IIIV2", "PreampNL SwitchBladeV2",
    "PreampNL EVH5150IIIV4 new", "PreampNL EVH5150IIIV5 new", "PreampNL Dual RectifierV2",
    "PreampNL EVH5150IIIV7 NR3", "PreampNL EVH5150IIIV8", "PreampNL SLO MiniV2", "PreampNL ArchonV2",
    "PreampNL VH4V2", "PreampNL MarkV CH3 MarkIVV2", "PreampNL Rockerverb100MKIIV2", "PreampNL XTC100 Red",
    "PreampNL EVH5150IIIV9", "PreampNL Dual RectifierV3", "PreampNL Dual RectifierV4", "PreampNL SLO MiniV3",
    "PreampNL ArchonV3", "PreampNL JCM800V2", "PreampNL BE100V2",
]
assert len(NAMES) == 88

# Parameters 10 to 38 of type 0, the base every row starts from.
BASE_PARAMS = {10: 0, 11: 0, 12: -6, 13: 0.004, 14: 40, 15: 40, 16: 0, 17: 0, 18: -0.1, 19: 0, 20: 100,
               21: 8000, 22: -45, 23: 1.45, 24: -34, 25: 0.001, 26: -22.5, 27: 0.001, 28: -60, 29: 1.5,
               30: 0, 31: 0, 32: 0, 33: 0, 34: 0, 35: 0, 36: 9, 37: 1, 38: 0}
HIGH_GAIN_PARAMS = dict(BASE_PARAMS)
HIGH_GAIN_PARAMS.update({11: 0, 12: -2, 13: 0.009, 14: 100, 15: 10, 18: 0, 23: 1, 26: -26, 27: 0.002, 28: -30})

MID_EXPANDER_OFF = {1, 7, 8, 15, 19, 28, 31, 32, 33, 34, 37, 40, 41, 42, 43} | set(range(54, 68))
DYNAMIC_ENHANCE = set(range(54, 65)) | {67}
SILENT_CLEAN_PATH = {7, 12, 24, 37, 38, 41, 43, 52, 65, 66, 80, 87}


def hpf(stage, hz):
    return {"stage": stage, "kind": "HighPass", "band": 0, "type": 0, "gain": 0, "hz": hz, "q": 0.7}


def lpf(stage, hz):
    return {"stage": stage, "kind": "LowPass", "band": 0, "type": 0, "gain": 0, "hz": hz, "q": 0.7}


def eq(stage, band, ftype, gain, hz, q):
    return {"stage": stage, "kind": "Eq", "band": band, "type": ftype, "gain": gain, "hz": hz, "q": q}


def stage_filters(stage, hp=None, lp=None, bands=()):
    out = []
    if hp is not None:
        out.append(hpf(stage, hp))
    if lp is not None:
        out.append(lpf(stage, lp))
    for band, ftype, gain, hz, q in bands:
        out.append(eq(stage, band, ftype, gain, hz, q))
    return out


def slots(*filters):
    return [{"slot": i, "type": f[0], "gain": f[1], "hz": f[2], "q": f[3]} for i, f in enumerate(filters)]


def gains(pre_const, post_const=0, pre=0, post=0):
    return (pre_const, post_const, pre, post)


ROWS = {}


def classic(t, s0, s1, hp, lp, bands, post=(), pre=(), params=None, stage1=None, pair=None):
    """A classic row: filters after stage 0 (and stage 1 when given); chain B
    copies stage 0's filters, or both stages' when stage 1 is filtered."""
    a = stage_filters(0, hp, lp, bands)
    if stage1:
        a += stage_filters(1, **stage1)
    p = dict(BASE_PARAMS)
    if pair is not None:
        p[13] = pair / 1000
    if t in SILENT_CLEAN_PATH:
        p[12] = -1000
    if t in DYNAMIC_ENHANCE:
        p.update({35: 1, 36: 0, 37: 1 if t == 67 else 0.5})
    p.update(params or {})
    b = [dict(f) for f in a] if stage1 else [dict(f) for f in a if f["stage"] == 0]
    ROWS[t] = {"family": "classic", "stages": 2, "os": 4, "gains": [gains(*s0), gains(*s1)],
               "noise": None, "sub": None, "a": a, "b": b,
               "mb": [True, True, True, t not in MID_EXPANDER_OFF], "pre": slots(*pre), "post": slots(*post),
               "params": p}


def enhanced(t, s, a, b, post, params):
    p = dict(BASE_PARAMS)
    p.update({10: 1})
    p.update(params)
    ROWS[t] = {"family": "enhanced", "stages": 3, "os": 4, "gains": [gains(*g) for g in s], "noise": None,
               "sub": None, "a": a, "b": b, "mb": [False, True, True, True], "pre": [], "post": slots(*post),
               "params": p}


def high_gain(t, algo, s, a, b, post=(), pre=(), noise=None, sub=None, params=None):
    p = dict(HIGH_GAIN_PARAMS)
    p[10] = algo
    if t in SILENT_CLEAN_PATH:
        p[12] = -1000
    p.update(params or {})
    assert (noise is not None) == (algo >= 7)
    assert (sub is not None) == (algo == 9)
    ROWS[t] = {"family": "high gain", "stages": 3, "os": 8, "gains": [gains(*g) for g in s], "noise": noise,
               "sub": sub, "a": a, "b": b, "mb": [False] * 4, "pre": slots(*pre), "post": slots(*post),
               "params": p}


# --------------------------------------------------------------- classic rows
ROOM_CUT = (PK, -7, 16000, 0.7)
classic(0, (0, 0), (0, 0), 100, None, [(0, HS, -18, 9500, 2)], post=[ROOM_CUT])
classic(1, (-6, 0), (0, 0), 60, 8000, [(0, HS, -10, 9000, 2)], pair=7)
classic(2, (6, 0), (12, -3), 80, 7000, [(0, PK, 3, 2000, 0.8), (1, HS, -12, 9000, 2)], pair=5,
        post=[(LS, -3, 100, 1.5), (PK, -5, 14000, 0.7)])
classic(3, (12, 0), (18, -4), 60, 6500, [(0, LS, -4, 200, 1.5), (1, HS, -12, 5000, 2)], pair=3,
        post=[(PK, -6, 15000, 0.7)])
classic(4, (10, 0), (18, -4), 50, 6000, [(0, LS, -3, 180, 1.5), (1, HS, -14, 4800, 2)], pair=3)
classic(5, (15, 0), (24, -6), None, 5000, [(0, LS, -5.7, 980, 2), (1, HP, 0, 100, 1), (2, HS, -12, 3400, 2)],
        pre=[(PK, 6, 80, 0.7), (HS, -6, 8000, 1), (LS, 1.5, 200, 1)],
        params={11: -12, 12: 2.4, 13: 0.003, 14: 30, 15: 10, 18: 0, 23: 1.35, 25: 0, 27: 0, 28: -70})
classic(6, (8, 0), (14, -2), 40, 5500, [(0, PK, 2, 500, 0.8), (1, HS, -10, 4200, 2)], pair=6,
        post=[(LS, 1.5, 120, 1)])
classic(7, (-3, 0), (6, 0), 40, 9000, [(0, HS, -8, 9500, 2)], pair=7)
classic(8, (9, 0), (12, -3), 60, 5000, [(0, PK, 3, 1000, 0.7), (1, HS, -12, 4500, 2)], pair=6)
classic(9, (10, 0), (15, -3), 45, 5000, [(0, PK, 2.5, 700, 0.7), (1, HS, -12, 4000, 2)], pair=6,
        post=[(LS, -2, 80, 1.5)])
classic(11, (30, 0), (24, -8), 120, 6000, [(0, PK, -4, 650, 1), (1, HS, -10, 6000, 2), (2, LS, -4, 150, 1.5)],
        stage1={"lp": 7000}, pair=9, post=[(LS, -3, 90, 1.5), (PK, 2, 2000, 1)], params={28: -65})
classic(12, (28, 0), (22, -8), 100, 6500, [(0, LS, -5, 120, 1.5), (1, HS, -12, 7000, 2)], pair=8,
        post=[(PK, -5, 15000, 0.7)], params={28: -65})
classic(13, (32, 0), (24, -10), 110, 6000, [(0, HS, -14, 6500, 2), (1, LS, -6, 120, 1.8), (2, PK, 2, 1800, 0.8)],
        pair=10, post=[(LS, -6, 80, 2), (PK, -2, 500, 1)], params={18: -0.15, 28: -65})
classic(14, (24, 0), (20, -6), 90, 6500, [(0, LS, -4, 150, 1.5), (1, HS, -12, 6000, 2)], pair=4,
        post=[(PK, -5, 14000, 0.7)])
classic(15, (6, 0), (12, -2), 60, 7000, [(0, HS, -10, 7000, 2)], pair=3)
classic(16, (14, 0), (18, -4), 70, 6500, [(0, HS, -12, 6500, 2), (1, LS, -2, 150, 1.5)], pair=4)
classic(17, (0, 0), (0, 0), 100, None, [(0, HS, -18, 9500, 2)], post=[ROOM_CUT, (HS, -5.6, 8700, 2)])
classic(18, (8, 0), (14, -3), 70, 7500, [(0, PK, 3, 2200, 0.8), (1, HS, -10, 8000, 2)], pair=5,
        post=[(PK, -4, 13000, 0.7)])
classic(19, (2, 0), (10, -2), 40, 8500, [(0, HS, -8, 9000, 2)], pair=7)
classic(20, (20, 0), (20, -6), 80, 6000, [(0, LS, -3, 160, 1.5), (1, HS, -12, 5500, 2), (2, PK, 2, 900, 0.8)],
        pair=2, post=[(PK, -5, 15000, 0.7)])
classic(21, (30, 0), (22, -8), 120, 5500, [(0, PK, -4, 700, 1), (1, HS, -12, 5500, 2), (2, LS, -4, 140, 1.5)],
        stage1={"lp": 6500, "hp": 30}, pair=9, post=[(LS, -4, 90, 1.6), (PK, 2, 1800, 1)], params={28: -65})
classic(23, (34, 0), (24, -10), 100, 6000, [(0, HS, -14, 6000, 2), (1, LS, -5, 120, 1.8)], pair=10,
        post=[(LS, -6, 80, 2), (PK, 1.5, 150, 1.2)], params={18: -0.15, 28: -68})
classic(24, (30, 0), (22, -8), 100, 6500, [(0, LS, -4, 130, 1.5), (1, HS, -12, 6500, 2), (2, PK, 2, 1200, 0.8)],
        pair=8, post=[(PK, -5, 15000, 0.7)], params={28: -65})
classic(27, (18, 0), (18, -5), 70, 6500, [(0, HS, -12, 6000, 2)], pair=2, post=[(PK, -5, 15000, 0.7)])
classic(28, (16, 0), (16, -4), 60, 7000, [(0, PK, 2, 800, 0.7), (1, HS, -12, 6500, 2)], pair=3)
classic(29, (26, 0), (22, -7), 100, 6000, [(0, LS, -4, 150, 1.5), (1, HS, -12, 5800, 2)], pair=4,
        post=[(PK, -5, 15000, 0.7)], params={28: -65})
classic(30, (10, 0), (16, -3), 50, 6000, [(0, LS, -2, 150, 1.5), (1, HS, -12, 5000, 2)], pair=3)
for t in (31, 32):
    classic(t, (6, 0), (12, -2), 30, 6000, [(0, LS, 2, 100, 1.2), (1, HS, -10, 5000, 2)], pair=6,
            post=[(LS, 1, 80, 1)])
classic(33, (-3, 0), (6, 0), 30, 8000, [(0, HS, -8, 9000, 2), (1, PK, -2, 500, 0.7)], pair=7)
classic(34, (4, 0), (10, -2), 35, 7000, [(0, PK, -2, 400, 0.7), (1, HS, -10, 7500, 2)], pair=1)
classic(35, (12, 0), (16, -4), 50, 7000, [(0, PK, 2, 1200, 0.7), (1, HS, -10, 7000, 2)], pair=5,
        post=[(PK, -5, 15000, 0.7)])
classic(36, (12, 0), (16, -4), 60, 6500, [(0, PK, 2.5, 1000, 0.8), (1, HS, -12, 6000, 2)], pair=5)
classic(37, (14, 0), (16, -4), 60, 6500, [(0, LS, -2, 150, 1.5), (1, HS, -12, 6000, 2)], pair=4,
        post=[(LS, -2, 90, 1.5)])
classic(38, (12, 0), (14, -3), 60, 7000, [(0, PK, 2, 900, 0.7), (1, HS, -10, 6500, 2)], pair=3)
classic(39, (14, 0), (18, -4), 60, 7000, [(0, PK, 3, 1800, 0.8), (1, HS, -10, 7000, 2)], pair=5)
classic(40, (-2, 0), (6, 0), 35, 8500, [(0, HS, -8, 9000, 2)], pair=7)
classic(41, (18, 0), (18, -5), 60, 6500, [(0, PK, 2, 800, 0.7), (1, HS, -12, 6000, 2)], pair=1,
        post=[(LS, -2, 90, 1.5)])
classic(42, (4, 0), (10, -2), 50, 7000, [(0, HS, -10, 6500, 2)], pair=1)
classic(43, (8, 0), (12, -3), 50, 7500, [(0, PK, 1.5, 900, 0.7), (1, HS, -10, 7500, 2)], pair=1,
        post=[(PK, -4, 14000, 0.7)])
classic(44, (14, 0), (18, -4), 45, 5000, [(0, PK, 3, 700, 0.7), (1, HS, -12, 4000, 2)], pair=6)
classic(45, (26, 0), (22, -7), 90, 6500, [(0, LS, -4, 130, 1.5), (1, HS, -12, 6200, 2)], pair=4,
        pre=[(PK, 3, 700, 0.8), (HS, -4, 8000, 1)], params={28: -65})
classic(46, (30, 0), (24, -9), 110, 6000, [(0, HS, -13, 6000, 2), (1, LS, -5, 130, 1.8)],
        stage1={"lp": 6500}, pair=10, post=[(LS, -5, 80, 2), (PK, 2, 160, 1.2)], params={18: -0.15, 28: -68})
classic(47, (28, 0), (22, -8), 100, 6000, [(0, HS, -12, 6000, 2), (1, LS, -4, 120, 1.8), (2, PK, -2, 500, 0.8)],
        pair=8, post=[(PK, -5, 15000, 0.7)], params={28: -65})
classic(48, (32, 0), (24, -10), 120, 6000, [(0, HS, -14, 6200, 2), (1, LS, -5, 130, 1.8)],
        stage1={"lp": 7000, "bands": [(0, PK, -2, 450, 1)]}, pair=10, post=[(LS, -6, 80, 2), (PK, 2, 150, 1.2)],
        params={18: -0.15, 28: -68})
classic(50, (12, 0), (16, -4), 60, 6500, [(0, PK, 2.5, 1500, 0.8), (1, HS, -12, 6500, 2)], pair=5,
        post=[(PK, -5, 14000, 0.7)])
classic(51, (6, 0), (12, -2), 40, 8000, [(0, HS, -9, 8000, 2)], pair=7)
classic(53, (20, 0), (18, -5), 80, 6500, [(0, LS, -3, 140, 1.5), (1, HS, -12, 6000, 2)], pair=2,
        pre=[(PK, 2, 900, 0.8), (LS, -2, 100, 1), (HS, -3, 9000, 1)])
classic(54, (-6, 0), (6, 0), 20, 5000, [(0, LS, 2, 80, 1), (1, PK, -2, 600, 0.7)], pair=7,
        post=[(LS, 2, 60, 1)])
classic(55, (4, 0), (10, -2), 20, 4500, [(0, LS, 3, 70, 1), (1, PK, -3, 500, 0.7)], pair=6,
        post=[(LS, 2, 60, 1), (PK, -2, 800, 0.7)])
classic(56, (-3, 0), (6, 0), 25, 6000, [(0, LS, 2, 90, 1)], pair=7)
classic(57, (6, 0), (10, -2), 25, 5000, [(0, PK, -2, 400, 0.7), (1, HS, -6, 6000, 2)], pair=1,
        post=[(LS, 1.5, 70, 1)])
for t in (58, 59):
    classic(t, (0, 0), (6, 0), 20, 6000, [(0, LS, 1.5, 80, 1), (1, HS, -6, 6000, 2)], pair=7)
for t in range(60, 65):
    # Acoustic simulators: barely driven, the top left open.
    classic(t, (-18, 0), (0, 0), 60, 10000, [(0, HS, -4, 10000, 2)], pair=7)
classic(65, (0, 0), (6, 0), 40, 9000, [(0, HS, -8, 9000, 2)], pair=7)
classic(66, (20, 0), (18, -5), 80, 6500, [(0, LS, -3, 150, 1.5), (1, HS, -12, 6000, 2)], pair=2,
        post=[(PK, -5, 15000, 0.7)])
classic(67, (-6, 0), (3, 0), 40, 10000, [(0, HS, -6, 10000, 2)], pair=7)
classic(74, (34, 0), (24, -10), 120, 6000, [(0, HS, -14, 6000, 2), (1, LS, -6, 120, 1.8)], pair=10,
        post=[(LS, -6, 80, 2), (PK, 2, 150, 1.2)], params={18: -0.15, 28: -68})

# -------------------------------------------------------------- enhanced rows
VH4V2_POST = [(LS, -10.5, 80, 2), (PK, 2.5, 150, 1.2)]


def enhanced_filters(hp, lp, last_lp, b_lp, bands):
    a = stage_filters(0, hp, lp, bands) + stage_filters(1, hp, lp, bands) + stage_filters(2, lp=last_lp)
    b = stage_filters(0, hp, b_lp, bands)
    return a, b


a, b = enhanced_filters(20, 6500, 6000, 6000, [(0, HS, -6, 11000, 1.6), (1, LS, -6, 110, 1.8)])
enhanced(49, [(20, 0), (20, 0), (28, -10)], a, b, [(LS, -8, 80, 2), (PK, 2, 160, 1.2)],
         {11: 0, 12: -2, 13: 0.008, 14: 100, 15: 10, 18: -0.15, 23: 1.4, 26: -24, 27: 0.002, 28: -35})
a, b = enhanced_filters(25, 6000, 5500, 5500, [(0, HS, -7, 10500, 1.6), (1, LS, -9, 100, 1.8)])
enhanced(72, [(24, 0), (22, 0), (30, -11)], a, b, [(LS, -9, 80, 2), (PK, 2, 180, 1.2), (PK, -2, 600, 1)],
         {11: 0, 12: -2, 13: 0.010, 14: 100, 15: 10, 18: -0.15, 23: 1.4, 26: -26, 27: 0.002, 28: -32})
a, b = enhanced_filters(15, 6000, 5500, 5500, [(0, HS, -6, 11000, 1.6), (1, LS, -8, 100, 1.8)])
enhanced(77, [(22, 0), (22, 0), (30, -10.5)], a, b, VH4V2_POST,
         {11: 0, 12: -2, 13: 0.009, 14: 100, 15: 10, 18: -0.15, 19: 0, 22: -45, 23: 1.42, 24: -34, 25: 0.001,
          26: -26, 27: 0.002, 28: -30})


# ------------------------------------------------------------ high-gain rows
def hg_filters(hp, lp, b_lp, bands):
    """Stages 0 and 1 filtered alike, stage 2 open; chain B stage 0 with a
    lower low-pass."""
    a = stage_filters(0, hp, lp, bands) + stage_filters(1, hp, lp, bands)
    b = stage_filters(0, hp, b_lp, bands)
    return a, b


TIGHT_LOWS = [(1, LS, -8, 100, 1.8)]
a, b = hg_filters(15, 6000, 5500, TIGHT_LOWS)
high_gain(10, 9, [(44, 0), (33.54, 0), (7, -15)], a, b, post=VH4V2_POST, noise=(-70, -40, -36),
          sub=(60, 0, 250, 0.7))
a, b = hg_filters(20, 6500, 6000, [(0, HS, -4, 11000, 1.6), (1, LS, -6, 110, 1.8)])
high_gain(22, 7, [(36, 0), (30, 0), (6, -15)], a, b, post=[(LS, -8, 80, 2), (PK, 2, 700, 0.9)],
          noise=(-66, -36, -36))
a, b = hg_filters(20, 5500, 5000, [(1, LS, -9, 110, 1.8), (2, PK, -3, 550, 0.9)])
high_gain(25, 8, [(40, 0), (32, 0), (7, -15)], a, b,
          post=[(LS, -9, 80, 2), (PK, 2.5, 160, 1.2), (PK, -2.5, 600, 1), (HS, 2, 3500, 1.5)],
          noise=(-72, -42, -36))
a, b = hg_filters(25, 6000, 5500, [(0, HS, -5, 10500, 1.6), (1, LS, -8, 120, 1.8)])
high_gain(26, 8, [(42, 0), (34, 0), (7, -15)], a, b, post=[(LS, -10, 80, 2), (PK, 2, 150, 1.2), (PK, -2, 500, 1)],
          noise=(-74, -45, -36))
a, b = hg_filters(15, 6000, 5500, [(1, LS, -7, 100, 1.8)])
high_gain(52, 9, [(38, 0), (31, 0), (6, -15)], a, b, post=[(LS, -9, 80, 2), (PK, 2, 170, 1.2)],
          noise=(-62, -34, -36), sub=(60, 0, 250, 0.6))
a, b = hg_filters(25, 6000, 5500, [(0, HS, -5, 11000, 1.6), (1, LS, -8, 120, 1.8)])
high_gain(68, 3, [(40, 0), (34, 0), (7, -15)], a, b, post=[(LS, -10, 80, 2), (PK, 2, 150, 1.2)])
a, b = hg_filters(20, 6500, 6000, [(0, HS, -6, 11000, 1.6), (1, LS, -6, 110, 1.8)])
high_gain(69, 9, [(36, 0), (30, 0), (6, -15)], a, b, post=[(LS, -8, 80, 2), (PK, 2, 160, 1.2)],
          noise=(-64, -36, -36), sub=(50, 0, 250, 0.8))
a, b = hg_filters(25, 6000, 5500, [(0, HS, -5, 11000, 1.6), (1, LS, -8, 120, 1.8)])
high_gain(70, 5, [(41, 0), (35, 0), (7, -15)], a, b, post=[(LS, -10, 80, 2), (PK, 2, 150, 1.2), (PK, -1.5, 450, 1)])
high_gain(71, 6, [(42, 0), (35, 0), (7, -15)], a, b, post=[(LS, -10, 80, 2), (PK, 2.5, 150, 1.2), (PK, -2, 450, 1)])
high_gain(73, 7, [(43, 0), (36, 0), (7, -15)], a, b, post=[(LS, -10, 80, 2), (PK, 2.5, 150, 1.2), (PK, -2, 450, 1)],
          noise=(-78, -50, -36))
a, b = hg_filters(20, 6500, 6000, [(0, HS, -4, 11000, 1.6), (1, LS, -6, 110, 1.8)])
high_gain(75, 8, [(37, 0), (31, 0), (6, -15)], a, b, post=[(LS, -8, 80, 2), (PK, 2, 700, 0.9)],
          noise=(-68, -38, -36))
a, b = hg_filters(15, 6000, 5500, [(0, HS, -6, 11500, 1.6), (1, LS, -8, 100, 1.8)])
high_gain(76, 8, [(39, 0), (32, 0), (7, -15)], a, b, post=[(LS, -9.5, 80, 2), (PK, 2.5, 150, 1.2)],
          noise=(-70, -42, -36))
a, b = hg_filters(30, 5500, 5000, [(0, PK, -4, 650, 1), (1, LS, -8, 130, 1.8)])
high_gain(78, 9, [(40, 0), (33, 0), (7, -15)], a, b, post=[(LS, -8, 90, 1.6), (PK, 2, 1800, 1), (PK, -3, 700, 1)],
          noise=(-70, -44, -36), sub=(60, 0, 250, 0.75))
a, b = hg_filters(20, 6000, 5500, [(1, LS, -6, 120, 1.8), (2, PK, 2, 900, 0.8)])
high_gain(79, 9, [(34, 0), (29, 0), (6, -15)], a, b, post=[(LS, -7, 80, 2), (PK, 2, 160, 1.2), (HS, -2, 9000, 1.5)],
          noise=(-60, -32, -36), sub=(60, 50, 250, 0.65))
a, b = hg_filters(20, 6500, 6000, [(0, HS, -5, 11000, 1.6), (1, LS, -7, 120, 1.8)])
high_gain(80, 8, [(38, 0), (31, 0), (6, -15)], a, b, post=[(LS, -8, 80, 2), (PK, 2, 170, 1.2)],
          noise=(-68, -40, -36))
a, b = hg_filters(25, 6000, 5500, [(0, HS, -5, 11000, 1.6), (1, LS, -8, 120, 1.8)])
high_gain(81, 9, [(43, 0), (36, 0), (7, -15)], a, b,
          post=[(LS, -10, 80, 2), (PK, 2.5, 150, 1.2), (PK, -2, 450, 1), (HS, 1.5, 3000, 1.5), (PK, -2, 6000, 2),
                (HS, -4, 12000, 2)],
          noise=(-78, -50, -36), sub=(60, 0, 250, 0.9))
a, b = hg_filters(20, 5500, 5000, [(1, LS, -9, 110, 1.8), (2, PK, -3, 550, 0.9)])
high_gain(82, 9, [(41, 0), (33, 0), (7, -15)], a, b, post=[(LS, -9, 80, 2), (PK, 2.5, 160, 1.2), (PK, -2.5, 600, 1)],
          noise=(-72, -44, -36), sub=(100, 0, 250, 0.5))
high_gain(83, 9, [(43, 0), (37.5, 0), (7, -15)], a, b,
          post=[(LS, -9, 80, 2), (PK, 3, 160, 1.2), (PK, -3, 600, 1), (HS, 2, 3500, 1.5)],
          noise=(-76, -48, -36), sub=(60, 0, 500, 0.55))
a, b = hg_filters(20, 6500, 6000, [(0, HS, -4, 11000, 1.6), (1, LS, -6, 110, 1.8)])
high_gain(84, 9, [(38, 0), (31, 0), (6, -15)], a, b, post=[(LS, -8, 80, 2), (PK, 2, 700, 0.9)],
          noise=(-66, -38, -36), sub=(60, 0, 250, 0.85))
a, b = hg_filters(15, 6000, 5500, [(0, HS, -6, 11500, 1.6), (1, LS, -8, 100, 1.8)])
high_gain(85, 9, [(40, 0), (33, 0), (7, -15)], a, b, post=[(LS, -9.5, 80, 2), (PK, 2.5, 150, 1.2)],
          noise=(-72, -44, -36), sub=(60, 0, 250, 0.7))
a, b = hg_filters(40, 5000, 4500, [(0, LS, -5.7, 980, 2), (2, HS, -12, 3400, 2)])
high_gain(86, 8, [(30, 0), (27.5, 0), (6, -15)], a, b, pre=[(PK, 4, 80, 0.7), (HS, -5, 8000, 1)],
          noise=(-48, -23, -36))
a, b = hg_filters(25, 6500, 6000, [(0, HS, -5, 10000, 1.6), (1, LS, -7, 130, 1.8), (2, PK, 2, 1200, 0.8)])
high_gain(87, 8, [(40, 0), (33, 0), (7, -15)], a, b, post=[(LS, -9, 80, 2), (PK, 2, 160, 1.2)],
          noise=(-72, -44, -36))

assert sorted(ROWS) == list(range(88)), sorted(set(range(88)) - set(ROWS))


# ------------------------------------------------------------------- output
def num(v):
    text = "%.9g" % float(v)
    if "e" not in text and "." not in text:
        text += ".0"
    return text + "f"


def chain(filters, size):
    assert len(filters) <= size
    parts = ["{%d, ChainFilter::%s, %d, %d, %s, %s, %s}" % (f["stage"], f["kind"], f["band"], f["type"],
                                                          num(f["gain"]), num(f["hz"]), num(f["q"]))
             for f in filters]
    return "%d, {{%s}}" % (len(filters), ", ".join(parts))


def band_slots(filters):
    parts = ["{%d, %d, %s, %s, %s}" % (f["slot"], f["type"], num(f["gain"]), num(f["hz"]), num(f["q"]))
             for f in filters]
    return "%d, {{%s}}" % (len(filters), ", ".join(parts))


def emit():
    out = ["// Generated by tools/preamp/gen_types.py from the type data and the family notes",
           "// kept there; edit the generator, not this file.",
           '#include "Amp/tarnOnePreampTypes.h"', "", "namespace preamptypes {", "",
           "const std::array<const wchar_t*, kNumTypes> kTubeStageTypeNames = {{"]
    for t, name in enumerate(NAMES):
        out.append('    L"%s", // %d' % (name, t))
    out += ["}};", "", "const std::array<TubeStageType, kNumTypes> kTubeStageTypes = {{"]
    for t in range(88):
        r = ROWS[t]
        g = list(r["gains"]) + [(0, 0, 0, 0)] * (3 - len(r["gains"]))
        noise = r["noise"]
        sub = r["sub"]
        out.append("    // %d %s (%s)" % (t, NAMES[t], r["family"]))
        out.append("    {%d, %d," % (r["stages"], r["os"]))
        out.append("     {{%s}}," % ", ".join("{%s}" % ", ".join(num(v) for v in s) for s in g))
        if noise:
            out.append("     true, {%s}," % ", ".join(num(v) for v in noise))
        else:
            out.append("     false, {},")
        if sub:
            out.append("     true, %s," % ", ".join(num(v) for v in sub))
        else:
            out.append("     false, 60.0f, 0.0f, 250.0f, 0.7f,")
        out.append("     %s," % chain(r["a"], 16))
        out.append("     %s," % chain(r["b"], 8))
        out.append("     {%s}," % ", ".join("true" if on else "false" for on in r["mb"]))
        out.append("     %s," % band_slots(r["pre"]))
        out.append("     %s," % band_slots(r["post"]))
        out.append("     {%s}}," % ", ".join(num(r["params"][i]) for i in range(10, 39)))
    out += ["}};", "", "} // namespace preamptypes"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    path = os.path.join(root, "src", "fxlib", "Amp", "tarnOnePreampTypes.cpp")
    with open(path, "w") as f:
        f.write(emit())
    print("wrote", os.path.normpath(path))
