/*
 * Computes the digits and exponent of the digit rule for a finite x > 0 on exact integers. Step 2
 * sets r, s, m+ and m- by one of four cases, step 3 raises k from its start value, step 4 scales
 * by 10^|k|, and step 5 emits digits until low or high stops it. The GMP integers are per thread
 * and reused by every call on that thread.
 */
#include "persistence/number_text_exact.hpp"

#include <gmp.h>

#include <cassert>

// The exact path: the steps of the digit rule as number_text.hpp writes them
// out, on GMP integers that live as long as the thread and keep their limbs
// between calls.

namespace raz::number_text_internal {
namespace {

// Seven integers set up once and cleared once. Copying is deleted because each mpz_t owns its
// limbs, so a copy would clear them twice.
struct ExactScratch {
  mpz_t r, s, m_plus, m_minus, t, u, w;
  ExactScratch() { mpz_inits(r, s, m_plus, m_minus, t, u, w, nullptr); }
  ~ExactScratch() { mpz_clears(r, s, m_plus, m_minus, t, u, w, nullptr); }
  ExactScratch(const ExactScratch&) = delete;
  ExactScratch& operator=(const ExactScratch&) = delete;
};

}  // namespace

void exact_digits(double x, RawDigits& out) {
  // Created on a thread's first call; its limbs stay allocated between later calls on that thread.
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
  // For k < 0 the loop divides u by 10 as k rises: k = -3 gives u = 1000, and after ++k u = 100,
  // keeping u = 10^|k|.
  mpz_ui_pow_ui(z.u, 10, static_cast<unsigned long>(k >= 0 ? k : -k));
  for (;;) {
    mpz_add(z.t, z.r, z.m_plus);
    if (k >= 0) {
      mpz_mul(z.w, z.u, z.s);
      if (mpz_cmp(z.t, z.w) <= 0) break;
      mpz_mul_ui(z.u, z.u, 10);
    } else {
      // Here t becomes (r + m+) * 10^-k, which is compared with s.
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
    // The quotient d lands in u, which step 4 no longer needs, and the remainder replaces r.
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
      // Compares 2r with s, so an exact tie, 2r == s, takes d + 1.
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

Digits digit_rule_exact(double x) {
  RawDigits raw;
  exact_digits(x, raw);
  return to_digits(raw);
}

}  // namespace raz::number_text_internal
