#include "Common/shapers/NonLinearRational.h"

#include "Common/shapers/TubeKnee.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

// Every block operation copies the settings and states it uses into locals,
// runs its samples and stores the states back: the output array cannot
// alias a local, so the envelope and the other recursions stay in registers
// from sample to sample instead of going through memory.
//
// The plain knee curve and most staged clippers are separable: only the
// front end (pre gains, envelope, biases) carries state from sample to
// sample. Their block operations run the front end over the block first and
// shape its outputs afterwards a register at a time: shape() takes a float
// or a register of floats, computes every piece of a curve and picks the
// one that applies with pick(), which gives the value that evaluating only
// that piece gives, in every lane.

namespace {

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

using FrontEnd = NonLinearRational::FrontEnd;

// y times the stored phase and both post gains, in that order.
struct Output {
    float phase, postGain, postGainConst;

    explicit Output(const NonLinearRational& s)
        : phase(static_cast<float>(s.phase)), postGain(s.postGain), postGainConst(s.postGainConst)
    {
    }

    template <class T>
    [[gnu::always_inline]] T operator()(T y) const
    {
        return y * phase * postGain * postGainConst;
    }
};

// c ? a : b, as bits, for floats and for the lanes of registers.
using tubeKnee::pick;

// The same steps on a float or on each lane of a register of floats (a GCC
// vector type): its doubles, |x| and a constant.
template <int Bytes>
struct DoubleVector;
template <>
struct DoubleVector<4> {
    using type = double;
};
template <>
struct DoubleVector<16> {
    using type = double __attribute__((vector_size(32)));
};
template <>
struct DoubleVector<32> {
    using type = double __attribute__((vector_size(64)));
};
template <>
struct DoubleVector<64> {
    using type = double __attribute__((vector_size(128)));
};
template <class T>
struct DoublesOf {
    using type = typename DoubleVector<sizeof(T)>::type;
};

template <class T>
[[gnu::always_inline]] inline typename DoublesOf<T>::type widened(T x)
{
    if constexpr (std::is_same_v<T, float>)
        return static_cast<double>(x);
    else
        return __builtin_convertvector(x, typename DoublesOf<T>::type);
}

template <class T>
[[gnu::always_inline]] inline T narrowed(typename DoublesOf<T>::type x)
{
    if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(x);
    else
        return __builtin_convertvector(x, T);
}

template <class T>
[[gnu::always_inline]] inline T magnitude(T x)
{
    if constexpr (std::is_same_v<T, float>)
        return std::fabs(x);
    else
        return reinterpret_cast<T>(reinterpret_cast<lanes::MaskOf<T>>(x) & 0x7fffffff);
}

template <class T>
[[gnu::always_inline]] inline T constant(float x)
{
    if constexpr (std::is_same_v<T, float>)
        return x;
    else
        return lanes::splat<T>(x);
}

// The stored knee curve (the fields tubeKnee::curve reads).
struct Knee {
    float upperKnee, upperNumerator, upperDenominator, upperSlope;
    float lowerKnee, lowerNumerator, lowerDenominator, lowerSlope;

    explicit Knee(const NonLinearRational& s)
        : upperKnee(s.upperKnee), upperNumerator(s.upperNumerator), upperDenominator(s.upperDenominator),
          upperSlope(s.upperSlope), lowerKnee(s.lowerKnee), lowerNumerator(s.lowerNumerator),
          lowerDenominator(s.lowerDenominator), lowerSlope(s.lowerSlope)
    {
    }

    float operator()(float u) const { return tubeKnee::curve(*this, u); }
};

// The overdrive detector and the dynamic clipping that follows it.
struct Detector {
    float upperLimit, lowerLimit;
    float overdriveAttack, overdriveRelease, dynamicClippingAttack, dynamicClippingRelease;
    float overdriveLevel, dynamicClipping;

