"""The sun-trigger mode: next time of a sun event, checked against independent references.

PyEphem (python3-ephem) computes each rising, setting and twilight with its own astronomy
(VSOP87 positions, iterated to the crossing, its own refraction model), and python3-astral serves
for ordinary places; the search around the events (zones, offsets, the previous date) is
modelled here. PyEphem's own refraction model shows where refraction decides that the sun rises. Nothing of the program's formulas or constants is repeated: a misreading shared
by the program and the test would pass unnoticed.

Tolerance of a time, and why: the program follows the NOAA equations, whose authors give their
times as good to about one minute between latitudes 72 N and 72 S and to about ten minutes
beyond. The events are also defined a little differently. The references take the almanacs'
definitions: for sunrise and sunset the sun's centre 50' below the geometric horizon (34' of
refraction, 16' of radius), for twilights the plain depression. The program puts the centre
16' plus its refraction band (0.52 degrees) below the horizon, and a twilight's 0.02 to 0.06
degrees below its depression: at most 0.06 degrees of the sun's height apart; we allow 0.1. From
a height the program takes the refraction band at the dipped zenith, which shrinks towards
nothing as the dip grows: up to 0.6 degrees more for sunrise and sunset. Where the start's date
in its zone is not its UTC date, the program takes the sun's declination of the UTC date: one
day's change of the declination more. A height difference becomes time through the rate at
which the sun climbs or sinks at the event, which PyEphem gives: tolerance = 60 s (600 s beyond
72 degrees) + height difference / rate. At 52 N that is about two minutes, near the polar
limits much more, as it must be where the sun only grazes the event's height.
"""
import datetime as dt
import json
import os

import ephem
import pytest

from conftest import run_lvctl

UTC = dt.timezone.utc
NAMES = ["astronomical dawn", "nautical dawn", "dawn", "sunrise", "sunset", "dusk",
         "nautical dusk", "astronomical dusk"]
ALIASES = {"night end": 0, "night begin": 7, "sunrise limit": 3, "sunset limit": 4}
# depression (None: the sun's upper edge on the horizon), rising
EVENTS = [(18, True), (12, True), (6, True), (None, True), (None, False), (6, False), (12, False), (18, False)]
DAY = 86400
DEFINITION_DIFFERENCE = 0.1  # degrees of the sun's height, see above
HEIGHT_REFRACTION_DIFFERENCE = 0.6  # degrees more for sunrise and sunset seen from a height
ALMANAC_HORIZON = 50 / 60  # degrees below the horizon of the sun's centre at sunrise and sunset
EARTH_MEAN_RADIUS = 6371000  # metres; only for the dip of the horizon seen from a height


# ---- the reference: PyEphem's events, the zones and the search ----------------------------------

class Failed(Exception):
    pass


class Zone:
    """'Z', a fixed offset in seconds, or a named zone standing for the process's local zone."""

    def __init__(self, fixed=None, local=None):
        self.fixed, self.local = fixed, local

    def offset(self, seconds):
        if self.local is not None:
            when = dt.datetime.fromtimestamp(seconds, UTC).astimezone(self.local)
            return int(when.utcoffset().total_seconds())
        return self.fixed or 0

    def local_day(self, seconds):
        return (seconds + self.offset(seconds)) // DAY


def observer(lat, lon, when_s):
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.date = ephem.Date(dt.datetime.fromtimestamp(when_s, UTC).replace(tzinfo=None))
    return o


def sun_height(lat, lon, when_s):
    """The geometric height of the sun's centre in degrees."""
    o = observer(lat, lon, when_s)
    o.pressure = 0
    return float(ephem.Sun(o).alt) * 180 / ephem.pi


def declination(when_s):
    o = observer(0, 0, when_s)
    return float(ephem.Sun(o).dec) * 180 / ephem.pi


