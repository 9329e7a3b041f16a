/*
 * Tests the number text functions: IntText, DoubleText (shortest decimal digits that read back as
 * the same double, in fixed or exponent form), one_decimal_text, and digit_rule with its two
 * internal paths, digit_rule_exact and digit_rule_fast. Fixed tables pin exact strings for edge
 * cases. Round-trip tests read each text back with std::from_chars and compare bit patterns. The
 * fast path is checked digit for digit against the exact path over random and edge doubles, and
 * GMP integers check floor_log10_pow2 for every binade. Builds with AddressSanitizer run fewer
 * random samples.
 */
#include "persistence/number_text.hpp"

#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "persistence/number_text_exact.hpp"
#include "persistence/number_text_fast.hpp"
#include "tests/sanitizers.hpp"

namespace raz {
namespace {

namespace nti = number_text_internal;

// Under the sanitizers every operation costs several times as much, so the
// tests over random doubles take a quarter of them there and still run in a
// few seconds; the normal build takes them all.
constexpr bool kSanitized = test::kAddressSanitizer;
// 1,000,000 and 250,000 samples under the sanitizer are a quarter of 4,000,000 and 1,000,000.
constexpr std::size_t kRoundTripCount = kSanitized ? 1'000'000 : 4'000'000;
constexpr std::size_t kRandomCount = kSanitized ? 250'000 : 1'000'000;

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
std::uint64_t to_bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Gives a fixed-width, 16-digit hex form for failure messages.
std::string hex(std::uint64_t bits) {
  char buf[17];
  auto r = std::to_chars(buf, buf + 16, bits, 16);
  // to_chars writes no leading zeros, so the gap is filled with '0': bits 0x1 give "1" and fifteen
  // zeros go in front.
  return std::string(static_cast<std::size_t>(16 - (r.ptr - buf)), '0') + std::string(buf, r.ptr);
}

// The double nearest the decimal text (correctly rounded, locale-free).
double parse(const std::string& text) {
  // A failed or partial parse is reported through the EXPECTs, but a value is still returned so
  // the caller keeps going.
  double x = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), x);
  EXPECT_EQ(r.ec, std::errc()) << text;
  EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
  return x;
}

bool is_finite_positive(std::uint64_t bits) {
  // Nonzero, sign bit clear, and exponent field not all ones, which would mean infinity or NaN.
  return bits != 0 && (bits >> 63) == 0 && ((bits >> 52) & 0x7ff) != 0x7ff;
}

// ---------------------------------------------------------------------------

TEST(IntText, WritesSignAndDigitsOnly) {
  // Covers zero, single digits, powers of ten and both 32-bit limits, including INT_MIN, whose
  // magnitude does not fit in int32_t.
  struct Case {
    std::int32_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {10, "10"},
      {-100, "-100"},
      {1234567890, "1234567890"},
      {2147483647, "2147483647"},
      {-2147483648, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IntText(c.n), c.text);
    // Checks that append_IntText adds to existing content rather than replacing it.
    std::string out = "x=";
    append_IntText(out, c.n);
    EXPECT_EQ(out, std::string("x=") + c.text);
  }
}

struct TextCase {
  double x;
  const char* text;
};

