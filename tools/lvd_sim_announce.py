"""Multicast DNS announcer for the stand-in daemon: makes it visible to service browsing.

It answers PTR questions for _lv._tcp.local. on one interface with the PTR, SRV, TXT, A and AAAA
records of one instance, announces itself at start and says goodbye (time to live 0) at close.
It sends multicast, so run it only inside a private network namespace.

Also a library of small packet builders for hand-made responders in tests, and a command:
    lvd_sim_announce.py --interface v1 --port 4242 [--host office.local.] [--seconds 60]
"""
import argparse
import fcntl
import ipaddress
import select
import signal
import socket
import struct
import threading
import time

MDNS_PORT = 5353
GROUP4 = "224.0.0.251"
GROUP6 = "ff02::fb"
SERVICE = "_lv._tcp.local."
TYPE_A, TYPE_PTR, TYPE_TXT, TYPE_AAAA, TYPE_SRV = 1, 12, 16, 28, 33
CLASS_IN = 1
CACHE_FLUSH = 0x8000


def encode_name(name):
    out = b""
    for label in name.rstrip(".").split("."):
        if label:
            raw = label.encode()
            out += bytes([len(raw)]) + raw
    return out + b"\0"


def record(owner, rtype, data, ttl=120, flush=True):
    klass = CLASS_IN | (CACHE_FLUSH if flush else 0)
    return encode_name(owner) + struct.pack("!HHIH", rtype, klass, ttl, len(data)) + data


def ptr(owner, target, ttl=120):
    return record(owner, TYPE_PTR, encode_name(target), ttl, flush=False)


def srv(owner, host, port, ttl=120):
    return record(owner, TYPE_SRV, struct.pack("!HHH", 0, 0, port) + encode_name(host), ttl)


def txt(owner, strings, ttl=120):
    data = b"".join(bytes([len(s.encode())]) + s.encode() for s in strings) or b"\0"
    return record(owner, TYPE_TXT, data, ttl)


def address(owner, addr, ttl=120):
    ip = ipaddress.ip_address(addr)
    return record(owner, TYPE_A if ip.version == 4 else TYPE_AAAA, ip.packed, ttl)


def response(records):
    """A response message (ID 0, authoritative answer) with all records in the answer section."""
    return struct.pack("!HHHHHH", 0, 0x8400, 0, len(records), 0, 0) + b"".join(records)


def instance_records(instance, host, port, addresses, ttl=120, text=("txtvers=1",)):
    full = instance + "." + SERVICE
    return ([ptr(SERVICE, full, ttl), srv(full, host, port, ttl), txt(full, list(text), ttl)]
            + [address(host, a, ttl) for a in addresses])


def parse_question_names(message):
    """The (name, type, class) of each question of a query, or None when it is not one."""
    if len(message) < 12:
        return None
    _, flags, qdcount = struct.unpack("!HHH", message[:6])
    if flags & 0x8000:
        return None
    questions, pos = [], 12
    for _ in range(qdcount):
        labels = []
        while True:
            if pos >= len(message):
                return None
            length = message[pos]
            if length == 0:
                pos += 1
                break
            if length & 0xC0:
                return None  # our resolver never compresses its one question
            labels.append(message[pos + 1:pos + 1 + length].decode(errors="replace"))
            pos += 1 + length
        if pos + 4 > len(message):
            return None
        rtype, klass = struct.unpack("!HH", message[pos:pos + 4])
        pos += 4
        questions.append((".".join(labels) + ".", rtype, klass))
    return questions


def interface_addresses(interface):
    """The interface's IPv4 address and its IPv6 addresses, as this network namespace sees them."""
    found = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            request = struct.pack("256s", interface.encode()[:15])
            reply = fcntl.ioctl(s.fileno(), 0x8915, request)  # SIOCGIFADDR
            found.append(socket.inet_ntoa(reply[20:24]))
        except OSError:
            pass
    try:
        with open("/proc/net/if_inet6") as f:
            for line in f:
                fields = line.split()
                if fields[-1] == interface:
                    found.append(str(ipaddress.IPv6Address(bytes.fromhex(fields[0]))))
    except OSError:
        pass
    return found


def open_sockets(interface):
    """UDP sockets on port 5353 joined to both groups on `interface`; IPv6 only if it can."""
    index = socket.if_nametoindex(interface)
    s4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s4.bind(("0.0.0.0", MDNS_PORT))
    mreqn = socket.inet_aton(GROUP4) + socket.inet_aton("0.0.0.0") + struct.pack("@i", index)
    s4.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreqn)
    s4.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, mreqn)
    s4.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    sockets = [(s4, (GROUP4, MDNS_PORT))]
    try:
        s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        s6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        s6.bind(("::", MDNS_PORT))
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                      socket.inet_pton(socket.AF_INET6, GROUP6) + struct.pack("@I", index))
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_IF, index)
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_MULTICAST_HOPS, 255)
        sockets.append((s6, (GROUP6, MDNS_PORT, 0, index)))
    except OSError:
        pass
    return sockets


class Announcer:
    """Announces one instance on one interface and answers queries for it until closed."""

    def __init__(self, interface, port, host=None, instance=None, addresses=None, seconds=600):
        self.host = host or socket.gethostname().split(".")[0] + ".local."
        self.instance = instance or "lvd on " + self.host.split(".")[0]
        self.port = port
        self.addresses = addresses if addresses is not None else interface_addresses(interface)
        self.sockets = open_sockets(interface)
        self.deadline = time.monotonic() + seconds  # never outlives its test
        self.closed = threading.Event()
        self.send(self.records(120))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def records(self, ttl):
        return instance_records(self.instance, self.host, self.port, self.addresses, ttl)

    def send(self, records):
        message = response(records)
        for s, group in self.sockets:
            try:
                s.sendto(message, group)
            except OSError:
                pass

    def serve(self):
        while not self.closed.is_set() and time.monotonic() < self.deadline:
            ready, _, _ = select.select([s for s, _ in self.sockets], [], [], 0.2)
            for s in ready:
                message, _ = s.recvfrom(9000)
                questions = parse_question_names(message) or []
                if any(name.lower() == SERVICE and rtype == TYPE_PTR for name, rtype, _ in questions):
                    self.send(self.records(120))

    def close(self):
        """Says goodbye, so browsers forget the instance."""
        if self.closed.is_set():
            return
        self.closed.set()
        self.thread.join()
        self.send(self.records(0))
        for s, _ in self.sockets:
            s.close()


def announce(interface, port, host=None):
    """The entry point for lvd-sim's --announce option."""
    return Announcer(interface, port, host=host)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--interface", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--host")
    parser.add_argument("--instance")
    parser.add_argument("--address", action="append", help="instead of the interface's own")
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    announcer = Announcer(args.interface, args.port, args.host, args.instance, args.address, args.seconds)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    try:
        done.wait(args.seconds)
    except KeyboardInterrupt:
        pass
    announcer.close()


if __name__ == "__main__":
    main()
