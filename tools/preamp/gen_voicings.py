#!/usr/bin/python3
"""Writes src/fxlib/Amp/PreampGainKnobTables.cpp: the 86 gain-knob voicings.

Run from the repository root:  /usr/bin/python3 tools/preamp/gen_voicings.py

Four voicings are documented exactly (0 "Gain JC120", 1 "Gain DC30",
15 "Gain TweedDeluxe Tone1", 20 "Gain 6505") and are transcribed as given.
The others are authored here by ear from what each amplifier's gain control
does, within the rules every voicing keeps (the unit tests check them):

* Pre filter: a fixed equaliser per type, one-pole high-pass only at 38, 60,
  80, 100, 200 or 250 Hz, one-pole low-pass only at 5000, 7500, 8000 or
  12000 Hz, biquad stages used from stage 0 without gaps, gains -45..+23 dB,
  frequencies 30..20300 Hz, q 0.25..5, at most eight stages in one row.
  Thirteen types have an empty row; 2/3, 4/5/55, 15/16, 62/63/76 and
  79/80/81/82/84/85 share a row, every other row is its own.
* Diff filter: per type a break-point list (5 to 12 knob positions from 0 to
  1), shelf and peak stages whose gain, frequency and q follow the knob, and
  the pre (drive) and post gain curves in dB.  Knob 0.5 is the neutral point
  (diff stages and pre gain at 0 dB) of 51 types; the post gain is 0 dB
  everywhere except in 1, 33 and 75, where it falls from +12 dB at knob 0 to
  0 dB at 0.5.  Diff filters shared as a whole follow the documented list.

Family notes (how the authored values were chosen, for later tuning by ear):

* British plexi-style (Plexi, BB1962, JCM800, JTM45 and the boutique
  voicings built on them): a bright capacitor across the gain pot, so low knob
  settings pass relatively more treble (a high shelf around 1.5..2.2 kHz,
  +6..+12 dB at knob 0 falling to a few dB of cut when the pot is full);
  a gentle low shelf that thins the bottom as the drive rises.  Drive runs
  from about -30 dB to +15 dB.
* American clean amps (Tweed, Twin, Vibro Champ, Bassman, Super Reverb,
  Deluxe Reverb): the knob is a volume control ahead of the first stage, so
  it is not neutral at 0.5 (the amp is already loud there); Bright voicings
  add a large bright-cap shelf that vanishes as the pot opens (up to +14 dB).
* Modern high-gain (VH4, 6505 and its EVH relatives, Rectifier, Archon,
  Mark series, BE100, Rockerverb, Satan, Fireball): type 20's shape, a
  very low shelf at 30..60 Hz and a treble shelf near 0.5..1 kHz that tilts
  from bright at low gain to dark at full gain, plus an air shelf; drive
  from about -26 dB to +17 dB.
* AC15 and DrZ Wreck: the knob pre-emphasis of type 1 (DC30) with a
  remapped upper half (the pot taper of a cathode-biased amp): the post gain
  makes up the level lost at low settings.
* Deluxe Reverb and Lonestar share a remapped volume taper that nearly mutes
  at knob 0 (-500 dB) and starts at -36 dB at knob 0.01.
* Bass amps (B15, SVT-VR, TTE500, Hammer500) and the clean pedal-platform
  voicings move the level mostly, with little or no tilt.
"""

import os

LS, HS, PK, LP, HP = "LowShelf", "HighShelf", "Peak", "LowPass", "HighPass"

NAMES = [
    "Gain JC120", "Gain DC30", "Gain Plexi100 Bright", "Gain Plexi100 Normal", "Gain BB1962 Bright",
    "Gain BB1962 Normal", "Gain JCM800", "Gain TweedBassman Bright", "Gain TweedBassman Normal",
    "Gain TwinReverb Bright", "Gain TwinReverb Normal", "Gain VibroChamp Bright", "Gain VibroChamp Normal",
    "Gain TweedDeluxe Bright", "Gain TweedDeluxe Normal", "Gain TweedDeluxe Tone1", "Gain TweedDeluxe Tone2",
    "Gain MarkIIc+", "Gain MarkIIc+ LeadDrive", "Gain VH4", "Gain 6505", "Gain JUBILEE", "Gain XTC100 CH2",
    "Gain XTC100 CH2 Boost", "Gain XTC100 CH2 Struct", "Gain XTC100 CH2 Boost Struct", "Gain XTC100 CH3",
    "Gain XTC100 CH3 Boost", "Gain XTC100 CH3 Struct", "Gain XTC100 CH3 Boost Struct", "Gain Selvar Low Gain",
    "Gain Selvar Mid Gain", "Gain Selvar High Gain", "Gain AC15", "Gain DeluxeReverb",
    "Gain Rockerverb 100 MKII", "Gain MarkV CH3 MarkIV Bright", "Gain MarkV CH3 MarkIV Normal", "Gain SLO Mini",
    "Gain Archon", "Gain BE100", "Gain Dual Rectifier", "Gain EVH5150III", "Gain Cyclops",
    "Gain Cyborg Paradise", "Gain Plasma Hammer", "Gain JTM45 Bright", "Gain JTM45 Normal",
    "Gain Bassman50 Normal Bright", "Gain Bassman50 Normal Normal", "Gain Bassman50 Bass",
    "Gain DualShowman Bright", "Gain DualShowman Normal", "Gain Sunn100S", "Gain HiwattDR103 Bright",
    "Gain HiwattDR103 Normal", "Gain SoundCity100 Jump1", "Gain SoundCity100 Jump2", "Gain Lonestar",
    "Gain Route66", "Gain SuperReverb Bright", "Gain SuperReverb Normal", "Gain DumbleODS Bright",
    "Gain DumbleODS Normal", "Gain Laney GH50R", "Gain VHT Pitbull", "Gain FireBall100", "Gain SwitchBlade",
    "Gain Satan", "Gain SuperSonic Gain1", "Gain SuperSonic Gain2", "Gain B15", "Gain SVT-VR", "Gain TTE500",
    "Gain Hammer500", "Gain DrZ Wreck", "Gain Two Rock SP50", "Gain Clean Master", "Gain AD30",
    "Gain EVH5150IIIV2", "Gain EVH5150IIIV3", "Gain EVH5150IIIV4", "Gain EVH5150IIIV5", "Gain Dual RectifierV2",
    "Gain EVH5150IIIV7", "Gain EVH5150IIIV8",
]
assert len(NAMES) == 86


