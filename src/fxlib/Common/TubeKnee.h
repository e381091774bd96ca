#pragma once

// The rational bends of the tube stages beyond their knees. With numerator =
// denominator = headroom h and slope 1 a bend is knee + h d / (d + h): slope 1
// at the knee, approaching knee + h.
namespace tubeKnee {

// Above the upper knee (d = u - knee > 0).
inline float upperBend(float u, float knee, float numerator, float denominator, float slope)
{
    const float d = u - knee;
    return knee + numerator * d / (d * slope + denominator);
}

// Below the lower knee (d = u - knee < 0).
inline float lowerBend(float u, float knee, float numerator, float denominator, float slope)
{
    const float d = u - knee;
    return knee + numerator * d / (denominator - d * slope);
}

// The knee curve of a stage with the fields upperKnee, upperNumerator,
// upperDenominator, upperSlope and their lower twins: linear between the
// knees, bent beyond them.
template <typename Stage>
float curve(const Stage& s, float u)
{
    if (u > s.upperKnee)
        return upperBend(u, s.upperKnee, s.upperNumerator, s.upperDenominator, s.upperSlope);
    if (u < s.lowerKnee)
        return lowerBend(u, s.lowerKnee, s.lowerNumerator, s.lowerDenominator, s.lowerSlope);
    return u;
}

} // namespace tubeKnee
