// The knob laws of the nineteen extra tone knobs, one table per amplifier.
// Each row: position, then per slot {gain dB, frequency Hz, q}, then the
// output level in dB.
#include "Amp/tarnOneExToneControl.h"

namespace {

// Short names for the kind lists. Entry k of a list is the kind of slot k in the table after it,
// and the list's length decides how many slots are set; a row's remaining slots stay zero and
// unread.
constexpr int PK = kPeaking;
constexpr int LS = kLowShelf;
constexpr int HS = kHighShelf;

constexpr int toneCutDC30Kinds[] = {PK, PK, HS, PK};
// Positions in every table must rise strictly and there must be at least two rows, because the
// lookup divides by the distance between neighbours. At 0.9 here the fraction is 0.03 / 0.13 =
// 0.23, which puts the third slot at about -12.9 dB and 2070 Hz.
constexpr ExToneRow toneCutDC30[] = {
    {0.0f, {{{0, 33, 0.62f}, {0, 115, 1.1f}, {0, 400, 1.5f}, {0, 350, 0.7f}}}, 0},
    {0.25f, {{{1.45f, 33, 0.62f}, {-0.75f, 115, 1.1f}, {-0.4f, 400, 1.5f}, {0, 350, 0.7f}}}, 0},
    {0.38f, {{{1.64f, 29, 0.48f}, {-0.75f, 115, 1.2f}, {-0.8f, 400, 1.5f}, {0, 350, 0.7f}}}, 0},
    {0.5f, {{{1.7f, 26, 0.44f}, {-0.6f, 112, 1.3f}, {-1.35f, 430, 1.5f}, {0, 350, 0.7f}}}, 0},
    {0.63f, {{{1.75f, 25, 0.44f}, {-0.7f, 112, 1.3f}, {-2.2f, 565, 1.9f}, {0, 350, 0.7f}}}, 0},
    {0.75f, {{{1.35f, 32, 0.5f}, {-0.75f, 112, 1.3f}, {-4.4f, 780, 2.4f}, {0.1f, 350, 0.7f}}}, 0},
    {0.87f, {{{1.18f, 29, 0.5f}, {-0.8f, 112, 1.3f}, {-9.6f, 1400, 2.4f}, {0.4f, 350, 0.7f}}}, 0},
    {1.0f, {{{1.3f, 29, 0.5f}, {-0.85f, 112, 1.1f}, {-24, 4300, 2}, {0.82f, 450, 0.6f}}}, 0},
};

constexpr int presenceTweedBassmanKinds[] = {PK, HS, HS};
// All gains are 0 dB at 0.5, the knob's default. The third slot moves against the other two, from
// 0.4 dB down to -0.7 dB.
constexpr ExToneRow presenceTweedBassman[] = {
    {0.0f, {{{-2, 3275, 1.1f}, {-2.2f, 600, 1.5f}, {0.4f, 7500, 4}}}, 0},
    {0.25f, {{{-0.8f, 3275, 1.2f}, {-0.9f, 600, 1.5f}, {0.2f, 7500, 4}}}, 0},
    {0.5f, {{{0, 3275, 1.2f}, {0, 600, 1.5f}, {0, 7500, 4}}}, 0},
    {0.75f, {{{0.8f, 3275, 1.2f}, {0.9f, 600, 1.5f}, {-0.2f, 7000, 4}}}, 0},
    {1.0f, {{{2.15f, 3275, 1.3f}, {2.9f, 600, 1.5f}, {-0.7f, 6500, 4}}}, 0},
};

constexpr int presenceXTC100Kinds[] = {HS, HS, HS};
// The gains are zero at the bottom, not in the middle. Most of the change lies in the last
// quarter: 0.9 gives the second slot 1.8 + 12.7 * 0.6 = 9.42 dB at 3750 Hz.
constexpr ExToneRow presenceXTC100[] = {
    {0.0f, {{{0, 500, 1.5f}, {0, 2550, 2.8f}, {0, 15800, 2.3f}}}, 0},
    {0.25f, {{{0.2f, 500, 1.5f}, {0.15f, 2550, 2.8f}, {0, 15800, 2.3f}}}, 0},
    {0.5f, {{{0.6f, 500, 1.5f}, {0.5f, 2550, 2.8f}, {0, 15800, 2.3f}}}, 0},
    {0.75f, {{{1.5f, 500, 1.5f}, {1.8f, 2550, 2.8f}, {0, 15800, 2.3f}}}, 0},
    {1.0f, {{{4, 520, 1.5f}, {14.5f, 4550, 2.8f}, {-7, 15800, 2.3f}}}, 0},
};

constexpr int presenceJCM800Kinds[] = {PK, HS, LS};
// The output level moves only above 0.8: at 0.9 it is halfway to the last row, 1.25 dB. The extra
// row at 0.5 pins all gains to zero there.
constexpr ExToneRow presenceJCM800[] = {
    {0.0f, {{{0, 8000, 0.5f}, {-4.4f, 1200, 1.5f}, {-1.8f, 30, 4}}}, 0},
    {0.2f, {{{0, 8000, 0.5f}, {-3.4f, 950, 1.6f}, {-0.4f, 30, 4}}}, 0},
    {0.4f, {{{0, 8000, 0.5f}, {-1.5f, 800, 2}, {-0.25f, 30, 4}}}, 0},
    {0.5f, {{{0, 8000, 0.5f}, {0, 900, 1}, {0, 30, 4}}}, 0},
    {0.6f, {{{0, 8000, 0.6f}, {1.8f, 900, 1}, {0, 30, 4}}}, 0},
    {0.8f, {{{0.8f, 8000, 0.6f}, {5.2f, 900, 1}, {2, 30, 4}}}, 0},
    {1.0f, {{{2.8f, 7400, 0.6f}, {7.3f, 2500, 1.1f}, {7, 30, 4}}}, 2.5f},
};

constexpr int depthVH4Kinds[] = {LS, LS, PK};
constexpr ExToneRow depthVH4[] = {
    {0.0f, {{{-11.5f, 160, 2.7f}, {10.7f, 65, 2.4f}, {-0.45f, 113, 1.5f}}}, 0},
    {0.25f, {{{-8.9f, 160, 2.7f}, {8.2f, 65, 2.4f}, {-0.45f, 113, 1.5f}}}, 0},
    {0.38f, {{{-5.9f, 160, 2.8f}, {5.2f, 65, 2.6f}, {-0.3f, 110, 1.5f}}}, 0},
    {0.5f, {{{0, 120, 3.4f}, {0, 73, 3.2f}, {0, 133, 1.6f}}}, 0},
    {0.63f, {{{6.7f, 120, 3.4f}, {-6.2f, 73, 3.2f}, {0.4f, 133, 1.6f}}}, 0},
    {0.75f, {{{9.7f, 113, 3.6f}, {-9.2f, 73, 3.2f}, {1.2f, 113, 1.6f}}}, 0},
    {1.0f, {{{11.5f, 105, 3.6f}, {-10.9f, 70, 3.2f}, {2.2f, 105, 1.6f}}}, 0},
};

constexpr int presenceVH4Kinds[] = {PK, HS, HS};
// The second slot's frequency climbs from 410 to 990 Hz just as its gain fades to zero: 0.44 gives
// -1.25 dB at 700 Hz. The third slot is negative on both sides of the middle.
constexpr ExToneRow presenceVH4[] = {
    {0.0f, {{{0, 400, 0.7f}, {-4.3f, 450, 1.8f}, {-3.15f, 3050, 2.2f}}}, 0},
    {0.25f, {{{0, 400, 0.7f}, {-3.55f, 440, 1.8f}, {-2.65f, 3000, 2.2f}}}, 0},
    {0.38f, {{{0, 400, 0.7f}, {-2.5f, 410, 2}, {-1.8f, 2800, 2.4f}}}, 0},
    {0.5f, {{{0, 400, 0.7f}, {0, 990, 4}, {0, 3900, 2.8f}}}, 0},
    {0.63f, {{{-0.95f, 400, 0.7f}, {4.45f, 990, 4}, {-1.51f, 3900, 2.8f}}}, 0},
    {0.75f, {{{-0.8f, 370, 0.7f}, {6.35f, 990, 4}, {-1.15f, 4400, 2.8f}}}, 0},
    {1.0f, {{{-0.52f, 350, 0.7f}, {9, 1050, 2.8f}, {-0.8f, 4800, 2.8f}}}, 0},
};

constexpr int resonance6505Kinds[] = {LS, LS, PK};
// The peak holds -1 dB through the lowest quarter, then climbs: at 0.375 it is -0.5 dB, with the
// first shelf at -0.6 dB and 900 Hz.
constexpr ExToneRow resonance6505[] = {
    {0.0f, {{{-2.7f, 1350, 3}, {1.6f, 55, 4}, {-1, 108, 1.3f}}}, 0},
    {0.25f, {{{-1.2f, 1050, 3.5f}, {0.8f, 60, 4}, {-1, 108, 1.5f}}}, 0},
    {0.5f, {{{0, 750, 2}, {0, 30, 4}, {0, 108, 1}}}, 0},
    {0.75f, {{{0.6f, 750, 2}, {-0.35f, 30, 4}, {2.5f, 108, 1}}}, 0},
    {1.0f, {{{1.2f, 750, 2}, {-0.7f, 30, 4}, {3.4f, 108, 1}}}, 0},
};

constexpr int presence6505Kinds[] = {HS, LS};
constexpr ExToneRow presence6505[] = {
    {0.0f, {{{-1.6f, 1700, 2.1f}, {-1, 80, 2.6f}}}, -0.4f},
    {0.25f, {{{-0.8f, 1700, 2.1f}, {-0.7f, 80, 2.6f}}}, -0.2f},
    {0.5f, {{{0, 1630, 2.1f}, {0, 80, 2.6f}}}, 0},
    {0.75f, {{{6.2f, 1630, 2.1f}, {2.25f, 80, 2.6f}}}, 1.8f},
    {1.0f, {{{12.2f, 1630, 2.1f}, {4.5f, 80, 2.6f}}}, 3.6f},
};

constexpr int presenceJubileeKinds[] = {HS, PK};
// Gain and frequency both rise steeply in the last quarter: 0.875 gives the shelf 6.6 dB at 2075
// Hz.
constexpr ExToneRow presenceJubilee[] = {
    {0.0f, {{{-1, 570, 2}, {0.1f, 100, 0.6f}}}, 0},
    {0.25f, {{{-0.5f, 570, 2}, {0.1f, 100, 0.6f}}}, 0},
    {0.5f, {{{0, 1250, 1.6f}, {0, 250, 0.6f}}}, 0},
    {0.75f, {{{2, 1250, 1.6f}, {-0.2f, 250, 0.6f}}}, 0},
    {1.0f, {{{11.2f, 2900, 1.9f}, {-0.7f, 350, 0.6f}}}, 0},
};

constexpr int presenceMarkVKinds[] = {LS, LS, HS, HS};
// No position is flat: the second slot stays at 7.5 dB in every row and only its frequency and q
// move. The output level is 0 up to 0.25, then rises to 3 dB.
constexpr ExToneRow presenceMarkV[] = {
    {0.0f, {{{2.2f, 55, 3.6f}, {7.5f, 70, 1.8f}, {3, 2500, 2.2f}, {-8.3f, 5000, 2.1f}}}, 0},
    {0.25f, {{{1.3f, 55, 3.6f}, {7.5f, 88, 2}, {1.9f, 2500, 1.8f}, {-2.7f, 6500, 1.8f}}}, 0},
    {0.5f, {{{0.8f, 40, 3}, {7.5f, 105, 2}, {6.5f, 2500, 1.8f}, {-2.3f, 16000, 2}}}, 0.5f},
    {0.75f, {{{-2.5f, 30, 3.4f}, {7.5f, 125, 2.2f}, {11, 2200, 2.1f}, {-6, 15000, 2.2f}}}, 2.5f},
    {1.0f, {{{-3, 30, 3.4f}, {7.5f, 130, 2.4f}, {11, 2000, 2.1f}, {-6, 15000, 2.2f}}}, 3},
};

constexpr int presenceSLOMiniKinds[] = {HS, LS};
// The low shelf sits at 100 Hz up to 0.75, then moves to 600 Hz; 0.875 gives -0.65 dB at 350 Hz.
constexpr ExToneRow presenceSLOMini[] = {
    {0.0f, {{{-2.7f, 210, 3.3f}, {0.5f, 100, 2}}}, 0},
    {0.25f, {{{-2.1f, 270, 3.3f}, {0.4f, 100, 2}}}, 0},
    {0.5f, {{{0, 385, 3.3f}, {0, 100, 2}}}, 0},
    {0.75f, {{{1.6f, 500, 3.3f}, {-0.6f, 100, 2}}}, 0},
    {1.0f, {{{4.2f, 590, 2.5f}, {-0.7f, 600, 2}}}, 0},
};

constexpr int depthArchonKinds[] = {PK, PK, PK};
// Its type scales the knob by 0.65, so the last row is only a target for interpolation. Full
// travel reads 0.65, where the second slot is about 1.98 dB, and the all-zero row at 0.5 falls
// near knob 0.77, not the middle.
constexpr ExToneRow depthArchon[] = {
    {0.0f, {{{-2.1f, 450, 0.3f}, {-5.5f, 75, 0.4f}, {-0.1f, 2500, 0.5f}}}, 0},
    {0.25f, {{{-0.2f, 480, 0.5f}, {-2.15f, 75, 0.35f}, {0.24f, 1500, 0.5f}}}, 0},
    {0.38f, {{{-0.02f, 480, 0.5f}, {-0.7f, 73, 0.35f}, {0.07f, 1500, 0.5f}}}, 0},
    {0.5f, {{{0, 480, 0.5f}, {0, 73, 0.35f}, {0, 1500, 0.5f}}}, 0},
    {0.63f, {{{-0.2f, 180, 0.5f}, {1.8f, 75, 0.35f}, {-0.14f, 1200, 0.55f}}}, 0},
    {0.75f, {{{-0.5f, 180, 0.5f}, {2.85f, 80, 0.38f}, {-0.18f, 1200, 0.55f}}}, 0},
};

constexpr int presenceArchonKinds[] = {PK, HS};
// The two slots move in opposite directions around zero at 0.5. At 0.875 the shelf is 8 dB at 3500
// Hz and the peak -0.56 dB.
constexpr ExToneRow presenceArchon[] = {
    {0.0f, {{{0.17f, 380, 0.62f}, {-1.9f, 1550, 1.9f}}}, 0},
    {0.25f, {{{0.13f, 380, 0.62f}, {-1.38f, 1650, 1.9f}}}, 0},
    {0.38f, {{{0.09f, 400, 0.65f}, {-0.83f, 1700, 2.1f}}}, 0},
    {0.5f, {{{0, 420, 0.65f}, {0, 2200, 2.2f}}}, 0},
    {0.63f, {{{-0.15f, 420, 0.65f}, {1.5f, 2200, 2.2f}}}, 0},
    {0.75f, {{{-0.32f, 550, 0.6f}, {4, 2700, 2.3f}}}, 0},
    {1.0f, {{{-0.8f, 720, 0.55f}, {12, 4300, 2.5f}}}, 0},
};

constexpr int presenceDualRectifierKinds[] = {LS, HS};
// The high shelf's frequency falls as its gain rises. The low shelf is active only below 0.5: at
// 0.375 it is 0.75 dB, with the high shelf at -2.1 dB and 1750 Hz.
constexpr ExToneRow presenceDualRectifier[] = {
    {0.0f, {{{1.5f, 200, 2}, {-14, 4500, 1.8f}}}, 0},
    {0.25f, {{{1.5f, 200, 2}, {-4.2f, 2000, 4}}}, 0},
    {0.5f, {{{0, 200, 2}, {0, 1500, 4}}}, 0},
    {0.75f, {{{0, 200, 2}, {1.7f, 1000, 4}}}, 0},
    {1.0f, {{{0, 200, 2}, {3, 800, 4}}}, 0},
};

constexpr int modernCyclopsKinds[] = {PK, PK, PK, PK, PK, PK};
// Uses all six slots a row can hold. Two rows make one straight segment, so 0.5 gives exactly half
// of each boost.
constexpr ExToneRow modernCyclops[] = {
    {0.0f, {{{0, 250, 0.7f}, {0, 500, 0.7f}, {0, 1000, 0.7f}, {0, 2000, 0.7f}, {0, 4000, 0.7f}, {0, 16000, 0.7f}}}, 0},
    {1.0f,
     {{{0.6f, 250, 0.7f}, {0.3f, 500, 0.7f}, {1.2f, 1000, 0.7f}, {1.5f, 2000, 0.7f}, {0.9f, 4000, 0.7f}, {0.6f, 16000, 0.7f}}},
     0},
};

constexpr int presenceDualShowmanKinds[] = {PK};
// The gain passes 0 dB at 0.5, while q narrows from 0.28 to 0.2.
constexpr ExToneRow presenceDualShowman[] = {
    {0.0f, {{{-5, 2750, 0.28f}}}, 0},
    {1.0f, {{{5, 2750, 0.2f}}}, 0},
};

constexpr int colourTTE500Kinds[] = {HS};
// The middle is not flat: 0.5 already gives 5.8 dB, and zero is crossed near 0.38. Between 0.5 and
// 0.75 only the frequency moves.
constexpr ExToneRow colourTTE500[] = {
    {0.0f, {{{-13.66f, 1670, 2}}}, 0},
    {0.25f, {{{-6.6f, 2500, 2}}}, 0},
    {0.5f, {{{5.8f, 4000, 2}}}, 0},
    {0.75f, {{{5.8f, 5000, 2}}}, 0},
    {1.0f, {{{10.22f, 6200, 2}}}, 0},
};

constexpr int highMidLittleMarkTubeKinds[] = {PK, HS, HS};
// Mirrored about 0.5: rows equally far from it share frequencies and q and have opposite gains,
// the output level included.
constexpr ExToneRow highMidLittleMarkTube[] = {
    {0.0f, {{{-6.5f, 800, 1.1f}, {-20.5f, 480, 2.8f}, {20.6f, 1250, 2.6f}}}, -0.1f},
    {0.25f, {{{-1, 710, 1}, {-6.5f, 315, 2.2f}, {6.55f, 1720, 2.4f}}}, -0.05f},
    {0.5f, {{{0, 710, 1}, {0, 315, 2.2f}, {0, 1720, 2.4f}}}, 0},
    {0.75f, {{{1, 710, 1}, {6.5f, 315, 2.2f}, {-6.55f, 1720, 2.4f}}}, 0.05f},
    {1.0f, {{{6.5f, 800, 1.1f}, {20.5f, 480, 2.8f}, {-20.6f, 1250, 2.6f}}}, 0.1f},
};

constexpr int highMidGK800RBKinds[] = {LS, HS, HS, PK};
// The peak works only below 0.25: at 0.1 it is -3.2 + 3.2 * 0.4 = -1.92 dB. The two high shelves
// carry equal and opposite gains in every row.
constexpr ExToneRow highMidGK800RB[] = {
    {0.0f, {{{-1.5f, 32, 2.8f}, {-14.7f, 570, 2}, {14.7f, 1850, 1.8f}, {-3.2f, 1080, 1}}}, 0},
    {0.25f, {{{-0.75f, 32, 2.8f}, {-4.7f, 405, 2}, {4.7f, 2650, 1.9f}, {0, 1080, 1}}}, 0},
    {0.5f, {{{0, 32, 3.2f}, {0, 330, 2.2f}, {0, 3550, 2.1f}, {0, 1080, 1}}}, 0},
    {0.75f, {{{0.75f, 32, 3.2f}, {3.5f, 330, 2.2f}, {-3.5f, 3550, 2.1f}, {0, 1080, 1}}}, 0},
    {1.0f, {{{1.5f, 35, 3.2f}, {7.5f, 310, 2.1f}, {-7.5f, 3500, 2.1f}, {0, 1080, 1}}}, 0},
};

// The Type parameter is the index into this list, so reordering entries changes what a stored
// value selects. Names are passed as format strings and must hold no percent sign. A missing entry
// would still compile, but with empty spans that the row lookup cannot read.
constexpr ExToneType types[kNumExToneTypes] = {
    {L"ToneCut DC30", 0.0f, 1.0f, toneCutDC30Kinds, toneCutDC30},
    {L"Presence TweedBassman", 0.0f, 1.0f, presenceTweedBassmanKinds, presenceTweedBassman},
    {L"Presence XTC100", 0.0f, 1.0f, presenceXTC100Kinds, presenceXTC100},
    {L"Presence JCM800", 0.0f, 1.0f, presenceJCM800Kinds, presenceJCM800},
    {L"Depth VH4", 0.2f, 0.6f, depthVH4Kinds, depthVH4},
    {L"Presence VH4", 0.0f, 1.0f, presenceVH4Kinds, presenceVH4},
    {L"Resonance 6505", 0.0f, 1.0f, resonance6505Kinds, resonance6505},
    {L"Presence 6505", 0.0f, 1.0f, presence6505Kinds, presence6505},
    {L"Presence JUBILEE", 0.0f, 1.0f, presenceJubileeKinds, presenceJubilee},
    {L"Presence MarkV", 0.0f, 1.0f, presenceMarkVKinds, presenceMarkV},
    {L"Presence SLO Mini", 0.0f, 1.0f, presenceSLOMiniKinds, presenceSLOMini},
    {L"Depth Archon", 0.0f, 0.65f, depthArchonKinds, depthArchon},
    {L"Presence Archon", 0.0f, 1.0f, presenceArchonKinds, presenceArchon},
    {L"Presence Dual Rectifier", 0.0f, 1.0f, presenceDualRectifierKinds, presenceDualRectifier},
    {L"Modern Cyclops", 0.0f, 1.0f, modernCyclopsKinds, modernCyclops},
    {L"Presence DualShowman", 0.0f, 1.0f, presenceDualShowmanKinds, presenceDualShowman},
    {L"Colour TTE500", 0.0f, 1.0f, colourTTE500Kinds, colourTTE500},
    {L"High Mid LittleMarkTube", 0.0f, 1.0f, highMidLittleMarkTubeKinds, highMidLittleMarkTube},
    {L"High Mid GK800RB", 0.0f, 1.0f, highMidGK800RBKinds, highMidGK800RB},
};

} // namespace

// The index is not checked here. Callers must rule out -1, the value for no type, before asking.
const ExToneType& exToneType(int index)
{
    return types[index];
}
