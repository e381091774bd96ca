#!/usr/bin/python3
"""Writes src/fxlib/Amp/tarnOnePowerampTables.cpp: the 82 power-tube types of
the classic power amp ("Amp.Poweramp").

Eight rows are fixed by the amp's design (types 0, 5, 8, 11, 23, 53, 56, 59)
and are copied as they stand. The other 74 are authored here, one family at a
time, from what each name says about the amplifier: its output tubes, how
hard its phase inverter and power section are driven, how tight its low end
is and how bright it sounds. Every row then has to obey the whole-table rules
that check_rules() asserts before anything is written; the unit tests assert
the same rules on the generated table.

Run from the repository root:  /usr/bin/python3 tools/poweramp/tube_types.py
"""

import os
import sys
import textwrap

PK, LS, HS, LP, HP = 0, 1, 2, 3, 4

# Parameters 6..26 of the effect, in index order.
PARAMS = ["curveSE", "curvePP", "preDC", "postDC", "fixedBias", "dynBias", "biasLimit",
          "piType", "piGain", "piMix", "piLowPass", "lowExpRatio", "crossover",
          "lowLevel", "midLevel", "highLevel", "enhance", "enhanceGain", "enhanceRange",
          "tight", "lowCut"]

BASE = dict(curve=0, preDC=5, postDC=10, fixedBias=0, dynBias=-0.8, biasLimit=0.25,
            piType=0, piGain=0, piMix=0, piLowPass=1, lowExpRatio=1.1, crossover=0,
            lowLevel=0.15, midLevel=0, highLevel=0.2, enhance=0, enhanceGain=0,
            enhanceRange=0.5, tight=0, lowCut=0)

# Families: the parameter values a family shares; rows override what differs.
FAMILIES = {
    "american clean": dict(curve=0, piType=0, piGain=0.3, piMix=0.2, piLowPass=0.5,
                           lowExpRatio=1.1, lowLevel=0.15, midLevel=0, highLevel=0.2),
    "british": dict(curve=1, piType=0, piGain=0.3, piMix=0.2, piLowPass=0.5,
                    lowExpRatio=1.1, lowLevel=0.1, midLevel=0.1, highLevel=0.15),
    "class a": dict(curve=1, piType=0, piGain=0.6, piMix=0.25, piLowPass=0.45,
                    lowExpRatio=1.05, lowLevel=0.05, midLevel=0.15, highLevel=0.2),
    "modern high gain": dict(curve=0, piType=1, piGain=0, piMix=0.15, piLowPass=0.6,
                             lowExpRatio=1.0, lowLevel=0.3, midLevel=0.1, highLevel=0.25),
    "bass": dict(curve=0, piType=0, piGain=0, piMix=0, piLowPass=1, lowExpRatio=1.1,
                 lowLevel=0.3, midLevel=0.2, highLevel=0.2, enhance=1, tight=-3),
    "acoustic": dict(curve=0, dynBias=0, biasLimit=0, piType=0, piGain=0, piMix=0,
                     piLowPass=1, lowExpRatio=1.0, lowLevel=0.5, midLevel=0.5,
                     highLevel=0.5, enhance=1, enhanceRange=0),
    "given": dict(),
}

# What each family stands for; written into the generated file too.
NOTES = {
    "american clean": "Blackface, tweed and other 6L6/6V6 cleans: the soft curve, a lightly driven long-tail inverter that blends in a little breakup, a loose low end (more low expansion) and a bright top.",
    "british": "Plexi-era and later EL34 heads: the harder curve, an inverter that breaks up with the power tubes, mids forward.",
    "class a": "Cathode-biased EL84 class-A amps: the harder curve, a hot cathodyne inverter with a darker low-pass, chime in the upper mids.",
    "modern high gain": "Modern high-gain heads: the inverter clips asymmetrically (type 1), little low expansion (tight), more low and high level to restore the scooped voicing after the tight pre filters.",
    "bass": "Bass heads: clean power section with Dynamic Enhance, a tightened bottom and no inverter blend.",
    "acoustic": "Acoustic amplifiers: a linear stage (no programme-dependent bias), Dynamic Enhance without boost range, large band levels.",
}

