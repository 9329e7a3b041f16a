#include "persistence/number_text_fast.hpp"

#include <gmp.h>

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

static_assert(GMP_LIMB_BITS == 64, "the power table is read from 64-bit limbs");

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

namespace raz::number_text_internal {
namespace {

// __extension__ keeps -Wpedantic quiet about the GCC type.
__extension__ typedef unsigned __int128 u128;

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

}  // namespace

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

std::optional<Digits> digit_rule_fast(double x) {
  RawDigits raw;
  if (!fast_digits(x, raw)) return std::nullopt;
  return to_digits(raw);
}

int floor_log10_pow2(int b) {
  assert(b >= -1074 && b <= 1023 && "a binade of the doubles");
  // 78913 / 2^18 is log10(2) to within 3e-8; the shift rounds toward minus
  // infinity.  The tests check every binade against exact integers.
  return (b * 78913) >> 18;
}

}  // namespace raz::number_text_internal
