// The side panel and the synapse editor on the real widgets.
#include "editor/panel.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "editor/glib_handles.hpp"
#include "editor/startup.hpp"
#include "gui_support.hpp"
#include "persistence/number_text.hpp"
#include "tests/locale_guard.hpp"

namespace raz {
namespace {

using test::children_of;
using test::label_text;

// Copies the allocation GTK last gave the widget; rows_on_screen treats a height of 1 or less as
// not yet laid out.
GtkAllocation allocation(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  return a;
}

// A synapse row as the user sees it.
struct Row {
  // The label's text, the target neuron's key as the panel prints it.
  std::string target;
  // The value read back from the spin button, which is what the panel shows, possibly clamped, and
  // not the synapse's stored weight.
  double weight;
  // Kept so a test can focus, type into or step this row's spin button.
  GtkWidget* spin;
};

// The rows from top to bottom, once every one of them has been laid out; a
// label must sit level with its spin button.
std::vector<Row> rows_on_screen(const Widgets& w) {
  // Labels and spin buttons live in two separate columns, so a row exists only as a pairing of the
  // nth label with the nth spin button; the counts must match.
  const std::vector<GtkWidget*> labels = children_of(w.vbox_synapse_goal);
  const std::vector<GtkWidget*> spins = children_of(w.vbox_synapse_weight);
  EXPECT_EQ(labels.size(), spins.size());
  auto laid_out = [](const std::vector<GtkWidget*>& ws) {
    return std::all_of(ws.begin(), ws.end(), [](GtkWidget* x) { return allocation(x).height > 1; });
  };
  // Sorting by y before every child has a real allocation would give an arbitrary order, so this
  // waits until each label and spin button is taller than 1 pixel.
  EXPECT_TRUE(test::pump_until([&] { return laid_out(labels) && laid_out(spins); }));
  // Takes the vector by value and sorts the copy, leaving the container order from children_of
  // untouched.
  auto by_y = [](std::vector<GtkWidget*> ws) {
    std::sort(ws.begin(), ws.end(),
              [](GtkWidget* a, GtkWidget* b) { return allocation(a).y < allocation(b).y; });
    return ws;
  };
  const std::vector<GtkWidget*> l = by_y(labels);
  const std::vector<GtkWidget*> s = by_y(spins);
  std::vector<Row> rows;
  // Uses the smaller count so a mismatch, already reported above, never reads past either vector.
  for (std::size_t i = 0; i < std::min(l.size(), s.size()); ++i) {
    const GtkAllocation la = allocation(l[i]);
    const GtkAllocation sa = allocation(s[i]);
    // The label's vertical centre must fall in the spin button's half-open span; a spin button at
    // y 40 with height 26 covers 40 to 65, so a label at y 45 with height 17 has centre 53 and
    // passes.
    const int centre = la.y + la.height / 2;
    EXPECT_TRUE(centre >= sa.y && centre < sa.y + sa.height)
        << "row " + IntText(static_cast<std::int32_t>(i)) + ": label at y " + IntText(la.y) + "+" +
               IntText(la.height) + ", spin button at y " + IntText(sa.y) + "+" +
               IntText(sa.height);
    // Pairs the nth label with the nth spin button after both are sorted by y.
    rows.push_back({label_text(l[i]), gtk_spin_button_get_value(GTK_SPIN_BUTTON(s[i])), s[i]});
  }
  return rows;
}

// A spin button's text, its decimal comma (under a Russian locale) as a point.
std::string entry_text(GtkWidget* spin) {
  std::string t = gtk_entry_get_text(GTK_ENTRY(spin));
  // Every comma becomes a point, so expectations such as "15.0" hold under both the C and the
  // Russian locale.
  std::replace(t.begin(), t.end(), ',', '.');
  return t;
}

// Collects the rows' target labels in screen order, for comparing against the expected key order.
std::vector<std::string> targets(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.target);
  return out;
}

// The source key must exist, since find's result is dereferenced unchecked; a missing target
// throws. The reference points into net, and weights are set through it although it is const.
const Synapse& synapse_to(const NeuralNet& net, std::int32_t source, std::int32_t target) {
  for (const Synapse& s : net.nn_map.find(source)->n_synapses) {
    if (s.s_target == target) return s;
  }
  throw std::runtime_error("no such synapse");
}

// Eight neurons; neuron 0 is linked to 3 (excitatory), 5 (inhibitory) and 7
// (excitatory), in that order, with the weights 1.5, 2.5 and 3.5.
NeuralNet linked_net() {
  // Each nn_create_neuron and nn_add_link call returns a new network, which replaces net.
  NeuralNet net = emptyNet();
  // Places neuron i at x 0.1 * i on the line y 0.5, so the eight neurons sit at x 0 to 0.7.
  for (int i = 0; i < 8; ++i) net = nn_create_neuron(net, {}, {0.1 * i, 0.5});
  net = nn_add_link(net, ExitatorySyn, 0, 3);
  net = nn_add_link(net, InhibitorySyn, 0, 5);
  net = nn_add_link(net, ExitatorySyn, 0, 7);
  // Weights are set after linking, through the synapses' cells; InhibitoryImp takes the duration
  // first (100) and then the weight (2.5), as the in-place test reads them.
  synapse_to(net, 0, 3).s_weight.set(ExitatoryImp{1.5});
  synapse_to(net, 0, 5).s_weight.set(InhibitoryImp{100, 2.5});
  synapse_to(net, 0, 7).s_weight.set(ExitatoryImp{3.5});
  return net;
}

// Each test gets a fresh editor from start_test_editor(false), closed again in TearDown.
class Panel : public testing::Test {
 protected:
  void TearDown() override { test::close_test_editor(ed); }

