"""The 60 tone stack models. Each entry carries a short note on how it was
voiced: transcribed (documented values), fitted to the passive stack of the
amplifier its name points to (component values as commonly published for
that amplifier; 'assumed' marks our own choice where no value is public), or
voiced by rule (0 dB at noon, shapes and ranges chosen for the amplifier's
character) where the amplifier's tone circuit is not public knowledge to us
or is not this passive stack."""
from builders import (BMT1, BMT2, BT, EIGHTHS, FIFTHS, LINE, QUARTERS, SIXTHS, BandMap, BandTable, KnobMap, Model,
                      SlotCurve, Voicing, auto_taper, circuit_band, circuit_voicing, line_band, shaped_band)
from response import HP, HS, LP, LS, PK, Circuit

n, u, p, k = 1e-9, 1e-6, 1e-12, 1e3
BASS_K, MID_K, TREBLE_K = [LS, PK], [LS, PK, HS], [HS, PK, LS]
VOICE_K = [LS, PK, HS, PK]

# --- Circuits (C1 treble cap, C2 bass cap, C3 mid cap, R1 treble, R2 bass, R3 mid, R4 slope) ---
# Pot laws as the documented JCM800 map suggests: audio-taper bass, linear mid and treble.
C_5F6A = Circuit(250 * p, 20 * n, 20 * n, 250 * k, 1000 * k, 25 * k, 56 * k)
C_JTM45 = Circuit(250 * p, 22 * n, 22 * n, 250 * k, 1000 * k, 25 * k, 56 * k)
C_1962 = Circuit(500 * p, 22 * n, 22 * n, 250 * k, 1000 * k, 25 * k, 56 * k)
C_PLEXI = Circuit(500 * p, 22 * n, 22 * n, 220 * k, 1000 * k, 25 * k, 33 * k)
C_JUBILEE = Circuit(470 * p, 22 * n, 22 * n, 220 * k, 1000 * k, 25 * k, 33 * k)
C_SLO = Circuit(470 * p, 22 * n, 22 * n, 250 * k, 1000 * k, 25 * k, 47 * k)
C_AB763 = Circuit(250 * p, 100 * n, 47 * n, 250 * k, 250 * k, 10 * k, 100 * k)
C_AB763_FIXED = Circuit(250 * p, 100 * n, 47 * n, 250 * k, 250 * k, 6.8 * k, 100 * k, fixed_mid=True)
C_MARK = Circuit(750 * p, 100 * n, 47 * n, 250 * k, 250 * k, 10 * k, 100 * k)
C_MARK4 = Circuit(750 * p, 47 * n, 47 * n, 250 * k, 250 * k, 10 * k, 100 * k)
C_VOX = Circuit(50 * p, 22 * n, 22 * n, 1000 * k, 1000 * k, 10 * k, 100 * k, fixed_mid=True)
C_BM50_BASS = Circuit(150 * p, 100 * n, 100 * n, 250 * k, 250 * k, 6.8 * k, 100 * k, fixed_mid=True)
C_ODS_ROCK = Circuit(500 * p, 22 * n, 22 * n, 250 * k, 250 * k, 25 * k, 100 * k)
C_ODS_JAZZ = Circuit(250 * p, 22 * n, 22 * n, 250 * k, 250 * k, 25 * k, 100 * k)
C_TWOROCK = Circuit(250 * p, 22 * n, 22 * n, 250 * k, 1000 * k, 25 * k, 100 * k)

DEFAULT_MIX = ("trebleAboveHalf",)


def fitted_bmt1(label, c, bass_pos=QUARTERS, mid_pos=QUARTERS, treble_pos=QUARTERS, mix=DEFAULT_MIX,
                mid2_over=None):
    """A BMT1 map from a circuit: mid1 is the mid knob's change with the other
    knobs at noon, mid2 with the knob that drives the mid paths at the end
    where mid2 plays alone."""
    mid2_over = mid2_over or {"treble": 1.0}
    return KnobMap([
        circuit_band(label, c, "bass", "bass", bass_pos, BASS_K),
        circuit_band(label, c, "mid1", "mid", mid_pos, MID_K),
        circuit_band(label, c, "mid2", "mid", mid_pos, MID_K, over=mid2_over),
        circuit_band(label, c, "treble", "treble", treble_pos, TREBLE_K),
    ], mix=mix)


def fitted_bmt2(label, c, pos=QUARTERS, tapers=None):
    tapers = tapers or {}
    return KnobMap([
        circuit_band(label, c, "bass", "bass", pos, BASS_K, taper=tapers.get("bass")),
        circuit_band(label, c, "mid1", "mid", pos, MID_K, taper=tapers.get("mid")),
        circuit_band(label, c, "treble", "treble", pos, TREBLE_K, taper=tapers.get("treble")),
    ], tapers=tapers)


def fitted_bt(label, c, pos=QUARTERS, ref=(0.5, 0.5, 0.5)):
    return KnobMap([
        circuit_band(label, c, "bass", "bass", pos, BASS_K, ref=ref),
        circuit_band(label, c, "treble", "treble", pos, TREBLE_K, ref=ref),
    ])


