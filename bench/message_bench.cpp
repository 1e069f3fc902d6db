// One request's protocol work: encoding its frame and decoding the reply. lvctl pays this once
// a request, so a few hundred nanoseconds here show in its per-request CPU time.
#include <benchmark/benchmark.h>

#include <string>

#include "net/lv/message.h"

namespace {

using value::Map;
using value::Value;

lv::Message request(Value contents) {
  lv::Message m = lv::NewMessage(std::move(contents));
  m.ID = 42;
  return m;
}

lv::Message smallRequest() { return request(Map{{"request", "build.version"}}); }

// A request whose parameters hold a dozen values of most kinds, as a scripted store would send.
lv::Message mediumRequest() {
  value::DateTime when;
  when.seconds = 1710000000;
  Map parameters{
      {"name", "porch lights"},
      {"enabled", true},
      {"trigger", "sunset"},
      {"offset", std::int64_t{-900}},
      {"repeat", std::uint64_t{7}},
      {"ratio", 0.25},
      {"when", when},
      {"blob", value::Bytes{std::string(16, '\x5a')}},
      {"tags", value::Array{"garden", "evening", std::uint64_t{3}}},
      {"location", Map{{"latitude", 52.52}, {"longitude", 13.405}, {"name", "Berlin"}}},
      {"notify", false},
      {"comment", "switched on at sunset, off at 23:00"},
  };
  return request(Map{{"request", "eventstore.store"}, {"parameters", std::move(parameters)}});
}

// The daemon's reply to build.version, as its simulator sends it.
std::string smallReplyFrame() {
  lv::Message m = lv::NewMessage(Map{{"status", std::uint64_t{0}}, {"response", "5.10.0"}});
  m.ID = 42;
  m.Reply = true;
  return *m.Bytes();
}

void EncodeSmallRequest(benchmark::State& state) {
  const lv::Message m = smallRequest();
  for (auto _ : state) benchmark::DoNotOptimize(m.Bytes());
}
BENCHMARK(EncodeSmallRequest);

// As the session's writer does: each frame into the string the last one left, cleared.
void EncodeSmallRequestIntoBuffer(benchmark::State& state) {
  const lv::Message m = smallRequest();
  std::string frame;
  for (auto _ : state) {
    frame.clear();
    benchmark::DoNotOptimize(m.AppendBytes(frame));
  }
}
BENCHMARK(EncodeSmallRequestIntoBuffer);

void EncodeMediumRequest(benchmark::State& state) {
  const lv::Message m = mediumRequest();
  for (auto _ : state) benchmark::DoNotOptimize(m.Bytes());
}
BENCHMARK(EncodeMediumRequest);

void DecodeSmallReply(benchmark::State& state) {
  const std::string frame = smallReplyFrame();
  for (auto _ : state) benchmark::DoNotOptimize(lv::NewMessageBytes(frame));
}
BENCHMARK(DecodeSmallReply);

}  // namespace

BENCHMARK_MAIN();
