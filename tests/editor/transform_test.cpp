// The model-to-pixel transform and the hit test, on sizes given directly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "editor/screen.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

// A quiet NaN is used as a coordinate of a click or of a neuron in the NaN cases below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A network of neurons under the given keys, without synapses.
NeuralNet net_of(std::vector<std::pair<std::int32_t, Point2D>> neurons) {
  std::vector<std::pair<std::int32_t, Neuron>> items;
  std::int32_t next = 0;
  for (auto [key, at] : neurons) {
    items.emplace_back(key, mkNeuron({}, at));
    next = std::max(next, key + 1);
  }
  NeuralNet net;
  net.nn_map = NeuronMap<Neuron>::from_list(std::move(items));
  net.free_ind = next;
  return net;
}

// A 30-pixel margin on each side leaves 500 pixels for the unit square, so 0.5 maps to 30 + 250 =
// 280 and 0.2 maps to 30 + 100 = 130. The hit radius is 25 pixels of that width, 25/500 = 0.05.
TEST(Transform, FiguresOnA560By560Area) {
  const AreaTrans t = area_trans_of_size(560, 560);
  EXPECT_EQ(t.toScreen({0.5, 0.2}), (Pair{280.0, 130.0}));
  const Point2D p = t.fromScreen(280, 130);
  EXPECT_EQ(p.p_x, 0.5);
  EXPECT_EQ(p.p_y, 0.2);
  EXPECT_DOUBLE_EQ(hit_radius(t), 0.05);
}

TEST(Transform, UnitSquareCornersSitOnTheMargin) {
  // The sizes include 61 x 61, where only one pixel lies between the margins, and 1000 x 90, where
  // the two axes differ widely.
  const std::pair<int, int> sizes[] = {{560, 560}, {760, 460}, {61, 61}, {1000, 90}};
  for (auto [w, h] : sizes) {
    SCOPED_TRACE(IntText(w) + " x " + IntText(h));
    const AreaTrans t = area_trans_of_size(w, h);
    EXPECT_EQ(t.toScreen({0.0, 0.0}), (Pair{30.0, 30.0}));
    EXPECT_EQ(t.toScreen({1.0, 1.0}), (Pair{w - 30.0, h - 30.0}));
    const Point2D origin = t.fromScreen(30, 30);
    EXPECT_EQ(origin.p_x, 0.0);
    EXPECT_EQ(origin.p_y, 0.0);
    const Point2D far = t.fromScreen(w - 30, h - 30);
    EXPECT_EQ(far.p_x, 1.0);
    EXPECT_EQ(far.p_y, 1.0);
  }
}

TEST(Transform, AxesScaleOnTheirOwn) {
  // At 760 x 460 the spans are 700 and 400 pixels, so 0.5 maps to 30 + 350 = 380 and 30 + 200 =
  // 230. The radius is 25/700 whatever the height.
  const AreaTrans t = area_trans_of_size(760, 460);
  EXPECT_EQ(t.toScreen({0.5, 0.5}), (Pair{380.0, 230.0}));
  EXPECT_DOUBLE_EQ(hit_radius(t), 25.0 / 700.0);
  // The hit radius follows the width only.
  EXPECT_DOUBLE_EQ(hit_radius(area_trans_of_size(760, 2000)), 25.0 / 700.0);
}

TEST(Transform, MarginsAndBeyondGiveCoordinatesOutsideTheUnitSquare) {
  const AreaTrans t = area_trans_of_size(560, 560);
  // Screen to model is (pixel - 30)/500: a pixel of 10 gives -20/500, 0 gives -30/500, and 545 and
  // 700 give 515/500 and 670/500.
  const Point2D left_top = t.fromScreen(10, 0);
  EXPECT_DOUBLE_EQ(left_top.p_x, -20.0 / 500.0);
  EXPECT_DOUBLE_EQ(left_top.p_y, -30.0 / 500.0);
  const Point2D right_bottom = t.fromScreen(545, 700);
  EXPECT_DOUBLE_EQ(right_bottom.p_x, 515.0 / 500.0);
  EXPECT_DOUBLE_EQ(right_bottom.p_y, 670.0 / 500.0);
  // Points outside the square are drawn where they are, unclamped.
  EXPECT_EQ(t.toScreen({-0.1, 1.5}), (Pair{-20.0, 780.0}));
}

