#include "persistence/number_token.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace raz {
namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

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

bool starts_with(const char* p, const char* end, std::string_view s) {
  return static_cast<std::size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// A decimal exponent beyond this many orders gives the same result as one of
// this size: no text is long enough to bring it back into range.
constexpr std::int64_t kExponentCap = 100'000'000'000'000'000;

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

}  // namespace

bool scan_number_token(const char* p, const char* end, NumberToken& t) {
  t.begin = p;
  if (starts_with(p, end, "NaN")) {
    t.kind = NumberToken::Kind::NotANumber;
    t.end = p + 3;
    return true;
  }
  if (starts_with(p, end, "Infinity")) {
    t.kind = NumberToken::Kind::Infinite;
    t.end = p + 8;
    return true;
  }
  if (p == end || !is_digit(*p)) return false;
  // 0x / 0o with at least one digit of the base; otherwise a plain "0".
  if (*p == '0' && end - p >= 3) {
    const char letter = p[1];
    const int bits = (letter == 'x' || letter == 'X')   ? 4
                     : (letter == 'o' || letter == 'O') ? 3
                                                        : 0;
    if (bits != 0 && digit_value(p[2], 1 << bits) >= 0) {
      t.kind = NumberToken::Kind::Based;
      t.digit_bits = bits;
      p += 3;
      while (p != end && digit_value(*p, 1 << bits) >= 0) ++p;
      t.end = p;
      return true;
    }
  }
  t.kind = NumberToken::Kind::Decimal;
  while (p != end && is_digit(*p)) ++p;
  t.int_end = p;
  t.frac_begin = t.frac_end = nullptr;
  if (end - p >= 2 && *p == '.' && is_digit(p[1])) {
    t.frac_begin = ++p;
    while (p != end && is_digit(*p)) ++p;
    t.frac_end = p;
  }
  t.exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negative = false;
    if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    if (q != end && is_digit(*q)) {
      std::int64_t e = 0;
      for (; q != end && is_digit(*q); ++q) {
        if (e < kExponentCap) e = e * 10 + (*q - '0');
      }
      t.exponent = negative ? -e : e;
      p = q;
    }
  }
  t.end = p;
  return true;
}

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

}  // namespace raz
