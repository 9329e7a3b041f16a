// The network step and the two edits on generated networks.
//
// nn_step runs beside a flat reference of the same rule in this binary:
// arrays of potentials, inhibition lists and fire counts, and compressed
// synapse lists with resolved target indices.  Both start from the same
// generated network; before timing, they run in lockstep and must agree bit
// for bit, and the timed runs must fire the same keys (a checksum).  Any
// difference fails the benchmark and the exit status.  The summary at the end
// gives nn_step's time as a multiple of the reference's, and the time of one
// nn_add_link and one nn_create_neuron on the largest network.
//
// The networks stay in a steady regime of a few percent firing per step:
// one neuron in a hundred is a pacemaker (a strong synapse to itself fires it
// every step), and inhibition of the others rises with their activity.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "model/simulator.hpp"

namespace raz {
namespace {

constexpr int kSynapses = 10;
constexpr int kWarmUpSteps = 100;

// ---- the generated network ----

struct SynapseDesc {
  std::int32_t target;
  bool inhibitory;
  std::int32_t time;
  double amount;
};
struct NetDesc {
  std::vector<double> potential;
  std::vector<std::vector<SynapseDesc>> synapses;  // per neuron, newest first
};

NetDesc generate(int n) {
  std::mt19937_64 rng(0x5eed0000u + static_cast<std::uint64_t>(n));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::int32_t> key(0, n - 1);
  NetDesc desc;
  desc.potential.resize(static_cast<std::size_t>(n));
  desc.synapses.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto& syn = desc.synapses[static_cast<std::size_t>(i)];
    const bool pacemaker = unit(rng) < 0.01;
    desc.potential[static_cast<std::size_t>(i)] = pacemaker ? -45.0 : -70.0 + 20.0 * unit(rng);
    for (int s = 0; s < kSynapses; ++s) {
      if (pacemaker && s == 0) {
        syn.push_back({i, false, 0, 40.0});
        continue;
      }
      std::int32_t target = key(rng);
      if (unit(rng) < 0.2) {
        syn.push_back(
            {target, true, 20 + static_cast<std::int32_t>(40.0 * unit(rng)), 0.8 + unit(rng)});
      } else {
        syn.push_back({target, false, 0, 3.0 + 3.0 * unit(rng)});
      }
    }
  }
  return desc;
}

Impulse impulse_of(const SynapseDesc& s) {
  if (s.inhibitory) return InhibitoryImp{s.time, s.amount};
  return ExitatoryImp{s.amount};
}

// The network as a thawed file would give it: keys 0..n-1, fresh cells.
NeuralNet build_net(const NetDesc& desc) {
  std::vector<std::pair<std::int32_t, Neuron>> items;
  items.reserve(desc.potential.size());
  for (std::size_t i = 0; i < desc.potential.size(); ++i) {
    std::vector<Synapse> syn;
    for (const SynapseDesc& s : desc.synapses[i])
      syn.push_back(Synapse{Cell<Impulse>::make(impulse_of(s)), s.target});
    items.emplace_back(static_cast<std::int32_t>(i),
                       mkNeuronCells(desc.potential[i], {}, 0, std::move(syn), Point2D{0.5, 0.5}));
  }
  return NeuralNet{NeuronMap<Neuron>::from_list(std::move(items)),
                   static_cast<std::int32_t>(desc.potential.size())};
}

// ---- the flat reference ----

struct FlatNet {
  struct Link {
    std::int32_t target;  // index, or -1 for a key the network lacks
    bool inhibitory;
    std::int32_t time;
    double amount;
  };
  std::vector<std::int32_t> keys;
  std::vector<double> potential;
  std::vector<InhibitionList> inhibited;
  std::vector<std::int32_t> fires;
  std::vector<std::uint32_t> first_link;  // n + 1 offsets into links
  std::vector<Link> links;
};

FlatNet build_flat(const NetDesc& desc) {
  FlatNet f;
  const std::size_t n = desc.potential.size();
  f.potential = desc.potential;
  f.inhibited.resize(n);
  f.fires.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    f.keys.push_back(static_cast<std::int32_t>(i));
    f.first_link.push_back(static_cast<std::uint32_t>(f.links.size()));
    for (const SynapseDesc& s : desc.synapses[i]) {
      // Keys are 0..n-1 here, so a key is its own index.
      std::int32_t index = s.target >= 0 && static_cast<std::size_t>(s.target) < n ? s.target : -1;
      f.links.push_back({index, s.inhibitory, s.time, s.amount});
    }
  }
  f.first_link.push_back(static_cast<std::uint32_t>(f.links.size()));
  return f;
}

