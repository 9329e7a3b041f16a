// The fast path of the digit rule: the same digits as the exact path, from
// 128-bit products with a table of powers of five.  It gives nothing back
// for the doubles it leaves to the exact path: the powers of two from 2^52
// up, and any double whose products it cannot round with certainty.  Both
// digit functions take a finite x > 0.
#pragma once

#include <optional>

#include "persistence/number_text.hpp"
#include "persistence/number_text_internal.hpp"

namespace raz::number_text_internal {

// The digits of x into out; false where x is left to the exact path.
bool fast_digits(double x, RawDigits& out);
std::optional<Digits> digit_rule_fast(double x);

// floor(b * log10(2)) for -1074 <= b <= 1023, as the fast path estimates it.
int floor_log10_pow2(int b);

}  // namespace raz::number_text_internal
