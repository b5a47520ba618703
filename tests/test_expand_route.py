"""expand_route: route strings typed by users, read against a small network."""
import json

import pytest

import core_calc
from navdb import NavDb

# Airways around 50N 10E:
#   A1  P1 - P2 - P3 - P4 along 50N, both ways
#   B2  Q1 - P3 - Q3 along 12E, crossing A1 at P3
#   C3  R1 -> R2 -> R3 along 48N, one way eastwards ("F")
AIRWAYS = {
    "A1": [("P1", 50.0, 10.0), ("P2", 50.0, 11.0), ("P3", 50.0, 12.0), ("P4", 50.0, 13.0)],
    "B2": [("Q1", 49.0, 12.0), ("P3", 50.0, 12.0), ("Q3", 51.0, 12.0)],
    "C3": [("R1", 48.0, 10.0), ("R2", 48.0, 11.0, 20, "F"), ("R3", 48.0, 12.0, 30, "F")],
}
# Points off the airways: DUPE twice, on two continents; TWIN twice, close together.
WAYPOINTS = [
    ("DUPE", 50.5, 10.5, "FIX", "ED"),
    ("DUPE", -30.0, 150.0, "FIX", "YM"),
    ("TWIN", 50.2, 11.0, "FIX", "ED"),
    ("TWIN", 50.3, 11.2, "FIX", "ED"),
    ("P1", 50.0, 10.0, "VOR", "ED"),
]


def leg(table_airport, proc, seq, wp, lat, lon, trans="ALL"):
    return (table_airport, proc, trans, seq, wp, lat, lon)


@pytest.fixture
def fixture_db(tmp_path):
    path = tmp_path / "routes.db"
    db = NavDb(path)
    for uid, (route, points) in enumerate(AIRWAYS.items()):
        db.airway(route, uid, points)
    db.insert("waypoints", *WAYPOINTS)
    db.insert("airports", ("DEPA", 49.9, 9.8), ("ARRB", 50.3, 13.5))
    db.insert("tbl_sids", leg("DEPA", "DEP1A", 10, "D1", 49.95, 9.9),
              leg("DEPA", "DEP1A", 20, "P1", 50.0, 10.0))
    db.insert("tbl_stars", leg("ARRB", "ARR1B", 10, "P4", 50.0, 13.0),
              leg("ARRB", "ARR1B", 20, "A2", 50.1, 13.2),
              leg("ARRB", "ARR1B", 30, "A3", 50.2, 13.4))
    db.close()
    core_calc.DB_PATH = str(path)
    return path


@pytest.fixture
def network(fixture_db, capsys):
    core_calc.GLOBAL_NETWORK = core_calc.init_network()
    capsys.readouterr()


def names(record):
    return [w["name"] for w in record["detailed_waypoints"]]


def codes(record):
    return [e["code"] for e in record["errors"]]


