#include "persistence/net_text_reader.hpp"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "persistence/net_text.hpp"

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
// reader is deterministic, so the ambiguous-parse failure never arises.

namespace raz {
namespace {

// ---- characters ----

enum : std::uint8_t {
  kSpace = 1,
  kSymbol = 2,
  kWordStart = 4,
  kWordChar = 8,
  kDigit = 16,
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
  for (int ch = '0'; ch <= '9'; ++ch) c[static_cast<std::size_t>(ch)] = kDigit | kWordChar;
  return c;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

bool has(char ch, std::uint8_t cls) {
  return (kClasses[static_cast<unsigned char>(ch)] & cls) != 0;
}

int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

int digit_value(char ch, int base) {
  int v = hex_value(ch);
  return v < base ? v : -1;
}

// ---- number tokens ----

// A decimal exponent beyond this many orders gives the same result as one of
// this size: no text is long enough to bring it back into range.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;

struct NumberToken {
  enum class Kind { Decimal, Based, NotANumber, Infinite };
  Kind kind = Kind::Decimal;
  const char* begin = nullptr;  // the whole token
  const char* end = nullptr;
  // Decimal: integer digits [begin, int_end), fraction digits
  // [frac_begin, frac_end) (empty without a fraction), the exponent's value.
  const char* int_end = nullptr;
  const char* frac_begin = nullptr;
  const char* frac_end = nullptr;
  std::int64_t exponent = 0;
  // Based: digits [begin + 2, end), 4 bits each (hexadecimal) or 3 (octal).
  int digit_bits = 0;

  bool is_integer() const {
    switch (kind) {
      case Kind::Decimal:
        return frac_begin == frac_end && exponent >= 0;
      case Kind::Based:
        return true;
      case Kind::NotANumber:
      case Kind::Infinite:
        return false;
    }
    return false;
  }
};

// The value of an integer token modulo 2^32.
std::uint32_t wrapped_integer(const NumberToken& t) {
  assert(t.is_integer() && "only an integer token has an integer value");
  std::uint32_t v = 0;
  if (t.kind == NumberToken::Kind::Based) {
    const int base = 1 << t.digit_bits;
    for (const char* p = t.begin + 2; p < t.end; ++p) {
      v = (v << t.digit_bits) | static_cast<std::uint32_t>(digit_value(*p, base));
    }
    return v;
  }
  for (const char* p = t.begin; p < t.int_end; ++p)
    v = v * 10u + static_cast<std::uint32_t>(*p - '0');
  // 10^e = 2^e * 5^e is a multiple of 2^32 from e = 32 on.
  if (t.exponent >= 32) return 0;
  for (std::int64_t i = 0; i < t.exponent; ++i) v *= 10u;
  return v;
}

// The nearest double to an integer written in base 8 or 16, ties to even.
double based_to_double(const NumberToken& t) {
  const int bits = t.digit_bits;
  const int base = 1 << bits;
  const char* p = t.begin + 2;
  while (p < t.end && *p == '0') ++p;
  // The leading 61 to 64 bits are kept exactly; of the rest only how many
  // there are and whether any is set.
  std::uint64_t acc = 0;
  std::int64_t shift = 0;
  bool sticky = false;
  for (; p < t.end; ++p) {
    auto d = static_cast<std::uint64_t>(digit_value(*p, base));
    if (shift == 0 && static_cast<int>(std::bit_width(acc)) + bits <= 64) {
      acc = (acc << bits) | d;
      continue;
    }
    shift += bits;
    sticky = sticky || d != 0;
  }
  if (shift == 0) return static_cast<double>(acc);  // the conversion rounds correctly
  const int width = static_cast<int>(std::bit_width(acc));
  const int drop = width - 53;
  std::uint64_t mantissa = acc >> drop;
  const std::uint64_t rest = acc & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  if (rest > half || (rest == half && (sticky || (mantissa & 1) != 0))) ++mantissa;
  const std::int64_t scale = shift + drop;
  if (scale + static_cast<int>(std::bit_width(mantissa)) > 1024)
    return std::numeric_limits<double>::infinity();
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(scale));
}

// Walks the digits of a decimal token, integer part then fraction.
class DigitWalk {
 public:
  explicit DigitWalk(const NumberToken& t)
      : p_(t.begin), end_(t.int_end), next_(t.frac_begin), next_end_(t.frac_end) {}
  bool done() const { return p_ == end_; }
  char take() {
    char ch = *p_++;
    if (p_ == end_ && next_ != nullptr) {
      p_ = next_;
      end_ = next_end_;
      next_ = nullptr;
    }
    return ch;
  }

