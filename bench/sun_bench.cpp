// Cost of one sun-trigger answer: an event found on the first day, and the longest search
// (366 days examined, then "beyond range").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

#include "suntrigger/next_time.h"

namespace {

void run(benchmark::State& state, const char* input) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  for (auto _ : state) benchmark::DoNotOptimize(suntrigger::NextTime(input));
}

void FirstDay(benchmark::State& state) {
  run(state, R"({"at":"sunrise","lat":52.52,"long":13.405,"time":"2024-06-01T00:00:00+02:00"})");
}
void WholeRange(benchmark::State& state) {
  run(state, R"({"at":"sunrise","lat":52.52,"long":13.405,"time":"2024-06-01T00:00:00+02:00","offset":-34560000})");
}

BENCHMARK(FirstDay);
BENCHMARK(WholeRange);

}  // namespace

BENCHMARK_MAIN();