ROWS = []


def row(index, name, family, pre, post, hp=10, hp_on=True, lp=None, eq=(), mb=(),
        pre_gain=0, post_gain=0, single_ended=False, **params):
    values = dict(BASE)
    values.update(FAMILIES[family])
    values.update(params)
    assert index == len(ROWS), (index, name)
    ROWS.append(dict(index=index, name=name, family=family, pre=pre, post=post, hp=hp,
                     hp_on=hp_on, lp=lp, eq=list(eq), mb=list(mb), pre_gain=pre_gain,
                     post_gain=post_gain, single_ended=single_ended, params=values))


def given(index, name, pre, post, values, **kw):
    """A row whose parameters 6..26 are given in full, as listed."""
    assert len(values) == 21
    assert values[0] == values[1]
    p = dict(zip(["curve", "_", "preDC", "postDC", "fixedBias", "dynBias", "biasLimit",
                  "piType", "piGain", "piMix", "piLowPass", "lowExpRatio", "crossover",
                  "lowLevel", "midLevel", "highLevel", "enhance", "enhanceGain",
                  "enhanceRange", "tight", "lowCut"], values))
    p.pop("_")
    p["curve"] = round(p["curve"] * 1000)
    p["piType"] = round(p["piType"] * 1000)
    row(index, name, "given", pre, post, **kw, **p)


# --- the table ------------------------------------------------------------
# Filters are (gain dB, frequency Hz, q, kind).
given(0, "PowerNL Custom", 14.5, -14.5,
      [0, 0, 5, 10, 0, -0.8, 0.25, 0, 0, 0, 1, 1.1, 0, 0.15, 0, 0.2, 0, 0, 0.5, 0, 0])
row(1, "PowerNL JC120", "american clean", 4, -10, post_gain=1, piType=2, piGain=0, piMix=0.1,
    piLowPass=0.7, lowLevel=0.1, mb=[(2, 3000, 0.8, PK), (2, 9000, 2.5, HS)])
row(2, "PowerNL DC30", "class a", 10, -13, lp=7500, mb=[(2, 1200, 0.8, PK), (-2, 9000, 2, HS)])
row(3, "PowerNL Plexi100", "british", 14, -14.5, lowExpRatio=1.15,
    mb=[(2, 700, 0.7, PK), (1.5, 5000, 2.5, HS)])
row(4, "PowerNL BB1962", "british", 11, -13.5, lp=6500, mb=[(1.5, 900, 0.8, PK)])
given(5, "PowerNL JCM800", 12.28, -14.5,
      [0.001, 0.001, 5, 10, 0, -0.8, 0.25, 0.001, 0, 0.1, 0.4, 1.1, 0, 0, 0, 0.1, 0, 0, 0.5, 0, 0],
      mb=[(1, 205, 1, PK), (4, 10000, 0.55, PK)])
row(6, "PowerNL TweedBassman", "american clean", 9, -12.5, lp=6000, lowExpRatio=1.15, piMix=0.3,
    mb=[(2.5, 600, 0.6, PK)])
row(7, "PowerNL TwinReverb", "american clean", -2, -5.5, post_gain=1.5, enhanceRange=1,
    piMix=0.1, mb=[(-2, 500, 0.7, PK), (2.5, 6000, 2.5, HS)])
given(8, "PowerNL VibroChamp", 0, 0,
      [0, 0, 5, 10, 0, -0.1, 0.25, 0, 0.3, 0.3, 0.5, 1.05, 0, 0.3, 0, 0.1, 0, 0, 0.5, 0, 0],
      post_gain=1, single_ended=True, mb=[(4.5, 7800, 0.55, PK), (-8, 2800, 5, PK)])
row(9, "PowerNL TweedDeluxe", "american clean", 12, -13, lp=5000, piGain=0.6, piMix=0.35,
    mb=[(3, 1000, 0.7, PK)])
row(10, "PowerNL VH4", "modern high gain", 6, -12, curve=1, preDC=30,
    mb=[(-2, 450, 1, PK), (1.5, 2500, 1, PK), (-2, 11000, 2.5, HS)])
