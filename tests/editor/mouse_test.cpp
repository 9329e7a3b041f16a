// The mouse modes on the real editor: the radio buttons (clicked, and moved
// through with real keys) and the press handler of the drawing area, driven
// with the pointer warped into the area and button presses (emitted, and
// real X input).
#include "editor/mouse.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "editor/glib_handles.hpp"
#include "editor/screen.hpp"
#include "editor/startup.hpp"
#include "gui_support.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

using test::click_at;
using test::pump;
using test::pump_until;
using test::real_click_at;

// Names a mode by the position of its alternative in MouseMode, so the names must stay in the
// variant's order. Target modes add their source key, so SM_AddExLinkTarget{1} gives
// "SM_AddExLinkTarget 1". Comparing these texts gives readable failures.
std::string mode_text(const MouseMode& m) {
  static const char* const names[] = {"SM_Select",
                                      "SM_AddNeuron",
                                      "SM_AddExLinkSource",
                                      "SM_AddExLinkTarget",
                                      "SM_AddInhLinkSource",
                                      "SM_AddInhLinkTarget",
                                      "SM_Exite"};
  std::string text = names[m.index()];
  if (auto* t = std::get_if<SM_AddExLinkTarget>(&m)) text += " " + IntText(t->source);
  if (auto* t = std::get_if<SM_AddInhLinkTarget>(&m)) text += " " + IntText(t->source);
  return text;
}

using test::label_text;

// Counts the rows of a panel box such as the synapse columns.
int child_count(GtkWidget* container) {
  return static_cast<int>(test::children_of(container).size());
}

// The targets of a neuron's synapses, newest first.
std::vector<std::int32_t> targets_of(const NeuralNet& net, std::int32_t key) {
  std::vector<std::int32_t> out;
  // The key must be in the map, because the found neuron is dereferenced directly.
  for (const Synapse& s : net.nn_map.find(key)->n_synapses) out.push_back(s.s_target);
  return out;
}

// Unlinked neurons whose keys follow the order of positions, from 0 up.
NeuralNet net_of(const std::vector<Point2D>& positions) {
  NeuralNet net = emptyNet();
  for (Point2D p : positions) net = nn_create_neuron(net, {}, p);
  return net;
}

// Neuron 0 where the start-up network has it, 1 and 2 lower down.
const Point2D kN0{0.5, 0.2};
const Point2D kN1{0.2, 0.7};
const Point2D kN2{0.8, 0.7};
// Far from all three.
const Point2D kAway{0.5, 0.5};

// Moves the pointer to (x, y) of the area and waits until GTK sees it there.
void warp_pointer(GtkWidget* area, int x, int y) {
  // The origin turns area coordinates into screen coordinates for the warp. The warp reaches GTK
  // asynchronously, hence the wait.
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(area), &ox, &oy);
  gdk_display_warp_pointer(gdk_display_get_default(), gdk_screen_get_default(), ox + x, oy + y);
  ASSERT_TRUE(pump_until([&] {
    int px = -1, py = -1;
    gtk_widget_get_pointer(area, &px, &py);
    return px == x && py == y;
  }));
}

// Emits one press event of the given type and button whose own position is
// (ex, ey); returns what the handlers answered.
gboolean emit_press(GtkWidget* area, GdkEventType type, guint button, int ex, int ey) {
  // A zeroed event with only its type, window, button and position set; handled takes the answer
  // the handlers accumulate.
  GdkEventButton ev{};
  ev.type = type;
  ev.window = gtk_widget_get_window(area);
  ev.button = button;
  ev.x = ex;
  ev.y = ey;
  gboolean handled = FALSE;
  g_signal_emit_by_name(area, "button-press-event", &ev, &handled);
  return handled;
}

// A real click (XTest) at the middle of the widget.
void real_click_at_centre(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  // Half the allocation in each direction, in the widget's own coordinates.
  real_click_at(w, a.width / 2, a.height / 2);
}

