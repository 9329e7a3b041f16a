// The model neuron: impulses, synapses, one neuron's tick, excitation and
// inhibition.
//
// A neuron's potential relaxes by calm_step toward calm at every tick, fires
// when the relaxed potential reaches threshold (reset to calm, counted, one
// impulse per synapse), and takes impulses: an excitatory one raises the
// potential by its amount less the summed active inhibition (never by less
// than 0), an inhibitory one adds a timed entry to the inhibition list.
//
// Synapse and Neuron are declared once over the holder of their changing
// fields: the live form (Cell) is defined here, the frozen form (Cnt) by the
// persistence layer.  Nothing here fails or validates values.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "model/cell.hpp"
#include "model/point2d.hpp"

namespace raz {

// ---- constants ----

inline constexpr double calm = -70.0;       // resting potential
inline constexpr double threshold = -50.0;  // firing threshold
inline constexpr double calm_step = 0.1;    // relaxation per tick
inline constexpr double def_ex_syn_weight = 4.0;
inline constexpr double def_inh_syn_weight = 2.0;
inline constexpr std::int32_t def_inh_syn_time = 100;

// ---- impulses ----

struct ExitatoryImp {
  double i_exitation;
};
struct InhibitoryImp {
  std::int32_t i_time;
  double i_exitation;
};
using Impulse = std::variant<ExitatoryImp, InhibitoryImp>;

// The amount of either kind of impulse.
inline double i_exitation(const Impulse& imp) {
  return std::visit([](const auto& i) { return i.i_exitation; }, imp);
}
// The same impulse with another amount; an inhibitory one keeps its time.
inline Impulse with_exitation(const Impulse& imp, double amount) {
  return std::visit(
      [amount](auto i) -> Impulse {
        i.i_exitation = amount;
        return i;
      },
      imp);
}

enum class SynapseType { ExitatorySyn, InhibitorySyn };
using enum SynapseType;

// (remaining ticks, amount).
using InhibitionEntry = std::pair<std::int32_t, double>;
// Newest entry first.
using InhibitionList = std::vector<InhibitionEntry>;

// ---- records ----

template <template <class> class Holder>
struct SynapseOf {
  Holder<Impulse> s_weight;
  std::int32_t s_target;
};

template <template <class> class Holder>
struct NeuronOf {
  Holder<double> n_exitation;
  Holder<InhibitionList> n_inhibited;
  Holder<std::int32_t> n_fires;
  std::vector<SynapseOf<Holder>> n_synapses;  // newest first
  Point2D n_coords;
};

using Synapse = SynapseOf<Cell>;
using Neuron = NeuronOf<Cell>;

// ---- operations ----

// New cells (calm, no inhibition, 0 firings) and one new excitatory synapse
// per target, in the order of targets.
Neuron mkNeuron(const std::vector<std::int32_t>& targets, Point2D position);
// The three changing cells of a neuron, given their first values; they share
// one allocation.
Neuron mkNeuronCells(double exitation, InhibitionList inhibited, std::int32_t fires,
                     std::vector<Synapse> synapses, Point2D position);
Synapse mkExSynapse(std::int32_t target);
Synapse mkInhSynapse(std::int32_t target);
Synapse mkSynapse(SynapseType kind, std::int32_t target);

// Runs make, then returns neuron with the new synapse in front of its list,
// over the same cells; neuron itself is unchanged.
Neuron n_add_link(const Neuron& neuron, const std::function<Synapse()>& make);

// One tick: relaxation, inhibition count-down, firing test.  A firing neuron
// is reset and counted and returns (target, impulse) per synapse, newest
// synapse first; otherwise the list is empty.
std::vector<std::pair<std::int32_t, Impulse>> n_tick(const Neuron& neuron);

// Entries with t <= 0 go, the others become t - 1; order is kept.
InhibitionList inhibitor_tick(const InhibitionList& entries);
// In place: the same result as inhibitor_tick, without a new list.
void inhibitor_tick_in_place(InhibitionList& entries);

// Delivers one impulse (no firing test).
void n_exite(const Neuron& neuron, const Impulse& impulse);

// Sum of the amounts, newest first, starting from 0.0.
double sum_inhibitors(const Neuron& neuron);
double sum_inhibitors(const InhibitionList& entries);

// The rules of one tick and one delivery on a neuron's bare cell contents;
// n_tick, n_exite and the network step all use them.
inline double relaxed(double p) { return p > calm ? p - calm_step : p + calm_step; }
// Excitation e against inhibition inh: the amount added, never below zero.
inline double excitation_gain(double e, double inh) {
  double d = e - inh;
  return d >= 0.0 ? d : 0.0;
}
// Relaxation, count-down and firing test; true when the neuron fired (it is
// then reset and counted, the count wrapping at 32 bits).
inline bool tick_cells(double& potential, InhibitionList& inhibited, std::int32_t& fires) {
  potential = relaxed(potential);
  if (!inhibited.empty()) inhibitor_tick_in_place(inhibited);
  if (!(potential >= threshold)) return false;
  potential = calm;
  fires = static_cast<std::int32_t>(static_cast<std::uint32_t>(fires) + 1u);
  return true;
}
inline void exite_cells(double& potential, InhibitionList& inhibited, const Impulse& impulse) {
  if (const auto* ex = std::get_if<ExitatoryImp>(&impulse)) {
    potential = potential + excitation_gain(ex->i_exitation, sum_inhibitors(inhibited));
    return;
  }
  const auto& in = std::get<InhibitoryImp>(impulse);
  inhibited.insert(inhibited.begin(), InhibitionEntry{in.i_time, in.i_exitation});
}

}  // namespace raz
