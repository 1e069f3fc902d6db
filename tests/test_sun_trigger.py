"""The sun-trigger mode: next time of a sun event, checked against an independent computation
of the same solar equations written here, and against python3-astral for ordinary places."""
import datetime as dt
import json
import math
import os

import pytest

from conftest import run_lvctl

UTC = dt.timezone.utc
NAMES = ["astronomical dawn", "nautical dawn", "dawn", "sunrise", "sunset", "dusk",
         "nautical dusk", "astronomical dusk"]
ALIASES = {"night end": 0, "night begin": 7, "sunrise limit": 3, "sunset limit": 4}
# zenith angle, direction, depression
EVENTS = [(108, 1, 18), (102, 1, 12), (96, 1, 6), (90 + 16 / 60, 1, 0), (90 + 16 / 60, -1, 0),
          (96, -1, 6), (102, -1, 12), (108, -1, 18)]
DAY = 86400


# ---- the model: the solar equations, the zones and the search, written independently --------

class Failed(Exception):
    pass


def rad(d):
    return d * math.pi / 180


def deg(r):
    return r * 180 / math.pi


def refraction(z):
    e = 90 - z
    if e >= 85:
        return 0.0
    t = math.tan(rad(e))
    if e > 5:
        return (58.1 / t - 0.07 / t ** 3 + 0.000086 / t ** 5) / 3600
    if e > -0.575:
        return (1735 + e * (-518.2 + e * (103.4 + e * (-12.79 + e * 0.711)))) / 3600
    return (-20.774 / t) / 3600


def julian_day(y, m, d):
    if m <= 2:
        y, m = y - 1, m + 12
    a = math.floor(y / 100)
    b = 2 - a + math.floor(a / 4)
    return math.floor(365.25 * (y + 4716)) + math.floor(30.6001 * (m + 1)) + d + b - 1524.5


def sun(t):
    l0 = math.fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360)
    m = 357.52911 + t * (35999.05029 - 0.0001537 * t)
    e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    c = (math.sin(rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t))
         + math.sin(rad(2 * m)) * (0.019993 - 0.000101 * t) + math.sin(rad(3 * m)) * 0.000289)
    omega = 125.04 - 1934.136 * t
    lam = l0 + c - 0.00569 - 0.00478 * math.sin(rad(omega))
    eps = (23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60
           + 0.00256 * math.cos(rad(omega)))
    decl = deg(math.asin(math.sin(rad(eps)) * math.sin(rad(lam))))
    y = math.tan(rad(eps / 2)) ** 2
    eot = 4 * deg(y * math.sin(rad(2 * l0)) - 2 * e * math.sin(rad(m))
                  + 4 * e * y * math.sin(rad(m)) * math.cos(rad(2 * l0))
                  - 0.5 * y * y * math.sin(rad(4 * l0)) - 1.25 * e * e * math.sin(rad(2 * m)))
    return decl, eot


def cos_hour_angle(phi, decl, z):
    return (math.cos(rad(z)) - math.sin(rad(phi)) * math.sin(rad(decl))) / (
        math.cos(rad(phi)) * math.cos(rad(decl)))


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


def event_ns(place, at, day_s, zone):
    """Nanoseconds since the epoch of the event on the date of `day_s`; raises Failed."""
    lat, lon, height = place
    z0, s, depression = EVENTS[at]
    phi = max(-89.8, min(89.8, lat))
    dip = deg(math.acos(6356900 / (6356900 + height))) if height > 0 else 0
    z = z0 + dip
    r = refraction(z)
    u = dt.datetime.fromtimestamp(day_s, UTC)
    t = (julian_day(u.year, u.month, u.day) - 2451545) / 36525
    decl, eot = sun(t)

    def fail():
        if depression:
            return Failed(f"sun never reaches {depression} degrees below the horizon, at this location")
        noon = abs(phi - decl)
        noon -= refraction(noon)
        where = "below" if noon > 90 else "above"
        return Failed(f"sun is always {where} the horizon on this day, at this location")

    x = cos_hour_angle(phi, decl, z - r)
    if not -1 <= x <= 1:
        x = cos_hour_angle(phi, decl, z + r)  # the polar-limit rule
        if not -1 <= x <= 1:
            raise fail()
    m1 = 720 + 4 * (-lon - s * deg(math.acos(x))) - eot
    t2 = (t * 36525 + 2451545 + m1 / 1440 - 2451545) / 36525
    decl2, eot2 = sun(t2)
    x2 = cos_hour_angle(phi, decl2, z + r)
    if not -1 <= x2 <= 1:
        raise fail()
    m2 = 720 + 4 * (-lon - s * deg(math.acos(x2))) - eot2
    return zone.local_day(day_s) * DAY * 10 ** 9 + int(m2 * 60e9)


def search(place, at, start_ns, zone, offset=0, limit=0):
    start_s = start_ns // 10 ** 9

    def candidate(day_s):
        ev = event_ns(place, at, day_s, zone)
        if limit == 0 and ev <= start_ns:
            return None
        c = ev + offset * 10 ** 9
        return c if c > start_ns else None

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
    from zoneinfo import ZoneInfo
    start, zone = parse_start(params["time"], ZoneInfo(tz) if tz else None)
    place = (params.get("lat", 0), params.get("long", 0), params.get("elev", 0))
    at = params.get("at", "astronomical dawn")
    at = ALIASES.get(at, NAMES.index(at) if at in NAMES else None)
    return format_result(search(place, at, start, zone, params.get("offset", 0), params.get("limit", 0)), zone)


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
    # a numeric offset that is not the local one stays fixed even with a local zone set
    ({"at": "sunrise", "lat": BERLIN[0], "long": BERLIN[1], "time": "2024-03-30T23:30:00+05:30"}, "Europe/Berlin"),
    # zones far from solar time: the previous date's event is after the start
    ({"at": "sunset", "lat": -14.0, "long": -170.0, "time": "2024-06-01T02:00:00Z"}, "UTC"),
    ({"at": "sunrise", "lat": 10.0, "long": 170.0, "time": "2024-06-01T20:00:00Z"}, "UTC"),
    # polar night edge: refraction added already in the first pass
    ({"at": "sunrise", "lat": 66.9, "long": 25.0, "time": "2024-12-21T00:00:00Z"}, "UTC"),
    # latitude beyond the limit is computed as 89.8
    ({"at": "sunrise", "lat": 90, "long": 0, "time": "2024-03-18T00:00:00Z"}, "UTC"),
]


@pytest.mark.parametrize("params,tz", CASES, ids=[f"{p['at']}@{p['time']}/{tz}" for p, tz in CASES])
def test_next_time_matches_the_independent_computation(params, tz):
    want = expected(params, tz if tz != "UTC" else None)
    done = sun_trigger(params, tz)
    assert done.stderr == b""
    assert done.returncode == 0
    assert done.stdout == f'"{want}"\n'.encode()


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
    assert second == expected(dict(params, time=first))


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
    if "sun" in message:  # the independent computation agrees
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