    explicit Detector(const NonLinearRational& s)
        : upperLimit(s.upperLimit), lowerLimit(s.lowerLimit), overdriveAttack(s.overdriveAttack),
          overdriveRelease(s.overdriveRelease), dynamicClippingAttack(s.dynamicClippingAttack),
          dynamicClippingRelease(s.dynamicClippingRelease), overdriveLevel(s.overdriveLevel),
          dynamicClipping(s.dynamicClipping)
    {
    }

    void operator()(float u)
    {
        float over = 0.0f;
        bool beyond = false;
        if (u > 0.0f && u > upperLimit) {
            over = u - upperLimit;
            beyond = true;
        } else if (u < 0.0f && u < lowerLimit) {
            over = lowerLimit - u;
            beyond = true;
        }
        overdriveLevel += (over - overdriveLevel) * (beyond ? overdriveAttack : overdriveRelease);
        const float target = clamp01(overdriveLevel / 10.0f);
        dynamicClipping += (target - dynamicClipping)
                           * (target > dynamicClipping ? dynamicClippingAttack : dynamicClippingRelease);
        dynamicClipping = clamp01(dynamicClipping);
    }

    void keep(NonLinearRational& s) const
    {
        s.overdriveLevel = overdriveLevel;
        s.dynamicClipping = dynamicClipping;
    }
};

// NonLinearRational::process: the knee curve.
class KneeShaper {
public:
    static constexpr bool kSeparable = true;

    explicit KneeShaper(const NonLinearRational& s) : frontEnd(s.frontEnd()), knee(s), output(s) {}
    void keep(NonLinearRational& s) const { s.envelope = frontEnd.envelope; }

    // tubeKnee::curve and the output gains.
    template <class T>
    [[gnu::always_inline]] T shape(T u) const
    {
        const T du = u - knee.upperKnee;
        const T upper = knee.upperKnee + knee.upperNumerator * du / (du * knee.upperSlope + knee.upperDenominator);
        const T dl = u - knee.lowerKnee;
        const T lower = knee.lowerKnee + knee.lowerNumerator * dl / (knee.lowerDenominator - dl * knee.lowerSlope);
        T y = pick(u < knee.lowerKnee, lower, u);
        y = pick(u > knee.upperKnee, upper, y);
        return output(y);
    }

    // shape() of a register, each bend worked out only where a lane needs
    // it (tubeKnee::curveOfRegister); the lanes are shape()'s.
    template <platform::Isa isa>
    [[gnu::always_inline]] platform::FloatsOf<isa> shapeRegister(platform::FloatsOf<isa> u) const
    {
        return output(tubeKnee::curveOfRegister<isa>(knee, u));
    }

