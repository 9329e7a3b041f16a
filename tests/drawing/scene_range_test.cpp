// Elements whose numbers lie beyond what cairo's fixed-point coordinates
// hold: each is drawn as the part of it the image shows, or not at all, and
// never handed to cairo as it is.  The pixels are checked against the exact
// shape: every pixel whose centre lies more than a pixel inside it has the
// shape's colour, every one more than a pixel outside is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "direct_calls.hpp"
#include "drawing/bands.hpp"
#include "drawing/cairo_handles.hpp"
#include "drawing/scene.hpp"

namespace raz {
namespace {

using test::draw_disc_directly;
using test::draw_fan_directly;
using test::draw_label_directly;

// A quiet NaN and an infinity, used as widths and coordinates; the cases below expect such
// elements to draw nothing, or to fill the whole image when a width is infinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An image of one grey, so that a pixel inside a shape has one value.
SurfacePtr grey_image(int width, int height) {
  // RGB24 keeps each pixel in 32 bits with the top byte unused, which is why pixel() masks it off.
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  const ContextPtr cr(cairo_create(s.get()));
  cairo_set_source_rgb(cr.get(), 0.5, 0.5, 0.5);
  cairo_paint(cr.get());
  // The flush makes cairo finish the paint before callers read the bytes directly.
  cairo_surface_flush(s.get());
  return s;
}

// Reads the 32-bit word at column x of row y, stepping rows by the stride, and keeps the low 24
// bits, the three colour bytes of RGB24.
std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
  const unsigned char* row = cairo_image_surface_get_data(s) +
                             static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffffu;
}

// The grey with the colour laid over it in full.
std::uint32_t over_grey(Color c) {
  // A 1 x 1 grey image with the colour painted over it gives the value a fully covered pixel
  // should have; with alpha 0 it gives the grey itself.
  const SurfacePtr s = grey_image(1, 1);
  const ContextPtr cr(cairo_create(s.get()));
  cairo_set_source_rgba(cr.get(), c.red, c.green, c.blue, c.alpha);
  cairo_paint(cr.get());
  cairo_surface_flush(s.get());
  return pixel(s.get(), 0, 0);
}

// Two pixels match when each of the three colour bytes differs by at most 1: 0x7f80ff and 0x8081fe
// match, 0x7f80ff and 0x7d80ff do not.
bool near(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) >
        1) {
      return false;
    }
  }
  return true;
}

// The signed distance from p to a shape's edge, negative inside.
using Shape = std::function<double(Pair p)>;

// For a disc 50 wide at (150, 100), the pixel centre (150.5, 100.5) gives about 0.71 - 25 = -24.3,
// deep inside.
Shape disc(Pair centre, double width) {
  return [=](Pair p) {
    return std::hypot(p.first - centre.first, p.second - centre.second) - width / 2.0;
  };
}

// Projects p onto the segment, with t clamped to [0, 1] so points past either end measure to that
// end: a band with round ends. The ends must differ, since the squared length is the divisor.
Shape line(Pair from, Pair to, double width) {
  return [=](Pair p) {
    const double dx = to.first - from.first;
    const double dy = to.second - from.second;
    const double t = std::clamp(
        ((p.first - from.first) * dx + (p.second - from.second) * dy) / (dx * dx + dy * dy), 0.0,
        1.0);
    return std::hypot(p.first - (from.first + t * dx), p.second - (from.second + t * dy)) -
           width / 2.0;
  };
}

// Every pixel is then outside, so any pixel that leaves the grey fails the case.
Shape nothing() {
  return [](Pair) { return kInf; };
}

// One element added to an image of width x height, the colour it must show, and the exact shape
// its pixels are judged against.
struct RangeCase {
  const char* what;
  int width;
  int height;
  Color colour;
  std::function<void(Scene&)> add;
  Shape shape;
  // The shape shows in the image.
  bool shows;
};

const Color kDisc{0.2, 0.4, 0.9, 0.8};

