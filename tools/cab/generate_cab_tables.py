#!/usr/bin/python3
"""Generates the cabinet simulator's compiled-in impulse responses.

The cabinet engine plays 289 responses at 44.1 kHz: per cabinet a center
response for each of four microphones (2048 samples) and the difference
filters that move that microphone to the far and to the cap placement
(512 samples), ten room-microphone responses (2048 samples) and two unit
impulses. Measured responses are not available, so this tool models them:

- the loudspeaker in its box: a resonance high-pass (closed backs tighter
  with a small bump, open backs looser with a dipole low-end loss), a
  low-pass at the cone's upper limit (steeper for big cones), a low-mid
  build-up and high interference ripple growing with the speaker count;
  bass cabinets reach lower and roll off earlier, the acoustic-simulation
  rows are wide and nearly flat with body resonances;
- cone break-up: seven alternating peaks and dips between about 1 and
  6 kHz whose places, depths and widths belong to the speaker family named
  in the cabinet (V30, P10Q, D120, ...; a greenback-like twelve otherwise),
  so one speaker sounds alike in every box; smaller cones break up higher;
- the box and the floor in time: the direct sound, a damped box resonance
  near the cabinet's tuning (closed backs ring tighter and longer), the
  back panel's reflections (closed) or the rear wave around the box (open,
  inverted), the floor bounce between cone and microphone, later side
  reflections and a short diffuse tail of the panels, all darker than the
  direct sound; this gives the responses their energy out to 5-20 ms;
- each microphone's colour: SM57 presence rise, MD421 broad upper-mid lift
  and fuller lows, R121 ribbon darker, C414 condenser flatter and brighter;
- the placements: the cap placement brighter with a comb from the cone's
  edge arriving just after its centre, the far placement (edge and
  distance) darker, with the off-axis comb of centre and edge and a later
  diffraction comb of the box edge, and low-end loss;
- a small room for the room responses: direct sound, image reflections and
  a short diffuse tail, heard through the cabinet's speaker.

Every response is minimum phase (from its magnitude by the real cepstrum),
faded out over its last eighth, and the center and room responses are
normalised to the same band energy. Everything random comes from a seed made
from the table's name, so a run always gives the same tables.

The output are C++ sources in src/fxlib/Cab: a header declaring every table
and the thirteen databases, one source per cabinet, one for the rooms and one
for the unit impulses and the databases. Measured data can replace any table
by editing its source; the code reads the tables only through the databases.

Usage: /usr/bin/python3 tools/cab/generate_cab_tables.py [output folder]
"""

import hashlib
import os
import sys

import numpy as np

RATE = 44100.0
CENTER_LENGTH = 2048
DIFF_LENGTH = 512
ROOM_LENGTH = 2048
GRID = 32768  # FFT size of the magnitude design grid

MICS = ["SM57", "MD421", "R_121", "C414"]

# Cabinets with their own per-microphone placement filters:
# stem -> (speakers, cone inches, back "C"losed / "O"pen, kind).
PER_MIC_CABINETS = {
    "HD_Engl_E212VB_212": (2, 12, "C", "guitar"),
    "HD_Vantor_YA5153": (4, 12, "C", "guitar"),
    "HD_BGNR_V30_412": (4, 12, "C", "guitar"),
    "HD_BMAN_P10Q_410": (4, 10, "O", "guitar"),
    "HD_Vantor_YABGNR": (4, 12, "C", "guitar"),
    "HD_EnglProXXL_412": (4, 12, "C", "guitar"),
    "HD_DXVB_112": (1, 12, "O", "guitar"),
    "HD_RevvCelestionEVH_412": (4, 12, "C", "guitar"),
    "HD_FTWN_D120_212": (2, 12, "O", "guitar"),
    "HD_MRSH_MV30a_412": (4, 12, "C", "guitar"),
    "HD_SynergyRevolution_412": (4, 12, "C", "guitar"),
    "HD_Vantor_YAMES": (4, 12, "C", "guitar"),
    "HD_YORK_M65_212": (2, 12, "O", "guitar"),
    "HD_ORNG_V30_412": (4, 12, "C", "guitar"),
    "HD_VX30_BLU_212": (2, 12, "O", "guitar"),
    "HD_MTCH_ESD_212": (2, 12, "O", "guitar"),
    "HD_MRSH_T75_412": (4, 12, "C", "guitar"),
    "HD_HappyCabsHC_212": (2, 12, "C", "guitar"),
    "HD_HappyCabsHC_112": (1, 12, "C", "guitar"),
    "HD_Darkglass_212": (2, 12, "C", "bass"),
    "HD_AMPG_HS_410": (4, 10, "C", "bass"),
}

