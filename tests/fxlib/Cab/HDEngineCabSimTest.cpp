/*
 * Compares the cabinet simulator with slow, plain convolutions and checks its response lengths,
 * names, status, position glide and reset. DirectSim copies the coefficients the simulator has
 * loaded and computes the output one sample at a time, so it tests the processing but not the
 * loading. Loading is tested separately, against tables resampled here. The simulators come from
 * simAt(), which also writes the global LibCommon::sampleRate; the fixture puts that back to 44100
 * after each test.
 */
#include "Cab/HDEngineCabSim.h"

#include "Common/resamplers/Resample.h"
#include "Cab/HDEngineCabSimTables.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

class CabSim : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    static std::unique_ptr<HDEngineCabSim> simAt(float rate)
    {
        // The global rate is written before the simulator is constructed, so that construction and
        // setSampleRate() see the same value.
        LibCommon::sampleRate = rate;
        auto sim = std::make_unique<HDEngineCabSim>();
        sim->setSampleRate(rate);
        return sim;
    }

    static std::vector<float> guitar(float rate, size_t n)
    {
        GuitarSignal g(rate, 3);
        std::vector<float> x(n);
        g.fill(x.data(), static_cast<int>(n));
        return x;
    }

    // Feeds x through in blocks whose sizes repeat in the order given, with the last one cut to
    // what is left. The list must not be empty, and must hold a positive size or the loop never
    // advances.
    static std::vector<float> run(HDEngineCabSim& sim, std::vector<float> x, const std::vector<int>& blocks = {128})
    {
        std::vector<float> y(x.size());
        size_t done = 0;
        for (size_t b = 0; done < x.size(); ++b) {
            const auto n = std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), x.size() - done);
            sim.vDSP_Process(x.data() + done, y.data() + done, static_cast<unsigned>(n));
            done += n;
        }
        return y;
    }

    platform::ScopedFlushToZero ftz_;
};

// The simulator of the design, sample by sample: direct-form convolutions
// over the whole signal, the crossfade, 0.2 and the distance equaliser.
class DirectSim {
public:
    // Replaces the responses but keeps the input history, the center signal and the glide, as a
    // cabinet change mid-stream requires. Call it after the simulator's setType(), whose
    // coefficients it copies, and before setPosition(), which designs the equaliser with the rate
    // set here.
    void load(const HDEngineCabSim& sim, bool twoWay)
    {
        rate_ = sim.getSampleRate();
        auto copy = [](const AutoBuffer& b) { return std::vector<float>(b.data, b.data + b.size); };
        center_ = copy(sim.centerCoefficients());
        far_ = copy(sim.diffCoefficients());
        cap_ = copy(sim.diffCapCoefficients());
        twoWay_ = twoWay;
    }
    void setPosition(float position, float distance)
    {
        // Only the target moves; tick() glides p_ towards it. The equaliser, by contrast, takes
        // its new settings at once. At distance 0 its gains are all 0 dB, and at 0.3 the first
        // shelf is at -1.2 dB.
        target_ = position;
        const float d = distance;
        eq_[0].setLS(-4.0f * d, 350.0f, 3.0f, rate_);
        eq_[1].setHS(-d, 4500.0f, 2.5f, rate_);
        eq_[2].setPK(2.0f * d, 500.0f, 1.0f, rate_);
        eq_[3].setPK(-3.0f * d, 1000.0f, 1.2f, rate_);
        eq_[4].setPK(2.0f * d, 2200.0f, 1.2f, rate_);
        eq_[5].setHS(-8.0f * d, 12000.0f, 4.5f, rate_);
    }
    float tick(float x)
    {
        in_.push_back(x);
        // The center output is stored because the far and cap responses are convolved with it, not
        // with the raw input.
        centerSignal_.push_back(convolve(center_, in_));
        const float c = centerSignal_.back();
        const float far = convolve(far_, centerSignal_);
        const float cap = convolve(cap_, centerSignal_);
        // The glide steps before the blend, so the first sample after a jump from 0 to 1 already
        // uses 0.01.
        p_ += (target_ - p_) * 0.01f;
        float y;
        // Two-way cabinets fade from center to far over the whole range. The others go from cap
        // through center at 0.5 to far: 0.3 gives 0.4 cap + 0.6 center, and 0.7 gives 0.6 center +
        // 0.4 far. The weights sum to 1 throughout.
        if (twoWay_)
            y = (1.0f - p_) * c + p_ * far;
        else if (p_ <= 0.5f)
            y = (1.0f - 2.0f * p_) * cap + 2.0f * p_ * c;
        else
            y = (1.0f - 2.0f * (p_ - 0.5f)) * c + 2.0f * (p_ - 0.5f) * far;
        y *= 0.2f;
        for (auto& section : eq_)
            section.vDSP_process(&y, &y, 1);
        return y;
    }

private:
    float rate_ = 44100.0f; // the simulator's host rate
    // Returns only the newest output sample, treating everything before the start as silence. x
    // must not be empty, or size() - 1 wraps around; tick() appends before it calls.
    static float convolve(const std::vector<float>& h, const std::vector<float>& x)
    {
        double sum = 0.0;
        const size_t k = x.size() - 1;
        for (size_t i = 0; i < h.size() && i <= k; ++i)
            sum += static_cast<double>(h[i]) * x[k - i];
        return static_cast<float>(sum);
    }