def rule_map(bands, tapers=None, mix=("none",)):
    return KnobMap(bands, tapers=tapers or {}, mix=mix)


def V(*filters, hp=0.0, lp=0.0):
    return Voicing(list(filters), hp, lp)


# --- Documented models ---
JC120_VOICING = V((LS, 7, 120, 3), (HS, -7, 280, 3.5), (HS, 15, 1150, 3), (PK, -0.6, 570, 1.5))
JC120_MAP = KnobMap([
    BandMap("bass", "bass", QUARTERS, BandTable([
        SlotCurve(0, LS, [-12.5, -8.2, 0, 5.8, 8.2], [250, 195, 85, 85, 78], [2.6, 2.5, 2, 2, 2.1]),
        SlotCurve(1, PK, [3.5, 2.5, 0, -1.5, -1.85], [590, 540, 400, 400, 400], [0.8, 0.9, 0.8, 0.8, 0.8])])),
    BandMap("mid1", "mid", QUARTERS, BandTable([
        SlotCurve(0, LS, [-1.2, -0.8, 0, 0.6, 0.9], [240, 220, 200, 200, 200], [2.2]),
        SlotCurve(1, PK, [-8.4, -5, 0, 2.6, 3.6], [525, 530, 538, 538, 538], [1.25, 1.05, 0.7, 0.7, 0.7]),
        SlotCurve(2, HS, [-0.5, -0.35, 0, 0.3, 0.4], [1000, 1500, 1500, 1500, 1500], [2.2])])),
    BandMap("mid2", "mid", QUARTERS, BandTable([
        SlotCurve(0, LS, [0], [240, 220, 200, 200, 200], [2.2]),
        SlotCurve(1, PK, [-8.5, -5, 0, 2.7, 3.6], [525, 530, 527, 527, 525], [1.25, 1, 0.7, 0.7, 0.6]),
        SlotCurve(2, HS, [0], [1000, 1500, 1500, 1500, 1500], [2.2])])),
    BandMap("treble", "treble", QUARTERS, BandTable([
        SlotCurve(0, HS, [-16, -8, 0, 2.4, 4.4], [1350, 1000, 600, 400, 450], [2.5, 2.5, 4, 4.5, 4.5]),
        SlotCurve(1, PK, [3.5, 2.2, 0, -1.6, -1.6], [500, 500, 450, 360, 360], [0.75, 0.75, 1, 1, 1]),
        SlotCurve(2, LS, [1.1, 0.6, 0, -0.4, -1], [750, 750, 450, 400, 450], [4.5, 4.5, 4, 4, 4]),
        SlotCurve(3, HS, [-1.5, -0.7, 0, 0.7, 1.3], [5000], [2.5])])),
], mix=DEFAULT_MIX)

DC30_VOICING = V((PK, 0, 60, 1.8), (LS, 4, 270, 4), (HS, -7.5, 570, 3.8), (HS, 14, 1300, 3.2))
DC30_MAP = KnobMap([line_band("bass", "bass", PK, 8.5, 180, 0.7), line_band("treble", "treble", HS, 8, 1500, 1.8)])

ROUTE66_MAP = KnobMap([
    BandMap("bass", "bass", QUARTERS, BandTable([
        SlotCurve(0, LS, [-1.8, -2.4, 0, 1.8, 2.8], [550, 170, 300, 300, 370], [1.6, 1.8, 4, 4, 4]),
        SlotCurve(1, PK, [0, 0, 0, 0.7, 1.1], [70, 70, 70, 70, 90], [0.5]),
        SlotCurve(2, PK, [0, 0, 0, -0.15, -0.3], [1000, 1000, 1000, 1000, 1111], [0.7])],
        [-5.2, -1.6, 0, 0.32, 0.47])),
    BandMap("treble", "treble", QUARTERS, BandTable([
        SlotCurve(0, PK, [1.9, 1.5, 0, -0.6, -0.8], [50, 50, 50, 50, 48], [0.6, 0.6, 0.7, 0.7, 0.7]),
        SlotCurve(1, PK, [1, -0.9, 0, 0.2, 0.2], [160, 370, 250, 250, 250], [0.5, 0.5, 0.7, 0.7, 0.7]),
        SlotCurve(2, HS, [-16, -1.1, 0, 2, 3.6], [700, 230, 1000, 6400, 6600], [1.5, 3.5, 4, 2.1, 2])],
        [-4.8, -3.45, 0, 3.45, 5])),
])
FLAT_ONE = V((PK, 0, 70, 0.7))

