// The transform of the real drawing area: it follows the area's allocation
// at the moment it is made, and only then.
#include "editor/screen.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui_support.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

GtkAllocation allocation(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  return a;
}

class AreaTransOnTheWindow : public testing::Test {
 protected:
  void TearDown() override { test::close_test_editor(ed); }

  // Lays the window out again around a drawing area of the requested size
  // and waits until the area has it.
  bool resize_area(int w, int h) {
    gtk_widget_set_size_request(area(), w, h);
    gtk_window_resize(GTK_WINDOW(ed.widgets.window1), 1, 1);
    return test::pump_until(
        [&] {
          const GtkAllocation a = allocation(area());
          return a.width == w && a.height == h;
        },
        std::chrono::seconds(10));
  }
  GtkWidget* area() const { return ed.widgets.sim_area; }

  Editor ed = test::start_test_editor(false);
};

TEST_F(AreaTransOnTheWindow, ReadsTheAreaAsItIsAllocated) {
  const GtkAllocation a = allocation(area());
  const AreaTrans t = area_trans(area());
  EXPECT_EQ(t.W, a.width);
  EXPECT_EQ(t.H, a.height);
  EXPECT_GE(a.width, 600) << "the UI description asks for about 600 x 600";
  EXPECT_GE(a.height, 600);
}

TEST_F(AreaTransOnTheWindow, FiguresOfA560By560Area) {
  ASSERT_TRUE(resize_area(560, 560))
      << IntText(allocation(area()).width) + " x " + IntText(allocation(area()).height);
  const AreaTrans t = area_trans(area());
  EXPECT_EQ(t.toScreen({0.5, 0.2}), (Pair{280.0, 130.0}));
  const Point2D p = t.fromScreen(280, 130);
  EXPECT_EQ(p.p_x, 0.5);
  EXPECT_EQ(p.p_y, 0.2);
  EXPECT_DOUBLE_EQ(hit_radius(t), 0.05);
  // The start-up neuron is under its own pixel centre.
  EXPECT_EQ(lookup_neuro(readCBRef(ed.state.netRef), p, hit_radius(t)), 0);
}

TEST_F(AreaTransOnTheWindow, ATransformKeepsTheSizeItWasMadeWith) {
  ASSERT_TRUE(resize_area(760, 660));
  const AreaTrans before = area_trans(area());
  ASSERT_TRUE(resize_area(660, 760));
  EXPECT_EQ(before.toScreen({1.0, 1.0}), (Pair{730.0, 630.0}));
  EXPECT_DOUBLE_EQ(hit_radius(before), 25.0 / 700.0);
  const AreaTrans after = area_trans(area());
  EXPECT_EQ(after.toScreen({1.0, 1.0}), (Pair{630.0, 730.0}));
  EXPECT_DOUBLE_EQ(hit_radius(after), 25.0 / 600.0);
}

TEST_F(AreaTransOnTheWindow, TinyAllocationIsNotUsable) {
  GtkAllocation tiny = allocation(area());
  tiny.width = 60;
  gtk_widget_size_allocate(area(), &tiny);
  EXPECT_FALSE(area_trans(area()).usable());
  tiny.width = 61;
  tiny.height = 61;
  gtk_widget_size_allocate(area(), &tiny);
  EXPECT_TRUE(area_trans(area()).usable());
}

}  // namespace
}  // namespace raz