def F(kind, gain, freq, q):
    return (kind, gain, freq, q)


def row(stages=(), hp=0, lp=0):
    return {"hp": hp, "lp": lp, "stages": list(stages)}


# ---------------------------------------------------------------- pre filter
PRE = {}
PRE[0] = row([F(LS, -5, 110, 3), F(LS, -6, 30, 2.5), F(LS, -3, 120, 4)])
PRE[1] = row([F(LS, -36, 70, 2.15), F(HS, 4.4, 5000, 1.7), F(HS, 3, 4000, 3), F(LS, -3, 1000, 3)])
PRE[2] = PRE[3] = row([F(LS, -6, 90, 2), F(PK, 2, 1200, 0.7), F(HS, -18, 11000, 3)], hp=60)
PRE[4] = PRE[5] = PRE[55] = row(
    [F(LS, -8, 80, 2.5), F(PK, 1.5, 800, 0.6), F(HS, 2, 2500, 2), F(HS, -12, 14000, 3)], lp=12000)
PRE[6] = row([F(LS, -9, 150, 2.4), F(PK, 3, 1400, 0.7), F(HS, 4, 3500, 2), F(HS, -24, 11000, 3)])
PRE[7] = row([F(LS, -4, 60, 2), F(PK, 2, 700, 0.5), F(HS, -15, 9000, 2.5)], lp=7500)
PRE[8] = row([F(LS, -3, 60, 2), F(PK, 1.5, 500, 0.5), F(HS, -18, 7000, 2.5)])
PRE[9] = row([F(LS, -6, 100, 2), F(HS, 4, 3000, 2), F(HS, -15, 15000, 3)], hp=80)
PRE[10] = row([F(LS, -6, 100, 2), F(HS, 1, 3000, 2), F(HS, -15, 15000, 3)], hp=80)
PRE[11] = row([F(LS, -10, 120, 2), F(PK, 3, 1500, 0.6), F(HS, -14, 9000, 2.5)])
PRE[12] = row([F(LS, -10, 120, 2), F(PK, 2, 1200, 0.6), F(HS, -16, 8000, 2.5)])
PRE[13] = row([F(LS, -4, 70, 2.2), F(PK, 3, 900, 0.5), F(HS, 2, 2500, 2)], lp=8000)
PRE[14] = row([F(LS, -2, 70, 2.2), F(PK, 4, 600, 0.5), F(HS, -2, 2500, 2)], lp=7500)
PRE[15] = PRE[16] = row([F(PK, 6.8, 72, 0.55), F(LS, -8, 30, 3), F(HS, -2.5, 160, 3.5), F(HS, 5, 1750, 2.4),
                         F(HS, -33, 20300, 2.8)])
PRE[17] = row([F(LS, -10, 150, 2.5), F(PK, 4, 750, 0.8), F(PK, -3, 250, 1.2), F(HS, 3, 3000, 2.5),
               F(HS, -24, 11000, 3)], hp=100)
PRE[18] = row([F(LS, -12, 180, 2.5), F(PK, 5, 800, 0.9), F(PK, -3, 300, 1.2), F(HS, 4, 2800, 2.5),
               F(HS, -26, 10000, 3)], hp=200)
PRE[19] = row([F(LS, -8, 120, 2.8), F(PK, 2, 900, 0.7), F(HS, 6, 2500, 2.5), F(HS, -28, 11000, 3),
               F(PK, -2, 400, 1)], hp=80)
PRE[20] = row([F(HP, 0, 198, 0.7), F(PK, -0.7, 700, 0.9), F(HS, 10, 500, 3), F(HS, -31, 12000, 3),
               F(LS, -5.5, 53, 3.6), F(PK, -0.3, 3000, 0.7)])
PRE[21] = row([F(LS, -7, 100, 2.6), F(PK, 3, 1100, 0.7), F(HS, 4, 3200, 2.4), F(HS, -22, 11500, 3)], hp=60)


def xtc(ch3, boost, struct):
    # The XTC100 switches: CH3 adds upper presence, Boost pushes the mids into
    # the first stage, Struct tightens the low end.
    return row([F(LS, -9 if struct else -6, 150 if struct else 110, 2.4),
                F(PK, 4.5 if boost else 2.5, 900 if boost else 1000, 0.8),
                F(HS, 7.5 if ch3 else 6, 2800, 2.4), F(HS, -26, 12000, 3),
                F(PK, -2.5 if ch3 else -1.5, 350, 1)], hp=80)