    FrontEnd frontEnd;

private:
    Knee knee;
    Output output;
};

// The largest float not above t and the smallest not below it: for every
// float u, double(u) <= t exactly when u <= floatAtOrBelow(t), double(u) > t
// when u > floatAtOrBelow(t), double(u) >= t when u >= floatAtOrAbove(t) and
// double(u) < t when u < floatAtOrAbove(t).
constexpr float floatAtOrBelow(double t)
{
    const float f = static_cast<float>(t);
    if (static_cast<double>(f) <= t)
        return f;
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(f > 0.0f ? bits - 1u : bits + 1u);
}

constexpr float floatAtOrAbove(double t)
{
    return -floatAtOrBelow(-t);
}

// The curves of the staged clippers.
struct RationalStage {
    float upperLimit, lowerLimit, upperKnee, lowerKnee;
    float upperHeadroom, lowerHeadroom;
    double upperTail, lowerTail; // where the bends give way to the tails
    double tailSlope;
    double inputOffset;          // added to the curve input
    bool feedback;               // the curve input loses 0.2 of the previous output
};

struct PolynomialStage {
    float inputScale;   // the curve reads inputScale times the front end's output
    float middleOffset; // constant of the piece for 0.5 < a <= 1
    float topValue;     // f for a > 1, plus topSlope (a - 1)
    float topSlope;
    float lift;         // adds lift (a - 0.5) for every a > 0.5
};

constexpr RationalStage kFirstStage = {1.0f, -1.0f, 0.6f, -0.6f, 0.39999998f, 0.39999998f, 1.0, -1.0, 0.045, 0.0,
                                       false};
constexpr RationalStage kSecondStage = {0.9f, -1.45f, 0.2f, -0.5f, 0.7f, 0.95000005f, 1.0, -1.6, 0.035, 0.0,
                                        false};
// Algorithm 5 feeds 0.2 of the previous output back into the curve input.
constexpr RationalStage kFirstStageFeedback = {1.0f, -1.0f, 0.6f, -0.6f, 0.39999998f, 0.39999998f, 1.0, -1.0, 0.045,
                                               0.0, true};
constexpr RationalStage kSecondStageFeedback = {0.9f, -1.45f, 0.2f, -0.5f, 0.7f, 0.95000005f, 1.0, -1.6, 0.035,
                                                0.0, true};
// Algorithm 6 moves the upper knee of the second stage up to 0.88 and raises
// the curve input by 0.2.
constexpr RationalStage kSecondStageAlgo6 = {0.9f, -1.45f, 0.88f, -0.5f, 0.01999998f, 0.95000005f, 1.0, -1.6, 0.035,
                                             0.2, false};

constexpr PolynomialStage kThirdStage = {1.0f, 0.9f, 1.0f, 0.0f, 0.0f};
constexpr PolynomialStage kThirdStageAlgo4 = {3.0f, 0.9f, 1.0f, 0.0f, 0.0f};
constexpr PolynomialStage kThirdStageAlgo5 = {1.0f, 0.9f, 1.0f, 0.025f, 0.0f};
constexpr PolynomialStage kThirdStageAlgo7 = {1.0f, 0.8984375f, 0.99902344f, 0.025f, 0.0f};
constexpr PolynomialStage kThirdStageAlgo8 = {1.0f, 0.8984375f, 1.0005859f, 0.0f, 0.2f};

// A rational staged clipper: the stage owns the curve and writes it when the
// shaper starts (the block operation does so on every call, even for no
// samples); the samples then read the same values from S.
template <const RationalStage& S>
class RationalShaper {
public:
    // The feedback stages need each output before the next sample's curve.
    static constexpr bool kSeparable = !S.feedback;

    explicit RationalShaper(NonLinearRational& s) : frontEnd(writeCurve(s).frontEnd()), postGain(s.postGain),
                                                    postGainConst(s.postGainConst), previousOutput(s.previousOutput)
    {
    }

    // One sample of a feedback stage.
    float step(float x)
    {
        const float u = frontEnd(x);
        const float y = curve(static_cast<float>(static_cast<double>(u) - 0.2 * static_cast<double>(previousOutput)));
        previousOutput = y;
        return -y * postGain * postGainConst;
    }

    template <class T>
    [[gnu::always_inline]] T shape(T u) const
    {
        return -curve(u) * postGain * postGainConst;
    }

    // shape() of a register, each piece worked out only where a lane takes
    // it (the tails, in double, are rare): a pick with no lane set leaves
    // every lane as it is, so the lanes are shape()'s.
    template <platform::Isa isa>
    [[gnu::always_inline]] platform::FloatsOf<isa> shapeRegister(platform::FloatsOf<isa> u) const
    {
        return -curveOfRegister<isa>(u) * postGain * postGainConst;
    }

    void keep(NonLinearRational& s) const
    {
        s.envelope = frontEnd.envelope;
        s.previousOutput = previousOutput;
    }

    FrontEnd frontEnd;

private:
    static const NonLinearRational& writeCurve(NonLinearRational& s)
    {
        s.upperLimit = S.upperLimit;
        s.lowerLimit = S.lowerLimit;
        s.upperKnee = S.upperKnee;
        s.lowerKnee = S.lowerKnee;
        s.phase = -1;
        s.upperNumerator = s.upperDenominator = S.upperHeadroom;
        s.lowerNumerator = s.lowerDenominator = S.lowerHeadroom;
        s.upperSlope = s.lowerSlope = 1.0f;
        return s;
    }

