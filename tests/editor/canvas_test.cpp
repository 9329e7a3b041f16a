// The network picture, read back from the drawing area's window after real
// exposes under the test's own X server.  Expected colours are blends over
// the window's background computed with the compositing rule; points are
// chosen clear of antialiased edges.
#include "editor/canvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/glib_handles.hpp"
#include "editor/screen.hpp"
#include "editor/timers.hpp"
#include "gui_support.hpp"

namespace raz {
namespace {

using test::Rgb;

constexpr int kSide = 560;

// The whole area, read back once.
class Picture {
 public:
  explicit Picture(GtkWidget* area) {
    GdkWindow* win = gtk_widget_get_window(area);
    pb_.reset(gdk_pixbuf_get_from_drawable(nullptr, win, gdk_drawable_get_colormap(win), 0, 0, 0, 0,
                                           kSide, kSide));
    if (!pb_) throw std::runtime_error("cannot read the area back");
  }

  Rgb at(int x, int y) const {
    const guchar* p = gdk_pixbuf_get_pixels(pb_.get()) + y * gdk_pixbuf_get_rowstride(pb_.get()) +
                      x * gdk_pixbuf_get_n_channels(pb_.get());
    return {p[0], p[1], p[2]};
  }

 private:
  ObjectRef<GdkPixbuf> pb_;
};

// Largest difference of one channel.
int distance(Rgb a, Rgb b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[c] - b[c]));
  return d;
}

std::string text(Rgb c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) +
         ")";
}

testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 2) {
  if (distance(actual, expected) <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "pixel " << text(actual) << ", expected " << text(expected);
}

// A layer of colour c over what lies beneath, as cairo composites it: the
// components clamped to [0, 1], then source over.
Rgb over(Color c, Rgb beneath) {
  const double comp[3] = {c.red, c.green, c.blue};
  Rgb out{};
  for (int i = 0; i < 3; ++i) {
    const double v = std::clamp(comp[i], 0.0, 1.0);
    out[i] = static_cast<int>(std::lround(v * c.alpha * 255.0 + beneath[i] * (1.0 - c.alpha)));
  }
  return out;
}

// Layers from the bottom up.
Rgb stack(Rgb bottom, std::initializer_list<Color> layers) {
  for (Color c : layers) bottom = over(c, bottom);
  return bottom;
}

constexpr Color blue_disc{0.0, 0.0, 1.0, 0.8};

Neuron neuron_at(Point2D p, double potential = calm, InhibitionList inh = {},
                 std::vector<Synapse> synapses = {}) {
  return mkNeuronCells(potential, std::move(inh), 0, std::move(synapses), p);
}

NeuralNet net_of(std::vector<std::pair<std::int32_t, Neuron>> items) {
  std::int32_t next = 0;
  for (const auto& [key, n] : items) next = std::max(next, key + 1);
  return NeuralNet{NeuronMap<Neuron>::from_list(std::move(items)), next};
}

// Neurons 0 at (0.5, 0.2) and 1 at (0.5, 0.8), one synapse of the kind from
// 0 to 1: on 560 x 560 the centroid is at (280, 280).
NeuralNet example_net(SynapseType kind = ExitatorySyn) {
  NeuralNet net = nn_create_neuron(emptyNet(), {}, {0.5, 0.2});
  net = nn_create_neuron(net, {}, {0.5, 0.8});
  return nn_add_link(net, kind, 0, 1);
}

class CanvasTest : public testing::Test {
 protected:
  void SetUp() override {
    ed_.emplace(test::start_test_editor(false));
    area_ = ed_->widgets.sim_area;
    gtk_widget_set_size_request(area_, kSide, kSide);
    gtk_window_resize(GTK_WINDOW(ed_->widgets.window1), 1, 1);
    ASSERT_TRUE(test::pump_until([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(area_, &a);
      return a.width == kSide && a.height == kSide;
    })) << "the drawing area did not become 560 x 560";
    test::pump();
    const GdkColor bg = area_->style->bg[GTK_STATE_NORMAL];
    bg_ = {bg.red >> 8, bg.green >> 8, bg.blue >> 8};
  }
  void TearDown() override {
    if (ed_) test::close_test_editor(*ed_);
  }

  void show(const NeuralNet& net) {
    writeCBRef(ed_->state.netRef, net);
    test::pump();
  }
  void redraw() { test::redraw_now(area_); }

  // Every pixel of the picture that is not the background.
  std::vector<std::pair<int, int>> not_background(const Picture& p) const {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        if (p.at(x, y) != bg_) found.push_back({x, y});
      }
    }
    return found;
  }

  // The pixels where two pictures differ.
  static long differences(const Picture& a, const Picture& b) {
    long n = 0;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) n += a.at(x, y) != b.at(x, y);
    }
    return n;
  }

  std::optional<Editor> ed_;
  GtkWidget* area_ = nullptr;
  Rgb bg_{};
};

