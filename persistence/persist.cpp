/*
 * Converts between live and frozen networks level by level. A net's conversion walks its neuron
 * map into a list of key and converted-neuron pairs and rebuilds the map with from_list. A
 * neuron's conversion converts its three changing fields and then its synapses one by one. A
 * synapse's conversion converts its weight and keeps its target.
 */
#include "persistence/persist.hpp"

#include <vector>

namespace raz {

FrozenSynapse freeze(const Synapse& s) { return FrozenSynapse{freeze_v(s.s_weight), s.s_target}; }

Synapse thaw(const FrozenSynapse& s) { return Synapse{thaw_v(s.s_weight), s.s_target}; }

FrozenNeuron freeze(const Neuron& n) {
  // The synapse list starts empty here and is filled below in list order; the coordinates are
  // copied as they are.
  FrozenNeuron f{
      freeze_v(n.n_exitation), freeze_v(n.n_inhibited), freeze_v(n.n_fires), {}, n.n_coords};
  f.n_synapses.reserve(n.n_synapses.size());
  for (const Synapse& s : n.n_synapses) f.n_synapses.push_back(freeze(s));
  return f;
}

Neuron thaw(const FrozenNeuron& n) {
  // The neuron's three cells are made first, in one allocation, then the
  // synapses' cells in list order.
  Neuron live =
      mkNeuronCells(n.n_exitation.c_grab, n.n_inhibited.c_grab, n.n_fires.c_grab, {}, n.n_coords);
  live.n_synapses.reserve(n.n_synapses.size());
  for (const FrozenSynapse& s : n.n_synapses) live.n_synapses.push_back(thaw(s));
  return live;
}

FrozenNet freeze(const NeuralNet& net) {
  std::vector<std::pair<std::int32_t, FrozenNeuron>> items;
  items.reserve(net.nn_map.size());
  for (auto [key, n] : net.nn_map) items.emplace_back(key, freeze(n));
  // free_ind is carried over unchanged, as it is in thaw.
  return FrozenNet{NeuronMap<FrozenNeuron>::from_list(std::move(items)), net.free_ind};
}

NeuralNet thaw(const FrozenNet& net) {
  std::vector<std::pair<std::int32_t, Neuron>> items;
  items.reserve(net.nn_map.size());
  for (auto [key, n] : net.nn_map) items.emplace_back(key, thaw(n));
  return NeuralNet{NeuronMap<Neuron>::from_list(std::move(items)), net.free_ind};
}

}  // namespace raz