# Cabinets whose placements share one SM57 far-placement filter.
SHARED_CABINETS = {
    "HD_LOFI_212_C": (2, 12, "C", "lofi"),
    "HD_Hammer500_112_C": (1, 12, "C", "guitar"),
    "HD_AcousticSim_112_C": (1, 12, "C", "acoustic_sim"),
    "HD_AcousticFlat_112_C": (1, 12, "C", "acoustic_flat"),
    "HD_AcousticAER60_112_C": (1, 8, "C", "acoustic_aer"),
}

# Room responses: name part -> (speakers, cone inches, back, kind, room metres).
ROOMS = {
    "HD_RectMINI_412_C": (4, 12, "C", "guitar", 4.5),
    "HD_Plexi_412_C": (4, 12, "C", "guitar", 6.0),
    "HD_LOFI_212_C": (2, 12, "C", "lofi", 3.5),
    "HD_TweedBassman_410_O": (4, 10, "O", "guitar", 5.0),
    "HD_Lonestar_112_C": (1, 12, "C", "guitar", 4.0),
    "HD_SVT_810_C": (8, 10, "C", "bass", 7.0),
    "HD_Hammer500_112_C": (1, 12, "C", "guitar", 4.0),
    "HD_AcousticSim_112_C": (1, 12, "C", "acoustic_sim", 5.0),
    "HD_AcousticFlat_112_C": (1, 12, "C", "acoustic_flat", 5.0),
    "HD_AcousticAER60_112_C": (1, 8, "C", "acoustic_aer", 4.5),
}

CAB_NONE = "Cab None"
ROW_NAMES = {
    1: "4x12 VH4", 2: "4x12 EVH5150III", 5: "4x12 HD_Archon100", 6: "4x12 HD_RectMINI",
    8: "4x12 ORRA", 10: "4x12 HD_SLO100", 11: "4x12 HD_Plexi", 12: "4x12 MESA",
    15: "4X12 ORANGE", 18: "2x12 HD_LOFI", 21: "2x10 HD_TweedBassman", 34: "1x12 HD_Lonestar",
    41: "2x10 HD_SVT", 44: "1x12 HD_Hammer500", 46: "1x12 HD_AcousticSim",
    47: "1x12 HD_AcousticFlat", 50: "1x12 HD_AcousticAER60",
}
# Rows that hold a cabinet under no name of their own are named after it.
for _row, _stem in {3: "HD_BGNR_V30_412", 4: "HD_BMAN_P10Q_410", 7: "HD_DXVB_112", 9: "HD_FTWN_D120_212",
                    13: "HD_MRSH_MV30a_412", 14: "HD_YORK_M65_212", 16: "HD_VX30_BLU_212",
                    17: "HD_MTCH_ESD_212", 19: "HD_MRSH_T75_412", 42: "HD_AMPG_HS_410"}.items():
    _size = _stem.rsplit("_", 1)[1]
    ROW_NAMES[_row] = f"{_size[0]}x{_size[1:]} {_stem.rsplit('_', 1)[0]}"
# The room database names three rows differently.
ROOM_ROW_NAMES = dict(ROW_NAMES)
ROOM_ROW_NAMES[15] = CAB_NONE
ROOM_ROW_NAMES[21] = "4x10 HD_TweedBassman"
ROOM_ROW_NAMES[41] = "8x10 HD_SVT"