for t, (ch3, boost, struct) in zip(range(22, 30), [(0, 0, 0), (0, 1, 0), (0, 0, 1), (0, 1, 1),
                                                   (1, 0, 0), (1, 1, 0), (1, 0, 1), (1, 1, 1)]):
    PRE[t] = xtc(ch3, boost, struct)
PRE[30] = row([F(LS, -4, 90, 2), F(PK, 1.5, 800, 0.6), F(HS, -14, 10000, 3)], hp=60)
PRE[31] = row([F(LS, -6, 110, 2.2), F(PK, 2.5, 900, 0.7), F(HS, 2, 3000, 2), F(HS, -18, 10500, 3)])
PRE[32] = row([F(LS, -8, 130, 2.4), F(PK, 3.5, 1000, 0.8), F(HS, 3, 3000, 2.2), F(HS, -22, 11000, 3)], hp=80)
PRE[33] = row([F(LS, -8, 90, 2), F(PK, 3, 2000, 0.6), F(HS, 3, 4500, 2), F(HS, -12, 13000, 3)])
PRE[34] = row([F(LS, -5, 80, 2), F(HS, 3, 3500, 2), F(HS, -16, 14000, 3)], hp=60)
PRE[35] = row([F(LS, -7, 100, 2.5), F(PK, 2, 900, 0.7), F(HS, 4, 3000, 2.2), F(HS, -24, 11000, 3)], hp=80)
PRE[36] = row([F(LS, -12, 160, 2.6), F(PK, 4, 750, 0.9), F(PK, -3, 280, 1.2), F(HS, 6, 3000, 2.5),
               F(HS, -26, 10500, 3)], hp=100)
PRE[37] = row([F(LS, -12, 160, 2.6), F(PK, 4, 750, 0.9), F(PK, -3, 280, 1.2), F(HS, 2, 3000, 2.5),
               F(HS, -26, 10500, 3)], hp=100)
PRE[38] = row([F(LS, -8, 120, 2.5), F(PK, 3, 700, 0.8), F(PK, -2, 300, 1.5), F(HS, 5, 2800, 2.4),
               F(HS, -25, 11500, 3), F(PK, 1.5, 1600, 1.2), F(LS, -3, 45, 3)], hp=38)
PRE[39] = row([F(LS, -7, 110, 2.5), F(PK, 2.5, 900, 0.8), F(HS, 5, 2600, 2.4), F(HS, -26, 11500, 3)], hp=80)
PRE[40] = row([F(LS, -9, 140, 2.6), F(PK, 4, 800, 0.8), F(HS, 5, 3000, 2.4), F(HS, -25, 11000, 3),
               F(PK, -2, 420, 1.2)], hp=100)
PRE[41] = row([F(LS, -6, 100, 2.4), F(PK, -3, 500, 0.8), F(HS, 6, 2500, 2.4), F(HS, -28, 10500, 3)], hp=80)
PRE[42] = row([F(HP, 0, 150, 0.7), F(PK, -1, 650, 0.9), F(HS, 8, 600, 3), F(HS, -30, 11500, 3),
               F(LS, -4, 55, 3.4)], hp=100)
PRE[43] = row([F(LS, -6, 100, 2.2), F(PK, 3, 1000, 0.7), F(HS, 3, 3200, 2.2)], lp=12000)
PRE[44] = row([F(LS, -5, 90, 2.2), F(PK, 4, 850, 0.6), F(HS, 2, 3000, 2), F(HS, -20, 11000, 3)], hp=60)
PRE[45] = row([F(LS, -8, 120, 2.4), F(PK, 3, 900, 0.8), F(HS, 4, 2800, 2.4), F(HS, -24, 11000, 3),
               F(PK, -2, 350, 1)], hp=80)
PRE[46] = row([F(LS, -5, 80, 2), F(PK, 2, 900, 0.6), F(HS, 4, 3000, 2), F(HS, -14, 12000, 3)])
PRE[47] = row([F(LS, -5, 80, 2), F(PK, 2, 700, 0.6), F(HS, 1, 3000, 2), F(HS, -16, 11000, 3)])
for t in (48, 49, 50, 51, 52, 53, 56, 57, 60, 61, 69, 73, 74):
    PRE[t] = row()
PRE[54] = row([F(LS, -4, 80, 2), F(PK, 2, 1000, 0.6), F(HS, 4, 3500, 2), F(HS, -12, 14000, 3)], hp=60)
PRE[58] = row([F(LS, -6, 90, 2.2), F(PK, 2, 1000, 0.6), F(HS, 2, 3200, 2), F(HS, -14, 13000, 3)], lp=12000)
PRE[59] = row([F(LS, -4, 80, 2), F(PK, 3, 800, 0.6), F(HS, -12, 10000, 3)])
PRE[62] = PRE[63] = PRE[76] = row(
    [F(LS, -5, 90, 2.2), F(PK, 2.5, 750, 0.7), F(HS, 2, 3000, 2), F(HS, -16, 12500, 3)], hp=60)
