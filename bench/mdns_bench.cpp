// Cost of handling one received datagram: a daemon's full announcement, and a 9000-byte
// datagram of many records whose names chain through compression pointers (the most work a
// hostile sender can ask for).
#include <benchmark/benchmark.h>

#include "net/mdns/answers.h"
#include "net/mdns/packet_builder_for_test.h"

namespace {

void BM_Announcement(benchmark::State& state) {
  auto datagram = mdns::PacketBuilder()
                      .instance("_lv._tcp.local.", "Office Daemon._lv._tcp.local.", "office.local.", 4242,
                                {192, 168, 1, 20})
                      .aaaa("office.local.", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})
                      .bytes();
  for (auto _ : state) {
    mdns::AnswerCache cache("_lv._tcp.local.");
    benchmark::DoNotOptimize(cache.Take(datagram));
  }
}
BENCHMARK(BM_Announcement);

void BM_PointerChains(benchmark::State& state) {
  // One long name, then A records whose owners are a label and a pointer to it: each owner is
  // 4 bytes on the wire and 197 when decoded.
  std::vector<uint8_t> m = {0, 0, 0x84, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const size_t first = m.size();
  for (int i = 0; i < 3; ++i) {
    m.push_back(63);
    m.insert(m.end(), 63, 'a');
  }
  m.push_back(0);
  uint16_t count = 0;
  auto addRecord = [&] {
    m.insert(m.end(), {0, 1, 0, 1, 0, 0, 0, 120, 0, 4, 10, 0, 0, 1});
    ++count;
  };
  addRecord();
  while (m.size() + 20 < 9000) {
    m.insert(m.end(), {1, 'b', uint8_t(0xC0 | first >> 8), uint8_t(first)});
    addRecord();
  }
  m[6] = uint8_t(count >> 8);
  m[7] = uint8_t(count);
  for (auto _ : state) {
    mdns::AnswerCache cache("_lv._tcp.local.");
    benchmark::DoNotOptimize(cache.Take(m));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.size()));
}
BENCHMARK(BM_PointerChains);

}  // namespace
BENCHMARK_MAIN();