# Row -> stem of its center and placement tables (rows absent: unit impulses).
ROW_STEMS = {
    1: "HD_Engl_E212VB_212", 2: "HD_Vantor_YA5153", 3: "HD_BGNR_V30_412", 4: "HD_BMAN_P10Q_410",
    5: "HD_Vantor_YABGNR", 6: "HD_EnglProXXL_412", 7: "HD_DXVB_112", 8: "HD_RevvCelestionEVH_412",
    9: "HD_FTWN_D120_212", 10: "HD_MRSH_MV30a_412", 11: "HD_SynergyRevolution_412",
    12: "HD_Vantor_YAMES", 13: "HD_MRSH_MV30a_412", 14: "HD_YORK_M65_212", 15: "HD_ORNG_V30_412",
    16: "HD_VX30_BLU_212", 17: "HD_MTCH_ESD_212", 18: "HD_LOFI_212_C", 19: "HD_MRSH_T75_412",
    21: "HD_HappyCabsHC_212", 34: "HD_HappyCabsHC_112", 41: "HD_Darkglass_212", 42: "HD_AMPG_HS_410",
    44: "HD_Hammer500_112_C", 46: "HD_AcousticSim_112_C", 47: "HD_AcousticFlat_112_C",
    50: "HD_AcousticAER60_112_C",
}
ROW_ROOMS = {
    6: "HD_RectMINI_412_C", 11: "HD_Plexi_412_C", 18: "HD_LOFI_212_C", 21: "HD_TweedBassman_410_O",
    34: "HD_Lonestar_112_C", 41: "HD_SVT_810_C", 44: "HD_Hammer500_112_C",
    46: "HD_AcousticSim_112_C", 47: "HD_AcousticFlat_112_C", 50: "HD_AcousticAER60_112_C",
}

BYPASS_CENTER = "HD_BYPASS_Center_44"
BYPASS_DIFF = "HD_BYPASS_Diff_44"


def seeded(name):
    digest = hashlib.sha256(name.encode()).digest()
    return np.random.default_rng(int.from_bytes(digest[:8], "little"))


FREQS = np.fft.rfftfreq(GRID, 1.0 / RATE)
F = np.maximum(FREQS, 1e-3)


def db(x):
    return 20.0 * np.log10(np.maximum(x, 1e-12))


def highpass2(fc, q):
    w = F / fc
    return db(w * w / np.sqrt((1 - w * w) ** 2 + (w / q) ** 2))


def highpass1(fc):
    w = F / fc
    return db(w / np.sqrt(1 + w * w))


def lowpass(fc, order):
    return -10.0 * order / 2.0 * np.log10(1 + (F / fc) ** 2)


def peak(fc, gain_db, q):
    # A bell on the log-frequency axis, width set by q (octaves ~ 1/q).
    octaves = np.log2(F / fc)
    return gain_db * np.exp(-0.5 * (octaves * q * 1.2) ** 2)


def shelf(fc, gain_db, high):
    # Smooth shelf: gain_db above fc (high) or below fc (low).
    x = np.log2(F / fc) * 2.5
    s = 0.5 * (1 + np.tanh(x))
    return gain_db * (s if high else 1 - s)


# Speaker families, told by the cabinet's name: where the cone breaks up
# (Hz), how hard its modes ring (dB) and how narrow they are (Q). The modes
# of one family share a seed, so the same speaker sounds alike in every box.
SPEAKER_FAMILIES = [
    ("V30", (1200.0, 6000.0, 7.0, 9.0)),    # upper-mid bark, sharp modes
    ("P10Q", (1500.0, 6000.0, 5.0, 6.0)),   # ten-inch alnico: looser, higher
    ("D120", (1800.0, 6000.0, 6.0, 8.0)),   # hard-cone, bright and glassy
    ("EVH", (1100.0, 5500.0, 6.5, 8.0)),
    ("M65", (1000.0, 5000.0, 5.0, 6.0)),
    ("BLU", (1300.0, 6000.0, 7.5, 7.0)),    # alnico blue: chimey, ringing
    ("ESD", (1100.0, 5500.0, 5.5, 7.0)),
    ("T75", (1000.0, 5000.0, 6.0, 7.0)),
]
DEFAULT_FAMILY = (1000.0, 5500.0, 6.0, 7.0)  # a greenback-like twelve


def speaker_family(name):
    for tag, family in SPEAKER_FAMILIES:
        if tag in name:
            return tag, family
    return "G12", DEFAULT_FAMILY


def cone_modes_db(name, inches):
    """Cone break-up: alternating peaks and dips between 1 and 6 kHz."""
    tag, (low, high, depth, q) = speaker_family(name)
    family = seeded("family " + tag)
    own = seeded("cone " + name)
    scale = (12.0 / inches) ** 0.5  # smaller cones break up higher
    count = 7
    edges = np.geomspace(low * scale, min(high * scale, 7000.0), count + 1)
    m = np.zeros_like(F)
    for k in range(count):
        fc = np.exp(family.uniform(np.log(edges[k]), np.log(edges[k + 1]))) * own.uniform(0.96, 1.04)
        sign = 1.0 if k % 2 == 0 else -1.0
        gain = sign * depth * family.uniform(0.6, 1.0) * own.uniform(0.85, 1.15)
        m += peak(fc, gain, q * family.uniform(0.8, 1.25))
    return m