  // Only stores the selection; SpinButtonsHoldTheMinimumUntilTheFirstRefresh shows that this alone
  // builds the rows, with values left at the minimum until refreshPanel runs.
  void select(Selection s) { writeCBRef(ed.state.selRef, s); }
  // What a click in select mode does: store the selection, then refresh.
  void select_and_refresh(Selection s) {
    select(s);
    ed.refreshPanel();
  }
  const Widgets& w() const { return ed.widgets; }

  Editor ed = test::start_test_editor(false);
};

TEST_F(Panel, NothingSelectedShowsThePlaceholders) {
  // A real neuron is shown first, so the placeholder checks below prove that clearing the
  // selection replaced real values.
  select_and_refresh(0);
  ASSERT_EQ(label_text(w().lbl_ex), "-70.0");
  select_and_refresh(std::nullopt);
  EXPECT_EQ(label_text(w().lbl_number), "-");
  EXPECT_EQ(label_text(w().lbl_ex), "-XX.x");
  EXPECT_EQ(label_text(w().lbl_inh), "X.x");
  EXPECT_EQ(label_text(w().lbl_fires), "YYYY");
}

TEST_F(Panel, SelectedNeuronShowsItsNumbers) {
  // Numbers are shown to one decimal; the inhibition label shows the total of the list's amounts,
  // so 1.0 + 2.5 gives "3.5", while 0.25 gives "0.3" and 0.04 gives "0.0".
  struct Case {
    double potential;
    InhibitionList inhibition;
    std::int32_t fires;
    const char *ex, *inh, *count;
  } cases[] = {
      {-70.05, {}, 0, "-70.1", "0.0", "0"},
      {-50.0, {{3, 0.25}}, 12, "-50.0", "0.3", "12"},
      {-49.96, {{1, 1.0}, {5, 2.5}}, 1234567, "-50.0", "3.5", "1234567"},
      {12.34, {{0, 0.04}}, -1, "12.3", "0.0", "-1"},
  };
  // A reference into the editor's current network; its cells are set directly without storing the
  // network, so only the following refreshPanel brings the new values onto the labels.
  const Neuron& n = *readCBRef(ed.state.netRef).nn_map.find(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ex);
    n.n_exitation.set(c.potential);
    n.n_inhibited.set(c.inhibition);
    n.n_fires.set(c.fires);
    select_and_refresh(0);
    EXPECT_EQ(label_text(w().lbl_number), "0");
    EXPECT_EQ(label_text(w().lbl_ex), c.ex);
    EXPECT_EQ(label_text(w().lbl_inh), c.inh);
    EXPECT_EQ(label_text(w().lbl_fires), c.count);
  }
}

