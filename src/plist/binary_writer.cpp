// The binary form: every value becomes one object; equal texts (the keys above all) are
// written once and shared, which keeps big request lists small.
//
// Writing is two passes. `flatten` lays the document out as a table of objects (`Object`) and
// of references between them, and adds up the bytes of texts and data (`payload_`). From that
// table `write` computes an upper bound of the document's size, sizes the output once to it and
// writes every byte unchecked, then trims the output to what was written. The bound, per part:
// the header and trailer fit in 64 bytes; an object's marker and length or number take at most
// 17 bytes (a marker and a 128-bit integer, the largest); its entry in the offset table at most
// 8; each reference refSize_; texts and data at most twice their bytes (2 * payload_): data is
// copied as it is, ASCII text too, and other text becomes UTF-16, where no UTF-8 sequence
// takes more than twice its length (one byte, or an invalid byte written as U+FFFD, becomes
// two). Whoever changes how an object is written checks it against this bound: nothing else
// stops a write past the end.
//
// Text ids (`TextIds`): a text seen before in the same document is the same object, found by
// the text's bytes; a short list serves small documents, a hash table big ones.
//
// The tables (`Tables`) stay on each thread between documents: protocol messages are written
// one after another, and reusing the vectors makes writing one allocate nothing but its output
// (the figure: docs/ARCHITECTURE.md, "Performance devices"). Per thread, so that they need no
// lock: any thread that sends writes its messages. Tables a big document grew are dropped.
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "plist/forms.h"
#include "plist/plist.h"

namespace plist {
namespace {

using value::Value;

// One object of the table: a scalar value, a text (value or key), or a container whose
// references are refs[first, first + count) (a dictionary's keys, then its values).
class Object {
 public:
  enum class Kind : std::uint8_t { Scalar, Text, Array, Dictionary };

  static Object scalar(const Value& v) {
    Object o(Kind::Scalar, 0);
    o.value_ = &v;
    return o;
  }
  static Object text(std::string_view s) {
    Object o(Kind::Text, s.size());
    o.text_ = s.data();
    return o;
  }
  static Object container(Kind kind, std::size_t first, std::size_t count) {
    Object o(kind, count);
    o.first = first;
    return o;
  }

  Kind kind() const { return kind_; }
  const Value& value() const { return *value_; }
  std::string_view text() const { return {text_, size_}; }
  std::size_t count() const { return size_; }

  std::size_t first = 0;
  std::uint64_t offset = 0;  // from the start of the document, set when written

 private:
  Object(Kind kind, std::size_t size) : size_(size), kind_(kind) {}

  union {
    const Value* value_;
    const char* text_ = nullptr;
  };
  std::size_t size_;  // the text's length or the container's count
  Kind kind_;
};

// The object of each text written so far. Most documents (every protocol message) hold a few
// texts, searched in order without allocating; past those, a hash table keeps big documents
// linear in their size.
class TextIds {
 public:
  // The object of an equal text seen before; otherwise `text` is recorded as object `id`.
  std::optional<std::uint64_t> findOrAdd(std::string_view text, std::uint64_t id) {
    if (listed_ < list_.size()) {
      const std::uint64_t sketch = sketchOf(text);
      for (std::size_t i = 0; i < listed_; ++i)
        if (list_[i].sketch == sketch && list_[i].text() == text) return list_[i].id;
      list_[listed_++] = {text.data(), text.size(), sketch, id};
      return std::nullopt;
    }
    if (table_.empty()) {
      // The list is full: it moves into the table, which takes every text from now on.
      grow(4 * list_.size());
      for (auto& e : list_) place({std::hash<std::string_view>{}(e.text()), e.text(), e.id});
    }
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = table_[i];
      if (s.id == empty) break;
      if (s.hash == hash && s.text == text) return s.id;
    }
    // At most half full: probe runs stay short.
    if (2 * (used_ + 1) > table_.size()) grow(2 * table_.size());
    place({hash, text, id});
    return std::nullopt;
  }

