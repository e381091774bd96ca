#include "Delay/TapeDelayLine.h"
#include "Delay/TapeLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::uint32_t bitsOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Loops run together in pieces of changing lengths give, bit for bit, what
// each loop's own tick gives sample by sample, past the line's wrap: loops
// whose reads lie far behind every piece (the passes, in one register and in
// two), loops whose reads reach into the piece's own writes (sample by
// sample), a feedback past full scale (the limiter), a feedback gliding
// toward its target, loops whose wow keeps every read clear of its target's
// snap (the glides without the snap), a read at the line's end that the wow
// carries past it (the clamp), and loops that write their outputs over their
// inputs. The same pieces run as a Piece, whose input is written only once
// begin() has run (NaN before), give the same.
TEST(TapeLoops, RunTogetherInPiecesAsEachLoopTicksAlone)
{
    constexpr float kRate = 44100.0f;
    const struct {
        const char* what;
        std::vector<float> targets; // samples; a negative one glides in from 0
        float glide;
        // The wow of every loop but loop 1 (7.3): at 0.4 a step of the read
        // stays within the snap, so those reads sit on their targets; at 3
        // every read stays clear of it.
        float wow = 0.4f;
        bool inPlace = false;
    } cases[] = {
        {"far, one register", {300.0f, 1200.5f, 5000.25f}, 0.0f},
        {"far, two registers", {700.0f, 2100.75f, 3000.0f, 4500.5f, 6000.0f}, 0.0f},
        {"near", {2.5f, -800.0f}, 0.0f},
        {"far, feedback gliding", {600.0f, 9000.5f}, 0.001f},
        {"far, clear of the snap", {700.0f, 2100.75f, 3000.0f, 4500.5f, 6000.0f}, 0.0f, 3.0f},
        {"at the line's end", {4000.0f, 1.0e9f}, 0.0f, 3.0f},
        {"in place", {300.0f, 1200.5f, 5000.25f}, 0.0f, 3.0f, true},
    };
    constexpr int kPieces[] = {128, 7, 333, 64, 1, 512, 96, 33};
    for (const bool asPiece : {false, true})
    for (const auto& c : cases) {
        if (asPiece && c.inPlace)
            continue; // a Piece's outputs never meet its inputs
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(asPiece ? "as a piece" : "run");
        const size_t count = c.targets.size();
        std::vector<TapeDelayLine> together(count), alone(count);
        for (size_t k = 0; k < count; ++k)
            for (auto* line : {&together[k], &alone[k]}) {
                line->prepare(kRate, 3000.0f + 500.0f * static_cast<float>(k), 200.0f);
                line->setTarget(c.targets[k] < 0.0f ? -c.targets[k] : c.targets[k]);
                if (c.targets[k] >= 0.0f)
                    line->jumpToTarget();
                line->setWow(k == 1 ? 7.3f : c.wow);
                line->feedback = k == 0 ? 1.05f : 0.6f;
            }
        const float feedbackTarget = 0.3f;
        // Pieces past the reserve run in parts.
        tapeloops::Scratch scratch;
        scratch.reserve(300);
        tapeloops::Options options;
        options.sections = 3;
        options.glides = true;
        options.glide = c.glide;

        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-0.9f, 0.9f);
        std::vector<float> in(512), given(512);
        std::vector<std::vector<float>> out(count, std::vector<float>(512));
        const int total = together[0].lineLength() + 3000;
        int mismatches = 0;
        for (int done = 0, p = 0; done < total && mismatches == 0; done += kPieces[p % 8], ++p) {
            const int n = kPieces[p % 8];
            for (int i = 0; i < n; ++i)
                in[static_cast<size_t>(i)] = noise(random);
            if (asPiece)
                std::fill(given.begin(), given.end(), std::nanf(""));
            else
                std::copy(in.begin(), in.end(), given.begin());
            std::vector<tapeloops::Loop> loops;
            for (size_t k = 0; k < count; ++k) {
                const float target = c.glide == 0.0f ? together[k].feedback : feedbackTarget;
                if (c.inPlace)
                    std::copy_n(in.begin(), n, out[k].begin());
                loops.push_back(together[k].loop(c.inPlace ? out[k].data() : given.data(), out[k].data(), target));
            }
            if (asPiece) {
                tapeloops::Piece piece;
                piece.begin(loops.data(), static_cast<int>(count), options, scratch, n);
                std::copy(in.begin(), in.end(), given.begin());
                piece.finish();
            } else {
                tapeloops::run(loops.data(), static_cast<int>(count), options, scratch, n);
            }
            for (size_t k = 0; k < count; ++k)
                for (int i = 0; i < n; ++i) {
                    if (c.glide != 0.0f)
                        alone[k].feedback += (feedbackTarget - alone[k].feedback) * c.glide;
                    const float expected = alone[k].tick(in[static_cast<size_t>(i)]);
                    if (bitsOf(out[k][static_cast<size_t>(i)]) != bitsOf(expected)) {
                        ADD_FAILURE() << "loop " << k << " sample " << done + i << ": " << out[k][static_cast<size_t>(i)]
                                      << " for " << expected;
                        ++mismatches;
                        break;
                    }
                }
        }
        for (size_t k = 0; k < count; ++k) {
            EXPECT_EQ(bitsOf(together[k].feedback), bitsOf(alone[k].feedback)) << k;
            EXPECT_EQ(together[k].currentDelay(), alone[k].currentDelay()) << k;
        }
    }
}

} // namespace
