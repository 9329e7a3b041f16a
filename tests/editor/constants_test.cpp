// The picture's fixed numbers, each against the literal value the program is
// drawn with: the tests of the picture compute their expectations from the
// same constants the code uses, so without these a wrong constant would pass
// them by being both.  The timer periods are pinned in timers_test.cpp.
#include <gtest/gtest.h>

#include "drawing/scene.hpp"
#include "editor/canvas.hpp"
#include "editor/mouse.hpp"
#include "editor/screen.hpp"
#include "editor/timers.hpp"

namespace raz {
namespace {

TEST(DrawingConstants, ColoursAreTheirLiteralValues) {
  struct Case {
    const char* what;
    Color constant;
    Color literal;
  } cases[] = {
      {"fan", fan_color, {0.8, 0.8, 0.0, 0.5}},
      {"fired fan", fired_color, {1.0, 0.0, 0.0, 1.0}},
      {"inhibitory end dot", inhibitory_dot_color, {0.0, 0.0, 0.8, 0.5}},
      {"selection ring", selection_color, {0.0, 1.0, 0.0, 0.6}},
      {"link-source ring", link_source_color, {1.0, 0.0, 1.0, 0.6}},
      {"label", label_color, {1.0, 1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.constant.red, c.literal.red);
    EXPECT_EQ(c.constant.green, c.literal.green);
    EXPECT_EQ(c.constant.blue, c.literal.blue);
    EXPECT_EQ(c.constant.alpha, c.literal.alpha);
  }
}

TEST(DrawingConstants, WidthsAndRadiiAreTheirLiteralValues) {
  EXPECT_EQ(synapse_width, 5);
  EXPECT_EQ(border_width, 5);
  EXPECT_EQ(neuron_radius, 25);
}

TEST(EditorConstants, ExcitationsAreTheirLiteralValues) {
  EXPECT_EQ(click_excitation, 10.0);
  EXPECT_EQ(kStimulus, 11.0);
}

}  // namespace
}  // namespace raz
