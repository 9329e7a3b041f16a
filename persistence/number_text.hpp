// Decimal text of numbers: the integer text, the double text of the network
// file and the one-decimal form of the side panel, all from one digit rule.
//
// Nothing here reads the C library's locale: the texts are the same under
// every locale.  None of the functions fails.
#pragma once

#include <cstdint>
#include <string>

namespace raz {

// Digits d1..dn (as '0'..'9') and exponent k with x = 0.d1..dn * 10^k.
struct Digits {
  std::string digits;
  int k;
};

// The digit rule for a finite x > 0.  All its quantities are exact integers
// (of up to about 1,100 bits); no floating point takes part.
//
// Step 1.  Split x into f * 2^e.  A normal x has f = its fraction field plus
//   2^52 and e = its exponent field minus 1075; a subnormal x has f = its
//   fraction field and e = -1074.  b is the exponent of the binade
//   [2^b, 2^(b+1)) that holds x: 52 + e for a normal x, the position of f's
//   highest set bit (from 0) minus 1074 for a subnormal one.
// Step 2.  Set r, s and the bounds m+ and m-, with x = r / s:
//   case 1, e >= 0 and f = 2^52:     r = f * 2^(e+2), s = 4, m+ = 2^(e+1),
//                                    m- = 2 (the constant 2, not 2^e);
//   case 2, e >= 0 and any other f:  r = f * 2^(e+1), s = 2, m+ = m- = 2^e;
//   case 3, -1074 < e < 0, f = 2^52: r = 4f, s = 2^(2-e), m+ = 2, m- = 1;
//   case 4, any other e < 0:         r = 2f, s = 2^(1-e), m+ = m- = 1.
// Step 3.  Find k: start at floor(3 * b / 10), rounded toward minus infinity,
//   and add 1 while r + m+ > s * 10^k (for k < 0: (r + m+) * 10^-k > s).  k
//   never goes below its start value.
// Step 4.  Scale: for k >= 0, s becomes s * 10^k; for k < 0, r, m+ and m- are
//   multiplied by 10^-k.
// Step 5.  Produce the digits, in order: d = floor(10r / s), r becomes
//   10r - d * s, m+ and m- become ten times as large; low is r < m- and high
//   is r + m+ > s, both strict.  Neither: d is the next digit, repeat.  Low
//   alone: the last digit is d.  High alone: it is d + 1.  Both: d if 2r < s,
//   d + 1 otherwise (an exact tie goes up).
//
// This is Burger and Dybvig's free-format digit generation with exclusive
// bounds, ties toward the larger digit, m- = 2 in case 1 and the start value
// of step 3.  Its digits always read back as x, and for most doubles they are
// the shortest that do, but not for all:
// - digits that fall exactly on a bound are not taken: the double nearest
//   1e23 is "9.999999999999999e22";
// - in case 1 they can differ from the nearest shortest ones: 2^57 is
//   "1.4411518807585588e17";
// - for some tiny doubles the start value is one too high and the first digit
//   is 0: 2^-1030 is "0.8691694759794e-310".
// That is why the texts are not std::to_chars: it gives the shortest
// round-trip digits ("1e+23" for the double nearest 1e23), a different rule.
Digits digit_rule(double x);

// "-" for a negative value, then the digits of the magnitude; zero is "0".
std::string IntText(std::int32_t n);
void append_IntText(std::string& out, std::int32_t n);

// The double text: "NaN", "Infinity", "-Infinity", "0.0", "-0.0", the fixed
// form for 0 <= k <= 7 and the exponent form otherwise.
std::string DoubleText(double x);
void append_DoubleText(std::string& out, double x);

// The two forms of a finite positive double's text, from its digits.
std::string DoubleFixedText(const Digits& d);
std::string DoubleExponentText(const Digits& d);

// One digit after the point, rounded half up on the digits of the digit
// rule: -70.05 gives "-70.1", 0.25 gives "0.3".
std::string one_decimal_text(double x);

}  // namespace raz
