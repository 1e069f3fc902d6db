"""A scripted multicast DNS responder for tests/test_mdns.py, run inside the peer's private network
namespace. It records the queries it receives (as JSON in --log) and, after the first query,
sends a fixed sequence of good and hostile responses.
"""
import argparse
import json
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import lvd_sim_announce as wire  # noqa: E402

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
SERVICE = wire.SERVICE
PEER4, PEER6 = "198.18.0.2", "2001:db8::6"


def hostile_messages():
    """Datagrams that must change nothing; each would print a name if it were accepted."""
    header = lambda count: struct.pack("!HHHHHH", 0, 0x8400, 0, count, 0, 0)
    full = "fwd." + SERVICE
    # PTR whose owner points forward into its own data, where "_lv._tcp.local." is written.
    data = wire.encode_name(full)
    owner_at = 12
    rdata_at = owner_at + 2 + 10
    forward = (header(3) + struct.pack("!HHHIH", 0xC000 | (rdata_at + 4), wire.TYPE_PTR, 1, 120, len(data)) + data
               + wire.srv(full, "fwd.local.", 1) + wire.address("fwd.local.", PEER4))
    loop = header(1) + b"\x01a\xc0\x0c" + struct.pack("!HHIH", wire.TYPE_A, 1, 120, 4) + bytes(4)
    long_host = ".".join(["a" * 63] * 4) + ".local."
    too_long = (header(3) + wire.ptr(SERVICE, "long." + SERVICE)
                + wire.record("long." + SERVICE, wire.TYPE_SRV, struct.pack("!HHH", 0, 0, 1) + wire.encode_name(long_host))
                + wire.record(long_host, wire.TYPE_A, socket.inet_aton(PEER4)))
    other_service = wire.response([wire.ptr("_other._tcp.local.", "x._other._tcp.local."),
                                   wire.srv("x._other._tcp.local.", "other.local.", 1),
                                   wire.address("other.local.", PEER4)])
    unnamed = wire.response([wire.srv("unnamed." + SERVICE, "unnamed.local.", 1),
                             wire.address("unnamed.local.", PEER4)])
    return [b"not a DNS message at all", forward, loop, too_long, other_service, unnamed]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--interface", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--seconds", type=float, default=28)
    args = parser.parse_args()
    end = time.monotonic() + args.seconds

    (s4, group4), (s6, group6) = wire.open_sockets(args.interface)
    s4.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_RECVPKTINFO, 1)
    wrong_port = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    wrong_port.bind(("0.0.0.0", 5354))
    wrong_port.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(PEER4))
    # The browse starts only now: its first queries go out at once, on both families.
    print("ready", flush=True)

    log = {"queries": [], "announced_at": None}

    def listen(until):
        while time.monotonic() < until:
            ready, _, _ = select.select([s4, s6], [], [], max(0.0, min(0.2, until - time.monotonic())))
            for s in ready:
                message, ancillary, _, source = s.recvmsg(9000, 256)
                destination = None
                for level, kind, data in ancillary:
                    if s is s4 and kind == IP_PKTINFO:
                        destination = socket.inet_ntoa(data[8:12])
                    elif s is s6 and kind == socket.IPV6_PKTINFO:
                        destination = socket.inet_ntop(socket.AF_INET6, data[:16])
                own_address = source[0].split("%")[0] in own
                if not own_address and len(message) > 2 and not message[2] & 0x80:  # a query
                    log["queries"].append({"family": 4 if s is s4 else 6, "source_port": source[1],
                                           "destination": destination, "hex": message.hex(),
                                           "at": time.monotonic()})

    def send4(message):
        s4.sendto(message, group4)
        time.sleep(0.05)

    own = set(wire.interface_addresses(args.interface))
    listen_until = time.monotonic() + 15
    while not log["queries"] and time.monotonic() < listen_until:
        listen(time.monotonic() + 0.1)
    listen(time.monotonic() + 0.3)  # the other family's first query

    for message in hostile_messages():
        send4(message)
    wrong_port.sendto(wire.response(wire.instance_records("wrong", "wrongport.local.", 1, [PEER4])), group4)
    send4(wire.response(wire.instance_records("split", "split.local.", 1, [])[:2]))
    send4(wire.response([wire.srv("split." + SERVICE, "split.local.", 1), wire.address("split.local.", PEER4)]))
    s6.sendto(wire.response(wire.instance_records("v6only", "v6only.local.", 1, [PEER6])), group6)
    time.sleep(0.05)
    office = wire.instance_records("Office Daemon", "Office.local.", 4242, [PEER4, PEER6])
    send4(wire.response(office))
    send4(wire.response(office))
    send4(wire.response(wire.instance_records("Office Daemon", "Office.local.", 4242, [PEER4, PEER6], ttl=0)))
    send4(wire.response(office))
    log["announced_at"] = time.monotonic()

    # The resolver's next query would come about 4 and 10 seconds after its first.
    listen(min(end, time.monotonic() + 12))
    send4(wire.response(wire.instance_records("late", "late.local.", 1, [PEER4])))
    listen(end)
    with open(args.log, "w") as f:
        json.dump(log, f)


if __name__ == "__main__":
    main()