// The cases show the form switch. 0.1 (digits "1", k 0) and 9999999.0 (k 7) are written fixed,
// while 0.05 (k -1) and 1.0e7 (k 8) are written in exponent form. A fixed form always ends in at
// least one fraction digit.
const TextCase kDoubleTexts[] = {
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {1.0, "1.0"},
    {10.0, "10.0"},
    {100.0, "100.0"},
    {0.1, "0.1"},
    {0.2, "0.2"},
    {0.25, "0.25"},
    {0.05, "5.0e-2"},
    {0.01, "1.0e-2"},
    {0.001, "1.0e-3"},
    {0.000015, "1.5e-5"},
    {1.0e-300, "1.0e-300"},
    {123456.789, "123456.789"},
    {1234567.0, "1234567.0"},
    {9999999.0, "9999999.0"},
    {10000000.0, "1.0e7"},
    {12345678.0, "1.2345678e7"},
    {0.1 + 0.2, "0.30000000000000004"},
    {-2.5, "-2.5"},
    {-63.7, "-63.7"},
    {-70.0, "-70.0"},
    {4.0, "4.0"},
    {1.25, "1.25"},
    {std::numeric_limits<double>::infinity(), "Infinity"},
    {-std::numeric_limits<double>::infinity(), "-Infinity"},
    {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
    {-std::numeric_limits<double>::max(), "-1.7976931348623157e308"},
    {std::numeric_limits<double>::denorm_min(), "5.0e-324"},
    {-std::numeric_limits<double>::denorm_min(), "-5.0e-324"},
    {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    {from_bits(0x000fffffffffffff), "2.225073858507201e-308"},
    // An exact tie in the last digit goes up.
    {1259266790452956.25, "1.2592667904529563e15"},
    // A bound that falls exactly on 10^23 is not taken.
    {1e23, "9.999999999999999e22"},
    // m- = 2 for the powers of two from 2^52 up.
    {0x1p57, "1.4411518807585588e17"},
    {0x1p52, "4.503599627370496e15"},
    {0x1p53, "9.007199254740992e15"},
    // Step 3 starts one too high: a first digit 0.
    {0x1p-1030, "0.8691694759794e-310"},
    {1e20, "1.0e20"},
    {1e22, "1.0e22"},
};

TEST(DoubleText, WritesEachEdgeCase) {
  for (const TextCase& c : kDoubleTexts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleText(c.x), c.text);
    std::string out = "[";
    // The append form must give the same text after a prefix.
    append_DoubleText(out, c.x);
    EXPECT_EQ(out, std::string("[") + c.text);
  }
}

TEST(DoubleText, WritesEveryNaNAsNaN) {
  // Sign and payload are both dropped: every NaN, negative ones included, is written as plain
  // "NaN".
  const std::uint64_t nans[] = {
      0x7ff8000000000000,  // the quiet NaN
      0x7ff0000000000001,  // signalling, smallest payload
      0x7ff4000000000000,  // signalling
      0x7fffffffffffffff,  // largest payload
      0xfff8000000000000,  // negative quiet NaN
      0xfff0000000000001,  // negative signalling NaN
  };
  for (std::uint64_t bits : nans) {
    SCOPED_TRACE(hex(bits));
    ASSERT_TRUE(std::isnan(from_bits(bits)));
    EXPECT_EQ(DoubleText(from_bits(bits)), "NaN");
    EXPECT_EQ(one_decimal_text(from_bits(bits)), "NaN");
  }
}

// digits and k satisfy x = 0.digits × 10^k. For example, 123456.789 gives "123456789" with k 6.
// The exact path gives the leading '0' for 0x1p-1030 too, so that digit belongs to the rule's
// output on both paths.
TEST(DigitRule, GivesDigitsAndExponent) {
  struct Case {
    double x;
    const char* digits;
    int k;
  } cases[] = {
      {1.0, "1", 1},
      {0.05, "5", -1},
      {123456.789, "123456789", 6},
      {0x1p-1030, "08691694759794", -309},
      {1e23, "9999999999999999", 23},
      {0x1p57, "14411518807585588", 18},
      {1259266790452956.25, "12592667904529563", 16},
      {std::numeric_limits<double>::denorm_min(), "5", -323},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.digits);
    const Digits d = digit_rule(c.x);
    EXPECT_EQ(d.digits, c.digits);
    EXPECT_EQ(d.k, c.k);
    const Digits e = nti::digit_rule_exact(c.x);
    EXPECT_EQ(e.digits, c.digits);
    EXPECT_EQ(e.k, c.k);
  }
}