// The same rule as nn_step, written directly on the arrays.  It asks for the
// coming inhibition lists and a firing neuron's targets ahead, as nn_step
// does, so that the ratio compares the layouts, not the prefetching.
void flat_step(FlatNet& f, std::vector<std::int32_t>& fired) {
  fired.clear();
  const std::size_t n = f.potential.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 8 < n) __builtin_prefetch(f.inhibited[i + 8].data(), 1);
    double p = relaxed(f.potential[i]);
    f.potential[i] = p;
    if (!f.inhibited[i].empty()) inhibitor_tick_in_place(f.inhibited[i]);
    if (!(p >= threshold)) continue;
    f.potential[i] = calm;
    f.fires[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.fires[i]) + 1u);
    const std::uint32_t end = f.first_link[i + 1];
    if (f.first_link[i] == end) continue;
    for (std::uint32_t l = f.first_link[i]; l < end; ++l) {
      if (f.links[l].target < 0) continue;
      __builtin_prefetch(&f.potential[static_cast<std::size_t>(f.links[l].target)], 1);
      __builtin_prefetch(f.inhibited[static_cast<std::size_t>(f.links[l].target)].data(), 1);
    }
    for (std::uint32_t l = f.first_link[i]; l < end; ++l) {
      const FlatNet::Link& link = f.links[l];
      if (link.target < 0) continue;
      const auto t = static_cast<std::size_t>(link.target);
      if (link.inhibitory) {
        f.inhibited[t].insert(f.inhibited[t].begin(), InhibitionEntry{link.time, link.amount});
      } else {
        f.potential[t] += excitation_gain(link.amount, sum_inhibitors(f.inhibited[t]));
      }
    }
    fired.push_back(f.keys[i]);
  }
}

// ---- agreement ----

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
  return h;
}
std::uint64_t checksum_step(std::uint64_t h, const std::vector<std::int32_t>& fired) {
  h = mix(h, fired.size());
  for (std::int32_t k : fired) h = mix(h, static_cast<std::uint32_t>(k));
  return h;
}

bool same_state(const NeuralNet& net, const FlatNet& f) {
  for (std::size_t i = 0; i < f.potential.size(); ++i) {
    const Neuron& n = net.nn_map.at_index(i);
    if (std::bit_cast<std::uint64_t>(n.n_exitation.get()) !=
        std::bit_cast<std::uint64_t>(f.potential[i]))
      return false;
    if (n.n_inhibited.get() != f.inhibited[i]) return false;
    if (n.n_fires.get() != f.fires[i]) return false;
  }
  return true;
}

// What the runs found, for the summary.
struct SizeResult {
  double flat_ns = 0.0;  // best time per step
  double step_ns = 0.0;
  std::uint64_t flat_sum = 0;
  std::uint64_t step_sum = 0;
  bool flat_done = false;
  bool step_done = false;
  double fired_per_step = 0.0;
};
std::map<int, SizeResult> g_sizes;
std::map<std::string, double> g_edit_ns;
bool g_failed = false;

double best(double old, double now) { return old == 0.0 ? now : std::min(old, now); }

// The thread's CPU time: on a busy machine it is less disturbed than the
// wall clock.
struct Clock {
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
  }
};
double ns_since(double start, std::int64_t count) {
  return (Clock::now() - start) / static_cast<double>(count);
}

// Steps for one timed run: about 20 million neuron ticks.
std::int64_t steps_for(int n) { return 20'000'000 / n; }

void BM_FlatStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FlatNet f = build_flat(generate(n));
  std::vector<std::int32_t> fired;
  fired.reserve(static_cast<std::size_t>(n));
  for (int s = 0; s < kWarmUpSteps; ++s) flat_step(f, fired);
  std::uint64_t sum = 0;
  std::int64_t total_fired = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    flat_step(f, fired);
    sum = checksum_step(sum, fired);
    total_fired += static_cast<std::int64_t>(fired.size());
  }
  double ns = ns_since(start, state.iterations());
  SizeResult& r = g_sizes[n];
  r.flat_ns = best(r.flat_ns, ns);
  r.flat_sum = sum;
  r.flat_done = true;
  r.fired_per_step = static_cast<double>(total_fired) / static_cast<double>(state.iterations());
  if (r.step_done && r.step_sum != sum) {
    g_failed = true;
    state.SkipWithError("the flat reference and nn_step fired different keys");
  }
  state.counters["fired_pct"] = 100.0 * r.fired_per_step / n;
}

void BM_NnStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const NetDesc desc = generate(n);
  NeuralNet net = build_net(desc);
  {
    // Lockstep against the reference first: every step's keys, then every cell.
    FlatNet f = build_flat(desc);
    std::vector<std::int32_t> flat_fired;
    for (int s = 0; s < kWarmUpSteps; ++s) {
      flat_step(f, flat_fired);
      if (nn_step(net) != flat_fired) {
        g_failed = true;
        state.SkipWithError("nn_step and the flat reference fired different keys");
        return;
      }
    }
    if (!same_state(net, f)) {
      g_failed = true;
      state.SkipWithError("nn_step and the flat reference left different cells");
      return;
    }
  }
  std::uint64_t sum = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    std::vector<std::int32_t> fired = nn_step(net);
    sum = checksum_step(sum, fired);
  }
  double ns = ns_since(start, state.iterations());
  SizeResult& r = g_sizes[n];
  r.step_ns = best(r.step_ns, ns);
  r.step_sum = sum;
  r.step_done = true;
  if (r.flat_done && r.flat_sum != sum) {
    g_failed = true;
    state.SkipWithError("nn_step and the flat reference fired different keys");
    return;
  }
  if (r.flat_ns > 0.0) state.counters["x_flat"] = r.step_ns / r.flat_ns;
}