def speaker_db(name, speakers, inches, back, kind):
    rng = seeded("speaker " + name)
    if kind == "acoustic_flat":
        return highpass2(38.0, 0.7) + lowpass(18000.0, 2) + rng.uniform(-0.3, 0.3) * np.sin(np.log2(F) * 3.0)
    if kind == "acoustic_sim":
        return (highpass2(55.0, 0.8) + lowpass(15500.0, 2) + peak(105.0, 4.0, 2.5) + peak(215.0, 3.0, 2.5)
                + peak(420.0, -3.0, 1.5) + shelf(9000.0, 2.0, True))
    if kind == "acoustic_aer":
        return (highpass2(70.0, 0.8) + lowpass(14500.0, 2) + peak(800.0, -2.0, 1.0) + peak(3000.0, 2.0, 1.2)
                + peak(140.0, 1.5, 1.5))
    if kind == "bass":
        m = highpass2(48.0 * (12.0 / inches) ** 0.5, 0.85) + lowpass(4200.0, 3) + peak(90.0, 2.0, 1.0)
        m += peak(rng.uniform(1000, 2500), rng.uniform(1.0, 3.0), 2.0)
        m += 0.6 * cone_modes_db(name, inches)
        m += shelf(8000.0, -4.0, True)
    else:
        resonance = 95.0 * (12.0 / inches) ** 0.8 * rng.uniform(0.9, 1.1)
        if back == "C":
            m = highpass2(resonance, 1.25)
        else:
            m = highpass2(resonance * 0.85, 0.75) + highpass1(140.0)  # the open back cancels the lows
        cutoff = (5200.0 if inches >= 12 else 6300.0) * rng.uniform(0.88, 1.12)
        m += lowpass(cutoff, 6)
        m += cone_modes_db(name, inches)
        m += peak(rng.uniform(600.0, 1000.0), -rng.uniform(1.0, 4.0), 1.5)
        if kind == "lofi":
            m += lowpass(2800.0, 2) + highpass1(250.0) + peak(1200.0, 5.0, 1.2)
    # More cones: low-mid build-up and interference between the cones.
    if speakers > 1:
        m += peak(120.0, 0.8 * speakers, 1.0)
        spacing = rng.uniform(0.25, 0.35)  # metres between cone centres
        delay = spacing / 343.0
        ripple = 0.6 * np.log2(speakers) * np.cos(2 * np.pi * F * delay) * shelf(1500.0, 1.0, True)
        m += ripple
    return m


def mic_db(mic):
    if mic == "SM57":
        return peak(5500.0, 5.0, 1.3) + highpass1(110.0) + peak(200.0, 1.5, 1.0) + lowpass(14000.0, 2)
    if mic == "MD421":
        return peak(4500.0, 3.0, 0.8) + shelf(160.0, 1.5, False) + lowpass(16000.0, 2)
    if mic == "R_121":
        return shelf(4000.0, -6.0, True) + peak(250.0, 2.0, 1.0) + lowpass(12000.0, 2)
    if mic == "C414":
        return shelf(8000.0, 2.5, True) + lowpass(20000.0, 1)
    return np.zeros_like(F)


def comb_db(delay_samples, gain):
    return db(np.abs(1 + gain * np.exp(-2j * np.pi * FREQS / RATE * delay_samples)))


def far_db(name, mic):
    """The far placement relative to the center: edge and distance."""
    rng = seeded("far " + name + mic)
    strength = {"SM57": 1.0, "MD421": 0.9, "R_121": 0.7, "C414": 1.1}.get(mic, 1.0)
    m = shelf(2000.0, -6.0 * strength, True) + shelf(200.0, -4.0, False)
    # Off axis the cone's centre and edge arrive apart (the first comb), and
    # farther out the box edge diffracts (the second).
    m += comb_db(rng.uniform(12.0, 22.0), rng.uniform(0.3, 0.45))
    m += comb_db(rng.uniform(40.0, 90.0), rng.uniform(0.25, 0.4))
    return m


