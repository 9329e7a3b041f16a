// Number tokens of the network text and their values.
//
// scan_number_token reads one token where it stands (no white space before
// it and no sign: the reader takes a "-" as a token of its own): "NaN",
// "Infinity", an integer in base 16 or 8 ("0x" or "0o", the letter in either
// case, then at least one digit of the base), or a decimal: digits, then
// optionally "." and digits, then optionally "e" or "E", an optional sign
// and digits.  A "." or an exponent letter without the digits it needs ends
// the token before it.
//
// wrapped_integer gives an integer token's value modulo 2^32; token_to_double
// gives the double nearest the exact number written, ties to even (NaN and
// infinity for the two words).  Neither fails; neither reads the locale.
#pragma once

#include <cstdint>

namespace raz {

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

  // Based, or decimal without fraction digits and with an exponent >= 0:
  // "1e3" is an integer token, "1.0" is not.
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

// The number token that starts at p, with end the end of the text, or false
// when none starts there.  The token ends at t.end.
bool scan_number_token(const char* p, const char* end, NumberToken& t);

// The value of an integer token (t.is_integer()) modulo 2^32.
std::uint32_t wrapped_integer(const NumberToken& t);

// The nearest double to the number the token writes, ties to even.
double token_to_double(const NumberToken& t);

}  // namespace raz
