#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/lv/message.h"
#include "plist_oracle.h"

// Frames as the reader sees them: the declared length is only ever compared, never allocated,
// and every frame that decodes encodes again to a frame that decodes to the same message, its
// contents holding the same keys and arrays, and that encodes to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto length = lv::MessageSize(frame);
  if (length && *length < 0) std::abort();
  const auto message = lv::NewMessageBytes(frame);
  if (!message) return 0;
  const auto again = message->Bytes();
  if (!again) return 0;  // e.g. contents without a property-list form
  const auto back = lv::NewMessageBytes(*again);
  if (!back || back->ID != message->ID || back->Reply != message->Reply ||
      !fuzz_oracle::sameShape(message->Contents, back->Contents))
    std::abort();
  // Idempotent from the second encoding on: a text that is not UTF-8 changes once (see
  // plist_oracle.h).
  const auto third = back->Bytes();
  if (!third) std::abort();
  const auto backAgain = lv::NewMessageBytes(*third);
  if (!backAgain || !fuzz_oracle::sameShape(back->Contents, backAgain->Contents)) std::abort();
  const auto fourth = backAgain->Bytes();
  if (!fourth || *fourth != *third) std::abort();
  return 0;
}