// Presses and releases a button count times at (x, y) of the area with real
// X input, as fast as it goes: GTK sees a double or triple click.
void real_clicks(GtkWidget* area, int x, int y, guint button, int count) {
  // The handler reads the pointer, so the pointer is moved first. The presses are sent back to
  // back, with no pumping between them, so that GTK groups them into one multiple click.
  warp_pointer(area, x, y);
  GdkWindow* win = gtk_widget_get_window(area);
  for (int i = 0; i < count; ++i) {
    gdk_test_simulate_button(win, x, y, button, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(win, x, y, button, GdkModifierType(0), GDK_BUTTON_RELEASE);
  }
  pump();
}

class MouseTest : public testing::Test {
 protected:
  void SetUp() override {
    // Held in an optional so that the editor is built here rather than when the fixture is
    // constructed.
    ed.emplace(test::start_test_editor(false));
    // Records the mode at every store into the network cell; it runs after
    // netChanged, inside the same store.
    addCB(ed->state.netRef,
          [this](const NeuralNet&) { modes_at_store.push_back(mode_text(mode())); });
  }
  void TearDown() override { test::close_test_editor(*ed); }

  GtkWidget* area() const { return ed->widgets.sim_area; }
  // Computed afresh from the area at each call, so it follows resizes.
  AreaTrans trans() const { return area_trans(area()); }
  // The whole pixel nearest to a model point.
  std::pair<int, int> pixel_of(Point2D p) const {
    // Rounds each screen coordinate to the nearest pixel, so 123.6 becomes 124 and a click lands
    // within half a pixel of the model point.
    Pair s = trans().toScreen(p);
    return {static_cast<int>(std::lround(s.first)), static_cast<int>(std::lround(s.second))};
  }
  void click_model(Point2D p) {
    auto [x, y] = pixel_of(p);
    click_at(area(), x, y);
  }
  NeuralNet net() const { return readCBRef(ed->state.netRef); }
  void store(const NeuralNet& n) { writeCBRef(ed->state.netRef, n); }
  MouseMode mode() const { return ed->state.modeRef.get(); }
  void set_mode(MouseMode m) { ed->state.modeRef.set(m); }
  // The mode at every store into the network cell from now on.
  std::vector<std::string>& stores_from_now() {
    modes_at_store.clear();
    return modes_at_store;
  }

  std::optional<Editor> ed;
  std::vector<std::string> modes_at_store;
};

// Neuron 0 links to 1 and 2, so selecting it shows two synapse rows, while selecting 1 shows none.
// The cases run in order, each one a click. lbl_ex reads -70.0 for a selected calm neuron and
// -XX.x with nothing selected, and no click leaves Select mode.
TEST_F(MouseTest, SelectShowsTheNeuronUnderThePointerOrClears) {
  NeuralNet n = net_of({kN0, kN1, kN2});
  n = nn_add_link(n, ExitatorySyn, 0, 1);
  n = nn_add_link(n, InhibitorySyn, 0, 2);
  store(n);
  struct Case {
    Point2D at;
    Selection selected;
    const char* number;
    int rows;
  } cases[] = {
      {kN0, 0, "0", 2},
      {kAway, std::nullopt, "-", 0},
      {kN1, 1, "1", 0},
      {kN0, 0, "0", 2},
      // 20 pixels beside the centre is still on the disc.
      {{kN0.p_x + 20.0 / (trans().W - 60.0), kN0.p_y}, 0, "0", 2},
      {kAway, std::nullopt, "-", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("click at (" + DoubleText(c.at.p_x) + ", " + DoubleText(c.at.p_y) + ")");
    click_model(c.at);
    EXPECT_EQ(readCBRef(ed->state.selRef), c.selected);
    EXPECT_EQ(label_text(ed->widgets.lbl_number), c.number);
    EXPECT_EQ(child_count(ed->widgets.vbox_synapse_goal), c.rows);
    EXPECT_EQ(child_count(ed->widgets.vbox_synapse_weight), c.rows);
    EXPECT_EQ(label_text(ed->widgets.lbl_ex), c.selected ? "-70.0" : "-XX.x");
    EXPECT_EQ(mode_text(mode()), "SM_Select");
  }
}

// Each click adds one neuron under the next free key, at exactly fromScreen of the clicked pixel,
// with one store. The start-up network already has neuron 0, so the five cases add keys 1 to 5.
// The margin and the two corners are therefore keys 3, 4 and 5.
TEST_F(MouseTest, AddNeuronPutsItAtTheModelPointOfThePointer) {
  set_mode(SM_AddNeuron{});
  GtkAllocation a;
  gtk_widget_get_allocation(area(), &a);
  struct Case {
    const char* where;
    int x, y;
  } cases[] = {
      {"inside the square", 200, 300},
      {"on an existing neuron", pixel_of(kN0).first, pixel_of(kN0).second},
      {"left margin", 10, 300},
      {"top left corner", 0, 0},
      {"bottom right corner", a.width - 1, a.height - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const NeuralNet before = net();
    std::vector<std::string>& stores = stores_from_now();
    click_at(area(), c.x, c.y);
    const NeuralNet after = net();
    ASSERT_EQ(after.nn_map.size(), before.nn_map.size() + 1);
    EXPECT_EQ(after.free_ind, before.free_ind + 1);
    const Neuron* added = after.nn_map.find(before.free_ind);
    ASSERT_NE(added, nullptr);
    const Point2D expected = trans().fromScreen(c.x, c.y);
    EXPECT_EQ(added->n_coords.p_x, expected.p_x);
    EXPECT_EQ(added->n_coords.p_y, expected.p_y);
    EXPECT_TRUE(added->n_synapses.empty());
    EXPECT_EQ(added->n_exitation.get(), calm);
    EXPECT_EQ(stores.size(), 1u);
    EXPECT_EQ(mode_text(mode()), "SM_AddNeuron");
  }
  // The margin and the corners lie outside the unit square and stay there.
  EXPECT_LT(net().nn_map.find(3)->n_coords.p_x, 0.0);
  EXPECT_LT(net().nn_map.find(4)->n_coords.p_y, 0.0);
  EXPECT_GT(net().nn_map.find(5)->n_coords.p_x, 1.0);
}

// The first neuron gets key 0. The check allows some distance because pixel_of rounds the click to
// a whole pixel.
TEST_F(MouseTest, AddNeuronWorksOnAnEmptyNetwork) {
  store(emptyNet());
  set_mode(SM_AddNeuron{});
  click_model(kN1);
  ASSERT_EQ(net().nn_map.size(), 1u);
  EXPECT_NEAR(net().nn_map.find(0)->n_coords.p_x, kN1.p_x, 0.01);
}

// The selection is set to 0 first, so that Select is seen to clear it. With no neuron hit, the
// source modes pick nothing and keep their mode, and excitation changes nothing.
TEST_F(MouseTest, AnEmptyNetworkHitsNothing) {
  struct Case {
    MouseMode mode;
    const char* after;
  } cases[] = {
      {SM_Select{}, "SM_Select"},
      {SM_AddExLinkSource{}, "SM_AddExLinkSource"},
      {SM_AddInhLinkSource{}, "SM_AddInhLinkSource"},
      {SM_Exite{}, "SM_Exite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mode_text(c.mode));
    store(emptyNet());
    writeCBRef(ed->state.selRef, Selection(0));
    set_mode(c.mode);
    click_model(kN0);
    EXPECT_EQ(mode_text(mode()), c.after);
    EXPECT_TRUE(net().nn_map.empty());
    if (std::holds_alternative<SM_Select>(c.mode)) {
      EXPECT_EQ(readCBRef(ed->state.selRef), Selection{});
    }
  }
}

// One link tool: its source mode, the text of that mode, and the target text without the source
// key. The target text ends in a space, so appending a key gives the full text.
struct LinkTool {
  const char* name;
  MouseMode source;
  const char* source_text;
  const char* target_prefix;
  bool inhibitory;
};
const LinkTool kLinkTools[] = {
    {"excitatory", SM_AddExLinkSource{}, "SM_AddExLinkSource", "SM_AddExLinkTarget ", false},
    {"inhibitory", SM_AddInhLinkSource{}, "SM_AddInhLinkSource", "SM_AddInhLinkTarget ", true},
};

// Neuron 1 is selected, so the synapse panel shows its rows. A click away in the source mode picks
// nothing, and a click on neuron 1 enters the target mode with source 1. There, a click away keeps
// waiting. The click on neuron 2 makes the link in one store, recorded while the mode still held
// source 1, and then returns to the source mode.
TEST_F(MouseTest, LinkToolPicksTheSourceThenLinksToTheTarget) {
  for (const LinkTool& tool : kLinkTools) {
    SCOPED_TRACE(tool.name);
    store(net_of({kN0, kN1, kN2}));
    writeCBRef(ed->state.selRef, Selection(1));
    std::vector<std::string>& stores = stores_from_now();
    set_mode(tool.source);

    click_model(kAway);
    EXPECT_EQ(mode_text(mode()), tool.source_text);
    click_model(kN1);
    EXPECT_EQ(mode_text(mode()), std::string(tool.target_prefix) + "1");
    click_model(kAway);
    EXPECT_EQ(mode_text(mode()), std::string(tool.target_prefix) + "1");
    EXPECT_TRUE(stores.empty()) << "picking the source stores nothing";
    EXPECT_EQ(child_count(ed->widgets.vbox_synapse_goal), 0);

    click_model(kN2);
    // One store, made while the mode still held the source.
    EXPECT_EQ(stores, std::vector<std::string>{std::string(tool.target_prefix) + "1"});
    EXPECT_EQ(mode_text(mode()), tool.source_text);
    const NeuralNet n = net();
    ASSERT_EQ(targets_of(n, 1), std::vector<std::int32_t>{2});
    // The newest synapse is at the front, and its weight carries the tool's defaults.
    const Impulse w = n.nn_map.find(1)->n_synapses.front().s_weight.get();
    if (tool.inhibitory) {
      ASSERT_TRUE(std::holds_alternative<InhibitoryImp>(w));
      EXPECT_EQ(std::get<InhibitoryImp>(w).i_time, def_inh_syn_time);
      EXPECT_EQ(std::get<InhibitoryImp>(w).i_exitation, def_inh_syn_weight);
    } else {
      ASSERT_TRUE(std::holds_alternative<ExitatoryImp>(w));
      EXPECT_EQ(std::get<ExitatoryImp>(w).i_exitation, def_ex_syn_weight);
    }
    EXPECT_TRUE(targets_of(n, 0).empty());
    EXPECT_TRUE(targets_of(n, 2).empty());
    // The selected source's synapse editor shows the new row.
    EXPECT_EQ(child_count(ed->widgets.vbox_synapse_goal), 1);
  }
}

// Each pair of clicks makes one link and returns to the source mode; neither a self link nor a
// repeated link is refused. Targets are listed newest first, so the links 1 to 1, 1 to 2 and 1 to
// 2 read back as {2, 2, 1}.
TEST_F(MouseTest, LinkToolAddsSelfLinksAndRepeatedLinks) {
  for (const LinkTool& tool : kLinkTools) {
    SCOPED_TRACE(tool.name);
    store(net_of({kN0, kN1, kN2}));
    set_mode(tool.source);
    const std::pair<Point2D, Point2D> links[] = {{kN1, kN1}, {kN1, kN2}, {kN1, kN2}};
    for (auto [from, to] : links) {
      click_model(from);
      click_model(to);
      EXPECT_EQ(mode_text(mode()), tool.source_text);
    }
    EXPECT_EQ(targets_of(net(), 1), (std::vector<std::int32_t>{2, 2, 1}));
  }
}

// Source 1 is picked, and then the network is replaced by one holding neuron 0 only, so the picked
// source no longer exists. Whether the target click hits neuron 0 or nothing, no store is made, no
// link appears and the mode returns to the source mode.
TEST_F(MouseTest, StaleSourceLinksNothingAndReturnsToTheSourceMode) {
  struct Case {
    const char* name;
    Point2D target;
  } clicks[] = {{"on a neuron", kN0}, {"away from neurons", kAway}};
  for (const LinkTool& tool : kLinkTools) {
    for (const Case& c : clicks) {
      SCOPED_TRACE(std::string(tool.name) + ", target click " + c.name);
      store(net_of({kN0, kN1}));
      set_mode(tool.source);
      click_model(kN1);
      ASSERT_EQ(mode_text(mode()), std::string(tool.target_prefix) + "1");
      // A new network as "_Создать" makes it: neuron 0 only.
      store(build_neuro_net());
      std::vector<std::string>& stores = stores_from_now();
      click_model(c.target);
      EXPECT_TRUE(stores.empty());
      EXPECT_EQ(net().nn_map.size(), 1u);
      EXPECT_TRUE(targets_of(net(), 0).empty());
      EXPECT_EQ(mode_text(mode()), tool.source_text);
    }
  }
}

// n0 refers into a copy read before the clicks, yet it shows their effect, because the copies
// share the excitation cells. Each click on neuron 0 adds 10: -70, then -60, then -50. Nothing is
// stored, and the label follows because neuron 0 is selected.
TEST_F(MouseTest, ExciteRaisesThePotentialInPlaceWithoutStoring) {
  store(net_of({kN0, kN1}));
  writeCBRef(ed->state.selRef, Selection(0));
  std::vector<std::string>& stores = stores_from_now();
  set_mode(SM_Exite{});
  const NeuralNet n = net();
  const Neuron& n0 = *n.nn_map.find(0);
  ASSERT_EQ(n0.n_exitation.get(), -70.0);

  click_model(kN0);
  EXPECT_EQ(n0.n_exitation.get(), -60.0);
  EXPECT_EQ(label_text(ed->widgets.lbl_ex), "-60.0");
  click_model(kAway);
  EXPECT_EQ(n0.n_exitation.get(), -60.0);
  // A click away from every neuron excites none of them.
  EXPECT_EQ(net().nn_map.find(1)->n_exitation.get(), -70.0);
  click_model(kN0);
  EXPECT_EQ(n0.n_exitation.get(), -50.0) << "a click excites, the step fires";
  EXPECT_EQ(n0.n_fires.get(), 0);
  EXPECT_TRUE(stores.empty());
  EXPECT_EQ(mode_text(mode()), "SM_Exite");
}

// With this inhibition entry on neuron 0, the same click adds 7 instead of 10, so -70 becomes -63.
TEST_F(MouseTest, ExciteIsReducedByActiveInhibition) {
  set_mode(SM_Exite{});
  const Neuron& n0 = *net().nn_map.find(0);
  n0.n_inhibited.set({{5, 3.0}});
  click_model(kN0);
  EXPECT_EQ(n0.n_exitation.get(), -63.0);
}

// A tool button, given as a pointer to its Widgets member, with the mode text it should set.
struct Button {
  GtkWidget* Widgets::*widget;
  const char* mode;
};
const Button kButtons[] = {
    {&Widgets::rBtn_add_neuro, "SM_AddNeuron"},
    {&Widgets::rBtn_add_synapse, "SM_AddExLinkSource"},
    {&Widgets::rBtn_add_inhibitory_synapse, "SM_AddInhLinkSource"},
    {&Widgets::rBtn_exite, "SM_Exite"},
    {&Widgets::rBtn_select_neuro, "SM_Select"},
};

// A mode that no tool sets: only a click in a source mode enters it.
const MouseMode kNoToolsMode = SM_AddInhLinkTarget{0};

// Making the button active already sets its mode. The mode is then overwritten with one that no
// button sets, so only the release can bring the button's mode back.
TEST_F(MouseTest, ReleasingAnActiveRadioButtonSetsItsMode) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.mode);
    GtkWidget* w = ed->widgets.*b.widget;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
    set_mode(kNoToolsMode);
    gtk_button_released(GTK_BUTTON(w));
    EXPECT_EQ(mode_text(mode()), b.mode);
  }
}

// Each way is tried on each tool. Another button is made active and focused first, so the chosen
// one starts inactive and unfocused; Exite takes that role when Select is the tool under test. The
// mode is then reset, so only the way itself can set it. Real clicks and keys arrive
// asynchronously, hence the waits.
TEST_F(MouseTest, EveryWayOfMakingAToolActiveSetsItsMode) {
  test::focus_window(ed->widgets.window1);
  ASSERT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(ed->widgets.window1)));
  GtkWidget* window = ed->widgets.window1;
  struct Way {
    const char* name;
    std::function<void(GtkWidget*)> choose;
  } ways[] = {
      {"gtk_button_clicked", [](GtkWidget* b) { gtk_button_clicked(GTK_BUTTON(b)); }},
      {"a real click", real_click_at_centre},
      {"Space on the focused button",
       [window](GtkWidget* b) {
         gtk_widget_grab_focus(b);
         test::press_keys(window, {GDK_KEY_space});
       }},
      {"its mnemonic", [](GtkWidget* b) { gtk_widget_mnemonic_activate(b, FALSE); }},
      {"made active by a call",
       [](GtkWidget* b) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE); }},
  };
  for (const Way& way : ways) {
    for (const Button& b : kButtons) {
      SCOPED_TRACE(std::string(way.name) + ", " + b.mode);
      GtkWidget* w = ed->widgets.*b.widget;
      GtkWidget* before = w == ed->widgets.rBtn_select_neuro ? ed->widgets.rBtn_exite
                                                             : ed->widgets.rBtn_select_neuro;
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(before), TRUE);
      gtk_widget_grab_focus(before);
      pump();
      set_mode(kNoToolsMode);
      way.choose(w);
      EXPECT_TRUE(pump_until([&] { return mode_text(mode()) == b.mode; })) << mode_text(mode());
      EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
    }
  }
}

