// Reads the binary form. Every count and offset comes from the input and is checked against
// the bytes present before use; nothing is reserved on a count's word alone.
#include <bit>
#include <cstring>

#include "plist/forms.h"

namespace plist {
namespace {

using value::Value;

constexpr std::size_t headerSize = 8;
constexpr std::size_t trailerSize = 32;

// The containers on the path from the top object to the one being read, which a reference
// back to any of them would make a cycle. A document of few objects (every protocol message)
// keeps them in one word, without allocating.
class PathMarks {
 public:
  explicit PathMarks(std::uint64_t count) {
    if (count > 64) many_.assign(count, false);
  }

  bool marked(std::uint64_t ref) const { return many_.empty() ? (few_ >> ref) & 1 : bool(many_[ref]); }

  void mark(std::uint64_t ref, bool on) {
    if (!many_.empty()) {
      many_[ref] = on;
    } else if (on) {
      few_ |= std::uint64_t{1} << ref;
    } else {
      few_ &= ~(std::uint64_t{1} << ref);
    }
  }

 private:
  std::uint64_t few_ = 0;
  std::vector<bool> many_;
};

class BinaryReader {
 public:
  explicit BinaryReader(std::string_view data) : data_(data) {}

  value::Result<Value> read() {
    if (data_.size() < headerSize + trailerSize) return value::fail("plist: binary data too short");
    if (data_.substr(0, 8) != "bplist00") return value::fail("plist: unsupported binary version");
    objectsEnd_ = data_.size() - trailerSize;
    const std::size_t t = objectsEnd_;
    offsetSize_ = static_cast<unsigned char>(data_[t + 6]);
    refSize_ = static_cast<unsigned char>(data_[t + 7]);
    std::uint64_t count = big(t + 8, 8);
    std::uint64_t top = big(t + 16, 8);
    std::uint64_t table = big(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8)
      return value::fail("plist: invalid offset or reference size in trailer");
    if (table < headerSize || table > objectsEnd_) return value::fail("plist: offset table out of range");
    // Compared by division so that a lying count cannot overflow the product.
    if (count == 0 || count > (objectsEnd_ - table) / offsetSize_)
      return value::fail("plist: object count exceeds the offset table");
    if (top >= count) return value::fail("plist: top object out of range");
    count_ = count;
    table_ = table;
    // Shared objects are allowed, so a tree can expand beyond the bytes that hold it; the
    // budget keeps the decoded size linear in the input's. In 64 bits: a 32-bit size_t would
    // wrap for inputs over 512 MiB.
    budget_ = 8 * std::uint64_t{data_.size()} + (1u << 16);
    onPath_ = PathMarks(count);
    Value root;
    if (auto r = readObject(top, 0, root); !r) return std::unexpected(r.error());
    return root;
  }

 private:
  std::uint64_t big(std::size_t at, unsigned size) const {
    // References and offsets of small documents take one byte.
    if (size == 1) return static_cast<unsigned char>(data_[at]);
    std::uint64_t n = 0;
    for (unsigned i = 0; i < size; ++i) n = n << 8 | static_cast<unsigned char>(data_[at + i]);
    return n;
  }

  bool spend(std::uint64_t units) {
    if (units > budget_) return false;
    budget_ -= units;
    return true;
  }

  // Reads the length that follows a marker whose low nibble is 0xF.
  value::Result<std::uint64_t> extendedCount(std::size_t& at) {
    if (at >= objectsEnd_) return value::fail("plist: truncated object");
    unsigned char m = static_cast<unsigned char>(data_[at]);
    if ((m & 0xF0) != 0x10 || (m & 0x0F) > 3) return value::fail("plist: invalid length in object");
    unsigned size = 1u << (m & 0x0F);
    if (at + 1 + size > objectsEnd_) return value::fail("plist: truncated object");
    std::uint64_t n = big(at + 1, size);
    at += 1 + size;
    return n;
  }

  // Checks that `count` items of `width` bytes fit between `at` and the end of the objects.
  bool fits(std::size_t at, std::uint64_t count, std::uint64_t width) const {
    return at <= objectsEnd_ && count <= (objectsEnd_ - at) / width;
  }

