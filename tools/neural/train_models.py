"""Trains the small neural amp models that ship in resources/nam_models/.

No model is given with the system, so this script authors them: one model of
every architecture the ".qvnam" runners take, each trained to follow the same
target, which the repository renders itself (bench/render/
NeuralTargetRender.cpp: the synthetic guitar phrase through the classic
preamp and tone stack at their default settings, 48 kHz). Everything is
deterministic (fixed seed), so running it again writes the same files.

Training is the closed-form kind: the linear model is a least-squares fit;
the networks draw their inner weights at random (ConvNet's batch
normalisation takes the running statistics of its own pre-activations on the
training phrase, as training would) and fit their linear head by ridge
regression on the features the network computes. That keeps the script to
numpy and seconds, and the models follow the target well enough to sound
like a preamp; they are test and demonstration models, not products.

It writes, into resources/nam_models/:
  - <name>.qvnam: the maker's format, one per architecture (CatLSTM and
    CatWaveNet included);
  - linear.nam, wavenet.nam and lstm.nam: the open format's files, laid out
    as its public trainer writes them (version 0.5.4, the training rate in
    "sample_rate"; the WaveNet's head weights scaled up by 1 / head_scale and
    the head scale appended to its weight list), for the open-format host;
  - reference/input.txt and reference/<name>.txt (<file>.txt for the open
    format's files): a short input and each model's output, computed by
    forward.py in double precision from the weights as written (single
    precision), after the settling the open format's loader does;
    tests/neural/ReferenceModelsTest.cpp runs the C++ loaders on them.

Usage: python3 tools/neural/train_models.py [path/to/neural_target_render]
(default build/bench/neural_target_render; build it first).
"""

import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import forward  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "resources", "nam_models")
SEED = 20261217
TRAIN_FRAMES = 96000
REFERENCE_FRAMES = 6000
VERSION = "0.5.2"


