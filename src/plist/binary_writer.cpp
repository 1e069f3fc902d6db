// The binary form: every value becomes one object; equal texts (the keys above all) are
// written once and shared, which keeps big request lists small.
#include <bit>
#include <cstring>
#include <unordered_map>

#include "plist/forms.h"
#include "plist/plist.h"

namespace plist {
namespace {

using value::Value;

// One object of the table: a scalar value, a text (value or key), or a container whose
// references are refs[first, first + count).
struct Object {
  const Value* value = nullptr;
  const std::string* text = nullptr;
  std::size_t first = 0;
  std::size_t count = 0;
};

class BinaryWriter {
 public:
  value::Result<std::string> write(const Value& root) {
    if (auto r = flatten(root, 0); !r) return std::unexpected(r.error());
    refSize_ = bytesFor(objects_.size() - 1);
    // Markers, lengths and numbers take at most 17 bytes an object; texts at most twice their size.
    out_.reserve(64 + objects_.size() * (17 + 8) + refs_.size() * refSize_ + 2 * payload_);
    out_ = "bplist00";
    std::vector<std::uint64_t> offsets(objects_.size());
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      offsets[i] = out_.size();
      writeObject(objects_[i]);
    }
    std::uint64_t tableOffset = out_.size();
    int offsetSize = bytesFor(tableOffset);
    for (auto o : offsets) appendBig(o, offsetSize);
    out_.append(6, '\0');
    out_ += static_cast<char>(offsetSize);
    out_ += static_cast<char>(refSize_);
    appendBig(objects_.size(), 8);
    appendBig(0, 8);
    appendBig(tableOffset, 8);
    return std::move(out_);
  }

 private:
  static int bytesFor(std::uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFFFFFF) return 4;
    return 8;
  }

  std::uint64_t textObject(const std::string& s) {
    auto [it, fresh] = texts_.try_emplace(s, objects_.size());
    if (fresh) {
      objects_.push_back({.text = &s});
      payload_ += s.size();
    }
    return it->second;
  }

  value::Result<std::uint64_t> flatten(const Value& v, int depth) {
    if (depth > maxDepth) return value::fail("plist: nesting too deep");
    if (auto* s = v.get<std::string>()) return textObject(*s);
    std::uint64_t id = objects_.size();
    if (auto* a = v.get<value::Array>()) {
      std::size_t first = refs_.size();
      objects_.push_back({.value = &v, .first = first, .count = a->size()});
      refs_.resize(first + a->size());
      for (std::size_t i = 0; i < a->size(); ++i) {
        if ((*a)[i].isNull()) return value::fail("plist: cannot encode a null array element");
        auto child = flatten((*a)[i], depth + 1);
        if (!child) return child;
        refs_[first + i] = *child;
      }
      return id;
    }
    if (auto* m = v.get<value::Map>()) {
      std::size_t n = 0;
      for (auto& [k, e] : *m) n += !e.isNull();
      std::size_t first = refs_.size();
      objects_.push_back({.value = &v, .first = first, .count = n});
      refs_.resize(first + 2 * n);
      std::size_t i = 0;
      for (auto& [k, e] : *m) {
        if (e.isNull()) continue;
        refs_[first + i] = textObject(k);
        auto child = flatten(e, depth + 1);
        if (!child) return child;
        refs_[first + n + i] = *child;
        ++i;
      }
      return id;
    }
    if (v.isNull()) return value::fail("plist: cannot encode a null value");
    if (auto* b = v.get<value::Bytes>()) payload_ += b->data.size();
    objects_.push_back({.value = &v});
    return id;
  }

  void appendBig(std::uint64_t n, int size) {
    char buf[8];
    for (int i = size - 1; i >= 0; --i, n >>= 8) buf[i] = static_cast<char>(n);
    out_.append(buf, static_cast<std::size_t>(size));
  }

  void marker(unsigned kind, std::size_t count) {
    if (count < 15) {
      out_ += static_cast<char>(kind << 4 | count);
    } else {
      out_ += static_cast<char>(kind << 4 | 0xF);
      writeUnsigned(count);
    }
  }

  void writeUnsigned(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(INT64_MAX)) {
      out_ += '\x14';
      appendBig(0, 8);
      appendBig(n, 8);
      return;
    }
    int size = bytesFor(n);
    out_ += static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(size)));
    appendBig(n, size);
  }

  void writeSigned(std::int64_t n) {
    if (n >= 0) return writeUnsigned(static_cast<std::uint64_t>(n));
    out_ += '\x13';
    appendBig(static_cast<std::uint64_t>(n), 8);
  }

  void writeText(const std::string& s) {
    bool ascii = true;
    for (unsigned char c : s) {
      if (c >= 0x80) {
        ascii = false;
        break;
      }
    }
    if (ascii) {
      marker(0x5, s.size());
      out_ += s;
      return;
    }
    // UTF-16 big-endian; bytes that are not UTF-8 become U+FFFD rather than failing.
    std::u16string units;
    units.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
      char32_t c;
      std::size_t n = value::decodeUtf8(s, i, c);
      if (n == 0) {
        c = 0xFFFD;
        n = 1;
      }
      i += n;
      if (c >= 0x10000) {
        c -= 0x10000;
        units += static_cast<char16_t>(0xD800 + (c >> 10));
        units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      } else {
        units += static_cast<char16_t>(c);
      }
    }
    marker(0x6, units.size());
    for (char16_t u : units) {
      out_ += static_cast<char>(u >> 8);
      out_ += static_cast<char>(u & 0xFF);
    }
  }

  void writeReal(double d) {
    out_ += '\x23';
    appendBig(std::bit_cast<std::uint64_t>(d), 8);
  }

  void writeObject(const Object& o) {
    if (o.text) return writeText(*o.text);
    const Value& v = *o.value;
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            writeSigned(x);
          } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            writeUnsigned(x);
          } else if constexpr (std::is_same_v<T, value::NativeInt>) {
            writeSigned(x.value);
          } else if constexpr (std::is_same_v<T, double>) {
            writeReal(x);
          } else if constexpr (std::is_same_v<T, value::Real32>) {
            out_ += '\x22';
            appendBig(std::bit_cast<std::uint32_t>(x.value), 4);
          } else if constexpr (std::is_same_v<T, bool>) {
            out_ += x ? '\x09' : '\x08';
          } else if constexpr (std::is_same_v<T, value::DateTime>) {
            out_ += '\x33';
            appendBig(std::bit_cast<std::uint64_t>(dateToApple(x)), 8);
          } else if constexpr (std::is_same_v<T, value::Bytes>) {
            marker(0x4, x.data.size());
            out_ += x.data;
          } else if constexpr (std::is_same_v<T, value::Array>) {
            marker(0xA, o.count);
            for (std::size_t i = 0; i < o.count; ++i) appendBig(refs_[o.first + i], refSize_);
          } else if constexpr (std::is_same_v<T, value::Map>) {
            marker(0xD, o.count);
            for (std::size_t i = 0; i < 2 * o.count; ++i) appendBig(refs_[o.first + i], refSize_);
          }
        },
        v.v);
  }

  std::vector<Object> objects_;
  std::vector<std::uint64_t> refs_;
  std::unordered_map<std::string_view, std::uint64_t> texts_;
  int refSize_ = 1;
  std::size_t payload_ = 0;
  std::string out_;
};

}  // namespace

value::Result<std::string> WriteBinary(const value::Value& root) { return BinaryWriter{}.write(root); }

}  // namespace plist