    std::vector<float> center_, far_, cap_, in_, centerSignal_;
    FiltBiquad eq_[6];
    float p_ = 0.0f, target_ = 0.0f;
    bool twoWay_ = false;
};

TEST_F(CabSim, EqualsTheDirectFormAcrossIrregularBlocksAndACabinetChange)
{
    const float rate = 48000.0f;
    auto sim = simAt(rate);
    DirectSim reference;
    sim->setType(11, 2);
    // The reference takes the first and third arguments; the second stays at 0 in these tests.
    sim->setPosition(0.7f, 0.0f, 0.3f);
    reference.load(*sim, false);
    reference.setPosition(0.7f, 0.3f);
    const auto x = guitar(rate, 12000);
    std::vector<float> y(x.size()), expected(x.size());
    const std::vector<int> blocks = {37, 1, 500, 128, 3, 129, 64};
    size_t done = 0;
    // x.size() stands for "not changed yet", which makes the switch below happen once. The block
    // sizes sum to 862, so after seven rounds it falls at sample 6034, the first block start at or
    // past 6000.
    size_t changedAt = x.size();
    for (size_t b = 0; done < x.size(); ++b) {
        if (done >= 6000 && changedAt == x.size()) {
            changedAt = done;
            // A new cabinet and placement mid-stream: the new responses play
            // on the old histories.
            sim->setType(18, 3);
            sim->setPosition(0.2f, 0.0f, 0.3f);
            // Row 18 uses one table for both difference and cap, so the reference switches to the
            // two-way blend.
            reference.load(*sim, true);
            reference.setPosition(0.2f, 0.3f);
        }
        const auto n = std::min<size_t>(static_cast<size_t>(blocks[b % blocks.size()]), x.size() - done);
        std::vector<float> in(x.begin() + static_cast<long>(done), x.begin() + static_cast<long>(done + n));
        sim->vDSP_Process(in.data(), y.data() + done, static_cast<unsigned>(n));
        for (size_t k = done; k < done + n; ++k)
            expected[k] = reference.tick(x[k]);
        done += n;
    }
    // The placements run as combined responses on the input, so right after
    // a change of cabinet they hear the input through the new center
    // response at once, where the chained form still plays the old center's
    // tail through them: the two differ for one combined length (L + L/4)
    // after the change, and agree everywhere else.
    float before = 0.0f, after = 0.0f;
    for (size_t k = 0; k < x.size(); ++k) {
        const float e = std::fabs(y[k] - expected[k]);
        if (k < changedAt)
            before = std::max(before, e);
        else if (k >= changedAt + 2304 + 576)
            after = std::max(after, e);
    }
    EXPECT_LE(before, 1e-5f);
    EXPECT_LE(after, 1e-5f);
}