// The fixed form puts the point after k digits. It pads with zeros when k exceeds the digit count
// ("1", 3 gives "100.0") and starts with "0." when k is 0. The exponent form writes the first
// digit, a point, the rest (or "0"), then e and k - 1: "5" with k -1 gives 5.0e-2. A leading '0'
// is kept, so "08691694759794" with k -309 gives 0.8691694759794e-310.
TEST(DoubleText, FixedAndExponentFormsFromDigits) {
  struct Case {
    const char* digits;
    int k;
    const char* fixed;  // nullptr: k < 0, no fixed form
    const char* exponent;
  } cases[] = {
      {"1", 1, "1.0", "1.0e0"},
      {"25", 0, "0.25", "2.5e-1"},
      {"1", 3, "100.0", "1.0e2"},
      {"1234567", 7, "1234567.0", "1.234567e6"},
      {"123456789", 3, "123.456789", "1.23456789e2"},
      {"12345678", 8, "12345678.0", "1.2345678e7"},
      {"1", 10, "1000000000.0", "1.0e9"},
      {"123456789012", 9, "123456789.012", "1.23456789012e8"},
      {"12345678901234567", 3, "123.45678901234567", "1.2345678901234567e2"},
      {"1234567", 7, "1234567.0", "1.234567e6"},
      {"12", 7, "1200000.0", "1.2e6"},
      {"5", -1, nullptr, "5.0e-2"},
      {"15", -4, nullptr, "1.5e-5"},
      {"08691694759794", -309, nullptr, "0.8691694759794e-310"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exponent);
    const Digits d{c.digits, c.k};
    // A fixed form is only checked for k >= 0.
    if (c.fixed != nullptr) {
      EXPECT_EQ(DoubleFixedText(d), c.fixed);
    }
    EXPECT_EQ(DoubleExponentText(d), c.exponent);
  }
}

// Rounding is half up on the shortest digits, not on the binary value. 0.45, stored just below
// 0.45, still gives 0.5 from digits "45". The sign is kept when the magnitude rounds to zero
// (-0.04 gives "-0.0"), and carries spread left (99.95 gives 100.0).
const TextCase kOneDecimalTexts[] = {
    {-70.05, "-70.1"},  // digits 7005: the dropped 5 rounds up
    {0.25, "0.3"},
    {-0.04, "-0.0"},
    {0.96, "1.0"},
    {9.96, "10.0"},
    {99.95, "100.0"},
    {0.05, "0.1"},
    {-0.05, "-0.1"},
    {0.04, "0.0"},
    {-50.0, "-50.0"},
    {-69.9, "-69.9"},
    {-63.7, "-63.7"},
    {1.25, "1.3"},
    {0.45, "0.5"},
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {123456.789, "123456.8"},
    {1e7, "10000000.0"},
    {0x1p-1030, "0.0"},
    {std::numeric_limits<double>::denorm_min(), "0.0"},
    {std::numeric_limits<double>::infinity(), "Infinity"},
    {-std::numeric_limits<double>::infinity(), "-Infinity"},
};

TEST(OneDecimal, RoundsHalfUpOnTheRuleDigits) {
  for (const TextCase& c : kOneDecimalTexts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(one_decimal_text(c.x), c.text);
  }
}

TEST(OneDecimal, WritesLargeValuesInFull) {
  const std::string text = one_decimal_text(1e300);
  // No exponent form here: digits "1" with k 301 give 1 followed by 300 zeros and ".0".
  EXPECT_EQ(text, "1" + std::string(300, '0') + ".0");
}

TEST(NumberText, IgnoresTheRussianLocale) {
  // scripts/install-deps makes the locale; without it this test proves nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
  // Under this locale the C library writes and reads a decimal comma.
  const std::string point = std::localeconv()->decimal_point;
  // Every text is produced while the Russian locale is active. The locale is switched back to "C"
  // before any comparison, so a failure cannot leave it set.
  std::vector<std::string> texts;
  for (const TextCase& c : kDoubleTexts) texts.push_back(DoubleText(c.x));
  std::vector<std::string> one_decimal;
  for (const TextCase& c : kOneDecimalTexts) one_decimal.push_back(one_decimal_text(c.x));
  // Concatenated, the two should read "-2147483648" followed by "1234567890".
  const std::string ints = IntText(-2147483648) + IntText(1234567890);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(point, ",") << "the locale did not take effect";
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], kDoubleTexts[i].text);
  for (std::size_t i = 0; i < one_decimal.size(); ++i)
    EXPECT_EQ(one_decimal[i], kOneDecimalTexts[i].text);
  EXPECT_EQ(ints, "-21474836481234567890");
}

// ---------------------------------------------------------------------------
// Round trip: the text read back as the nearest double is the same double.

