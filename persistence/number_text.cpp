#include "persistence/number_text.hpp"

#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "persistence/number_text_exact.hpp"
#include "persistence/number_text_fast.hpp"
#include "persistence/number_text_internal.hpp"

static_assert(std::endian::native == std::endian::little, "the fixed form moves digits as words");

// The texts, formed from the digits of the digit rule: those of the fast
// path where it gives them, of the exact path otherwise.  A double's text
// never exceeds 26 characters, which the buffer of RawDigits holds with room
// to spare.

namespace raz {
namespace {

using number_text_internal::kLead;
using number_text_internal::RawDigits;

void raw_digits(double x, RawDigits& out) {
  if (number_text_internal::fast_digits(x, out)) return;
  number_text_internal::exact_digits(x, out);
}

// The fixed form of the n digits at buf + kLead, with 0 <= k <= 7, formed
// in place: *start is set to its first character, its end is returned.  The
// integer digits move one place to the left to make room for the point; all
// of them lie in the first eight bytes, which move as one word.
char* form_fixed(char* buf, int n, int k, char** start) {
  assert(k >= 0 && k <= 7 && "the fixed form takes 0 <= k <= 7");
  char* d = buf + kLead;
  if (k == 0) {
    d[-2] = '0';
    d[-1] = '.';
    *start = d - 2;
    return d + n;
  }
  *start = d - 1;
  std::uint64_t word;
  std::memcpy(&word, d, 8);
  const auto bytes_below = [](int count) { return (std::uint64_t{1} << (8 * count)) - 1; };
  const std::uint64_t point = std::uint64_t{'.'} << (8 * k);
  if (n > k) {
    // d0..d(k-1), '.', dk..d6 into d-1..d6; d7 and on stay.
    const std::uint64_t moved = (word & bytes_below(k)) | point | ((word & ~bytes_below(k)) << 8);
    std::memcpy(d - 1, &moved, 8);
    return d + n;
  }
  // d0..d(n-1), zeros up to k digits, ".0".
  const std::uint64_t zeros = 0x3030303030303030 & bytes_below(k) & ~bytes_below(n);
  const std::uint64_t moved = (word & bytes_below(n)) | zeros | point;
  std::memcpy(d - 1, &moved, 8);
  d[k] = '0';
  return d + k + 1;
}

// The exponent form of the n digits at buf + kLead, formed in place.
char* form_exponent(char* buf, int n, int k, char** start) {
  char* d = buf + kLead;
  d[-1] = d[0];
  d[0] = '.';
  char* end = d + n;
  if (n == 1) *end++ = '0';
  *end++ = 'e';
  *start = d - 1;
  return std::to_chars(end, end + 12, k - 1).ptr;  // locale-free
}

// The text of a double that needs no digits, or nullptr for a finite
// x != 0.
const char* special_text(double x) {
  if (x != x) return "NaN";
  if (x == std::numeric_limits<double>::infinity()) return "Infinity";
  if (x == -std::numeric_limits<double>::infinity()) return "-Infinity";
  if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
  return nullptr;
}

// One of the two forms of the digits of a public Digits value, which may be
// longer than the digit rule's.
std::string form_digits(const Digits& digits, bool fixed) {
  assert(!digits.digits.empty() && "digits of a positive double");
  const int n = static_cast<int>(digits.digits.size());
  std::string s(static_cast<std::size_t>(kLead + n + (digits.k > 0 ? digits.k : 0) + 16), '\0');
  std::memcpy(s.data() + kLead, digits.digits.data(), digits.digits.size());
  char* start = nullptr;
  if (fixed && digits.k > 7) {
    // Longer than any double text's fixed form: digit by digit.
    const auto nk = static_cast<std::size_t>(digits.k);
    std::string text = digits.digits.substr(0, nk);
    if (text.size() < nk) text.append(nk - text.size(), '0');
    text.push_back('.');
    text.append(digits.digits.size() > nk ? digits.digits.substr(nk) : std::string("0"));
    return text;
  }
  char* end = fixed ? form_fixed(s.data(), n, digits.k, &start)
                    : form_exponent(s.data(), n, digits.k, &start);
  return std::string(start, end);
}

}  // namespace

Digits digit_rule(double x) {
  RawDigits raw;
  raw_digits(x, raw);
  return number_text_internal::to_digits(raw);
}

void append_IntText(std::string& out, std::int32_t n) {
  char buf[12];
  char* end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

std::string IntText(std::int32_t n) {
  std::string s;
  append_IntText(s, n);
  return s;
}

void append_DoubleText(std::string& out, double x) {
  if (const char* special = special_text(x)) {
    out.append(special);
    return;
  }
  const bool negative = x < 0;
  RawDigits raw{};  // zeros: the fixed form reads whole words of it
  raw_digits(negative ? -x : x, raw);
  char* start = nullptr;
  char* end = (raw.k >= 0 && raw.k <= 7) ? form_fixed(raw.buf, raw.n, raw.k, &start)
                                         : form_exponent(raw.buf, raw.n, raw.k, &start);
  if (negative) *--start = '-';
  out.append(start, end);
}

std::string DoubleText(double x) {
  std::string s;
  append_DoubleText(s, x);
  return s;
}

std::string DoubleFixedText(const Digits& d) { return form_digits(d, true); }

std::string DoubleExponentText(const Digits& d) { return form_digits(d, false); }

std::string one_decimal_text(double x) {
  if (const char* special = special_text(x)) return special;
  std::string out;
  if (x < 0) {
    out.push_back('-');
    x = -x;
  }
  RawDigits raw;
  raw_digits(x, raw);
  // D: the digits with -k zeros in front when k < 0; keep k + 1 of them.
  const int zeros = raw.k < 0 ? -raw.k : 0;
  const int k = raw.k < 0 ? 0 : raw.k;
  const auto digit_of_d = [&](int i) -> char {
    if (i < zeros) return '0';
    return i - zeros < raw.n ? raw.d()[i - zeros] : '0';
  };
  std::string kept(static_cast<std::size_t>(k + 1), '0');
  for (int i = 0; i <= k; ++i) kept[static_cast<std::size_t>(i)] = digit_of_d(i);
  // Only the first dropped digit decides, and only when D has it.
  if (k + 1 < zeros + raw.n && digit_of_d(k + 1) >= '5') {
    int i = k;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') {
      kept[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++kept[static_cast<std::size_t>(i)];
    } else {
      kept.insert(kept.begin(), '1');
    }
  }
  if (kept.size() == 1) {
    out.push_back('0');
  } else {
    out.append(kept, 0, kept.size() - 1);
  }
  out.push_back('.');
  out.push_back(kept.back());
  return out;
}

}  // namespace raz
