"""expand_route reads back what route_icao writes: for planned routes, the same
en-route points (from the fix where the SID ends to the one where the STAR
begins) and the same flown distance, to the metre."""
import contextlib
import io
import itertools
import os
import sqlite3
import sys

import pytest

import core_calc

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import gen_navdb  # noqa: E402
from bench_planning import busiest_pairs  # noqa: E402  the pairs make bench plans


def enroute_section(record):
    """(name, lat, lon) from the last SID point to the point before the STAR's own
    run (approach left out), and the flown km of the legs between them."""
    w, p = record["detailed_waypoints"], record["procedures"]
    start = 0
    while start < len(w) and w[start]["airway"] == p["sid"]:
        start += 1
    start = max(start - 1, 0)
    end = len(w)
    iap = p["iap"]
    while end > start and iap != "N/A" and (w[end - 1]["airway"] or "").split(".")[0] == iap:
        end -= 1
    while end > start and w[end - 1]["airway"] == p["star"]:
        end -= 1
    points = [(x["name"], x["lat"], x["lon"]) for x in w[start:end]]
    km = sum(leg["distance_nm"] for leg in record["legs"][start:max(end - 1, start)]) * 1.852
    return points, km


def planned(dep, arr):
    with contextlib.redirect_stdout(io.StringIO()):
        result = core_calc.plan_for_api(dep, arr)
    return result.get("plan") if result else None


def round_trip(dep, arr):
    """None when there is no plan, else a description of what differs (empty: nothing)."""
    plan = planned(dep, arr)
    if plan is None:
        return None
    text = core_calc.route_icao(plan)
    expanded = core_calc.expand_route(text, dep, arr)
    want, want_km = enroute_section(plan)
    got, got_km = enroute_section(expanded)
    faults = []
    if expanded["errors"]:
        faults.append(f"errors {expanded['errors']}")
    if got != want:
        faults.append(f"points {got} != {want}")
    if abs(got_km - want_km) > 0.001:
        faults.append(f"flown {got_km} km != {want_km} km")
    return [f"{dep}-{arr} {text!r}: " + "; ".join(faults)] if faults else []


def load(path, capsys=None):
    core_calc.DB_PATH = str(path)
    with contextlib.redirect_stdout(io.StringIO()):
        core_calc.GLOBAL_NETWORK = core_calc.init_network()


def airports(path):
    with sqlite3.connect(path) as conn:
        return [r[0] for r in conn.execute(
            "SELECT DISTINCT airport_identifier FROM tbl_sids ORDER BY 1")]


@pytest.fixture(scope="module")
def demo_sample(tmp_path_factory):
    path = tmp_path_factory.mktemp("roundtrip") / "demo.db"
    summary = gen_navdb.generate(str(path), "demo")
    return path, tuple(summary["demo_pair"])


def test_planned_routes_read_back(demo_sample):
    path, demo_pair = demo_sample
    load(path)
    pairs = [demo_pair] + busiest_pairs(str(path), 4)
    faults, routed = [], 0
    for dep, arr in pairs:
        result = round_trip(dep, arr)
        if result is not None:
            routed += 1
            faults += result
    assert routed >= 3
    assert faults == []


@pytest.mark.slow
def test_many_planned_routes_read_back(demo_sample, tmp_path):
    """Every pair of the demo sample's airports, and make bench's pairs of the world sample."""
    path, _ = demo_sample
    load(path)
    faults, routed = [], 0
    for dep, arr in itertools.permutations(airports(path), 2):
        result = round_trip(dep, arr)
        if result is not None:
            routed += 1
            faults += result
    world = tmp_path / "world.db"
    gen_navdb.generate(str(world), "world")
    load(world)
    for dep, arr in busiest_pairs(str(world), 40):
        result = round_trip(dep, arr)
        if result is not None:
            routed += 1
            faults += result
    assert routed >= 500
    assert faults == []