PRE[64] = row([F(LS, -8, 120, 2.4), F(PK, 3, 1000, 0.8), F(HS, 4, 2800, 2.4), F(HS, -22, 11000, 3)], hp=100)
PRE[65] = row([F(LS, -7, 110, 2.4), F(PK, -2, 550, 0.8), F(HS, 5, 2600, 2.4), F(HS, -26, 11000, 3)], hp=80)
PRE[66] = row([F(LS, -9, 130, 2.6), F(PK, 2, 850, 0.8), F(HS, 6, 2700, 2.4), F(HS, -26, 11000, 3)], hp=100)
PRE[67] = row([F(LS, -6, 100, 2.4), F(PK, 2, 800, 0.8), F(HS, 4, 3000, 2.2), F(HS, -22, 11500, 3)], hp=80)
PRE[68] = row([F(PK, 3, 1000, 0.9), F(HS, 5, 2800, 2.4), F(HS, -28, 11000, 3)], hp=250)
PRE[70] = row([F(LS, -6, 100, 2.2), F(PK, 3, 900, 0.7), F(HS, -18, 11000, 3)])
PRE[71] = row([F(LS, 2, 60, 2), F(PK, -3, 500, 0.6)], lp=5000)
PRE[72] = row([F(LS, 3, 50, 2), F(PK, -4, 600, 0.5), F(HS, -6, 4000, 2)], lp=7500)
PRE[75] = row([F(LS, -6, 90, 2), F(PK, 2.5, 1200, 0.6), F(HS, 3, 4000, 2), F(HS, -14, 12500, 3)])
PRE[77] = row([F(LS, -3, 70, 2), F(HS, 2, 4000, 2), F(HS, -10, 15000, 3)])
PRE[78] = row([F(LS, -6, 90, 2), F(PK, 3, 1500, 0.6), F(HS, 3, 4000, 2), F(HS, -14, 12500, 3)])
PRE[79] = PRE[80] = PRE[81] = PRE[82] = PRE[84] = PRE[85] = row(
    [F(HP, 0, 180, 0.7), F(PK, -1, 700, 0.9), F(HS, 9, 520, 3), F(HS, -30, 12000, 3), F(LS, -5, 53, 3.6),
     F(PK, -0.5, 3000, 0.7)])
PRE[83] = row([F(LS, -6, 100, 2.4), F(PK, -3.5, 520, 0.8), F(HS, 6, 2500, 2.4), F(HS, -28, 10500, 3),
               F(PK, 1, 1600, 1)], hp=80)
assert sorted(PRE) == list(range(86))

# --------------------------------------------------------------- diff filter
P7 = [0, 0.25, 0.38, 0.5, 0.63, 0.75, 1]
P5 = [0, 0.25, 0.5, 0.75, 1]


def const(v, n):
    return [v] * n


def S(kind, gains, freqs, qs):
    n = len(gains)
    freqs = freqs if isinstance(freqs, list) else const(freqs, n)
    qs = qs if isinstance(qs, list) else const(qs, n)
    assert len(freqs) == n and len(qs) == n
    return (kind, list(gains), freqs, qs)


def diff(points, stages, pre, post=None, remap=None):
    """stages: dict stage index -> S(...)."""
    n = len(points)
    for s in stages.values():
        assert len(s[1]) == n, (points, s)
    assert len(pre) == n
    return {"points": list(points), "stages": dict(stages), "pre": list(pre),
            "post": list(post) if post else const(0, n), "remap": remap}


