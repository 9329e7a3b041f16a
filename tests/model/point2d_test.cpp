// The vector operations, run on both implementations (Point2D and the pixel
// pair) with the same tables: the results must be the exact doubles, sign of
// zero included.
#include "model/point2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace raz {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Builds and reads a vector of either implementation.
template <class V>
V vec(double x, double y) {
  return V{x, y};
}
double x_of(Point2D v) { return v.p_x; }
double y_of(Point2D v) { return v.p_y; }
double x_of(const Pair& v) { return v.first; }
double y_of(const Pair& v) { return v.second; }

// Equal as doubles and of the same sign (so 0.0 and -0.0 differ).
void expect_exact(double got, double want) {
  EXPECT_EQ(got, want);
  EXPECT_EQ(std::signbit(got), std::signbit(want));
}

template <class V>
void expect_vec(const V& got, double x, double y) {
  expect_exact(x_of(got), x);
  expect_exact(y_of(got), y);
}

template <class V>
class VectorOps : public ::testing::Test {};
using Implementations = ::testing::Types<Point2D, Pair>;
TYPED_TEST_SUITE(VectorOps, Implementations);

TYPED_TEST(VectorOps, AddsComponentwise) {
  using V = TypeParam;
  struct Case {
    const char* name;
    double ax, ay, bx, by, x, y;
  } cases[] = {
      {"small integers", 1.0, 2.0, 3.0, -5.0, 4.0, -3.0},
      {"0.1 + 0.2 rounds up", 0.1, 0.5, 0.2, 0.25, 0.30000000000000004, 0.75},
      {"overflow to infinities", 1e308, -1e308, 1e308, -1e308, inf, -inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_vec(vec<V>(c.ax, c.ay) + vec<V>(c.bx, c.by), c.x, c.y);
  }
}

TYPED_TEST(VectorOps, SubtractsSecondFromFirst) {
  using V = TypeParam;
  struct Case {
    const char* name;
    double ax, ay, bx, by, x, y;
  } cases[] = {
      {"second subtracted from first", 1.0, 1.0, 0.25, 2.0, 0.75, -1.0},
      {"order reversed", 0.25, 2.0, 1.0, 1.0, -0.75, 1.0},
      {"0.2 - 0.25 in doubles", 0.5, 0.2, 0.5, 0.25, 0.0, -0.04999999999999999},
      // x + (-x) is +0.0, whichever the sign of x.
      {"equal vectors give +0", -3.0, 3.0, -3.0, 3.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_vec(vec<V>(c.ax, c.ay) - vec<V>(c.bx, c.by), c.x, c.y);
  }
}

TYPED_TEST(VectorOps, ScalesWithTheScalarFirst) {
  using V = TypeParam;
  expect_vec(2.0 * vec<V>(1.0, -3.0), 2.0, -6.0);
  expect_vec(0.2 * vec<V>(3.0, 4.0), 0.6000000000000001, 0.8);
  expect_vec(-1.0 * vec<V>(0.0, 5.0), -0.0, -5.0);
}

TYPED_TEST(VectorOps, NegatesEachComponent) {
  using V = TypeParam;
  expect_vec(v_neg(vec<V>(1.5, -2.0)), -1.5, 2.0);
  expect_vec(v_neg(vec<V>(0.0, 0.0)), -0.0, -0.0);
}

TYPED_TEST(VectorOps, LengthSquaresWithoutScaling) {
  using V = TypeParam;
  struct Case {
    const char* name;
    double x, y, length;
  } cases[] = {
      {"3-4-5", 3.0, 4.0, 5.0},
      {"negative components", -3.0, -4.0, 5.0},
      {"zero vector", 0.0, 0.0, 0.0},
      // The squares overflow or underflow: no hypot-style rescue.
      {"squares overflow", 1e200, 1e200, inf},
      {"squares underflow", 1e-200, 1e-200, 0.0},
      {"one square overflows", 1e200, 0.0, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_exact(v_length(vec<V>(c.x, c.y)), c.length);
  }
}

// The C library's pow, called through a pointer the compiler cannot see
// through, so that no pow(x, 2.0) here becomes x * x.
double library_pow(double x, double y) {
  double (*volatile pow_of)(double, double) = std::pow;
  return pow_of(x, y);
}

TYPED_TEST(VectorOps, LengthSquaresWithTheLibraryPowNotAProduct) {
  using V = TypeParam;
  // pow(x, 2.0) is one unit in the last place above x * x for this x, and
  // the difference survives in the length of (x, 1).
  constexpr double x = -0x1.05460fba30fecp+0;
  const double want = std::sqrt(library_pow(x, 2.0) + library_pow(1.0, 2.0));
  volatile double x_again = x;
  const double product = x_again * x_again;
  ASSERT_NE(want, std::sqrt(product + 1.0)) << "this x no longer tells pow from x * x here";
  expect_exact(v_length(vec<V>(x, 1.0)), want);
  expect_exact(v_length(vec<V>(1.0, x)), want);
}

TYPED_TEST(VectorOps, DistanceIsLengthOfDifference) {
  using V = TypeParam;
  struct Case {
    const char* name;
    double ax, ay, bx, by, dist;
  } cases[] = {
      {"0.2 to 0.25", 0.5, 0.2, 0.5, 0.25, 0.04999999999999999},
      {"0.25 to 0.2", 0.5, 0.25, 0.5, 0.2, 0.04999999999999999},
      {"origin to (3, 4)", 0.0, 0.0, 3.0, 4.0, 5.0},
      {"same point", 1.0, 1.0, 1.0, 1.0, 0.0},
      {"difference overflows", 1e200, 0.0, -1e200, 0.0, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_exact(v_dist(vec<V>(c.ax, c.ay), vec<V>(c.bx, c.by)), c.dist);
  }
}

TYPED_TEST(VectorOps, UnitMultipliesByReciprocalOfLength) {
  using V = TypeParam;
  struct Case {
    const char* name;
    double x, y, ux, uy;
  } cases[] = {
      // 0.2 * 3 rounds up; 3 / 5 would give 0.6.
      {"(3, 4)", 3.0, 4.0, 0.6000000000000001, 0.8},
      {"on an axis", 0.0, -2.0, 0.0, -1.0},
      // The length overflows, its reciprocal is 0.
      {"huge vector", 1e200, 1e200, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_vec(v_unit(vec<V>(c.x, c.y)), c.ux, c.uy);
  }
}

TYPED_TEST(VectorOps, UnitOfZeroIsNaN) {
  using V = TypeParam;
  V u = v_unit(vec<V>(0.0, 0.0));
  EXPECT_TRUE(std::isnan(x_of(u)));
  EXPECT_TRUE(std::isnan(y_of(u)));
}

TEST(Point2D, ZeroIsPositiveZeroBoth) { expect_vec(v_zero(), 0.0, 0.0); }

}  // namespace
}  // namespace raz