void expect_round_trip(double x) {
  const std::string text = DoubleText(x);
  const double back = parse(text);
  // NaNs cannot be compared by bits. The text must be "NaN", and from_chars, which accepts it
  // regardless of case, must give a NaN.
  if (std::isnan(x)) {
    EXPECT_EQ(text, "NaN");
    EXPECT_TRUE(std::isnan(back));
    return;
  }
  // Comparing bits rather than values also tells -0.0 from 0.0.
  EXPECT_EQ(to_bits(back), to_bits(x)) << hex(to_bits(x)) << " " << text;
}

// The check is done inline instead of through expect_round_trip to keep millions of iterations
// cheap. FAIL ends the test at the first bad value, and the one reserved buffer is reused.
TEST(DoubleText, ReadsBackAsTheSameDoubleOnRandomBits) {
  std::mt19937_64 rng(20240607);
  std::string text;
  text.reserve(64);
  for (std::size_t i = 0; i < kRoundTripCount; ++i) {
    const std::uint64_t bits = rng();
    const double x = from_bits(bits);
    text.clear();
    append_DoubleText(text, x);
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    const bool same = std::isnan(x) ? std::isnan(back) && text == "NaN" : to_bits(back) == bits;
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !same) {
      FAIL() << hex(bits) << " gives " << text << ", read back as " << hex(to_bits(back));
    }
  }
}

TEST(DoubleText, ReadsBackEveryPowerOfTwoAndTen) {
  // Every power of two from the smallest subnormal to the largest binade, with both signs.
  for (int b = -1074; b <= 1023; ++b) {
    SCOPED_TRACE(b);
    const double x = std::ldexp(1.0, b);
    expect_round_trip(x);
    expect_round_trip(-x);
  }
  // Powers of ten from the smallest that parses to a nonzero double up to 1e308, each with its
  // neighbour on either side.
  for (int j = -323; j <= 308; ++j) {
    SCOPED_TRACE(j);
    const double x = parse("1e" + std::to_string(j));
    expect_round_trip(x);
    expect_round_trip(std::nextafter(x, 0.0));
    expect_round_trip(std::nextafter(x, INFINITY));
  }
  expect_round_trip(0.0);
  expect_round_trip(-0.0);
  expect_round_trip(INFINITY);
  expect_round_trip(-INFINITY);
  expect_round_trip(NAN);
}

// ---------------------------------------------------------------------------
// The fast path against the exact one.  Apart from the powers of two from
// 2^52 up, which it leaves to the exact path by design, the fast path must
// give digits for every double of these classes, and the same digits.

bool is_pow2_from_2_52(double x) {
  // The fraction bits are zero and the biased exponent is at least 1075, which is an unbiased
  // exponent of 52 (1075 - 1023).
  const std::uint64_t bits = to_bits(x);
  return (bits & 0x000fffffffffffff) == 0 && ((bits >> 52) & 0x7ff) >= 1075;
}

// Returns how many doubles had a first digit 0.
int expect_fast_equals_exact(const std::vector<double>& xs) {
  // Counted before the power-of-two skip, so those values add to the count as well.
  int leading_zero = 0;
  for (double x : xs) {
    const Digits exact = nti::digit_rule_exact(x);
    if (exact.digits[0] == '0') ++leading_zero;
    const std::optional<Digits> fast = nti::digit_rule_fast(x);
    if (is_pow2_from_2_52(x)) {
      EXPECT_FALSE(fast.has_value()) << hex(to_bits(x));
      continue;
    }
    if (!fast) {
      ADD_FAILURE() << "fast path declined " << hex(to_bits(x));
      continue;
    }
    // Stops at the first mismatch so one fault does not flood the log, returning the count so far.
    if (fast->digits != exact.digits || fast->k != exact.k) {
      ADD_FAILURE() << hex(to_bits(x)) << ": fast " << fast->digits << " k=" << fast->k
                    << ", exact " << exact.digits << " k=" << exact.k;
      return leading_zero;
    }
  }
  return leading_zero;
}

double random_in_binade(std::mt19937_64& rng, int b) {
  const std::uint64_t fraction = rng() & 0x000fffffffffffff;
  // A normal binade stores exponent b + 1023 and any fraction.
  if (b >= -1022) return from_bits((static_cast<std::uint64_t>(b + 1023) << 52) | fraction);
  // A subnormal binade: highest set bit at position b + 1074.
  const int j = b + 1074;
  const std::uint64_t top = std::uint64_t{1} << j;
  // The fraction is masked below the top bit. For b = -1074, j is 0, top is 1 and the mask is 0,
  // so only denorm_min can come out.
  return from_bits(top | (fraction & (top - 1)));
}

