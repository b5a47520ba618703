#!/usr/bin/env python3
"""Route strings on the real data: the Item 15 strings of plans between 20 airport
pairs, and three strings typed by hand, each expanded back along the network.

    python tools/real_routes.py data/real.db     (the database make demo-real imports)

Prints each string with its errors and, for the planned ones, whether the
expansion flies the same en-route points as the plan (from the fix where the
departure ends to the one where the arrival begins) and the same distance.
Exits 1 when a string does not expand cleanly.
"""
import contextlib
import io
import os
import sys

import core_calc

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from test_route_roundtrip import enroute_section  # noqa: E402

PAIRS = [
    ("EDDF", "LEMD"), ("EGLL", "LFPG"), ("KJFK", "KBOS"), ("EHAM", "LIRF"), ("LFPG", "EDDM"),
    ("EGLL", "EIDW"), ("LEBL", "LFMN"), ("EDDM", "LOWW"), ("LSZH", "EGKK"), ("EKCH", "ESSA"),
    ("KLAX", "KSFO"), ("KORD", "KATL"), ("KDFW", "KDEN"), ("KSEA", "KPDX"), ("CYYZ", "KORD"),
    ("RJTT", "RJBB"), ("YSSY", "YMML"), ("LPPT", "LEMD"), ("VHHH", "RCTP"), ("SBGR", "SBGL"),
]
# Typed by hand: a DCT leg and a latitude/longitude point in each.
TYPED = [
    ("N0450F350 RID Y163 HERBI DCT OLBEN UN869 TBO", "EDDF", "LEMD"),
    ("M078F290 BIG UT420 DIMAL DCT 4900N00200E DCT KOPOR", "EGLL", "LFPG"),
    ("N0250A090 DUNBO V475 ORW DCT 42N071W DCT MILIS", "KJFK", "KBOS"),
]


def planned(dep, arr):
    with contextlib.redirect_stdout(io.StringIO()):
        result = core_calc.plan_for_api(dep, arr)
    return result.get("plan") if result else None


def show(text, dep, arr, record, extra=""):
    errors = [f"{e['code']} at {e['token']}" for e in record["errors"]]
    print(f"{dep}-{arr}: {text}")
    print(f"    {len(record['detailed_waypoints'])} waypoints, "
          f"{record['flown_distance_km']:.1f} km flown{extra}; errors: {errors or 'none'}")
    return not record["errors"]


def main(db_path):
    core_calc.DB_PATH = db_path
    with contextlib.redirect_stdout(io.StringIO()):
        core_calc.GLOBAL_NETWORK = core_calc.init_network()
    clean, planned_count = 0, 0
    for dep, arr in PAIRS:
        plan = planned(dep, arr)
        if plan is None:
            print(f"{dep}-{arr}: no plan")
            continue
        planned_count += 1
        text = core_calc.route_icao(plan)
        record = core_calc.expand_route(text, dep, arr)
        want, want_km = enroute_section(plan)
        got, got_km = enroute_section(record)
        same = want == got and abs(want_km - got_km) <= 0.001
        ok = show(text, dep, arr, record, f", same points and distance as the plan: {same}")
        clean += ok and same
    typed_clean = 0
    for text, dep, arr in TYPED:
        typed_clean += show(text, dep, arr, core_calc.expand_route(text, dep, arr))
    print(f"planned: {clean} of {planned_count} expand cleanly and match; "
          f"typed: {typed_clean} of {len(TYPED)} expand cleanly")
    return 0 if clean == planned_count == len(PAIRS) and typed_clean == len(TYPED) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "data/real.db"))
