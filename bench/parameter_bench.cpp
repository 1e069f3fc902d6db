// Parameter reading: the date forms (first and last forms tried), the literal readers, the
// JSON reader on a document of a realistic size, and one request built from many words.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cli/request_notation.h"
#include "json/json.h"
#include "parameter/coerce.h"
#include "parameter/date_forms.h"
#include "parameter/literals.h"
#include "parameter/preprocess.h"

namespace {

void BM_DateFirstForm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parameter::parseDate("2024-03-09T14:05:00Z"));
}
BENCHMARK(BM_DateFirstForm);

void BM_DateLastForms(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parameter::parseDate("Mar  9 14:05:00.123456789"));
}
BENCHMARK(BM_DateLastForms);

void BM_DateNoForm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parameter::parseDate("09 Mar 2024 14:05"));
}
BENCHMARK(BM_DateNoForm);

void BM_IntegerCoercion(benchmark::State& state) {
  value::Value text("0x_7fff_ffff");
  for (auto _ : state) benchmark::DoNotOptimize(parameter::CoerceTo("integer", text));
}
BENCHMARK(BM_IntegerCoercion);

void BM_RealLiteral(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parameter::readReal("1_234.5678e-3"));
}
BENCHMARK(BM_RealLiteral);

void BM_JsonRead(benchmark::State& state) {
  std::string doc = "[";
  for (int i = 0; i < 1000; ++i) {
    if (i) doc += ",";
    doc += R"({"id": )" + std::to_string(i) + R"(, "name": "event )" + std::to_string(i) +
           R"(", "enabled": true, "at": 1.5e9, "tags": ["a", "b"], "none": null})";
  }
  doc += "]";
  for (auto _ : state) benchmark::DoNotOptimize(json::Read(doc));
  state.SetBytesProcessed(state.iterations() * std::int64_t(doc.size()));
}
BENCHMARK(BM_JsonRead);

// One request with N name=value words, names in shuffled order (the worst order for a sorted
// map built one insertion at a time), every tenth one typed, one name given twice at the end.
// The cost must grow with N, not N squared.
void BM_RequestFromWords(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> words{"scheduler.setenabled"};
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = "p" + std::to_string(i);
    words.push_back(i % 10 == 0 ? name + ":integer=" + std::to_string(i) : name + "=value" + std::to_string(i));
  }
  std::shuffle(words.begin() + 1, words.end(), std::mt19937(42));
  words.push_back("p1:integer=7");
  for (auto _ : state) {
    auto requests = cli::requestsFromArguments(words, {parameter::Preprocess, parameter::CoerceForKey});
    if (!requests || requests->front().Parameters->size() != n) state.SkipWithError("wrong request");
    benchmark::DoNotOptimize(requests);
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RequestFromWords)->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
