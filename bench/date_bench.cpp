// Every writer and reader of date texts, on dates alone: the cost of one date each way.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "json/json.h"
#include "parameter/date_forms.h"
#include "plist/plist.h"
#include "suntrigger/instant.h"
#include "value/format.h"

namespace {

// Dates in each list built by dates(), and the per-iteration item count perDate reports unless
// told otherwise.
constexpr int count = 1000;

// Builds count dates one second short of a day apart, so each steps back a second in time of day,
// and odd indices carry a quarter second. For i = 3 this gives seconds 1710259197 and nanoseconds
// 250000000. The zone name is UTC only at offset zero.
value::Value dates(std::int32_t offset) {
  value::Array list;
  for (int i = 0; i < count; ++i) {
    value::DateTime d;
    d.seconds = 1710000000 + std::int64_t{i} * 86399;
    d.nanoseconds = i % 2 == 0 ? 0 : 250'000'000;
    d.offsetSeconds = offset;
    d.zone = offset == 0 ? "UTC" : "";
    list.push_back(d);
  }
  return list;
}

// Scales the item rate to dates: a list benchmark covers count dates per iteration, and a
// single-date benchmark passes 1.
void perDate(benchmark::State& state, int n = count) { state.SetItemsProcessed(state.iterations() * n); }

void WriteXml(benchmark::State& state) {
  const value::Value v = dates(0);
  for (auto _ : state) benchmark::DoNotOptimize(plist::WriteXml(v));
  perDate(state);
}
void WriteJson(benchmark::State& state) {
  const value::Value v = dates(3600);
  for (auto _ : state) benchmark::DoNotOptimize(json::Write(v));
  perDate(state);
}
void DateTimeText(benchmark::State& state) {
  const value::Value v = dates(3600);
  // The list is taken out of the value once, so the loop times only the formatting of each date.
  const auto& list = *v.get<value::Array>();
  for (auto _ : state)
    for (const auto& d : list) benchmark::DoNotOptimize(value::dateTimeText(*d.get<value::DateTime>()));
  perDate(state);
}
void FormatSunTime(benchmark::State& state) {
  const suntrigger::Instant t{1710000000, 0, suntrigger::Zone::fixed(19800)};
  for (auto _ : state) benchmark::DoNotOptimize(suntrigger::formatRfc3339(t));
  perDate(state, 1);
}

void ReadXml(benchmark::State& state) {
  // The input is what the XML writer gives for the UTC list, written once before timing.
  const std::string xml = *plist::WriteXml(dates(0));
  for (auto _ : state) benchmark::DoNotOptimize(plist::Read(xml));
  perDate(state);
}
void ReadText(benchmark::State& state) {
  std::string text = "(";
  // The same date text count times, each element followed by a comma, the last one included.
  for (int i = 0; i < count; ++i) text += "<*D2024-03-09 14:05:00 +0100>,";
  text += ")";
  for (auto _ : state) benchmark::DoNotOptimize(plist::Read(text));
  perDate(state);
}
void ParseSunTime(benchmark::State& state) {
  // Fixes the local zone to UTC before timing. setenv changes it for the whole process.
  setenv("TZ", "UTC", 1);
  tzset();
  for (auto _ : state) benchmark::DoNotOptimize(suntrigger::parseRfc3339("2024-03-09T14:05:00.25+05:30"));
  perDate(state, 1);
}
void ParseDateForm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parameter::parseDate("2024-03-09T14:05:00.25+01:00"));
  perDate(state, 1);
}

BENCHMARK(WriteXml);
BENCHMARK(WriteJson);
BENCHMARK(DateTimeText);
BENCHMARK(FormatSunTime);
BENCHMARK(ReadXml);
BENCHMARK(ReadText);
BENCHMARK(ParseSunTime);
BENCHMARK(ParseDateForm);

}  // namespace

BENCHMARK_MAIN();
