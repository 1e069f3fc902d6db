#include "net/mdns/wire.h"

#include <ldns/ldns.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace mdns {

namespace {

constexpr size_t headerSize = 12;
constexpr size_t maxNameLength = 255;
constexpr uint16_t classInternet = 1;

uint16_t read16(std::span<const uint8_t> m, size_t pos) { return uint16_t(m[pos] << 8 | m[pos + 1]); }

// Walks the name at `pos` and returns the position just after it. Every compression pointer must
// point before the run of labels it ends, so each jump goes strictly backwards and the walk
// ends; a forward pointer, a loop or a name longer than 255 bytes gives nothing.
std::optional<size_t> skipName(std::span<const uint8_t> m, size_t pos) {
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
    if (label == 0) return end ? *end : pos + 1;
    length += label + 1;
    if (length > maxNameLength) return std::nullopt;
    pos += 1 + label;
  }
  return std::nullopt;
}

// The presentation form of a decoded (already uncompressed) name: labels joined by dots, the
// final dot kept, unusual bytes escaped. ldns_rdf2str gives the same but formats every byte
// through printf, which made hostile datagrams several times dearer to read.
std::string nameText(const ldns_rdf* name) {
  const uint8_t* data = ldns_rdf_data(name);
  size_t size = ldns_rdf_size(name);
  std::string text;
  size_t pos = 0;
  while (pos < size && data[pos] != 0) {
    size_t end = std::min(size, pos + 1 + data[pos]);
    for (size_t i = pos + 1; i < end; ++i) {
      uint8_t c = data[i];
      if (c == '.' || c == ';' || c == '(' || c == ')' || c == '\\' || c == '"') {
        text += '\\';
        text += char(c);
      } else if (c > 0x20 && c < 0x7F) {
        text += char(c);
      } else {
        char escaped[5] = {'\\', char('0' + c / 100), char('0' + c / 10 % 10), char('0' + c % 10), 0};
        text += escaped;
      }
    }
    text += '.';
    pos = end;
  }
  return text.empty() ? "." : text;
}

struct RrFree {
  void operator()(ldns_rr* rr) const { ldns_rr_free(rr); }
};

std::optional<Record> decodeRecord(std::span<const uint8_t> m, size_t start, RecordType type) {
  ldns_rr* raw = nullptr;
  size_t pos = start;
  if (ldns_wire2rr(&raw, m.data(), m.size(), &pos, LDNS_SECTION_ANSWER) != LDNS_STATUS_OK) {
    return std::nullopt;
  }
  std::unique_ptr<ldns_rr, RrFree> rr(raw);
  Record record{.type = type, .owner = nameText(ldns_rr_owner(rr.get())), .ttl = ldns_rr_ttl(rr.get())};
  size_t count = ldns_rr_rd_count(rr.get());
  auto field = [&](size_t i) { return ldns_rr_rdf(rr.get(), i); };
  switch (type) {
    case RecordType::PTR:
      if (count != 1) return std::nullopt;
      record.target = nameText(field(0));
      break;
    case RecordType::SRV:
      if (count != 4) return std::nullopt;
      record.port = ldns_rdf2native_int16(field(2));
      record.target = nameText(field(3));
      break;
    case RecordType::TXT:
      for (size_t i = 0; i < count; ++i) {
        const ldns_rdf* string = field(i);
        if (ldns_rdf_size(string) == 0) continue;
        const auto* data = reinterpret_cast<const char*>(ldns_rdf_data(string));
        record.text.emplace_back(data + 1, ldns_rdf_size(string) - 1);
      }
      break;
    case RecordType::A:
    case RecordType::AAAA:
      if (count != 1) return std::nullopt;
      record.address.assign(ldns_rdf_data(field(0)), ldns_rdf_data(field(0)) + ldns_rdf_size(field(0)));
      break;
  }
  return record;
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return lower;
}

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

std::vector<uint8_t> EncodeQuery(std::string_view name) {
  std::vector<uint8_t> wire;
  ldns_rdf* owner = ldns_dname_new_frm_str(std::string(name).c_str());
  if (!owner) return wire;
  ldns_pkt* query = ldns_pkt_query_new(owner, LDNS_RR_TYPE_PTR, LDNS_RR_CLASS_IN, 0);
  if (!query) return wire;
  ldns_pkt_set_id(query, 0);
  uint8_t* data = nullptr;
  size_t size = 0;
  if (ldns_pkt2wire(&data, query, &size) == LDNS_STATUS_OK) wire.assign(data, data + size);
  std::free(data);
  ldns_pkt_free(query);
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
    auto end = skipName(m, pos);
    if (!end || *end + 4 > m.size()) return std::nullopt;
    pos = *end + 4;
  }

  std::vector<Record> out;
  for (size_t i = 0; i < records; ++i) {
    size_t start = pos;
    auto nameEnd = skipName(m, pos);
    if (!nameEnd || *nameEnd + 10 > m.size()) return std::nullopt;
    auto type = RecordType(read16(m, *nameEnd));
    uint16_t klass = read16(m, *nameEnd + 2) & 0x7FFF;  // the top bit is mDNS's cache-flush flag
    size_t rdata = *nameEnd + 10;
    size_t rdataEnd = rdata + read16(m, *nameEnd + 8);
    if (rdataEnd > m.size()) return std::nullopt;
    pos = rdataEnd;

    bool wanted = false;
    switch (type) {
      case RecordType::PTR:
        wanted = skipName(m, rdata) == rdataEnd;
        break;
      case RecordType::SRV:
        wanted = rdataEnd - rdata > 6 && skipName(m, rdata + 6) == rdataEnd;
        break;
      case RecordType::A:
        wanted = rdataEnd - rdata == 4;
        break;
      case RecordType::AAAA:
        wanted = rdataEnd - rdata == 16;
        break;
      case RecordType::TXT:
        wanted = true;
        break;
    }
    // A record we use whose data does not parse spoils the whole message.
    bool ours = type == RecordType::PTR || type == RecordType::SRV || type == RecordType::A ||
                type == RecordType::AAAA || type == RecordType::TXT;
    if (ours && !wanted) return std::nullopt;
    if (!ours || klass != classInternet) continue;
    auto record = decodeRecord(m, start, type);
    if (!record) return std::nullopt;
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace mdns
