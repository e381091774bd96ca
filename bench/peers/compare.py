#!/usr/bin/env python3
"""The benchmark table beside the open-source LV2 peers (scripts/bench --peers).

Each round times, family by family on one pinned core, the family's peers
(bench/peers/peers.txt, through lumora_peer_bench), its benchmarks
(fxlib_bench), then its peers again. A round's ratio is a key's figure over
the mean of its family's first peer just before and just after it, so that
the machine's drift over the round falls on both alike (on shared machines
it moves by a fifth within seconds). The table shows each figure's median
over the rounds and the median of the rounds' ratios, per channel (a mono
peer against half a stereo key's work). Peers that are not installed, or a
machine without the timer, skip with a message and the keys run alone.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_families(path):
    families = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith('#'):
                continue
            family = families.setdefault(words[1], {'peers': [], 'keys': []})
            if words[0] == 'peer':
                family['peers'].append({'channels': words[2], 'uri': words[3]})
            elif words[0] == 'keys':
                family['keys'].extend(words[2:])
    return families


def short_name(uri):
    return uri.split('#', 1)[0].rstrip('/').rsplit('/', 1)[-1].strip('_') or uri


def pinned(core, command):
    return ['taskset', '-c', str(core)] + command


def time_peer(timer, uri, core, seconds):
    run = subprocess.run(pinned(core, [timer, uri, str(seconds)]), capture_output=True, text=True)
    for word in run.stdout.split():
        if word.startswith('rtf='):
            return float(word[4:])
    return None


def time_keys(bench, keys, core, min_time):
    pattern = '^(' + '|'.join(k.replace('.', '\\.') for k in keys) + ')$'
    run = subprocess.run(pinned(core, [bench, '--benchmark_filter=' + pattern, '--benchmark_min_time=' + str(min_time),
                                       '--benchmark_format=json']), capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit('scripts/bench --peers: fxlib_bench failed:\n' + run.stderr)
    report = json.loads(run.stdout)
    figures = {b['name']: b['rtf'] for b in report['benchmarks'] if 'rtf' in b}
    return figures, report.get('context', {}).get('isa', '?')


def main():
    parser = argparse.ArgumentParser(prog='scripts/bench --peers')
    parser.add_argument('--families', default='', help='comma-separated families (default: all)')
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--core', type=int, default=os.cpu_count() - 1)
    parser.add_argument('--seconds', type=float, default=2.0, help="each peer's audio per round")
    parser.add_argument('--min-time', type=float, default=0.5, help="each key's time per round")
    parser.add_argument('--build', default=os.path.join(ROOT, 'build'))
    args = parser.parse_args()

    families = read_families(os.path.join(ROOT, 'bench', 'peers', 'peers.txt'))
    if args.families:
        wanted = args.families.split(',')
        unknown = [f for f in wanted if f not in families]
        if unknown:
            sys.exit('scripts/bench --peers: no family ' + ', '.join(unknown))
        families = {f: families[f] for f in wanted}
    bench = os.path.join(args.build, 'bench', 'fxlib_bench')
    timer = os.path.join(args.build, 'bench', 'lumora_peer_bench')
    if not os.access(timer, os.X_OK):
        print('scripts/bench --peers: no peer timer (build/bench/lumora_peer_bench needs liblilv-dev); '
              'the keys run alone', file=sys.stderr)
        timer = None
    elif timer:
        for name, family in families.items():
            for peer in family['peers']:
                if time_peer(timer, peer['uri'], args.core, 0.05) is None:
                    print('scripts/bench --peers: peer not installed, skipped: ' + peer['uri'], file=sys.stderr)
                    peer['missing'] = True
            family['peers'] = [p for p in family['peers'] if not p.get('missing')]

    load_before = os.getloadavg()
    key_runs = {k: [] for family in families.values() for k in family['keys']}
    # Each round's ratio of a key to its family's first peer, against the
    # mean of that peer's figures just before and just after the family's
    # keys, so that the machine's drift over the round falls on both alike.
    ratio_runs = {k: [] for k in key_runs}
    isa = '?'
    for r in range(args.rounds):
        for family in families.values():
            peers = family['peers'] if timer else []

            def peers_round():
                figures = []
                for peer in peers:
                    rtf = time_peer(timer, peer['uri'], args.core, args.seconds)
                    if rtf is not None:
                        peer.setdefault('runs', []).append(rtf)
                    figures.append(rtf)
                return figures

            before = peers_round()
            figures, isa = time_keys(bench, family['keys'], args.core, args.min_time)
            after = peers_round()
            for k, rtf in figures.items():
                key_runs[k].append(rtf)
                if peers and before[0] is not None and after[0] is not None:
                    ratio_runs[k].append(rtf / (0.5 * (before[0] + after[0])))
    load_after = os.getloadavg()

    print(f'Real-time factor, stereo, 48 kHz, 128-sample blocks; isa: {isa}; core {args.core}; '
          f'{args.rounds} rounds, each family\'s keys between two runs of its peers; medians, the ratio the '
          f'median of the rounds\' ratios; load {load_before[0]:.1f} to {load_after[0]:.1f}')
    print('| Family | Benchmark | rtf | Peer | Peer rtf | Ratio | Other peers |')
    print('|---|---|---|---|---|---|---|')
    rows = []
    for name, family in families.items():
        peers = [p for p in family['peers'] if p.get('runs')]
        for p in peers:
            p['rtf'] = statistics.median(p['runs'])
        for k in family['keys']:
            runs = key_runs.get(k)
            if not runs:
                continue
            rtf = statistics.median(runs)
            row = {'family': name, 'benchmark': k, 'rtf': rtf, 'isa': isa}
            cells = [name, '`' + k + '`', f'{rtf:.0f}', '', '', '', '']
            if peers and ratio_runs[k]:
                first = peers[0]
                # Per channel: a mono peer's figure is for one channel.
                per_channel = 2.0 if first['channels'] == 'mono' else 1.0
                ratio = statistics.median(ratio_runs[k]) * per_channel
                row.update(peer=first['uri'], peer_rtf=first['rtf'], peer_channels=first['channels'], ratio=ratio)
                cells[3:6] = [short_name(first['uri']) + (' (mono)' if per_channel == 2.0 else ''),
                              f"{first['rtf']:.0f}", f'{ratio:.2f}x']
                cells[6] = ', '.join(f"{short_name(p['uri'])} {p['rtf']:.0f}" for p in peers[1:])
            rows.append(row)
            print('| ' + ' | '.join(cells) + ' |')
    with open(os.path.join(args.build, 'bench-peers.json'), 'w') as f:
        json.dump({'isa': isa, 'core': args.core, 'rounds': args.rounds, 'load': [load_before[0], load_after[0]],
                   'rows': rows}, f, indent=1)


if __name__ == '__main__':
    main()
