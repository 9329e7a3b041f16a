// The network picture drawn in bands against the same picture drawn in one
// piece, every byte compared, and the rows each element may change.
#include "drawing/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_support.hpp"

namespace raz {
namespace {

using test::Image;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Font options unlike an image surface's own, as a window's may be.
FontOptionsPtr window_like_options() {
  FontOptionsPtr o(cairo_font_options_create());
  cairo_font_options_set_hint_style(o.get(), CAIRO_HINT_STYLE_FULL);
  cairo_font_options_set_antialias(o.get(), CAIRO_ANTIALIAS_GRAY);
  return o;
}

Pair unit(Pair v) { return (1.0 / v_length(v)) * v; }

// What the editor draws for neurons at these pixel places, each with
// synapses to the given targets: fans, then fired fans, rings, discs and
// labels, with the same geometry (a trunk from the rim to the centroid,
// branches from it to the targets' rims, an end dot on each).
struct Net {
  std::vector<Pair> places;
  std::vector<std::vector<int>> targets;
  std::vector<int> fired;
  int selected = -1;
  int link_source = -1;
};

void add_fan(Scene& scene, const Net& net, int n, Color colour) {
  if (net.targets[n].empty()) return;
  Pair sum = net.places[n];
  for (int t : net.targets[n]) sum = sum + net.places[t];
  const Pair P = net.places[n];
  const Pair C = (1.0 / static_cast<double>(net.targets[n].size() + 1)) * sum;
  std::optional<Pair> trunk;
  if (v_length(C - P) != 0.0) trunk = P + (25.0 * unit(C - P));
  std::vector<FanBranch> branches;
  int k = 0;
  for (int t : net.targets[n]) {
    const Pair v = net.places[t] - C;
    FanBranch b{v_length(v) != 0.0, C, 2.0 * ((n + k) % 8 + 0.5), ++k % 3 == 0};
    if (b.has_line) b.end = C + ((v_length(v) - 25.0) * unit(v));
    branches.push_back(b);
  }
  scene.add_fan(colour, trunk, C, branches);
}

void add_net(Scene& scene, const Net& net) {
  const int n = static_cast<int>(net.places.size());
  for (int k = 0; k < n; ++k) add_fan(scene, net, k, fan_color);
  for (int k : net.fired) add_fan(scene, net, k, fired_color);
  if (net.selected >= 0) scene.add_disc(selection_color, 55.0, net.places[net.selected]);
  if (net.link_source >= 0) scene.add_disc(link_source_color, 55.0, net.places[net.link_source]);
  for (int k = 0; k < n; ++k) {
    const double e = (k % 41) / 40.0 * 1.5 - 0.25;  // components beyond [0, 1] too
    scene.add_disc({e, (k % 13) / 10.0, 1.0 - e, 0.8}, 50.0, net.places[k]);
  }
  for (int k = 0; k < n; ++k) scene.add_label(net.places[k], std::to_string(k));
}

// n neurons at random places in the area less its margin, moved down by
// shift, each with the given number of synapses to random neurons, every
// 20th fired.
Net random_net(int n, int synapses, int width, int height, unsigned seed, double shift = 0.0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> x(30.0, width - 30.0);
  std::uniform_real_distribution<double> y(30.0 + shift, height - 30.0 + shift);
  std::uniform_int_distribution<int> pick(0, n - 1);
  Net net;
  for (int k = 0; k < n; ++k) {
    net.places.push_back({x(gen), y(gen)});
    net.targets.emplace_back();
    for (int s = 0; s < synapses; ++s) net.targets.back().push_back(pick(gen));
    if (k % 20 == 0) net.fired.push_back(k);
  }
  net.selected = 0;
  net.link_source = 1;
  return net;
}

// Shapes with their centres, ends and labels' baselines on the rows where
// the bands of an area of this height meet, and just beside them.
void add_on_band_edges(Scene& scene, int width, int height, unsigned bands) {
  const double offsets[] = {-12.5, -6.0, -1.5, -0.5, -0.25, 0.0, 0.25, 0.5, 1.0, 3.7, 8.0, 12.0};
  int k = 0;
  for (unsigned b = 1; b < bands; ++b) {
    const double edge = static_cast<double>(std::int64_t{b} * height / bands);
    for (double d : offsets) {
      const double x = 20.0 + (k * 37) % (width - 40);
      const Pair at{x + 0.3, edge + d};
      switch (k++ % 4) {
        case 0:
          scene.add_disc(link_source_color, 55.0, at);
          break;
        case 1:
          scene.add_disc({0.2, 0.4, 0.9, 0.8}, 1.0 + (k % 9), at);
          break;
        case 2:
          scene.add_fan(
              fired_color, Pair{at.first - 30.0, at.second - 40.0}, at,
              std::vector<FanBranch>{{true, {at.first + 40.0, at.second + 35.0}, 9.0, true},
                                     {false, at, 15.0, false}});
          break;
        default:
          scene.add_label(at, std::to_string(100 + k));
          break;
      }
      scene.add_label({at.first + 10.0, edge + d}, std::to_string(k));
    }
  }
}

// Elements whose numbers cairo cannot be trusted to band: not finite, or
// far beyond any image, and widths of the same kinds; among ordinary ones.
void add_odd_numbers(Scene& scene, int width, int height) {
  const double odd[] = {kNaN, kInf, -kInf, 1.0e7, -1.0e7, 1.0e30};
  for (double v : odd) {
    const Pair mid{width / 2.0, height / 2.0};
    scene.add_disc({0.9, 0.1, 0.1, 0.5}, 20.0, {mid.first, v});
    scene.add_disc({0.1, 0.9, 0.1, 0.5}, 20.0, {v, mid.second});
    scene.add_disc({0.1, 0.1, 0.9, 0.5}, v, mid);
    scene.add_fan(fan_color, Pair{10.0, v}, mid,
                  std::vector<FanBranch>{{true, {width - 10.0, height - 10.0}, v, false}});
    scene.add_label({mid.first, v}, "42");
    scene.add_disc({0.5, 0.5, 0.0, 0.7}, 30.0, {mid.first + 40.0, mid.second - 30.0});
  }
  scene.add_disc({0.3, 0.3, 0.3, 0.9}, -4.0, {20.0, 20.0});
  scene.add_disc({0.3, 0.6, 0.3, 0.4}, 1.0e6, {20.0, 20.0});
}

struct SceneCase {
  const char* what;
  int width;
  int height;
  unsigned bands;
  std::function<void(Scene&)> build;
};

std::vector<SceneCase> scene_cases() {
  return {
      {"the dense picture of 1,000 neurons with 10 synapses each", 600, 600, 8,
       [](Scene& s) { add_net(s, random_net(1000, 10, 600, 600, 7)); }},
      {"shapes, rings and labels on the band edges", 600, 600, 8,
       [](Scene& s) { add_on_band_edges(s, 600, 600, 8); }},
      {"fired fans drawn over fans, several times", 300, 300, 8,
       [](Scene& s) {
         Net net = random_net(30, 4, 300, 300, 3);
         for (int k = 0; k < 30; k += 2) net.fired.push_back(k);
         net.fired.push_back(4);
         add_net(s, net);
       }},
      {"one row in each band", 600, 8, 8,
       [](Scene& s) {
         add_net(s, random_net(60, 5, 600, 8 + 120, 11, -60.0));
         add_on_band_edges(s, 600, 8, 8);
       }},
      {"more bands than rows", 600, 5, 8,
       [](Scene& s) { add_net(s, random_net(60, 5, 600, 5 + 120, 12, -60.0)); }},
      {"an area that is not a multiple of the band count", 601, 599, 8,
       [](Scene& s) {
         add_net(s, random_net(300, 6, 601, 599, 5));
         add_on_band_edges(s, 601, 599, 8);
       }},
      {"seven bands", 433, 517, 7,
       [](Scene& s) {
         add_net(s, random_net(200, 3, 433, 517, 9));
         add_on_band_edges(s, 433, 517, 7);
       }},
      {"numbers that cannot be banded", 400, 400, 8,
       [](Scene& s) {
         add_net(s, random_net(40, 3, 400, 400, 4));
         add_odd_numbers(s, 400, 400);
         add_net(s, random_net(40, 3, 400, 400, 5));
       }},
  };
}

TEST(DrawScene, BandsGiveEveryByteOfThePictureInOnePiece) {
  const FontOptionsPtr options = window_like_options();
  for (const SceneCase& c : scene_cases()) {
    SCOPED_TRACE(c.what);
    for (const cairo_font_options_t* o :
         {static_cast<const cairo_font_options_t*>(nullptr),
          static_cast<const cairo_font_options_t*>(options.get())}) {
      SCOPED_TRACE(o ? "window's font options" : "no font options");
      const LabelFont font(o);
      Scene scene(o, &font);
      c.build(scene);
      ASSERT_GT(scene.size(), 0u);

      Image one_piece(c.width, c.height);
      const auto expected =
          test::draw_one_piece(one_piece.surface(), scene.size(),
                               [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); });
      ASSERT_FALSE(expected) << test::failure_text(expected);

      BandPool pool(c.bands);
      Image banded(c.width, c.height);
      EXPECT_FALSE(draw_scene(pool, banded.surface(), scene));
      EXPECT_EQ(test::differing_bytes(banded, one_piece), 0u);
      // In bands however little work the scene has.
      BandWork work = scene.band_work(c.height);
      work.worth_bands = 0.0;
      Image always_banded(c.width, c.height);
      EXPECT_FALSE(draw_in_bands(
          pool, always_banded.surface(), scene.extents(),
          [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); }, work));
      EXPECT_EQ(test::differing_bytes(always_banded, one_piece), 0u);
    }
  }
}

