// The double text per double against std::to_chars (shortest), on three sets
// of doubles: the short values the panel and a fresh file show, the
// potentials and inhibition amounts of a running network, and random bit
// patterns.  The exact path alone is measured on the random set for
// comparison.  After the runs the ratios to std::to_chars are printed, from
// the fastest of the repetitions (--benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "model/simulator.hpp"
#include "persistence/number_text.hpp"
#include "persistence/number_text_exact.hpp"

namespace {

using raz::NeuralNet;

std::vector<double> typical_values() {
  const double base[] = {-63.7, 0.2, 4.0,  5.0e-2, -69.9, -70.0, -55.3, 0.5,
                         2.0,   1.5, 0.35, -50.0,  11.0,  -61.2, 0.75,  100.0};
  std::vector<double> v;
  for (int i = 0; i < 64; ++i) v.insert(v.end(), std::begin(base), std::end(base));
  return v;
}

// The potentials and inhibition amounts of a small network after each step
// of a run with the periodic stimulus, as a save in the middle of a run
// would write them.
std::vector<double> running_network_values() {
  NeuralNet net = raz::emptyNet();
  for (int i = 0; i < 12; ++i) {
    net = raz::nn_create_neuron(net, {}, {0.08 * i, 0.5 + 0.03 * i});
  }
  for (int i = 0; i < 12; ++i) {
    net = raz::nn_add_link(net, raz::ExitatorySyn, i, (i + 1) % 12);
    if (i % 4 == 0) net = raz::nn_add_link(net, raz::InhibitorySyn, i, (i + 5) % 12);
  }
  std::vector<double> v;
  for (int step = 0; step < 400 && v.size() < 4096; ++step) {
    raz::nn_step(net);
    if (step % 6 == 0) raz::n_exite(*net.nn_map.find(0), raz::ExitatoryImp{11.0});
    if (step < 50) continue;
    for (auto [key, neuron] : net.nn_map) {
      v.push_back(neuron.n_exitation.get());
      for (const auto& entry : neuron.n_inhibited.get()) v.push_back(entry.second);
    }
  }
  return v;
}

std::vector<double> random_bit_patterns() {
  std::mt19937_64 rng(42);
  std::vector<double> v(4096);
  for (double& x : v) x = std::bit_cast<double>(rng());
  return v;
}

const std::vector<double>& values(int set) {
  static const std::vector<double> sets[] = {typical_values(), running_network_values(),
                                             random_bit_patterns()};
  return sets[set];
}

const char* const kSetNames[] = {"typical", "running_network", "random_bits"};

void BM_DoubleText(benchmark::State& state) {
  const std::vector<double>& xs = values(static_cast<int>(state.range(0)));
  std::string out;
  out.reserve(xs.size() * 32);
  for (auto _ : state) {
    out.clear();
    for (double x : xs) raz::append_DoubleText(out, x);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * xs.size()));
  state.SetLabel(kSetNames[state.range(0)]);
}

void BM_ToChars(benchmark::State& state) {
  const std::vector<double>& xs = values(static_cast<int>(state.range(0)));
  std::vector<char> buf(xs.size() * 32);
  for (auto _ : state) {
    char* p = buf.data();
    for (double x : xs) p = std::to_chars(p, p + 32, x).ptr;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * xs.size()));
  state.SetLabel(kSetNames[state.range(0)]);
}

void BM_ExactPathOnly(benchmark::State& state) {
  std::vector<double> xs;
  for (double x : values(static_cast<int>(state.range(0)))) {
    const auto bits = std::bit_cast<std::uint64_t>(x) & ~(std::uint64_t{1} << 63);
    if (bits != 0 && (bits >> 52) != 0x7ff) xs.push_back(std::bit_cast<double>(bits));
  }
  for (auto _ : state) {
    for (double x : xs) {
      benchmark::DoNotOptimize(raz::number_text_internal::digit_rule_exact(x).k);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * xs.size()));
  state.SetLabel(kSetNames[state.range(0)]);
}

BENCHMARK(BM_DoubleText)->DenseRange(0, 2);
BENCHMARK(BM_ToChars)->DenseRange(0, 2);
BENCHMARK(BM_ExactPathOnly)->Arg(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  raz::bench::BestRateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fputs("\nDoubleText / std::to_chars, time per double:\n", stdout);
  for (int set = 0; set < 3; ++set) {
    const char arg[] = {'/', static_cast<char>('0' + set), '\0'};
    const auto ours = reporter.best(std::string("BM_DoubleText").append(arg));
    const auto ref = reporter.best(std::string("BM_ToChars").append(arg));
    if (!ours || !ref) continue;
    // Time per double, from the best rate.
    const double ours_ns = 1e9 / *ours;
    const double ref_ns = 1e9 / *ref;
    std::string line = "  ";
    line.append(kSetNames[set]).append(": ").append(raz::bench::fixed(ours_ns, 2));
    line.append(" ns vs ").append(raz::bench::fixed(ref_ns, 2)).append(" ns, ratio ");
    line.append(raz::bench::fixed(ours_ns / ref_ns, 2)).append("\n");
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}