 private:
  static constexpr std::uint64_t empty = ~std::uint64_t{0};
  // Length, first and last byte: most texts of a list differ in these, so the search rarely
  // compares two texts whole.
  static std::uint64_t sketchOf(std::string_view text) {
    if (text.empty()) return 0;
    return std::uint64_t{text.size()} << 16 | std::uint64_t{static_cast<unsigned char>(text.front())} << 8 |
           static_cast<unsigned char>(text.back());
  }

  // Left uninitialized until used: the list is set up for every document written.
  struct Entry {
    const char* data;
    std::size_t size;
    std::uint64_t sketch;
    std::uint64_t id;
    std::string_view text() const { return {data, size}; }
  };
  struct Slot {
    std::size_t hash = 0;
    std::string_view text;
    std::uint64_t id = empty;
  };

  void place(const Slot& slot) {
    const std::size_t mask = table_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (table_[i].id != empty) i = (i + 1) & mask;
    table_[i] = slot;
    ++used_;
  }

  // `size` is a power of two.
  void grow(std::size_t size) {
    std::vector<Slot> old(size);
    old.swap(table_);
    used_ = 0;
    for (const Slot& s : old)
      if (s.id != empty) place(s);
  }

  std::array<Entry, 32> list_;
  std::size_t listed_ = 0;
  std::vector<Slot> table_;
  std::size_t used_ = 0;
};

// The tables a writer fills, kept on each thread from one document to the next: a protocol
// message then allocates nothing but its output. Tables that a big document grew go with it.
struct Tables {
  std::vector<Object> objects;
  std::vector<std::uint64_t> refs;

  static Tables take() {
    Tables t = std::exchange(kept(), Tables{});
    // Enough for a protocol message.
    t.objects.reserve(32);
    t.refs.reserve(32);
    return t;
  }

  static void giveBack(Tables t) {
    if (t.objects.capacity() > 256 || t.refs.capacity() > 256) return;
    t.objects.clear();
    t.refs.clear();
    kept() = std::move(t);
  }

 private:
  static Tables& kept() {
    thread_local Tables tables;
    return tables;
  }
};

class BinaryWriter {
 public:
  BinaryWriter(std::string& out, Tables& tables)
      : out_(out), prefix_(out.size()), objects_(tables.objects), refs_(tables.refs) {}

  // Lays the document out with `flatten`, then appends it.
  template <class Flatten>
  value::Result<void> write(Flatten flatten) {
    if (auto r = flatten(*this); !r) return std::unexpected(r.error());
    refSize_ = bytesFor(objects_.size() - 1);
    // Markers, lengths and numbers take at most 17 bytes an object, its offset at most 8, texts
    // at most twice their size: the objects are written into that room unchecked.
    const std::size_t room = 64 + objects_.size() * (17 + 8) + refs_.size() * refSize_ + 2 * payload_;
    out_.resize_and_overwrite(prefix_ + room, [&](char* data, std::size_t) {
      at_ = document_ = data + prefix_;
      end_ = document_ + room;
      writeDocument();
      return static_cast<std::size_t>(at_ - data);
    });
    return {};
  }

  value::Result<std::uint64_t> flatten(const Value& v, int depth) {
    if (depth > maxDepth) return value::fail("plist: nesting too deep");
    if (auto* s = v.get<std::string>()) return textObject(*s);
    if (auto* a = v.get<value::Array>()) {
      const std::uint64_t id = objects_.size();
      const std::size_t first = refs_.size();
      objects_.push_back(Object::container(Object::Kind::Array, first, a->size()));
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
      return flattenDictionary(*m, depth, [](const value::Map::value_type& e) {
        return std::pair<std::string_view, const Value&>(e.first, e.second);
      });
    }
    if (v.isNull()) return value::fail("plist: cannot encode a null value");
    if (auto* b = v.get<value::Bytes>()) payload_ += b->data.size();
    if (auto* d = v.get<value::DateTime>(); d && !value::instantInReach(dateToApple(*d)))
      return value::fail("plist: date out of range");
    objects_.push_back(Object::scalar(v));
    return objects_.size() - 1;
  }

