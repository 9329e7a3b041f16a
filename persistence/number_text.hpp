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

// The digit rule for a finite x > 0.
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
