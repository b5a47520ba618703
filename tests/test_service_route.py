"""The flight-plan service's GET /route: a typed route string expanded over HTTP."""
import contextlib
import io
import json
import os
import sys
from xml.etree import ElementTree

import pytest

pytest.importorskip("fastapi")
pytest.importorskip("uvicorn_worker")

import core_calc  # noqa: E402
from service_host import ROOT, Service, fetch, get_json, plan_url  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_navdb  # noqa: E402

pytestmark = [pytest.mark.service, pytest.mark.fork]

JSON_TYPE = "application/json; charset=utf-8"


@pytest.fixture(scope="module")
def tiny_db(tmp_path_factory):
    path = tmp_path_factory.mktemp("navdb") / "tiny.db"
    summary = gen_navdb.generate(str(path), "tiny")
    return str(path), tuple(summary["demo_pair"])


@pytest.fixture(scope="module")
def planned(tiny_db):
    """The route string of the sample's plan and the record expand_route gives for it."""
    path, (dep, arr) = tiny_db
    core_calc.DB_PATH = path
    with contextlib.redirect_stdout(io.StringIO()):
        core_calc.GLOBAL_NETWORK = core_calc.init_network()
        plan = core_calc.plan_for_api(dep, arr)["plan"]
    text = core_calc.route_icao(plan)
    return text, json.loads(json.dumps(core_calc.expand_route(text, dep, arr)))


@pytest.fixture(scope="module")
def host(tiny_db):
    path, _ = tiny_db
    with Service("--db", path, "--cycle", "2401") as running:
        yield running.url


def test_route_is_the_expanded_record(host, tiny_db, planned):
    _, (dep, arr) = tiny_db
    text, record = planned
    status, body, content_type = get_json(plan_url(host, "/route", text=text, dep=dep.lower(),
                                                   arr=arr))
    assert (status, content_type) == (200, JSON_TYPE)
    assert body == record
    assert body["errors"] == [] and body["success"]


@pytest.mark.parametrize("kind, content_type", [
    ("geojson", "application/geo+json"),
    ("gpx", "application/gpx+xml"),
    ("fms", "text/plain; charset=utf-8"),
    ("pln", "application/xml; charset=utf-8"),
    ("fpl", "application/xml; charset=utf-8"),
])
def test_route_exports(host, tiny_db, planned, kind, content_type):
    _, (dep, arr) = tiny_db
    text, record = planned
    status, headers, data = fetch(plan_url(host, f"/route.{kind}", text=text, dep=dep, arr=arr))
    assert (status, headers["Content-Type"]) == (200, content_type)
    assert headers["Content-Disposition"] == f'attachment; filename="{dep}-{arr}.{kind}"'
    if kind == "fms":
        expected = core_calc.route_fms(record, "2401")
    else:
        expected = getattr(core_calc, f"route_{kind}")(record)
    assert data.decode("utf-8") == expected
    if kind in ("gpx", "pln", "fpl"):
        ElementTree.fromstring(data)


@pytest.mark.parametrize("path", ["/route", "/route.gpx"])
def test_a_broken_route_says_where_it_breaks(host, tiny_db, planned, path):
    _, (dep, arr) = tiny_db
    text, _ = planned
    tokens = text.split()  # the SID, the fix where it ends, ...
    broken = " ".join(tokens[:2] + ["DCT", "NOWHERE"] + tokens[2:])
    status, body, content_type = get_json(plan_url(host, path, text=broken, dep=dep, arr=arr))
    assert (status, content_type) == (422, JSON_TYPE)
    assert body["status"] == "invalid_route" and body["success"] is False
    error = body["route"]["errors"][-1]
    assert (error["code"], error["token"], error["fatal"]) == ("unknown_point", "NOWHERE", True)
    assert body["message"] == error["message"]
    assert body["route"]["detailed_waypoints"]  # what came before the break


@pytest.mark.parametrize("query, name", [
    ({}, "text"), ({"text": "   "}, "text"), ({"text": "A1\x00"}, "text"),
    ({"text": "X" * 4001}, "text"), ({"text": "DCT ABC", "dep": "A B"}, "dep"),
    ({"text": "DCT ABC", "via": "X"}, "via"),
])
def test_invalid_parameters_are_refused(host, query, name):
    status, body, _ = get_json(plan_url(host, "/route", **query))
    assert status == 422 and body["status"] == "invalid_request"
    assert f"'{name}'" in body["message"]


def test_openapi_document_lists_the_route_endpoints(host):
    status, document, _ = get_json(host + "/openapi.json")
    assert status == 200
    assert {"/route", "/route.geojson", "/route.gpx", "/route.fms", "/route.pln",
            "/route.fpl"} <= set(document["paths"])
    assert {p["name"] for p in document["paths"]["/route"]["get"]["parameters"]} == {
        "text", "dep", "arr"}
