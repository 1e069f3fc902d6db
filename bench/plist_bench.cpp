// Our property-list codecs against libplist's, on file configurations of N requests with
// nested parameters of every kind. Items are requests: time per request should stay flat.
#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <map>

#include "platform/huge_pages.h"
#include "plist/plist.h"

namespace {

using value::Value;

// Builds n request dictionaries, each with eleven parameters whose values move with i. For i = 0,
// offset is -1, big is all ones, blob is sixteen zero bytes and ratio is 0. The nested entry
// reaches three dictionaries deep to an array holding a non-ASCII text.
Value requests(std::int64_t n) {
  value::Array list;
  // Reserved up front so the list's growth is not part of building it.
  list.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    value::DateTime when;
    when.seconds = 1710000000 + i;
    value::Map parameters{
        {"name", "task " + std::to_string(i)},
        {"id", static_cast<std::uint64_t>(i)},
        {"offset", -i - 1},
        {"big", ~static_cast<std::uint64_t>(i)},
        {"ratio", static_cast<double>(i) / 7},
        {"single", value::Real32{static_cast<float>(i) / 3}},
        {"enabled", i % 2 == 0},
        {"when", when},
        {"blob", value::Bytes{std::string(16, static_cast<char>(i))}},
        {"tags", value::Array{"daily", "t" + std::to_string(i % 100), i}},
        {"nested", value::Map{{"level", value::Map{{"deeper", value::Array{i, "caf\xc3\xa9 " + std::to_string(i),
                                                                             value::Map{{"k", i * 1.5}}}}}}}},
    };
    list.push_back(value::Map{{"request", "scheduler.add"}, {"parameters", std::move(parameters)}});
  }
  return list;
}

// A value and its two encodings, so the readers and writers for one size share the same input.
struct Fixture {
  Value value;
  std::string binary, xml;
};

// Builds each size's fixture on its first use and keeps it for the run; an entry with empty binary
// text counts as not yet built. A std::map keeps references to its elements valid as others are
// added, so a returned fixture survives later calls for other sizes.
const Fixture& fixture(std::int64_t n) {
  static std::map<std::int64_t, Fixture> cache;
  auto& f = cache[n];
  if (f.binary.empty()) {
    f.value = requests(n);
    f.binary = *plist::WriteBinary(f.value);
    f.xml = *plist::WriteXml(f.value);
  }
  return f;
}

// Items are requests, range(0) per iteration, and bytes are the size of the given text: n = 10000
// reports 10000 items per iteration.
void finish(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void OursWriteBinary(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plist::WriteBinary(f.value));
  finish(state, f.binary.size());
}

void OursReadBinary(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plist::Read(f.binary));
  finish(state, f.binary.size());
}

void OursWriteXml(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plist::WriteXml(f.value));
  finish(state, f.xml.size());
}

void OursReadXml(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(plist::Read(f.xml));
  finish(state, f.xml.size());
}

void LibplistFromBin(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) {
    plist_t p = nullptr;
    // The result is not examined, so the loop times parsing and freeing the whole tree.
    plist_from_bin(f.binary.data(), static_cast<uint32_t>(f.binary.size()), &p);
    plist_free(p);
  }
  finish(state, f.binary.size());
}

void LibplistFromXml(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  for (auto _ : state) {
    plist_t p = nullptr;
    plist_from_xml(f.xml.data(), static_cast<uint32_t>(f.xml.size()), &p);
    plist_free(p);
  }
  finish(state, f.xml.size());
}

// The writers start from libplist's own tree, read once outside the timing.
template <void (*write)(plist_t, char**, uint32_t*)>
void LibplistWrite(benchmark::State& state) {
  auto& f = fixture(state.range(0));
  // The tree comes from the binary text once, before the loop, and both writer instances start
  // from it.
  plist_t p = nullptr;
  plist_from_bin(f.binary.data(), static_cast<uint32_t>(f.binary.size()), &p);
  for (auto _ : state) {
    char* out = nullptr;
    uint32_t length = 0;
    write(p, &out, &length);
    // The writer's buffer is freed each iteration, so its allocation is part of each write's cost.
    std::free(out);
  }
  plist_free(p);
  // Both writer instances report bytes against the binary text's size.
  finish(state, f.binary.size());
}

constexpr std::int64_t sizes[] = {10'000, 100'000, 200'000};

void register_all() {
  // Registers one benchmark with an argument for each size up to maxSize. A maxSize of 10000 keeps
  // only the smallest size.
  auto add = [](const char* name, void (*fn)(benchmark::State&), std::int64_t maxSize) {
    // CPU time: the machine running this may be shared.
    auto* b = benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
    for (auto n : sizes)
      if (n <= maxSize) b->Arg(n);
  };
  // Each of our codecs is registered next to libplist's matching one, and they run in this order.
  add("ours/write_binary", OursWriteBinary, 200'000);
  add("libplist/to_bin", LibplistWrite<plist_to_bin>, 10'000);  // quadratic: minutes beyond this
  add("ours/read_binary", OursReadBinary, 200'000);
  add("libplist/from_bin", LibplistFromBin, 200'000);
  add("ours/write_xml", OursWriteXml, 200'000);
  add("libplist/to_xml", LibplistWrite<plist_to_xml>, 200'000);
  add("ours/read_xml", OursReadXml, 200'000);
  add("libplist/from_xml", LibplistFromXml, 200'000);
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the heap: otherwise every iteration of both libraries pays the
  // kernel's page faults again, which on a virtual machine outweigh the codecs themselves.
  platform::HoldFreedHeap();
  // Registration must come before RunSpecifiedBenchmarks, which runs only what is registered by
  // then, filtered by the flags Initialize read.
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