// Down from Select walks through entries 1 to 4 of the column, and Up walks back through 3 to 0.
// Each step must move the focus, make the reached button active and set its mode.
TEST_F(MouseTest, ArrowKeysThroughTheToolsSetTheModeOfEachToolReached) {
  // The tools from top to bottom, as the UI description lays them out.
  const Button column[] = {
      {&Widgets::rBtn_select_neuro, "SM_Select"},
      {&Widgets::rBtn_add_neuro, "SM_AddNeuron"},
      {&Widgets::rBtn_add_synapse, "SM_AddExLinkSource"},
      {&Widgets::rBtn_add_inhibitory_synapse, "SM_AddInhLinkSource"},
      {&Widgets::rBtn_exite, "SM_Exite"},
  };
  const int n = static_cast<int>(std::size(column));
  GtkWidget* window = ed->widgets.window1;
  test::focus_window(window);
  ASSERT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ed->widgets.rBtn_select_neuro)));
  gtk_widget_grab_focus(ed->widgets.rBtn_select_neuro);
  pump();
  ASSERT_TRUE(gtk_widget_has_focus(ed->widgets.rBtn_select_neuro));
  auto step = [&](guint key, const Button& to) {
    SCOPED_TRACE(to.mode);
    set_mode(kNoToolsMode);
    test::press_keys(window, {key});
    GtkWidget* w = ed->widgets.*to.widget;
    EXPECT_TRUE(pump_until([&] { return mode_text(mode()) == to.mode; })) << mode_text(mode());
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
    EXPECT_TRUE(gtk_widget_has_focus(w));
  };
  for (int i = 1; i < n; ++i) step(GDK_KEY_Down, column[i]);
  for (int i = n - 2; i >= 0; --i) step(GDK_KEY_Up, column[i]);
}