// Keys need not start at 0 or be positive; the number label shows the key itself, here -3 and 12,
// with free_ind set one above the largest key.
TEST_F(Panel, NumberLabelShowsTheKeyOfALoadedNetwork) {
  NeuralNet net;
  net.nn_map = NeuronMap<Neuron>::from_list(
      {{-3, mkNeuron({}, {0.2, 0.2})}, {12, mkNeuron({}, {0.8, 0.8})}});
  net.free_ind = 13;
  writeCBRef(ed.state.netRef, net);
  // Both neurons come from mkNeuron with an empty first argument, and each shows -70.0.
  for (auto [key, text] : {std::pair{-3, "-3"}, std::pair{12, "12"}}) {
    SCOPED_TRACE(text);
    select_and_refresh(key);
    EXPECT_EQ(label_text(w().lbl_number), text);
    EXPECT_EQ(label_text(w().lbl_ex), "-70.0");
  }
}

// Rows follow the order in which the links were added, 3, 5 and 7, and the editor holds one weight
// setter for each row.
TEST_F(Panel, RowsRunFromTheOldestSynapseAtTheTopEachBesideItsWeight) {
  writeCBRef(ed.state.netRef, linked_net());
  select_and_refresh(0);
  const std::vector<Row> rows = rows_on_screen(w());
  EXPECT_EQ(targets(rows), (std::vector<std::string>{"3", "5", "7"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].weight, 1.5);
  EXPECT_EQ(rows[1].weight, 2.5);
  EXPECT_EQ(rows[2].weight, 3.5);
  EXPECT_EQ(ed.state.weightSetters.get().size(), 3u);
}

TEST_F(Panel, SpinButtonsHoldTheMinimumUntilTheFirstRefresh) {
  writeCBRef(ed.state.netRef, linked_net());
  select(0);
  // Without a refresh every spin button sits at its lower bound of -15.
  for (const Row& r : rows_on_screen(w())) EXPECT_EQ(r.weight, -15.0) << r.target;
  GtkAdjustment* adj = gtk_spin_button_get_adjustment(GTK_SPIN_BUTTON(rows_on_screen(w())[0].spin));
  EXPECT_EQ(gtk_adjustment_get_lower(adj), -15.0);
  EXPECT_EQ(gtk_adjustment_get_upper(adj), 15.0);
  EXPECT_EQ(gtk_adjustment_get_step_increment(adj), 0.5);
}

// Switching to neuron 1, which has no outgoing synapses, must empty both columns and drop every
// weight setter.
TEST_F(Panel, NeuronWithoutSynapsesHasNoRows) {
  writeCBRef(ed.state.netRef, linked_net());
  select_and_refresh(0);
  ASSERT_EQ(children_of(w().vbox_synapse_goal).size(), 3u);
  select_and_refresh(1);
  EXPECT_TRUE(children_of(w().vbox_synapse_goal).empty());
  EXPECT_TRUE(children_of(w().vbox_synapse_weight).empty());
  EXPECT_TRUE(ed.state.weightSetters.get().empty());
}

TEST_F(Panel, TurningASpinButtonChangesThatSynapseInPlace) {
  const NeuralNet net = linked_net();
  writeCBRef(ed.state.netRef, net);
  select_and_refresh(0);
  auto stores = std::make_shared<int>(0);
  // Registered after the network is stored, so it counts only the stores caused by the spin
  // buttons below.
  addCB(ed.state.netRef, [stores](const NeuralNet&) { ++*stores; });
  const std::vector<Row> rows = rows_on_screen(w());
  ASSERT_EQ(targets(rows), (std::vector<std::string>{"3", "5", "7"}));

  // Row 1 goes from 2.5 up one step of 0.5 to 3.0, and row 2 from 3.5 down to 3.0.
  gtk_spin_button_spin(GTK_SPIN_BUTTON(rows[1].spin), GTK_SPIN_STEP_FORWARD, 0.5);
  gtk_spin_button_spin(GTK_SPIN_BUTTON(rows[2].spin), GTK_SPIN_STEP_BACKWARD, 0.5);

  // Read from the local copy: the expectations hold only because the panel changes the synapse's
  // cell, which this copy shares.
  const Impulse to5 = synapse_to(net, 0, 5).s_weight.get();
  ASSERT_TRUE(std::holds_alternative<InhibitoryImp>(to5));
  EXPECT_EQ(std::get<InhibitoryImp>(to5).i_time, 100) << "the duration stays";
  EXPECT_EQ(std::get<InhibitoryImp>(to5).i_exitation, 3.0);
  const Impulse to7 = synapse_to(net, 0, 7).s_weight.get();
  ASSERT_TRUE(std::holds_alternative<ExitatoryImp>(to7));
  EXPECT_EQ(std::get<ExitatoryImp>(to7).i_exitation, 3.0);
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 1.5) << "the other rows stay";

  // The weight is written into the synapse's cell; the network cell sees no store, and its map
  // stays the same map.
  EXPECT_EQ(*stores, 0) << "the network cell is not stored into";
  EXPECT_TRUE(readCBRef(ed.state.netRef).nn_map.same_map(net.nn_map));
}