std::vector<RangeCase> range_cases() {
  // A fan with no trunk whose single branch has no line, so only the end dot of this width at this
  // centre is drawn.
  const auto one_dot = [](Pair centre, double width) {
    return [=](Scene& s) {
      s.add_fan(fan_color, std::nullopt, {150.0, 100.0},
                std::vector<FanBranch>{{false, centre, width, false}});
    };
  };
  // The dot of the file that crashed cairo: its right edge on 2^23 pixels.
  const Pair file_dot{30.0 + 540.0 * 7767.421875, 30.0 + 540.0 * 0.046875};
  // Half of this, 4194170.1875, is the radius; the centre's x is 30 + 540 x 7767.421875 =
  // 4194437.8125, and the two add up to 8388608 = 2^23.
  const double file_width = 2.0 * 4194170.1875;
  // A dot whose edge runs through (200, 150), the image's centre inside it.
  const Pair far_up_left{-3.0e6, -2.5e6};
  // The dot's radius is this distance, so its rim passes through (200, 150).
  const double to_edge = std::hypot(200.0 - far_up_left.first, 150.0 - far_up_left.second);
  return {
      {"a disc within range, as it always was", 300, 200, kDisc,
       [](Scene& s) {
         s.add_disc(kDisc, 50.0, {150.0, 100.0});
       },
       disc({150.0, 100.0}, 50.0), true},
      {"an end dot 2e14 wide covers the image: a fill", 300, 200, fan_color,
       one_dot({150.0, 100.0}, 2.0e14), disc({150.0, 100.0}, 2.0e14), true},
      {"a disc of infinite width: a fill", 300, 200, kDisc,
       [](Scene& s) {
         // The shape gives -infinity everywhere: every pixel must have the disc's colour.
         s.add_disc(kDisc, kInf, {10.0, 20.0});
       },
       [](Pair) { return -kInf; }, true},
      {"a disc far right of the image: nothing", 300, 200, kDisc,
       [](Scene& s) {
         s.add_disc(kDisc, 50.0, {1.0e7, 100.0});
       },
       nothing(), false},
      {"a dot 1e7 wide that misses the image: nothing", 300, 200, fan_color,
       one_dot({-6.0e6, 100.0}, 1.0e7), nothing(), false},
      {"the dot at the edge of the fixed point, at 600 x 600", 600, 600, fan_color,
       one_dot(file_dot, file_width), disc(file_dot, file_width), true},
      {"a dot from far up left whose edge crosses the image", 300, 200, fan_color,
       one_dot(far_up_left, 2.0 * to_edge), disc(far_up_left, 2.0 * to_edge), true},
      {"a dot 2e12 wide from below, its edge at row 130", 300, 200, kDisc,
       [](Scene& s) {
         // The centre lies 1e12 below row 130 with a radius of 1e12, so the top of the rim crosses
         // the image at row 130 as an almost straight edge.
         s.add_disc(kDisc, 2.0e12, {150.0, 130.0 + 1.0e12});
       },
       disc({150.0, 130.0 + 1.0e12}, 2.0e12), true},
      {"an end dot of width -infinity, stroked as 0: nothing", 300, 200, fan_color,
       one_dot({150.0, 100.0}, -kInf), nothing(), false},
      {"a disc of NaN width: nothing", 300, 200, kDisc,
       [](Scene& s) {
         s.add_disc(kDisc, kNaN, {150.0, 100.0});
       },
       nothing(), false},
      {"a disc at NaN: nothing", 300, 200, kDisc,
       [](Scene& s) {
         s.add_disc(kDisc, 50.0, {kNaN, 100.0});
       },
       nothing(), false},
      {"a branch to a target 1e9 away: its part near the image", 300, 200, fan_color,
       [](Scene& s) {
         // The check's width of 5 means pixels within 1.5 of the line must be coloured and those
         // beyond 3.5 must stay grey, so any stroke 3 to 7 wide passes; the end dot lies far
         // outside the image.
         s.add_fan(fan_color, std::nullopt, {50.0, 50.0},
                   std::vector<FanBranch>{{true, {1.0e9, 3.0e8}, 6.0, false}});
       },
       line({50.0, 50.0}, {1.0e9, 3.0e8}, 5.0), true},
      {"a trunk from a neuron 1e15 away", 300, 200, fired_color,
       [](Scene& s) {
         // The trunk is judged as a band 10 wide, so strokes 8 to 12 wide pass; the branch has no
         // line and its dot has width 0.
         s.add_fan(fired_color, Pair{-1.0e15, -4.0e14}, {150.0, 100.0},
                   std::vector<FanBranch>{{false, {150.0, 100.0}, 0.0, false}});
       },
       line({-1.0e15, -4.0e14}, {150.0, 100.0}, 10.0), true},
      {"a branch with both ends far away, across the image", 300, 200, fan_color,
       [](Scene& s) {
         s.add_fan(fan_color, std::nullopt, {-1.0e9, 90.0},
                   std::vector<FanBranch>{{true, {1.0e9, 110.0}, 4.0, true}});
       },
       line({-1.0e9, 90.0}, {1.0e9, 110.0}, 5.0), true},
      {"a branch with both ends far away, past the image", 300, 200, fan_color,
       [](Scene& s) {
         // Both ends have y below -4e8, so the segment passes wholly above the image.
         s.add_fan(fan_color, std::nullopt, {-1.0e9, -5.0e8},
                   std::vector<FanBranch>{{true, {1.0e9, -4.0e8}, 4.0, false}});
       },
       nothing(), false},
      {"a fan toward infinity: nothing", 300, 200, fan_color,
       [](Scene& s) {
         s.add_fan(fan_color, Pair{kInf, 5.0}, {150.0, 100.0},
                   std::vector<FanBranch>{{true, {kInf, -kInf}, 4.0, false}});
       },
       nothing(), false},
      {"a label 1e7 away: nothing", 300, 200, label_color,
       [](Scene& s) {
         s.add_label({1.0e7, 50.0}, "12");
       },
       nothing(), false},
      {"a label at NaN: nothing", 300, 200, label_color,
       [](Scene& s) {
         s.add_label({10.0, kNaN}, "12");
       },
       nothing(), false},
  };
}

