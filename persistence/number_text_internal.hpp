// The two ways the digit rule is computed, open to the tests that hold one
// against the other.
//
// digit_rule_exact works the rule step by step on exact integers (GMP): it is
// the reference.  digit_rule_fast computes the same digits from 128-bit
// products with a table of powers of five; it gives nothing back for the
// doubles it leaves to the exact path (the powers of two from 2^52 up, and any
// double whose products it cannot round with certainty).  digit_rule uses
// the fast path first and the exact path where the fast one gives nothing.
// All three take a finite x > 0.
#pragma once

#include <optional>

#include "persistence/number_text.hpp"

namespace raz::number_text_internal {

Digits digit_rule_exact(double x);
std::optional<Digits> digit_rule_fast(double x);

// floor(b * log10(2)) for -1074 <= b <= 1023, as the fast path estimates it.
int floor_log10_pow2(int b);

}  // namespace raz::number_text_internal