 private:
  const char* p_;
  const char* end_;
  const char* next_;
  const char* next_end_;
};

// Significant digits kept for the conversion: every midpoint between two
// doubles has fewer significant digits than this, so replacing the digits
// after them by one nonzero digit (when any is nonzero) cannot move the
// value across a midpoint.
constexpr std::size_t kKeptDigits = 800;

// The nearest double to any decimal token, without building its exact value.
double long_decimal_to_double(const NumberToken& t) {
  // value = 0.d1 d2 ... * 10^order, d1 the first nonzero digit.
  std::int64_t order = t.exponent + (t.int_end - t.begin);
  DigitWalk walk(t);
  char first = '0';
  while (!walk.done() && (first = walk.take()) == '0') --order;
  if (first == '0') return 0.0;
  if (order > 310) return std::numeric_limits<double>::infinity();
  // Below 10^-324 the value is under half the smallest subnormal.
  if (order < -323) return 0.0;
  std::string digits;
  digits.reserve(kKeptDigits + 32);
  digits += first;
  while (!walk.done() && digits.size() < kKeptDigits) digits += walk.take();
  bool rest = false;
  while (!walk.done()) rest = (walk.take() != '0') || rest;
  if (rest) digits += '1';
  const std::int64_t e = order - static_cast<std::int64_t>(digits.size());
  digits += 'e';
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, e);
  assert(ec == std::errc{} && "an int64 fits in 24 characters");
  digits.append(buf, end);
  double v = 0.0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  assert(r.ec == std::errc{} && r.ptr == digits.data() + digits.size() &&
         "a normalised digit string converts");
  return v;
}

// Tokens up to this length go to std::from_chars as they stand.
constexpr std::ptrdiff_t kShortToken = 40;

double decimal_to_double(const NumberToken& t) {
  if (t.end - t.begin <= kShortToken) {
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(t.begin, t.end, v);
    if (ec == std::errc{}) {
      assert(ptr == t.end && "from_chars reads the whole decimal token");
      return v;
    }
    // Out of range: the long path tells infinity from zero.
  }
  return long_decimal_to_double(t);
}

double token_to_double(const NumberToken& t) {
  switch (t.kind) {
    case NumberToken::Kind::Decimal:
      return decimal_to_double(t);
    case NumberToken::Kind::Based:
      return based_to_double(t);
    case NumberToken::Kind::NotANumber:
      return std::numeric_limits<double>::quiet_NaN();
    case NumberToken::Kind::Infinite:
      return std::numeric_limits<double>::infinity();
  }
  return 0.0;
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

  bool starts_with(std::string_view s) const {
    return static_cast<std::size_t>(end_ - p_) >= s.size() &&
           std::memcmp(p_, s.data(), s.size()) == 0;
  }

  bool number_token(NumberToken& t) {
    skip_space();
    t.begin = p_;
    if (starts_with("NaN")) {
      t.kind = NumberToken::Kind::NotANumber;
      p_ += 3;
      t.end = p_;
      return true;
    }
    if (starts_with("Infinity")) {
      t.kind = NumberToken::Kind::Infinite;
      p_ += 8;
      t.end = p_;
      return true;
    }
    if (p_ == end_ || !has(*p_, kDigit)) return false;
    // 0x / 0o with at least one digit of the base; otherwise a plain "0".
    if (*p_ == '0' && end_ - p_ >= 3) {
      const char letter = p_[1];
      const int bits = (letter == 'x' || letter == 'X')   ? 4
                       : (letter == 'o' || letter == 'O') ? 3
                                                          : 0;
      if (bits != 0 && digit_value(p_[2], 1 << bits) >= 0) {
        t.kind = NumberToken::Kind::Based;
        t.digit_bits = bits;
        p_ += 3;
        while (p_ != end_ && digit_value(*p_, 1 << bits) >= 0) ++p_;
        t.end = p_;
        return true;
      }
    }
    t.kind = NumberToken::Kind::Decimal;
    while (p_ != end_ && has(*p_, kDigit)) ++p_;
    t.int_end = p_;
    t.frac_begin = t.frac_end = nullptr;
    if (end_ - p_ >= 2 && *p_ == '.' && has(p_[1], kDigit)) {
      t.frac_begin = ++p_;
      while (p_ != end_ && has(*p_, kDigit)) ++p_;
      t.frac_end = p_;
    }
    t.exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      const char* q = p_ + 1;
      bool negative = false;
      if (q != end_ && (*q == '+' || *q == '-')) negative = *q++ == '-';
      if (q != end_ && has(*q, kDigit)) {
        std::int64_t e = 0;
        for (; q != end_ && has(*q, kDigit); ++q) {
          if (e < kExponentCap) e = e * 10 + (*q - '0');
        }
        t.exponent = negative ? -e : e;
        p_ = q;
      }
    }
    t.end = p_;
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