// Each case is drawn in one piece and checked against its shape, then drawn in bands, which must
// not fail and must give the same bytes.
TEST(SceneRange, ElementsBeyondCairosRangeShowWhatTheImageWouldShowOfThem) {
  const LabelFont font(nullptr);
  for (const RangeCase& c : range_cases()) {
    SCOPED_TRACE(c.what);
    Scene scene(nullptr, &font, c.width, c.height);
    c.add(scene);
    // Each case adds exactly one element, so index 0 is that element.
    ASSERT_EQ(scene.size(), 1u);
    const std::optional<RowExtent> extent = scene.extents()[0];
    ASSERT_TRUE(extent) << "every element is bounded once within range";

    const SurfacePtr image = grey_image(c.width, c.height);
    {
      const ContextPtr cr(cairo_create(image.get()));
      scene.draw(cr.get(), 0);
      // A cairo error, such as a pen too large to allocate, would show in the context's status; it
      // is read before the context is released at the brace.
      ASSERT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
    }
    cairo_surface_flush(image.get());
    // Painting with alpha 0 over the grey gives the background value along the same path as the
    // coloured one.
    const std::uint32_t grey = over_grey({0.0, 0.0, 0.0, 0.0});
    const std::uint32_t full = over_grey(c.colour);
    int inside = 0;
    int wrong = 0;
    int first_row = c.height;
    int last_row = -1;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const std::uint32_t got = pixel(image.get(), x, y);
        // Records the first and last row with any changed pixel, for the extent check below.
        if (got != grey) first_row = std::min(first_row, y), last_row = y;
        const double d = c.shape({x + 0.5, y + 0.5});
        // Pixels within one pixel of the edge are judged neither way, leaving room for
        // antialiasing.
        if (d < -1.0) {
          ++inside;
          // Every wrong pixel is counted, but only the first three are reported.
          if (!near(got, full) && wrong++ < 3) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") inside is " << std::hex << got;
          }
        } else if (d > 1.0 && got != grey && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside is " << std::hex << got;
        }
      }
    }
    EXPECT_EQ(inside > 0, c.shows);
    // When any row changed, the element's extent must cover it; with nothing drawn there is
    // nothing to check.
    if (last_row >= 0) {
      EXPECT_LE(extent->top, first_row);
      EXPECT_GE(extent->bottom, last_row);
    }

    // In bands too, however little work the scene has, without failing.
    BandPool pool(4);
    BandWork work = scene.band_work(c.height);
    work.worth_bands = 0.0;
    const SurfacePtr banded = grey_image(c.width, c.height);
    // Only success is asserted here; the bytes are compared with the one-piece picture in the loop
    // below.
    EXPECT_FALSE(draw_in_bands(
        pool, banded.get(), scene.extents(), [&](cairo_t* cr, std::size_t i) { scene.draw(cr, i); },
        work));

    // And as the program draws it, for 1 to 6 bands: each band leaving out
    // the strokes that miss it, what reaches far drawn alone; every byte of
    // the picture in one piece.
    const std::vector<std::optional<RowExtent>> extents = scene.extents_within(c.width, c.height);
    // extents_within leaves an element without rows when it reaches too far beyond this image, so
    // draw_in_bands draws it alone and the work per row leaves it out.
    BandWork program_work = scene.band_work(c.height, extents);
    program_work.worth_bands = 0.0;
    for (unsigned bands = 1; bands <= 6; ++bands) {
      SCOPED_TRACE(bands);
      BandPool program_pool(bands);
      const SurfacePtr program = grey_image(c.width, c.height);
      EXPECT_FALSE(draw_in_bands(
          program_pool, program.get(), extents,
          [&](cairo_t* cr, std::size_t i, const BandRows& rows) { scene.draw(cr, i, rows); },
          program_work));
      cairo_surface_flush(program.get());
      // Exact equality over stride x height bytes, not near(): banding may not change a single
      // byte.
      EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(image.get()),
                            cairo_image_surface_get_data(program.get()),
                            static_cast<std::size_t>(cairo_image_surface_get_stride(image.get())) *
                                static_cast<std::size_t>(c.height)),
                0);
    }
  }
}

