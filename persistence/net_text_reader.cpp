#include "persistence/net_text_reader.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "persistence/net_text.hpp"
#include "persistence/number_token.hpp"

// The reader is a recursive descent over the productions that takes tokens
// straight from the text, one token of lookahead at a time; it never
// backtracks, so every character is looked at a bounded number of times.
//
// Parentheses are read as runs: a reader counts the "(" before its value and
// expects as many ")" after it, in a loop, so no run of parentheses costs
// stack.  Recursion goes only as deep as the grammar (a few dozen frames).
// The one place where a "(" can mean two things is a pair, whose own
// parenthesis may stand among extra ones around the pair and around its
// first member; since the first member of both pairs is an integer, the
// number of ")" between that integer and the "," tells how many of the
// opening parentheses were its own, and the rest close after the second
// member (the last of them being the pair's).
//
// Every reader is entered at precedence level 0 (field values, list
// elements, pair members, values in parentheses), where the bounds of the
// records (11) and the map (10) always hold, so no level is carried.  The
// reader is deterministic: a text has one reading or none, so kNoParse is
// its one failure.

namespace raz {
namespace {

// ---- characters ----

enum : std::uint8_t {
  kSpace = 1,
  kSymbol = 2,
  kWordStart = 4,
  kWordChar = 8,
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> c{};
  for (unsigned char s : {'\t', '\n', '\v', '\f', '\r', ' '}) c[s] = kSpace;
  c[0xA0] = kSpace;  // the no-break space of Latin-1
  for (unsigned char s : std::string_view("!@#$%&*+./<=>?\\^|:-~")) c[s] = kSymbol;
  for (int ch = 'a'; ch <= 'z'; ++ch) c[static_cast<std::size_t>(ch)] = kWordStart | kWordChar;
  for (int ch = 'A'; ch <= 'Z'; ++ch) c[static_cast<std::size_t>(ch)] = kWordStart | kWordChar;
  c['_'] = kWordStart | kWordChar;
  c['\''] = kWordChar;
  for (int ch = '0'; ch <= '9'; ++ch) c[static_cast<std::size_t>(ch)] = kWordChar;
  return c;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

bool has(char ch, std::uint8_t cls) {
  return (kClasses[static_cast<unsigned char>(ch)] & cls) != 0;
}

// ---- the reader ----

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() {
    skip_space();
    return p_ == end_;
  }

  // NetText: NeuralNet {nn_map = <map>, free_ind = <int>}
  bool net(FrozenNet& out) {
    return parenthesised([&] {
      return word("NeuralNet") && open('{') && field("nn_map") && neuron_map(out.nn_map) &&
             punct(',') && field("free_ind") && int_value(out.free_ind) && close('}');
    });
  }

  // IntText, inside optional parentheses.
  bool int_value(std::int32_t& out) {
    return parenthesised([&] { return int_number(out); });
  }

  // DoubleText, inside optional parentheses.
  bool double_value(double& out) {
    return parenthesised([&] { return double_number(out); });
  }

 private:
  // ---- tokens ----

  void skip_space() {
    while (p_ != end_ && has(*p_, kSpace)) ++p_;
  }

  bool next_is(char ch) {
    skip_space();
    return p_ != end_ && *p_ == ch;
  }

  // One of the punctuation characters.
  bool punct(char ch) {
    if (!next_is(ch)) return false;
    ++p_;
    return true;
  }

  // An opening bracket, counted against the nesting bound.
  bool open(char ch) {
    if (!punct(ch)) return false;
    return ++depth_ <= kMaxNesting;
  }

  bool close(char ch) {
    if (!punct(ch)) return false;
    assert(depth_ > 0 && "a closing bracket follows an opening one");
    --depth_;
    return true;
  }

  // A symbol token that is exactly the one character ch.
  bool symbol(char ch) {
    if (!next_is(ch)) return false;
    if (p_ + 1 != end_ && has(p_[1], kSymbol)) return false;
    ++p_;
    return true;
  }