TEST_F(CabSim, ResponseLengthsAndScalesByHostRate)
{
    struct Row {
        float rate;
        int firLength, center, diff;
    };
    // The four named rates, then rates whose responses used to stay stale or
    // be cut short: they load whole at a length of their own.
    for (Row row : {Row{44100.0f, 2048, 2048, 512}, Row{48000.0f, 2304, 2229, 557}, Row{88200.0f, 4096, 4096, 1024},
                    Row{96000.0f, 4608, 4458, 1115}, Row{22050.0f, 1024, 1024, 256},
                    Row{32000.0f, 1536, 1486, 372}, Row{192000.0f, 8960, 8916, 2229}}) {
        SCOPED_TRACE(row.rate);
        auto sim = simAt(row.rate);
        sim->setType(1, 1);
        EXPECT_EQ(sim->firLength(), row.firLength);
        ASSERT_EQ(sim->centerCoefficients().size, row.firLength);
        ASSERT_EQ(sim->diffCoefficients().size, row.firLength / 4);
        // A response resampled to a higher rate has more samples and would sum to a larger gain;
        // this factor cancels that.
        const float scale = row.rate == 44100.0f ? 1.0f : 44100.0f / row.rate;
        EXPECT_FLOAT_EQ(sim->scaleFactor(), scale);
        std::vector<float> center(static_cast<size_t>(row.center)), diff(static_cast<size_t>(row.diff));
        Resample().process_endpoint_inclusive(HD_Engl_E212VB_212_SM57_Center_44, center.data(), kCabCenterLength, row.center);
        Resample().process_endpoint_inclusive(HD_Engl_E212VB_212_SM57_Diff_44, diff.data(), kCabDiffLength, row.diff);
        const float* c = sim->centerCoefficients().data;
        // The resampled part must match exactly, and the padding after it must be zero.
        for (int i = 0; i < row.firLength; ++i)
            ASSERT_EQ(c[i], i < row.center ? center[static_cast<size_t>(i)] * scale : 0.0f) << i;
        const float* d = sim->diffCoefficients().data;
        for (int i = 0; i < row.firLength / 4; ++i)
            ASSERT_EQ(d[i], i < row.diff ? diff[static_cast<size_t>(i)] * scale : 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(44100.0f / 48000.0f, 0.91875f);
}

TEST_F(CabSim, UnitRowsPassOneFifthOfTheInput)
{
    auto sim = simAt(44100.0f);
    const auto x = guitar(44100.0f, 3000);
    for (unsigned row : {0u, 20u, 33u}) {
        // No reset is needed between rows: a unit response reads only the current sample, so older
        // input cannot show. The blend position does not matter either, since each placement
        // passes the same signal.
        sim->setType(row, 1);
        const auto y = run(*sim, x);
        for (size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR(y[k], 0.2f * x[k], 1e-7f) << "row " << row << " sample " << k;
    }
}

TEST_F(CabSim, PositionsPickThePlacements)
{
    auto sim = simAt(44100.0f);
    const auto x = guitar(44100.0f, 8000);
    struct Case {
        unsigned row;
        float position;
        const float* expectedFilter; // null: the center alone
    };
    // Position 0 means the cap for row 1 but the center for row 18, whose two-way blend has no cap
    // end.
    for (Case c : {Case{1, 0.0f, HD_Engl_E212VB_212_SM57_Diff_Cap_44}, Case{1, 0.5f, nullptr},
                   Case{1, 1.0f, HD_Engl_E212VB_212_SM57_Diff_44}, Case{18, 0.0f, nullptr},
                   Case{18, 1.0f, HD_LOFI_212_C_SM57_Diff_44}}) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " position " << c.position);
        auto s = simAt(44100.0f);
        s->setType(c.row, 1);
        s->setPosition(c.position, 0.0f, 0.0f);
        // Past the position glide.
        run(*s, std::vector<float>(4000, 0.0f));
        // Clears the signal history before the measured run. The comparison starts at sample 0, so
        // the position must still be at its target after the reset.
        s->reset();
        const auto y = run(*s, x);
        const float* center = s_CabCenterDatabase_O_SM57_44[c.row].response;
        std::vector<double> mid(x.size());
        for (size_t k = 0; k < x.size(); ++k) {
            double sum = 0.0;
            for (size_t i = 0; i < kCabCenterLength && i <= k; ++i)
                sum += static_cast<double>(center[i]) * x[k - i];
            mid[k] = sum;
        }
        float worst = 0.0f;
        for (size_t k = 0; k < x.size(); ++k) {
            double expected = mid[k];
            if (c.expectedFilter != nullptr) {
                expected = 0.0;
                for (size_t i = 0; i < kCabDiffLength && i <= k; ++i)
                    expected += static_cast<double>(c.expectedFilter[i]) * mid[k - i];
            }
            worst = std::max(worst, std::fabs(y[k] - static_cast<float>(0.2 * expected)));
        }
        EXPECT_LE(worst, 1e-5f);
    }
}

TEST_F(CabSim, PositionStepReachesSixtyThreePercentInAboutAHundredSamples)
{
    auto sim = simAt(44100.0f);
    sim->setPosition(1.0f, 0.0f, 0.0f);
    run(*sim, std::vector<float>(100, 0.0f), {100});
    EXPECT_NEAR(sim->smoothedPosition(), 1.0f - std::exp(-1.0f), 0.01f);
    sim->setType(5, 2); // a cabinet change keeps the glide
    // The exact value for a step of 0.01 per sample is 1 - 0.99^100 = 0.6340. The exponential
    // above gives 0.6321, which is why that check has the wider tolerance.
    EXPECT_NEAR(sim->smoothedPosition(), 1.0f - std::pow(0.99f, 100.0f), 1e-5f);
}

TEST_F(CabSim, NamesAndStatus)
{
    auto sim = simAt(32000.0f);
    sim->setType(5, 2);
    EXPECT_STREQ(sim->getName(), "4x12 HD_Archon100");
    EXPECT_TRUE(sim->getCabStatus());
    EXPECT_EQ(sim->firLength(), 1536); // loaded for the rate, not left as it was
    // Microphone 0 selects no data, while row 0 is a real row holding unit impulses. Both report a
    // false status, but their names differ.
    sim->setType(5, 0);
    EXPECT_STREQ(sim->getName(), "No HDEngineCab Data");
    EXPECT_FALSE(sim->getCabStatus());
    sim->setType(0, 1);
    EXPECT_FALSE(sim->getCabStatus());
    EXPECT_STREQ(sim->getName(), "Cab None");
}

TEST_F(CabSim, ResetThenSilenceIsSilentOnEveryPlacement)
{
    // The positions cover both ends, the center and a blend on either side, so that each
    // convolution's history has to be cleared.
    for (float position : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        auto sim = simAt(48000.0f);
        sim->setType(11, 4);
        sim->setPosition(position, 0.0f, 0.6f);
        run(*sim, guitar(48000.0f, 5000));
        sim->reset();
        const auto y = run(*sim, std::vector<float>(3000, 0.0f), {77});
        std::vector<float> room(3000), silence(3000, 0.0f);
        // The room path runs on the same simulator, which has seen only silence since the reset,
        // so a sound here would be left over from the guitar run.
        sim->vDSP_RoomProcess(silence.data(), room.data(), 3000);
        for (size_t k = 0; k < y.size(); ++k) {
            ASSERT_EQ(y[k], 0.0f) << position << " " << k;
            ASSERT_EQ(room[k], 0.0f) << position << " " << k;
        }
    }
}

} // namespace
