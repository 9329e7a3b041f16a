// The exact path of the digit rule: the steps of number_text.hpp worked one
// by one on exact integers (GMP).  It is the reference the fast path is held
// against, and it takes every double the fast path leaves.  Both functions
// take a finite x > 0.
#pragma once

#include "persistence/number_text.hpp"
#include "persistence/number_text_internal.hpp"

namespace raz::number_text_internal {

// The digits of x into out.
void exact_digits(double x, RawDigits& out);
Digits digit_rule_exact(double x);

}  // namespace raz::number_text_internal
