#include "model/simulator.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace raz {
namespace {

// The network resolved for stepping: for each neuron in key order its three
// cells, and its synapses as (weight cell, index of the target or -1).  Made
// once per map value, since neither the map nor its records ever change; the
// cells it points into are kept alive by the map that holds it.
struct StepPlan {
  struct Node {
    double* exitation;
    InhibitionList* inhibited;
    std::int32_t* fires;
    std::uint32_t first_synapse;
    std::uint32_t end_synapse;
  };
  struct Link {
    const Impulse* weight;
    std::int32_t target;  // index into nodes, or -1 for a key the network lacks
  };
  std::vector<Node> nodes;
  std::vector<Link> links;
};

StepPlan make_plan(const NeuronMap<Neuron>& map) {
  const std::size_t count = map.size();
  StepPlan plan;
  plan.nodes.reserve(count);
  std::vector<std::int32_t> keys;
  keys.reserve(count);
  // One walk over the records (scattered on the heap); the links hold target
  // keys until all keys are known.
  for (auto [key, n] : map) {
    keys.push_back(key);
    auto first = static_cast<std::uint32_t>(plan.links.size());
    for (const Synapse& s : n.n_synapses) plan.links.push_back({s.s_weight.ptr(), s.s_target});
    plan.nodes.push_back({n.n_exitation.ptr(), n.n_inhibited.ptr(), n.n_fires.ptr(), first,
                          static_cast<std::uint32_t>(plan.links.size())});
  }
  // The keys are sorted and distinct.  Those the network hands out run
  // 0, 1, 2, ... without a gap, and then a key less the first is its index;
  // keys read from a file may have gaps and are searched.
  const std::int64_t first_key = keys.front();
  const auto size = static_cast<std::int64_t>(count);
  const bool dense = std::int64_t{keys.back()} - first_key + 1 == size;
  for (StepPlan::Link& link : plan.links) {
    if (dense) {
      const std::int64_t i = std::int64_t{link.target} - first_key;
      link.target = i >= 0 && i < size ? static_cast<std::int32_t>(i) : -1;
      continue;
    }
    auto it = std::lower_bound(keys.begin(), keys.end(), link.target);
    link.target =
        it != keys.end() && *it == link.target ? static_cast<std::int32_t>(it - keys.begin()) : -1;
  }
  return plan;
}

// The first key at or above from that no neuron holds; a run of keys up to
// the largest 32-bit key goes on at the smallest, as free_ind itself wraps.
// Only a network read from a file holds a key at or above free_ind; in one
// the program made, from itself is free.  No map holds every 32-bit key, so
// the walk ends.
std::int32_t first_free_key(const NeuronMap<Neuron>& map, std::int32_t from) {
  auto key = static_cast<std::uint32_t>(from);
  std::size_t i = map.lower_index(from);
  while (true) {
    if (i == map.size()) {
      // Past the largest key.  Only a run that went on through the largest
      // key of all wraps to the smallest, where the search goes on.
      if (key != 0x80000000u || map.empty()) return static_cast<std::int32_t>(key);
      i = 0;
    }
    if (static_cast<std::uint32_t>(map.key_at(i)) != key) return static_cast<std::int32_t>(key);
    ++key;
    ++i;
  }
}

}  // namespace

NeuralNet nn_create_neuron(const NeuralNet& net, const std::vector<std::int32_t>& targets,
                           Point2D position) {
  Neuron n = mkNeuron(targets, position);
  const std::int32_t key = first_free_key(net.nn_map, net.free_ind);
  auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + 1u);
  return NeuralNet{net.nn_map.insert(key, std::move(n)), next};
}

NeuralNet nn_add_link(const NeuralNet& net, SynapseType kind, std::int32_t source,
                      std::int32_t target) {
  Synapse s = mkSynapse(kind, target);
  const Neuron* from = net.nn_map.find(source);
  if (!from) return net;
  return NeuralNet{net.nn_map.insert(source, n_add_link(*from, [&] { return s; })), net.free_ind};
}

std::vector<std::int32_t> nn_step(const NeuralNet& net) {
  std::vector<std::int32_t> fired;
  if (net.nn_map.empty()) return fired;
  const StepPlan& plan = net.nn_map.memo<StepPlan>(make_plan);
  const std::size_t count = plan.nodes.size();
  // The cells lie scattered on the heap; asking for them a few neurons ahead
  // (and for a firing neuron's targets before delivering) overlaps the waits.
  constexpr std::size_t ahead = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + ahead < count) {
      const StepPlan::Node& next = plan.nodes[i + ahead];
      __builtin_prefetch(next.exitation, 1);
      __builtin_prefetch(next.inhibited, 1);
    }
    const StepPlan::Node& node = plan.nodes[i];
    if (!tick_cells(*node.exitation, *node.inhibited, *node.fires)) continue;
    if (node.first_synapse == node.end_synapse) continue;
    for (std::uint32_t l = node.first_synapse; l < node.end_synapse; ++l) {
      const StepPlan::Link& link = plan.links[l];
      __builtin_prefetch(link.weight);
      if (link.target < 0) continue;
      const StepPlan::Node& to = plan.nodes[static_cast<std::size_t>(link.target)];
      __builtin_prefetch(to.exitation, 1);
      __builtin_prefetch(to.inhibited, 1);
    }
    for (std::uint32_t l = node.first_synapse; l < node.end_synapse; ++l) {
      const StepPlan::Link& link = plan.links[l];
      if (link.target < 0) continue;
      const StepPlan::Node& to = plan.nodes[static_cast<std::size_t>(link.target)];
      exite_cells(*to.exitation, *to.inhibited, *link.weight);
    }
    fired.push_back(net.nn_map.key_at(i));
  }
  return fired;
}

}  // namespace raz
