"""Forward pass of the ".qvnam" network runners in numpy, written from their
design (linear, ConvNet, LSTM/CatLSTM, WaveNet/CatWaveNet), in double
precision. It is the reference the C++ runners are checked against
(tests/neural/ReferenceModelsTest.cpp): the runner on a model file must give
these outputs within 1e-5 of the reference's peak.

Usage as a module: run(model, x) with the model file's JSON object and a 1-D
input signal; returns the output of one continuous run from construction
(fade-ins included), with no named parameters sent but the host's two.
run_open(model, x) does the same for a file of the open format (".nam"),
whose loader hands a network over only after running it over silence.
"""

import numpy as np

# The "Fasttanh" constants, each the single-precision number nearest to its
# decimal.
_FA, _FB, _FC, _FD, _FE = (float(np.float32(v)) for v in
                           (2.45550752, 0.821226656, 0.893229842, 2.44506645, 0.814642727))


def activation(name, x):
    if name == "Tanh":
        return np.tanh(x)
    if name == "Hardtanh":
        return np.clip(x, -1.0, 1.0)
    if name == "ReLU":
        return np.where(x > 0.0, x, 0.0)
    if name == "Sigmoid":
        return 1.0 / (np.exp(-x) + 1.0)
    if name == "Fasttanh":
        ax = np.abs(x)
        x2 = x * x
        num = x * ((ax * _FB + _FC) * x2 + (ax * _FA + _FA))
        den = np.abs(x * _FE * ax + x) * (x2 + _FD) + _FD
        return num / den
    raise ValueError("unknown activation " + name)


def sigmoid(x):
    return 1.0 / (np.exp(-x) + 1.0)


def fade(y, position, length):
    """Multiplies the first samples by max(0, position / length) while
    position < length, position rising by one per sample."""
    y = y.copy()
    for t in range(len(y)):
        if position >= length:
            break
        y[t] *= max(0.0, position / length)
        position += 1
    return y


def delayed(x, d):
    """x (channels x T) d frames back, zeros before the start."""
    if d == 0:
        return x
    out = np.zeros_like(x)
    out[:, d:] = x[:, :-d] if d < x.shape[1] else 0.0
    return out


class Weights:
    def __init__(self, values):
        self.values = np.asarray(values, dtype=np.float64)
        self.position = 0

    def take(self, n):
        if self.position + n > len(self.values):
            raise ValueError("weight list too short")
        out = self.values[self.position:self.position + n]
        self.position += n
        return out


def conv_taps(w, out_ch, in_ch, k):
    """Weights for each output, each input, each tap -> taps[k] (out x in)."""
    return w.take(out_ch * in_ch * k).reshape(out_ch, in_ch, k).transpose(2, 0, 1)


def dilated_conv(taps, bias, x, d):
    """y(t) = sum_k taps[k] x(t - d (K - 1 - k)) + bias."""
    K = taps.shape[0]
    y = np.zeros((taps.shape[1], x.shape[1]))
    for k in range(K):
        y += taps[k] @ delayed(x, d * (K - 1 - k))
    if bias is not None:
        y += bias[:, None]
    return y


def linear(config, weights, x):
    rf = int(config["receptive_field"])
    w = np.asarray(weights, dtype=np.float64)
    bias = w[rf] if config["bias"] else 0.0
    y = np.full(len(x), bias)
    for m in range(rf):
        y += w[m] * delayed(x[None, :], m)[0]
    return y


def convnet(config, weights, x):
    C = int(config["channels"])
    dilations = [int(d) for d in config["dilations"]]
    batchnorm = bool(config["batchnorm"])
    act = config["activation"]
    w = Weights(weights)
    s = x[None, :]
    for i, d in enumerate(dilations):
        taps = conv_taps(w, C, 1 if i == 0 else C, 2)
        bias = None if batchnorm else w.take(C)
        y = dilated_conv(taps, bias, s, d)
        if batchnorm:
            mean, var, weight, b = w.take(C), w.take(C), w.take(C), w.take(C)
            eps = w.take(1)[0]
            scale = weight / np.sqrt(eps + var)
            y = y * scale[:, None] + (b - scale * mean)[:, None]
        s = activation(act, y)
    head = w.take(C)
    head_bias = w.take(1)[0]
    if w.position != len(w.values):
        raise ValueError("Didn't touch all the params when initializing wavenet")
    return fade(head_bias + head @ s, -(1 + sum(dilations)), 100)