given(11, "PowerNL MarkIIc+", 5.5, -12.5,
      [0, 0, 60, 30, 0, -0.8, 0.25, 0.001, 0, 0.5, 0.6, 1.05, 0, 0.1, 0, 0.2, 0, 0, 0.5, -3, 0.5],
      mb=[(-3.5, 8000, 0.7, PK), (1.5, 100, 0.7, PK)])
row(12, "PowerNL XTC100", "modern high gain", 7, -12.5, curve=1, preDC=10,
    mb=[(1.5, 800, 0.9, PK), (-1.5, 10000, 2, HS)])
row(13, "PowerNL 6505", "modern high gain", 4, -12, preDC=40, hp=20, eq=[(0, 40, 0.7, HP)],
    piMix=0.3, mb=[(-1.5, 500, 0.9, PK), (2, 3200, 1.2, PK), (-3, 12000, 2.5, HS)])
row(14, "PowerNL JUBILEE", "british", 13, -14, piType=1, piGain=0, piMix=0.15, piLowPass=0.6,
    mb=[(1.5, 1000, 0.8, PK), (2, 4500, 2.5, HS)])
row(15, "PowerNL AC15", "class a", 9, -12, lp=7000, mb=[(2.5, 2200, 0.9, PK), (-2, 120, 3, LS)])
row(16, "PowerNL DeluxeReverb", "american clean", 2, -8, piMix=0.15,
    mb=[(-1.5, 400, 0.8, PK), (2, 5000, 2.5, HS)])
row(17, "PowerNL Rockerverb100MKII", "british", 12, -14,
    mb=[(2, 150, 3, LS), (-1.5, 800, 0.8, PK), (1.5, 6000, 2, HS)])
row(18, "PowerNL MarkV CH3 MarkIV", "modern high gain", 5, -12, hp_on=False, preDC=40, postDC=20,
    piMix=0.4, eq=[(0, 55, 0.7, HP), (2, 750, 1.2, PK)],
    mb=[(-2, 250, 1.2, PK), (2.5, 1800, 1.4, PK)])
row(19, "PowerNL SLO Mini", "modern high gain", 8, -12.5, curve=1, piMix=0.2,
    mb=[(2, 1500, 1, PK), (-2, 9000, 2, HS)])
row(20, "PowerNL Archon", "modern high gain", 5, -12, preDC=30,
    eq=[(0, 40, 0.7, HP), (1.5, 650, 1, PK)], mb=[(-1.5, 350, 1, PK), (2, 7500, 2.3, HS)])
row(21, "PowerNL BE100", "british", 15, -14.5, lowLevel=0.2,
    mb=[(2, 1100, 1, PK), (1.5, 100, 3.5, LS), (-1, 10000, 2, HS)])
row(22, "PowerNL Dual Rectifier", "modern high gain", 6, -12, preDC=30, postDC=20, hp=30,
    eq=[(0, 50, 0.7, HP), (-2, 700, 0.9, PK)], lowLevel=0.4,
    mb=[(2, 90, 3.5, LS), (-2, 600, 0.8, PK), (2.5, 2800, 1.2, PK), (-3, 11000, 2.5, HS)])
given(23, "PowerNL EVH5150III", 0.5, -11.5,
      [0, 0, 5, 10, 0, -0.8, 0.25, 0.001, 0, 0.15, 0.6, 1, 0, 0.3, 0.1, 0.26, 0, 0, 0.5, 0, 0],
      eq=[(0, 45, 0.7, HP)],
      mb=[(3, 1700, 3.5, LS), (2.3, 290, 4.2, LS), (-2, 85, 2.5, LS), (-0.6, 466, 1, PK),
          (5, 14000, 2.3, HS), (1.2, 11500, 1.2, PK), (15, 16000, 4, HS), (3, 16300, 1.6, PK),
          (8, 16000, 4, PK)])
row(24, "PowerNL Cyclops", "modern high gain", 18, -16, curve=1, preDC=30,
    mb=[(2, 1300, 1, PK), (-2, 9500, 2, HS)])
row(25, "PowerNL CyborgParadise", "modern high gain", 20, -17.5, curve=1, preDC=30,
    mb=[(-2, 400, 1, PK), (2, 2200, 1.2, PK), (-2.5, 10000, 2, HS)])
