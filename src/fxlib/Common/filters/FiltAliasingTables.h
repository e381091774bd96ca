#pragma once

#include <array>

// Anti-alias low-passes of FiltAliasing, one per (library rate, oversampling
// factor), each run at the oversampled rate. Tap sums are their 0 Hz gains,
// which the filters do not compensate. See FiltAliasingTables.cpp for their
// origin.
extern const std::array<float, 22> fir_2x_44k_Coef;
extern const std::array<float, 35> fir_3x_44k_Coef;
extern const std::array<float, 128> fir_4x_44k_Coef;
extern const std::array<float, 448> fir_8x_44k_Coef;
extern const std::array<float, 24> fir_2x_48k_Coef;
extern const std::array<float, 38> fir_3x_48k_Coef;
extern const std::array<float, 160> fir_4x_48k_Coef;
extern const std::array<float, 512> fir_8x_48k_Coef;
extern const std::array<float, 44> fir_2x_88k_Coef;
extern const std::array<float, 68> fir_3x_88k_Coef;
extern const std::array<float, 256> fir_4x_88k_Coef;
extern const std::array<float, 960> fir_8x_88k_Coef;
extern const std::array<float, 48> fir_2x_96k_Coef;
extern const std::array<float, 75> fir_3x_96k_Coef;
extern const std::array<float, 288> fir_4x_96k_Coef;
extern const std::array<float, 1024> fir_8x_96k_Coef;
extern const std::array<float, 32> fir_2x_32k_Coef;
extern const std::array<float, 22> fir_2x_22k_Coef;
