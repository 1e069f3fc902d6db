#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "plist/plist.h"
#include "plist_oracle.h"
#include "value/value.h"

// The writers on values no reader would make: any scalar, texts that are not UTF-8 (each byte
// written as two), long runs of shared texts and enough objects to widen references and
// offsets. The binary writer writes into room it sized from an upper bound; debug and sanitizer
// builds stop where a value outgrows it.
//
// Past 65,535 objects references take four bytes, but writing and checking that many takes the
// sanitizers about a second: were any input free to ask for it, many would, and the target
// would try a few inputs a second. So the copies come to at most 1,024 objects (past 255:
// two-byte references), and to at most 300,000 only for an input that opens with "WIDE" and
// the FNV-1a hash of the rest (4 bytes, least significant first), as the seed wide-objects
// does. A mutation of such an input nearly always breaks the hash, so it asks for the small
// form: the wide one stays a rare branch that the seeds take.
namespace {

constexpr std::string_view wideMarker = "WIDE";
constexpr std::size_t copiedObjectLimit = 1024;
constexpr std::size_t wideCopiedObjectLimit = 300'000;

std::uint32_t fnv1a(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

bool asksForWide(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t head = wideMarker.size() + 4;
  if (size < head || std::memcmp(data, wideMarker.data(), wideMarker.size()) != 0) return false;
  const std::uint8_t* stored = data + wideMarker.size();
  const std::uint32_t hash = stored[0] | stored[1] << 8 | stored[2] << 16 | std::uint32_t(stored[3]) << 24;
  return hash == fnv1a(data + head, size - head);
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }

  std::uint8_t byte() { return size_ ? (--size_, *data_++) : 0; }

  template <class T>
  T number() {
    unsigned char raw[sizeof(T)] = {};
    for (auto& b : raw) b = byte();
    T n;
    std::memcpy(&n, raw, sizeof n);
    return n;
  }

  std::string text() {
    std::string s;
    for (std::size_t n = byte(); n > 0 && size_ > 0; --n) s += static_cast<char>(byte());
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

std::size_t count(const value::Value& v) {
  std::size_t n = 1;
  if (auto* a = v.get<value::Array>())
    for (auto& e : *a) n += count(e);
  if (auto* m = v.get<value::Map>())
    for (auto& e : *m) n += 1 + count(e.second);
  return n;
}

value::Value make(Input& in, int depth, bool wide) {
  const unsigned kind = in.byte() % 12;
  switch (depth == 0 || kind != 9 ? kind : 8) {
    case 0: return value::Value(in.number<std::int64_t>());
    case 1: return value::Value(in.number<std::uint64_t>());
    case 2: return value::Value(in.number<double>());
    case 3: return value::Value(value::Real32{in.number<float>()});
    case 4: return value::Value(value::NativeInt{in.number<std::int64_t>()});
    case 5: return value::Value((in.byte() & 1) != 0);
    case 6: {
      // Within the years a binary date holds exactly.
      value::DateTime d;
      d.seconds = in.number<std::int32_t>();
      d.nanoseconds = static_cast<std::int32_t>(in.number<std::uint32_t>() % 1'000'000'000);
      return value::Value(d);
    }
    case 7: return value::Value(value::Bytes{in.text()});
    case 8: return value::Value(in.text());
    case 9: {
      // Many copies of one value, at the top only: object counts past 255, and with the marker
      // past 65,535.
      std::size_t copies = in.number<std::uint16_t>() % 70000;
      value::Value one = make(in, depth + 1, wide);
      copies = std::min(copies, (wide ? wideCopiedObjectLimit : copiedObjectLimit) / count(one));
      return value::Value(value::Array(copies, one));
    }
    case 10: {
      value::Array a;
      for (std::size_t n = in.byte() % 32; n > 0 && !in.empty() && depth < 16; --n) a.push_back(make(in, depth + 1, wide));
      return value::Value(std::move(a));
    }
    default: {
      value::Map m;
      for (std::size_t n = in.byte() % 32; n > 0 && !in.empty() && depth < 16; --n) {
        std::string key = in.text();
        m.insert_or_assign(std::move(key), make(in, depth + 1, wide));
      }
      return value::Value(std::move(m));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool wide = asksForWide(data, size);
  if (wide) {
    data += wideMarker.size() + 4;
    size -= wideMarker.size() + 4;
  }
  Input in(data, size);
  const value::Value v = make(in, 0, wide);
  fuzz_oracle::check(v);
  return 0;
}
