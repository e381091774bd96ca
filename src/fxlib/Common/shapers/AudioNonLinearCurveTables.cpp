// The built-in tube curves of AudioNonLinearCurve, single-precision values as
// documented.
#include "Common/shapers/AudioNonLinearCurve.h"

namespace {

// c0, c1, c2, c3, c4, lower clip, upper clip
const float k12AX7[7] = {0.47988397f, -1.7458496f, -1.4632617f, 0.82414556f, 1.0662631f, -0.61768f, 0.83328f};
const float k12AT7[7] = {0.4f, -1.5f, -1.2f, 0.884f, 1.066f, -0.6325f, 0.7511f};
const float k12AU7[7] = {0.35f, -1.3f, -1.1f, 1.8f, 2.166f, -0.4534f, 0.4966f};
const float k12AY7[7] = {0.3283f, -1.6255f, -1.1569f, 1.414f, 1.5058f, -0.6325f, 0.5811f};
const float k12BH7[7] = {0.3644f, -2.4161f, -2.0323f, 2.1801f, 2.6783f, -0.55f, 0.615f};

// c0, c1, d0, d1, d2, lower clip, upper clip
const float k6V6GT[7] = {0.492f, -2.2f, 1.0f, -0.6479f, 1.662f, -1.0f, 1.0f};
const float k6G6GB[7] = {0.49206388f, -2.206259f, 1.0f, -0.6478665f, 1.3620616f, -0.60028f, 1.0f};
const float kEL34[7] = {0.492f, -2.2f, 1.0f, -0.6479f, 1.962f, -1.0f, 1.0f};
const float kEL84[7] = {0.492f, -2.2f, 1.0f, -0.6479f, 3.162f, -1.0f, 1.0f};
const float k6550[7] = {-0.2566f, -1.8153f, 1.0f, 0.1939f, 0.9222f, -1.2f, 0.9f};
const float kKT88[7] = {0.1495f, -1.6134f, 1.0f, -0.1947f, 0.7305f, -1.1f, 1.2f};

} // namespace

const std::array<TubeCurveEntry, 5> preampTubeCurves = {{
    {"12AX7", k12AX7},
    {"12AT7", k12AT7},
    {"12AU7", k12AU7},
    {"12AY7", k12AY7},
    {"12BH7", k12BH7},
}};

const std::array<TubeCurveEntry, 6> powerTubeCurves = {{
    {"6V6GT", k6V6GT},
    {"6G6GB", k6G6GB},
    {"EL34", kEL34},
    {"EL84", kEL84},
    {"6550", k6550},
    {"KT88", kKT88},
}};