    // The bends of tubeKnee with the stage's headrooms and slope 1; beyond
    // the tails the bend goes on with the tail slope, in double.
    template <class T>
    [[gnu::always_inline]] static T curve(T u)
    {
        if constexpr (S.inputOffset != 0.0)
            u = narrowed<T>(widened(u) + S.inputOffset);
        const auto ud = widened(u);
        const T du = u - S.upperKnee;
        const T upper = S.upperKnee + S.upperHeadroom * du / (du * 1.0f + S.upperHeadroom);
        const T dl = u - S.lowerKnee;
        const T lower = S.lowerKnee + S.lowerHeadroom * dl / (S.lowerHeadroom - dl * 1.0f);
        const T upperTail = narrowed<T>(widened(upper) + (ud - S.upperTail) * S.tailSlope);
        const T lowerTail = narrowed<T>(widened(lower) + (ud - S.lowerTail) * S.tailSlope);
        // The tails compare the input as a double with double bounds; for a
        // float input the same comparisons hold against the nearest floats on
        // either side of each bound, and float comparisons vectorise better.
        constexpr float lowerTailBelow = floatAtOrBelow(S.lowerTail), upperTailAbove = floatAtOrAbove(S.upperTail);
        const auto beyondLowerTail = u <= lowerTailBelow; // ud <= lowerTail
        const auto aboveLowerTail = u > lowerTailBelow;   // ud > lowerTail
        const auto beyondUpperTail = u >= upperTailAbove; // ud >= upperTail
        const auto belowUpperTail = u < upperTailAbove;   // ud < upperTail
        // In the order of precedence, lowest first.
        T y = pick(beyondLowerTail, lowerTail, u);
        y = pick(beyondUpperTail, upperTail, y);
        y = pick(aboveLowerTail & (u < S.lowerKnee), lower, y);
        y = pick((u > S.upperKnee) & belowUpperTail, upper, y);
        return y;
    }

    // curve() over a register, as shapeRegister says.
    template <platform::Isa isa>
    [[gnu::always_inline]] static platform::FloatsOf<isa> curveOfRegister(platform::FloatsOf<isa> u)
    {
        using V = platform::FloatsOf<isa>;
        using O = platform::LaneOps<isa>;
        if constexpr (S.inputOffset != 0.0)
            u = narrowed<V>(widened(u) + S.inputOffset);
        // The comparisons and picks in the set's own lane operations: GCC
        // expands a comparison of registers wider than the baseline's lane
        // by lane in a body not built for the set.
        constexpr float lowerTailBelow = floatAtOrBelow(S.lowerTail), upperTailAbove = floatAtOrAbove(S.upperTail);
        const V lowerTailEdge = constant<V>(lowerTailBelow), upperTailEdge = constant<V>(upperTailAbove);
        const V lowerKnee = constant<V>(S.lowerKnee), upperKnee = constant<V>(S.upperKnee);
        const auto beyondLowerTail = O::lessOrEqual(u, lowerTailEdge);
        const auto beyondUpperTail = O::lessOrEqual(upperTailEdge, u);
        const auto onLowerBend = O::less(lowerTailEdge, u) & O::less(u, lowerKnee);
        const auto onUpperBend = O::less(upperKnee, u) & O::less(u, upperTailEdge);
        const auto any = [](const auto& mask) {
            if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(mask)>>)
                return mask != 0;
            else
                return O::any(mask);
        };
        const bool lowerTailTaken = any(beyondLowerTail), upperTailTaken = any(beyondUpperTail);
        const bool lowerBendTaken = any(onLowerBend), upperBendTaken = any(onUpperBend);
        V lower{}, upper{};
        if (lowerTailTaken || lowerBendTaken) {
            const V dl = u - S.lowerKnee;
            lower = S.lowerKnee + S.lowerHeadroom * dl / (S.lowerHeadroom - dl * 1.0f);
        }
        if (upperTailTaken || upperBendTaken) {
            const V du = u - S.upperKnee;
            upper = S.upperKnee + S.upperHeadroom * du / (du * 1.0f + S.upperHeadroom);
        }
        // In the order of precedence, lowest first, as curve() picks.
        V y = u;
        if (lowerTailTaken)
            y = O::pick(beyondLowerTail, narrowed<V>(widened(lower) + (widened(u) - S.lowerTail) * S.tailSlope), y);
        if (upperTailTaken)
            y = O::pick(beyondUpperTail, narrowed<V>(widened(upper) + (widened(u) - S.upperTail) * S.tailSlope), y);
        if (lowerBendTaken)
            y = O::pick(onLowerBend, lower, y);
        if (upperBendTaken)
            y = O::pick(onUpperBend, upper, y);
        return y;
    }