TEST_F(Panel, ShowingAWeightOutsideTheRangeNeverChangesIt) {
  const NeuralNet net = linked_net();
  // Both weights lie outside the spin buttons' range of -15 to 15.
  synapse_to(net, 0, 3).s_weight.set(ExitatoryImp{20.0});
  synapse_to(net, 0, 5).s_weight.set(InhibitoryImp{100, -20.0});
  writeCBRef(ed.state.netRef, net);
  select_and_refresh(0);
  // A second refresh shows that refreshing repeatedly never writes the clamped value back.
  ed.refreshPanel();
  // A store of the same network re-announces the selection and rebuilds rows.
  writeCBRef(ed.state.netRef, net);
  const std::vector<Row> rows = rows_on_screen(w());
  ASSERT_EQ(targets(rows), (std::vector<std::string>{"3", "5", "7"}));
  // The spin buttons show 15 and -15 while the synapses keep 20 and -20.
  EXPECT_EQ(rows[0].weight, 15.0) << "shown clamped";
  EXPECT_EQ(rows[1].weight, -15.0) << "shown clamped";
  EXPECT_EQ(entry_text(rows[1].spin), "-15.0");
  EXPECT_EQ(entry_text(rows[0].spin), "15.0");
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 20.0);
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 5).s_weight.get()), -20.0);

  // Until the user turns the spin button.
  gtk_spin_button_spin(GTK_SPIN_BUTTON(rows[0].spin), GTK_SPIN_STEP_BACKWARD, 0.5);
  // Stepping down from the shown 15 stores 14.5; the untouched row keeps its -20.
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 14.5);
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 5).s_weight.get()), -20.0);
}