// Two standalone radio buttons in one group. a is created first and so starts active. The pair
// counts the runs of a's action and of b's action, and each message states the rule for its step.
TEST(WhenPressed, RunsWhenTheButtonBecomesActiveOrIsReleasedActiveOnly) {
  const ObjectRef<GtkWidget> held_a = ref_sink(gtk_radio_button_new(nullptr));
  GtkWidget* a = held_a.get();
  const ObjectRef<GtkWidget> held_b =
      ref_sink(gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(a)));
  GtkWidget* b = held_b.get();
  auto runs = std::make_shared<std::pair<int, int>>(0, 0);
  when_pressed(test::reporter(), a, [runs] { ++runs->first; });
  when_pressed(test::reporter(), b, [runs] { ++runs->second; });
  using Runs = std::pair<int, int>;
  EXPECT_EQ(*runs, Runs(0, 0)) << "connecting runs nothing";
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(b), TRUE);
  EXPECT_EQ(*runs, Runs(0, 1)) << "a becoming inactive runs nothing";
  gtk_button_clicked(GTK_BUTTON(b));
  EXPECT_EQ(*runs, Runs(0, 1)) << "a click on the active one toggles nothing";
  gtk_button_released(GTK_BUTTON(b));
  EXPECT_EQ(*runs, Runs(0, 2)) << "releasing the active one runs it again";
  gtk_button_released(GTK_BUTTON(a));
  EXPECT_EQ(*runs, Runs(0, 2)) << "releasing an inactive one runs nothing";
  gtk_button_clicked(GTK_BUTTON(a));
  EXPECT_EQ(*runs, Runs(1, 2));
  for (GtkWidget* w : {a, b}) gtk_widget_destroy(w);
}

