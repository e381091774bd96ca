#pragma once

// The last stage of a stereo chorus: the two wet sides through the width
// (the mid and the side scaled apart), each side panned, and the wet pair
// mixed with the dry inputs.
struct WidthPanMix {
    float midGain, sideGain;
    float panL, panR; // 0 left, 1 right
    float mix, dry;   // shares of the wet and the dry signal

    // a, b: the left and right side's wet samples; x0, x1: the dry inputs.
    [[gnu::always_inline]] void step(float a, float b, float x0, float x1, float& y0, float& y1) const
    {
        const float mid = (a + b) * 0.5f * midGain;
        const float side = (a - b) * 0.5f * sideGain;
        const float l = mid + side;
        const float r = mid - side;
        y0 = dry * x0 + mix * ((1.0f - panL) * l + (1.0f - panR) * r);
        y1 = dry * x1 + mix * (panL * l + panR * r);
    }
};