JCM800_VOICING = V((LS, 4, 245, 2.4), (PK, -3.5, 605, 0.55), (HS, 2, 1700, 2.4), hp=30)
JCM800_BASS_SLOT1 = ([1.6, 1.3, 0.2, 0, -0.4, -0.7, -0.75], [760, 620, 500, 500, 500, 450, 450], [0.7, 0.7, 0.8, 0.8, 0.8, 0.7, 0.7])
JCM800_BASS_SLOT2 = ([0, -0.35, -0.3, 0, -0.3, -0.3, -0.2], [100, 1300, 1100, 1100, 1100, 1100, 1100], [0.7])
JCM800_BASS_LEVEL = [-0.15, -0.2, -0.25, 0, 0, 0, 0]
JCM800_MAP = KnobMap([
    BandMap("bass", "bass", FIFTHS, BandTable([
        SlotCurve(0, PK, [-9.2, -6, -1.5, 0, 0.5, 2.6, 3.3], [47, 44, 42, 42, 60, 30, 30],
                  [0.22, 0.26, 0.3, 0.3, 0.5, 0.23, 0.23]),
        SlotCurve(1, PK, *JCM800_BASS_SLOT1),
        SlotCurve(2, PK, *JCM800_BASS_SLOT2)], JCM800_BASS_LEVEL)),
    BandMap("mid1", "mid", SIXTHS, BandTable([
        SlotCurve(0, PK, [-0.05, -0.03, -0.01, 0, 0.1, 0.4, 0.5], [45], [0.63, 0.63, 0.63, 0.63, 0.7, 0.7, 0.5]),
        SlotCurve(1, PK, [-4.5, -2.7, -1.3, 0, 0.7, 1, 1.6], [650, 650, 600, 600, 550, 500, 450],
                  [0.9, 0.8, 0.8, 0.8, 0.7, 0.7, 0.6]),
        SlotCurve(2, HS, [-3.2, -2, -1, 0, 0.35, 0.9, 1.2], [370, 320, 230, 230, 180, 180, 180], [6, 6, 4, 4, 4, 3, 3])])),
    BandMap("treble", "treble", QUARTERS, BandTable([
        SlotCurve(0, LS, [-1.2, -0.5, 0, 1, 1.5], [150, 200, 100, 100, 100], [1.8, 1.8, 1.5, 1.5, 1.5]),
        SlotCurve(1, LS, [2.6, 1.3, 0, -1.3, -2.5], [650, 650, 450, 450, 450], [5]),
        SlotCurve(2, HS, [-5.5, -2.4, 0, 2.4, 4.8], [1300, 1000, 1000, 1000, 1000], [2.3, 2.3, 2.2, 2.2, 2.2])])),
])


def with_steps(values, steps):
    """The JCM800 bass values (over FIFTHS) laid over the Plexi's breakpoints,
    which repeat 0.2 and 0.6 for its steps."""
    if len(values) == 1:
        return values
    out = []
    for x, v in zip(FIFTHS, values):
        out.append(v)
        if x in steps:
            out.append(v)
    return out


PLEXI_BASS_POSITIONS = [0.0, 0.2, 0.2, 0.4, 0.5, 0.6, 0.6, 0.8, 1.0]
PLEXI_STEPS = (0.2, 0.6)
PLEXI_BASS = BandMap("bass", "bass", PLEXI_BASS_POSITIONS, BandTable([
    # Documented: the gain's step at 0.2 and the frequency's at 0.6 (and the
    # values around them); the rest follows the JCM800's slot of the same
    # bass section.
    SlotCurve(0, PK, [-8.2, -5, -6, -1.5, 0, 0.6, 0.6, 2.8, 3.6], [47, 44, 44, 45, 47, 50, 47, 45, 40],
              [0.22, 0.26, 0.26, 0.3, 0.3, 0.35, 0.35, 0.25, 0.23]),
    SlotCurve(1, PK, *[with_steps(v, PLEXI_STEPS) for v in JCM800_BASS_SLOT1]),
    SlotCurve(2, PK, *[with_steps(v, PLEXI_STEPS) for v in JCM800_BASS_SLOT2])],
    with_steps(JCM800_BASS_LEVEL, PLEXI_STEPS)))

FLAT_SIX = V(*[(PK, 0, 100, 0.7)] * 6)
ACOUSTIC_MAP = KnobMap([line_band("bass", "bass", PK, 12, 80, 0.55), line_band("mid1", "mid", PK, 12, 750, 0.7),
                        line_band("treble", "treble", HS, 12, 2500, 2.3)])
RECTO_MAP = KnobMap([line_band("bass", "bass", LS, 10, 100, 4), line_band("mid1", "mid", PK, 8, 600, 1),
                     line_band("treble", "treble", PK, 8, 1900, 1.5)])
RECTO_VOICING = V((HP, 0, 100, 0.82), (LS, 2, 160, 3), (PK, -4, 600, 0.6), (HS, 4.5, 2500, 2.5), (PK, 2, 4000, 1.5))
EVH_MAP = KnobMap([line_band("bass", "bass", LS, 6.5, 100, 4), line_band("mid1", "mid", PK, 6.5, 800, 0.65),
                   line_band("treble", "treble", HS, 6.5, 1300, 4.2)])
EVH_VOICING = V((LS, 2, 120, 3), (PK, -2.5, 500, 0.8), (HS, 3, 2000, 3), (PK, 1.5, 3200, 1.4))
DUAL_SHOWMAN_VOICING = V((LS, -13, 43, 3.4), (LS, 7, 285, 4.8), (PK, -5.8, 420, 0.6), (HS, 12, 1080, 4.4),
                         (HS, -8, 11800, 2.2), (PK, -0.6, 90, 0.9), (PK, -0.4, 4000, 0.5), (LP, 0, 19500, 0.75))