  // A dictionary of any entries, `entry` giving each one's key and value. Null values are left
  // out.
  template <class Entries, class Entry>
  value::Result<std::uint64_t> flattenDictionary(const Entries& entries, int depth, Entry entry) {
    std::size_t n = 0;
    for (auto& e : entries) n += !entry(e).second.isNull();
    const std::uint64_t id = objects_.size();
    const std::size_t first = refs_.size();
    objects_.push_back(Object::container(Object::Kind::Dictionary, first, n));
    refs_.resize(first + 2 * n);
    std::size_t i = 0;
    for (auto& e : entries) {
      auto [key, value] = entry(e);
      if (value.isNull()) continue;
      refs_[first + i] = textObject(key);
      auto child = flatten(value, depth + 1);
      if (!child) return child;
      refs_[first + n + i] = *child;
      ++i;
    }
    return id;
  }

 private:
  static int bytesFor(std::uint64_t n) {
    if (n <= 0xFF) return 1;
    if (n <= 0xFFFF) return 2;
    if (n <= 0xFFFFFFFF) return 4;
    return 8;
  }

  std::uint64_t textObject(std::string_view s) {
    if (auto seen = texts_.findOrAdd(s, objects_.size())) return *seen;
    objects_.push_back(Object::text(s));
    payload_ += s.size();
    return objects_.size() - 1;
  }

  void writeDocument() {
    put("bplist00");
    for (Object& o : objects_) {
      o.offset = static_cast<std::uint64_t>(at_ - document_);
      writeObject(o);
    }
    const std::uint64_t tableOffset = static_cast<std::uint64_t>(at_ - document_);
    const int offsetSize = bytesFor(tableOffset);
    for (const Object& o : objects_) putBig(o.offset, offsetSize);
    put(std::string_view("\0\0\0\0\0\0", 6));
    put(static_cast<char>(offsetSize));
    put(static_cast<char>(refSize_));
    putBig<std::uint64_t>(objects_.size());
    putBig<std::uint64_t>(0);
    putBig<std::uint64_t>(tableOffset);
  }

  // The room above is an upper bound that nothing checks in a release build: debug and sanitizer
  // builds stop at the first byte past it, which a wrong bound would otherwise let through
  // while the string's spare capacity hides it from AddressSanitizer.
  void reserved([[maybe_unused]] std::size_t n) const {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    if (n > static_cast<std::size_t>(end_ - at_)) {
      std::fputs("plist: binary writer overran its room\n", stderr);
      std::abort();
    }
#endif
  }

  void put(char c) {
    reserved(1);
    *at_++ = c;
  }

  void put(std::string_view s) {
    reserved(s.size());
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
  }

  template <class Unsigned>
  void putBig(Unsigned n) {
    if constexpr (std::endian::native == std::endian::little) n = std::byteswap(n);
    reserved(sizeof n);
    std::memcpy(at_, &n, sizeof n);
    at_ += sizeof n;
  }

  // `size` is 1, 2, 4 or 8.
  void putBig(std::uint64_t n, int size) {
    switch (size) {
      case 1: return put(static_cast<char>(n));
      case 2: return putBig(static_cast<std::uint16_t>(n));
      case 4: return putBig(static_cast<std::uint32_t>(n));
      default: return putBig(n);
    }
  }

  void marker(unsigned kind, std::size_t count) {
    if (count < 15) {
      put(static_cast<char>(kind << 4 | count));
    } else {
      put(static_cast<char>(kind << 4 | 0xF));
      writeUnsigned(count);
    }
  }

  void writeUnsigned(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(INT64_MAX)) {
      put('\x14');
      putBig<std::uint64_t>(0);
      putBig<std::uint64_t>(n);
      return;
    }
    int size = bytesFor(n);
    put(static_cast<char>(0x10 | std::countr_zero(static_cast<unsigned>(size))));
    putBig(n, size);
  }

  void writeSigned(std::int64_t n) {
    if (n >= 0) return writeUnsigned(static_cast<std::uint64_t>(n));
    put('\x13');
    putBig(static_cast<std::uint64_t>(n));
  }

