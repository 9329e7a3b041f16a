// The network: an ordered map of neurons and the next key to hand out.
//
// A NeuralNet is a value: the edits return a new network and never change the
// old one; the new one shares every neuron record it keeps, and a neuron that
// gets a new synapse becomes a new record over the same cells.  The step
// changes only cells.
#pragma once

#include <cstdint>
#include <vector>

#include "model/neuron.hpp"
#include "model/neuron_map.hpp"

namespace raz {

template <template <class> class Holder>
struct NeuralNetOf {
  NeuronMap<NeuronOf<Holder>> nn_map;
  std::int32_t free_ind = 0;
};

using NeuralNet = NeuralNetOf<Cell>;

// No neuron, next key 0.
inline NeuralNet emptyNet() { return NeuralNet{}; }

// A new neuron (mkNeuron) stored under free_ind, or, when a neuron holds that
// key (a network read from a file), under the first key above it that none
// holds; free_ind becomes the new key + 1.  No neuron is ever replaced.
NeuralNet nn_create_neuron(const NeuralNet& net, const std::vector<std::int32_t>& targets,
                           Point2D position);

// A new synapse of the kind from source to target, in front of the source's
// list.  The target is not checked.  A source the network lacks leaves the
// network as it was (the synapse made for it is dropped).
NeuralNet nn_add_link(const NeuralNet& net, SynapseType kind, std::int32_t source,
                      std::int32_t target);

// One step: every neuron ticks in ascending key order, and the impulses of a
// neuron that fires are delivered at once, before the next neuron ticks.
// Returns, ascending, the keys of the neurons whose tick produced impulses.
// An impulse to a key the network lacks is dropped.
std::vector<std::int32_t> nn_step(const NeuralNet& net);

}  // namespace raz