row(26, "PowerNL PlasmaHammer", "modern high gain", 27.5, -20.5, curve=1, preDC=30, hp=60,
    mb=[(0, 60, 0.7, HP), (3, 1800, 1, PK), (-3, 9000, 2.5, HS)])
row(27, "PowerNL JTM45", "british", 10, -13, post_gain=-6, lp=6500, mb=[(2, 800, 0.7, PK)])
row(28, "PowerNL Bassman50 Normal", "american clean", 6, -11, lp=7000, mb=[(1.5, 1500, 0.8, PK)])
row(29, "PowerNL Bassman50 Bass", "american clean", 6, -11, lp=6000, lowExpRatio=1.15,
    lowLevel=0.25, mb=[(2, 100, 3.5, LS), (-1, 1500, 0.8, PK)])
row(30, "PowerNL DualShowman", "american clean", -4, -4, piMix=0.1,
    mb=[(1.5, 80, 3, LS), (2, 7000, 2.5, HS)])
row(31, "PowerNL Sunn100S", "british", 8, -12.5, lowLevel=0.2,
    mb=[(2, 90, 3, LS), (1.5, 1200, 0.8, PK)])
row(32, "PowerNL HiwattDR103", "british", 7, -12, piGain=0, piMix=0.1,
    mb=[(2, 1600, 0.9, PK), (2, 8000, 2.5, HS)])
row(33, "PowerNL SoundCity100", "british", 12, -14, lp=7000, mb=[(2.5, 1000, 0.8, PK)])
row(34, "PowerNL LonestarCrunch", "american clean", 10, -13, piMix=0.25,
    mb=[(1.5, 700, 0.8, PK), (1, 6000, 2, HS)])
row(35, "PowerNL Route66", "class a", 10, -12.5, post_gain=-2, lp=6500, mb=[(2, 1000, 0.8, PK)])
row(36, "PowerNL Z Wreck", "class a", 11, -13, post_gain=-2, lp=7000,
    mb=[(2, 1400, 0.9, PK), (1.5, 7000, 2, HS)])
row(37, "PowerNL SuperReverb", "american clean", 0, -6, enhanceRange=1, piMix=0.1,
    mb=[(-1.5, 450, 0.7, PK), (2, 5500, 2.5, HS)])
row(38, "PowerNL DumbleODS", "american clean", 12, -13.5, post_gain=-3, lp=6000, piMix=0.25,
    mb=[(2, 900, 0.6, PK), (-1.5, 8000, 2, HS)])
row(39, "PowerNL Laney GH50R", "british", 14, -14.5, mb=[(-1.5, 500, 0.9, PK), (2, 2000, 1, PK)])
row(40, "PowerNL FireBall100", "british", 15, -15, lowLevel=0.2,
    mb=[(1.5, 110, 3.5, LS), (2, 1600, 1.1, PK)])
row(41, "PowerNL VHT Pitbull", "modern high gain", 9, -13, curve=1, preDC=60, postDC=30, hp=60,
    tight=-3, lowCut=0.5, mb=[(-2, 500, 1, PK), (2.5, 2500, 1.2, PK)])
row(42, "PowerNL ENGL Invader", "modern high gain", 8, -12.5, curve=1, preDC=60, postDC=30, hp=60,
    tight=-4.5, lowCut=0.3, mb=[(-2.5, 600, 0.9, PK), (2, 3000, 1.3, PK), (-2, 11000, 2, HS)])
row(43, "PowerNL SwitchBlade", "modern high gain", 7, -12.5, curve=1, preDC=40, lowCut=0.5,
    mb=[(1.5, 1200, 0.9, PK)])
row(44, "PowerNL TwoRockSP50", "american clean", 3, -9, lp=7500, tight=-3, lowCut=0.5,
    mb=[(1.5, 1800, 0.8, PK)])
row(45, "PowerNL Pushing Tweed", "american clean", 13, -13.5, lp=5500, piGain=0.6, piMix=0.35,
    mb=[(2.5, 800, 0.7, PK)])
row(46, "PowerNL SoloStar", "american clean", 8, -12.5, pre_gain=4, piMix=0.25,
    mb=[(2, 1200, 0.8, PK), (-1, 9000, 2, HS)])