DIFF = {}
DIFF[0] = DIFF[74] = diff(P5, {}, [0, 5.3, 9.15, 12.85, 15.2])
DIFF[1] = diff([0, 0.1, 0.25, 0.38, 0.5, 0.7167, 0.8214, 1], {
    0: S(HS, [1.42, 1.42, 1.42, 0.88, 0, 2.6, 1.72, 0.5], [250, 250, 240, 185, 180, 180, 150, 70],
         [4.9, 4.9, 4.7, 3.2, 2, 2, 2.4, 2.4]),
    1: S(HS, [9.55, 9.55, 7.55, 3.55, 0, -4.5, -13.2, -11], [7400, 7400, 7800, 6500, 5800, 5800, 4500, 5200],
         [1.3, 1.3, 1.58, 1.65, 1.6, 1.6, 2.15, 1.57]),
}, [-40, -28.5, -18.75, -6.37, 0, 3, 13.5, 17.3], post=[12, 11, 5, 0.6, 0, 0, 0, 0])
DIFF[2] = diff([0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.35, 0.5, 0.6, 0.7, 0.8, 1], {
    0: S(HS, [12, 11, 10, 9, 8, 7, 4, 0, -1, -2, -3, -4],
         [1800, 1800, 1750, 1700, 1650, 1600, 1400, 1200, 1200, 1100, 1000, 900], 1.8),
    1: S(LS, [2, 2, 1.8, 1.6, 1.4, 1.2, 0.6, 0, -0.6, -1.2, -1.8, -2.5], 120, 2),
}, [-100, -45, -34, -27, -22, -18, -10, 0, 5, 9, 12, 16])
DIFF[3] = DIFF[32] = diff(P7, {
    0: S(LS, [1.5, 1, 0.5, 0, -0.5, -1, -2], 100, 2),
    1: S(PK, [-1, -0.6, -0.3, 0, 0.8, 1.5, 2.5], 800, 0.7),
}, [-40, -18, -8, 0, 6, 10, 15])
DIFF[4] = diff(P7, {
    0: S(HS, [9, 6, 3, 0, -1.5, -3, -4], [2000, 1900, 1700, 1500, 1400, 1300, 1200], 2),
    1: S(LS, [1, 0.6, 0.3, 0, -0.5, -1, -2], 110, 2),
}, [-36, -16, -7, 0, 6, 11, 16])
DIFF[5] = diff(P7, {
    0: S(LS, [1, 0.6, 0.3, 0, -0.5, -1, -2], 110, 2),
    1: S(PK, [-1, -0.5, -0.2, 0, 0.6, 1.2, 2], 900, 0.7),
}, [-36, -16, -7, 0, 6, 11, 16])
DIFF[6] = DIFF[64] = diff(P7, {
    0: S(HS, [8, 5, 2.5, 0, -2, -3.5, -5], [2200, 2000, 1800, 1600, 1500, 1400, 1300], 2),
    1: S(LS, [2, 1.2, 0.5, 0, -1, -2, -3], 140, 2.4),
    2: S(PK, [-1, -0.6, -0.3, 0, 0.5, 1, 1.5], 1000, 0.8),
}, [-30, -14, -6, 0, 6, 11, 16])
TWEED_BASSMAN_DRIVE = [-30, -10, 2, 8, 12]
DIFF[7] = diff(P5, {0: S(HS, [10, 7, 4, 2, 1], [2500, 2300, 2000, 1800, 1600], 2)}, TWEED_BASSMAN_DRIVE)
DIFF[8] = diff(P5, {}, TWEED_BASSMAN_DRIVE)
TWIN_POINTS = [0, 0.1, 0.25, 0.5, 0.75, 1]
DIFF[9] = diff(TWIN_POINTS, {
    0: S(HS, [14, 12, 9, 5, 2, 0.5], [1800, 1800, 1700, 1500, 1300, 1200], 1.8),
    1: S(LS, [-2, -1.5, -1, 0, 0.5, 1], 90, 2),
}, [-40, -24, -10, 2, 9, 13])
DIFF[10] = diff(TWIN_POINTS, {0: S(LS, [-2, -1.5, -1, 0, 0.5, 1], 90, 2)}, [-40, -24, -10, 2, 9, 13])
VIBRO_DRIVE = [-32, -12, 3, 10, 14]
DIFF[11] = diff(P5, {0: S(HS, [10, 7, 3, 1, 0], [2000, 1900, 1700, 1500, 1400], 2)}, VIBRO_DRIVE)
DIFF[12] = diff(P5, {0: S(LS, [-1, -0.5, 0, 0.5, 1], 100, 2)}, VIBRO_DRIVE)
DIFF[13] = diff(P5, {0: S(HS, [8, 5, 2, 0, -1], [2200, 2100, 1900, 1700, 1600], 2)}, [-36, -14, 4, 12, 17])
DIFF[14] = diff(P5, {
    0: S(LS, [-1, -0.5, 0.5, 1.5, 2], 120, 2),
    1: S(PK, [0, 0.5, 1.5, 2.5, 3], 700, 0.6),
}, [-36, -14, 3, 11, 16])
TONE_POINTS = [0, 0.25, 0.5, 0.7, 0.85, 1]
DIFF[15] = diff(TONE_POINTS, {
    0: S(LS, [0.8, 0.5, 0, -0.8, -0.8, -0.8], [400, 400, 200, 200, 200, 150], 4),
    1: S(HS, [-25.5, -12.5, 0, 7.3, 11.8, 16], [2300, 1100, 330, 330, 250, 290], [2.1, 2.2, 2.1, 2.1, 2, 1.8]),
    2: S(HS, [0, 12.4, 0, -6.6, -8.8, 2.5], [18000, 18000, 12000, 12000, 11000, 15000], [2.5, 2.5, 2, 2, 2.2, 2]),
}, const(0, 6))
DIFF[16] = diff(TONE_POINTS, {
    0: S(LS, [1.5, 0.8, 0, -1, -1.5, -2], [300, 300, 250, 250, 220, 200], 4),
    1: S(HS, [-18, -9, 0, 5, 8, 11], [2000, 1000, 400, 400, 320, 330], 2),
    2: S(PK, [-2, -1, 0, 1.5, 2.5, 3], 800, 0.7),
}, const(0, 6))
DIFF[17] = DIFF[30] = diff(P7, {
    0: S(HS, [6, 4, 2, 0, -1.5, -3, -4], [2500, 2300, 2000, 1800, 1700, 1600, 1500], 2),
    1: S(LS, [3, 2, 1, 0, -1.5, -3, -4.5], 160, 2.5),
    2: S(PK, [-1, -0.6, -0.3, 0, 0.8, 1.5, 2.5], 750, 0.9),
}, [-28, -13, -5, 0, 6, 11, 15])
DIFF[18] = diff(P7, {
    0: S(LS, [3.5, 2.2, 1, 0, -2, -3.5, -5], 180, 2.5),
    1: S(HS, [7, 4.5, 2, 0, -2, -4, -6], [2600, 2400, 2100, 1900, 1700, 1600, 1500], 2),
    2: S(PK, [-1.5, -1, -0.4, 0, 1, 2, 3], 800, 0.9),
    3: S(HS, [3, 2, 1, 0, -1, -1.5, -2], 9000, 1.6),
}, [-24, -11, -4, 0, 7, 13, 18])
DIFF[19] = DIFF[66] = DIFF[68] = DIFF[70] = diff(P7, {
    0: S(LS, [4, 3, 1, 0, -1.5, -2.5, -3], 40, 4),
    1: S(HS, [9, 5.5, 2.4, 0, -4, -8, -11], [1100, 900, 700, 500, 420, 320, 300], [2, 1.8, 1.7, 1.5, 1.5, 1.5, 1.8]),
    2: S(HS, [5, 3, 1, 0, -1, -1.5, -2], [11000, 10500, 9500, 8500, 8500, 8500, 9000], 1.8),
}, [-26, -13, -4.5, 0, 6.5, 12.5, 17])
DIFF[20] = diff(P7, {
    0: S(LS, [4.5, 3.5, 1, 0, -1.5, -3, -3.5], 30, 4),
    1: S(HS, [10, 6, 2.6, 0, -4.6, -9.9, -13.3], [1000, 800, 660, 450, 400, 280, 280], [2, 1.8, 1.7, 1.5, 1.5, 1.5, 1.9]),
    2: S(HS, [6, 3.8, 1.2, 0, -1.1, -1.75, -2.1], [11000, 10500, 9300, 8000, 8000, 8000, 8500],
         [2, 2, 2, 1.6, 1.6, 1.6, 1.6]),
}, [-24, -12, -4.2, 0, 6, 12, 16])
for t in (22, 42, 79, 80, 81, 82, 84, 85):
    DIFF[t] = DIFF[20]