  // A word token that is exactly w (w is no prefix of "NaN" or "Infinity").
  bool word(std::string_view w) {
    skip_space();
    const auto left = static_cast<std::size_t>(end_ - p_);
    if (left < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
    if (left > w.size() && has(p_[w.size()], kWordChar)) return false;
    p_ += w.size();
    return true;
  }

  // "name =", the start of a record's field.
  bool field(std::string_view name) { return word(name) && symbol('='); }

  bool number_token(NumberToken& t) {
    skip_space();
    if (!scan_number_token(p_, end_, t)) return false;
    p_ = t.end;
    return true;
  }

  // An optional "-" and a number token.
  bool signed_number(NumberToken& t, bool& negative) {
    negative = symbol('-');
    return number_token(t);
  }

  bool int_number(std::int32_t& out) {
    NumberToken t;
    bool negative = false;
    if (!signed_number(t, negative) || !t.is_integer()) return false;
    std::uint32_t v = wrapped_integer(t);
    if (negative) v = 0u - v;
    out = static_cast<std::int32_t>(v);
    return true;
  }

  bool double_number(double& out) {
    NumberToken t;
    bool negative = false;
    if (!signed_number(t, negative)) return false;
    double v = token_to_double(t);
    out = negative ? -v : v;
    return true;
  }

  // ---- structure ----

  // core inside any number of parentheses.
  template <class Core>
  bool parenthesised(Core core) {
    std::size_t runs = 0;
    while (next_is('(')) {
      if (!open('(')) return false;
      ++runs;
    }
    if (!core()) return false;
    for (; runs > 0; --runs) {
      if (!close(')')) return false;
    }
    return true;
  }

  // "[" element {"," element} "]" or "[" "]", inside optional parentheses.
  template <class T, class Element>
  bool list(std::vector<T>& out, Element element) {
    return parenthesised([&] {
      if (!open('[')) return false;
      if (next_is(']')) return close(']');
      do {
        out.emplace_back();
        if (!element(out.back())) return false;
      } while (punct(','));
      return close(']');
    });
  }

  // "(" <int> "," <second> ")", inside optional parentheses, where the
  // integer may stand in parentheses of its own.
  template <class T, class Second>
  bool pair(std::int32_t& first, T& second_out, Second second) {
    std::size_t opened = 0;
    while (next_is('(')) {
      if (!open('(')) return false;
      ++opened;
    }
    if (opened == 0) return false;  // the pair's own parenthesis
    if (!int_number(first)) return false;
    // The ")" before the "," are the first member's own; at least one of the
    // opened parentheses must be left for the pair.
    std::size_t closed = 0;
    while (closed + 1 < opened && next_is(')')) {
      close(')');
      ++closed;
    }
    if (!punct(',') || !second(second_out)) return false;
    for (std::size_t left = opened - closed; left > 0; --left) {
      if (!close(')')) return false;
    }
    return true;
  }

  // Cnt {c_grab = <value>}
  template <class T, class Value>
  bool cnt(Cnt<T>& out, Value value) {
    return parenthesised([&] {
      return word("Cnt") && open('{') && field("c_grab") && value(out.c_grab) && close('}');
    });
  }

  // fromList [<entry>, ...]; later entries replace earlier ones of one key.
  bool neuron_map(NeuronMap<FrozenNeuron>& out) {
    std::vector<std::pair<std::int32_t, FrozenNeuron>> entries;
    bool ok = parenthesised([&] {
      return word("fromList") && list(entries, [&](std::pair<std::int32_t, FrozenNeuron>& e) {
               return pair(e.first, e.second, [&](FrozenNeuron& n) { return neuron(n); });
             });
    });
    if (!ok) return false;
    out = NeuronMap<FrozenNeuron>::from_list(std::move(entries));
    return true;
  }

  bool neuron(FrozenNeuron& out) {
    auto dbl = [&](double& v) { return double_value(v); };
    auto integer = [&](std::int32_t& v) { return int_value(v); };
    auto inhibitions = [&](InhibitionList& list_out) {
      return list(list_out, [&](InhibitionEntry& e) { return pair(e.first, e.second, dbl); });
    };
    return parenthesised([&] {
      return word("Neuron") && open('{') && field("n_exitation") && cnt(out.n_exitation, dbl) &&
             punct(',') && field("n_inhibited") && cnt(out.n_inhibited, inhibitions) &&
             punct(',') && field("n_fires") && cnt(out.n_fires, integer) && punct(',') &&
             field("n_synapses") &&
             list(out.n_synapses, [&](FrozenSynapse& s) { return synapse(s); }) && punct(',') &&
             field("n_coords") && point(out.n_coords) && close('}');
    });
  }

  bool synapse(FrozenSynapse& out) {
    return parenthesised([&] {
      return word("Synapse") && open('{') && field("s_weight") &&
             cnt(out.s_weight, [&](Impulse& i) { return impulse(i); }) && punct(',') &&
             field("s_target") && int_value(out.s_target) && close('}');
    });
  }

  bool impulse(Impulse& out) {
    return parenthesised([&] {
      if (word("ExitatoryImp")) {
        ExitatoryImp ex{};
        if (!(open('{') && field("i_exitation") && double_value(ex.i_exitation) && close('}'))) {
          return false;
        }
        out = ex;
        return true;
      }
      if (!word("InhibitoryImp")) return false;
      InhibitoryImp in{};
      if (!(open('{') && field("i_time") && int_value(in.i_time) && punct(',') &&
            field("i_exitation") && double_value(in.i_exitation) && close('}'))) {
        return false;
      }
      out = in;
      return true;
    });
  }

  bool point(Point2D& out) {
    return parenthesised([&] {
      return word("Point2D") && open('{') && field("p_x") && double_value(out.p_x) && punct(',') &&
             field("p_y") && double_value(out.p_y) && close('}');
    });
  }

  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;  // brackets of every kind open at p_
};

}  // namespace

NetReadResult read_net_text(std::string_view text) {
  Reader reader(text);
  FrozenNet net;
  if (!reader.net(net) || !reader.at_end()) return NetReadFailure{std::string(kNoParse)};
  return net;
}

std::optional<std::int32_t> read_int_text(std::string_view text) {
  Reader reader(text);
  std::int32_t v = 0;
  if (!reader.int_value(v) || !reader.at_end()) return std::nullopt;
  return v;
}

std::optional<double> read_double_text(std::string_view text) {
  Reader reader(text);
  double v = 0.0;
  if (!reader.double_value(v) || !reader.at_end()) return std::nullopt;
  return v;
}

}  // namespace raz
