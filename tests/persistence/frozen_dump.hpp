// Test helper: every value of a frozen or live network as one text, doubles
// as their 64-bit patterns, so that two networks compare bit for bit (a
// negative zero differs from a zero, NaNs compare by payload) without going
// through the network text writer under test.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <variant>

#include "persistence/persist.hpp"

namespace raz::testing {

inline void dump_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

inline void dump_bits(std::string& out, double v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::bit_cast<std::uint64_t>(v), 16);
  out += "#";
  out.append(buf, end);
}

inline void dump_impulse(std::string& out, const Impulse& imp) {
  if (const auto* ex = std::get_if<ExitatoryImp>(&imp)) {
    out += "Ex ";
    dump_bits(out, ex->i_exitation);
    return;
  }
  const auto& in = std::get<InhibitoryImp>(imp);
  out += "In ";
  dump_int(out, in.i_time);
  out += " ";
  dump_bits(out, in.i_exitation);
}

// The value a holder holds: a Cnt's c_grab or a Cell's content.
template <class T>
const T& held(const Cnt<T>& c) {
  return c.c_grab;
}
template <class T>
const T& held(const Cell<T>& c) {
  return c.get();
}

template <template <class> class Holder>
std::string dump(const NeuralNetOf<Holder>& net) {
  std::string out;
  for (auto [key, n] : net.nn_map) {
    out += "[";
    dump_int(out, key);
    out += "] ex ";
    dump_bits(out, held(n.n_exitation));
    out += " inh";
    for (const auto& [ticks, amount] : held(n.n_inhibited)) {
      out += " (";
      dump_int(out, ticks);
      out += ",";
      dump_bits(out, amount);
      out += ")";
    }
    out += " fires ";
    dump_int(out, held(n.n_fires));
    out += " syn";
    for (const auto& s : n.n_synapses) {
      out += " {";
      dump_impulse(out, held(s.s_weight));
      out += " -> ";
      dump_int(out, s.s_target);
      out += "}";
    }
    out += " at ";
    dump_bits(out, n.n_coords.p_x);
    out += ",";
    dump_bits(out, n.n_coords.p_y);
    out += "\n";
  }
  out += "free ";
  dump_int(out, net.free_ind);
  return out;
}

}  // namespace raz::testing
