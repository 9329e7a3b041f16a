// Points and the two-dimensional vector operations.
//
// Two implementations of the same eight operations: one for Point2D (model
// space) and one for a plain pair of doubles (pixel arithmetic).  Each has its
// own definitions; they give bit-identical results but are kept apart on
// purpose, so that neither can drift into the other.  All arithmetic is plain
// IEEE 754: no guards, no scaling (a length whose square overflows is
// infinite), and the unit of the zero vector is (NaN, NaN).
//
// A length is sqrt(pow(x, 2.0) + pow(y, 2.0)) with the C library's pow, which
// for some x differs from x * x in the last bit.  The two v_length live in
// point2d.cpp, which is compiled so that the compiler keeps the call rather
// than turning pow(x, 2.0) into x * x.
#pragma once

#include <utility>

namespace raz {

struct Point2D {
  double p_x;
  double p_y;
};

// A pixel point or pixel vector: (x, y).
using Pair = std::pair<double, double>;

// ---- Point2D ----

inline Point2D operator+(Point2D a, Point2D b) { return {a.p_x + b.p_x, a.p_y + b.p_y}; }
double v_length(Point2D v);
// The scalar comes first.
inline Point2D operator*(double k, Point2D v) { return {k * v.p_x, k * v.p_y}; }
inline Point2D v_zero() { return {0.0, 0.0}; }
inline Point2D v_neg(Point2D v) { return {-v.p_x, -v.p_y}; }
inline Point2D operator-(Point2D a, Point2D b) { return {a.p_x + (-b.p_x), a.p_y + (-b.p_y)}; }
inline double v_dist(Point2D a, Point2D b) { return v_length(a - b); }
// The reciprocal of the length multiplies each component: unit (3, 4) is
// (0.6000000000000001, 0.8), not (0.6, 0.8).
inline Point2D v_unit(Point2D v) { return (1.0 / v_length(v)) * v; }

// ---- pair of doubles (no zero vector) ----

inline Pair operator+(Pair a, Pair b) { return {a.first + b.first, a.second + b.second}; }
double v_length(Pair v);
inline Pair operator*(double k, Pair v) { return {k * v.first, k * v.second}; }
inline Pair v_neg(Pair v) { return {-1.0 * v.first, -1.0 * v.second}; }
inline Pair operator-(Pair a, Pair b) { return a + v_neg(b); }
inline double v_dist(Pair a, Pair b) { return v_length(a - b); }
inline Pair v_unit(Pair v) { return (1.0 / v_length(v)) * v; }

}  // namespace raz