B15_VOICING = V((LS, -7.5, 33, 3.7), (LS, 3.3, 118, 4.6), (HS, -2.5, 200, 4), (HS, 3.3, 400, 4),
                (HS, -40, 7500, 3.7), (PK, -0.3, 260, 1), hp=10, lp=13000)

# --- Fitted models ---
MARK_TAPERS = {"bass": (EIGHTHS, [0, 0.25, 0.35, 0.43, 0.5, 0.56, 0.65, 0.73, 1]),
               "treble": (EIGHTHS, [0, 0.13, 0.25, 0.38, 0.5, 0.56, 0.65, 0.75, 1])}
MARK_MAP = KnobMap([
    circuit_band("MarkIIc+", C_MARK, "bass", "bass", EIGHTHS, BASS_K, taper=MARK_TAPERS["bass"]),
    circuit_band("MarkIIc+", C_MARK, "mid1", "mid", EIGHTHS, MID_K),
    circuit_band("MarkIIc+", C_MARK, "treble", "treble", EIGHTHS, TREBLE_K, taper=MARK_TAPERS["treble"],
                 second="bass", blend="quartic"),
], tapers=MARK_TAPERS)

AC15_TAPERS = {"bass": auto_taper(C_VOX, "bass"), "treble": auto_taper(C_VOX, "treble")}
AC15_MAP = KnobMap([
    circuit_band("AC15", C_VOX, "bass", "bass", EIGHTHS, BASS_K, taper=AC15_TAPERS["bass"], second="treble",
                 blend="linear"),
    circuit_band("AC15", C_VOX, "treble", "treble", EIGHTHS, TREBLE_K, taper=AC15_TAPERS["treble"], second="bass",
                 blend="linear"),
], tapers=AC15_TAPERS)

DELUXE_TAPERS = {"bass": auto_taper(C_AB763_FIXED, "bass"), "treble": auto_taper(C_AB763_FIXED, "treble")}
DELUXE_MAP = KnobMap([
    circuit_band("DeluxeReverb", C_AB763_FIXED, "bass", "bass", EIGHTHS, BASS_K, taper=DELUXE_TAPERS["bass"],
                 second="treble", blend="linear"),
    circuit_band("DeluxeReverb", C_AB763_FIXED, "treble", "treble", EIGHTHS, TREBLE_K, taper=DELUXE_TAPERS["treble"]),
], tapers=DELUXE_TAPERS)
DELUXE_VOICING = circuit_voicing("DeluxeReverb", C_AB763_FIXED, VOICE_K)

LONESTAR_TAPERS = {kn: auto_taper(C_AB763, kn) for kn in ("bass", "mid", "treble")}

BM50_REF = (0.3, 0.5, 0.3)
ARCHON_VOICING = V((LS, 2, 140, 3), (PK, -3, 450, 0.7), (PK, 2, 1500, 1), (HS, 2.5, 3500, 3))
TTE500_VOICING = V((LS, 1, 80, 3), (PK, -1, 400, 0.7), (HS, 1, 4000, 2))
BASS_AMP_MAP = rule_map([
    shaped_band("bass", "bass", QUARTERS, [(LS, -12, 12, (60, 60, 60), (2.5, 2.5, 2.5))], curve=1.0),
    shaped_band("mid1", "mid", QUARTERS, [(PK, -12, 12, (500, 500, 500), (0.8, 0.8, 0.8))], curve=1.0),
    shaped_band("treble", "treble", QUARTERS, [(HS, -12, 12, (3000, 3000, 3000), (2, 2, 2))], curve=1.0)])
ENGL_MAP = rule_map([
    shaped_band("bass", "bass", SIXTHS, [(LS, -10, 8, (120, 100, 90), (3, 3.5, 3.5)),
                                          (PK, 1.5, -1, (420, 400, 380), (0.8, 0.8, 0.8))]),
    shaped_band("mid1", "mid", SIXTHS, [(PK, -9, 7, (650, 700, 750), (0.9, 0.8, 0.75))]),
    shaped_band("treble", "treble", SIXTHS, [(HS, -10, 8, (2000, 1800, 1700), (2.5, 3, 3))])])


def rockerverb_map():
    mid = lambda f: shaped_band("mid1", "mid", QUARTERS, [(PK, -8, 7, f, (0.8, 0.75, 0.7))]).table
    band = shaped_band("mid1", "mid", QUARTERS, [(PK, -8, 7, (550, 600, 650), (0.8, 0.75, 0.7))])
    band.second, band.blend = "treble", "linear"
    band.low, band.high = mid((400, 450, 500)), mid((800, 900, 1000))
    return rule_map([
        shaped_band("bass", "bass", QUARTERS, [(LS, -9, 7, (170, 130, 110), (2.5, 3, 3))]), band,
        shaped_band("treble", "treble", QUARTERS, [(HS, -9, 8, (2400, 2000, 1800), (2.5, 3, 3))])])