TEST_F(Panel, StaleSelectionCountsAsNoSelection) {
  writeCBRef(ed.state.netRef, linked_net());
  select_and_refresh(5);
  ASSERT_EQ(label_text(w().lbl_number), "5");
  // A new network without key 5, as after "_Создать".
  writeCBRef(ed.state.netRef, build_neuro_net());
  // The stale key is dropped: the selection cell itself becomes empty.
  EXPECT_EQ(readCBRef(ed.state.selRef), std::nullopt);
  EXPECT_EQ(label_text(w().lbl_number), "-");
  EXPECT_EQ(label_text(w().lbl_ex), "-XX.x");
  EXPECT_EQ(label_text(w().lbl_inh), "X.x");
  EXPECT_EQ(label_text(w().lbl_fires), "YYYY");

  // A key stored straight into the selection cell.
  select_and_refresh(42);
  // Even while the cell still holds the missing key 42, the panel shows the placeholders and no
  // rows.
  EXPECT_EQ(label_text(w().lbl_number), "-");
  EXPECT_EQ(label_text(w().lbl_ex), "-XX.x");
  EXPECT_TRUE(children_of(w().vbox_synapse_goal).empty());
}

TEST_F(Panel, NewNetworkReannouncesTheSelectionAndRefreshes) {
  const NeuralNet net = linked_net();
  writeCBRef(ed.state.netRef, net);
  select_and_refresh(0);
  // Changes the shared cell without a store, so the panel still shows -70.0.
  net.nn_map.find(0)->n_exitation.set(-60.0);
  ASSERT_EQ(label_text(w().lbl_ex), "-70.0");

  // The added link is the network's fourth synapse from neuron 0, so its row comes last.
  writeCBRef(ed.state.netRef, nn_add_link(net, ExitatorySyn, 0, 1));
  EXPECT_EQ(readCBRef(ed.state.selRef), Selection{0});
  EXPECT_EQ(label_text(w().lbl_ex), "-60.0") << "the panel was refreshed";
  const std::vector<Row> rows = rows_on_screen(w());
  EXPECT_EQ(targets(rows), (std::vector<std::string>{"3", "5", "7", "1"}))
      << "the new link shows at the bottom";
  ASSERT_EQ(rows.size(), 4u);
  // The new link's weight reads 4.0, as nn_add_link leaves it.
  EXPECT_EQ(rows[3].weight, 4.0) << "the refresh set the new row's spin button";
  EXPECT_EQ(rows[0].weight, 1.5);
}

TEST_F(Panel, ReannouncingTheSelectionBuildsNewRows) {
  writeCBRef(ed.state.netRef, linked_net());
  select_and_refresh(0);
  GtkWidget* old_label = children_of(w().vbox_synapse_goal).at(0);
  // GLib clears old_label when the label is finalized, proving that re-selecting destroys the rows
  // instead of reusing them.
  g_object_add_weak_pointer(G_OBJECT(old_label), reinterpret_cast<gpointer*>(&old_label));
  select_and_refresh(0);
  EXPECT_EQ(old_label, nullptr) << "the old row is gone";
  EXPECT_EQ(children_of(w().vbox_synapse_goal).size(), 3u);
  EXPECT_EQ(targets(rows_on_screen(w())), (std::vector<std::string>{"3", "5", "7"}));
}

using test::focus_window;
using test::press_keys;

TEST_F(Panel, LeavingASpinButtonUnchangedKeepsAWeightWithMoreDigits) {
  const NeuralNet net = linked_net();
  // 1.23 is shown rounded to "1.2"; entering and leaving the field must not store that rounding.
  synapse_to(net, 0, 3).s_weight.set(ExitatoryImp{1.23});
  writeCBRef(ed.state.netRef, net);
  select_and_refresh(0);
  const std::vector<Row> rows = rows_on_screen(w());
  // Focus changes, and the focus-out of a spin button, happen only while the toplevel window has
  // keyboard focus.
  focus_window(w().window1);
  ASSERT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(w().window1)));
  gtk_widget_grab_focus(rows[0].spin);
  test::pump();
  ASSERT_TRUE(gtk_widget_has_focus(rows[0].spin));
  gtk_widget_grab_focus(w().rBtn_select_neuro);
  test::pump();
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 1.23);
  // The focused row is removed when the selection is announced again.
  gtk_widget_grab_focus(rows_on_screen(w())[0].spin);
  test::pump();
  select_and_refresh(0);
  test::pump();
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 1.23);
}

