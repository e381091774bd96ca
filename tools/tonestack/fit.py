"""Fits the tone stack's filter topology to a circuit's response: a voicing
to the response with every knob at its reference, and per knob the band
slots (and level) to the change the knob makes at each breakpoint."""
import numpy as np
from scipy.optimize import least_squares

from response import FREQS, HS, LS, PK, chain_db

# Where each kind may sit: shelves stay on their own side of the band, so a
# fit never turns a shelf into a flat gain.
F_BOUNDS = {PK: (30.0, 9000.0), LS: (30.0, 1500.0), HS: (200.0, 12000.0)}
Q_BOUNDS = {PK: (0.2, 4.0), LS: (0.5, 6.0), HS: (0.5, 6.0)}


def _heuristic(target, kind):
    if kind == LS:
        return [float(target[0]), np.log10(200.0), 2.5]
    if kind == HS:
        return [float(target[-1]), np.log10(1500.0), 2.5]
    i = int(np.argmax(np.abs(target - np.median(target))))
    return [float(target[i] - np.median(target)), np.log10(FREQS[i]), 0.8]


def _unpack(p, kinds):
    return [(k, p[3 * i], 10 ** p[3 * i + 1], p[3 * i + 2]) for i, k in enumerate(kinds)]


def fit_filters(target, kinds, level=False, prev=None, gain_limit=24.0, reg=0.3, restarts=0):
    """Least-squares fit of a chain of filters (and a flat level when asked)
    to a target response in dB. prev pulls frequencies and q towards a
    neighbouring solution so that knob curves stay smooth."""
    n = 3 * len(kinds)
    lo, hi = [], []
    for k in kinds:
        lo += [-gain_limit, np.log10(F_BOUNDS[k][0]), Q_BOUNDS[k][0]]
        hi += [gain_limit, np.log10(F_BOUNDS[k][1]), Q_BOUNDS[k][1]]
    if level:
        lo.append(-gain_limit)
        hi.append(gain_limit)
    lo, hi = np.array(lo), np.array(hi)

    def residual(p):
        r = chain_db(_unpack(p, kinds)) + (p[n] if level else 0.0) - target
        if prev is not None:
            d = []
            for i in range(len(kinds)):
                d += [reg * (p[3 * i + 1] - prev[3 * i + 1]) * 4, reg * (p[3 * i + 2] - prev[3 * i + 2])]
            r = np.concatenate([r, d])
        return r

    starts = []
    if prev is not None:
        starts.append(np.array(prev, float))
    h = sum((_heuristic(target, k) for k in kinds), [])
    if level:
        h.append(0.0)
    starts.append(np.array(h, float))
    rng = np.random.default_rng(7)  # fixed: the table must regenerate identically
    for _ in range(restarts):
        starts.append(rng.uniform(lo, hi) * 0.5 + np.array(h) * 0.5)
    best = None
    for s in starts:
        s = np.clip(s, lo + 1e-6, hi - 1e-6)
        res = least_squares(residual, s, bounds=(lo, hi), max_nfev=4000)
        if best is None or res.cost < best.cost:
            best = res
    return best.x


def rms(a, b):
    return float(np.sqrt(np.mean((np.asarray(a) - np.asarray(b)) ** 2)))


def rounded_filters(p, kinds):
    out = []
    for k, g, f, q in _unpack(p, kinds):
        out.append((k, round(float(g), 2), float(round_freq(f)), round(float(q), 2)))
    return out


def round_freq(f):
    if f >= 1000:
        return round(f / 10) * 10
    return round(f)


def fit_voicing(target, kinds):
    p = fit_filters(target, kinds, gain_limit=15.0, restarts=12)
    filters = rounded_filters(p, kinds)
    return filters, rms(chain_db(filters), target)


def fit_band(targets, kinds, start=0.5, with_level=True):
    """targets: {position: target dB}. Returns {position: (filters, level)}
    fitted outward from the reference position start, each fit starting from
    its neighbour's; and the worst rms error."""
    positions = sorted(targets)
    upper = [p for p in positions if p >= start]
    lower = [p for p in reversed(positions) if p < start]
    sol = {}
    worst = 0.0
    for side in (upper, lower):
        prev = None
        for p in side:
            x = fit_filters(targets[p], kinds, level=with_level, prev=prev)
            filters = rounded_filters(x, kinds)
            level = round(float(x[-1]), 2) if with_level else 0.0
            sol[p] = (filters, level)
            worst = max(worst, rms(chain_db(filters) + level, targets[p]))
            prev = x
    return sol, worst