// A side of 60 pixels or less leaves no span between the margins, so both sides must exceed 60;
// zero and negative sizes are also unusable.
TEST(Transform, UsableOnlyAboveSixtyPixelsBothWays) {
  struct Case {
    int w, h;
    bool usable;
  } cases[] = {{61, 61, true}, {60, 500, false}, {500, 60, false},
               {0, 0, false},  {-5, 400, false}, {560, 560, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(IntText(c.w) + " x " + IntText(c.h));
    EXPECT_EQ(area_trans_of_size(c.w, c.h).usable(), c.usable);
  }
}

TEST(HitTest, Reach24PixelsSidewaysButNot15DownOnA760By460Area) {
  const AreaTrans t = area_trans_of_size(760, 460);
  // The radius is one model distance used on both axes. It is 25 pixels sideways but 25/700 × 400
  // ≈ 14.3 pixels up and down, so 24 pixels sideways and 14 down are hits, while 26 sideways and
  // 15 up or down are not.
  const double r = hit_radius(t);
  // A neuron whose centre is a whole pixel, (400, 230).
  const NeuralNet net = net_of({{0, t.fromScreen(400, 230)}});
  struct Case {
    int x, y;
    bool hit;
  } cases[] = {
      {424, 230, true},  {376, 230, true},  {426, 230, false},
      {400, 244, true},  // 14 pixels: the vertical reach is about 14.3
      {400, 245, false}, {400, 215, false}, {400, 230, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("(" + IntText(c.x) + ", " + IntText(c.y) + ")");
    const std::optional<std::int32_t> got = lookup_neuro(net, t.fromScreen(c.x, c.y), r);
    EXPECT_EQ(got, c.hit ? std::optional<std::int32_t>(0) : std::nullopt);
  }
}

TEST(HitTest, NearestNeuronWinsAndTiesGoToTheLowerKey) {
  const NeuralNet net = net_of({{9, {0.40, 0.5}}, {4, {0.60, 0.5}}, {7, {0.52, 0.5}}});
  // From 0.55 the distances are 0.03 to key 7, 0.05 to key 4 and 0.15 to key 9, so 7 wins within
  // radius 0.1.
  EXPECT_EQ(lookup_neuro(net, {0.55, 0.5}, 0.1), 7) << "nearest, not lowest";
  const NeuralNet tie = net_of({{9, {0.25, 0.5}}, {4, {0.75, 0.5}}, {7, {0.5, 0.9}}});
  // Keys 9 and 4 are both 0.25 away, and key 7 is 0.4 away, outside radius 0.3; the tie goes to
  // the lower key, 4.
  EXPECT_EQ(lookup_neuro(tie, {0.5, 0.5}, 0.3), 4);
  const NeuralNet same_place = net_of({{3, {0.5, 0.5}}, {-2, {0.5, 0.5}}, {8, {0.5, 0.5}}});
  EXPECT_EQ(lookup_neuro(same_place, {0.5, 0.5}, 0.05), -2);
}

TEST(HitTest, DistanceEqualToTheRadiusIsNoHit) {
  const NeuralNet net = net_of({{0, {0.0, 0.0}}});
  // A distance equal to the radius misses, and the next double above 0.5 hits, so the comparison
  // is strict.
  EXPECT_EQ(lookup_neuro(net, {0.5, 0.0}, 0.5), std::nullopt);
  EXPECT_EQ(lookup_neuro(net, {0.5, 0.0}, std::nextafter(0.5, 1.0)), 0);
}

TEST(HitTest, FarClickAndEmptyNetworkGiveNoHit) {
  const NeuralNet net = net_of({{0, {0.5, 0.2}}, {1, {0.1, 0.1}}});
  EXPECT_EQ(lookup_neuro(net, {0.9, 0.9}, 0.05), std::nullopt);
  EXPECT_EQ(lookup_neuro(emptyNet(), {0.5, 0.2}, 0.05), std::nullopt);
  // Even an infinite radius finds nothing in an empty network.
  EXPECT_EQ(lookup_neuro(emptyNet(), {0.5, 0.2}, std::numeric_limits<double>::infinity()),
            std::nullopt);
}

// A not-a-number distance never hits, and in the walk it counts as farther
// than the best so far, so a later neuron always replaces it and it always
// replaces the best before it.
TEST(HitTest, NotANumberDistances) {
  struct Case {
    const char* what;
    NeuralNet net;
    Point2D click;
    std::optional<std::int32_t> hit;
  } cases[] = {
      {"click at NaN", net_of({{0, {0.5, 0.5}}}), {kNaN, 0.5}, std::nullopt},
      {"neuron at NaN alone", net_of({{0, {kNaN, kNaN}}}), {0.5, 0.5}, std::nullopt},
      {"NaN neuron first, a near one after",
       net_of({{0, {kNaN, 0.5}}, {1, {0.5, 0.5}}}),
       {0.5, 0.5},
       1},
      {"near neuron first, a NaN one after",
       net_of({{0, {0.5, 0.5}}, {1, {0.5, kNaN}}}),
       {0.5, 0.5},
       std::nullopt},
      {"NaN in the middle, a near one last",
       net_of({{0, {0.5, 0.5}}, {1, {kNaN, 0.5}}, {2, {0.51, 0.5}}}),
       {0.5, 0.5},
       2},
  };
  // In the fourth case the NaN neuron replaces key 0 at distance 0, and it cannot hit, so the
  // result is no hit. In the fifth case it replaces key 0 and is then replaced by key 2 at 0.01,
  // so 2 is returned even though 0 was nearer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lookup_neuro(c.net, c.click, 0.05), c.hit);
  }
}

}  // namespace
}  // namespace raz
