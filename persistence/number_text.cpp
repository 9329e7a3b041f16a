#include "persistence/number_text.hpp"

#include <gmp.h>

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "persistence/number_text_internal.hpp"

static_assert(GMP_LIMB_BITS == 64, "the power table is read from 64-bit limbs");
static_assert(std::endian::native == std::endian::little, "the fixed form moves digits as words");

namespace raz {
namespace {

// __extension__ keeps -Wpedantic quiet about the GCC type.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
constexpr std::uint64_t kFractionMask = kHidden - 1;

// Digits as the formatting code uses them: no allocation.  The digit rule
// gives at most 17 digits, 18 with a leading 0.  They stand kLead characters
// into the buffer, so that a text can be formed around them in place: room
// for a sign and a "0." or a digit moved one place to the left.
constexpr int kLead = 3;
struct RawDigits {
  char buf[48];
  int n;
  int k;
  char* d() { return buf + kLead; }
};

// ---------------------------------------------------------------------------
// Step 1 of the digit rule: x = f * 2^e, and b = 52 + e0, the exponent of the
// binade [2^b, 2^(b+1)) that holds x.
struct Split {
  std::uint64_t f;
  int e;
  int b;
};

Split split(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & kFractionMask;
  if (biased > 0) return {fraction | kHidden, biased - 1075, biased - 1023};
  assert(fraction != 0 && "the digit rule takes x > 0");
  const int j = 63 - std::countl_zero(fraction);
  return {fraction, -1074, j - 1074};
}

// Step 3's start value, floor(3 * b / 10) taken toward minus infinity.
int k_start(int b) {
  const int t = 3 * b;
  return t >= 0 ? t / 10 : -((-t + 9) / 10);
}

// ---------------------------------------------------------------------------
// The exact path: the steps of the rule as they stand, on GMP integers that
// live as long as the thread and keep their limbs between calls.
struct ExactScratch {
  mpz_t r, s, m_plus, m_minus, t, u, w;
  ExactScratch() { mpz_inits(r, s, m_plus, m_minus, t, u, w, nullptr); }
  ~ExactScratch() { mpz_clears(r, s, m_plus, m_minus, t, u, w, nullptr); }
  ExactScratch(const ExactScratch&) = delete;
  ExactScratch& operator=(const ExactScratch&) = delete;
};

void exact_digits(double x, RawDigits& out) {
  thread_local ExactScratch z;
  const Split sp = split(x);
  const bool significand_is_pow2 = sp.f == kHidden;

  // Step 2.
  mpz_set_ui(z.r, sp.f);
  if (sp.e >= 0 && significand_is_pow2) {
    mpz_mul_2exp(z.r, z.r, static_cast<mp_bitcnt_t>(sp.e + 2));
    mpz_set_ui(z.s, 4);
    mpz_set_ui(z.m_plus, 1);
    mpz_mul_2exp(z.m_plus, z.m_plus, static_cast<mp_bitcnt_t>(sp.e + 1));
    mpz_set_ui(z.m_minus, 2);
  } else if (sp.e >= 0) {
    mpz_mul_2exp(z.r, z.r, static_cast<mp_bitcnt_t>(sp.e + 1));
    mpz_set_ui(z.s, 2);
    mpz_set_ui(z.m_plus, 1);
    mpz_mul_2exp(z.m_plus, z.m_plus, static_cast<mp_bitcnt_t>(sp.e));
    mpz_set(z.m_minus, z.m_plus);
  } else if (sp.e > -1074 && significand_is_pow2) {
    mpz_mul_2exp(z.r, z.r, 2);
    mpz_set_ui(z.s, 1);
    mpz_mul_2exp(z.s, z.s, static_cast<mp_bitcnt_t>(2 - sp.e));
    mpz_set_ui(z.m_plus, 2);
    mpz_set_ui(z.m_minus, 1);
  } else {
    mpz_mul_2exp(z.r, z.r, 1);
    mpz_set_ui(z.s, 1);
    mpz_mul_2exp(z.s, z.s, static_cast<mp_bitcnt_t>(1 - sp.e));
    mpz_set_ui(z.m_plus, 1);
    mpz_set_ui(z.m_minus, 1);
  }

  // Step 3: k only grows from its start value.  u holds 10^|k| throughout,
  // for step 4 as well.
  int k = k_start(sp.b);
  mpz_ui_pow_ui(z.u, 10, static_cast<unsigned long>(k >= 0 ? k : -k));
  for (;;) {
    mpz_add(z.t, z.r, z.m_plus);
    if (k >= 0) {
      mpz_mul(z.w, z.u, z.s);
      if (mpz_cmp(z.t, z.w) <= 0) break;
      mpz_mul_ui(z.u, z.u, 10);
    } else {
      mpz_mul(z.t, z.t, z.u);
      if (mpz_cmp(z.t, z.s) <= 0) break;
      mpz_divexact_ui(z.u, z.u, 10);
    }
    ++k;
  }

  // Step 4.
  if (k >= 0) {
    mpz_mul(z.s, z.s, z.u);
  } else {
    mpz_mul(z.r, z.r, z.u);
    mpz_mul(z.m_plus, z.m_plus, z.u);
    mpz_mul(z.m_minus, z.m_minus, z.u);
  }

  // Step 5.
  out.k = k;
  out.n = 0;
  for (;;) {
    assert(out.n < 24 && "the rule gives at most 18 digits");
    mpz_mul_ui(z.r, z.r, 10);
    mpz_tdiv_qr(z.u, z.r, z.r, z.s);
    unsigned d = static_cast<unsigned>(mpz_get_ui(z.u));
    mpz_mul_ui(z.m_plus, z.m_plus, 10);
    mpz_mul_ui(z.m_minus, z.m_minus, 10);
    const bool low = mpz_cmp(z.r, z.m_minus) < 0;
    mpz_add(z.t, z.r, z.m_plus);
    const bool high = mpz_cmp(z.t, z.s) > 0;
    if (!low && !high) {
      assert(d <= 9 && "a digit of the rule");
      out.d()[out.n++] = static_cast<char>('0' + d);
      continue;
    }
    if (low && high) {
      mpz_mul_2exp(z.t, z.r, 1);
      if (mpz_cmp(z.t, z.s) >= 0) ++d;
    } else if (high) {
      ++d;
    }
    assert(d <= 9 && "the last digit of the rule never carries");
    out.d()[out.n++] = static_cast<char>('0' + d);
    return;
  }
}

// ---------------------------------------------------------------------------
// The fast path.
//
// Write lo = x - m-/s and hi = x + m+/s for the bounds of step 2.  The rule
// stops at the first length n at which the truncation T of x to n digits, or
// T plus one unit in the last place, lies strictly between lo and hi; it takes
// the one that does, and when both do the nearer one, T + 1 on a tie.  So its
// digits are those of the shortest decimals strictly inside (lo, hi), of
// which it takes the one next to x on the nearer side, and its k is the
// smallest k with hi <= 10^k, except that k never goes below step 3's start
// value; where the start value is one higher, the rule's digits are the same
// with a 0 in front (the start value is never two higher).
//
// With q chosen so that hi * 10^q has 18 or 19 digits, the three integers
// floor(lo * 10^q), floor(x * 10^q) and floor(hi * 10^q) (with whether the
// last is exact) decide all of this in 64-bit arithmetic: the n-digit
// candidates are the integers j with floor(lo*10^q) < j * 10^p and
// j * 10^p < hi * 10^q, p = 18 or 19 minus n, and because the rule needs at
// most 17 digits at least one digit is removed, which makes the nearer
// candidate the one the last removed digit of floor(x * 10^q) points to.
//
// The three integers are m * 2^e2 * 10^q for m = 4f-2 (or 4f-1), 4f and 4f+2
// and e2 = e - 2: a 64-bit m times a 128-bit power of five, shifted.  The
// power of five is exact or truncated; the product then brackets the value
// between two bounds less than 1 apart, and where an integer falls between
// them the fast path gives up and the exact path decides.  In case 1 of
// step 2 (the powers of two from 2^52 up) the lower bound x - 1/2 has more
// bits than m holds, so those doubles go to the exact path too.

constexpr int kMinQ = -290;  // q = 18 - K for K from -323 to 308
constexpr int kMaxQ = 341;

struct Pow5 {
  std::uint64_t hi;
  std::uint64_t lo;
  int beta;    // 5^q * 2^beta lies in [2^127, 2^128)
  bool exact;  // hi:lo == 5^q * 2^beta; otherwise it is the floor of that
};

using Pow5Table = std::array<Pow5, kMaxQ - kMinQ + 1>;

Pow5Table make_pow5_table() {
  Pow5Table table{};
  mpz_t p, w;
  mpz_inits(p, w, nullptr);
  for (int q = kMinQ; q <= kMaxQ; ++q) {
    Pow5& entry = table[static_cast<std::size_t>(q - kMinQ)];
    mpz_ui_pow_ui(p, 5, static_cast<unsigned long>(q >= 0 ? q : -q));
    const int bits = static_cast<int>(mpz_sizeinbase(p, 2));
    if (q >= 0 && bits <= 128) {
      entry.beta = 128 - bits;
      entry.exact = true;
      mpz_mul_2exp(w, p, static_cast<mp_bitcnt_t>(entry.beta));
    } else if (q >= 0) {
      entry.beta = 128 - bits;
      entry.exact = false;
      mpz_tdiv_q_2exp(w, p, static_cast<mp_bitcnt_t>(bits - 128));
    } else {
      // 2^beta / 5^-q with 2^(bits-1) < 5^-q < 2^bits.
      entry.beta = bits + 127;
      entry.exact = false;
      mpz_set_ui(w, 1);
      mpz_mul_2exp(w, w, static_cast<mp_bitcnt_t>(entry.beta));
      mpz_tdiv_q(w, w, p);
    }
    assert(mpz_sizeinbase(w, 2) == 128 && "a normalised power of five");
    entry.lo = mpz_getlimbn(w, 0);
    entry.hi = mpz_getlimbn(w, 1);
  }
  mpz_clears(p, w, nullptr);
  return table;
}

const Pow5Table& pow5_table() {
  static const Pow5Table table = make_pow5_table();
  return table;
}

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t v = 1;
  for (auto& x : t) {
    x = v;
    v *= 10;
  }
  return t;
}();

// Whether m * 2^e2 * 10^q is an integer (m < 2^55).
bool is_integer(std::uint64_t m, int e2, int q) {
  if (e2 + q + std::countr_zero(m) < 0) return false;
  if (q >= 0) return true;
  // 5^24 > 2^55 > m.
  if (-q > 23) return false;
  std::uint64_t p5 = 1;
  for (int i = 0; i < -q; ++i) p5 *= 5;
  return m % p5 == 0;
}

// A product m * T of a multiplier below 2^55 and a table entry, as three
// 64-bit words, low word first.
struct Product {
  std::uint64_t w0, w1, w2;
};

Product multiply(std::uint64_t m, const Pow5& t) {
  const u128 p0 = static_cast<u128>(m) * t.lo;
  const u128 p1 = static_cast<u128>(m) * t.hi;
  const u128 mid = (p0 >> 64) + static_cast<std::uint64_t>(p1);
  return {static_cast<std::uint64_t>(p0), static_cast<std::uint64_t>(mid),
          static_cast<std::uint64_t>(p1 >> 64) + static_cast<std::uint64_t>(mid >> 64)};
}

// p + T and p - T: the products of the neighbouring multipliers.
Product plus_entry(const Product& p, const Pow5& t) {
  const u128 low = (static_cast<u128>(p.w1) << 64) | p.w0;
  const u128 entry = (static_cast<u128>(t.hi) << 64) | t.lo;
  const u128 sum = low + entry;
  return {static_cast<std::uint64_t>(sum), static_cast<std::uint64_t>(sum >> 64),
          p.w2 + (sum < entry ? 1 : 0)};
}

Product minus_entry(const Product& p, const Pow5& t) {
  const u128 low = (static_cast<u128>(p.w1) << 64) | p.w0;
  const u128 entry = (static_cast<u128>(t.hi) << 64) | t.lo;
  const u128 difference = low - entry;
  return {static_cast<std::uint64_t>(difference), static_cast<std::uint64_t>(difference >> 64),
          p.w2 - (low < entry ? 1 : 0)};
}

// floor(m * 2^e2 * 10^q) from y = m * T, with 64 <= shift < 128; false
// where the product cannot settle it.
[[gnu::always_inline]] inline bool scaled_floor(const Product& y, std::uint64_t m, bool exact_entry,
                                                int shift, bool integer, std::uint64_t& out) {
  // The value is y / 2^shift: its floor is y.w2:y.w1 shifted right by s1,
  // its fraction (y.w1 mod 2^s1):y.w0 over 2^shift.
  const int s1 = shift - 64;
  if ((y.w2 >> s1) != 0) return false;
  const std::uint64_t f = s1 == 0 ? y.w1 : (y.w1 >> s1) | (y.w2 << (64 - s1));
  const std::uint64_t low_mask = (std::uint64_t{1} << s1) - 1;
  const std::uint64_t fraction_high = y.w1 & low_mask;
  if (exact_entry) {
    if (integer != (fraction_high == 0 && y.w0 == 0)) return false;
    out = f;
    return true;
  }
  // The truncated power puts the value strictly between y and y + m (over
  // 2^shift): above f, and below f + 1 unless y + m passes (f + 1) * 2^shift,
  // which takes a fraction of all ones above the low word, a carry out of it
  // and something left in it.
  const std::uint64_t low_sum = y.w0 + m;
  const bool crosses = fraction_high == low_mask && low_sum < m && low_sum != 0;
  if (integer != crosses) return false;
  out = integer ? f + 1 : f;
  return true;
}

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    t[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

// The n lowest decimal digits of v into dst[0..n), two at a time, the low
// eight digits apart from the rest so that the two halves do not wait on
// each other.
void put_digits(char* dst, std::uint64_t v, int n) {
  const auto put_pairs = [](char* end, auto w, int count) {
    for (; count >= 2; count -= 2) {
      const auto pair = static_cast<std::size_t>(w % 100);
      w /= 100;
      end -= 2;
      std::memcpy(end, &kDigitPairs[2 * pair], 2);
    }
    if (count == 1) *--end = static_cast<char>('0' + w % 10);
  };
  if (n > 8) {
    put_pairs(dst + n, static_cast<std::uint32_t>(v % 100000000), 8);
    put_pairs(dst + n - 8, v / 100000000, n - 8);
    return;
  }
  put_pairs(dst + n, static_cast<std::uint32_t>(v), n);
}

// The bounds and the value with some digits removed.
struct Removal {
  std::uint64_t vp, vm, vr;
  int removed;
};

// Without branches: the lengths of the texts in a file vary from double to
// double, and a mispredicted branch costs more than the divisions, which
// are multiplications.
template <int kCount>
void remove_digits(Removal& r) {
  constexpr std::uint64_t kDivisor = kPow10[kCount];
  const std::uint64_t vp = r.vp / kDivisor;
  const std::uint64_t vm = r.vm / kDivisor;
  const bool take = vp > vm;
  r.vp = take ? vp : r.vp;
  r.vm = take ? vm : r.vm;
  r.vr = take ? r.vr / kDivisor : r.vr;
  r.removed += take ? kCount : 0;
}

bool fast_digits(double x, RawDigits& out) {
  const Split sp = split(x);
  const bool significand_is_pow2 = sp.f == kHidden;
  if (significand_is_pow2 && sp.e >= 0) return false;

  const std::uint64_t mv = 4 * sp.f;
  const std::uint64_t mp = mv + 2;
  const std::uint64_t mm = (significand_is_pow2 && sp.e > -1074) ? mv - 1 : mv - 2;
  const int e2 = sp.e - 2;

  // x <= hi <= 2^(b+1), so the smallest k with hi <= 10^k is K or K + 1.
  const int estimate = number_text_internal::floor_log10_pow2(sp.b) + (sp.b != 0 ? 1 : 0);
  const int q = 18 - estimate;
  if (q < kMinQ || q > kMaxQ) return false;
  const Pow5& t = pow5_table()[static_cast<std::size_t>(q - kMinQ)];
  const int shift = t.beta - e2 - q;
  if (shift < 64 || shift >= 128) return false;

  std::uint64_t lower = 0;
  std::uint64_t value = 0;
  std::uint64_t upper = 0;
  const Product yv = multiply(mv, t);
  const Product ym1 = minus_entry(yv, t);
  const Product ym = mm == mv - 1 ? ym1 : minus_entry(ym1, t);
  const Product yp = plus_entry(plus_entry(yv, t), t);
  if (!scaled_floor(ym, mm, t.exact, shift, is_integer(mm, e2, q), lower)) return false;
  if (!scaled_floor(yv, mv, t.exact, shift, is_integer(mv, e2, q), value)) return false;
  const bool upper_exact = is_integer(mp, e2, q);
  if (!scaled_floor(yp, mp, t.exact, shift, upper_exact, upper)) return false;
  // The largest integer strictly below hi * 10^q.
  if (upper_exact) --upper;

  if (upper < kPow10[17] || upper >= kPow10[19]) return false;
  const int width = upper >= kPow10[18] ? 19 : 18;
  const int k_true = width - q;

  // Remove digits while a candidate remains: candidates exist after p
  // removed digits exactly when floor(upper / 10^p) > floor(lower / 10^p),
  // which holds for every p up to the largest, so that one is found by
  // trying 16, 8, 4, 2 and 1 more digits in turn.
  Removal r{upper, lower, value, 0};
  remove_digits<16>(r);
  remove_digits<8>(r);
  remove_digits<4>(r);
  remove_digits<2>(r);
  remove_digits<1>(r);
  if (r.removed == 0) return false;
  const std::uint64_t vp = r.vp;
  const std::uint64_t vm = r.vm;
  const std::uint64_t vr = r.vr;
  const int removed = r.removed;

  const bool truncation_fits = vr > vm;
  const bool next_fits = vr + 1 <= vp;
  if (!truncation_fits && !next_fits) return false;
  std::uint64_t chosen = vr;
  if (truncation_fits && next_fits) {
    // The nearer one: the removed digits of the value against half a unit
    // of the last kept place, which is where the last removed digit is 5.
    const std::uint64_t removed_part = value - vr * kPow10[static_cast<std::size_t>(removed)];
    if (removed_part >= 5 * kPow10[static_cast<std::size_t>(removed - 1)]) chosen = vr + 1;
  } else if (next_fits) {
    chosen = vr + 1;
  }
  const int n = width - removed;
  if (chosen >= kPow10[static_cast<std::size_t>(n)]) return false;
  if (n > 1 && chosen < kPow10[static_cast<std::size_t>(n - 1)]) return false;

  const int ks = k_start(sp.b);
  if (ks > k_true + 1) return false;
  int pos = 0;
  if (ks == k_true + 1) out.d()[pos++] = '0';
  put_digits(out.d() + pos, chosen, n);
  out.n = pos + n;
  out.k = ks > k_true ? ks : k_true;
  return true;
}

void raw_digits(double x, RawDigits& out) {
  if (fast_digits(x, out)) return;
  exact_digits(x, out);
}

// ---------------------------------------------------------------------------
// Formatting.  A double's text never exceeds 26 characters, which the
// buffer of RawDigits holds with room to spare.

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

namespace number_text_internal {

Digits digit_rule_exact(double x) {
  RawDigits raw;
  exact_digits(x, raw);
  return Digits{std::string(raw.d(), static_cast<std::size_t>(raw.n)), raw.k};
}

std::optional<Digits> digit_rule_fast(double x) {
  RawDigits raw;
  if (!fast_digits(x, raw)) return std::nullopt;
  return Digits{std::string(raw.d(), static_cast<std::size_t>(raw.n)), raw.k};
}

int floor_log10_pow2(int b) {
  assert(b >= -1074 && b <= 1023 && "a binade of the doubles");
  // 78913 / 2^18 is log10(2) to within 3e-8; the shift rounds toward minus
  // infinity.  The tests check every binade against exact integers.
  return (b * 78913) >> 18;
}

}  // namespace number_text_internal

Digits digit_rule(double x) {
  RawDigits raw;
  raw_digits(x, raw);
  return Digits{std::string(raw.d(), static_cast<std::size_t>(raw.n)), raw.k};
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