// The rows each element changes when drawn alone onto a clear image.
class ChangedRows {
 public:
  ChangedRows(int width, int height) : image_(width, height, 0), zero_(image_.stride(), 0) {
    clear(0, height - 1);
  }

  // First and last changed row; last < 0 when none.
  std::pair<int, int> of(const Scene& scene, std::size_t i) {
    scene.draw(ContextPtr(cairo_create(image_.surface())).get(), i);
    int first = image_.height();
    int last = -1;
    const unsigned char* d = image_.data();
    for (int y = 0; y < image_.height(); ++y) {
      if (std::memcmp(d + y * image_.stride(), zero_.data(), zero_.size()) == 0) continue;
      first = std::min(first, y);
      last = y;
    }
    if (last >= 0) clear(first, last);
    return {first, last};
  }

 private:
  void clear(int first, int last) {
    unsigned char* d = cairo_image_surface_get_data(image_.surface());
    std::memset(d + first * image_.stride(), 0, (last - first + 1) * image_.stride());
    cairo_surface_mark_dirty(image_.surface());
  }

  Image image_;
  std::vector<unsigned char> zero_;
};

TEST(SceneExtents, CoverEveryRowAnElementChanges) {
  constexpr int kSide = 600;
  // Wider than the shapes' area, whose fans reach a little beyond it: every
  // row an element changes shows.
  constexpr int kWidth = kSide + 100;
  const FontOptionsPtr options = window_like_options();
  const LabelFont font(options.get());
  Scene scene(options.get(), &font);
  Net net = random_net(120, 10, kSide, kSide, 21);
  add_net(scene, net);
  ChangedRows changed(kWidth, kSide);
  add_on_band_edges(scene, kSide, kSide, 8);
  std::size_t checked = 0;
  for (std::size_t i = 0; i < scene.size(); ++i) {
    const std::optional<RowExtent>& e = scene.extents()[i];
    ASSERT_TRUE(e) << "element " << i << " has ordinary numbers";
    const auto [first, last] = changed.of(scene, i);
    if (last < 0) continue;
    ++checked;
    EXPECT_LE(e->top, first) << "element " << i;
    EXPECT_GE(e->bottom, last) << "element " << i;
    // Conservative, not the whole area: some rows beyond the ink at most.
    if (e->top >= 0) {
      EXPECT_LE(first - e->top, 16) << "element " << i;
    }
    if (e->bottom < kSide) {
      EXPECT_LE(e->bottom - last, 16) << "element " << i;
    }
  }
  EXPECT_GT(checked, scene.size() / 2);
}

