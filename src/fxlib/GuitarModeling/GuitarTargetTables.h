#pragma once

#include <cstdint>

// Constant data of guitar modelling: per target instrument and pickup
// position the response the corrected guitar should have, its make-up gain,
// pickup kind and voicing (enhance) EQ with levels; and 39 default pickup
// responses of common guitar types. The numbers are authored data, written
// into GuitarTargetTables.cpp by tools/guitarmodeling/gen_guitar_target_tables.py.
//
// A response is 2048 linear magnitudes on bins 0..2047 of a 4096-point
// spectrum at 44.1 kHz (bin i at i x 44100 / 4096 Hz).

inline constexpr int kGuitarResponseBins = 2048;
inline constexpr int kGuitarTargetCount = 26;
inline constexpr int kGuitarPositionCount = 3; // 0 neck, 1 middle, 2 bridge
inline constexpr int kEnhanceEQFloats = 30;
inline constexpr int kDefaultResponseFirstIndex = 3;
inline constexpr int kDefaultResponseLastIndex = 74;

// One row of a target table.
struct GuitarTargetEntry {
    int32_t id;             // the row index, 0..25
    const float* response;  // 2048 floats
    float gain;             // make-up gain of the wet signal in Play: 1.0f or 3.16f
    int32_t pickupKind;     // 0 none, 1 single coil, 2 humbucker (data only)
    // Two sets of five (gain dB, frequency Hz, Q or shelf shape) triples:
    // 1760 Hz peak Q 0.7, 4000 Hz high shelf shape 8, 880 and 440 Hz peaks
    // Q 0.7, 220 Hz low shelf shape 4; set 2 from float 15.
    const float* enhanceEQ;
    const float* enhanceLevel; // dB for set 1 and set 2
};

extern const GuitarTargetEntry NeckTargetTable[kGuitarTargetCount];
extern const GuitarTargetEntry MidTargetTable[kGuitarTargetCount];
extern const GuitarTargetEntry BridgeTargetTable[kGuitarTargetCount];

// The row of a target (0..25) at a position (0..2); both are clamped into
// range, as the effects keep them there anyway.
const GuitarTargetEntry& guitarTarget(int position, int target);
// The target's display name, "target error" outside 0..25.
const char* guitarTargetName(int target);

// Default pickup responses served as binary data 3..74:
// index d = 3 + 6 t + 3 k + position for the instrument type t (0..11),
// k = 0 for a single coil and 1 for a humbucker, position 0..2. Null for any
// other index.
const float* defaultFreqResponse(int index);

extern const float kDefaultFreqResponse_SType_NeckSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_SType_MidSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_SType_BridgeSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_NeckSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_MidSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_BridgeSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_TType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_JMType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_JMType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_JMType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_LPType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_LPType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_LPType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_SGType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_SGType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_SGType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_35Type_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_35Type_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_35Type_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHHType_NeckSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHHType_MidSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HHHType_BridgeSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_NeckSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_MidSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_BridgeSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_HSHType_BridgeHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_NeckSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_MidSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_BridgeSingle[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_NeckHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_MidHumbucker[kGuitarResponseBins];
extern const float kDefaultFreqResponse_VType_BridgeHumbucker[kGuitarResponseBins];
