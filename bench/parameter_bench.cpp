// Parameter reading: the date forms (first and last forms tried), the literal readers and the
// JSON reader on a document of a realistic size.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.h"
#include "parameter/coerce.h"
#include "parameter/date_forms.h"
#include "parameter/literals.h"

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

}  // namespace

BENCHMARK_MAIN();