TEST(SceneRange, ElementsWithinRangeGiveTheBytesOfTheirCairoCallsAsBefore) {
  // Every kind of element, with ordinary numbers and with the largest that
  // stay within range, against the calls written out: every byte.
  struct Fan {
    Color colour;
    std::optional<Pair> trunk;
    Pair centroid;
    std::vector<FanBranch> branches;
  };
  // The farthest dot and label within range; the farthest line ends near
  // the image that cairo gets as they are.
  const double edge = 2097152.0;
  const double reach = 16384.0;
  const std::vector<Fan> fans = {
      {fan_color, Pair{280.0, 155.0}, {280.0, 280.0}, {{true, {280.0, 405.0}, 8.0, false}}},
      {fired_color,
       std::nullopt,
       {100.25, 77.5},
       {{true, {31.0, 299.0}, 4.0, true}, {false, {100.25, 77.5}, 15.0, false}}},
      {fan_color,
       Pair{300.0, 300.0},
       {320.5, 310.5},
       {{true, {560.0 + reach, 200.0}, 0.0, false}, {true, {-reach, -reach}, -3.0, true}}},
      {fan_color,
       Pair{-100.0, 50.0},
       {150.0, 150.0},
       {{true, {100.0, 100.0}, 2.0 * (edge - 150.0), false}}},
  };
  struct Disc {
    Color colour;
    double width;
    Pair at;
  };
  // Colour components outside [0, 1], widths of zero and below zero, and a disc whose right rim
  // lands exactly on edge: 400 + (edge - 400) = 2097152.
  const std::vector<Disc> discs = {{selection_color, 55.0, {130.0, 130.0}},
                                   {{1.25, 0.0, -0.25, 0.8}, 50.0, {280.5, 430.25}},
                                   {kDisc, 0.0, {10.0, 10.0}},
                                   {kDisc, -4.0, {10.0, 10.0}},
                                   {kDisc, 2.0 * (edge - 400.0), {400.0, 50.0}}};
  const LabelFont font(nullptr);
  Scene scene(nullptr, &font, 560, 560);
  for (const Fan& f : fans) scene.add_fan(f.colour, f.trunk, f.centroid, f.branches);
  for (const Disc& d : discs) scene.add_disc(d.colour, d.width, d.at);
  scene.add_label({280.0, 130.0}, "0");
  // edge - 1025 = 2096127 puts the label's anchor short of edge.
  scene.add_label({edge - 1025.0, 300.0}, "17");

  const SurfacePtr expected = grey_image(560, 560);
  const SurfacePtr got = grey_image(560, 560);
  // Each call gets its own context, so no cairo state carries from one element to the next on
  // either image.
  auto on = [](cairo_surface_t* s, const std::function<void(cairo_t*)>& draw) {
    const ContextPtr cr(cairo_create(s));
    draw(cr.get());
    EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
  };
  for (const Fan& f : fans) {
    on(expected.get(),
       [&](cairo_t* cr) { draw_fan_directly(cr, f.colour, f.trunk, f.centroid, f.branches); });
  }
  for (const Disc& d : discs) {
    on(expected.get(), [&](cairo_t* cr) { draw_disc_directly(cr, d.colour, d.width, d.at); });
  }
  on(expected.get(), [](cairo_t* cr) { draw_label_directly(cr, {280.0, 130.0}, "0"); });
  on(expected.get(), [&](cairo_t* cr) { draw_label_directly(cr, {edge - 1025.0, 300.0}, "17"); });
  // Each element is drawn with a fresh context, matching the expected image's direct calls one for
  // one.
  for (std::size_t i = 0; i < scene.size(); ++i) {
    on(got.get(), [&](cairo_t* cr) { scene.draw(cr, i); });
  }
  cairo_surface_flush(expected.get());
  cairo_surface_flush(got.get());
  // RGB24 rows may be padded, so the byte count is stride x height rather than width x 4 x height.
  const std::size_t bytes =
      static_cast<std::size_t>(cairo_image_surface_get_stride(got.get())) * 560;
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(expected.get()),
                        cairo_image_surface_get_data(got.get()), bytes),
            0);
}

}  // namespace
}  // namespace raz