TEST(DigitRuleFastPath, AgreesWithExactPathOnRandomBits) {
  std::mt19937_64 rng(7);
  std::vector<double> xs;
  while (xs.size() < kRandomCount) {
    // The shift clears the sign bit; the filter then drops zero, infinities and NaNs.
    const std::uint64_t bits = rng() >> 1;
    if (is_finite_positive(bits)) xs.push_back(from_bits(bits));
  }
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesWithExactPathOnModerateMagnitudes) {
  // The magnitudes a network holds: binades from 2^-70 to 2^70.
  std::mt19937_64 rng(11);
  std::vector<double> xs;
  for (std::size_t i = 0; i < kRandomCount; ++i) {
    // rng() % 141 spans 0 to 140, so b runs from -70 to 70.
    const int b = static_cast<int>(rng() % 141) - 70;
    xs.push_back(random_in_binade(rng, b));
  }
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesOnPowersOfTwoAndTheirNeighbours) {
  std::vector<double> xs;
  for (int b = -1074; b <= 1023; ++b) {
    const double x = std::ldexp(1.0, b);
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 0.0));
    // Stepping up from 2^1023 would leave the finite range.
    if (b < 1023) xs.push_back(std::nextafter(x, INFINITY));
  }
  // Stepping down from denorm_min gives 0.0, which the digit rule tests exclude.
  xs.erase(std::remove(xs.begin(), xs.end(), 0.0), xs.end());
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesOnPowersOfTenAndTheirNeighbours) {
  // Where hi * 10^q changes its number of digits.
  std::vector<double> xs;
  for (int j = -323; j <= 308; ++j) {
    double x = parse("1e" + std::to_string(j));
    // Starts three doubles below each power of ten and takes seven in a row, skipping zero and
    // infinity near the ends of the range.
    for (int i = 0; i < 3; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 7; ++i) {
      if (x > 0.0 && !std::isinf(x)) xs.push_back(x);
      x = std::nextafter(x, INFINITY);
    }
  }
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesOnSubnormals) {
  std::vector<double> xs;
  // For each top bit position of a subnormal: the lowest pattern, the next one, and the highest
  // with that top bit.
  for (int j = 0; j < 52; ++j) {
    const std::uint64_t top = std::uint64_t{1} << j;
    xs.push_back(from_bits(top));
    xs.push_back(from_bits(top + 1));
    xs.push_back(from_bits(2 * top - 1));
  }
  std::mt19937_64 rng(13);
  for (int i = 0; i < 50'000; ++i) {
    const std::uint64_t bits = rng() & 0x000fffffffffffff;
    if (bits != 0) xs.push_back(from_bits(bits));
  }
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesInEveryBinade) {
  std::mt19937_64 rng(17);
  std::vector<double> xs;
  for (int b = -1074; b <= 1023; ++b) {
    const double low = std::ldexp(1.0, b);
    xs.push_back(low);
    // For b = 1023, 2 * low overflows to infinity, and stepping down from it gives the largest
    // double.
    xs.push_back(std::nextafter(2 * low, 0.0));
    for (int i = 0; i < 20; ++i) xs.push_back(random_in_binade(rng, b));
  }
  expect_fast_equals_exact(xs);
}

TEST(DigitRuleFastPath, AgreesInTheBinadesWhereTheFirstDigitIsZero) {
  // Step 3's start value is one too high at the bottom of a few binades of
  // tiny doubles (2^-1071, 2^-1070, 2^-1060, ... 2^-980).
  std::vector<int> binades;
  for (int b = -1074; b <= 1023; ++b) {
    // Finds the binades whose lowest double gets a first digit '0' from the exact path.
    if (nti::digit_rule_exact(std::ldexp(1.0, b)).digits[0] == '0') binades.push_back(b);
  }
  EXPECT_GE(binades.size(), 10u);
  std::mt19937_64 rng(23);
  std::vector<double> xs;
  for (int b : binades) {
    for (int i = 0; i < 5000; ++i) xs.push_back(random_in_binade(rng, b));
  }
  const int leading_zero = expect_fast_equals_exact(xs);
  // Each listed binade was found by its lowest double alone. A count over 5000 of the 5000 random
  // values per binade means the zero first digit also occurs away from a binade's lowest value.
  EXPECT_GT(leading_zero, 5000);
}

