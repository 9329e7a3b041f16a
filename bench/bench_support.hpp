// What the benchmark binaries share: locale-free number text for their
// summaries, and a reporter that keeps each benchmark's best repetition.
#pragma once

#include <benchmark/benchmark.h>

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace raz::bench {

// v with the given digits after the point.
inline std::string fixed(double v, int digits) {
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
  return ec == std::errc{} ? std::string(buf, end) : std::string("?");
}

inline std::string integer(long long v) {
  char buf[24];  // holds every long long
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Prints like the console reporter and keeps, per benchmark name, the highest
// value of one rate counter ("items_per_second", "bytes_per_second") over its
// repetitions: the one least disturbed by the rest of the machine.
class BestRateReporter : public benchmark::ConsoleReporter {
 public:
  explicit BestRateReporter(std::string counter) : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto c = run.counters.find(counter_);
      if (c == run.counters.end()) continue;
      const auto [it, fresh] = best_.emplace(run.benchmark_name(), c->second.value);
      if (!fresh && c->second.value > it->second) it->second = c->second.value;
    }
  }

  std::optional<double> best(const std::string& name) const {
    const auto it = best_.find(name);
    if (it == best_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::string counter_;
  std::map<std::string, double> best_;
};

}  // namespace raz::bench