TEST(SceneExtents, NumbersBeyondCairosRangeStillGiveAnElementItsExtent) {
  // Each such element is drawn as the part of it within range, or not at
  // all: every one has rows to be banded by.
  const LabelFont font(nullptr);
  struct Case {
    const char* what;
    std::function<void(Scene&)> add;
    bool bounded;
  } cases[] = {
      {"disc",
       [](Scene& s) {
         s.add_disc(fan_color, 50.0, {10.0, 20.0});
       },
       true},
      {"disc at y NaN",
       [](Scene& s) {
         s.add_disc(fan_color, 50.0, {10.0, kNaN});
       },
       true},
      {"disc at x NaN",
       [](Scene& s) {
         s.add_disc(fan_color, 50.0, {kNaN, 20.0});
       },
       true},
      {"disc at x -1e7",
       [](Scene& s) {
         s.add_disc(fan_color, 50.0, {-1.0e7, 20.0});
       },
       true},
      {"disc at y 1e7",
       [](Scene& s) {
         s.add_disc(fan_color, 50.0, {10.0, 1.0e7});
       },
       true},
      {"disc 1e7 wide",
       [](Scene& s) {
         s.add_disc(fan_color, 1.0e7, {10.0, 20.0});
       },
       true},
      {"disc of NaN width",
       [](Scene& s) {
         s.add_disc(fan_color, kNaN, {10.0, 20.0});
       },
       true},
      {"disc of negative width",
       [](Scene& s) {
         s.add_disc(fan_color, -3.0, {10.0, 20.0});
       },
       true},
      {"fan with an end dot of infinite width",
       [](Scene& s) {
         s.add_fan(fan_color, std::nullopt, {5.0, 5.0},
                   std::vector<FanBranch>{{true, {50.0, 50.0}, kInf, false}});
       },
       true},
      {"fan with a trunk from y -inf",
       [](Scene& s) {
         s.add_fan(fan_color, Pair{5.0, -kInf}, {5.0, 5.0}, std::vector<FanBranch>{});
       },
       true},
      {"label",
       [](Scene& s) {
         s.add_label({10.0, 20.0}, "7");
       },
       true},
      {"label at y infinity",
       [](Scene& s) {
         s.add_label({10.0, kInf}, "7");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene(nullptr, &font);
    c.add(scene);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene.extents()[0].has_value(), c.bounded);
  }
  Scene without_font(nullptr, nullptr);
  without_font.add_label({10.0, 20.0}, "7");
  EXPECT_FALSE(without_font.extents()[0]) << "a label without its font is drawn alone";
}

TEST(DrawScene, AnEndDotTooWideForCairosPenIsAFillInBandsAsInOnePiece) {
  // A dot 2e14 wide once needed more pen vertices than cairo would allocate
  // and failed with "out of memory".  It covers the whole image: its fan
  // paints the image in the fan's colour, and every element after it is
  // drawn over that.
  for (unsigned bands : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(bands) + " bands");
    const LabelFont font(nullptr);
    Scene scene(nullptr, &font, 300, 300);
    scene.add_fan(fan_color, Pair{100.0, 100.0}, {150.0, 150.0},
                  std::vector<FanBranch>{{true, {200.0, 220.0}, 6.0, false},
                                         {true, {250.0, 100.0}, 2.0e14, false},
                                         {true, {50.0, 250.0}, 6.0, true}});
    Image painted(300, 300);
    ASSERT_FALSE(test::draw_one_piece(painted.surface(), scene.size(),
                                      [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); }));
    Image background(300, 300);
    EXPECT_GE(test::differing_bytes(painted, background), painted.bytes() / 4 * 3)
        << "every pixel's three colour bytes changed";
    add_net(scene, random_net(50, 3, 300, 300, 9));

    Image one_piece(300, 300);
    ASSERT_FALSE(test::draw_one_piece(one_piece.surface(), scene.size(),
                                      [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); }));
    BandPool pool(bands);
    Image banded(300, 300);
    BandWork work = scene.band_work(300);
    work.worth_bands = 0.0;
    EXPECT_FALSE(draw_in_bands(
        pool, banded.surface(), scene.extents(),
        [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); }, work));
    EXPECT_EQ(test::differing_bytes(banded, one_piece), 0u);
  }
}

