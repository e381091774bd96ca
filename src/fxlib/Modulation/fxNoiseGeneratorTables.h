#pragma once

#include <array>

// The noise generator's sample data (tools/noise_generator/noise_tables.py).
// Crackle shapes, played at 44.1 kHz, peak 1.0.
extern const std::array<float, 80> crackle_table1;
extern const std::array<float, 22> crackle_table2;
extern const std::array<float, 58> crackle_table3;
// Low background loops, played at 2756 Hz, peaks 0.006 to 0.009.
extern const std::array<float, 2022> low_table1;
extern const std::array<float, 1990> low_table2;
extern const std::array<float, 1992> low_table3;
extern const std::array<float, 2040> low_table4;
// High background loops, played at 22050 Hz, peak 0.003.
extern const std::array<float, 8192> high_table1;
extern const std::array<float, 8192> high_table2;
extern const std::array<float, 8192> high_table3;
extern const std::array<float, 8192> high_table4;
