"""expand_route on the world-size sample: a planned route's Item 15 string of 40
tokens, read back along the network (the call as a host makes it, record
conversion included)."""
import contextlib
import io
import statistics
import time

import core_calc
from bench_planning import busiest_pairs

TARGET_MS = 1.0
TOKENS = 40
CALLS = 300


def long_route(db_path):
    """(dep, arr, text) of a plan of make bench's pairs, cut to TOKENS tokens at a fix
    (so every airway keeps its exit); the longest when none reaches TOKENS."""
    best = None
    for dep, arr in busiest_pairs(db_path, 30, min_km=3000, max_km=20000):
        with contextlib.redirect_stdout(io.StringIO()):
            result = core_calc.plan_for_api(dep, arr)
        plan = result.get("plan") if result else None
        if not plan:
            continue
        tokens = core_calc.route_icao(plan).split()
        if best is None or len(tokens) > len(best[2]):
            best = (dep, arr, tokens)
        if len(tokens) >= TOKENS + 1:
            break
    dep, arr, tokens = best
    # Item 15 alternates airway and fix after the SID and its fix: an even cut ends on a fix.
    cut = tokens[:TOKENS] if len(tokens) > TOKENS else tokens
    return dep, arr, " ".join(cut)


def main(db_path):
    core_calc.DB_PATH = db_path
    with contextlib.redirect_stdout(io.StringIO()):
        core_calc.GLOBAL_NETWORK = core_calc.init_network()
    dep, arr, text = long_route(db_path)
    start = time.perf_counter()
    first = core_calc.expand_route(text, dep, arr)
    first_ms = (time.perf_counter() - start) * 1000
    times = []
    for _ in range(CALLS):
        start = time.perf_counter()
        record = core_calc.expand_route(text, dep, arr)
        times.append(time.perf_counter() - start)
    median_ms = statistics.median(times) * 1000
    tokens = len(text.split())
    print(f"{dep}->{arr}, {tokens} tokens, {len(record['detailed_waypoints'])} waypoints, "
          f"errors {[e['code'] for e in record['errors']]}")
    print(f"first call (builds the network's route index once): {first_ms:.1f} ms")
    print(f"expand_route of {tokens} tokens: median {median_ms:.3f} ms over {CALLS} calls, "
          f"p90 {sorted(times)[int(CALLS * 0.9)] * 1000:.3f} ms "
          f"(target {TARGET_MS:.0f} ms): {'met' if median_ms < TARGET_MS else 'MISSED'}")
    assert first["detailed_waypoints"] == record["detailed_waypoints"]