TEST(SceneWork, BandsAreNarrowWhereTheFansCrowd) {
  // Every fan's branches run from its centroid, near the middle of the area,
  // out to its targets: the middle rows carry the most work.
  const LabelFont font(nullptr);
  Scene scene(nullptr, &font);
  add_net(scene, random_net(1000, 10, 600, 600, 7));
  const BandWork work = scene.band_work(600);
  ASSERT_EQ(work.per_row.size(), 600u);
  ASSERT_EQ(work.per_element.size(), scene.size());
  const std::vector<std::int64_t> tops = band_tops(600, 8, scene.extents(), work);
  const std::int64_t first = tops[1] - tops[0];
  const std::int64_t middle = tops[4] - tops[3];
  const std::int64_t last = 600 - tops[7];
  EXPECT_LT(2 * middle, first);
  EXPECT_LT(2 * middle, last);
  // Elements that are drawn alone, and rows beyond the image, add nothing.
  Scene odd(nullptr, &font);
  odd.add_disc(fan_color, 50.0, {10.0, kNaN});
  odd.add_disc(fan_color, 50.0, {10.0, -500.0});
  const BandWork none = odd.band_work(100);
  for (double w : none.per_row) EXPECT_EQ(w, 0.0);
}

TEST(SceneExtents, AnElementReachingFarBeyondTheImageIsDrawnAlone) {
  // On an image of 300 x 200: 65,536 pixels beyond it on any side is still
  // banded, farther is not.  Each disc is 10 wide: 5 and 3 rows of margin
  // beyond its centre.
  const double r = 8.0;
  const double far = 65536.0;
  struct Case {
    const char* what;
    Pair centre;
    bool banded;
  } cases[] = {
      {"inside", {150.0, 100.0}, true},
      {"just within, left", {-far + r, 100.0}, true},
      {"just beyond, left", {-far + r - 2.0, 100.0}, false},
      {"just within, below", {150.0, 200.0 + far - r}, true},
      {"just beyond, below", {150.0, 200.0 + far - r + 2.0}, false},
      {"just beyond, right", {300.0 + far - r + 2.0, 100.0}, false},
      {"just beyond, above", {150.0, -far + r - 2.0}, false},
  };
  const LabelFont font(nullptr);
  Scene scene(nullptr, &font);
  for (const Case& c : cases) scene.add_disc(fan_color, 10.0, c.centre);
  const std::vector<std::optional<RowExtent>> extents = scene.extents_within(300, 200);
  ASSERT_EQ(extents.size(), scene.size());
  for (std::size_t i = 0; i < scene.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_TRUE(scene.extents()[i]);
    EXPECT_EQ(extents[i].has_value(), cases[i].banded);
    if (extents[i]) {
      EXPECT_EQ(extents[i]->top, scene.extents()[i]->top);
      EXPECT_EQ(extents[i]->bottom, scene.extents()[i]->bottom);
    }
  }
  // Drawn alone, an element adds no work to the rows of the bands.
  const BandWork work = scene.band_work(200, extents);
  double rows = 0.0;
  for (double w : work.per_row) rows += w;
  EXPECT_GT(rows, 0.0);
  Scene far_only(nullptr, &font);
  far_only.add_disc(fan_color, 10.0, {150.0, 200.0 + far});
  // Its trunk is cut near the image; its end dot far out is what reaches.
  far_only.add_fan(fan_color, Pair{-2.0 * far, 100.0}, {150.0, 100.0},
                   std::vector<FanBranch>{{true, {-2.0 * far, 100.0}, 8.0, false}});
  for (double w : far_only.band_work(200, far_only.extents_within(300, 200)).per_row) {
    EXPECT_EQ(w, 0.0);
  }
  EXPECT_THROW(far_only.band_work(200, extents), std::invalid_argument);
}