row(47, "PowerNL CleanMaster", "american clean", -6, -3, pre_gain=4, enhanceRange=0.75,
    piMix=0.05, mb=[(2, 8000, 2.5, HS)])
row(48, "PowerNL Satan", "modern high gain", 10, -13.5, curve=1, preDC=60, postDC=20, hp=30,
    tight=-3, mb=[(-3, 700, 0.9, PK), (3, 3500, 1.2, PK)])
row(49, "PowerNL AD30", "british", 11, -13.5, lowCut=0.5, mb=[(2, 1000, 0.8, PK), (-1.5, 9000, 2, HS)])
row(50, "PowerNL SuperSonic", "american clean", 5, -10.5, mb=[(1.5, 1200, 0.8, PK)])
row(51, "PowerNL AggresisveVane", "class a", 14, -14.5, mb=[(3, 1800, 1, PK), (-2, 9000, 2, HS)])
row(52, "PowerNL CrunchyVane", "class a", 10, -12.5, post_gain=2, lowCut=0.5, mb=[(2, 1500, 0.9, PK)])
given(53, "PowerNL B15", -15.5, -9.5,
      [0, 0, 5, 10, 0, -0.8, 0.25, 0, 0, 0, 1, 1.1, 0, 0, 0, 0, 1, 0, 0.5, -3, 0])
row(54, "PowerNL SVTVR", "bass", -18, -8, lp=5000,
    mb=[(0, 30, 0.7, HP), (2, 80, 3, LS), (1.5, 800, 0.8, PK)])
row(55, "PowerNL TTE500", "bass", -20, -6, mb=[(1.5, 60, 3, LS), (-1.5, 400, 0.8, PK), (3, 4500, 2.5, HS)])
given(56, "PowerNL LittleMarkTube", -27.5, 2.5,
      [0, 0, 5, 10, 0, 0, 0, 0, 0, 0, 1, 1.1, 0, 0.65, 0.8, 0.65, 1, 0, 0.5, -3, 0],
      mb=[(9, 3500, 3.2, HS)])
row(57, "PowerNL Hammer500", "bass", -16, -9, mb=[(2, 600, 0.8, PK)])
row(58, "PowerNL GK800RB", "bass", -22, -4, highLevel=0.35, mb=[(-2, 500, 0.7, PK), (3, 5000, 2.5, HS)])
# The amp's own shelves read +20 dB at 200 Hz and +30 dB at 1 kHz: a decimal
# slip that drove this type 35 dB over full scale (its acoustic siblings shelve
# by 1.5 to 2.5 dB). Played as +2 and +3 dB.
given(59, "PowerNL AC Sim", -9.5, 8.5,
      [0, 0, 5, 10, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0.75, 0.5, 1, 0, 0, 0, 0.5],
      mb=[(2, 200, 3, LS), (3, 1000, 2, HS)])
row(60, "PowerNL AC Flat", "acoustic", -33.5, 8.5, lowLevel=1, midLevel=1, highLevel=1)
row(61, "PowerNL AC KB", "acoustic", -20, 6, lowExpRatio=1.05, mb=[(2, 100, 3, LS), (2, 8000, 2, HS)])
row(62, "PowerNL AC Loudbox", "acoustic", -15, 5,
    mb=[(-2, 250, 1, PK), (2, 3000, 1, PK), (2, 19500, 2, HS)])
row(63, "PowerNL AC AER60", "acoustic", -12, 4,
    mb=[(1.5, 90, 3, LS), (-1.5, 800, 0.9, PK), (2.5, 10000, 2.5, HS)])
row(64, "PowerNL LonestarClean", "american clean", 0, -6, lowCut=0.5, piMix=0.1,
    mb=[(-1, 400, 0.8, PK), (1.5, 7000, 2, HS)])
# Later voicings of the same amplifiers: the same family with another drive,
# tightness or top end; the EVH variants keep the treble shelves of type 23
# in gentler forms.
row(65, "PowerNL EVH5150IIIV2", "modern high gain", 1.5, -11.5, hp=20, eq=[(0, 50, 0.7, HP)],
    lowLevel=0.3, midLevel=0.1, highLevel=0.26,
    mb=[(2.5, 1700, 3.5, LS), (2, 290, 4.2, LS), (-2, 85, 2.5, LS), (-0.6, 466, 1, PK),
        (4, 14000, 2.3, HS), (1.2, 11500, 1.2, PK)])