// Select is active, so every other button is inactive, and releasing it must leave the target mode
// alone.
TEST_F(MouseTest, ReleasingAnInactiveRadioButtonSetsNothing) {
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ed->widgets.rBtn_select_neuro), TRUE);
  for (const Button& b : kButtons) {
    if (b.widget == &Widgets::rBtn_select_neuro) continue;
    SCOPED_TRACE(b.mode);
    set_mode(SM_AddExLinkTarget{0});
    gtk_button_released(GTK_BUTTON(ed->widgets.*b.widget));
    EXPECT_EQ(mode_text(mode()), "SM_AddExLinkTarget 0");
  }
}

TEST_F(MouseTest, RealClickOnARadioButtonSetsItsMode) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.mode);
    GtkWidget* w = ed->widgets.*b.widget;
    real_click_at_centre(w);
    EXPECT_TRUE(pump_until([&] { return mode_text(mode()) == b.mode; })) << mode_text(mode());
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
  }
}

// Once source 1 is picked, choosing the same tool again must drop it: the mode goes back to the
// source mode, and the next click picks neuron 2 as a new source. The expected text replaces the
// last character of the picked text with "2", and no link leaves neuron 1. Clicking Select at the
// end makes the next case's click on its tool activate that tool again.
TEST_F(MouseTest, ChoosingALinkToolAgainForgetsThePickedSource) {
  struct Case {
    GtkWidget* Widgets::*button;
    const char* source;
    const char* picked;
  } cases[] = {
      {&Widgets::rBtn_add_synapse, "SM_AddExLinkSource", "SM_AddExLinkTarget 1"},
      {&Widgets::rBtn_add_inhibitory_synapse, "SM_AddInhLinkSource", "SM_AddInhLinkTarget 1"},
  };
  struct Again {
    const char* name;
    std::function<void(GtkWidget*)> choose;
  } agains[] = {
      {"released", [](GtkWidget* b) { gtk_button_released(GTK_BUTTON(b)); }},
      {"a real click", real_click_at_centre},
  };
  for (const Again& again : agains) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(again.name) + ", " + c.source);
      store(net_of({kN0, kN1, kN2}));
      GtkWidget* button = ed->widgets.*c.button;
      gtk_button_clicked(GTK_BUTTON(button));
      ASSERT_EQ(mode_text(mode()), c.source);
      click_model(kN1);
      ASSERT_EQ(mode_text(mode()), c.picked);
      again.choose(button);
      EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
      EXPECT_EQ(mode_text(mode()), c.source);
      // The next click picks a new source instead of linking from the old one.
      click_model(kN2);
      EXPECT_EQ(mode_text(mode()), std::string(c.picked, std::strlen(c.picked) - 1) + "2");
      EXPECT_TRUE(targets_of(net(), 1).empty());
      gtk_button_clicked(GTK_BUTTON(ed->widgets.rBtn_select_neuro));
    }
  }
}