# The XTC100 switches raise type 20's drive curve; the offsets add up.
XTC_OFFSETS = {23: 11.22, 24: 10.3, 25: 21.52, 26: 10.3, 27: 21.52, 28: 20.6, 29: 31.82}
for t, offset in XTC_OFFSETS.items():
    DIFF[t] = dict(DIFF[20], pre=[v + offset for v in DIFF[20]["pre"]])
DIFF[21] = DIFF[31] = diff(P7, {
    0: S(HS, [7, 4.5, 2, 0, -2, -3.5, -4.5], [2000, 1900, 1700, 1500, 1400, 1300, 1200], 2),
    1: S(LS, [2.5, 1.5, 0.7, 0, -1, -2, -2.5], 120, 2.4),
}, [-30, -14, -6, 0, 6, 11, 15.5])
# Unchanged up to 0.5, then slope 0.6 to 0.65 at knob 0.75 and slope 1.4 to 1.
AC15_REMAP = ([0, 0.5, 0.75, 1], [0, 0.5, 0.65, 1])
DIFF[33] = DIFF[75] = diff([0, 0.1, 0.25, 0.38, 0.5, 0.63, 0.75, 1], {
    0: S(HS, [3, 3, 2.5, 1.5, 0, -1.5, -2.5, -3.5], [3000, 3000, 2900, 2800, 2700, 2600, 2500, 2400], 2),
    1: S(LS, [1, 1, 0.8, 0.4, 0, -0.8, -1.5, -2], 100, 2),
}, [-38, -27, -17, -6, 0, 4, 9, 16], post=[12, 11, 5, 0.6, 0, 0, 0, 0], remap=AC15_REMAP)
# A volume taper that shuts the amp at knob 0 and is steeper in the middle.
DELUXE_REMAP = ([0, 0.4, 0.7, 1], [0, 0.4, 0.75, 1])
DIFF[34] = DIFF[58] = diff([0, 0.01, 0.1, 0.25, 0.4, 0.5, 0.75, 1], {
    0: S(HS, [8, 8, 6, 4, 2, 1, 0, 0], 2500, 2),
    1: S(LS, [-2, -2, -1.5, -1, -0.5, 0, 1, 1.5], 90, 2),
}, [-500, -36, -26, -14, -4, 2, 10, 14], remap=DELUXE_REMAP)
DIFF[35] = DIFF[67] = diff(P7, {
    0: S(LS, [3, 2, 0.8, 0, -1.2, -2.2, -3], 60, 3.6),
    1: S(HS, [8, 5, 2, 0, -3.5, -7, -9.5], [1200, 1000, 800, 600, 500, 400, 380], 1.7),
    2: S(PK, [-1, -0.6, -0.2, 0, 0.6, 1.2, 1.8], 900, 0.8),
}, [-26, -13, -5, 0, 6, 11.5, 16])
DIFF[36] = DIFF[37] = diff(P7, {
    0: S(LS, [3, 2, 1, 0, -1.5, -3, -4], 160, 2.5),
    1: S(LS, [1.5, 1, 0.5, 0, -0.8, -1.5, -2], 60, 3),
    2: S(LS, [-1, -0.6, -0.3, 0, 0.5, 1, 1.5], 400, 2),
    3: S(HS, [7, 4.5, 2, 0, -2, -4, -6], [2600, 2400, 2100, 1900, 1700, 1600, 1500], 2),
    4: S(HS, [3, 2, 1, 0, -1, -1.5, -2], 9500, 1.6),
}, [-26, -12, -4.5, 0, 7, 13, 18])
DIFF[38] = DIFF[44] = diff(P5, {}, [-20, -6, 4, 13, 20])
DIFF[39] = DIFF[45] = diff(P7, {
    0: S(LS, [3.5, 2.5, 1, 0, -1.5, -2.8, -3.2], 40, 4),
    1: S(HS, [9, 5.5, 2.4, 0, -4.3, -9, -12], [1000, 800, 650, 470, 400, 300, 290], [2, 1.8, 1.7, 1.5, 1.5, 1.5, 1.8]),
    2: S(HS, [5, 3.3, 1.1, 0, -1, -1.6, -2], [11000, 10500, 9300, 8200, 8200, 8200, 8600], [2, 2, 2, 1.6, 1.6, 1.6, 1.6]),
}, [-25, -12.5, -4.4, 0, 6.3, 12.3, 16.5])
DIFF[40] = diff(P7, {
    0: S(LS, [4, 2.5, 1, 0, -1.5, -3, -4], 120, 2.6),
    1: S(HS, [8, 5, 2, 0, -3, -6, -8], [1600, 1400, 1200, 1000, 900, 800, 800], 1.8),
    2: S(PK, [-1.5, -1, -0.4, 0, 1, 2, 3], 750, 0.8),
    3: S(HS, [3, 2, 0.8, 0, -0.8, -1.4, -2], 10000, 1.6),
}, [-28, -13, -5, 0, 7, 13, 18])
DIFF[41] = DIFF[65] = DIFF[83] = diff(P7, {
    0: S(LS, [4, 3, 1.2, 0, -1.5, -3, -3.5], 35, 4),
    1: S(HS, [10, 6.5, 2.8, 0, -4.4, -9.2, -12.6], [1000, 820, 680, 470, 410, 300, 290], [2, 1.8, 1.7, 1.5, 1.5, 1.5, 1.9]),
    2: S(PK, [1, 0.6, 0.3, 0, -0.6, -1.2, -1.8], 550, 0.8),
}, [-25, -12.5, -4.5, 0, 6.2, 12.2, 16.3])
DIFF[43] = diff(P7, {
    0: S(HS, [6, 4, 1.8, 0, -1.8, -3.2, -4], [2200, 2000, 1800, 1600, 1500, 1400, 1300], 2),
    1: S(LS, [2, 1.3, 0.6, 0, -1, -2, -2.8], 110, 2.4),
}, [-30, -14, -6, 0, 6, 11, 15.5])
JTM_POINTS = [0, 0.2, 0.4, 0.5, 0.6, 0.8, 1]
JTM_DRIVE = [-34, -17, -5, 0, 4.5, 10, 14]
DIFF[46] = DIFF[78] = diff(JTM_POINTS, {
    0: S(HS, [10, 7, 3, 0, -1, -2.5, -3.5], [2000, 1900, 1700, 1500, 1450, 1350, 1250], 2),
    1: S(LS, [1.5, 1, 0.4, 0, -0.6, -1.5, -2.5], 90, 2),
}, JTM_DRIVE)
DIFF[47] = diff(JTM_POINTS, {
    0: S(LS, [1.5, 1, 0.4, 0, -0.6, -1.5, -2.5], 90, 2),
    1: S(PK, [-1, -0.6, -0.2, 0, 0.5, 1.2, 2], 700, 0.6),
}, JTM_DRIVE)
BASSMAN50_POINTS = [0, 0.15, 0.3, 0.5, 0.7, 0.85, 1]
BASSMAN50_DRIVE = [-36, -20, -9, 3, 9, 12, 14]
DIFF[48] = DIFF[51] = DIFF[77] = diff(BASSMAN50_POINTS, {
    0: S(HS, [12, 9, 6, 3, 1.5, 0.8, 0.5], [1800, 1750, 1700, 1600, 1500, 1400, 1300], 1.8),
    1: S(LS, [-2, -1.5, -1, 0, 0.8, 1.4, 2], 100, 2),
    2: S(PK, [0, 0.3, 0.6, 1, 1.5, 2, 2.5], 650, 0.6),
}, BASSMAN50_DRIVE)
DIFF[49] = DIFF[52] = diff(BASSMAN50_POINTS, {0: DIFF[48]["stages"][0], 1: DIFF[48]["stages"][1]}, BASSMAN50_DRIVE)
DIFF[50] = diff(P5, {
    0: S(LS, [-1, -0.5, 0.5, 1.5, 2.5], 80, 2),
    1: S(HS, [-1, -0.5, -0.5, -1, -1.5], 3000, 2),
}, [-32, -12, 3, 10, 14])
DIFF[53] = diff(P7, {
    0: S(LS, [2, 1.3, 0.5, 0, -0.8, -1.6, -2.4], 80, 2),
    1: S(HS, [6, 4, 1.8, 0, -1.5, -2.8, -3.8], [2500, 2300, 2100, 1900, 1800, 1700, 1600], 2),
}, [-32, -15, -6.5, 0, 6, 10.5, 15])
DIFF[54] = DIFF[55] = diff(P5, {}, [-34, -13, -1.5, 6, 11])
DIFF[56] = diff(P5, {
    0: S(HS, [7, 4, 0, -2, -3.5], [2300, 2100, 1900, 1700, 1600], 2),
    1: S(LS, [1.5, 0.8, 0, -1, -2], 90, 2),
}, [-34, -14, 0, 8, 13])
DIFF[57] = diff(P5, {
    0: S(HS, [5, 3, 0, -1.5, -2.5], [2300, 2100, 1900, 1700, 1600], 2),
    1: S(LS, [2.5, 1.2, 0, -1.2, -2.4], 90, 2),
    2: S(PK, [-1, -0.5, 0, 1, 2], 700, 0.7),
}, [-34, -14, 0, 8.5, 14])
DIFF[59] = diff(P7, {
    0: S(HS, [6, 4, 1.7, 0, -1.6, -3, -4], [2400, 2200, 2000, 1800, 1700, 1600, 1500], 2),
    1: S(PK, [-1, -0.6, -0.3, 0, 0.8, 1.6, 2.4], 800, 0.7),
}, [-30, -14, -6, 0, 6, 10.5, 15])
SUPER_DRIVE = [-40, -25, -11, 1.5, 8.5, 12.5]
DIFF[60] = diff(TWIN_POINTS, {
    0: S(HS, [14, 12, 9, 5, 2, 0.5], [1800, 1800, 1700, 1500, 1300, 1200], 1.8),
    1: S(LS, [-2, -1.8, -1.2, 0, 0.8, 1.5], 90, 2),
    2: S(HS, [3, 2.5, 2, 1, 0.5, 0], 10000, 1.6),
}, SUPER_DRIVE)
DIFF[61] = diff(TWIN_POINTS, {0: DIFF[60]["stages"][0], 1: DIFF[60]["stages"][1]}, SUPER_DRIVE)
DUMBLE_DRIVE = [-28, -10, 2, 10, 16]
DIFF[62] = diff(P5, {
    2: S(HS, [9, 6, 3, 1, 0], [2200, 2000, 1800, 1600, 1500], 2),
    3: S(LS, [-1, -0.5, 0, 0.5, 1], 100, 2),
}, DUMBLE_DRIVE)
DIFF[63] = diff(P5, {}, DUMBLE_DRIVE)
DIFF[69] = diff(P7, {
    0: S(HS, [8, 5, 2, 0, -2, -4, -5], [2100, 1950, 1800, 1650, 1550, 1450, 1350], 2),
    1: S(LS, [2, 1.2, 0.5, 0, -1, -2, -3], 100, 2.2),
}, [-30, -14, -6, 0, 6, 11, 16])
DIFF[71] = DIFF[72] = diff(P5, {}, [-30, -10, 1, 7, 10])
DIFF[73] = diff(P5, {
    0: S(LS, [-1, -0.5, 0, 0.8, 1.5], 60, 2),
    1: S(HS, [3, 1.5, 0, -1, -2], 3500, 2),
}, [-30, -12, 0, 7, 11])
DIFF[76] = diff(P7, {
    0: S(HS, [7, 4.5, 2, 0, -1.6, -3, -4], [2200, 2000, 1800, 1600, 1500, 1400, 1300], 2),
    1: S(LS, [1.5, 1, 0.4, 0, -0.8, -1.6, -2.4], 100, 2),
    2: S(PK, [-0.8, -0.5, -0.2, 0, 0.6, 1.2, 1.8], 750, 0.7),
}, [-30, -14, -6, 0, 6, 11, 15.5])
assert sorted(DIFF) == list(range(86)), sorted(set(range(86)) - set(DIFF))