def cap_db(name, mic):
    """The cap placement relative to the center: brighter and more direct."""
    rng = seeded("cap " + name + mic)
    strength = {"SM57": 1.0, "MD421": 0.9, "R_121": 0.6, "C414": 1.2}.get(mic, 1.0)
    # On the cap the microphone also hears the cone's edge a little later:
    # a comb whose teeth start in the upper mids.
    return shelf(3000.0, 5.0 * strength, True) + peak(rng.uniform(3500.0, 6000.0), 2.0 * strength, 2.0) \
        + shelf(150.0, 1.0, False) + comb_db(rng.uniform(5.0, 9.0), 0.35 * strength)


def minimum_phase(mag_db, length):
    """A minimum-phase response of the given length from a magnitude in dB."""
    logmag = np.maximum(mag_db, -120.0) * np.log(10.0) / 20.0
    cepstrum = np.fft.irfft(logmag, GRID)
    fold = np.zeros(GRID)
    fold[0] = cepstrum[0]
    fold[1:GRID // 2] = 2 * cepstrum[1:GRID // 2]
    fold[GRID // 2] = cepstrum[GRID // 2]
    spectrum = np.exp(np.fft.rfft(fold))
    response = np.fft.irfft(spectrum, GRID)[:length]
    fade = length // 8
    response[length - fade:] *= 0.5 * (1 + np.cos(np.pi * np.arange(1, fade + 1) / fade))
    return response


def box_kernel(name, speakers, inches, back, kind, length):
    """What the box and the floor add in time: a unit direct sound, the box
    resonance ringing on (closed backs tighter and longer, open backs looser),
    the reflections of the back panel (closed) or the rear wave around the
    box (open), the floor bounce between cabinet and microphone, and a short
    diffuse tail of the panels, all darker than the direct sound. Gives the
    responses their energy out to 5-20 ms."""
    rng = seeded("box " + name)
    t = np.arange(length) / RATE
    kernel = np.zeros(length)
    kernel[0] = 1.0
    size = {1: 0.45, 2: 0.6, 4: 0.75, 8: 1.2}.get(speakers, 0.6)  # box width in metres
    if kind.startswith("acoustic"):
        strength = 0.35
    elif kind == "bass":
        strength = 1.1
    else:
        strength = 1.0
    # Box resonance: a damped mode near the cabinet's tuning.
    f_box = (120.0 if back == "C" else 95.0) * (0.75 / size) ** 0.35 * rng.uniform(0.9, 1.1)
    q_box = (5.0 if back == "C" else 3.0) * rng.uniform(0.85, 1.15)
    tau = q_box / (np.pi * f_box)
    kernel += strength * 0.012 * np.sin(2 * np.pi * f_box * t) * np.exp(-t / tau)
    # Back panel or rear wave.
    depth = 0.3 * rng.uniform(0.9, 1.1)
    if back == "C":
        arrivals = [(2 * depth / 343.0, 0.22), (4 * depth / 343.0, 0.1)]
    else:
        arrivals = [((size + depth) / 343.0, -0.3), ((2 * size + depth) / 343.0, -0.12)]
    # Floor bounce: microphone and cone about 0.3-0.5 m above the floor.
    height = rng.uniform(0.3, 0.5)
    arrivals.append(((np.hypot(0.05, 2 * height) - 0.05) / 343.0, 0.3))
    # Side walls of the box and the stand, later and weaker.
    for k in range(6):
        arrivals.append((rng.uniform(3e-3, 12e-3), rng.choice([-1.0, 1.0]) * rng.uniform(0.04, 0.1)))
    for delay, gain in arrivals:
        n = int(round(delay * RATE))
        if n < length:
            kernel[n] += strength * gain
    # The panels' diffuse tail.
    tail = rng.standard_normal(length) * 0.012 * strength * np.exp(-t / 0.006)
    tail[: int(0.001 * RATE)] = 0.0
    kernel += tail
    # Everything but the direct sound loses its highs.
    late = kernel.copy()
    late[0] = 0.0
    darker = np.fft.irfft(np.fft.rfft(late, GRID) * 10 ** (lowpass(3500.0, 2) / 20), GRID)[:length]
    darker[0] += 1.0
    return darker


def with_box(response, name, speakers, inches, back, kind):
    length = len(response)
    out = np.convolve(response, box_kernel(name, speakers, inches, back, kind, length))[:length]
    fade = length // 8
    out[length - fade:] *= 0.5 * (1 + np.cos(np.pi * np.arange(1, fade + 1) / fade))
    return out


def band_normalised(response):
    """Scales a response so that its energy over 100 Hz to 5 kHz is that of a unit impulse."""
    spectrum = np.abs(np.fft.rfft(response, GRID))
    band = (FREQS >= 100.0) & (FREQS <= 5000.0)
    return response / np.sqrt(np.mean(spectrum[band] ** 2))


def room_response(name, speakers, inches, back, kind, size):
    rng = seeded("room " + name)
    # The room microphone (a large condenser) hears the speaker from a few metres.
    speaker = with_box(minimum_phase(speaker_db(name, speakers, inches, back, kind) + shelf(8000.0, -2.0, True),
                                     ROOM_LENGTH), name, speakers, inches, back, kind)
    room = np.zeros(ROOM_LENGTH)
    room[40] = 1.0  # direct sound, about 1 ms after the close microphones
    # Image reflections of a small room (walls, floor, ceiling), each darker.
    for order in range(1, 4):
        for _ in range(6 * order):
            path = rng.uniform(1.0, size * order) / 343.0
            t = 40 + int(path * RATE)
            if t < ROOM_LENGTH:
                room[t] += rng.choice([-1.0, 1.0]) * 0.6 ** order / (1 + path * 40)
    # Diffuse tail: a small room's decay (RT60 grows with the room).
    rt60 = 0.08 * size
    t = np.arange(ROOM_LENGTH) / RATE
    tail = rng.standard_normal(ROOM_LENGTH) * 0.05 * np.exp(-6.9 * t / rt60)
    onset = int(0.004 * RATE)
    tail[:onset] *= np.linspace(0.0, 1.0, onset)
    room += tail
    # Air and wall absorption: the reflections lose the highs.
    room = np.real(np.fft.irfft(np.fft.rfft(room, GRID) * 10 ** (lowpass(7000.0, 1) / 20), GRID))[:ROOM_LENGTH]
    response = np.convolve(room, speaker)[:ROOM_LENGTH]
    fade = ROOM_LENGTH // 8
    response[ROOM_LENGTH - fade:] *= 0.5 * (1 + np.cos(np.pi * np.arange(1, fade + 1) / fade))
    return band_normalised(response)


def build_tables():
    """Returns {table name: samples} for every table but the unit impulses, grouped by source file."""
    files = {}
    for stem, (speakers, inches, back, kind) in PER_MIC_CABINETS.items():
        tables = {}
        speaker = speaker_db(stem, speakers, inches, back, kind)
        for mic in MICS:
            center = with_box(minimum_phase(speaker + mic_db(mic), CENTER_LENGTH), stem, speakers, inches, back, kind)
            tables[f"{stem}_{mic}_Center_44"] = band_normalised(center)
            tables[f"{stem}_{mic}_Diff_44"] = minimum_phase(far_db(stem, mic), DIFF_LENGTH)
            tables[f"{stem}_{mic}_Diff_Cap_44"] = minimum_phase(cap_db(stem, mic), DIFF_LENGTH)
        files[stem] = tables
    for stem, (speakers, inches, back, kind) in SHARED_CABINETS.items():
        tables = {}
        speaker = speaker_db(stem, speakers, inches, back, kind)
        for mic in MICS:
            center = with_box(minimum_phase(speaker + mic_db(mic), CENTER_LENGTH), stem, speakers, inches, back, kind)
            tables[f"{stem}_{mic}_Center_44"] = band_normalised(center)
        tables[f"{stem}_SM57_Diff_44"] = minimum_phase(far_db(stem, "SM57"), DIFF_LENGTH)
        files[stem] = tables
    rooms = {}
    for name, (speakers, inches, back, kind, size) in ROOMS.items():
        rooms[f"{name}_TLM_107_Room_44"] = room_response(name, speakers, inches, back, kind, size)
    files["Rooms"] = rooms
    return files


def row_tables(row):
    """(center, diff, cap) table names of a row per microphone, and its room table."""
    room = f"{ROW_ROOMS[row]}_TLM_107_Room_44" if row in ROW_ROOMS else BYPASS_CENTER
    stem = ROW_STEMS.get(row)
    per_mic = {}
    for mic in MICS:
        if stem is None:
            per_mic[mic] = (BYPASS_CENTER, BYPASS_DIFF, BYPASS_DIFF)
        elif stem in SHARED_CABINETS:
            shared = f"{stem}_SM57_Diff_44"
            per_mic[mic] = (f"{stem}_{mic}_Center_44", shared, shared)
        else:
            per_mic[mic] = (f"{stem}_{mic}_Center_44", f"{stem}_{mic}_Diff_44", f"{stem}_{mic}_Diff_Cap_44")
    return per_mic, room


HEADER_NOTE = ("// Generated by tools/cab/generate_cab_tables.py from its model of loudspeakers in\n"
               "// their cabinets, microphones, placements and small rooms; modelled responses at\n"
               "// 44.1 kHz standing in for measured ones. Do not edit by hand: rerun the tool, or\n"
               "// replace a table's samples with a measured response of the same length.\n")


def format_array(name, samples):
    lines = [f"extern const float {name}[{len(samples)}] = {{"]
    row = []
    for value in samples:
        text = f"{float(np.float32(value)):.8g}"
        if "e" not in text and "." not in text:
            text += ".0"
        row.append(text + "f")
        if len(row) == 8:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "fxlib", "Cab")
    files = build_tables()

    names = []
    for tables in files.values():
        names.extend(tables.keys())

    header = ["#pragma once", "", HEADER_NOTE,
              "// One row of a response database: the cabinet's display name and its table.",
              "struct CabDatabaseRow {", "    const char* name;", "    const float* response;", "};", "",
              "inline constexpr int kCabDatabaseRows = 51;", "inline constexpr int kCabCenterLength = 2048;",
              "inline constexpr int kCabDiffLength = 512;", "inline constexpr int kCabRoomLength = 2048;", "",
              f"extern const float {BYPASS_CENTER}[kCabCenterLength];",
              f"extern const float {BYPASS_DIFF}[kCabDiffLength];"]
    for name in names:
        length = "kCabDiffLength" if "_Diff" in name else (
            "kCabRoomLength" if name.endswith("_Room_44") else "kCabCenterLength")
        header.append(f"extern const float {name}[{length}];")
    header.append("")
    databases = database_list()
    for db_name, _ in databases:
        header.append(f"extern const CabDatabaseRow {db_name}[kCabDatabaseRows];")
    write(os.path.join(out_dir, "HDEngineCabSimTables.h"), "\n".join(header) + "\n")

    for group, tables in files.items():
        body = [f'#include "Cab/HDEngineCabSimTables.h"', "", HEADER_NOTE]
        for name, samples in tables.items():
            body.append(format_array(name, samples))
        file_name = "HDEngineCabSimTables" + ("Rooms" if group == "Rooms" else "_" + group[3:]) + ".cpp"
        write(os.path.join(out_dir, file_name), "\n".join(body))

    body = ['#include "Cab/HDEngineCabSimTables.h"', "", HEADER_NOTE,
            "// The two unit impulses: rows without a cabinet pass the signal unchanged.",
            format_array(BYPASS_CENTER, np.eye(1, CENTER_LENGTH)[0]),
            format_array(BYPASS_DIFF, np.eye(1, DIFF_LENGTH)[0])]
    for db_name, picker in databases:
        body.append(f"extern const CabDatabaseRow {db_name}[kCabDatabaseRows] = {{")
        for row in range(51):
            per_mic, room = row_tables(row)
            table, label = picker(per_mic, room, row)
            body.append(f'    {{"{label}", {table}}},')
        body.append("};\n")
    write(os.path.join(out_dir, "HDEngineCabSimTables.cpp"), "\n".join(body))


def database_list():
    def center(mic):
        return lambda per_mic, room, row: (per_mic[mic][0], ROW_NAMES.get(row, CAB_NONE))

    def diff(mic, index):
        return lambda per_mic, room, row: (per_mic[mic][index], ROW_NAMES.get(row, CAB_NONE))

    databases = [(f"s_CabCenterDatabase_O_{mic}_44", center(mic)) for mic in MICS]
    for mic in MICS:
        databases.append((f"s_CabDiffDatabase_O_{mic}_44", diff(mic, 1)))
        databases.append((f"s_CabDiffCapDatabase_O_{mic}_44", diff(mic, 2)))
    databases.append(("s_CabRoomDatabase_O_TLM_107_44",
                      lambda per_mic, room, row: (room, ROOM_ROW_NAMES.get(row, CAB_NONE))))
    return databases


if __name__ == "__main__":
    main()
