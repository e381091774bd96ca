#!/usr/bin/python3
"""Generates the tone-stack grids of the eight Vantor amplifiers.

Writes src/fxlib/Vantor/src/tonestack/ToneStackTables.cpp. Each amplifier has
nine arrays (gain, frequency and Q of a low shelf, a peaking filter and a high
shelf) over a 5 x 5 x 5 grid of bass, middle and treble knob positions
{0, 0.25, 0.5, 0.75, 1}, bass varying slowest. Only a few grid rows are known
(all amplifiers at the centre, the first amplifier also at both ends of the
diagonal); the rest is synthesised:

- Every value is the centre value plus a smooth deviation that is a sum of
  one quadratic per knob, d = knob - 0.5: sum_a w_a (A d_a + B d_a^2), the
  weights w saying how much each knob moves that setting (the bass knob
  mostly the low shelf, the middle knob the peak, the treble knob the high
  shelf). Gains deviate in dB, frequencies and Q in their logarithm.
- For the first amplifier A and B follow from its three known diagonal rows,
  so the grid passes through all three.
- The other amplifiers take the first amplifier's deviation, compressed
  towards the stated bounds: a deviation D on a side with room R to the
  bound becomes R tanh(D / R), which keeps small deviations as they are,
  never reaches the bound and stays smooth through the centre, where the
  known row is met exactly.
- Known rows are written exactly as documented.

Run from anywhere: /usr/bin/python3 tools/vantor/tonestack_grids.py
"""
import os
import numpy as np

AXIS = [0.0, 0.25, 0.5, 0.75, 1.0]
FIELDS = ['gainLS', 'fcLS', 'qLS', 'gainPK', 'fcPK', 'qPK', 'gainHS', 'fcHS', 'qHS']
LOG = {'fcLS', 'qLS', 'fcPK', 'qPK', 'fcHS', 'qHS'}
BOUNDS = {
    'fcLS': (20.0, 200.0), 'fcPK': (200.0, 1000.0), 'fcHS': (600.0, 5572.0),
    'qLS': (0.12, 0.85), 'qPK': (0.1, 1.34), 'qHS': (0.2, 2.0),
    'gainLS': (-20.5, -2.8), 'gainPK': (-20.8, -0.4), 'gainHS': (-23.8, 2.4),
}
# How much the bass, middle and treble knobs move each setting.
WEIGHTS = {
    'gainLS': (0.75, 0.15, 0.10), 'fcLS': (0.60, 0.25, 0.15), 'qLS': (0.60, 0.20, 0.20),
    'gainPK': (0.15, 0.70, 0.15), 'fcPK': (0.20, 0.60, 0.20), 'qPK': (0.20, 0.60, 0.20),
    'gainHS': (0.10, 0.15, 0.75), 'fcHS': (0.15, 0.25, 0.60), 'qHS': (0.20, 0.20, 0.60),
}
# (suffix, table name, known rows {(b, m, t): 'gainLS fcLS qLS gainPK fcPK qPK gainHS fcHS qHS'})
AMPS = [
    ('EVH_5150III', 'EVH_5150III_Table', {
        (0, 0, 0): '-19.44 74.67 0.6547 -16.30 1000 0.1 -20.19 3103 0.666',
        (2, 2, 2): '-10.89 39.58 0.4022 -12.75 523.4 0.3213 -5.95 2445 0.509',
        (4, 4, 4): '-9.147 48.41 0.4068 -12.20 367.2 0.3139 -0.2619 774.4 0.5899'}),
    ('RECTIFIER', 'Rectifier_Table', {
        (2, 2, 2): '-18.05 106.6 0.2784 -9.509 444.3 0.4529 -8.708 601.0 0.4797'}),
    ('SLO100', 'SLO100_Table', {
        (2, 2, 2): '-8.059 34.17 0.4251 -10.96 536.2 0.3449 -4.923 2314 0.5219'}),
    ('MARK_IV', 'Mark_IV_Table', {
        (2, 2, 2): '-9.435 191.3 0.3242 -18.02 501.8 0.3170 -9.914 1180 0.3285'}),
    ('ORANGE_ROCKVERB', 'Orange_rockverb_Table', {
        (2, 2, 2): '-18.05 50.00 0.4297 -7.574 391.7 0.3592 -5.099 600.0 0.5665'}),
    ('PRS_ARCHON', 'PRS_Archon_Table', {
        (2, 2, 2): '-10.84 36.62 0.4092 -11.75 516.5 0.3313 -5.490 2321 0.5202'}),
    ('VH4', 'VH4_Table', {
        (2, 2, 2): '-17.39 38.21 0.3886 -11.61 599.9 0.2980 -6.897 2765 0.5209'}),
    ('SWITCHBLADE', 'SwitchBlade_Table', {
        (2, 2, 2): '-10.32 190.8 0.3365 -18.01 507.2 0.3162 -10.25 1067 0.3174'}),
]