    float postGain, postGainConst;
    float previousOutput;
};

// A polynomial staged clipper: odd, with the stored phase.
template <const PolynomialStage& S>
class PolynomialShaper {
public:
    static constexpr bool kSeparable = true;

    explicit PolynomialShaper(const NonLinearRational& s) : frontEnd(s.frontEnd()), output(s) {}
    void keep(NonLinearRational& s) const { s.envelope = frontEnd.envelope; }

    template <class T>
    [[gnu::always_inline]] T shape(T x) const
    {
        const T u = S.inputScale * x;
        const T a = magnitude(u);
        const T low = (-2.59375f * a + 3.09375f) * a;
        const T b = a - 0.5f;
        const T middle = ((0.3984375f * b - 0.796875f) * b + 0.5f) * b + S.middleOffset;
        T top = constant<T>(S.topValue);
        if constexpr (S.topSlope != 0.0f)
            top = (a - 1.0f) * S.topSlope + S.topValue;
        T f = pick(a <= 0.5f, low, pick(a <= 1.0f, middle, top));
        if constexpr (S.lift != 0.0f)
            f = pick(a > 0.5f, f + (a - 0.5f) * S.lift, f);
        return output(pick(u < 0.0f, -f, f));
    }

    FrontEnd frontEnd;

private:
    Output output;
};

// The shaping half of a separable shaper over x in place, a register of the
// set's width at a time; the last few one by one. The kernels take x as
// restrict: no store to it reaches the shaper, whose settings stay in
// registers.
template <platform::Isa isa, class Shaper>
[[gnu::always_inline]] inline void shapeAll(const Shaper& shaper, float* x, int n)
{
    constexpr int W = platform::lanesOf(isa);
    int i = 0;
    for (; i + W <= n; i += W) {
        const auto u = platform::loadFloats<isa>(x + i);
        if constexpr (requires { shaper.template shapeRegister<isa>(u); })
            platform::storeFloats<isa>(x + i, shaper.template shapeRegister<isa>(u));
        else
            platform::storeFloats<isa>(x + i, shaper.shape(u));
    }
    for (; i < n; ++i)
        x[i] = shaper.shape(x[i]);
}

// Flattened: the lane operations of a wider set inline only into a body
// built for it.
template <class Shaper>
[[gnu::flatten]] void shapeBaseline(const Shaper& shaper, float* __restrict x, int n)
{
    shapeAll<platform::Isa::Baseline>(shaper, x, n);
}

template <class Shaper>
[[gnu::target("avx2"), gnu::flatten]] void shapeAvx2(const Shaper& shaper, float* __restrict x, int n)
{
    shapeAll<platform::Isa::Avx2>(shaper, x, n);
}

template <class Shaper>
[[gnu::target("avx512f"), gnu::flatten]] void shapeAvx512(const Shaper& shaper, float* __restrict x, int n)
{
    shapeAll<platform::Isa::Avx512>(shaper, x, n);
}

template <class Shaper>
const platform::Kernel<void(const Shaper&, float*, int)> shapeKernel{
    "NonLinearRational.shape", shapeBaseline<Shaper>, shapeAvx2<Shaper>, shapeAvx512<Shaper>};

