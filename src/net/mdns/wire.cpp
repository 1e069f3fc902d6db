#include "net/mdns/wire.h"

namespace mdns {

namespace {

constexpr size_t headerSize = 12;
constexpr size_t maxLabelLength = 63;
constexpr size_t maxNameLength = 255;
constexpr uint16_t classInternet = 1;

uint16_t read16(std::span<const uint8_t> m, size_t pos) { return uint16_t(m[pos] << 8 | m[pos + 1]); }

uint32_t read32(std::span<const uint8_t> m, size_t pos) { return uint32_t(read16(m, pos)) << 16 | read16(m, pos + 2); }

// One label in presentation form: the name's own separators and quoting characters behind a
// backslash, anything not printable as \DDD. Runs of plain bytes are copied whole.
void appendLabel(std::string& text, const uint8_t* label, size_t size) {
  auto plain = [](uint8_t c) {
    return c > 0x20 && c < 0x7F && c != '.' && c != ';' && c != '(' && c != ')' && c != '\\' && c != '"';
  };
  size_t i = 0;
  while (i < size) {
    size_t run = i;
    while (run < size && plain(label[run])) ++run;
    text.append(reinterpret_cast<const char*>(label) + i, run - i);
    if (run == size) break;
    uint8_t c = label[run];
    if (c > 0x20 && c < 0x7F) {
      text += '\\';
      text += char(c);
    } else {
      char escaped[4] = {'\\', char('0' + c / 100), char('0' + c / 10 % 10), char('0' + c % 10)};
      text.append(escaped, 4);
    }
    i = run + 1;
  }
}

// Walks the name at `pos` and returns the position just after it; with `text`, also writes the
// name's presentation form there (final dot kept, letter case as received). Every compression
// pointer must point before the run of labels it ends, so each jump goes strictly backwards and
// the walk ends; a forward pointer, a loop or a name longer than 255 bytes gives nothing. So no
// datagram makes decoding loop, and a name's text is at most four times its 255 bytes.
std::optional<size_t> readName(std::span<const uint8_t> m, size_t pos, std::string* text) {
  size_t runStart = pos;
  std::optional<size_t> end;
  size_t length = 1;  // the root label
  while (pos < m.size()) {
    uint8_t label = m[pos];
    if ((label & 0xC0) == 0xC0) {
      if (pos + 1 >= m.size()) return std::nullopt;
      size_t target = size_t(label & 0x3F) << 8 | m[pos + 1];
      if (target >= runStart) return std::nullopt;
      if (!end) end = pos + 2;
      pos = runStart = target;
      continue;
    }
    if (label & 0xC0) return std::nullopt;  // obsolete and extended label types
    if (label == 0) {
      if (text && text->empty()) *text = ".";
      return end ? *end : pos + 1;
    }
    length += label + 1;
    if (length > maxNameLength || pos + 1 + label > m.size()) return std::nullopt;
    if (text) {
      appendLabel(*text, m.data() + pos + 1, label);
      *text += '.';
    }
    pos += 1 + label;
  }
  return std::nullopt;
}

bool isOurs(RecordType type) {
  return type == RecordType::PTR || type == RecordType::SRV || type == RecordType::A ||
         type == RecordType::AAAA || type == RecordType::TXT;
}

// Checks the data of one of our record types and, when `keep`, reads it into `record` (owner and
// time to live aside). A record of ours whose data does not parse spoils the whole message,
// whatever its class; the strings of a TXT record are checked only when kept (class IN).
bool readData(std::span<const uint8_t> m, size_t pos, size_t end, bool keep, Record& record) {
  switch (record.type) {
    case RecordType::PTR:
      return readName(m, pos, keep ? &record.target : nullptr) == end;
    case RecordType::SRV:
      if (end - pos <= 6) return false;
      record.port = read16(m, pos + 4);
      return readName(m, pos + 6, keep ? &record.target : nullptr) == end;
    case RecordType::A:
    case RecordType::AAAA:
      if (end - pos != (record.type == RecordType::A ? 4u : 16u)) return false;
      record.address.assign(m.begin() + pos, m.begin() + end);
      return true;
    case RecordType::TXT:
      while (keep && pos < end) {
        size_t length = m[pos];
        if (pos + 1 + length > end) return false;
        record.text.emplace_back(reinterpret_cast<const char*>(m.data()) + pos + 1, length);
        pos += 1 + length;
      }
      return true;
  }
  return false;
}

}  // namespace

std::string QueryName(std::string_view serviceType, std::string_view domain) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == '.') s.remove_prefix(1);
    while (!s.empty() && s.back() == '.') s.remove_suffix(1);
    return s;
  };
  if (domain.empty()) domain = "local.";
  std::string name(trim(serviceType));
  name += '.';
  name += trim(domain);
  name += '.';
  return name;
}