def reference_event(place, at, day_s, zone):
    """(seconds since the epoch, tolerance in seconds) of the event the program reports for the
    date that `day_s` shows in `zone`: the one around that date's solar noon. Raises Failed."""
    lat, lon, height = place
    depression, rising = EVENTS[at]
    local_day = zone.local_day(day_s)
    noon = local_day * DAY + (720 - 4 * lon) * 60  # mean solar noon of that date, near enough
    o = observer(lat, lon, noon)
    o.pressure = 0  # geometric heights: the refraction is in the horizon
    dip = (2 * height / EARTH_MEAN_RADIUS) ** 0.5 * 180 / ephem.pi if height > 0 else 0
    o.horizon = str(-(ALMANAC_HORIZON if depression is None else depression) - dip)
    try:
        found = (o.previous_rising if rising else o.next_setting)(ephem.Sun(), use_center=True)
    except ephem.CircumpolarError as e:
        if depression is not None:
            raise Failed(f"sun never reaches {depression} degrees below the horizon, at this location")
        where = "below" if isinstance(e, ephem.NeverUpError) else "above"
        raise Failed(f"sun is always {where} the horizon on this day, at this location")
    event_s = (found.datetime().replace(tzinfo=UTC) - dt.datetime(1970, 1, 1, tzinfo=UTC)).total_seconds()

    difference = DEFINITION_DIFFERENCE
    if height > 0 and depression is None:
        difference += HEIGHT_REFRACTION_DIFFERENCE
    if local_day != day_s // DAY:
        difference += abs(declination(noon) - declination(noon - DAY))
    rate = abs(sun_height(lat, lon, event_s + 300) - sun_height(lat, lon, event_s - 300)) / 600
    documented = 60 if abs(lat) <= 72 else 600
    return event_s, documented + difference / max(rate, 1e-9)