// The pointer sits on neuron 0, while the event claims (2, 2), far from it. Every type and button
// still selects neuron 0 and is answered as handled, so the handler uses only the pointer.
TEST_F(MouseTest, HandlerReadsThePointerAndNothingOfTheEvent) {
  auto [x, y] = pixel_of(kN0);
  warp_pointer(area(), x, y);
  struct Case {
    GdkEventType type;
    guint button;
  } cases[] = {
      {GDK_BUTTON_PRESS, 1}, {GDK_BUTTON_PRESS, 3}, {GDK_2BUTTON_PRESS, 2}, {GDK_3BUTTON_PRESS, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + IntText(c.type) + ", button " + IntText(static_cast<int>(c.button)));
    writeCBRef(ed->state.selRef, Selection{});
    // The event's own position lies far from every neuron.
    EXPECT_TRUE(emit_press(area(), c.type, c.button, 2, 2));
    EXPECT_EQ(readCBRef(ed->state.selRef), Selection(0));
  }
}

// Covers every mode, both on a neuron and away from all of them. The press must rewrite lbl_fires,
// which was set to "stale" before. It must also queue a redraw of the whole area, seen as a
// pending update region that contains the full allocation.
TEST_F(MouseTest, EveryPressQueuesARedrawAndRefreshesThePanel) {
  const MouseMode modes[] = {SM_Select{},
                             SM_AddNeuron{},
                             SM_AddExLinkSource{},
                             SM_AddExLinkTarget{0},
                             SM_AddInhLinkSource{},
                             SM_AddInhLinkTarget{0},
                             SM_Exite{}};
  GtkAllocation a;
  gtk_widget_get_allocation(area(), &a);
  for (Point2D at : {kAway, kN0}) {
    for (const MouseMode& m : modes) {
      SCOPED_TRACE(mode_text(m) + " at (" + DoubleText(at.p_x) + ", " + DoubleText(at.p_y) + ")");
      set_mode(m);
      auto [x, y] = pixel_of(at);
      warp_pointer(area(), x, y);
      gtk_label_set_text(GTK_LABEL(ed->widgets.lbl_fires), "stale");
      EXPECT_TRUE(emit_press(area(), GDK_BUTTON_PRESS, 1, x, y));
      EXPECT_NE(label_text(ed->widgets.lbl_fires), "stale");
      // Nothing has been drawn since the press: the whole area waits for it.
      GdkRegion* pending = gdk_window_get_update_area(gtk_widget_get_window(area()));
      ASSERT_NE(pending, nullptr);
      GdkRectangle whole{0, 0, a.width, a.height};
      EXPECT_EQ(gdk_region_rect_in(pending, &whole), GDK_OVERLAP_RECTANGLE_IN);
      gdk_region_destroy(pending);
    }
  }
}

