// Reading and writing network files of 3,000 and 30,000 neurons.
//
// The networks are generated (random links of both kinds) and run for a
// while with the editor's stimulus, so their potentials, inhibition lists
// and counts are those of a running network.  The reader is measured against
// a reference in the same run: a scan of the same text that converts each
// of its numbers with std::from_chars and does nothing else.  The writer is
// reported in MB/s.  After the runs the ratios are printed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bench/bench_support.hpp"
#include "model/simulator.hpp"
#include "persistence/net_text.hpp"
#include "persistence/persist.hpp"

namespace {

using namespace raz;

NeuralNet running_net(int neurons) {
  std::mt19937 rng(static_cast<std::uint32_t>(neurons));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The records are made first and the map built once: nn_create_neuron
  // and nn_add_link copy the map at every call.
  std::vector<std::pair<std::int32_t, Neuron>> items;
  items.reserve(static_cast<std::size_t>(neurons));
  for (std::int32_t key = 0; key < neurons; ++key) {
    Neuron n = mkNeuron({}, Point2D{unit(rng), unit(rng)});
    const int links = 2 + static_cast<int>(rng() % 5);
    for (int l = 0; l < links; ++l) {
      const auto target = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(neurons));
      const SynapseType kind = rng() % 4 == 0 ? InhibitorySyn : ExitatorySyn;
      n = n_add_link(n, [&] { return mkSynapse(kind, target); });
      if (kind == ExitatorySyn && rng() % 3 == 0) {
        n.n_synapses.front().s_weight.set(ExitatoryImp{2.0 + 8.0 * unit(rng)});
      }
    }
    // Inhibitions of up to 400 ticks, so that some outlast the run below.
    InhibitionList inhibited;
    for (int e = static_cast<int>(rng() % 4); e > 0; --e) {
      inhibited.emplace_back(1 + static_cast<std::int32_t>(rng() % 400), def_inh_syn_weight);
    }
    n.n_inhibited.set(std::move(inhibited));
    n.n_exitation.set(calm + 22.0 * unit(rng));
    items.emplace_back(key, n);
  }
  NeuralNet net{NeuronMap<Neuron>::from_list(std::move(items)), neurons};
  for (int step = 0; step < 300; ++step) {
    if (step % 6 == 0) n_exite(net.nn_map.at_index(0), ExitatoryImp{11.0});
    nn_step(net);
  }
  return net;
}

const std::string& net_text(int neurons) {
  static std::map<int, std::string> texts;
  auto it = texts.find(neurons);
  if (it == texts.end())
    it = texts.emplace(neurons, write_net_text(freeze(running_net(neurons)))).first;
  return it->second;
}

const FrozenNet& frozen_net(int neurons) {
  static std::map<int, FrozenNet> nets;
  auto it = nets.find(neurons);
  if (it == nets.end()) {
    it = nets.emplace(neurons, std::get<FrozenNet>(read_net_text(net_text(neurons)))).first;
  }
  return it->second;
}

void BM_ReadNetText(benchmark::State& state) {
  const std::string& text = net_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    NetReadResult r = read_net_text(text);
    benchmark::DoNotOptimize(r);
    const auto* net = std::get_if<FrozenNet>(&r);
    if (net == nullptr || net->nn_map.size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the text did not read back as the network");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '\'';
}

// The reference: every number of the text through one std::from_chars to a
// double, and nothing else done with the text but finding the numbers
// (words are skipped whole, so the digit of "Point2D" is not one).
void BM_FromCharsScan(benchmark::State& state) {
  const std::string& text = net_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const char* p = text.data();
    const char* end = p + text.size();
    double sum = 0.0;
    while (p < end) {
      const char c = *p;
      if ((c >= '0' && c <= '9') || c == '-') {
        double d = 0.0;
        auto r = std::from_chars(p, end, d);
        sum += d;
        p = r.ptr == p ? p + 1 : r.ptr;
      } else if (word_char(c)) {
        while (p < end && word_char(*p)) ++p;
      } else {
        ++p;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The floor under both: the same numbers through std::from_chars, their
// places in the text found beforehand.
void BM_FromCharsOnly(benchmark::State& state) {
  const std::string& text = net_text(static_cast<int>(state.range(0)));
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '-') {
      double d = 0.0;
      auto r = std::from_chars(text.data() + i, text.data() + text.size(), d);
      const auto next = static_cast<std::size_t>(r.ptr - text.data());
      if (next > i) starts.push_back(i);
      i = next > i ? next : i + 1;
    } else if (word_char(c)) {
      while (i < text.size() && word_char(text[i])) ++i;
    } else {
      ++i;
    }
  }
  const char* end = text.data() + text.size();
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t at : starts) {
      double d = 0.0;
      std::from_chars(text.data() + at, end, d);
      sum += d;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["numbers"] = static_cast<double>(starts.size());
}

void BM_WriteNetText(benchmark::State& state) {
  const FrozenNet& net = frozen_net(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = write_net_text(net);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_ReadNetText)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsScan)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsOnly)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteNetText)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  raz::bench::BestRateReporter reporter("bytes_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fputs(
      "\nNetwork text, MB/s (goal: reading within 3x of the from_chars scan; ratio = the\n"
      "reference's speed over the reader's):\n",
      stdout);
  for (const char* n : {"3000", "30000"}) {
    const auto find = [&](const char* name) {
      return reporter.best(std::string(name) + "/" + n).value_or(0.0) / 1e6;
    };
    const double read = find("BM_ReadNetText");
    const double scan = find("BM_FromCharsScan");
    const double only = find("BM_FromCharsOnly");
    const double write = find("BM_WriteNetText");
    std::string line =
        std::string("  ") + n + " neurons (" +
        raz::bench::fixed(static_cast<double>(net_text(std::stoi(n)).size()) / 1e6, 1) +
        " MB): read " + raz::bench::fixed(read, 1) + ", from_chars scan " +
        raz::bench::fixed(scan, 1);
    if (read > 0.0) line += ", ratio " + raz::bench::fixed(scan / read, 2);
    line += "; from_chars alone " + raz::bench::fixed(only, 1);
    if (read > 0.0) line += ", ratio " + raz::bench::fixed(only / read, 2);
    line += "; write " + raz::bench::fixed(write, 1) + "\n";
    std::fputs(line.c_str(), stdout);
  }
  return 0;
}