template <class Shaper>
void shapeBlock(const Shaper& shaper, float* x, int n)
{
    shapeKernel<Shaper>(shaper, x, n);
}

// A block through one shaper. A separable one runs its front end over the
// block first, one sample after the other (the envelope is a recursion), and
// then shapes the front end's outputs many at a time; the others shape each
// sample before the next.
template <class Shaper>
void run(NonLinearRational& s, const float* in, float* out, int n)
{
    Shaper shaper(s);
    if constexpr (Shaper::kSeparable) {
        for (int i = 0; i < n; ++i)
            out[i] = shaper.frontEnd(in[i]);
        shapeBlock(shaper, out, n);
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = shaper.step(in[i]);
    }
    shaper.keep(s);
}

// The shaping half alone, over front-end outputs in place.
template <class Shaper>
void shapeOnly(NonLinearRational& s, float* x, int n)
{
    const Shaper shaper(s);
    shapeBlock(shaper, x, n);
}

// The staged clippers by algorithm (3 to 8) and stage (0 to 2), as the block
// operations below run them; a null entry is not separable.
using ShapeOnly = void (*)(NonLinearRational&, float*, int);
constexpr ShapeOnly kStagedShapes[6][3] = {
    {shapeOnly<RationalShaper<kFirstStage>>, shapeOnly<RationalShaper<kSecondStage>>,
     shapeOnly<PolynomialShaper<kThirdStage>>},
    {nullptr, nullptr, shapeOnly<PolynomialShaper<kThirdStageAlgo4>>},
    {nullptr, nullptr, shapeOnly<PolynomialShaper<kThirdStageAlgo5>>},
    {shapeOnly<RationalShaper<kFirstStage>>, shapeOnly<RationalShaper<kSecondStageAlgo6>>,
     shapeOnly<PolynomialShaper<kThirdStageAlgo5>>},
    {shapeOnly<RationalShaper<kFirstStage>>, shapeOnly<RationalShaper<kSecondStage>>,
     shapeOnly<PolynomialShaper<kThirdStageAlgo7>>},
    {shapeOnly<RationalShaper<kFirstStage>>, shapeOnly<RationalShaper<kSecondStage>>,
     shapeOnly<PolynomialShaper<kThirdStageAlgo8>>},
};

ShapeOnly stagedShape(int algorithm, int stage)
{
    if (algorithm < 3 || algorithm > 8 || stage < 0)
        return nullptr;
    return kStagedShapes[algorithm - 3][stage < 2 ? stage : 2];
}

} // namespace

void NonLinearRational::setCurveInfo(float upperLimitValue, float upperKneeValue, float lowerLimitValue,
                                     float lowerKneeValue, float sign)
{
    upperLimit = upperLimitValue;
    upperKnee = upperKneeValue;
    lowerLimit = lowerLimitValue;
    lowerKnee = lowerKneeValue;
    phase = sign >= 0.0f ? 1 : -1;
    upperNumerator = upperDenominator = upperLimit - upperKnee;
    lowerNumerator = lowerDenominator = std::fabs(lowerLimit) - std::fabs(lowerKnee);
    upperSlope = lowerSlope = 1.0f;
}

namespace {

// The preset curves by type: limits, knees and each bend's headroom (rounded,
// so not quite limit minus knee).
struct PresetCurve {
    float upperLimit, lowerLimit, upperKnee, lowerKnee, upperHeadroom, lowerHeadroom;
};
constexpr PresetCurve kPresetCurves[] = {
    {0.5f, -0.5f, 0.2f, -0.2f, 0.3f, 0.3f},
    {0.5f, -0.6f, 0.4f, -0.5f, 0.099999994f, 0.100000024f},
};

} // namespace