// Widths 40 and 60 must count as too small, and 61 as usable. Shrinking the window to 1 by 1 lets
// it fall to the area's size request, and the loop waits until the allocation matches.
TEST_F(MouseTest, AreaOfSixtyPixelsOrLessHitsAndAddsNothing) {
  struct Size {
    int width;
    bool usable;
  } sizes[] = {{40, false}, {60, false}, {61, true}};
  for (const Size& s : sizes) {
    SCOPED_TRACE("width " + IntText(s.width));
    gtk_widget_set_size_request(area(), s.width, 200);
    gtk_window_resize(GTK_WINDOW(ed->widgets.window1), 1, 1);
    ASSERT_TRUE(pump_until([&] {
      GtkAllocation a;
      gtk_widget_get_allocation(area(), &a);
      return a.width == s.width;
    }));
    // A fresh network each round, so neuron 0 is alone and starts calm at -70.
    store(build_neuro_net());
    // Where neuron 0 is drawn: without a guard the click would hit it.
    auto [x, y] = pixel_of(kN0);

    writeCBRef(ed->state.selRef, Selection{});
    set_mode(SM_Select{});
    click_at(area(), x, y);
    EXPECT_EQ(readCBRef(ed->state.selRef), s.usable ? Selection(0) : Selection{});

    set_mode(SM_AddExLinkSource{});
    click_at(area(), x, y);
    EXPECT_EQ(mode_text(mode()), s.usable ? "SM_AddExLinkTarget 0" : "SM_AddExLinkSource");

    set_mode(SM_Exite{});
    click_at(area(), x, y);
    EXPECT_EQ(net().nn_map.find(0)->n_exitation.get(), s.usable ? -60.0 : -70.0);

    writeCBRef(ed->state.selRef, Selection{});
    set_mode(SM_AddNeuron{});
    gtk_label_set_text(GTK_LABEL(ed->widgets.lbl_ex), "stale");
    // The selection was cleared and lbl_ex made stale just before, so -XX.x shows that the panel
    // was refreshed even when no neuron was added.
    click_at(area(), x, y);
    EXPECT_EQ(net().nn_map.size(), s.usable ? 2u : 1u);
    EXPECT_EQ(label_text(ed->widgets.lbl_ex), "-XX.x") << "the panel is refreshed";
  }
}

// The editor starts in Select mode, so a real click on neuron 0 selects it. In add mode, a real
// click at (100, 400) then creates key 1 at that point.
TEST_F(MouseTest, RealClickSelectsAndAdds) {
  auto [x, y] = pixel_of(kN0);
  real_click_at(area(), x, y);
  EXPECT_TRUE(pump_until([&] { return readCBRef(ed->state.selRef) == Selection(0); }));
  EXPECT_EQ(label_text(ed->widgets.lbl_number), "0");

  set_mode(SM_AddNeuron{});
  real_click_at(area(), 100, 400);
  ASSERT_TRUE(pump_until([&] { return net().nn_map.size() == 2; }));
  const Point2D expected = trans().fromScreen(100, 400);
  EXPECT_EQ(net().nn_map.find(1)->n_coords.p_x, expected.p_x);
  EXPECT_EQ(net().nn_map.find(1)->n_coords.p_y, expected.p_y);
}

