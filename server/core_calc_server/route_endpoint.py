"""GET /route and its exports: a typed route string expanded along the loaded
network by expand_route, answered like /plan.

    GET /route?text=...[&dep=XXXX][&arr=YYYY]     the record, with "errors"
    GET /route.geojson, .gpx, .fms, .pln, .fpl   the route as a file

A string that reads to its end answers 200 (errors that are not fatal, such as an
ambiguous point, are listed in the record). One that breaks answers 422 with
status "invalid_route", the message of the error where it breaks and, under
"route", the record of everything read before it, so a client can show where.
"""
from fastapi import Depends
from fastapi.responses import Response

import core_calc

from .params import single_values
from .route_params import RouteParams


def add_route_endpoints(app, service, exports, json_response, failure, failures):
    # The first expansion on a network indexes it (a fraction of a second on a large
    # one): done here, in the process that loaded it, so a pre-fork server's workers
    # share the index and no request waits for it.
    core_calc.expand_route("")
    def expanded(query):
        """(failure response or None, record)."""
        if core_calc.GLOBAL_NETWORK is None:
            return failure(503, "network_not_loaded", "The airway network is not loaded."), None
        record = core_calc.expand_route(query.text, query.dep, query.arr)
        if not record["success"]:
            return failure(422, "invalid_route", record["message"], route=record), record
        return None, record

    @app.get("/route", response_model=None, dependencies=[Depends(single_values)],
             responses=failures, summary="A typed route string, expanded along the airways")
    def route(query: RouteParams):
        refused, record = expanded(query)
        return refused or json_response(200, record)

    def add_export(suffix, export, content_type):
        @app.get(f"/route.{suffix}", response_model=None, dependencies=[Depends(single_values)],
                 responses={200: {"content": {content_type.split(";")[0]: {}}}, **failures},
                 summary=f"A typed route string as a .{suffix} file", name=f"route_{suffix}")
        def route_file(query: RouteParams):
            refused, record = expanded(query)
            if refused:
                return refused
            data = export(record, service.cycle) if suffix == "fms" else export(record)
            ends = "-".join(code for code in (record["origin"], record["destination"]) if code)
            name = f"{ends or 'route'}.{suffix}"
            return Response(data.encode("utf-8"), media_type=content_type,
                            headers={"Content-Disposition": f'attachment; filename="{name}"'})

    for suffix, (export, content_type) in exports.items():
        add_export(suffix, export, content_type)