def bmt1_rule(bass, mid1, mid2, treble, pos=QUARTERS, mid_pos=None, mix=DEFAULT_MIX, tapers=None, curve=1.3):
    mid_pos = mid_pos or pos
    return rule_map([shaped_band("bass", "bass", pos, bass, curve=curve),
                     shaped_band("mid1", "mid", mid_pos, mid1, curve=curve),
                     shaped_band("mid2", "mid", mid_pos, mid2, curve=curve),
                     shaped_band("treble", "treble", mid_pos, treble, curve=curve)], tapers=tapers, mix=mix)


def bmt2_rule(bass, mid, treble, pos=QUARTERS):
    return rule_map([shaped_band("bass", "bass", pos, bass), shaped_band("mid1", "mid", pos, mid),
                     shaped_band("treble", "treble", pos, treble)])


def bt_rule(bass, treble, pos=QUARTERS):
    return rule_map([shaped_band("bass", "bass", pos, bass), shaped_band("treble", "treble", pos, treble)])


def build():
    T = "transcribed"
    m = [None] * 60
    m[0] = Model("JC120", BMT1, JC120_VOICING, JC120_MAP, T)
    m[1] = Model("DC30", BT, DC30_VOICING, DC30_MAP, T)
    plexi = fitted_bmt1("Plexi", C_PLEXI, mid_pos=SIXTHS)
    plexi.bands[0] = PLEXI_BASS
    m[2] = Model("Plexi", BMT1, circuit_voicing("Plexi", C_PLEXI, VOICE_K), plexi,
                 "Marshall 1959 stack (500 pF, 22 nF, 22 nF; 220k treble, 1M bass, 25k mid, 33k slope): voicing, mid "
                 "and treble fitted; bass slot 0 partly documented, the rest of the bass band as the JCM800's")
    m[3] = Model("BB1962", BMT1, circuit_voicing("BB1962", C_1962, VOICE_K), fitted_bmt1("BB1962", C_1962),
                 "Bluesbreaker stack: the JTM45's with a 500 pF treble cap (56k slope); fitted")
    m[4] = Model("JCM800", BMT2, JCM800_VOICING, JCM800_MAP, T)
    m[5] = Model("TweedBassman", BMT1, circuit_voicing("TweedBassman", C_5F6A, VOICE_K),
                 fitted_bmt1("TweedBassman", C_5F6A),
                 "5F6-A stack (250 pF, 20 nF, 20 nF; 250k, 1M, 25k, 56k slope); fitted")
    m[6] = Model("TwinReverb", BMT1, circuit_voicing("TwinReverb", C_AB763, VOICE_K),
                 fitted_bmt1("TwinReverb", C_AB763),
                 "AB763 stack (250 pF, 100 nF, 47 nF; 250k treble, 250k bass, 10k mid, 100k slope); fitted")
    m[7] = Model("VibroChamp", BT, circuit_voicing("VibroChamp", C_AB763_FIXED, VOICE_K),
                 fitted_bt("VibroChamp", C_AB763_FIXED),
                 "blackface two-knob stack, mid fixed at 6.8k (AB763 values otherwise); fitted")
    m[8] = Model("TweedDeluxe", BMT1, FLAT_ONE, KnobMap([], mix=("mid1Only",)),
                 "documented: flat voicing, its knobs set nothing")
    m[9] = Model("VH4", BMT1, V((LS, 2.5, 160, 3), (PK, -3.5, 520, 0.7), (HS, 4, 2200, 3), (PK, 1.5, 3800, 1.5)),
                 bmt1_rule([(LS, -10, 7, (140, 110, 90), (3, 3.5, 3.5)), (PK, 1.5, -1, (450, 400, 380), (0.8, 0.8, 0.8))],
                           [(PK, -9, 6, (600, 650, 700), (0.9, 0.8, 0.7))],
                           [(PK, -9, 6, (750, 800, 850), (1, 0.9, 0.8))],
                           [(HS, -9, 7, (2000, 1800, 1600), (2.5, 3, 3)), (PK, -1.5, 1.5, (3500, 3500, 3500), (1.2, 1.2, 1.2))]),
                 "rule: modern high-gain voice (tight bass shelf, scooped low mids, presence lift); the mid "
                 "centre rises with the treble knob")
    m[10] = Model("MarkIIc+", BMT2, circuit_voicing("MarkIIc+", C_MARK, VOICE_K), MARK_MAP,
                  "Fender-derived stack with the 750 pF treble cap (100 nF, 47 nF; 250k, 250k, 10k, 100k slope); "
                  "fitted over the documented tapers; the treble band follows the bass knob (quartic weights), its "
                  "end tables fitted with the bass at 0 and 1")
    m[11] = Model("JUBILEE", BMT1, circuit_voicing("JUBILEE", C_JUBILEE, VOICE_K),
                  fitted_bmt1("JUBILEE", C_JUBILEE, mid_pos=EIGHTHS, treble_pos=EIGHTHS,
                              mix=("trebleTable", [0, 0.5, 0.62, 0.75, 0.87, 1], [0, 0, 0.2, 0.4, 0.6, 1])),
                  "Marshall 2555 stack, the JCM800 values (470 pF, 22 nF, 22 nF; 220k, 1M, 25k, 33k); fitted")
    m[12] = Model("XTC100", BMT2, V((LS, 3, 200, 2.5), (PK, -2.5, 650, 0.6), (HS, 3.5, 2000, 2.5), (PK, 1, 4500, 1)),
                  JCM800_MAP, "JCM800 map (documented share); voicing by rule: full low mids, airy top")
    m[13] = Model("AC15", BT, circuit_voicing("AC15", C_VOX, VOICE_K), AC15_MAP,
                  "top-boost stack (50 pF, 22 nF, 22 nF; 1M treble, 1M bass, 10k fixed, 100k slope); fitted over "
                  "tapers that spread each knob's change evenly; bass and treble bands follow each other's knob "
                  "(linear weights), end tables fitted at the other knob's ends")
    m[14] = Model("DeluxeReverb", BT, DELUXE_VOICING, DELUXE_MAP,
                  "AB763 two-knob stack, mid fixed at 6.8k; fitted over even-change tapers; the bass band follows "
                  "the treble knob (linear weights)")
    m[15] = Model("Rockerverb100MKII", BMT2, V((LS, 3.5, 180, 2.5), (PK, -1.5, 500, 0.7), (PK, 1.5, 1400, 0.9), (HS, 1, 3500, 2.5)),
                  rockerverb_map(),
                  "rule: thick low end and forward upper mids; the mid band's centre moves from 450 Hz (treble 0) "
                  "to 900 Hz (treble 1)")
    m[16] = Model("MarkV CH3 MarkIV", BMT2, circuit_voicing("MarkV CH3 MarkIV", C_MARK4, VOICE_K), MARK_MAP,
                  "MarkIIc+ map (documented share); voicing fitted to the same stack with a 47 nF bass cap (assumed) "
                  "for the tighter Mark IV low end")
    m[17] = Model("SLO", BMT2, circuit_voicing("SLO", C_SLO, VOICE_K), fitted_bmt2("SLO", C_SLO, SIXTHS),
                  "SLO-100 stack (470 pF, 22 nF, 22 nF; 250k, 1M, 25k, 47k slope); fitted")
    m[18] = Model("Archon 100", BMT1, ARCHON_VOICING,
                  bmt1_rule([(LS, -9, 7, (150, 110, 100), (3, 3.5, 3.5))],
                            [(PK, -8, 6, (500, 550, 600), (0.8, 0.75, 0.7))],
                            [(PK, -8, 6, (700, 750, 800), (0.9, 0.8, 0.75))],
                            [(HS, -10, 7, (2200, 1800, 1600), (2.5, 3, 3))], mid_pos=EIGHTHS,
                            mix=("trebleTable", [0, 0.5, 0.62, 0.75, 0.87, 1], [0, 0, 0.24, 0.36, 0.5, 1])),
                  "rule: modern high gain with a firm low end; the mid band moves up with the treble knob")
    m[19] = Model("Dual Rectifier", BMT2, RECTO_VOICING, RECTO_MAP,
                  "documented map and high-pass slot; rest of the voicing by rule (scooped mids, bright top)")
    m[20] = Model("6505", BMT2, V((LS, 2, 120, 3), (PK, -3, 700, 0.6), (HS, 4, 1800, 3), (PK, 2.5, 3000, 1.4)),
                  JCM800_MAP, "JCM800 map (documented share); voicing by rule: scooped, aggressive upper mids")
    m[21] = Model("EVH5150III", BMT2, EVH_VOICING, EVH_MAP, "documented map; voicing by rule")
    m[22] = Model("Cyclops", BMT2, V((LS, 2.5, 150, 3), (PK, -2, 600, 0.7), (PK, 1.5, 2000, 1), (HS, 2, 4500, 2.5)),
                  bmt2_rule([(LS, -10, 8, (140, 120, 110), (3, 3, 3))], [(PK, -8, 7, (650, 700, 750), (0.8, 0.8, 0.8))],
                            [(HS, -10, 8, (2200, 2000, 1800), (2.5, 3, 3))], SIXTHS),
                  "rule: a broad, wide-range three-knob stack")
    m[23] = Model("Cyborg Paradise", BMT1, V((LS, 1.5, 130, 3), (PK, -2, 550, 0.7), (HS, 3, 2500, 3)),
                  bmt1_rule([(LS, -10, 8, (140, 120, 110), (3, 3, 3))], [(PK, -7, 6, (550, 600, 650), (0.8, 0.8, 0.8))],
                            [(PK, -7, 6, (750, 800, 850), (0.9, 0.9, 0.9))],
                            [(HS, -9, 8, (2200, 2000, 1800), (2.5, 3, 3))], curve=1.0,
                            tapers={"bass": (QUARTERS, [0, 0.295, 0.59, 0.795, 1]),
                                    "treble": (QUARTERS, [0, 0.27, 0.56, 0.78, 1])}),
                  "rule, with the documented bass taper; the tapers keep a little bass and treble lift at noon")
    m[24] = Model("Plasma Hammer", BMT1, ARCHON_VOICING,
                  bmt1_rule([(LS, -10, 8, (130, 110, 100), (3, 3.5, 3.5))], [(PK, -9, 6, (550, 600, 650), (0.8, 0.8, 0.8))],
                            [(PK, -9, 6, (800, 850, 900), (0.9, 0.9, 0.9))],
                            [(HS, -10, 8, (2200, 2000, 1800), (2.5, 3, 3))]),
                  "Archon voicing (documented share); map by rule")
    m[25] = Model("JTM45", BMT1, circuit_voicing("JTM45", C_JTM45, VOICE_K), fitted_bmt1("JTM45", C_JTM45),
                  "JTM45 stack, the 5F6-A's with 22 nF caps (250 pF; 250k, 1M, 25k, 56k); fitted")
    m[26] = Model("Bassman50 Normal", BT, circuit_voicing("Bassman50 Normal", C_AB763_FIXED, VOICE_K, ref=BM50_REF),
                  fitted_bt("Bassman50 Normal", C_AB763_FIXED, ref=BM50_REF),
                  "blackface normal-channel stack (AB763 values, mid fixed at 6.8k), voiced at bass and treble 3, "
                  "so the bands hold the lift the knobs add at noon")
    m[27] = Model("Bassman50 Bass", BT, circuit_voicing("Bassman50 Bass", C_BM50_BASS, VOICE_K, ref=BM50_REF),
                  fitted_bt("Bassman50 Bass", C_BM50_BASS, ref=BM50_REF),
                  "bass-channel stack: the normal channel's with a 150 pF treble cap and a 100 nF mid cap "
                  "(assumed, for its darker voice), voiced at bass and treble 3 like model 26")
    m[28] = Model("Dual Showman", BMT2, DUAL_SHOWMAN_VOICING, fitted_bmt2("Dual Showman", C_AB763, FIFTHS),
                  "documented voicing; map fitted to the AB763 stack")
    m[29] = Model("Sunn100S", BMT2, V((LS, 1.5, 100, 3), (PK, 1, 800, 0.6), (HS, -1.5, 6000, 2)),
                  bmt2_rule([(LS, -12, 10, (100, 100, 100), (2.5, 2.5, 2.5))], [(PK, -8, 8, (800, 800, 800), (0.7, 0.7, 0.7))],
                            [(HS, -12, 10, (2500, 2500, 2500), (2, 2, 2))]),
                  "rule: loud, flat clean voice with wide-range controls")
    m[30] = Model("Hiwatt DR103", BMT1, V((LS, 2, 100, 3), (PK, 1, 900, 0.7), (HS, 1.5, 3000, 2.5)),
                  bmt1_rule([(LS, -12, 10, (100, 100, 100), (2.5, 2.5, 2.5))], [(PK, -10, 8, (700, 700, 700), (0.7, 0.7, 0.7))],
                            [(PK, -10, 8, (500, 500, 500), (0.8, 0.8, 0.8))],
                            [(HS, -12, 10, (2500, 2500, 2500), (2, 2, 2))], mix=("bassBelowHalf",)),
                  "rule: its stack is not the common passive one; wide-range controls, the mid centre drops as the "
                  "bass is turned down")
    m[31] = Model("Lonestar Crunch", BMT2, DELUXE_VOICING,
                  fitted_bmt2("Lonestar Crunch", C_AB763, EIGHTHS, LONESTAR_TAPERS),
                  "Deluxe Reverb voicing (documented share); map fitted to the AB763 stack over even-change tapers")
    m[32] = Model("Route66", BT, FLAT_ONE, ROUTE66_MAP, T)
    m[33] = Model("DumbleODS Rock", BMT1, circuit_voicing("DumbleODS Rock", C_ODS_ROCK, VOICE_K),
                  fitted_bmt1("DumbleODS Rock", C_ODS_ROCK),
                  "Fender-derived stack with 22 nF caps, 25k mid, 100k slope and a 500 pF treble cap (assumed); fitted")
    m[34] = Model("DumbleODS Jazz", BMT1, circuit_voicing("DumbleODS Jazz", C_ODS_JAZZ, VOICE_K),
                  fitted_bmt1("DumbleODS Jazz", C_ODS_JAZZ),
                  "as Rock with a 250 pF treble cap (assumed): a darker top; fitted")
    m[35] = Model("Pushed Tweed", BMT1, V((LS, 2, 150, 2.5), (PK, 1.5, 800, 0.6), (HS, -2, 5000, 2)),
                  bmt1_rule([(LS, -8, 5, (150, 150, 150), (2.5, 2.5, 2.5))], [(PK, -6, 4, (700, 700, 700), (0.7, 0.7, 0.7))],
                            [(PK, -6, 4, (900, 900, 900), (0.8, 0.8, 0.8))],
                            [(HS, -8, 6, (1800, 1800, 1800), (2.5, 2.5, 2.5))]),
                  "rule: mid-forward tweed voice with gentle controls")
    m[36] = Model("VHT Pitbull", BMT2, V((HP, 0, 100, 0.82), (LS, 1.5, 140, 3), (PK, -3, 600, 0.6), (HS, 3.5, 2200, 3), (PK, 1.5, 3500, 1.4)),
                  JCM800_MAP, "JCM800 map (documented share); documented high-pass slot, rest of the voicing by rule")
    m[37] = Model("ENGL Invader", BMT2, V((LS, 2.5, 120, 3), (PK, -3, 550, 0.7), (HS, 3.5, 2000, 3), (PK, 1.5, 3500, 1.3)),
                  ENGL_MAP, "rule: modern high gain")
    m[38] = Model("TwoRock SP50", BMT1, circuit_voicing("TwoRock SP50", C_TWOROCK, VOICE_K),
                  fitted_bmt1("TwoRock SP50", C_TWOROCK, SIXTHS, SIXTHS, SIXTHS),
                  "Fender/Dumble-derived stack with 22 nF caps, 1M bass, 25k mid, 100k slope (assumed); fitted")
    m[39] = Model("FireBall 100", BMT2, V((LS, 3, 110, 3), (PK, -3.5, 600, 0.6), (HS, 4, 2200, 3), (PK, 2, 3800, 1.5)),
                  JCM800_MAP, "JCM800 map (documented share); voicing by rule")
    m[40] = Model("SwitchBlade", BMT2, V((LS, 1.5, 150, 3), (PK, -1.5, 500, 0.7), (PK, 1.5, 1600, 1), (HS, 2.5, 3500, 2.5)),
                  ENGL_MAP, "ENGL Invader map (documented share); voicing by rule")
    m[41] = Model("Satan", BMT2, V((HP, 0, 72, 0.7), (LS, 2, 130, 3), (PK, -4, 650, 0.6), (HS, 4.5, 2400, 3)),
                  JCM800_MAP, "JCM800 map (documented share); documented high-pass slot, rest by rule")
    m[42] = Model("B15", BT, B15_VOICING,
                  bt_rule([(LS, -12, 10, (80, 80, 80), (2.5, 2.5, 2.5))], [(HS, -12, 10, (2000, 2000, 2000), (2, 2, 2))]),
                  "documented voicing; map by rule (its controls are not this passive stack)")
    m[43] = Model("SVT-VR", BMT2, V((LS, 2, 60, 3), (PK, 1.5, 220, 0.8), (PK, -1.5, 800, 0.7), (HS, -2, 5000, 2), hp=13, lp=18000),
                  BASS_AMP_MAP, "documented one-pole stages; voicing and map by rule (bass amplifier)")
    m[44] = Model("TTE500", BMT2, TTE500_VOICING,
                  KnobMap([line_band("bass", "bass", LS, 12, 60, 3), line_band("mid1", "mid", PK, 12, 800, 0.7),
                           line_band("treble", "treble", HS, 12, 4000, 2)]),
                  "rule: active bass EQ, straight lines")
    m[45] = Model("LittleMarkTube", BMT2, V((LS, 1, 60, 3), (PK, -0.5, 500, 0.7), (HS, 1, 5000, 2), hp=10),
                  KnobMap([line_band("bass", "bass", LS, 14, 60, 3), line_band("mid1", "mid", PK, 12, 500, 0.7),
                           line_band("treble", "treble", HS, 12, 6000, 2)]),
                  "documented one-pole high-pass; rule: active bass EQ, straight lines")
    m[46] = Model("Hammer500", BMT2, TTE500_VOICING, BASS_AMP_MAP,
                  "SVT-VR map and TTE500 voicing (documented shares)")
    m[47] = Model("GK800RB", BMT2, V((LS, 1, 50, 3), (PK, -1, 600, 0.6), (HS, 1.5, 4000, 2), hp=10),
                  KnobMap([line_band("bass", "bass", LS, 15, 40, 3), line_band("mid1", "mid", PK, 15, 500, 0.7),
                           line_band("treble", "treble", HS, 15, 5000, 2)]),
                  "documented one-pole high-pass; rule: active bass EQ, straight lines")
    m[48] = Model("Acoustic Sim", BMT2, FLAT_SIX, ACOUSTIC_MAP, T)
    m[49] = Model("Acoustic Flat", BMT2, FLAT_SIX, ACOUSTIC_MAP, T)
    m[50] = Model("Acoustic KB", BT, FLAT_SIX,
                  KnobMap([line_band("bass", "bass", LS, 12, 120, 3), line_band("treble", "treble", HS, 12, 600, 2)]), T)
    m[51] = Model("Acoustic Loudbox", BMT2, FLAT_SIX, ACOUSTIC_MAP, T)
    m[52] = Model("Acoustic AER60", BMT2, FLAT_SIX,
                  KnobMap([line_band("bass", "bass", LS, 12, 100, 3), line_band("mid1", "mid", PK, 12, 700, 0.7),
                           line_band("treble", "treble", HS, 12, 3000, 2)]),
                  "documented voicing; rule: active acoustic EQ, straight lines")
    for i, name in ((53, "EVH5150IIIV2"), (54, "EVH5150IIIV3"), (55, "EVH5150IIIV4"), (56, "AggressiveVane"),
                    (58, "EVH5150IIIV7"), (59, "EVH5150IIIV8")):
        m[i] = Model(name, BMT2, EVH_VOICING, JCM800_MAP, "EVH5150III voicing and JCM800 map (documented shares)")
    m[57] = Model("Dual Rectifier V2", BMT2, RECTO_VOICING, RECTO_MAP, "Dual Rectifier voicing and map (documented shares)")
    return m
