#include "persistence/net_text.hpp"

// The network text is built front to back in one string.  Every value stands
// at precedence level 0, so nothing is wrapped in parentheses but pairs, and
// negative numbers stand bare.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "persistence/number_text.hpp"

namespace raz {
namespace {

// "[" the items joined by "," "]"; an empty list is "[]".
template <class Items, class PutItem>
void put_list(std::string& out, const Items& items, PutItem put_item) {
  out.push_back('[');
  bool first = true;
  for (const auto& item : items) {
    if (!first) out.push_back(',');
    first = false;
    put_item(item);
  }
  out.push_back(']');
}

// "(" the integer "," the second member ")", with no space.
template <class PutSecond>
void put_pair(std::string& out, std::int32_t first, PutSecond put_second) {
  out.push_back('(');
  append_IntText(out, first);
  out.push_back(',');
  put_second();
  out.push_back(')');
}

void put_impulse(std::string& out, const Impulse& impulse) {
  if (const auto* ex = std::get_if<ExitatoryImp>(&impulse)) {
    out.append("ExitatoryImp {i_exitation = ");
    append_DoubleText(out, ex->i_exitation);
    out.push_back('}');
    return;
  }
  const auto& inh = std::get<InhibitoryImp>(impulse);
  out.append("InhibitoryImp {i_time = ");
  append_IntText(out, inh.i_time);
  out.append(", i_exitation = ");
  append_DoubleText(out, inh.i_exitation);
  out.push_back('}');
}

void put_neuron(std::string& out, const FrozenNeuron& n) {
  out.append("Neuron {n_exitation = Cnt {c_grab = ");
  append_DoubleText(out, n.n_exitation.c_grab);
  out.append("}, n_inhibited = Cnt {c_grab = ");
  put_list(out, n.n_inhibited.c_grab, [&](const InhibitionEntry& entry) {
    put_pair(out, entry.first, [&] { append_DoubleText(out, entry.second); });
  });
  out.append("}, n_fires = Cnt {c_grab = ");
  append_IntText(out, n.n_fires.c_grab);
  out.append("}, n_synapses = ");
  put_list(out, n.n_synapses, [&](const FrozenSynapse& syn) {
    out.append("Synapse {s_weight = Cnt {c_grab = ");
    put_impulse(out, syn.s_weight.c_grab);
    out.append("}, s_target = ");
    append_IntText(out, syn.s_target);
    out.push_back('}');
  });
  out.append(", n_coords = Point2D {p_x = ");
  append_DoubleText(out, n.n_coords.p_x);
  out.append(", p_y = ");
  append_DoubleText(out, n.n_coords.p_y);
  out.append("}}");
}

// At least the length of the text with numbers of 17 digits, so that the
// string never grows while it is written.
std::size_t estimated_length(const FrozenNet& net) {
  std::size_t length = 64;
  for (auto [key, neuron] : net.nn_map) {
    length += 240 + 40 * neuron.n_inhibited.c_grab.size() + 130 * neuron.n_synapses.size();
  }
  return length;
}

}  // namespace

std::string write_net_text(const FrozenNet& net) {
  std::string out;
  out.reserve(estimated_length(net));
  out.append("NeuralNet {nn_map = fromList ");
  put_list(out, net.nn_map, [&](const NeuronMap<FrozenNeuron>::Item& entry) {
    put_pair(out, entry.key, [&] { put_neuron(out, entry.neuron); });
  });
  out.append(", free_ind = ");
  append_IntText(out, net.free_ind);
  out.push_back('}');
  return out;
}

}  // namespace raz
