#pragma once
// Property lists: binary ("bplist00") and XML writers; a reader for binary, XML and the
// OpenStep/GNUstep text form.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "value/error.h"
#include "value/value.h"

namespace plist {

// Any form: "bplist" first means binary, else XML, else (not an XML property list) text.
value::Result<value::Value> Read(std::string_view data);
// As above, and tells which form the data was read as (also when reading it failed): only
// the text form holds every scalar as text, so a caller that expects typed fields needs it.
enum class Form { Binary, Xml, Text };
value::Result<value::Value> Read(std::string_view data, Form& form);

value::Result<std::string> WriteBinary(const value::Value& root);
// A dictionary entry that refers to its value, held elsewhere: such a dictionary is written
// without first copying its values into a Map.
struct EntryRef {
  std::string_view key;
  const value::Value* value;
};
// Appends the binary form of the dictionary of `entries`, given with distinct keys in ascending
// byte order, exactly as WriteBinary writes a Map holding them. Offsets inside count from the
// document's own start, so a caller may put a header of its own first; on failure `out` keeps
// only what it had.
value::Result<void> AppendBinaryDictionary(std::string& out, std::span<const EntryRef> entries);
// The XML document with one tab of indentation and no line feed after </plist>.
value::Result<std::string> WriteXml(const value::Value& root);

// What becomes of a key or string holding a character XML 1.0 cannot carry (a control character
// other than tab, line feed and carriage return, U+FFFE, U+FFFF): printed results show U+FFFD in
// its place, for people to read; a document that is to be read back (a file configuration)
// refuses it, since two keys could become one. Bytes that are not UTF-8 become U+FFFD in both.
enum class XmlTexts { replaced, refused };

// The first character of `text` that XML 1.0 cannot carry, if any.
std::optional<char32_t> FirstUncarriable(std::string_view text);

// The same document written in parts, for callers that stream one without first building
// its whole value: the prologue, values at `level` tabs (1 for the root), then the epilogue.
inline constexpr std::string_view xmlPrologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
inline constexpr std::string_view xmlEpilogue = "</plist>";
value::Result<void> AppendXml(std::string& out, const value::Value& v, int level,
                              XmlTexts texts = XmlTexts::replaced);
value::Result<void> AppendXml(std::string& out, const value::Map& m, int level,
                              XmlTexts texts = XmlTexts::replaced);
// What AppendXml would refuse, without writing: a caller that streams the document checks
// first, so that a value it cannot write leaves nothing half written.
value::Result<void> CheckXml(const value::Value& v, int level, XmlTexts texts = XmlTexts::replaced);
value::Result<void> CheckXml(const value::Map& m, int level, XmlTexts texts = XmlTexts::replaced);

}  // namespace plist