# (text, dep, arr, waypoint names, error codes)
CASES = [
    # procedures, airways and the airports at the ends
    ("DEP1A P1 A1 P4 ARR1B", "DEPA", "ARRB", ["D1", "P1", "P2", "P3", "P4", "A2", "A3"], []),
    ("DEPA DEP1A P1 A1 P4 ARR1B ARRB", None, None,
     ["D1", "P1", "P2", "P3", "P4", "A2", "A3"], []),
    ("dep1a p1 a1 p4 arr1b", "depa", "arrb", ["D1", "P1", "P2", "P3", "P4", "A2", "A3"], []),
    # an airway flown both ways, and partly
    ("P4 A1 P2", None, None, ["P4", "P3", "P2"], []),
    # airway to airway at their crossing
    ("P1 A1 B2 Q3", None, None, ["P1", "P2", "P3", "Q3"], []),
    ("Q1 B2 A1 P4", None, None, ["Q1", "P3", "P4"], []),
    # a one-way airway: its way, and flown backwards (reported, still drawn)
    ("R1 C3 R3", None, None, ["R1", "R2", "R3"], []),
    ("R3 C3 R1", None, None, ["R3", "R2", "R1"], ["airway_direction"]),
    # every point notation, and DCT legs
    ("P1 DCT 50N011E DCT 5030N01030E DCT 503000N0110000E", None, None,
     ["P1", "50N011E", "5030N01030E", "503000N0110000E"], []),
    ("P1 50N011E P2", None, None, ["P1", "50N011E", "P2"], []),
    # the same name on two continents: the one near the point before
    ("P2 DCT DUPE", None, None, ["P2", "DUPE"], []),
    ("DCT DUPE", "DEPA", None, ["DUPE"], []),
    # two candidates near enough to doubt: the nearer one, reported
    ("P2 DCT TWIN", None, None, ["P2", "TWIN"], ["ambiguous_point"]),
    # speed/level groups
    ("N0450F350 P1 A1 P3/M082F370 DCT P4", None, None, ["P1", "P2", "P3", "P4"], []),
    ("N045F350 P1 A1 P2", None, None, ["P1", "P2"], ["bad_speed_level"]),
    ("P1 A1 P2/N0450X350 DCT P4", None, None, ["P1", "P2", "P4"], ["bad_speed_level"]),
    # fatal errors keep what came before
    ("P1 A1 P4 DCT NOWHERE DCT P1", None, None, ["P1", "P2", "P3", "P4"], ["unknown_point"]),
    ("P1 XY99 P4", None, None, ["P1"], ["unknown_airway"]),
    ("P1 A1 Q3", None, None, ["P1"], ["point_not_on_airway"]),
    ("P1 B2 Q3", None, None, ["P1"], ["point_not_on_airway"]),
    ("P1 A1", None, None, ["P1"], ["point_not_on_airway"]),
    ("P1 A1 DCT P4", None, None, ["P1"], ["point_not_on_airway"]),
    ("P1 A1 C3 R3", None, None, ["P1"], ["point_not_on_airway"]),
    ("XYZ1A P1 A1 P4", "DEPA", None, [], ["unknown_procedure"]),
    ("P1 A1 P4 NOPE2B", None, "ARRB", ["P1", "P2", "P3", "P4"], ["unknown_procedure"]),
    ("DEP1A P1 A1 P4 ARR1B", None, None, [], ["unknown_procedure"]),
]


@pytest.mark.parametrize("text,dep,arr,expected,errors", CASES)
def test_route_strings(network, text, dep, arr, expected, errors):
    record = core_calc.expand_route(text, dep, arr)
    assert names(record) == expected
    assert codes(record) == errors
    fatal = [e for e in record["errors"] if e["fatal"]]
    assert record["success"] == (not fatal)
    for e in record["errors"]:
        assert text.upper().split()[e["index"]] == e["token"]
        assert e["token"] in e["message"]
    assert json.loads(json.dumps(record)) == record


def test_record_is_shaped_like_the_planners(network):
    record = core_calc.expand_route("N0450F350 DEP1A P1 A1 P4 ARR1B", "DEPA", "ARRB")
    assert list(record)[:10] == ["success", "message", "origin", "destination", "dep_runway",
                                 "arr_runway", "distance_km", "route_string",
                                 "detailed_waypoints", "procedures"]
    assert record["route_string"] == "DEPA DEP1A P1 A1 P4 ARR1B ARRB"
    assert record["procedures"] == {"sid": "DEP1A", "star": "ARR1B", "iap": "N/A",
                                    "iap_trans": None}
    assert [w["airway"] for w in record["detailed_waypoints"]] == [
        "DEP1A", "DEP1A", "A1", "A1", "A1", "ARR1B", "ARR1B"]
    assert [w["seqno"] for w in record["detailed_waypoints"]][2:5] == ["20", "30", "40"]
    legs = record["legs"]
    assert len(legs) == 6 and all(leg["level"] is None for leg in legs)
    assert record["flown_distance_km"] == pytest.approx(sum(l["distance_nm"] for l in legs) * 1.852)
    assert record["flown_distance_nm"] == pytest.approx(record["flown_distance_km"] / 1.852)
    assert record["distance_km"] == int(record["flown_distance_km"])
    assert record["speed_levels"] == [{"text": "N0450F350", "at": None, "index": 0, "speed": 450,
                                       "speed_unit": "knots", "level": 350,
                                       "level_unit": "flight_level"}]


def test_speed_level_changes_name_their_point(network):
    record = core_calc.expand_route("K0830S1130 P1 A1 P2/M082F370 DCT P4/N0450A090")
    groups = [(g["text"], g["at"], g["speed_unit"], g["level_unit"]) for g in record["speed_levels"]]
    assert groups == [("K0830S1130", None, "km_h", "metric_level_tens_m"),
                      ("M082F370", "P2", "mach_hundredths", "flight_level"),
                      ("N0450A090", "P4", "knots", "altitude_hundreds_ft")]