  // The offset of object `ref`, once it passes the checks that every object must.
  value::Result<std::size_t> locate(std::uint64_t ref, int depth) {
    if (ref >= count_) return value::fail("plist: object reference out of range");
    if (depth > maxDepth) return value::fail("plist: nesting too deep");
    std::uint64_t offset = big(table_ + ref * offsetSize_, offsetSize_);
    if (offset < headerSize || offset >= objectsEnd_) return value::fail("plist: object offset out of range");
    if (!spend(1)) return value::fail("plist: data expands beyond its size");
    return offset;
  }

  // The bytes of a data (0x4) or text (0x5, 0x6) object, whose count follows its marker at
  // `at` - 1.
  value::Result<std::string_view> bytesOf(unsigned kind, unsigned low, std::size_t at) {
    std::uint64_t n = low;
    if (low == 0xF) {
      auto c = extendedCount(at);
      if (!c) return std::unexpected(c.error());
      n = *c;
    }
    std::uint64_t width = kind == 0x6 ? 2 : 1;
    if (!fits(at, n, width)) return value::fail("plist: truncated object");
    if (!spend(n / 8)) return value::fail("plist: data expands beyond its size");
    return data_.substr(at, n * width);
  }

  // The text of a text object's bytes: ASCII (0x5) as it stands, UTF-16 (0x6) converted.
  void assignText(unsigned kind, std::string_view bytes, std::string& out) const {
    if (kind == 0x5) {
      out.assign(bytes);
    } else {
      out = utf16(bytes);
    }
  }

  // Reads object `ref` into `out`, in place: a big tree is not moved value by value.
  value::Result<void> readObject(std::uint64_t ref, int depth, Value& out) {
    auto offset = locate(ref, depth);
    if (!offset) return std::unexpected(offset.error());
    return readAt(*offset, ref, depth, out);
  }

  // Reads object `ref`, located at `at`.
  value::Result<void> readAt(std::size_t at, std::uint64_t ref, int depth, Value& out) {
    unsigned char m = static_cast<unsigned char>(data_[at]);
    unsigned kind = m >> 4, low = m & 0x0F;
    ++at;
    switch (kind) {
      case 0x0:
        if (m != 0x08 && m != 0x09) return value::fail("plist: unsupported object");
        out.v.emplace<bool>(m == 0x09);
        return {};
      case 0x1: {
        if (low > 4) return value::fail("plist: invalid integer size");
        unsigned size = 1u << low;
        if (at + size > objectsEnd_) return value::fail("plist: truncated object");
        if (size < 16) {
          std::uint64_t n = big(at, size);
          if (size == 8 && (n >> 63)) {
            out.v.emplace<std::int64_t>(static_cast<std::int64_t>(n));
          } else {
            out.v.emplace<std::uint64_t>(n);
          }
          return {};
        }
        std::uint64_t high = big(at, 8), low64 = big(at + 8, 8);
        if (high == 0) {
          out.v.emplace<std::uint64_t>(low64);
          return {};
        }
        if (high == ~std::uint64_t{0} && (low64 >> 63)) {
          out.v.emplace<std::int64_t>(static_cast<std::int64_t>(low64));
          return {};
        }
        return value::fail("plist: integer out of range");
      }
      case 0x2:
        if (low == 2 && at + 4 <= objectsEnd_) {
          out.v.emplace<value::Real32>(std::bit_cast<float>(static_cast<std::uint32_t>(big(at, 4))));
          return {};
        }
        if (low == 3 && at + 8 <= objectsEnd_) {
          out.v.emplace<double>(std::bit_cast<double>(big(at, 8)));
          return {};
        }
        return value::fail(low == 2 || low == 3 ? "plist: truncated object" : "plist: invalid real size");
      case 0x3: {
        if (m != 0x33) return value::fail("plist: invalid date");
        if (at + 8 > objectsEnd_) return value::fail("plist: truncated object");
        auto d = dateFromApple(std::bit_cast<double>(big(at, 8)));
        if (!d) return std::unexpected(d.error());
        out.v.emplace<value::DateTime>(*d);
        return {};
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        auto bytes = bytesOf(kind, low, at);
        if (!bytes) return std::unexpected(bytes.error());
        if (kind == 0x4) {
          out.v.emplace<value::Bytes>().data.assign(*bytes);
        } else {
          assignText(kind, *bytes, out.v.emplace<std::string>());
        }
        return {};
      }
      case 0x8: {
        // A UID (keyed archives) has no kind of its own here; it reads as its number.
        unsigned size = low + 1;
        if (at + size > objectsEnd_) return value::fail("plist: truncated object");
        out.v.emplace<std::uint64_t>(big(at, size > 8 ? 8 : size));
        return {};
      }
      case 0xA:
      case 0xD:
        return readContainer(kind == 0xD, low, at, ref, depth, out);
      default:
        return value::fail("plist: unsupported object");
    }
  }