namespace {

// The wire form of a name in presentation form (\X and \DDD escapes read), or nothing for an
// empty label, a label over 63 bytes, a name over 255 or a bad escape.
std::optional<std::vector<uint8_t>> encodeName(std::string_view name) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::vector<uint8_t> wire;
  std::vector<uint8_t> label;
  auto endLabel = [&] {
    if (label.empty() || label.size() > maxLabelLength) return false;
    wire.push_back(uint8_t(label.size()));
    wire.insert(wire.end(), label.begin(), label.end());
    label.clear();
    return true;
  };
  if (name == ".") name = "";
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '.') {
      if (!endLabel()) return std::nullopt;
    } else if (c != '\\') {
      label.push_back(uint8_t(c));
    } else if (i + 1 < name.size() && isDigit(name[i + 1])) {
      if (i + 3 >= name.size() || !isDigit(name[i + 2]) || !isDigit(name[i + 3])) return std::nullopt;
      unsigned value = unsigned(name[i + 1] - '0') * 100 + unsigned(name[i + 2] - '0') * 10 + unsigned(name[i + 3] - '0');
      if (value > 255) return std::nullopt;
      label.push_back(uint8_t(value));
      i += 3;
    } else if (i + 1 < name.size()) {
      label.push_back(uint8_t(name[++i]));
    } else {
      return std::nullopt;  // a final lone backslash
    }
  }
  if (!label.empty() && !endLabel()) return std::nullopt;
  wire.push_back(0);
  if (wire.size() > maxNameLength) return std::nullopt;
  return wire;
}

}  // namespace

std::vector<uint8_t> EncodeQuery(std::string_view name) {
  auto encoded = encodeName(name);
  if (!encoded) return {};
  std::vector<uint8_t> wire = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};  // ID 0, no flags, one question
  wire.insert(wire.end(), encoded->begin(), encoded->end());
  wire.insert(wire.end(), {0, uint8_t(RecordType::PTR), 0, classInternet});
  return wire;
}

std::optional<std::vector<Record>> DecodeResponse(std::span<const uint8_t> m) {
  if (m.size() < headerSize) return std::nullopt;
  uint16_t flags = read16(m, 2);
  bool response = flags & 0x8000;
  unsigned opcode = flags >> 11 & 0xF;
  unsigned rcode = flags & 0xF;
  if (!response || opcode != 0 || rcode != 0) return std::nullopt;

  size_t questions = read16(m, 4);
  size_t records = size_t(read16(m, 6)) + read16(m, 8) + read16(m, 10);
  size_t pos = headerSize;
  for (size_t i = 0; i < questions; ++i) {
    auto end = readName(m, pos, nullptr);
    if (!end || *end + 4 > m.size()) return std::nullopt;
    pos = *end + 4;
  }

  std::vector<Record> out;
  for (size_t i = 0; i < records; ++i) {
    size_t owner = pos;
    auto nameEnd = readName(m, pos, nullptr);
    if (!nameEnd || *nameEnd + 10 > m.size()) return std::nullopt;
    auto type = RecordType(read16(m, *nameEnd));
    uint16_t klass = read16(m, *nameEnd + 2) & 0x7FFF;  // the top bit is mDNS's cache-flush flag
    size_t rdata = *nameEnd + 10;
    size_t rdataEnd = rdata + read16(m, *nameEnd + 8);
    if (rdataEnd > m.size()) return std::nullopt;
    pos = rdataEnd;
    if (!isOurs(type)) continue;

    bool wanted = klass == classInternet;
    Record record{.type = type, .ttl = read32(m, *nameEnd + 4)};
    if (!readData(m, rdata, rdataEnd, wanted, record)) return std::nullopt;
    if (!wanted) continue;
    readName(m, owner, &record.owner);
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace mdns