// Registered in main: per size the reference, then nn_step, in three rounds,
// so that both are measured under the same conditions; both run the same
// number of steps, so that their checksums must agree.
void register_steps() {
  for (int round = 0; round < 3; ++round) {
    for (int n : {300, 3000, 30000}) {
      benchmark::RegisterBenchmark("BM_FlatStep", BM_FlatStep)
          ->Arg(n)
          ->Iterations(steps_for(n))
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark("BM_NnStep", BM_NnStep)
          ->Arg(n)
          ->Iterations(steps_for(n))
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

// A stepped network (its plan made), as the editor has it before an edit.
const NeuralNet& stepped_net(int n) {
  static std::map<int, NeuralNet> nets;
  auto it = nets.find(n);
  if (it != nets.end()) return it->second;
  NeuralNet net = build_net(generate(n));
  for (int s = 0; s < kWarmUpSteps; ++s) nn_step(net);
  return nets.emplace(n, std::move(net)).first->second;
}

void record_edit(benchmark::State& state, const std::string& name, double start) {
  double ns = ns_since(start, state.iterations());
  double& slot = g_edit_ns[name];
  slot = best(slot, ns);
}

// One nn_add_link per iteration on the stepped network, and with
// step_after the first step of the new value (which resolves its plan).
void time_add_link(benchmark::State& state, bool step_after, const std::string& name) {
  const int n = static_cast<int>(state.range(0));
  const NeuralNet& net = stepped_net(n);
  std::int32_t source = 0;
  auto start = Clock::now();
  for (auto _ : state) {
    NeuralNet edited = nn_add_link(net, ExitatorySyn, source, n - 1 - source);
    if (step_after) {
      benchmark::DoNotOptimize(nn_step(edited));
    } else {
      benchmark::DoNotOptimize(edited);
    }
    source = (source + 7919) % n;
  }
  record_edit(state, name, start);
}

void BM_AddLink(benchmark::State& state) { time_add_link(state, false, "nn_add_link"); }

void BM_CreateNeuron(benchmark::State& state) {
  const NeuralNet& net = stepped_net(static_cast<int>(state.range(0)));
  auto start = Clock::now();
  for (auto _ : state) {
    NeuralNet edited = nn_create_neuron(net, {}, Point2D{0.5, 0.5});
    benchmark::DoNotOptimize(edited);
  }
  record_edit(state, "nn_create_neuron", start);
}

void BM_AddLinkThenStep(benchmark::State& state) {
  time_add_link(state, true, "nn_add_link then nn_step");
}

BENCHMARK(BM_AddLink)->Arg(30000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateNeuron)->Arg(30000)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddLinkThenStep)->Arg(30000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// ---- the summary, written without the C library's number formatting ----

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

void print_summary() {
  say("");
  say("step summary (best of three runs, thread CPU time):");
  for (const auto& [n, r] : g_sizes) {
    if (!r.flat_done || !r.step_done) continue;
    std::string line = "  " + raz::bench::integer(n) + " neurons: nn_step " +
                       raz::bench::fixed(r.step_ns / 1000.0, 2) + " us, flat reference " +
                       raz::bench::fixed(r.flat_ns / 1000.0, 2) + " us, ratio " +
                       raz::bench::fixed(r.step_ns / r.flat_ns, 2) + ", " +
                       raz::bench::fixed(100.0 * r.fired_per_step / n, 1) +
                       "% fire per step, checksums " +
                       (r.flat_sum == r.step_sum ? "agree" : "DIFFER");
    if (n >= 3000)
      line += (r.step_ns <= 3.0 * r.flat_ns ? " (goal 3x: met)" : " (goal 3x: NOT met)");
    say(line);
  }
  for (const auto& [name, ns] : g_edit_ns) {
    std::string line = "  " + name + " on 30000 neurons: " + raz::bench::fixed(ns / 1e6, 3) + " ms";
    if (name != "nn_add_link then nn_step")
      line += ns < 1e6 ? " (goal 1 ms: met)" : " (goal 1 ms: NOT met)";
    say(line);
  }
}

}  // namespace
}  // namespace raz

int main(int argc, char** argv) {
  raz::register_steps();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  raz::print_summary();
  if (raz::g_failed) {
    raz::say("FAILED: nn_step and the flat reference disagree");
    return 1;
  }
  return 0;
}