  // Calls `unit` with each UTF-16 unit of `s`; bytes that are not UTF-8 become U+FFFD rather
  // than failing.
  template <class Unit>
  static void utf16(std::string_view s, Unit unit) {
    for (std::size_t i = 0; i < s.size();) {
      char32_t c;
      std::size_t n = value::decodeUtf8(s, i, c);
      if (n == 0) {
        c = 0xFFFD;
        n = 1;
      }
      i += n;
      char16_t units[2];
      for (int k = 0, count = value::splitUtf16(c, units); k < count; ++k) unit(units[k]);
    }
  }

  // Eight bytes at a time, the last eight overlapping: every key and most values are ASCII.
  static bool isAscii(std::string_view s) {
    if (s.size() < 8) {
      unsigned char any = 0;
      for (char c : s) any |= static_cast<unsigned char>(c);
      return any < 0x80;
    }
    std::uint64_t any = 0, word;
    for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
      std::memcpy(&word, s.data() + i, 8);
      any |= word;
    }
    std::memcpy(&word, s.data() + s.size() - 8, 8);
    return ((any | word) & 0x8080808080808080) == 0;
  }

  void writeText(std::string_view s) {
    if (isAscii(s)) {
      marker(0x5, s.size());
      put(s);
      return;
    }
    // UTF-16 big-endian, counted first for the marker.
    std::size_t units = 0;
    utf16(s, [&](char16_t) { ++units; });
    marker(0x6, units);
    utf16(s, [&](char16_t u) {
      put(static_cast<char>(u >> 8));
      put(static_cast<char>(u & 0xFF));
    });
  }

  void writeReferences(unsigned kind, const Object& o, std::size_t refs) {
    marker(kind, o.count());
    for (std::size_t i = 0; i < refs; ++i) putBig(refs_[o.first + i], refSize_);
  }

  void writeObject(const Object& o) {
    switch (o.kind()) {
      case Object::Kind::Text:
        return writeText(o.text());
      case Object::Kind::Array:
        return writeReferences(0xA, o, o.count());
      case Object::Kind::Dictionary:
        return writeReferences(0xD, o, 2 * o.count());
      case Object::Kind::Scalar:
        break;
    }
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
            put('\x23');
            putBig(std::bit_cast<std::uint64_t>(x));
          } else if constexpr (std::is_same_v<T, value::Real32>) {
            put('\x22');
            putBig(std::bit_cast<std::uint32_t>(x.value));
          } else if constexpr (std::is_same_v<T, bool>) {
            put(x ? '\x09' : '\x08');
          } else if constexpr (std::is_same_v<T, value::DateTime>) {
            put('\x33');
            putBig(std::bit_cast<std::uint64_t>(dateToApple(x)));
          } else if constexpr (std::is_same_v<T, value::Bytes>) {
            marker(0x4, x.data.size());
            put(x.data);
          }
        },
        o.value().v);
  }

  std::string& out_;
  const std::size_t prefix_;  // what out_ held before the document
  char* document_ = nullptr;  // the document's first byte, while writing
  char* at_ = nullptr;        // where the next byte goes
  char* end_ = nullptr;       // the end of the room, while writing
  std::vector<Object>& objects_;
  std::vector<std::uint64_t>& refs_;
  TextIds texts_;
  int refSize_ = 1;
  std::size_t payload_ = 0;
};

// Appends the document that `flatten` lays out; on failure `out` is left as it was.
template <class Flatten>
value::Result<void> append(std::string& out, Flatten flatten) {
  const std::size_t start = out.size();
  Tables tables = Tables::take();
  auto written = BinaryWriter(out, tables).write(flatten);
  Tables::giveBack(std::move(tables));
  if (!written) out.resize(start);
  return written;
}

}  // namespace

value::Result<std::string> WriteBinary(const value::Value& root) {
  std::string out;
  auto written = append(out, [&](BinaryWriter& w) { return w.flatten(root, 0); });
  if (!written) return std::unexpected(written.error());
  return out;
}

value::Result<void> AppendBinaryDictionary(std::string& out, std::span<const EntryRef> entries) {
  return append(out, [&](BinaryWriter& w) {
    return w.flattenDictionary(entries, 0, [](const EntryRef& e) {
      return std::pair<std::string_view, const Value&>(e.key, *e.value);
    });
  });
}

}  // namespace plist
