#pragma once

#include <string>

// The level and pan laws and texts the three mixers share.

// Level in dB of a level knob: 106 P(x) - 100.1, P the reverse knob taper.
// x = 0 gives -100.1 dB, 0.76 gives -6.03 dB, 1 gives +6.0 dB.
float mixerLevelDb(float x);
// Added by the two mixers whose knob position 0.76 is unity.
inline constexpr float kUnityAtDefaultDb = 6.03265f;

// "+%.1fdB" .. "-inf" below -99.9 dB.
std::wstring mixerLevelText(float db);
// "+%.0f dB" .. "-inf" at or below -94 dB.
std::wstring unityMixerLevelText(float db);
// "0" at the centre, else "%dL" or "%dR": 0 reads 50L, 1 reads 50R. Two
// mixers work it out in double precision, the true-stereo one in single
// (pan 0.1 reads 39L and 40L).
std::wstring mixerPanText(double pan);
std::wstring mixerPanText(float pan);