def index(b, m, t):
    return (b * 5 + m) * 5 + t


def to_domain(field, v):
    return np.log(v) if field in LOG else v


def from_domain(field, u):
    return np.exp(u) if field in LOG else u


def deviation_shape(field, low, centre, high):
    """The deviation over the grid through the three diagonal values."""
    u0, uc, u1 = (to_domain(field, v) for v in (low, centre, high))
    a_sum = u1 - u0
    b_sum = 2.0 * (u0 + u1 - 2.0 * uc)
    d = np.array(AXIS) - 0.5
    grid = np.zeros(125)
    for b in range(5):
        for m in range(5):
            for t in range(5):
                grid[index(b, m, t)] = sum(w * (a_sum * dk + b_sum * dk * dk)
                                           for w, dk in zip(WEIGHTS[field], (d[b], d[m], d[t])))
    return grid


def compressed(field, centre, shape):
    """The deviation bent towards the bounds so every value stays inside."""
    lo, hi = (to_domain(field, v) for v in BOUNDS[field])
    uc = to_domain(field, centre)
    out = np.zeros_like(shape)
    for i, d in enumerate(shape):
        room = hi - uc if d > 0 else uc - lo
        out[i] = room * np.tanh(d / room) if room > 0 else 0.0
    return out


def main():
    known = {name: {k: v.split() for k, v in rows.items()} for _, name, rows in AMPS}
    evh = known['EVH_5150III_Table']
    shapes = {}
    for f, field in enumerate(FIELDS):
        low, centre, high = (float(evh[k][f]) for k in ((0, 0, 0), (2, 2, 2), (4, 4, 4)))
        shapes[field] = deviation_shape(field, low, centre, high)

    arrays = []
    tables = []
    summary = []
    # A grid that comes out the same as an earlier one is written once and
    # shared by both tables.
    written = {}
    for suffix, name, rows in AMPS:
        used = []
        centre_row = known[name][(2, 2, 2)]
        for f, field in enumerate(FIELDS):
            centre = float(centre_row[f])
            deviation = shapes[field] if suffix == 'EVH_5150III' else compressed(field, centre, shapes[field])
            values = from_domain(field, to_domain(field, centre) + deviation)
            lo, hi = BOUNDS[field]
            values = np.clip(values, lo, hi)  # only rounding can reach past a bound
            texts = ['%.7g' % v for v in values]
            for k, row in known[name].items():
                texts[index(*k)] = row[f]
            texts = [t if ('.' in t or 'e' in t) else t + '.0' for t in texts]
            lines = []
            for i in range(0, 125, 10):
                lines.append('    ' + ', '.join(t + 'f' for t in texts[i:i + 10]) + ',')
            body = '\n'.join(lines)
            if body not in written:
                written[body] = '%s_%s' % (field, suffix)
                arrays.append('constexpr float %s[125] = {\n%s\n};' % (written[body], body))
            used.append(written[body])
            summary.append('%-16s %-7s %9.4g .. %-9.4g' % (suffix, field, values.min(), values.max()))
        tables.append('''const ToneStackTable %s = {
    5, 5, 5,
    kAxis, kAxis, kAxis,
    %s, %s, %s,
    %s, %s, %s,
    %s, %s, %s,
};''' % ((name,) + tuple(used)))

    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    path = os.path.normpath(os.path.join(root, 'src/fxlib/Vantor/src/tonestack/ToneStackTables.cpp'))
    with open(path, 'w') as out:
        out.write('''// Generated by tools/vantor/tonestack_grids.py from the documented grid rows
// and bounds of the eight Vantor tone stacks; do not edit by hand.
// Element (b * 5 + m) * 5 + t holds bass point b, middle point m, treble point t.
#include "Vantor/src/tonestack/ToneStackRuntime.h"

namespace {

constexpr float kAxis[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

%s

} // namespace

%s
''' % ('\n\n'.join(arrays), '\n\n'.join(tables)))
    print('\n'.join(summary))
    print('wrote', path)


if __name__ == '__main__':
    main()
