"""Magnitude responses of the filters the tone stack runs (the audio-EQ
cookbook designs of FiltBiquad, shelves with slope S = q / 4, and the one-pole
stages of FiltOnePole), and of the passive bass/mid/treble tone stack circuit
that most guitar amplifiers share."""
import numpy as np

RATE = 48000.0
PK, LS, HS, LP, HP = 0, 1, 2, 3, 4
KIND_NAMES = {PK: "kPeaking", LS: "kLowShelf", HS: "kHighShelf", LP: "kLowPass", HP: "kHighPass"}

# The grid every fit is judged on: log-spaced over the guitar's range.
FREQS = np.geomspace(35.0, 12000.0, 90)


def _biquad_db(b, a, freqs, rate=RATE):
    z = np.exp(-1j * 2 * np.pi * freqs / rate)
    num = b[0] + b[1] * z + b[2] * z * z
    den = a[0] + a[1] * z + a[2] * z * z
    return 20 * np.log10(np.abs(num / den))


def biquad_db(kind, gain, freq, q, freqs=FREQS, rate=RATE):
    A = 10 ** (gain / 40.0)
    w0 = 2 * np.pi * min(freq, rate * 0.49) / rate
    cs, sn = np.cos(w0), np.sin(w0)
    if kind == PK:
        al = sn / (2 * q)
        b = [1 + al * A, -2 * cs, 1 - al * A]
        a = [1 + al / A, -2 * cs, 1 - al / A]
    elif kind in (LS, HS):
        S = q / 4.0
        al = sn / 2 * np.sqrt((A + 1 / A) * (1 / S - 1) + 2)
        s2 = 2 * np.sqrt(A) * al
        if kind == LS:
            b = [A * ((A + 1) - (A - 1) * cs + s2), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - s2)]
            a = [(A + 1) + (A - 1) * cs + s2, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - s2]
        else:
            b = [A * ((A + 1) + (A - 1) * cs + s2), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - s2)]
            a = [(A + 1) - (A - 1) * cs + s2, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - s2]
    elif kind == LP:
        al = sn / (2 * q)
        k = 1 - cs
        b = [A * k / 2, A * k, A * k / 2]
        a = [1 + al, -2 * cs, 1 - al]
    elif kind == HP:
        al = sn / (2 * q)
        k = 1 + cs
        b = [A * k / 2, -A * k, A * k / 2]
        a = [1 + al, -2 * cs, 1 - al]
    else:
        raise ValueError(kind)
    return _biquad_db(b, a, freqs, rate)


def onepole_db(kind, cutoff, freqs=FREQS, rate=RATE):
    p = np.exp(-2 * np.pi * cutoff / rate)
    z = np.exp(-1j * 2 * np.pi * freqs / rate)
    if kind == "lp":
        h = (1 - p) / (1 - p * z)
    else:
        h = p * (1 - z) / (1 - p * z)
    return 20 * np.log10(np.abs(h))


def chain_db(filters, freqs=FREQS):
    """filters: iterable of (kind, gain, freq, q)."""
    total = np.zeros_like(freqs)
    for kind, g, f, q in filters:
        total = total + biquad_db(kind, g, f, q, freqs)
    return total


def pot(x, law):
    """Resistance fraction of a pot at rotation x: 'lin', or 'log' (audio
    taper, 15 % of the track at half rotation)."""
    x = np.clip(x, 0.0, 1.0)
    if law == "lin":
        return x
    b = 32.1
    return (b ** x - 1) / (b - 1)


class Circuit:
    """The passive bass/mid/treble stack: input -> C1 -> treble pot top;
    input -> slope resistor R4 -> node X; X -> C2 -> treble pot bottom / bass
    pot; X -> C3 -> mid pot; bass pot (R2) between them; mid pot (R3) to
    ground; output at the treble pot's wiper (R1), unloaded. A fixed mid
    resistor is a mid pot held at full travel."""

    def __init__(self, c1, c2, c3, r1, r2, r3, r4, laws=("log", "lin", "log"), fixed_mid=False):
        self.c = (c1, c2, c3)
        self.r = (r1, r2, r3, r4)
        self.laws = laws  # bass, mid, treble pot laws
        self.fixed_mid = fixed_mid

    def db(self, bass, mid, treble, freqs=FREQS):
        c1, c2, c3 = self.c
        r1, r2, r3, r4 = self.r
        l = pot(bass, self.laws[0])
        m = 1.0 if self.fixed_mid else pot(mid, self.laws[1])
        t = pot(treble, self.laws[2])
        eps = 1.0  # ohms: a pot at its end still has a little resistance
        out = np.empty(len(freqs))
        # Unknown nodes: T (treble top), W (wiper, output), Y (bass top), X, Z (mid top)
        for i, f in enumerate(freqs):
            s = 2j * np.pi * f
            g_c1, g_c2, g_c3 = s * c1, s * c2, s * c3
            g_r4 = 1 / r4
            g_tw = 1 / ((1 - t) * r1 + eps)
            g_wy = 1 / (t * r1 + eps)
            g_yz = 1 / (l * r2 + eps)
            g_z = 1 / (m * r3 + eps)
            Y = np.zeros((5, 5), complex)
            rhs = np.zeros(5, complex)
            T, W, B, X, Z = range(5)

            def link(a, b, g):
                Y[a, a] += g
                Y[b, b] += g
                Y[a, b] -= g
                Y[b, a] -= g

            Y[T, T] += g_c1
            rhs[T] += g_c1
            Y[X, X] += g_r4
            rhs[X] += g_r4
            link(X, B, g_c2)
            link(X, Z, g_c3)
            link(T, W, g_tw)
            link(W, B, g_wy)
            link(B, Z, g_yz)
            Y[Z, Z] += g_z
            v = np.linalg.solve(Y, rhs)
            out[i] = 20 * np.log10(abs(v[W]))
        return out
