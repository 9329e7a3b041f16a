// What the three parts of the number texts share: the digits in the form
// that the formatting builds on, and steps 1 and 3 of the digit rule that
// both ways of computing it begin with.
//
// number_text_exact.cpp works the digit rule on exact integers and
// number_text_fast.cpp computes the same digits from 128-bit products;
// number_text.cpp forms the texts, from the fast path's digits where it gives
// them and the exact path's otherwise.  split takes a finite x > 0.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>

#include "persistence/number_text.hpp"

namespace raz::number_text_internal {

inline constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
inline constexpr std::uint64_t kFractionMask = kHidden - 1;

// Digits as the formatting code uses them: no allocation.  The digit rule
// gives at most 17 digits, 18 with a leading 0.  They stand kLead characters
// into the buffer, so that a text can be formed around them in place: room
// for a sign and a "0." or a digit moved one place to the left.
inline constexpr int kLead = 3;
struct RawDigits {
  char buf[48];
  int n;
  int k;
  char* d() { return buf + kLead; }
};

inline Digits to_digits(const RawDigits& raw) {
  return Digits{std::string(raw.buf + kLead, static_cast<std::size_t>(raw.n)), raw.k};
}

// Step 1 of the digit rule: x = f * 2^e, and b = 52 + e0, the exponent of the
// binade [2^b, 2^(b+1)) that holds x.
struct Split {
  std::uint64_t f;
  int e;
  int b;
};

inline Split split(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & kFractionMask;
  if (biased > 0) return {fraction | kHidden, biased - 1075, biased - 1023};
  assert(fraction != 0 && "the digit rule takes x > 0");
  const int j = 63 - std::countl_zero(fraction);
  return {fraction, -1074, j - 1074};
}

// Step 3's start value, floor(3 * b / 10) taken toward minus infinity.
inline int k_start(int b) {
  const int t = 3 * b;
  return t >= 0 ? t / 10 : -((-t + 9) / 10);
}

}  // namespace raz::number_text_internal