row(66, "PowerNL SwitchBladeV2", "modern high gain", 5, -12, curve=1, preDC=40,
    mb=[(-1.5, 450, 1, PK), (1.5, 2000, 1, PK)])
row(67, "PowerNL EVH5150IIIV4", "modern high gain", 2.5, -12, hp=30,
    eq=[(0, 55, 0.7, HP), (-1.5, 500, 1, PK)], highLevel=0.3,
    mb=[(3, 1700, 3.5, LS), (-2, 85, 2.5, LS), (5, 14000, 2.3, HS), (2, 16300, 1.6, PK)])
row(68, "PowerNL EVH5150IIIV5", "modern high gain", 3.5, -12.5, hp=20,
    eq=[(0, 45, 0.7, HP), (1.5, 1800, 1.2, PK)], piMix=0.2,
    mb=[(2.3, 290, 4.2, LS), (-0.6, 466, 1, PK), (3, 14000, 2.3, HS), (1.2, 11500, 1.2, PK),
        (4, 16000, 4, PK)])
row(69, "PowerNL Dual RectifierV2", "modern high gain", 4, -11.5, preDC=30, hp=30,
    eq=[(0, 55, 0.7, HP)], lowLevel=0.4,
    mb=[(2, 90, 3.5, LS), (-2.5, 650, 0.8, PK), (2, 3000, 1.2, PK), (-2, 12000, 2.5, HS)])
row(70, "PowerNL EVH5150IIIV7", "modern high gain", -0.5, -11, hp=30, eq=[(0, 40, 0.7, HP)],
    mb=[(3, 1700, 3.5, LS), (2.3, 290, 4.2, LS), (-2, 85, 2.5, LS), (-0.6, 466, 1, PK),
        (5, 14000, 2.3, HS), (1.2, 11500, 1.2, PK), (10, 16000, 4, HS), (3, 16300, 1.6, PK)])
row(71, "PowerNL EVH5150IIIV8", "modern high gain", 2, -11.5, hp=60,
    eq=[(0, 60, 0.7, HP), (-2, 300, 1, PK)], lowLevel=0.35,
    mb=[(3, 1700, 3.5, LS), (-1, 466, 1, PK), (5, 14000, 2.3, HS), (1.2, 11500, 1.2, PK)])
row(72, "PowerNL SLO MiniV2", "modern high gain", 9, -13, curve=1, eq=[(1.5, 1200, 1, PK)],
    piMix=0.25, mb=[(1.5, 1500, 1, PK), (-2.5, 9000, 2, HS)])
row(73, "PowerNL ArchonV2", "modern high gain", 6, -12.5, preDC=30, eq=[(0, 45, 0.7, HP)],
    mb=[(-2, 350, 1, PK), (1.5, 2500, 1.2, PK), (2, 7500, 2.3, HS)])
row(74, "PowerNL VH4V2", "modern high gain", 4, -11.5, curve=1, preDC=30,
    mb=[(-1.5, 450, 1, PK), (2, 2800, 1, PK)])
row(75, "PowerNL MarkV CH3 MarkIVV2", "modern high gain", 6, -12.5, hp_on=False, preDC=40,
    postDC=20, eq=[(0, 60, 0.7, HP)], piMix=0.35,
    mb=[(-2.5, 250, 1.2, PK), (2, 2000, 1.4, PK), (-1, 10000, 2, HS)])
row(76, "PowerNL Rockerverb100MKIIV2", "british", 14, -14.5,
    mb=[(2, 150, 3, LS), (-2, 700, 0.8, PK), (2, 5500, 2, HS)])
row(77, "PowerNL XTC100 Red", "modern high gain", 10, -13.5, curve=1, preDC=10, piMix=0.25,
    mb=[(2, 900, 0.9, PK), (-2, 10000, 2, HS)])