# ------------------------------------------------------------------- output
def num(v):
    v = float(v)
    text = "%.9g" % v
    if "e" not in text and "." not in text:
        text += ".0"
    return text + "f"


def curve(values):
    values = list(values) + [0] * (12 - len(values))
    return "{" + ", ".join(num(v) for v in values) + "}"


def biquad(s):
    kind, gain, freq, q = s
    return "{Design::%s, %s, %s, %s}" % (kind, num(gain), num(freq), num(q))


def emit():
    out = []
    out.append("// Generated by tools/preamp/gen_voicings.py from the voicing data and the notes")
    out.append("// kept there; edit the generator, not this file.")
    out.append('#include "Amp/PreampGainKnobTables.h"')
    out.append("")
    out.append("namespace preampvoicing {")
    out.append("")
    out.append("const std::array<const wchar_t*, kNumTypes> kVoicingNames = {{")
    for t, name in enumerate(NAMES):
        out.append('    L"%s", // %d' % (name, t))
    out.append("}};")
    out.append("")
    out.append("const std::array<PreFilterRow, kNumTypes> kPreFilterRows = {{")
    for t in range(86):
        r = PRE[t]
        assert len(r["stages"]) <= 7
        stages = ", ".join(biquad(s) for s in r["stages"])
        out.append("    // %d %s" % (t, NAMES[t]))
        out.append("    {%s, %s, {{%s}}}," % (num(r["hp"]), num(r["lp"]), stages))
    out.append("}};")
    out.append("")
    out.append("const std::array<DiffFilterRow, kNumTypes> kDiffFilterRows = {{")
    for t in range(86):
        d = DIFF[t]
        out.append("    // %d %s" % (t, NAMES[t]))
        out.append("    {")
        if d["remap"]:
            knobs, values = d["remap"]
            pad = lambda xs: "{" + ", ".join(num(x) for x in list(xs) + [0] * (6 - len(xs))) + "}"
            out.append("        {%d, %s, %s}," % (len(knobs), pad(knobs), pad(values)))
        else:
            out.append("        {},")
        out.append("        %d," % len(d["points"]))
        out.append("        %s," % curve(d["points"]))
        out.append("        {{")
        for s in range(6):
            st = d["stages"].get(s)
            if st is None:
                out.append("            {},")
            else:
                kind, gains, freqs, qs = st
                out.append("            {Design::%s," % kind)
                out.append("             %s," % curve(gains))
                out.append("             %s," % curve(freqs))
                out.append("             %s}," % curve(qs))
        out.append("        }},")
        out.append("        %s," % curve(d["pre"]))
        out.append("        %s," % curve(d["post"]))
        out.append("    },")
    out.append("}};")
    out.append("")
    out.append("} // namespace preampvoicing")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    path = os.path.join(root, "src", "fxlib", "Amp", "PreampGainKnobTables.cpp")
    with open(path, "w") as f:
        f.write(emit())
    print("wrote", os.path.normpath(path))