TEST_F(Panel, RefreshLeavesAValueBeingTypedAlone) {
  const NeuralNet net = linked_net();
  writeCBRef(ed.state.netRef, net);
  select_and_refresh(0);
  GtkWidget* spin = rows_on_screen(w())[0].spin;
  // Sets the text without committing it, as typing would.
  gtk_entry_set_text(GTK_ENTRY(spin), "3");
  // The refresh must leave the text being typed alone.
  ed.refreshPanel();
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(spin)), "3");
  // Committing parses "3" and stores 3.0 into the synapse.
  gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
  EXPECT_EQ(i_exitation(synapse_to(net, 0, 3).s_weight.get()), 3.0);
}

TEST_F(Panel, WeightTakesWhatTheUserSetsAndNeverWhatTheProgramWrites) {
  focus_window(w().window1);
  ASSERT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(w().window1)));
  GtkWidget* elsewhere = w().rBtn_select_neuro;
  // Each action starts with the row just built and refreshed, unfocused.
  auto enter = [](GtkWidget* spin) {
    gtk_widget_grab_focus(spin);
    test::pump();
    // Typing replaces the whole text, as after a click into the field.
    gtk_editable_select_region(GTK_EDITABLE(spin), 0, -1);
  };
  auto type = [&](std::vector<guint> keys) {
    // Copies keys into the action, because the vector passed to type is a temporary.
    return [&, keys](GtkWidget* spin) {
      enter(spin);
      press_keys(w().window1, keys);
    };
  };
  // Moving focus to the select-neuron radio button gives the spin button its focus-out.
  auto leave = [&](GtkWidget*) {
    gtk_widget_grab_focus(elsewhere);
    test::pump();
  };
  // Chains two actions on the same spin button, as in typing and then leaving.
  auto then = [](std::function<void(GtkWidget*)> a, std::function<void(GtkWidget*)> b) {
    return [a, b](GtkWidget* spin) {
      a(spin);
      b(spin);
    };
  };
  struct Case {
    const char* what;
    double weight;  // the synapse's weight before
    std::function<void(GtkWidget*)> act;
    double stored;  // its weight afterwards
    const char* shown;
  } cases[] = {
      // The user's own values, even those equal to what was shown.
      {"type the shown rounding, Return", 4.25,
       type({GDK_KEY_4, GDK_KEY_period, GDK_KEY_2, GDK_KEY_Return}), 4.2, "4.2"},
      {"type the shown rounding, leave the field", 4.25,
       then(type({GDK_KEY_4, GDK_KEY_period, GDK_KEY_2}), leave), 4.2, "4.2"},
      {"delete the last digit and type it again, Return", 4.25,
       type({GDK_KEY_End, GDK_KEY_BackSpace, GDK_KEY_2, GDK_KEY_Return}), 4.2, "4.2"},
      {"type another value, Return", 4.25, type({GDK_KEY_3, GDK_KEY_Return}), 3.0, "3.0"},
      {"type the shown clamp of a weight out of range, Return", 20.0,
       type({GDK_KEY_1, GDK_KEY_5, GDK_KEY_Return}), 15.0, "15.0"},
      {"the Up key", 4.25, type({GDK_KEY_Up}), 4.75, "4.8"},
      {"type a value, then the Down key", 4.25, type({GDK_KEY_3, GDK_KEY_Down}), 2.5, "2.5"},
      {"a click on the up arrow", 4.25,
       [](GtkWidget* spin) {
         // The arrows fill the right end of the spin button's own window,
         // which is as high as the button asks, not as its allocation.
         gint width = 0, height = 0;
         // Measures the spin button's own window; x at width - 4 lies in the arrow column and y at
         // height / 4 in its upper half, on the up arrow.
         gdk_drawable_get_size(gtk_widget_get_window(spin), &width, &height);
         test::real_click_at(spin, width - 4, height / 4);
       },
       4.75, "4.8"},
      {"a step", 4.25,
       [](GtkWidget* spin) {
         // A programmatic step counts as a user change: 4.25 plus 0.5 stores 4.75, shown as "4.8".
         gtk_spin_button_spin(GTK_SPIN_BUTTON(spin), GTK_SPIN_STEP_FORWARD, 0.5);
       },
       4.75, "4.8"},
      // What the program writes, or reads back of its own text.
      {"Return without an edit", 4.25, type({GDK_KEY_Return}), 4.25, "4.2"},
      {"enter and leave the field without an edit", 4.25, then(enter, leave), 4.25, "4.2"},
      {"enter and leave the field of a weight out of range", 20.0, then(enter, leave), 20.0,
       "15.0"},
      {"the periodic refresh of a weight out of range", 20.0,
       [&](GtkWidget*) {
         ed.refreshPanel();
         ed.refreshPanel();
       },
       20.0, "15.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new network, so the previous case's changes cannot carry over.
    const NeuralNet net = linked_net();
    // A copy of the synapse's weight cell; the expectations read it after the panel writes, so it
    // refers to the same value as the network.
    const Cell<Impulse> weight = synapse_to(net, 0, 3).s_weight;
    weight.set(ExitatoryImp{c.weight});
    writeCBRef(ed.state.netRef, net);
    select_and_refresh(0);
    const std::vector<Row> rows = rows_on_screen(w());
    ASSERT_EQ(targets(rows), (std::vector<std::string>{"3", "5", "7"}));
    GtkWidget* spin = rows[0].spin;
    c.act(spin);
    test::pump();
    EXPECT_EQ(i_exitation(weight.get()), c.stored);
    EXPECT_EQ(entry_text(spin), c.shown);
    // Nothing the program does afterwards changes it again.
    leave(spin);
    ed.refreshPanel();
    test::pump();
    EXPECT_EQ(i_exitation(weight.get()), c.stored);
    EXPECT_EQ(i_exitation(synapse_to(net, 0, 7).s_weight.get()), 3.5) << "the other rows stay";
  }
}