struct Point {
  const char* what;
  int x, y;
  Rgb expected;
};

void expect_points(const Picture& p, const std::vector<Point>& points) {
  for (const Point& pt : points) {
    SCOPED_TRACE(std::string(pt.what) + " at (" + std::to_string(pt.x) + ", " +
                 std::to_string(pt.y) + ")");
    EXPECT_TRUE(Near(p.at(pt.x, pt.y), pt.expected));
  }
}

// ---- colours ----

TEST(NeuroColor, FollowsPotentialAndInhibitionUnclamped) {
  struct Case {
    double potential;
    InhibitionList inh;
    Color expected;
  } cases[] = {
      {-70.0, {}, {0.0, 0.0, 1.0, 0.8}},
      {-60.0, {}, {0.5, 0.0, 0.5, 0.8}},
      {-50.0, {}, {1.0, 0.0, 0.0, 0.8}},
      {-45.0, {}, {1.25, 0.0, -0.25, 0.8}},
      {-80.0, {}, {-0.5, 0.0, 1.5, 0.8}},
      {-70.0, {{10, 4.0}, {3, 6.0}}, {0.0, 0.5, 1.0, 0.8}},
      {-70.0, {{10, 30.0}}, {0.0, 1.5, 1.0, 0.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.potential);
    const Color got = neuro_color(neuron_at({0.5, 0.5}, c.potential, c.inh));
    EXPECT_EQ(got.red, c.expected.red);
    EXPECT_EQ(got.green, c.expected.green);
    EXPECT_EQ(got.blue, c.expected.blue);
    EXPECT_EQ(got.alpha, 0.8);
  }
}

TEST_F(CanvasTest, DiscColourShowsPotentialAndComponentsOutsideTheRangeAreClamped) {
  struct Case {
    double potential;
    InhibitionList inh;
    Color shown;  // what cairo paints after clamping
  } cases[] = {
      {-70.0, {}, {0.0, 0.0, 1.0, 0.8}},
      {-60.0, {}, {0.5, 0.0, 0.5, 0.8}},
      {-45.0, {}, {1.0, 0.0, 0.0, 0.8}},
      {-70.0, {{10, 30.0}}, {0.0, 1.0, 1.0, 0.8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.potential);
    show(net_of({{0, neuron_at({0.5, 0.2}, c.potential, c.inh)}}));
    redraw();
    const Picture p(area_);
    EXPECT_TRUE(Near(p.at(272, 138), over(c.shown, bg_)));
  }
}

// ---- geometry ----

TEST_F(CanvasTest, ExampleFanHasTrunkBranchEndDotAndDiscsWhereExpected) {
  show(example_net());
  redraw();
  const Picture p(area_);
  const Rgb fan = over(fan_color, bg_);
  const Rgb disc = over(blue_disc, bg_);
  expect_points(p, {
                       {"trunk just below the disc", 280, 156, fan},
                       {"trunk, left edge", 275, 200, fan},
                       {"trunk, right edge", 284, 200, fan},
                       {"left of the trunk", 273, 200, bg_},
                       {"right of the trunk", 286, 200, bg_},
                       {"trunk beside its end", 284, 272, fan},
                       {"nothing beyond the trunk's end", 284, 290, bg_},
                       {"trunk's cap over the branch's start", 280, 282, over(fan_color, fan)},
                       {"branch, left", 278, 340, fan},
                       {"branch, right", 281, 340, fan},
                       {"left of the branch", 276, 340, bg_},
                       {"right of the branch", 283, 340, bg_},
                       {"disc 0", 272, 138, disc},
                       {"disc 0, left rim", 256, 130, disc},
                       {"left of disc 0", 253, 130, bg_},
                       {"disc 0, right rim", 303, 130, disc},
                       {"right of disc 0", 306, 130, bg_},
                       {"disc 1", 272, 438, disc},
                       {"above disc 0", 280, 103, bg_},
                       {"below disc 1", 280, 457, bg_},
                   });
  // The end dot, diameter 8, reaches 1.5 px beyond the 5 px branch on either
  // side, in the fan colour: on the row just above disc 1 it covers columns
  // 276 to 283, whose outer corners its edge cuts off (about 95% covered).
  for (int x : {276, 283}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(Near(p.at(x, 404), fan, 2 + distance(fan, bg_) / 10));
  }
  for (int x : {274, 285}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(Near(p.at(x, 404), bg_));
  }
}

TEST_F(CanvasTest, InhibitoryEndDotIsSmallAndBlueOnAFanColouredBranch) {
  show(example_net(InhibitorySyn));
  redraw();
  const Picture p(area_);
  const Rgb branch = over(fan_color, bg_);
  expect_points(p, {
                       {"dot centre row", 280, 404, over(inhibitory_dot_color, branch)},
                       {"dot centre row, left", 279, 404, over(inhibitory_dot_color, branch)},
                       {"branch just above the dot", 280, 402, branch},
                   });
}

TEST_F(CanvasTest, FanWhoseCentroidLiesInsideTheTargetRunsAwayFromIt) {
  // P = (280, 280), C = (280, 300), the target's centre (280, 320): the trunk
  // runs from (280, 305) up to C, the branch from C up to (280, 295).
  NeuralNet net = nn_create_neuron(emptyNet(), {}, {0.5, 0.5});
  net = nn_create_neuron(net, {}, {0.5, 0.58});
  show(nn_add_link(net, ExitatorySyn, 0, 1));
  redraw();
  const Picture p(area_);
  const Color disc = blue_disc;
  expect_points(
      p, {
             {"trunk, branch and dot under both discs", 280, 297,
              stack(bg_, {fan_color, fan_color, fan_color, disc, disc})},
             {"branch and dot above the trunk", 280, 293, stack(bg_, {fan_color, fan_color, disc})},
             {"nothing above the end dot", 280, 289, over(disc, bg_)},
             {"trunk below the centroid", 280, 307, stack(bg_, {fan_color, disc})},
             {"nothing below the trunk", 277, 312, over(disc, bg_)},
         });
}

// ---- fired fans, rings, labels ----

TEST_F(CanvasTest, FanTurnsRedAfterTheNeuronFiresAndBackAtTheRedrawAfterNext) {
  const NeuralNet net = example_net();
  show(net);
  net.nn_map.find(0)->n_exitation.set(-49.0);
  step_tick(ed_->state.netRef, ed_->state.firedLog);
  ASSERT_EQ(ed_->state.firedLog.get(), (FiredLog{{0}}));
  const Rgb red = over(fired_color, bg_);
  const Rgb fan = over(fan_color, bg_);

  redraw();
  {
    const Picture p(area_);
    expect_points(p, {{"red trunk", 280, 200, red}, {"red branch", 280, 340, red}});
  }
  EXPECT_TRUE(ed_->state.firedLog.get().empty());
  redraw();
  const Picture p(area_);
  expect_points(p, {{"trunk", 280, 200, fan}, {"branch", 280, 340, fan}});
}

TEST_F(CanvasTest, InhibitoryEndDotStaysBlueInARedFanDrawnOncePerLoggedStep) {
  show(example_net(InhibitorySyn));
  ed_->state.firedLog.set({{0}, {}, {0}});
  redraw();
  const Picture p(area_);
  const Rgb red = over(fired_color, bg_);
  expect_points(p, {
                       {"red branch", 280, 401, red},
                       {"blue dot on the red branch", 280, 404, over(inhibitory_dot_color, red)},
                   });
}

TEST_F(CanvasTest, SelectionAndLinkSourceRingsAroundTheDisc) {
  struct Case {
    const char* what;
    Selection selected;
    MouseMode mode;
    std::vector<Color> rings;  // from the bottom up
  } cases[] = {
      {"no ring", std::nullopt, SM_Select{}, {}},
      {"selection", Selection{0}, SM_Select{}, {selection_color}},
      {"excitatory link source", std::nullopt, SM_AddExLinkTarget{0}, {link_source_color}},
      {"inhibitory link source", std::nullopt, SM_AddInhLinkTarget{0}, {link_source_color}},
      {"no source held yet", std::nullopt, SM_AddExLinkSource{}, {}},
      {"magenta over green",
       Selection{0},
       SM_AddInhLinkTarget{0},
       {selection_color, link_source_color}},
  };
  show(net_of({{0, neuron_at({0.5, 0.2})}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeCBRef(ed_->state.selRef, c.selected);
    ed_->state.modeRef.set(c.mode);
    redraw();
    const Picture p(area_);
    Rgb ring = bg_;
    for (Color r : c.rings) ring = over(r, ring);
    expect_points(p, {
                         {"ring, right", 306, 130, ring},
                         {"ring, left", 253, 130, ring},
                         {"disc over the rings", 272, 138, over(blue_disc, ring)},
                         {"beyond the ring", 309, 130, bg_},
                     });
  }
}

TEST_F(CanvasTest, EveryDiscCarriesAWhiteLabel) {
  const Point2D places[] = {{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}};
  std::vector<std::pair<std::int32_t, Neuron>> items;
  for (std::int32_t k = 0; k < 5; ++k) items.push_back({k, neuron_at(places[k])});
  show(net_of(std::move(items)));
  redraw();
  const Picture p(area_);
  const AreaTrans t = area_trans_of_size(kSide, kSide);
  for (Point2D place : places) {
    const Pair origin = t.toScreen(place);
    const int ox = static_cast<int>(origin.first);
    const int oy = static_cast<int>(origin.second);
    SCOPED_TRACE(std::to_string(ox) + ", " + std::to_string(oy));
    // The digits stand on the baseline through the centre and run right.
    int whitest = 0;
    for (int y = oy - 9; y < oy; ++y) {
      for (int x = ox; x < ox + 9; ++x) {
        const Rgb c = p.at(x, y);
        whitest = std::max(whitest, std::min(c[0], c[1]));
      }
    }
    EXPECT_GE(whitest, 200) << "no label pixel";
    // Left of and below the origin the disc stays unmarked.
    EXPECT_TRUE(Near(p.at(ox - 6, oy + 4), over(blue_disc, bg_)));
  }
}

TEST_F(CanvasTest, LabelsArePositionsInKeyOrderNotKeys) {
  const Point2D places[] = {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}};
  show(net_of({{0, neuron_at(places[0])}, {1, neuron_at(places[1])}, {2, neuron_at(places[2])}}));
  redraw();
  const Picture keys_in_a_row(area_);
  show(net_of({{0, neuron_at(places[0])}, {2, neuron_at(places[1])}, {5, neuron_at(places[2])}}));
  redraw();
  const Picture keys_with_gaps(area_);
  EXPECT_EQ(differences(keys_in_a_row, keys_with_gaps), 0);
}

// ---- what draws nothing ----

TEST_F(CanvasTest, NetworkWithoutNeuronsDrawsNothing) {
  show(example_net());
  redraw();
  show(emptyNet());
  redraw();
  const Picture p(area_);
  EXPECT_TRUE(not_background(p).empty());
}

TEST_F(CanvasTest, KeysTheNetworkLacksDrawNothingAndDoNotFail) {
  struct Case {
    const char* what;
    NeuralNet net;
    FiredLog fired;
    Selection selected;
    MouseMode mode;
  } cases[] = {
      {"fired key", example_net(), {{7}, {7, 0}}, std::nullopt, SM_Select{}},
      {"selected key", example_net(), {}, Selection{7}, SM_Select{}},
      {"excitatory link source", example_net(), {}, std::nullopt, SM_AddExLinkTarget{7}},
      {"inhibitory link source", example_net(), {}, std::nullopt, SM_AddInhLinkTarget{7}},
      {"synapse target",
       nn_add_link(example_net(), InhibitorySyn, 0, 7),
       {},
       std::nullopt,
       SM_Select{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same picture with the stale key and without it (the fired case
    // keeps its one present key).
    show(example_net());
    ed_->state.firedLog.set(c.fired.empty() ? FiredLog{} : FiredLog{{0}});
    redraw();
    const Picture clean(area_);

    show(c.net);
    ed_->state.firedLog.set(c.fired);
    writeCBRef(ed_->state.selRef, c.selected);
    ed_->state.modeRef.set(c.mode);
    redraw();
    const Picture stale(area_);
    EXPECT_EQ(differences(clean, stale), 0);
    writeCBRef(ed_->state.selRef, Selection{});
    ed_->state.modeRef.set(SM_Select{});
  }
}

TEST_F(CanvasTest, FanWhoseTargetsAreAllMissingDrawsNothing) {
  show(net_of({{0, neuron_at({0.5, 0.5})}}));
  redraw();
  const Picture lone(area_);
  show(nn_add_link(nn_add_link(net_of({{0, neuron_at({0.5, 0.5})}}), ExitatorySyn, 0, 3),
                   InhibitorySyn, 0, 4));
  redraw();
  const Picture with_fan(area_);
  EXPECT_EQ(differences(lone, with_fan), 0);
}

// ---- directions of length zero ----

TEST_F(CanvasTest, SelfLinkOnlyDrawsItsEndDotUnderTheDiscAndNothingElse) {
  show(nn_add_link(net_of({{0, neuron_at({0.5, 0.5})}}), ExitatorySyn, 0, 0));
  redraw();
  const Picture p(area_);
  for (auto [x, y] : not_background(p)) {
    const double d = std::hypot(x + 0.5 - 280.0, y + 0.5 - 280.0);
    ASSERT_LT(d, 26.0) << "a mark outside the disc at " << x << ", " << y;
  }
  EXPECT_TRUE(Near(p.at(278, 281), stack(bg_, {fan_color, blue_disc})));
}

TEST_F(CanvasTest, CentroidOnTheNeuronsOwnCentreDrawsBranchesButNoTrunk) {
  // (0.5, 0.5) with targets whose centroid with it is (0.5, 0.5) exactly.
  NeuralNet net = net_of({{0, neuron_at({0.5, 0.5})},
                          {1, neuron_at({0.5, 0.25})},
                          {2, neuron_at({0.25, 0.75})},
                          {3, neuron_at({0.75, 0.5})}});
  for (std::int32_t target : {1, 2, 3}) net = nn_add_link(net, ExitatorySyn, 0, target);
  show(net);
  redraw();
  const Picture p(area_);
  const Rgb fan = over(fan_color, bg_);
  expect_points(p, {
                       {"branch up", 280, 220, fan},
                       {"branch down left", 220, 340, fan},
                       {"branch right", 340, 280, fan},
                       {"no line toward the corner", 100, 100, bg_},
                       {"no line toward the corner", 200, 200, bg_},
                       {"corner", 0, 0, bg_},
                   });
}

TEST_F(CanvasTest, CentroidOnATargetsCentreDrawsNoBranchToIt) {
  // 0 at (0, 0.5) linked twice to 1 at (0.5, 0.5) and once to 2 at (1, 0.5):
  // the centroid is 1's centre, (280, 280).
  NeuralNet net =
      net_of({{0, neuron_at({0.0, 0.5})}, {1, neuron_at({0.5, 0.5})}, {2, neuron_at({1.0, 0.5})}});
  for (std::int32_t target : {1, 1, 2}) net = nn_add_link(net, ExitatorySyn, 0, target);
  show(net);
  redraw();
  const Picture p(area_);
  const Rgb fan = over(fan_color, bg_);
  expect_points(p, {
                       {"trunk", 150, 283, fan},
                       {"branch to 2", 400, 281, fan},
                       {"no line toward the corner", 140, 140, bg_},
                       {"no line toward the corner", 30, 30, bg_},
                       {"corner", 0, 0, bg_},
                   });
}

// ---- the client-side copy ----

// One expose of the area by hand, drawn onto the given target.
void expose_onto(const Editor& ed, CanvasTarget target) {
  GtkWidget* area = ed.widgets.sim_area;
  GdkWindow* win = gtk_widget_get_window(area);
  const GdkRectangle all{0, 0, kSide, kSide};
  // As the toolkit does around an expose handler: a pixmap cleared to the
  // window's background, copied onto the window at the end.
  GdkRegion* region = gdk_region_rectangle(&all);
  gdk_window_begin_paint_region(win, region);
  draw_canvas(ed.state, ed.takeFired, area, target);
  gdk_window_end_paint(win);
  gdk_region_destroy(region);
  gdk_display_sync(gdk_display_get_default());
}

TEST_F(CanvasTest, DrawingOntoTheCopyGivesThePixelsOfDrawingOntoTheWindow) {
  // Many overlapping fans of both kinds, fired fans, both rings, colours
  // across the whole range.
  std::vector<std::pair<std::int32_t, Neuron>> items;
  for (std::int32_t k = 0; k < 40; ++k) {
    const double a = k * 0.7;
    items.push_back({k, neuron_at({0.5 + 0.45 * std::cos(a) * (k % 7) / 6.0,
                                   0.5 + 0.45 * std::sin(a) * (k % 5) / 4.0},
                                  -75.0 + k, {{5, 0.5 * k}})});
  }
  NeuralNet net = net_of(std::move(items));
  for (std::int32_t k = 0; k < 40; ++k) {
    for (std::int32_t j = 1; j <= 4; ++j) {
      net = nn_add_link(net, j % 2 ? ExitatorySyn : InhibitorySyn, k, (k * 7 + j * 11) % 40);
    }
  }
  show(net);
  writeCBRef(ed_->state.selRef, Selection{3});
  ed_->state.modeRef.set(SM_AddExLinkTarget{3});
  const FiredLog fired{{1, 5, 9}, {}, {20}};

  ed_->state.firedLog.set(fired);
  expose_onto(*ed_, CanvasTarget::Window);
  const Picture direct(area_);
  ed_->state.firedLog.set(fired);
  expose_onto(*ed_, CanvasTarget::Buffer);
  const Picture copy(area_);
  ed_->state.firedLog.set(fired);
  redraw();
  const Picture exposed(area_);

  // The X server rasterises and composites the window's drawing itself,
  // cairo the image's: the same picture, rounded apart by a level or two,
  // and by a few more on antialiased edges.
  long differ = 0;
  int largest = 0;
  int largest_inside = 0;
  for (int y = 1; y + 1 < kSide; ++y) {
    for (int x = 1; x + 1 < kSide; ++x) {
      const int d = distance(direct.at(x, y), copy.at(x, y));
      if (d == 0) continue;
      ++differ;
      largest = std::max(largest, d);
      bool flat = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          flat = flat && distance(direct.at(x + dx, y + dy), direct.at(x, y)) <= 2;
        }
      }
      if (flat) largest_inside = std::max(largest_inside, d);
    }
  }
  EXPECT_LE(largest_inside, 2);
  EXPECT_LE(largest, 20);
  EXPECT_LT(differ, kSide * kSide / 5);
  EXPECT_GT(not_background(direct).size(), std::size_t{kSide * kSide / 4});
  // The handler draws onto the copy.
  EXPECT_EQ(differences(copy, exposed), 0);
}

TEST_F(CanvasTest, CopyStartsFromWhatTheWindowShows) {
  // Outside an expose the window still shows the last picture: the new
  // elements go over it, as they would drawn onto the window.
  show(example_net());
  redraw();
  // Stored without the cell's callbacks, which would queue an expose.
  ed_->state.netRef.v_ref.set(net_of({{0, neuron_at({0.2, 0.2})}}));
  draw_canvas(ed_->state, ed_->takeFired, area_, CanvasTarget::Buffer);
  gdk_display_sync(gdk_display_get_default());
  const Picture p(area_);
  expect_points(p, {
                       {"old trunk stays", 280, 200, over(fan_color, bg_)},
                       {"old disc stays", 272, 438, over(blue_disc, bg_)},
                       {"new disc", 132, 130, over(blue_disc, bg_)},
                   });
}

// ---- failures ----

TEST_F(CanvasTest, EndDotWiderThanTheAreaReachesCoversItAndTheRedrawGoesOn) {
  // An end dot 2e14 wide once needed more pen vertices than cairo allocates
  // and failed the redraw with "out of memory".  It covers the whole area:
  // the area shows the fan's colour wherever nothing else is drawn, and the
  // fired log is taken as by any redraw.
  const CanvasTarget targets[] = {CanvasTarget::Buffer, CanvasTarget::Window};
  for (CanvasTarget target : targets) {
    SCOPED_TRACE(target == CanvasTarget::Buffer ? "buffer" : "window");
    show(net_of({}));
    redraw();
    NeuralNet net = example_net();
    net.nn_map.find(0)->n_synapses.front().s_weight.set(ExitatoryImp{1.0e14});
    ed_->state.netRef.v_ref.set(net);
    ed_->state.firedLog.set({{1}});
    EXPECT_NO_THROW(draw_canvas(ed_->state, ed_->takeFired, area_, target));
    gdk_display_sync(gdk_display_get_default());
    EXPECT_EQ(ed_->state.firedLog.get(), FiredLog{});
    const Picture p(area_);
    const Rgb fan = over(fan_color, bg_);
    expect_points(p, {{"a corner", 3, 3, fan},
                      {"the far corner", kSide - 3, kSide - 3, fan},
                      {"away from the fans and discs", 500, 300, fan}});
  }
}

// ---- what cannot be seen ----

void set_mapped_from_outside(GtkWidget* window, bool mapped) {
  EXPECT_TRUE(test::map_from_outside(window, mapped));
}

// Counts the exposes of one widget, whatever handles them.
class ExposeCount {
 public:
  explicit ExposeCount(GtkWidget* w)
      : widget_(w),
        signal_(g_signal_lookup("expose-event", GTK_TYPE_WIDGET)),
        hook_(g_signal_add_emission_hook(signal_, 0, &ExposeCount::seen, this, nullptr)) {}
  ExposeCount(const ExposeCount&) = delete;
  ExposeCount& operator=(const ExposeCount&) = delete;
  ~ExposeCount() { g_signal_remove_emission_hook(signal_, hook_); }
  int operator()() const { return count_; }

 private:
  static gboolean seen(GSignalInvocationHint*, guint n, const GValue* params, gpointer self) {
    auto* c = static_cast<ExposeCount*>(self);
    if (n > 0 && g_value_get_object(&params[0]) == c->widget_) ++c->count_;
    return TRUE;
  }
  GtkWidget* widget_;
  guint signal_;
  gulong hook_;
  int count_ = 0;
};

TEST_F(CanvasTest, NothingIsDrawnWhileTheWindowIsUnmappedAndAllOfItOnceMappedAgain) {
  show(example_net());
  redraw();
  // Exposes of the area still come while the window is unmapped: GDK only
  // marks an unmapped toplevel iconified.
  const ExposeCount exposes(area_);
  set_mapped_from_outside(ed_->widgets.window1, false);
  EXPECT_FALSE(area_can_be_seen(area_));

  ed_->state.firedLog.set({{0}});
  const int before = exposes();
  redraw();
  EXPECT_GT(exposes(), before) << "the expose still came";
  EXPECT_EQ(ed_->state.firedLog.get(), (FiredLog{{0}})) << "the hidden redraw took the fired log";

  // Mapped again, the X server exposes the window, and that redraw draws
  // everything, the fans of the steps logged meanwhile in red.
  set_mapped_from_outside(ed_->widgets.window1, true);
  EXPECT_TRUE(area_can_be_seen(area_));
  EXPECT_TRUE(test::pump_until([&] { return ed_->state.firedLog.get().empty(); }));
  gdk_display_sync(gdk_display_get_default());
  const Picture p(area_);
  const Rgb red = over(fired_color, bg_);
  expect_points(p, {{"red trunk", 280, 200, red},
                    {"red branch", 280, 340, red},
                    {"disc 0", 272, 138, over(blue_disc, bg_)},
                    {"disc 1", 272, 438, over(blue_disc, bg_)}});
}

TEST(RedrawTick, QueuesNoRedrawWhileTheAreaCannotBeSeen) {
  Editor ed = test::start_test_editor(false);
  test::pump();
  {
    const ExposeCount exposes(ed.widgets.sim_area);
    set_mapped_from_outside(ed.widgets.window1, false);
    test::pump();
    const int hidden = exposes();
    redraw_tick(ed.widgets.sim_area, ed.refreshPanel);
    test::pump();
    EXPECT_EQ(exposes(), hidden);
    set_mapped_from_outside(ed.widgets.window1, true);
    test::pump();
    const int shown = exposes();
    redraw_tick(ed.widgets.sim_area, ed.refreshPanel);
    EXPECT_TRUE(test::pump_until([&] { return exposes() > shown; }));
  }
  test::close_test_editor(ed);
}

// ---- the element context ----

TEST(ElementContext, StatusOtherThanSuccessIsAUserErrorAndTheContextIsDestroyed) {
  const SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10));
  struct Case {
    const char* what;
    std::function<void(cairo_t*)> draw;
    std::optional<std::string> failure;
  } cases[] = {
      {"success", [](cairo_t* cr) { cairo_paint(cr); }, std::nullopt},
      {"singular matrix", [](cairo_t* cr) { cairo_scale(cr, 0.0, 0.0); },
       "user error (invalid matrix (not invertible))"},
      {"drawing fails", [](cairo_t*) { throw std::runtime_error("drawing failed"); },
       "drawing failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A reference of the test's own shows whether draw_in_context dropped
    // the one it was handed.
    const ContextPtr cr(cairo_create(s.get()));
    std::optional<std::string> failure;
    try {
      draw_in_context(ContextPtr(cairo_reference(cr.get())), c.draw);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(cairo_get_reference_count(cr.get()), 1u) << "the context was not destroyed once";
  }
}

}  // namespace
}  // namespace raz