def test_point_positions(network):
    record = core_calc.expand_route("46N078W DCT 4620S07805E DCT 462013N0780512W P2 DCT DUPE")
    at = [(w["lat"], w["lon"]) for w in record["detailed_waypoints"]]
    assert at[:3] == [(46.0, -78.0), (pytest.approx(-(46 + 20 / 60)), pytest.approx(78 + 5 / 60)),
                      (pytest.approx(46 + 20 / 60 + 13 / 3600), pytest.approx(-(78 + 5 / 60 + 12 / 3600)))]
    assert at[-1] == (50.5, 10.5)  # DUPE near P2, not the one off Australia


def test_ambiguous_point_lists_the_candidates(network):
    error = core_calc.expand_route("P2 DCT TWIN")["errors"][0]
    assert error["code"] == "ambiguous_point" and not error["fatal"]
    kept, other = error["candidates"]
    assert (kept["lat"], kept["lon"]) == (50.2, 11.0)
    assert kept["distance_km"] < other["distance_km"] < 2 * kept["distance_km"]


def test_direction_error_names_the_airway(network):
    (error,) = core_calc.expand_route("R3 C3 R1")["errors"]
    assert (error["token"], error["index"], error["fatal"]) == ("C3", 1, False)


@pytest.mark.parametrize("text", [
    "", "   ", "/", "//", "DCT", "DCT DCT", "A1", "A1 A1 A1", "P1 A1 A1", "P1/", "P1/N",
    "N0450F350", "N0450F350 N0450F350", "\u00dcn\u00efc\u00f8d\u00e9 P1", "P1\tA1\nP4",
    "99N999W", "9000N18000W", "P1 " * 500, "DEP1A", "ARR1B", "P1 DCT", "\x00",
])
def test_never_raises_on_a_string(network, text):
    record = core_calc.expand_route(text, "DEPA", "ARRB")
    assert isinstance(record["errors"], list)


def test_without_network_or_database(tmp_path):
    core_calc.GLOBAL_NETWORK = None
    core_calc.DB_PATH = str(tmp_path / "missing.db")
    record = core_calc.expand_route("46N078W DCT 47N079W DCT P1")
    assert names(record) == ["46N078W", "47N079W"]
    assert codes(record) == ["unknown_point"]
    assert not (tmp_path / "missing.db").exists()


@pytest.mark.parametrize("args", [(None,), (b"P1",), ("P1", 5), ("P1", None, ["ARRB"])])
def test_bad_argument_types_raise(args):
    with pytest.raises(TypeError):
        core_calc.expand_route(*args)


def test_exports_accept_the_record(network):
    record = core_calc.expand_route("DEP1A P1 A1 P3 B2 Q3 DCT P4 ARR1B", "DEPA", "ARRB")
    assert core_calc.route_icao(record) == "DEP1A P1 A1 P3 B2 Q3 DCT P4 ARR1B"
    assert "<rtept" in core_calc.route_gpx(record)
    assert json.loads(core_calc.route_geojson(record))["type"] == "FeatureCollection"
    fms = core_calc.route_fms(record)
    assert "ADEP DEPA" in fms and "ADES ARRB" in fms
    assert json.loads(json.dumps(record)) == record
    assert core_calc.route_icao(json.loads(json.dumps(record))) == core_calc.route_icao(record)


def test_reads_the_network_in_use(fixture_db, capsys):
    core_calc.GLOBAL_NETWORK = core_calc.init_network()
    assert names(core_calc.expand_route("P1 A1 P3")) == ["P1", "P2", "P3"]
    db = NavDb(fixture_db)
    db.airway("A1", 9, [("P3", 50.0, 12.0), ("P9", 50.0, 14.0)])
    db.close()
    core_calc.GLOBAL_NETWORK = core_calc.init_network()
    capsys.readouterr()
    assert names(core_calc.expand_route("P1 A1 P9")) == ["P1", "P2", "P3", "P9"]


@pytest.mark.concurrency
def test_threads_read_routes_at_once(network):
    import threading
    texts = [c[0] for c in CASES]
    expected = [core_calc.expand_route(t, "DEPA", "ARRB") for t in texts]
    failures = []

    def read():
        for _ in range(20):
            for text, want in zip(texts, expected):
                if core_calc.expand_route(text, "DEPA", "ARRB") != want:
                    failures.append(text)

    threads = [threading.Thread(target=read) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []
