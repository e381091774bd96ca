// The Rhythmic wave's pattern, one entry per segment (times in 32nds of a
// pattern of four wave periods).
#include "Modulation/FxJHSKodiak.h"

const std::array<int, 16> Kodiak_boundris_Tab = {2, 3, 6, 7, 10, 12, 14, 16, 18, 19, 22, 23, 26, 27, 30, 32};
const std::array<int, 16> Kodiak_segment_Tab = {2, 1, 3, 1, 3, 2, 2, 2, 2, 1, 3, 1, 3, 1, 3, 2};
const std::array<float, 16> Kodiak_env_start_Tab = {0.4f, 1.1f, 0.4f, 1.3f, 0.4f, 1.6f, 0.4f, 1.65f,
                                                    0.4f, 1.1f, 0.4f, 1.3f, 0.4f, 1.3f, 0.4f, 1.7f};
const std::array<float, 16> Kodiak_env_target_Tab = {0.4f, 0.95f, 0.6f, 1.2f, 0.6f, 1.6f, 0.4f, 1.65f,
                                                     0.4f, 0.95f, 0.6f, 1.2f, 0.7f, 1.2f, 0.6f, 1.65f};