TEST_F(MouseTest, MultipleClicksRunTheHandlerForEveryPressEvent) {
  // Generous, so that a slow machine still sees one multiple click.
  GtkSettings* settings = gtk_settings_get_default();
  // The old double-click time is kept so it can be put back at the end.
  gint old_time = 0;
  g_object_get(settings, "gtk-double-click-time", &old_time, nullptr);
  g_object_set(settings, "gtk-double-click-time", 5000, nullptr);
  struct Case {
    int clicks;
    guint button;
    std::size_t added;
  } cases[] = {
      {1, 1, 1},  // one press
      {2, 1, 3},  // two presses and a double-press event
      {3, 1, 5},  // three presses, a double- and a triple-press event
      {1, 3, 1},  // any button counts
      {2, 2, 3},
  };
  set_mode(SM_AddNeuron{});
  // added counts every press event GTK delivers: one per press, plus a double-press event for two
  // clicks and also a triple-press event for three, giving 1, 3 and 5. x moves by 80 before each
  // case, to 140, 220, 300, 380 and 460.
  int x = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(IntText(c.clicks) + " clicks of button " + IntText(static_cast<int>(c.button)));
    const std::size_t before = net().nn_map.size();
    // A new place for every case, so that no two cases make one click.
    x += 80;
    real_clicks(area(), x, 300, c.button, c.clicks);
    // Waits for the expected count, then pumps once more, so that a late extra event would push
    // the count past it.
    pump_until([&] { return net().nn_map.size() >= before + c.added; });
    pump();
    const NeuralNet n = net();
    ASSERT_EQ(n.nn_map.size(), before + c.added);
    const Point2D expected = trans().fromScreen(x, 300);
    // Keys are handed out in order, so those at or above before belong to this case, and all of
    // them lie at the clicked pixel.
    for (auto [key, neuron] : n.nn_map) {
      if (static_cast<std::size_t>(key) < before) continue;
      EXPECT_EQ(neuron.n_coords.p_x, expected.p_x);
      EXPECT_EQ(neuron.n_coords.p_y, expected.p_y);
    }
  }
  g_object_set(settings, "gtk-double-click-time", old_time, nullptr);
}

// Two presses and a double-press event add three neurons to the start-up network's one, giving
// four.
TEST_F(MouseTest, SynthesizedDoubleClickAddsThreeNeurons) {
  set_mode(SM_AddNeuron{});
  auto [x, y] = pixel_of(kAway);
  warp_pointer(area(), x, y);
  // What GTK delivers for a double click.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS}) {
    EXPECT_TRUE(emit_press(area(), type, 1, x, y));
  }
  EXPECT_EQ(net().nn_map.size(), 4u);
}

// ---- a UI description that makes another radio button active ----

std::string read_file(const std::string& path) {
  // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The UI file is copied with rBtn_add_neuro made active, yet the editor must start in Select mode.
// The click at (100, 100) therefore adds nothing and leaves the start-up network's one neuron.
TEST(MouseStartTest, ModeIsSelectWhateverButtonTheFileMakesActive) {
  std::string glade = read_file(test::ui_file());
  const std::string anchor = "id=\"rBtn_add_neuro\">";
  const std::size_t at = glade.find(anchor);
  ASSERT_NE(at, std::string::npos);
  // After the group, so that joining the group does not undo it.
  const std::string group = "<property name=\"group\">rBtn_select_neuro</property>";
  const std::size_t g = glade.find(group, at);
  ASSERT_NE(g, std::string::npos);
  glade.insert(g + group.size(), "<property name=\"active\">True</property>");

  // mkdtemp replaces the X's with a unique name and creates the directory; the file is written
  // there under the name dendo.glade.
  char dir_template[] = "/tmp/raz-mouse-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  { std::ofstream(dir + "/dendo.glade", std::ios::binary) << glade; }

  test::reporter().set_gui_ready();
  Editor ed = start_editor(test::reporter(), dir + "/dendo.glade", false);
  ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(ed.widgets.sim_area); }));

  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ed.widgets.rBtn_add_neuro)));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(ed.widgets.rBtn_select_neuro)));
  EXPECT_EQ(mode_text(ed.state.modeRef.get()), "SM_Select");
  // A click selects instead of adding.
  click_at(ed.widgets.sim_area, 100, 100);
  EXPECT_EQ(readCBRef(ed.state.netRef).nn_map.size(), 1u);

  test::close_test_editor(ed);
  // The file is removed first, since rmdir only removes an empty directory.
  std::remove((dir + "/dendo.glade").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace raz
