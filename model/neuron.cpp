/*
 * Builds neurons and synapses, and runs one neuron's tick and impulse delivery. mkNeuron makes one
 * excitatory synapse per target and passes them to mkNeuronCells, which places the three changing
 * cells in one shared block. n_add_link makes a new record over those same cells. n_tick and
 * n_exite unwrap the cells and call tick_cells and exite_cells from the header, so the network
 * step applies the same rules.
 */
#include "model/neuron.hpp"

#include <memory>

namespace raz {
namespace {

// The three changing cells of a neuron live in one allocation; each Cell
// aliases its own field of it.
struct NeuronCells {
  double exitation;
  InhibitionList inhibited;
  std::int32_t fires;
};

}  // namespace

Neuron mkNeuronCells(double exitation, InhibitionList inhibited, std::int32_t fires,
                     std::vector<Synapse> synapses, Point2D position) {
  auto cells = std::make_shared<NeuronCells>(NeuronCells{exitation, std::move(inhibited), fires});
  // Each aliasing shared_ptr points at one field but keeps the whole NeuronCells alive, so the
  // block is freed only when all three cells are gone.
  return Neuron{Cell<double>(std::shared_ptr<double>(cells, &cells->exitation)),
                Cell<InhibitionList>(std::shared_ptr<InhibitionList>(cells, &cells->inhibited)),
                Cell<std::int32_t>(std::shared_ptr<std::int32_t>(cells, &cells->fires)),
                std::move(synapses), position};
}

Neuron mkNeuron(const std::vector<std::int32_t>& targets, Point2D position) {
  std::vector<Synapse> synapses;
  synapses.reserve(targets.size());
  for (std::int32_t t : targets) synapses.push_back(mkExSynapse(t));
  return mkNeuronCells(calm, {}, 0, std::move(synapses), position);
}

Synapse mkExSynapse(std::int32_t target) {
  return Synapse{Cell<Impulse>::make(ExitatoryImp{def_ex_syn_weight}), target};
}

Synapse mkInhSynapse(std::int32_t target) {
  return Synapse{Cell<Impulse>::make(InhibitoryImp{def_inh_syn_time, def_inh_syn_weight}), target};
}

Synapse mkSynapse(SynapseType kind, std::int32_t target) {
  switch (kind) {
    case ExitatorySyn:
      return mkExSynapse(target);
    case InhibitorySyn:
      return mkInhSynapse(target);
  }
  // Only a value cast outside the two enumerators gets here, and it yields an excitatory synapse.
  return mkExSynapse(target);  // unreachable: every kind is handled above
}

Neuron n_add_link(const Neuron& neuron, const std::function<Synapse()>& make) {
  Synapse s = make();
  // Copying the three Cell holders shares their cells, so ticks on the old record show in the new
  // one.
  Neuron linked{neuron.n_exitation, neuron.n_inhibited, neuron.n_fires, {}, neuron.n_coords};
  linked.n_synapses.reserve(neuron.n_synapses.size() + 1);
  linked.n_synapses.push_back(std::move(s));
  // The new synapse goes in front of the old ones: [b, a] plus c gives [c, b, a].
  linked.n_synapses.insert(linked.n_synapses.end(), neuron.n_synapses.begin(),
                           neuron.n_synapses.end());
  return linked;
}

InhibitionList inhibitor_tick(const InhibitionList& entries) {
  InhibitionList out = entries;
  inhibitor_tick_in_place(out);
  return out;
}

void inhibitor_tick_in_place(InhibitionList& entries) {
  std::size_t kept = 0;
  for (const InhibitionEntry& e : entries) {
    if (e.first <= 0) continue;
    // The list is compacted in place, which works because kept never passes the entry being read:
    // [(2, 1.0), (0, 3.0), (1, 0.5)] becomes [(1, 1.0), (0, 0.5)].
    entries[kept++] = {e.first - 1, e.second};
  }
  entries.resize(kept);
}

std::vector<std::pair<std::int32_t, Impulse>> n_tick(const Neuron& neuron) {
  std::vector<std::pair<std::int32_t, Impulse>> out;
  // If the neuron does not fire, no impulses are produced.
  if (!tick_cells(*neuron.n_exitation.ptr(), *neuron.n_inhibited.ptr(), *neuron.n_fires.ptr())) {
    return out;
  }
  out.reserve(neuron.n_synapses.size());
  for (const Synapse& s : neuron.n_synapses) out.emplace_back(s.s_target, s.s_weight.get());
  return out;
}

double sum_inhibitors(const InhibitionList& entries) {
  double sum = 0.0;
  for (const InhibitionEntry& e : entries) sum = sum + e.second;
  return sum;
}

double sum_inhibitors(const Neuron& neuron) { return sum_inhibitors(neuron.n_inhibited.get()); }

void n_exite(const Neuron& neuron, const Impulse& impulse) {
  exite_cells(*neuron.n_exitation.ptr(), *neuron.n_inhibited.ptr(), impulse);
}

}  // namespace raz
