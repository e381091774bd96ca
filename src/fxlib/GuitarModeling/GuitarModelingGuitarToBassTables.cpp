/*
 * Holds the bass voicings: for each type and pickup group seven equaliser rows with an output
 * gain, and for each type one set of compressor values. applyVoicing picks the entries and designs
 * the rows at the current rate, in the order they stand here.
 */
#include "GuitarModeling/GuitarModelingVoicingTables.h"

namespace voicing {

namespace {
constexpr SectionKind LP = SectionKind::LowPass;
constexpr SectionKind PK = SectionKind::Peak;
constexpr SectionKind LS = SectionKind::LowShelf;
constexpr SectionKind HS = SectionKind::HighShelf;
} // namespace

// The first index is the type, the second is 0 for neck or middle and 1 for bridge. Each entry
// ends with its output gain in dB. Peaks and shelves at 0 dB change nothing and fill up the seven
// places.
const std::array<std::array<BassVoicing, 2>, 2> kBassEq{{
    {{
        // Type 0, neck or middle.
        {{{
             {LS, -3.5f, 50.0f, 2.0f},
             {PK, 8.6f, 310.0f, 0.45f},
             {PK, -5.9f, 700.0f, 2.0f},
             {PK, -8.0f, 1400.0f, 2.0f},
             {HS, -9.0f, 17000.0f, 2.0f},
             {PK, 0.0f, 4500.0f, 1.0f},
             {HS, 0.0f, 17000.0f, 4.0f},
         }},
         -5.0f},
        // Type 0, bridge.
        {{{
             {LS, 2.0f, 30.0f, 2.06f},
             {PK, 3.1f, 450.0f, 1.0f},
             {HS, 10.0f, 4000.0f, 2.0f},
             {PK, -1.2f, 950.0f, 1.0f},
             {LP, 0.0f, 18000.0f, 0.3f},
             {HS, 0.0f, 6000.0f, 2.5f},
             {PK, 0.0f, 200.0f, 1.0f},
         }},
         -3.5f},
    }},
    {{
        // Type 1, neck or middle.
        {{{
             {PK, 8.7f, 210.0f, 0.3f},
             {PK, -10.1f, 850.0f, 0.8f},
             {PK, 16.6f, 11000.0f, 0.4f},
             {PK, -6.6f, 3000.0f, 1.0f},
             {PK, -3.0f, 1700.0f, 2.0f},
             {PK, 6.0f, 2300.0f, 3.5f},
             {PK, 0.0f, 200.0f, 1.0f},
         }},
         -5.0f},
        // Type 1, bridge.
        {{{
             {LS, 4.2f, 65.0f, 2.0f},
             {PK, -11.9f, 1000.0f, 0.3f},
             {PK, 19.0f, 12000.0f, 0.3f},
             {PK, -10.0f, 3000.0f, 1.0f},
             {PK, 0.0f, 3500.0f, 1.5f},
             {PK, 0.0f, 6000.0f, 2.5f},
             {PK, 0.0f, 200.0f, 1.0f},
         }},
         3.5f},
    }},
}};

// Indexed by type only, so both pickup groups share a row. The values are positional and must keep
// the member order of BassCompSettings.
const std::array<BassCompSettings, 2> kBassComp{{
    {0.33f, 0.4f, 0.0f, 0.158f, 0.575f},
    {0.16f, 0.1f, 0.02f, 0.158f, 0.5f},
}};

} // namespace voicing