// A line is cut 16,384 pixels beyond the image the scene is made for, so
// whether it is drawn alone depends on that image against the one it is
// drawn on.
TEST(SceneExtents, ALineReachesAsFarAsItIsCutForTheScenesImage) {
  const LabelFont font(nullptr);
  const Pair far_start{250000.0, 100.0};
  const auto extents_of_trunk = [&](Scene scene) {
    scene.add_fan(fan_color, far_start, {150.0, 100.0}, std::vector<FanBranch>{});
    return scene.extents_within(300, 200)[0].has_value();
  };
  // Made for this image, or for the largest cairo makes: banded.
  EXPECT_TRUE(extents_of_trunk(Scene(nullptr, &font, 300, 200)));
  EXPECT_TRUE(extents_of_trunk(Scene(nullptr, &font)));
  // Made for an image far larger than the one it is drawn on: the line is
  // handed to cairo as it is, 250,000 pixels out, and drawn alone.
  EXPECT_FALSE(extents_of_trunk(Scene(nullptr, &font, 300000, 200)));
}

// The strokes a fan sends to cairo within rows, seen on a recording surface:
// its ink covers exactly the strokes that meet the rows.
TEST(SceneDraw, StrokesThatMissTheRowsAreNotMade) {
  const LabelFont font(nullptr);
  Scene scene(nullptr, &font);
  // A trunk and a branch in the top rows, a branch and its dot down to the
  // bottom rows, the centroid's dots at row 50.
  scene.add_fan(
      fan_color, Pair{100.0, 10.0}, {100.0, 50.0},
      std::vector<FanBranch>{{true, {20.0, 20.0}, 8.0, false}, {true, {180.0, 290.0}, 12.0, true}});
  const auto ink_top = [&](const BandRows* rows) {
    const SurfacePtr rec(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
    {
      const ContextPtr cr(cairo_create(rec.get()));
      if (rows) {
        scene.draw(cr.get(), 0, *rows);
      } else {
        scene.draw(cr.get(), 0);
      }
    }
    double x, y, w, h;
    cairo_recording_surface_ink_extents(rec.get(), &x, &y, &w, &h);
    return std::pair{y, y + h};
  };
  const BandRows whole{0, 300, 300};
  const BandRows top{0, 30, 300};
  const BandRows bottom{200, 300, 300};
  const auto [all_top, all_bottom] = ink_top(nullptr);
  EXPECT_LT(all_top, 12.0);
  EXPECT_GT(all_bottom, 290.0);
  EXPECT_EQ(ink_top(&whole), ink_top(nullptr));
  // The top rows: the trunk and the first branch with its dot.
  EXPECT_LT(ink_top(&top).first, 12.0);
  EXPECT_LT(ink_top(&top).second, 60.0);
  // The bottom rows: only the second branch and its dot, from the centroid.
  EXPECT_GT(ink_top(&bottom).first, 40.0);
  EXPECT_GT(ink_top(&bottom).second, 290.0);
}

TEST(SceneDraw, BrokenPreconditionsThrowInEveryBuild) {
  const LabelFont font(nullptr);
  Scene scene(nullptr, &font);
  scene.add_disc(fan_color, 10.0, {5.0, 5.0});
  Image image(10, 10);
  const ContextPtr cr(cairo_create(image.surface()));
  EXPECT_THROW(scene.draw(cr.get(), 1), std::out_of_range);
  EXPECT_THROW(scene.draw(cr.get(), 1, BandRows{0, 10, 10}), std::out_of_range);
  BandPool pool(2);
  const SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, nullptr));
  EXPECT_THROW(draw_scene(pool, recording.get(), scene), std::invalid_argument);
  EXPECT_EQ(cairo_surface_status(recording.get()), CAIRO_STATUS_SUCCESS);
}

TEST(LabelFont, KnowsItsOptionsAndWhereTheDigitsReach) {
  const FontOptionsPtr options = window_like_options();
  const LabelFont plain(nullptr);
  const LabelFont hinted(options.get());
  EXPECT_TRUE(plain.made_for(nullptr));
  EXPECT_FALSE(plain.made_for(options.get()));
  const FontOptionsPtr same = window_like_options();
  EXPECT_TRUE(hinted.made_for(same.get()));
  EXPECT_FALSE(hinted.made_for(nullptr));
  for (const LabelFont* f : {&plain, &hinted}) {
    ASSERT_TRUE(f->ink_rows());
    // Digits stand on the baseline and reach up most of the font's size (10).
    EXPECT_LT(f->ink_rows()->top, -5.0);
    EXPECT_GT(f->ink_rows()->top, -12.0);
    EXPECT_GE(f->ink_rows()->bottom, -0.5);
    EXPECT_LT(f->ink_rows()->bottom, 3.0);
  }
}

}  // namespace
}  // namespace raz