TEST(DigitRuleFastPath, AgreesOnExactTies) {
  // In [2^50, 2^51) the doubles end in .25 or .75 when their last bit is
  // set; their 17-digit neighbours both lie inside the bounds, at equal
  // distance.
  std::mt19937_64 rng(19);
  std::vector<double> xs{1259266790452956.25};
  for (int i = 0; i < 100'000; ++i) xs.push_back(random_in_binade(rng, 50));
  // In [2^50, 2^51) the spacing is 2^-2, so setting the lowest bit leaves a fractional part of .25
  // or .75.
  for (double& x : xs) x = from_bits(to_bits(x) | 1);
  expect_fast_equals_exact(xs);
  for (double x : xs) {
    const Digits d = digit_rule(x);
    ASSERT_EQ(d.digits.size(), 17u) << DoubleText(x);
    // .25 goes up to .3, .75 up to .8.
    const double frac = x - std::floor(x);
    ASSERT_EQ(d.digits.back(), frac == 0.25 ? '3' : '8') << DoubleText(x);
  }
}

TEST(DigitRuleFastPath, AgreesAtTheEdgesOfItsRange) {
  const double xs_init[] = {
      std::numeric_limits<double>::max(),
      std::nextafter(std::numeric_limits<double>::max(), 0.0),
      std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),
      std::numeric_limits<double>::denorm_min(),
      0x1p52,
      std::nextafter(0x1p52, 0.0),
      std::nextafter(0x1p52, INFINITY),
      1e23,
      std::nextafter(1e23, 0.0),
      std::nextafter(1e23, INFINITY),
      0x1p-1022 * 1.5,
      9007199254740993.0,
  };
  expect_fast_equals_exact(std::vector<double>(std::begin(xs_init), std::end(xs_init)));
}

// The sign of 2^b - 10^r, on exact integers.
int compare_pow2_pow10(int b, int r) {
  // Multiply out the negative powers: 2^max(b,0) * 10^max(-r,0) against
  // 10^max(r,0) * 2^max(-b,0).
  mpz_t lhs, rhs, p;
  // Both sides stay whole numbers. For b = -3 and r = -1, lhs is 10^1 = 10 and rhs is 2^3 = 8, so
  // 2^-3 > 10^-1 and the sign is positive.
  mpz_inits(lhs, rhs, p, nullptr);
  mpz_set_ui(lhs, 1);
  mpz_mul_2exp(lhs, lhs, static_cast<mp_bitcnt_t>(b > 0 ? b : 0));
  mpz_set_ui(rhs, 1);
  mpz_mul_2exp(rhs, rhs, static_cast<mp_bitcnt_t>(b < 0 ? -b : 0));
  mpz_ui_pow_ui(p, 10, static_cast<unsigned long>(r >= 0 ? r : -r));
  // The power of ten multiplies rhs for r >= 0 and lhs otherwise.
  mpz_mul(r >= 0 ? rhs : lhs, r >= 0 ? rhs : lhs, p);
  // mpz_cmp gives only a sign, which the callers test with >= 0 and < 0.
  const int sign = mpz_cmp(lhs, rhs);
  mpz_clears(lhs, rhs, p, nullptr);
  return sign;
}

TEST(DigitRuleFastPath, EstimatesTheDecimalExponentOfEveryBinade) {
  // floor(b log10 2) = r exactly when 10^r <= 2^b < 10^(r+1).
  for (int b = -1074; b <= 1023; ++b) {
    SCOPED_TRACE(b);
    // For b = 10, 2^10 = 1024 lies in [10^3, 10^4), so r must be 3.
    const int r = nti::floor_log10_pow2(b);
    EXPECT_GE(compare_pow2_pow10(b, r), 0);
    EXPECT_LT(compare_pow2_pow10(b, r + 1), 0);
  }
}

}  // namespace
}  // namespace raz
