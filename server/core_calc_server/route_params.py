"""The query parameters of GET /route: a route string a user typed and the two
airports it flies between.

The text is read as it is typed (expand_route reports what it cannot read); it
must be printable and at most ROUTE_TEXT_MAX characters. Codes are upper-cased
and stripped; an empty code means "not given".
"""
from typing import Annotated

from fastapi import Query
from pydantic import BaseModel, BeforeValidator, ConfigDict, Field, field_validator

from .params import AIRPORT_CODE

ROUTE_TEXT_MAX = 4000


def _stripped_or_none(value):
    value = value.strip() if isinstance(value, str) else value
    return value or None


OptionalCode = Annotated[str | None, BeforeValidator(_stripped_or_none),
                         Field(pattern=AIRPORT_CODE)]


class RouteQuery(BaseModel):
    model_config = ConfigDict(extra="forbid")

    text: str = Field(min_length=1, max_length=ROUTE_TEXT_MAX,
                      description="the route, ICAO Item 15, e.g. 'ABBT1 ABBOT A1 DOVER DOVR1'")
    dep: OptionalCode = Field(None, description="ICAO code of the departure airport (its SIDs)")
    arr: OptionalCode = Field(None, description="ICAO code of the arrival airport (its STARs)")

    @field_validator("text")
    @classmethod
    def _printable(cls, value):
        if not value.strip():
            raise ValueError("the route is empty")
        if any(not (c.isprintable() or c in "\t\n\r") for c in value):
            raise ValueError("the route holds characters that are not printable")
        return value

    @field_validator("dep", "arr")
    @classmethod
    def _upper(cls, value):
        return value.upper() if value else value


RouteParams = Annotated[RouteQuery, Query()]