  std::string utf16(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      char32_t u = static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
      if (value::isHighSurrogate(u) && i + 3 < bytes.size()) {
        char32_t lo = static_cast<unsigned char>(bytes[i + 2]) << 8 | static_cast<unsigned char>(bytes[i + 3]);
        if (value::isLowSurrogate(lo)) {
          value::appendUtf8(out, value::joinSurrogates(u, lo));
          i += 2;
          continue;
        }
      }
      value::appendUtf8(out, value::isSurrogate(u) ? 0xFFFD : u);
    }
    return out;
  }

  value::Result<void> readContainer(bool isDict, unsigned low, std::size_t at, std::uint64_t ref, int depth,
                                    Value& out) {
    std::uint64_t n = low;
    if (low == 0xF) {
      auto c = extendedCount(at);
      if (!c) return std::unexpected(c.error());
      n = *c;
    }
    if (!fits(at, n, isDict ? 2 * refSize_ : refSize_)) return value::fail("plist: truncated object");
    if (onPath_.marked(ref)) return value::fail("plist: reference cycle");
    onPath_.mark(ref, true);
    // Reservations spend the budget too: overlapping containers nested along one path must not
    // reserve the input's size again at every level.
    if (!spend(n)) return value::fail("plist: data expands beyond its size");
    if (isDict) {
      std::vector<value::Map::value_type> entries;
      entries.reserve(n);  // bounded by the bytes present, see fits() above
      for (std::uint64_t i = 0; i < n; ++i) {
        std::uint64_t keyRef = big(at + i * refSize_, refSize_);
        std::uint64_t valueRef = big(at + (n + i) * refSize_, refSize_);
        auto& entry = entries.emplace_back();
        if (auto r = readKey(keyRef, depth + 1, entry.first); !r) return r;
        if (auto r = readObject(valueRef, depth + 1, entry.second); !r) return r;
      }
      out.v.emplace<value::Map>(value::Map::FromEntries(std::move(entries)));
    } else {
      auto& array = out.v.emplace<value::Array>();
      array.reserve(n);  // bounded by the bytes present, see fits() above
      for (std::uint64_t i = 0; i < n; ++i) {
        if (auto r = readObject(big(at + i * refSize_, refSize_), depth + 1, array.emplace_back()); !r) return r;
      }
    }
    onPath_.mark(ref, false);
    return {};
  }

  // A text is read straight into the key; anything else is read as a value first, so that a
  // broken one fails as it would anywhere.
  value::Result<void> readKey(std::uint64_t ref, int depth, std::string& out) {
    auto offset = locate(ref, depth);
    if (!offset) return std::unexpected(offset.error());
    unsigned char m = static_cast<unsigned char>(data_[*offset]);
    unsigned kind = m >> 4;
    if (kind == 0x5 || kind == 0x6) {
      auto bytes = bytesOf(kind, m & 0x0F, *offset + 1);
      if (!bytes) return std::unexpected(bytes.error());
      assignText(kind, *bytes, out);
      return {};
    }
    Value key;
    if (auto r = readAt(*offset, ref, depth, key); !r) return r;
    return value::fail("plist: dictionary key is not a string");
  }

  std::string_view data_;
  std::size_t objectsEnd_ = 0;
  unsigned offsetSize_ = 0, refSize_ = 0;
  std::uint64_t count_ = 0, table_ = 0;
  std::uint64_t budget_ = 0;
  PathMarks onPath_{0};
};

}  // namespace

value::Result<value::Value> ReadBinary(std::string_view data) { return BinaryReader(data).read(); }

}  // namespace plist