def read_float_wav(path):
    """Both channels of a 32-bit float WAV file."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    pos, channels, samples = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt, channels = struct.unpack("<HH", body[:4])
            assert fmt == 3, "not a float WAV file"
        elif tag == b"data":
            samples = np.frombuffer(body, dtype="<f4")
        pos += 8 + size + (size & 1)
    return samples.reshape(-1, channels).T.astype(np.float64)


def render_target(program):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "target.wav")
        subprocess.run([program, path], check=True)
        dry, wet = read_float_wav(path)
    return dry, wet


def as_float32(values):
    return np.asarray(values, dtype=np.float32).astype(np.float64)


def ridge(features, target, strength=1e-6):
    """Least squares with a small ridge: weights w with features.T @ w ~ target."""
    f = features
    gram = f @ f.T
    gram += strength * np.trace(gram) / len(gram) * np.eye(len(gram))
    return np.linalg.solve(gram, f @ target)


def fit_error(model, x, y):
    """Error-to-signal ratio of a model's output on the training phrase (the
    fade-in left out)."""
    out = forward.run(model, x)
    skip = 5000
    return float(np.sum((out[skip:] - y[skip:]) ** 2) / np.sum(y[skip:] ** 2))


def model_file(architecture, config, weights, loudness):
    return {
        "version": VERSION,
        "architecture": architecture,
        "config": config,
        "weights": [float(v) for v in as_float32(weights)],
        "metadata": {"loudness": loudness, "generator": "tools/neural/train_models.py"},
    }


def train_linear(x, y):
    rf = 128
    columns = np.stack([forward.delayed(x[None, :], m)[0] for m in range(rf)] + [np.ones_like(x)])
    w = ridge(columns, y)
    return "Linear", {"receptive_field": rf, "bias": True}, w


def train_convnet(rng, x, y, channels, dilations, batchnorm, activation):
    weights = []
    s = x[None, :]
    for i, d in enumerate(dilations):
        inputs = 1 if i == 0 else channels
        # Near-identity paths through the current tap, so the input's shape
        # reaches the head through every block, with mild mixing around it.
        taps = rng.normal(0.0, 0.3 / np.sqrt(2 * inputs), (channels, inputs, 2))
        if i == 0:
            taps[:, 0, 1] += rng.uniform(0.5, 2.0, channels)
        else:
            taps[:, :, 1] += np.eye(channels)
        weights += list(taps.ravel())
        tap_list = as_float32(taps).transpose(2, 0, 1)
        if batchnorm:
            z = forward.dilated_conv(tap_list, None, s, d)
            mean, var = z.mean(axis=1), z.var(axis=1)
            scale, shift = rng.uniform(0.5, 1.5, channels), rng.normal(0.0, 0.3, channels)
            eps = 1e-5
            weights += list(mean) + list(var) + list(scale) + list(shift) + [eps]
            m, v, sc, sh, e = (as_float32(a) for a in (mean, var, scale, shift, [eps]))
            k = sc / np.sqrt(e[0] + v)
            z = z * k[:, None] + (sh - k * m)[:, None]
        else:
            bias = rng.normal(0.0, 0.1, channels)
            weights += list(bias)
            z = forward.dilated_conv(tap_list, as_float32(bias), s, d)
        s = forward.activation(activation, z)
    features = np.vstack([s, np.ones_like(x)])
    head = ridge(features, y)
    weights += list(head)
    config = {"channels": channels, "dilations": dilations, "batchnorm": batchnorm, "activation": activation}
    return "ConvNet", config, weights


def lstm_weights(rng, layers, inputs, hidden):
    weights = []
    for l in range(layers):
        size = inputs if l == 0 else hidden
        weights += list(rng.normal(0.0, 1.0 / np.sqrt(size + hidden), 4 * hidden * (size + hidden)))
        bias = rng.normal(0.0, 0.1, 4 * hidden)
        bias[hidden:2 * hidden] += 1.0  # forget gates start open
        weights += list(bias)
        weights += [0.0] * (2 * hidden)  # initial hidden and cell states
    return weights


def train_lstm(rng, x, y, architecture, layers, hidden, parametric):
    inputs = 1 + len(parametric or {})
    weights = lstm_weights(rng, layers, inputs, hidden)
    config = {"num_layers": layers, "input_size": inputs, "hidden_size": hidden}
    if architecture == "CatLSTM":
        config["parametric"] = parametric
    frames = 48000
    placeholder = as_float32(weights + [0.0] * (hidden + 1))
    states, _, _ = forward.lstm_states(config, placeholder, x[:frames], parametric)
    features = np.vstack([states.T, np.ones(frames)])
    head = ridge(features, y[:frames])
    return architecture, config, weights + list(head)


def wavenet_config(channels, dilations, gated_first):
    def layer(head_size, gated, activation):
        return {"input_size": 1, "condition_size": 1, "head_size": head_size, "channels": channels,
                "kernel_size": 3, "dilations": dilations, "activation": activation, "gated": gated,
                "head_bias": False}
    return {"layers": [layer(channels, gated_first, "Tanh"), layer(1, False, "Fasttanh")],
            "head": None, "head_scale": 1.0}


def train_wavenet(rng, x, y, architecture, channels, dilations, parametric=None):
    config = wavenet_config(channels, dilations, gated_first=True)
    if architecture == "CatWaveNet":
        config["parametric"] = parametric
    weights = []
    for i, a in enumerate(config["layers"]):
        out = 2 * channels if a["gated"] else channels
        for j, _ in enumerate(a["dilations"]):
            inputs = 1 if (i == 0 and j == 0) else channels
            weights += list(rng.normal(0.0, 1.0 / np.sqrt(3 * inputs), out * inputs * 3))
            weights += list(rng.normal(0.0, 0.1, out))
            weights += list(rng.normal(0.0, 0.5 / np.sqrt(channels), channels * channels))
    skip, _, _ = forward.wavenet_skip(config, as_float32(weights + [0.0] * channels), x)
    head = ridge(skip, y)
    return architecture, config, weights + list(head)


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bench", "neural_target_render")
    dry, wet = render_target(program)
    x, y = dry[:TRAIN_FRAMES], wet[:TRAIN_FRAMES]
    rng = np.random.default_rng(SEED)
    loudness = float(10.0 * np.log10(np.mean(wet ** 2)))

    trained = {
        "linear": train_linear(x, y),
        "convnet": train_convnet(rng, x, y, 8, [1, 2, 4, 8, 16, 32, 64, 128], True, "Tanh"),
        "convnet-relu": train_convnet(rng, x, y, 6, [1, 3, 9, 27], False, "ReLU"),
        "lstm": train_lstm(rng, x, y, "LSTM", 1, 16, None),
        "catlstm": train_lstm(rng, x, y, "CatLSTM", 2, 8, {"gain": 0.5, "tone": 0.5}),
        "wavenet": train_wavenet(rng, x, y, "WaveNet", 8, [1, 2, 4, 8, 16, 32, 64]),
        "catwavenet": train_wavenet(rng, x, y, "CatWaveNet", 4, [1, 4, 16, 64], {"gain": 0.5, "tone": 0.5}),
    }

    os.makedirs(os.path.join(OUT, "reference"), exist_ok=True)
    reference_input = as_float32(dry[:REFERENCE_FRAMES])
    with open(os.path.join(OUT, "reference", "input.txt"), "w") as f:
        f.write("".join("%.9g\n" % v for v in reference_input))
    for name, (architecture, config, weights) in trained.items():
        model = model_file(architecture, config, weights, loudness)
        print("%-13s %-10s %6d weights, error-to-signal %.4f" %
              (name, architecture, len(model["weights"]), fit_error(model, x, y)))
        with open(os.path.join(OUT, name + ".qvnam"), "w") as f:
            json.dump(model, f)
        out = forward.run(model, reference_input)
        with open(os.path.join(OUT, "reference", name + ".txt"), "w") as f:
            f.write("".join("%.9g\n" % v for v in out))

    write_open_models(trained, loudness, reference_input)


# The public WaveNet's head scale; a power of two, so that the scaled head
# weights are exact in single precision.
OPEN_HEAD_SCALE = 0.25


def write_open_models(trained, loudness, reference_input):
    """The open format's files: the linear, WaveNet and LSTM fits in the
    public layout, with the rate they were trained at."""
    for name in ("linear", "wavenet", "lstm"):
        architecture, config, weights = trained[name]
        config = dict(config)
        weights = list(as_float32(weights))
        if architecture == "WaveNet":
            channels = int(config["layers"][0]["channels"])
            head = [v / OPEN_HEAD_SCALE for v in weights[-channels:]]
            weights = weights[:-channels] + head + [OPEN_HEAD_SCALE]
            config["head_scale"] = OPEN_HEAD_SCALE
        model = model_file(architecture, config, weights, loudness)
        model["version"] = "0.5.4"
        model["sample_rate"] = 48000
        with open(os.path.join(OUT, name + ".nam"), "w") as f:
            json.dump(model, f)
        out = forward.run_open(model, reference_input)
        with open(os.path.join(OUT, "reference", name + ".nam.txt"), "w") as f:
            f.write("".join("%.9g\n" % v for v in out))


if __name__ == "__main__":
    main()