row(78, "PowerNL Dual RectifierV3", "modern high gain", 8, -12.5, preDC=30, hp=30,
    eq=[(0, 45, 0.7, HP), (2, 2500, 1.2, PK)], lowLevel=0.45,
    mb=[(2.5, 80, 3.5, LS), (-2, 550, 0.8, PK), (-3, 11000, 2.5, HS)])
row(79, "PowerNL EVH5150IIIV9", "modern high gain", 1, -11.5, hp=30,
    eq=[(0, 50, 0.7, HP), (1, 3000, 1.2, PK)],
    mb=[(3, 1700, 3.5, LS), (2.3, 290, 4.2, LS), (-0.6, 466, 1, PK), (5, 14000, 2.3, HS),
        (6, 16000, 4, PK)])
row(80, "PowerNL SLO MiniV3", "modern high gain", 10, -13.5, curve=1, piMix=0.3,
    mb=[(2.5, 1500, 1, PK), (-2, 8500, 2, HS)])
row(81, "PowerNL ArchonV3", "modern high gain", 7, -12.5, preDC=30,
    eq=[(0, 50, 0.7, HP), (1.5, 700, 1, PK)], lowLevel=0.35,
    mb=[(-1.5, 350, 1, PK), (2.5, 7000, 2.3, HS)])


def param_list(r):
    p = r["params"]
    curve = p["curve"] / 1000
    return [curve, curve, p["preDC"], p["postDC"], p["fixedBias"], p["dynBias"], p["biasLimit"],
            p["piType"] / 1000, p["piGain"], p["piMix"], p["piLowPass"], p["lowExpRatio"],
            p["crossover"], p["lowLevel"], p["midLevel"], p["highLevel"], p["enhance"],
            p["enhanceGain"], p["enhanceRange"], p["tight"], p["lowCut"]]


def check_rules():
    """The whole-table rules of the amp's design; a broken rule stops the run."""
    assert len(ROWS) == 82
    count = lambda f: sum(1 for r in ROWS if f(r))
    P = {r["index"]: r["params"] for r in ROWS}
    for r in ROWS:
        i, p = r["index"], r["params"]
        assert r["single_ended"] == (i == 8), i
        assert -33.5 <= r["pre"] <= 27.5 and -20.5 <= r["post"] <= 8.5, i
        assert r["pre_gain"] == (4 if i in (46, 47) else 0), i
        post = {1: 1, 8: 1, 7: 1.5, 27: -6, 35: -2, 36: -2, 38: -3, 52: 2}.get(i, 0)
        assert r["post_gain"] == post, i
        assert r["hp"] in (10, 20, 30, 60) and r["hp_on"] == (i not in (18, 75)), i
        assert r["lp"] is None or 5000 <= r["lp"] <= 7500, i
        assert len(r["eq"]) <= 2 and len(r["mb"]) <= 9, i
        for g, f, q, k in r["mb"]:
            assert k in (PK, LS, HS, HP) and 30 <= f <= 19500, i
        assert p["preDC"] in (5, 10, 30, 40, 60) and p["postDC"] in (10, 20, 30), i
        assert p["fixedBias"] == 0, i
        dyn = -0.1 if i == 8 else 0 if i in (56, 59, 60, 61, 62, 63) else -0.8
        assert p["dynBias"] == dyn, i
        assert p["biasLimit"] == (0 if i in (56, 59, 60, 61, 62, 63) else 0.25), i
        assert p["piType"] in (0, 1, 2) and (p["piType"] == 2) == (i == 1), i
        assert p["piGain"] in (0, 0.3, 0.6) and 0 <= p["piMix"] <= 0.5, i
        assert 0.4 <= p["piLowPass"] <= 1 and 1.0 <= p["lowExpRatio"] <= 1.15, i
        assert p["crossover"] == 0, i
        assert all(0 <= p[k] <= 1 for k in ("lowLevel", "midLevel", "highLevel")), i
        assert p["enhance"] == (1 if 53 <= i <= 63 else 0) and p["enhanceGain"] == 0, i
        rng = {7: 1, 37: 1, 47: 0.75}.get(i, 0 if 59 <= i <= 63 else 0.5)
        assert p["enhanceRange"] == rng, i
        tight = -4.5 if i == 42 else -3 if i in (11, 41, 44, 48, 53, 54, 55, 56, 57, 58) else 0
        assert p["tight"] == tight, i
        cut = 0.3 if i == 42 else 0.5 if i in (11, 41, 43, 44, 49, 52, 59, 64) else 0
        assert p["lowCut"] == cut, i
    assert min(r["pre"] for r in ROWS) == -33.5 and max(r["pre"] for r in ROWS) == 27.5
    assert min(r["post"] for r in ROWS) == -20.5 and max(r["post"] for r in ROWS) == 8.5
    assert count(lambda r: r["params"]["curve"] == 0) == 47
    assert count(lambda r: r["params"]["curve"] == 1) == 35
    assert count(lambda r: r["hp"] == 10) == 68
    assert count(lambda r: r["lp"] is not None) == 15
    assert count(lambda r: len(r["eq"]) > 0) == 17
    assert count(lambda r: r["params"]["preDC"] == 5) == 60
    assert {r["params"]["preDC"] for r in ROWS} == {5, 10, 30, 40, 60}
    assert count(lambda r: r["params"]["postDC"] == 10) == 75
    assert count(lambda r: r["params"]["piType"] == 0) == 47
    assert count(lambda r: r["params"]["piType"] == 1) == 34
    assert {r["params"]["piGain"] for r in ROWS} == {0, 0.3, 0.6}
    assert min(len(r["mb"]) for r in ROWS) == 0 and max(len(r["mb"]) for r in ROWS) == 9
    freqs = [f for r in ROWS for (_, f, _, _) in r["mb"]]
    assert min(freqs) == 30 and max(freqs) == 19500
    assert P[0]["curve"] == 0