void NonLinearRational::setCurveType(int type)
{
    if (type < 0 || type >= static_cast<int>(std::size(kPresetCurves)))
        return;
    const PresetCurve& curve = kPresetCurves[type];
    upperLimit = curve.upperLimit;
    lowerLimit = curve.lowerLimit;
    upperKnee = curve.upperKnee;
    lowerKnee = curve.lowerKnee;
    upperNumerator = upperDenominator = curve.upperHeadroom;
    lowerNumerator = lowerDenominator = curve.lowerHeadroom;
    phase = 1;
    upperSlope = lowerSlope = 1.0f;
}

void NonLinearRational::reset()
{
    envelope = 0.0f;
    overdriveLevel = 0.0f;
    dynamicClipping = 0.0f;
    previousOutput = 0.0f;
}

void NonLinearRational::process(const float* in, float* out, int n)
{
    run<KneeShaper>(*this, in, out, n);
}

void NonLinearRational::process_2nd_order(const float* in, float* out, int n)
{
    FrontEnd frontEnd = this->frontEnd();
    const Output output(*this);
    const float upper = upperLimit, lower = std::fabs(lowerLimit);
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        const float limit = u > 0.0f ? upper : lower;
        out[i] = output(limit * (u + u * std::fabs(u)) / (u * u + 1.0f));
    }
    envelope = frontEnd.envelope;
}

void NonLinearRational::process_with_dynamic_coef(const float* in, float* out, float* detectorOut, int n)
{
    FrontEnd frontEnd = this->frontEnd();
    Detector detector(*this);
    const Output output(*this);
    const float upperKneeValue = upperKnee, lowerKneeValue = lowerKnee;
    const float upperLimitValue = upperLimit, lowerLimitMagnitude = std::fabs(lowerLimit);
    const float upperSlopeValue = upperSlope, lowerSlopeValue = lowerSlope;
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        detector(u);
        detectorOut[i] = detector.overdriveLevel;
        const float g = detector.dynamicClipping;
        const float upper = upperKneeValue - upperKneeValue * g;
        const float lower = lowerKneeValue - g * lowerKneeValue;
        float y = u;
        if (u > upper) {
            const float h = upperLimitValue - upper;
            const float d = u - upper;
            y = upper + d * h / (d * upperSlopeValue + h);
        } else if (u < lower) {
            const float h = lowerLimitMagnitude - std::fabs(lower);
            const float d = u - lower;
            y = lower + d * h / (h - d * lowerSlopeValue);
        }
        out[i] = output(y);
    }
    envelope = frontEnd.envelope;
    detector.keep(*this);
}

void NonLinearRational::process_with_overdrive_detector(const float* in, float* out, float* detectorOut, int n)
{
    FrontEnd frontEnd = this->frontEnd();
    Detector detector(*this);
    const Knee knee(*this);
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const float u = frontEnd(in[i]);
        detector(u);
        detectorOut[i] = detector.overdriveLevel;
        out[i] = output(knee(u));
    }
    envelope = frontEnd.envelope;
    detector.keep(*this);
}

void NonLinearRational::process_with_control_signal(const float* in, float* out, const float* control, int n)
{
    const Output output(*this);
    const float pre = preGain, preConst = preGainConst;
    const float attack = dynamicClippingAttack, release = dynamicClippingRelease;
    const float upperLimitValue = upperLimit, upperKneeValue = upperKnee, upperSlopeValue = upperSlope;
    const float lower = std::min(std::max(lowerKnee, lowerLimit), 0.0f);
    const float lowerHeadroom = std::fabs(lowerLimit) - std::fabs(lower);
    const float lowerSlopeValue = lowerSlope;
    float clipping = dynamicClipping;
    for (int i = 0; i < n; ++i) {
        const float c = clamp01(control[i]);
        const float v = in[i] * pre * preConst;
        clipping += (c - clipping) * (c > clipping ? attack : release);
        clipping = clamp01(clipping);
        const float g = clipping;
        const float limit = upperLimitValue - 0.75f * g * upperLimitValue;
        float upper = upperKneeValue - 0.99f * g * upperKneeValue;
        upper = std::min(std::max(upper, 0.0f), limit);
        float y = v;
        if (v > upper) {
            const float h = limit - upper;
            const float d = v - upper;
            y = upper + h * d / (d * upperSlopeValue + h);
        } else if (v < lower) {
            const float d = v - lower;
            y = lower + d * lowerHeadroom / (lowerHeadroom - d * lowerSlopeValue);
        }
        out[i] = output(y);
    }
    dynamicClipping = clipping;
}