def lstm_states(config, weights, x, params=None):
    """Hidden states of the last cell for every sample, and the head."""
    L, I, H = int(config["num_layers"]), int(config["input_size"]), int(config["hidden_size"])
    names = sorted(params.keys()) if params else []
    w = Weights(weights)
    cells = []
    for l in range(L):
        inputs = I if l == 0 else H
        W = w.take(4 * H * (inputs + H)).reshape(4 * H, inputs + H)
        b = w.take(4 * H)
        h = w.take(H).copy()
        c = w.take(H).copy()
        cells.append([W, b, h, c])
    head = w.take(H)
    head_bias = w.take(1)[0]
    extra = np.zeros(len(names))
    states = np.zeros((len(x), H))
    for t, sample in enumerate(x):
        v = np.concatenate(([sample], extra))
        for cell in cells:
            W, b, h, c = cell
            g = W @ np.concatenate((v, h)) + b
            c = sigmoid(g[H:2 * H]) * c + sigmoid(g[:H]) * np.tanh(g[2 * H:3 * H])
            h = sigmoid(g[3 * H:]) * np.tanh(c)
            cell[2], cell[3] = h, c
            v = h
        states[t] = v if cells else 0.0
    return states, head, head_bias


def lstm(config, weights, x, params=None):
    if int(config["num_layers"]) == 0:
        return np.array(x, dtype=np.float64)
    states, head, head_bias = lstm_states(config, weights, x, params)
    return head_bias + states @ head


def wavenet_skip(config, weights, x):
    """The total skip sum (C x T), the head weights and the receptive field."""
    layers = config["layers"]
    w = Weights(weights)
    arrays = []
    for i, a in enumerate(layers):
        C, K, gated = int(a["channels"]), int(a["kernel_size"]), bool(a["gated"])
        out = 2 * C if gated else C
        built = []
        for j, d in enumerate(a["dilations"]):
            inputs = 1 if (i == 0 and j == 0) else C
            taps = conv_taps(w, out, inputs, K)
            bias = w.take(out)
            mixer = w.take(C * C).reshape(C, C)
            built.append((int(d), taps, bias, mixer))
        arrays.append((a, built))
    head = w.take(int(layers[0]["channels"]))
    if w.position != len(w.values):
        raise ValueError("Parameter mismatch")
    rf = 1
    signal = np.asarray(x, dtype=np.float64)[None, :]
    previous_skip = None
    for i, (a, built) in enumerate(arrays):
        C, K = int(a["channels"]), int(a["kernel_size"])
        skip = np.zeros((C, signal.shape[1]))
        h = signal
        for d, taps, bias, mixer in built:
            rf += d * (K - 1)
            z = dilated_conv(taps, bias, h, d)
            if a["gated"]:
                z = np.tanh(z[:C]) * sigmoid(z[C:])
            else:
                z = activation(a["activation"], z)
            skip += z[:C]
            h = mixer @ z[:C] + h  # a one-row input broadcasts over the rows
        if previous_skip is not None:
            skip += previous_skip
        previous_skip = skip
        signal = h
    return previous_skip, head, rf


def wavenet(config, weights, x):
    skip, head, rf = wavenet_skip(config, weights, x)
    y = head @ skip
    y = np.where(np.isnan(y), 0.0, y)
    return fade(y, -rf, 4000)


def run(model, x):
    arch = model["architecture"]
    config = model["config"]
    weights = model["weights"]
    x = np.asarray(x, dtype=np.float64)
    if arch == "Linear":
        return linear(config, weights, x)
    if arch == "ConvNet":
        return convnet(config, weights, x)
    if arch == "LSTM":
        return lstm(config, weights, x)
    if arch == "CatLSTM":
        return lstm(config, weights, x, config.get("parametric") or {})
    if arch in ("WaveNet", "CatWaveNet"):
        return wavenet(config, weights, x)
    raise ValueError("Unrecognized architecture")


# The silence an open-format LSTM is run over before it plays: half a second
# at 48 kHz.
LSTM_SETTLE_FRAMES = 24000


def settle_frames(model):
    """Samples of silence the open-format loader runs a new network over: its
    receptive field and any fade-in."""
    arch, config = model["architecture"], model["config"]
    if arch == "Linear":
        return int(config["receptive_field"])
    if arch == "ConvNet":
        return 1 + sum(int(d) for d in config["dilations"]) + 100
    if arch == "LSTM":
        return LSTM_SETTLE_FRAMES
    if arch == "WaveNet":
        rf = 1 + sum(int(d) * (int(a["kernel_size"]) - 1) for a in config["layers"] for d in a["dilations"])
        return rf + 4000
    raise ValueError("Unrecognized architecture")


def run_open(model, x):
    """An open-format file's network on x, after it settled: a WaveNet's
    weight list ends with its head scale, which scales the output."""
    weights, scale = list(model["weights"]), 1.0
    if model["architecture"] == "WaveNet":
        weights, scale = weights[:-1], weights[-1]
    plain = dict(model, weights=weights)
    settle = settle_frames(plain)
    x = np.concatenate([np.zeros(settle), np.asarray(x, dtype=np.float64)])
    return run(plain, x)[settle:] * scale