// GTK's numeric filter knows only the locale's decimal point; a '.' typed
// under ru_RU.UTF-8 was dropped ("3.7" became 37, stored as 15).  Typed with
// real keys, a '.' reads as the point in both locales, and so does the
// locale's own point; the filter's other rules and the text the program
// writes (with the locale's point) stay.
TEST_F(Panel, TypedPointReadsAsTheDecimalPointInEitherLocale) {
  focus_window(w().window1);
  ASSERT_TRUE(gtk_window_has_toplevel_focus(GTK_WINDOW(w().window1)));
  struct Case {
    const char* what;
    std::vector<guint> keys;  // typed over the whole text
    double stored_c;          // the weight afterwards under the C locale
    double stored_ru;         // and under ru_RU.UTF-8
    const char* shown;        // its text, '.' standing for the locale's point
  } cases[] = {
      {"3.7", {GDK_KEY_3, GDK_KEY_period, GDK_KEY_7, GDK_KEY_Return}, 3.7, 3.7, "3.7"},
      {"-2.5",
       {GDK_KEY_minus, GDK_KEY_2, GDK_KEY_period, GDK_KEY_5, GDK_KEY_Return},
       -2.5,
       -2.5,
       "-2.5"},
      {".5", {GDK_KEY_period, GDK_KEY_5, GDK_KEY_Return}, 0.5, 0.5, "0.5"},
      // The locale's own point; under C a comma is no point and is dropped.
      {"3,7", {GDK_KEY_3, GDK_KEY_comma, GDK_KEY_7, GDK_KEY_Return}, 15.0, 3.7, "15.0|3.7"},
      // One digit after the point, as before.
      {"4.25", {GDK_KEY_4, GDK_KEY_period, GDK_KEY_2, GDK_KEY_5, GDK_KEY_Return}, 4.2, 4.2, "4.2"},
      // One point: a second one, of either kind, is dropped.
      {"1.,5",
       {GDK_KEY_1, GDK_KEY_period, GDK_KEY_comma, GDK_KEY_5, GDK_KEY_Return},
       1.5,
       1.5,
       "1.5"},
      {"1.2.",
       {GDK_KEY_1, GDK_KEY_period, GDK_KEY_2, GDK_KEY_period, GDK_KEY_Return},
       1.2,
       1.2,
       "1.2"},
      // Read back on a step too: 3.7 and one step up.
      {"3.7, Up", {GDK_KEY_3, GDK_KEY_period, GDK_KEY_7, GDK_KEY_Up}, 4.2, 4.2, "4.2"},
  };
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    // Made in each loop pass, before setlocale changes the locale.
    test::LocaleGuard guard;
    // scripts/install-deps makes the locale; without it this test proves nothing.
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "the locale " << locale << " is missing";
    // Every locale other than "C" here is the Russian one, whose decimal point is a comma.
    const bool ru = std::string(locale) != "C";
    // Checks that the locale really uses a comma as its point; otherwise the Russian pass would
    // repeat the C one.
    ASSERT_STREQ(std::localeconv()->decimal_point, ru ? "," : ".");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const NeuralNet net = linked_net();
      const Cell<Impulse> weight = synapse_to(net, 0, 3).s_weight;
      writeCBRef(ed.state.netRef, net);
      select_and_refresh(0);
      GtkWidget* spin = rows_on_screen(w())[0].spin;
      gtk_widget_grab_focus(spin);
      test::pump();
      gtk_editable_select_region(GTK_EDITABLE(spin), 0, -1);
      press_keys(w().window1, c.keys);
      test::pump();
      // Under C the comma in "3,7" is dropped, so 37 is read and clamped to 15; under Russian it
      // is the point and gives 3.7.
      EXPECT_EQ(i_exitation(weight.get()), ru ? c.stored_ru : c.stored_c);
      std::string shown = c.shown;
      // A bar splits the expected text into its C form on the left and its Russian form on the
      // right.
      if (const auto bar = shown.find('|'); bar != std::string::npos) {
        shown = ru ? shown.substr(bar + 1) : shown.substr(0, bar);
      }
      // The program writes the locale's own point, so the expected text takes a comma under
      // Russian; the raw entry text is compared, not entry_text, so the comma is not masked.
      if (ru) std::replace(shown.begin(), shown.end(), '.', ',');
      EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(spin)), shown);
      gtk_widget_grab_focus(w().rBtn_select_neuro);
      test::pump();
      // Leaving the field must keep the value that Return or Up stored.
      EXPECT_EQ(i_exitation(weight.get()), ru ? c.stored_ru : c.stored_c) << "after leaving it";
    }
  }
}

TEST(ClearContainer, RemovesEveryChild) {
  // ref_sink takes ownership of the new, floating box, so it stays alive until held releases it.
  const ObjectRef<GtkWidget> held = ref_sink(gtk_vbox_new(FALSE, 0));
  GtkWidget* box = held.get();
  // Packs three labels, so the box starts with three children.
  for (const char* t : {"a", "b", "c"}) gtk_box_pack_end_defaults(GTK_BOX(box), gtk_label_new(t));
  clear_container(GTK_CONTAINER(box));
  EXPECT_TRUE(children_of(box).empty());
  // Clearing an already empty box leaves it empty.
  clear_container(GTK_CONTAINER(box));
  EXPECT_TRUE(children_of(box).empty());
  gtk_widget_destroy(box);
}

}  // namespace
}  // namespace raz