def search(place, at, start_ns, zone, offset=0, limit=0):
    start_s = start_ns // 10 ** 9

    def candidate(day_s):
        event_s, tolerance = reference_event(place, at, day_s, zone)
        ev = int(event_s * 10 ** 9)
        if limit == 0 and ev <= start_ns:
            return None
        c = ev + offset * 10 ** 9
        return (c, tolerance) if c > start_ns else None

    def on_day(near, want):
        for shift in (0, -DAY // 2, DAY // 2, -DAY, DAY):
            if zone.local_day(near + shift) == want:
                return near + shift
        return near

    try:  # the date before the start's date; its failure does not count
        c = candidate(on_day(start_s - DAY, zone.local_day(start_s) - 1))
        if c is not None:
            return c
    except Failed:
        pass
    day, end = start_s, start_s + 365 * DAY
    while True:
        c = candidate(day)
        if c is not None:
            return c
        prev, day = day, day + DAY
        for between in range(zone.local_day(prev) + 1, zone.local_day(day)):
            c = candidate(on_day(prev + DAY // 2, between))
            if c is not None:
                return c
        if day > end:
            raise Failed("beyond range")


def parse_start(text, tz):
    """The start instant (given time plus one second, in ns) and its zone."""
    head, frac, off = text[:19], "", text[19:]
    if off.startswith("."):
        i = 1
        while off[i].isdigit():
            i += 1
        frac, off = off[1:i], off[i:]
    wall = dt.datetime.strptime(head, "%Y-%m-%dT%H:%M:%S").replace(tzinfo=UTC)
    ns = int((frac + "000000000")[:9])
    if off == "Z":
        zone, offset = Zone(), 0
    else:
        offset = (int(off[1:3]) * 60 + int(off[4:6])) * 60 * (-1 if off[0] == "-" else 1)
        zone = Zone(fixed=offset)
    seconds = int(wall.timestamp()) - offset
    if off != "Z" and tz and Zone(local=tz).offset(seconds) == offset:
        zone = Zone(local=tz)
    return (seconds + 1) * 10 ** 9 + ns, zone


def format_result(ns, zone):
    seconds = ns // 10 ** 9
    offset = zone.offset(seconds)
    wall = dt.datetime.fromtimestamp(seconds + offset, UTC).strftime("%Y-%m-%dT%H:%M:%S")
    if offset == 0:
        return wall + "Z"
    sign = "-" if offset < 0 else "+"
    minutes = abs(offset) // 60
    return f"{wall}{sign}{minutes // 60:02d}:{minutes % 60:02d}"


def expected(params, tz=None):
    """The reference's answer: (nanoseconds since the epoch, its printed form, tolerance in s)."""
    from zoneinfo import ZoneInfo
    start, zone = parse_start(params["time"], ZoneInfo(tz) if tz else None)
    place = (params.get("lat", 0), params.get("long", 0), params.get("elev", 0))
    at = params.get("at", "astronomical dawn")
    at = ALIASES.get(at, NAMES.index(at) if at in NAMES else None)
    ns, tolerance = search(place, at, start, zone, params.get("offset", 0), params.get("limit", 0))
    return ns, format_result(ns, zone), tolerance


def printed_instant(text):
    return dt.datetime.fromisoformat(text.replace("Z", "+00:00"))


def assert_near_reference(printed, params, tz=None):
    """`printed` (lvctl's line without quotes) is the reference's answer within its tolerance, in
    the same zone offset, to the whole second."""
    _, want, tolerance = expected(params, tz)
    got, ref = printed_instant(printed), printed_instant(want)
    assert got.utcoffset() == ref.utcoffset(), (printed, want)
    assert abs((got - ref).total_seconds()) <= tolerance, (printed, want, tolerance)


# ---- running the mode ---------------------------------------------------------------------------

def sun_trigger(data, tz="UTC"):
    env = dict(os.environ, TZ=tz)
    if isinstance(data, dict):
        data = json.dumps(data)
    if isinstance(data, str):
        data = data.encode()
    return run_lvctl("-sun-trigger", input=data, env=env, timeout=20)


BERLIN = (52.52, 13.405)
CASES = [
    # every event, northern hemisphere, east longitude
    *[({"at": name, "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-06-01T00:00:00Z"}, "UTC")
      for name in NAMES if "astronomical" not in name],
    *[({"at": name, "lat": 45.0, "long": 7.0, "time": "2024-09-01T00:00:00Z"}, "UTC") for name in NAMES],
    # southern hemisphere, west and east longitudes, fixed and fractional starts
    ({"at": "sunrise", "lat": -33.45, "long": -70.66, "time": "2024-07-10T12:00:00.999-04:00"}, "UTC"),
    ({"at": "nautical dusk", "lat": -37.81, "long": 144.96, "time": "2024-01-05T03:00:00+11:00"}, "UTC"),
    ({"at": "night end", "lat": -33.9, "long": 18.4, "time": "2024-12-24T23:59:59.5+02:00"}, "UTC"),
    ({"at": "dusk", "lat": 19.43, "long": -99.13, "time": "2025-02-28T18:00:00-06:00"}, "UTC"),
    # +05:30 keeps its offset; heights change the result
    ({"at": "sunset", "lat": 28.61, "long": 77.21, "time": "2024-05-20T10:00:00+05:30"}, "UTC"),
    # the start's date differs from its UTC date: each is used in its own step
    ({"at": "sunrise", "lat": 28.61, "long": 77.21, "time": "2024-05-20T02:00:00+05:30"}, "UTC"),
    ({"at": "sunset", "lat": 27.99, "long": 86.93, "elev": 8848, "time": "2024-05-20T10:00:00+05:45"}, "UTC"),
    ({"at": "sunrise", "lat": 46.5, "long": 9.8, "elev": 3000, "time": "2024-08-01T00:00:00Z"}, "UTC"),
    ({"at": "sunrise", "lat": 46.5, "long": 9.8, "elev": -50, "time": "2024-08-01T00:00:00Z"}, "UTC"),
    # offsets of either sign with Limit 0 and 1
    ({"at": "sunrise", "lat": 40.4, "long": -3.7, "time": "2024-04-10T07:00:00Z", "offset": 3600}, "UTC"),
    ({"at": "sunrise", "lat": 40.4, "long": -3.7, "time": "2024-04-10T07:00:00Z", "offset": 3600, "limit": 1}, "UTC"),
    ({"at": "sunset", "lat": 40.4, "long": -3.7, "time": "2024-04-10T19:00:00Z", "offset": -3600}, "UTC"),
    ({"at": "sunset", "lat": 40.4, "long": -3.7, "time": "2024-04-10T19:00:00Z", "offset": -3600, "limit": 1}, "UTC"),
    ({"at": "dawn", "lat": 60.17, "long": 24.94, "time": "2024-10-01T00:00:00Z", "offset": -86400 * 3, "limit": 1}, "UTC"),
    ({"at": "dusk", "lat": 35.68, "long": 139.69, "time": "2024-03-01T00:00:00+09:00", "offset": 200000, "limit": 7}, "Asia/Tokyo"),
    # local zones across daylight-saving changes: the answer is shown with the new offset
    ({"at": "sunrise", "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-03-30T23:30:00+01:00"}, "Europe/Berlin"),
    ({"at": "sunrise", "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-03-30T12:00:00+01:00"}, "Europe/Berlin"),
    ({"at": "sunset", "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-10-26T20:00:00+02:00"}, "Europe/Berlin"),
    ({"at": "sunset", "lat": 40.71, "long": -74.0, "time": "2024-11-02T19:00:00-04:00"}, "America/New_York"),
    ({"at": "dawn", "lat": -33.87, "long": 151.21, "time": "2024-04-06T23:59:00+11:00"}, "Australia/Sydney"),
    # local zones past 2038: the daylight-saving change of 2100 in Paris, summer 2040 in Berlin
    ({"at": "sunrise", "lat": 48.86, "long": 2.35, "time": "2100-03-27T12:00:00+01:00"}, "Europe/Paris"),
    ({"at": "sunset", "lat": BERLIN[0], "long": BERLIN[1], "time": "2040-07-01T12:00:00+02:00"}, "Europe/Berlin"),
    # a numeric offset that is not the local one stays fixed even with a local zone set
    ({"at": "sunrise", "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-03-30T23:30:00+05:30"}, "Europe/Berlin"),
    # zones far from solar time: the previous date's event is after the start
    ({"at": "sunset", "lat": -14.0, "long": -170.0, "time": "2024-06-01T02:00:00Z"}, "UTC"),
    ({"at": "sunrise", "lat": 10.0, "long": 170.0, "time": "2024-06-01T20:00:00Z"}, "UTC"),
    # polar night edge: refraction added already in the first pass
    ({"at": "sunrise", "lat": 66.9, "long": 25.0, "time": "2024-12-21T00:00:00Z"}, "UTC"),
    # beyond 72 degrees, days after the polar night
    ({"at": "sunrise", "lat": 69.65, "long": 18.96, "time": "2024-01-20T00:00:00Z"}, "UTC"),
    ({"at": "sunset", "lat": 78.22, "long": 15.65, "time": "2024-02-25T00:00:00Z"}, "UTC"),
]


@pytest.mark.parametrize("params,tz", CASES, ids=[f"{p['at']}@{p['time']}/{tz}" for p, tz in CASES])
def test_next_time_matches_the_reference(params, tz):
    done = sun_trigger(params, tz)
    assert done.stderr == b""
    assert done.returncode == 0
    line = done.stdout.decode()
    assert line.startswith('"') and line.endswith('"\n') and len(line) in (23, 28)  # whole seconds
    assert_near_reference(line[1:-2], params, tz if tz != "UTC" else None)


def test_latitude_beyond_the_limit_is_computed_as_89_8():
    def answer(lat):
        return sun_trigger({"at": "sunrise", "lat": lat, "time": "2024-03-18T00:00:00Z"})
    pole, limit = answer(90), answer(89.8)
    assert pole.returncode == 0 and pole.stdout == limit.stdout
    assert answer(-90).stdout == answer(-89.8).stdout


def test_refraction_brings_the_sun_up_at_the_polar_night_edge():
    # On 21 December at 66.9 N the sun's centre stays 0.34 degrees below the horizon; refraction
    # lifts its upper edge above it. PyEphem agrees: with its own refraction model the upper edge
    # rises, without air it does not.
    params = {"at": "sunrise", "lat": 66.9, "long": 25.0, "time": "2024-12-21T00:00:00Z"}
    done = sun_trigger(params)
    assert done.returncode == 0 and done.stdout.startswith(b'"2024-12-21T')
    assert_near_reference(done.stdout.decode().strip().strip('"'), params)
    noon = dt.datetime(2024, 12, 21, 10, 20, tzinfo=UTC).timestamp()
    with_air = observer(66.9, 25.0, noon)
    assert with_air.previous_rising(ephem.Sun()).datetime().date() == dt.date(2024, 12, 21)
    airless = observer(66.9, 25.0, noon)
    airless.pressure = 0
    with pytest.raises(ephem.NeverUpError):
        airless.previous_rising(ephem.Sun())


def test_mends_change_the_answer_where_the_plain_search_is_wrong():
    # Berlin, 30 March 23:30 CET: the sunrise of 31 March, not 1 April.
    done = sun_trigger({"at": "sunrise", "lat": BERLIN[0], "long": BERLIN[1],
                        "time": "2024-03-30T23:30:00+01:00"}, "Europe/Berlin")
    assert done.stdout.startswith(b'"2024-03-31T0') and done.stdout.endswith(b'+02:00"\n')
    # 170 degrees west, early in the UTC day: that same UTC day's sunset, not the next one.
    done = sun_trigger({"at": "sunset", "lat": -14.0, "long": -170.0, "time": "2024-06-01T02:00:00Z"})
    assert done.stdout.startswith(b'"2024-06-01T0')
    # Polar night edge: a sunrise, not "always above".
    done = sun_trigger({"at": "sunrise", "lat": 66.9, "long": 25.0, "time": "2024-12-21T00:00:00Z"})
    assert done.returncode == 0 and done.stdout.startswith(b'"2024-12-21T')


# astral takes the declination at 00:00 UTC only, where the equations here refine it at the
# event, so evening times drift apart at high latitudes around the equinoxes.
ASTRAL_PLACES = [(52.52, 13.405), (-33.87, 151.21), (40.71, -74.0), (1.35, 103.82), (-22.9, -43.2)]


@pytest.mark.parametrize("day", ["2024-03-20", "2024-12-10"])
@pytest.mark.parametrize("lat,lon", ASTRAL_PLACES)
def test_within_two_minutes_of_astral(lat, lon, day):
    astral = pytest.importorskip("astral")
    a = astral.Astral()
    for at in ["nautical dawn", "dawn", "sunrise", "sunset", "dusk", "nautical dusk"]:
        name = at.split()[-1]
        depression = 12 if at.startswith("nautical") else 6
        done = sun_trigger({"at": at, "lat": lat, "long": lon, "time": day + "T00:00:00Z"})
        assert done.returncode == 0, done.stderr
        ours = dt.datetime.fromisoformat(done.stdout.decode().strip().strip('"').replace("Z", "+00:00"))

        def theirs(date):
            if name in ("sunrise", "sunset"):
                return getattr(a, name + "_utc")(date, lat, lon)
            return getattr(a, name + "_utc")(date, lat, lon, depression=depression)

        gap = min(abs((theirs(ours.date() + dt.timedelta(days=k)) - ours).total_seconds()) for k in (-1, 0, 1))
        assert gap <= 120, (at, ours)


def test_results_fed_back_give_the_following_occurrence():
    params = {"at": "sunset", "lat": 48.85, "long": 2.35, "time": "2024-06-10T12:00:00.123Z"}
    first = sun_trigger(params).stdout.decode().strip().strip('"')
    second = sun_trigger(dict(params, time=first)).stdout.decode().strip().strip('"')
    assert first.startswith("2024-06-10T") and second.startswith("2024-06-11T")
    # The reference's own search cannot take the start this close to its event: compare the day.
    assert_near_reference(second, dict(params, time="2024-06-11T12:00:00Z"))


def test_empty_members_search_from_now_in_the_local_zone():
    for data in ("{}", "null", '{"time":null}', '{"time":"0001-01-01T00:00:00Z"}'):
        done = sun_trigger(data, "Asia/Kolkata")
        assert done.returncode == 0, done.stderr
        text = done.stdout.decode()
        assert text.endswith('+05:30"\n')
        when = dt.datetime.fromisoformat(text.strip().strip('"'))
        now = dt.datetime.now(UTC)
        assert now - dt.timedelta(seconds=5) < when < now + dt.timedelta(days=2)


FAILURES = [
    ({"at": "sunrise", "lat": 80, "time": "2024-12-20T00:00:00Z"},
     "sun is always below the horizon on this day, at this location"),
    ({"at": "sunset", "lat": 80, "time": "2024-06-20T00:00:00Z"},
     "sun is always above the horizon on this day, at this location"),
    ({"at": "sunset", "lat": -75, "long": 166.7, "time": "2024-06-20T00:00:00Z"},
     "sun is always below the horizon on this day, at this location"),
    ({"at": "night end", "lat": 60, "time": "2024-06-20T00:00:00Z"},
     "sun never reaches 18 degrees below the horizon, at this location"),
    ({"at": "nautical dusk", "lat": 63, "time": "2024-06-20T00:00:00Z"},
     "sun never reaches 12 degrees below the horizon, at this location"),
    ({"at": "dawn", "lat": 70, "time": "2024-06-20T00:00:00Z"},
     "sun never reaches 6 degrees below the horizon, at this location"),
    ({"at": "sunrise", "lat": 50, "time": "2024-06-20T00:00:00Z", "offset": -400 * 86400},
     "beyond range"),
    # the answer would fall in year 10000, which no RFC 3339 date-time can show
    ({"at": "sunrise", "time": "9999-12-31T23:59:59Z"}, "beyond range"),
    ({"at": "Sunrise"}, "[At] unknown string value:Sunrise"),
    ({"at": "dusk "}, "[At] unknown string value:dusk "),
    ({"at": ""}, "[At] unknown string value:"),
]


@pytest.mark.parametrize("params,message", FAILURES)
def test_failures_print_their_text_bare_with_status_2(params, message):
    done = sun_trigger(params)
    assert (done.returncode, done.stdout, done.stderr) == (2, b"", message.encode())
    if "sun" in message:  # the reference agrees
        with pytest.raises(Failed, match=message):
            expected(params)


BAD_INPUT = [
    b"", b"   \n", b"{", b"[]", b"3", b'"sunrise"', b"true", b'{"at":3}', b'{"at":["dusk"]}',
    b'{"lat":"10"}', b'{"long":true}', b'{"elev":{}}', b'{"time":12}', b'{"time":"tomorrow"}',
    b'{"time":"2024-06-01T00:00:00"}', b'{"time":"2024-02-30T00:00:00Z"}', b'{"offset":1.5}',
    b'{"offset":2147483648}', b'{"limit":-2147483649}', b'{"limit":"1"}', b'{"lat":1e400}',
    b'{"lat":-1e999}', b'{"offset":123456789012345678901234567890}', b'{"lat":100000000000000000000000}',
    b'{"at":"sunrise\xff"}', b'{"\xc3":1}', b'\xef\xbb\xbf{}', b'{"at":"sunrise"}{}',
    b"[" * 100000 + b"]" * 100000, b'{"x":' + b"{\"a\":" * 5000 + b"1" + b"}" * 5001,
    b'{"lat":10,}', b"{'lat':10}", b'{"lat":NaN}', b'{"lat":Infinity}',
]


@pytest.mark.parametrize("data", BAD_INPUT, ids=[repr(d[:24]) for d in BAD_INPUT])
def test_bad_input_is_an_error_with_status_2(data):
    done = sun_trigger(data)
    assert done.returncode == 2
    assert done.stdout == b""
    assert done.stderr and not done.stderr.endswith(b"\n")
