/*
 * Gives the network runners an entry point for each kernel and ties it to baseline, AVX2 and
 * AVX-512 versions. A public call goes through a constant Kernel object that holds the three;
 * dense, waveNetLayer and lstmLayer first drop empty work. The baseline versions run the shared
 * loops with four-float registers.
 */
#include "platform/NeuralKernels.h"

#include "platform/NeuralLanes.h"

namespace platform::neural {

using namespace lanes;

namespace {

// Sixteen rows make four registers, taken as two blocks of two rather than three and one.
void denseBaseline(const DenseProduct& p)
{
    denseAll<Float4>(p);
}

template <class Op>
void mapBaseline(float* x, long n)
{
    mapLanes<Float4>(x, n, [](Float4 v) { return Op::apply(v); });
}

// Six rows of two registers of frames, the two registers they multiply and a
// weight fit in sixteen registers.
void layerBaseline(const WaveNetLayer& p) { layerLanes<Float4, 2>(p); }

// Up to eight registers of gate rows are summed at once: 16 hidden units make 64 gate rows, two
// passes of eight registers.
void lstmBaseline(const LstmLayer& p) { lstmLanes<Float4, 8>(p); }

const Kernel<DenseFn> denseKernel{"neural.dense", denseBaseline, avx2Versions.dense, avx512Versions.dense};
const Kernel<MapFn> tanhKernel{"neural.tanh", mapBaseline<TanhOp>, avx2Versions.tanh, avx512Versions.tanh};
const Kernel<MapFn> sigmoidKernel{"neural.sigmoid", mapBaseline<SigmoidOp>, avx2Versions.sigmoid,
                                  avx512Versions.sigmoid};
const Kernel<MapFn> fastTanhKernel{"neural.fasttanh", mapBaseline<FastTanhOp>, avx2Versions.fastTanh,
                                   avx512Versions.fastTanh};
const Kernel<MapFn> hardTanhKernel{"neural.hardtanh", mapBaseline<HardTanhOp>, avx2Versions.hardTanh,
                                   avx512Versions.hardTanh};
const Kernel<MapFn> reluKernel{"neural.relu", mapBaseline<ReluOp>, avx2Versions.relu, avx512Versions.relu};
const Kernel<LayerFn> layerKernel{"neural.wavenet_layer", layerBaseline, avx2Versions.layer, avx512Versions.layer};
const Kernel<LstmFn> lstmKernel{"neural.lstm_layer", lstmBaseline, avx2Versions.lstm, avx512Versions.lstm};

} // namespace

void dense(const DenseProduct& product)
{
    // A product with inner 0 still runs, since its output must be set to the bias, or to 0 without
    // one.
    if (product.rows > 0 && product.columns > 0)
        denseKernel(product);
}

void tanh(float* values, long n) { tanhKernel(values, n); }
void sigmoid(float* values, long n) { sigmoidKernel(values, n); }
void fastTanh(float* values, long n) { fastTanhKernel(values, n); }
void hardTanh(float* values, long n) { hardTanhKernel(values, n); }
void relu(float* values, long n) { reluKernel(values, n); }

long waveNetLayerScratch(long channels, bool gated)
{
    // With 8 channels a gated layer needs 32 * (16 + 8) = 768 floats, an ungated one 512.
    return kMaxTileFrames * ((gated ? 2 : 1) * channels + channels);
}

void waveNetLayer(const WaveNetLayer& layer)
{
    if (layer.frames > 0)
        layerKernel(layer);
}

void lstmLayer(const LstmLayer& layer)
{
    if (layer.columns > 0)
        lstmKernel(layer);
}

} // namespace platform::neural