void NonLinearRational::process_tessar_ds_1st_stage_algo3(const float* in, float* out, int n)
{
    run<RationalShaper<kFirstStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo3(const float* in, float* out, int n)
{
    run<RationalShaper<kSecondStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo3(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo4(const float* in, float* out, int n)
{
    // An asymmetric tube polynomial of 3u, evaluated in double.
    FrontEnd frontEnd = this->frontEnd();
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const double w = 3.0f * frontEnd(in[i]);
        double y;
        if (w >= -2.5 && w <= 1.0) {
            y = 0.7137 * w + 0.1038 * w * w + 0.1392;
        } else if (w > 1.0 && w <= 1.1667) {
            const double e = w - 1.0;
            y = 0.9213 * e - 6.5592 * e * e + 15.54 * e * e * e + 0.9567;
        } else if (w >= -2.6667 && w < -2.5) {
            const double e = w + 2.5;
            y = 0.1947 * e + 2.516 * e * e + 8.089 * e * e * e - 1.0;
        } else if (w > 1.1667) {
            y = (w - 1.1667) * 0.03 + 1.0;
        } else {
            y = (w + 2.6667) * 0.03 - 1.0;
        }
        out[i] = output(static_cast<float>(y));
    }
    envelope = frontEnd.envelope;
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo4(const float* in, float* out, int n)
{
    FrontEnd frontEnd = this->frontEnd();
    const Output output(*this);
    for (int i = 0; i < n; ++i) {
        const float w = 3.0f * frontEnd(in[i]);
        const float a = std::fabs(w);
        float f;
        if (a <= 0.5f) {
            f = ((3.2734375f * a - 5.3046875f) * a + 3.48046875f) * a;
        } else if (a <= 1.5f) {
            const float b = a - 0.5f;
            f = ((0.08203125f * b - 0.390625f) * b + 0.634f) * b + 0.824f;
        } else {
            f = 0.1f * a + 1.0f;
        }
        out[i] = output(w < 0.0f ? -f : f);
    }
    envelope = frontEnd.envelope;
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo4(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStageAlgo4>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo5(const float* in, float* out, int n)
{
    run<RationalShaper<kFirstStageFeedback>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo5(const float* in, float* out, int n)
{
    run<RationalShaper<kSecondStageFeedback>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo5(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStageAlgo5>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo6(const float* in, float* out, int n)
{
    run<RationalShaper<kFirstStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo6(const float* in, float* out, int n)
{
    run<RationalShaper<kSecondStageAlgo6>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo6(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStageAlgo5>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo7(const float* in, float* out, int n)
{
    run<RationalShaper<kFirstStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo7(const float* in, float* out, int n)
{
    run<RationalShaper<kSecondStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo7(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStageAlgo7>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_1st_stage_algo8(const float* in, float* out, int n)
{
    run<RationalShaper<kFirstStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_2nd_stage_algo8(const float* in, float* out, int n)
{
    run<RationalShaper<kSecondStage>>(*this, in, out, n);
}

void NonLinearRational::process_tessar_ds_3rd_stage_algo8(const float* in, float* out, int n)
{
    run<PolynomialShaper<kThirdStageAlgo8>>(*this, in, out, n);
}

void NonLinearRational::shapeKnee(float* x, int n)
{
    shapeOnly<KneeShaper>(*this, x, n);
}

bool NonLinearRational::stagedIsSeparable(int algorithm, int stage)
{
    return stagedShape(algorithm, stage) != nullptr;
}

void NonLinearRational::shapeStaged(int algorithm, int stage, float* x, int n)
{
    if (const ShapeOnly shape = stagedShape(algorithm, stage))
        shape(*this, x, n);
}