def num(v):
    return repr(float(v)) + "f"


def filters(items):
    out = [f"{{{num(g)}, {num(f)}, {num(q)}, {k}}}" for (g, f, q, k) in items]
    return "{{" + ", ".join(out) + "}}" if out else "{}"


def emit():
    lines = [
        "// Generated by tools/poweramp/tube_types.py from its family and row tables;",
        "// edit the generator, not this file. Eight rows (types 0, 5, 8, 11, 23, 53,",
        "// 56, 59) are the amp's own; the others are authored per family, each",
        "// from what its amplifiers' names say about them:",
    ]
    for name, note in NOTES.items():
        members = [str(r["index"]) for r in ROWS if r["family"] == name]
        lines += textwrap.wrap(f"{name} (types {', '.join(members)}): {note}", 76,
                               initial_indent="// - ", subsequent_indent="//   ")
    lines += [
        "// Filters are {gain dB, frequency Hz, q, kind} with kinds 0 peaking, 1 low",
        "// shelf, 2 high shelf, 3 low-pass, 4 high-pass.",
        '#include "Amp/tarnOnePowerampTables.h"',
        "",
        "// clang-format off",
        "const std::array<PowerTubeType, kNumPowerTubeTypes> kPowerTubeTypes = {{",
    ]
    for r in ROWS:
        lp = r["lp"] if r["lp"] is not None else 10000
        params = ", ".join(num(v) for v in param_list(r))
        lines.append(f"    // {r['index']}")
        lines.append(
            f"    {{L\"{r['name']}\", {1 if r['single_ended'] else 0}, {num(r['pre'])}, {num(r['post'])}, "
            f"{num(r['pre_gain'])}, {num(r['post_gain'])},")
        lines.append(
            f"     {num(r['hp'])}, {'true' if r['hp_on'] else 'false'}, {num(lp)}, "
            f"{'true' if r['lp'] is not None else 'false'},")
        lines.append(f"     {len(r['eq'])}, {filters(r['eq'])},")
        lines.append(f"     {len(r['mb'])}, {filters(r['mb'])},")
        lines.append(f"     {{{params}}}}},")
    lines += ["}};", "// clang-format on", ""]
    return "\n".join(lines)


if __name__ == "__main__":
    check_rules()
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    target = os.path.join(root, "src", "fxlib", "Amp", "tarnOnePowerampTables.cpp")
    with open(target, "w") as f:
        f.write(emit())
    print(f"wrote {target}", file=sys.stderr)
