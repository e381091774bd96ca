/*
 * Holds the acoustic voicings as rows of kind, gain in dB, frequency and Q, and the function that
 * designs a filter from such a row. The sample rate enters only in that function, so the same
 * tables serve at different rates; the bass converter designs its sections through it too.
 */
#include "GuitarModeling/GuitarModelingVoicingTables.h"

namespace voicing {

void design(FiltBiquad& filter, const Section& s, float rate)
{
    // The gain of a high-pass or low-pass row is not read; 0 dB is passed instead. {PK, -21.0f,
    // 8100.0f, 7.6f} becomes a 21 dB cut at 8100 Hz with Q 7.6.
    switch (s.kind) {
    case SectionKind::HighPass: filter.setHP(0.0f, s.frequencyHz, s.q, rate); break;
    case SectionKind::LowPass: filter.setLP(0.0f, s.frequencyHz, s.q, rate); break;
    case SectionKind::Peak: filter.setPK(s.gainDb, s.frequencyHz, s.q, rate); break;
    case SectionKind::LowShelf: filter.setLS(s.gainDb, s.frequencyHz, s.q, rate); break;
    case SectionKind::HighShelf: filter.setHS(s.gainDb, s.frequencyHz, s.q, rate); break;
    }
}

namespace {
constexpr SectionKind HP = SectionKind::HighPass;
constexpr SectionKind LP = SectionKind::LowPass;
constexpr SectionKind PK = SectionKind::Peak;
constexpr SectionKind HS = SectionKind::HighShelf;
} // namespace

// The first index is the acoustic type, the second the place in the series. A row left out would
// be zero-filled without a compile error and ask for a section at 0 Hz. A peak at 0 dB, such as
// type 0's last row, leaves the signal as it is and only fills its place.
const std::array<std::array<Section, kAcousticSections>, 2> kAcousticEq{{
    {{
        {HP, 0.0f, 72.0f, 0.55f},
        {HS, 10.5f, 80.0f, 3.2f},
        {PK, -4.9f, 450.0f, 3.8f},
        {PK, 8.6f, 620.0f, 1.4f},
        {PK, -0.3f, 120.0f, 3.6f},
        {LP, 0.0f, 11000.0f, 0.9f},
        {PK, -5.5f, 150.0f, 0.85f},
        {HS, -8.8f, 850.0f, 4.0f},
        {HS, -9.0f, 14000.0f, 4.5f},
        {PK, 0.0f, 300.0f, 1.4f},
        {PK, -0.3f, 220.0f, 3.6f},
        {PK, -3.5f, 4600.0f, 1.6f},
        {PK, -9.0f, 6000.0f, 6.6f},
        {PK, -21.0f, 8100.0f, 7.6f},
        {PK, -12.0f, 11000.0f, 7.0f},
        {PK, 0.0f, 12200.0f, 7.0f},
    }},
    {{
        {HP, 0.0f, 90.0f, 0.55f},
        {HS, 3.5f, 150.0f, 3.2f},
        {PK, -5.0f, 200.0f, 3.8f},
        {PK, 13.0f, 460.0f, 2.0f},
        {PK, -2.0f, 350.0f, 2.6f},
        {LP, 0.0f, 12500.0f, 0.9f},
        {PK, 4.5f, 600.0f, 1.85f},
        {HS, -8.0f, 2000.0f, 4.0f},
        {PK, 2.2f, 560.0f, 2.1f},
        {PK, -3.5f, 900.0f, 3.4f},
        {PK, -1.5f, 1100.0f, 3.6f},
        {PK, -3.5f, 4100.0f, 2.5f},
        {PK, -8.0f, 6000.0f, 6.6f},
        {PK, -9.5f, 8100.0f, 6.0f},
        {PK, 2.0f, 1500.0f, 3.0f},
        {HS, 4.0f, 1500.0f, 3.4f},
    }},
}};

// One row per compressor, in series order. A value's place is the parameter number it goes to:
// 0.27 in the second row is parameter 2 of the second compressor.
const std::array<std::array<float, 17>, 2> kAcousticCompSettings{{
    {0.9f, 0.0f, 0.396f, 0.089f, 0.5f, 0.2f, 0.0f, 0.01f, 0.19f, 0.01f, 0.5f, 0.36f, 0.9f, 0.0f, 0.396f, 0.089f, 0.5f},
    {0.77f, 0.1f, 0.27f, 0.17f, 0.629f, 0.109f, 0.909f, 0.0f, 0.09f, 0.04f, 0.5f, 0.88f, 0.66f, 1.0f, 0.0f, 0.04f,
     0.5f},
}};

} // namespace voicing
