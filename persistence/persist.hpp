// The frozen form of a network and the conversions to and from it.
//
// A frozen record has the live record's shape, with every changing field held
// as a plain value in a Cnt.  freeze reads every cell at the moment it runs
// (neuron by neuron in key order: potential, inhibition, count, then each
// synapse's weight); thaw makes new cells for every changing field, in the
// same order, so a thawed network shares no cell with any other.  Neither
// direction tests, drops or normalises anything.
#pragma once

#include <utility>

#include "model/simulator.hpp"

namespace raz {

template <class T>
struct Cnt {
  T c_grab;
};

template <class T>
Cnt<T> c_wrap(T value) {
  return Cnt<T>{std::move(value)};
}

using FrozenSynapse = SynapseOf<Cnt>;
using FrozenNeuron = NeuronOf<Cnt>;
using FrozenNet = NeuralNetOf<Cnt>;

template <class T>
Cnt<T> freeze_v(const Cell<T>& cell) {
  return c_wrap(cell.get());
}

template <class T>
Cell<T> thaw_v(const Cnt<T>& frozen) {
  return Cell<T>::make(frozen.c_grab);
}

FrozenSynapse freeze(const Synapse& s);
Synapse thaw(const FrozenSynapse& s);
FrozenNeuron freeze(const Neuron& n);
Neuron thaw(const FrozenNeuron& n);
FrozenNet freeze(const NeuralNet& net);
NeuralNet thaw(const FrozenNet& net);

}  // namespace raz
