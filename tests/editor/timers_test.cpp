// The three timer ticks run one at a time, the fired log, and the real main
// loop driving the start-up neuron.
#include "editor/timers.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/startup.hpp"
#include "gui_support.hpp"
#include "persistence/number_text.hpp"

namespace raz {
namespace {

using Keys = std::vector<std::int32_t>;

NeuralNet net_of_keys(const Keys& keys) {
  std::vector<std::pair<std::int32_t, Neuron>> items;
  for (std::int32_t k : keys) items.emplace_back(k, mkNeuron({}, {0.5, 0.5}));
  NeuralNet net;
  net.nn_map = NeuronMap<Neuron>::from_list(std::move(items));
  net.free_ind = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end()) + 1;
  return net;
}

// Counts the stores into a cell.
template <class T>
std::shared_ptr<int> count_stores(const CBRef<T>& cell) {
  auto n = std::make_shared<int>(0);
  addCB(cell, [n](const T&) { ++*n; });
  return n;
}

TEST(TakeFired, YieldsTheLogAndLeavesItEmpty) {
  Cell<FiredLog> log = Cell<FiredLog>::make({{1, 2}, {}, {0}});
  const auto takeFired = make_takeFired(log);
  EXPECT_EQ(takeFired(), (FiredLog{{1, 2}, {}, {0}}));
  EXPECT_TRUE(log.get().empty());
  EXPECT_TRUE(takeFired().empty()) << "nothing new since the first take";
}

TEST(StepTick, PutsEachStepListInFrontOfTheLog) {
  NeuralNet net = emptyNet();
  net = nn_create_neuron(net, {1}, {0.2, 0.2});
  net = nn_create_neuron(net, {}, {0.8, 0.8});
  const CBRef<NeuralNet> netRef = newCBRef(net);
  const Cell<FiredLog> log = Cell<FiredLog>::make({});
  const auto stores = count_stores(netRef);

  step_tick(netRef, log);  // at rest: nobody sends
  net.nn_map.find(0)->n_exitation.set(-45.0);
  net.nn_map.find(1)->n_exitation.set(-45.0);  // fires, but has no synapse
  step_tick(netRef, log);
  EXPECT_EQ(log.get(), (FiredLog{{0}, {}}));
  EXPECT_EQ(net.nn_map.find(0)->n_fires.get(), 1);
  EXPECT_EQ(net.nn_map.find(1)->n_fires.get(), 1);
  EXPECT_EQ(*stores, 0) << "a step stores nothing into the network cell";
}

TEST(StepTick, LogKeepsTheNewest64Steps) {
  NeuralNet net = nn_create_neuron(nn_create_neuron(emptyNet(), {1}, {0.2, 0.2}), {}, {0.8, 0.8});
  const CBRef<NeuralNet> netRef = newCBRef(net);
  const Cell<FiredLog> log = Cell<FiredLog>::make({});
  for (int i = 0; i < 70; ++i) step_tick(netRef, log);
  net.nn_map.find(0)->n_exitation.set(-45.0);
  step_tick(netRef, log);
  ASSERT_EQ(log.get().size(), kFiredLogLimit);
  EXPECT_EQ(log.get().front(), Keys{0}) << "the newest step first";
  EXPECT_EQ(kFiredLogLimit, 64u);
}

TEST(StepTick, WorksOnWhateverTheCellHoldsNow) {
  const CBRef<NeuralNet> netRef = newCBRef(build_neuro_net());
  const Cell<FiredLog> log = Cell<FiredLog>::make({});
  NeuralNet replaced =
      nn_create_neuron(nn_create_neuron(emptyNet(), {1}, {0.2, 0.2}), {}, {0.8, 0.8});
  replaced.nn_map.find(0)->n_exitation.set(-45.0);
  writeCBRef(netRef, replaced);
  step_tick(netRef, log);
  EXPECT_EQ(log.get(), (FiredLog{{0}}));
}

TEST(StimulusTick, GoesToTheLowestKey) {
  struct Case {
    Keys keys;
    std::int32_t lowest;
  } cases[] = {{{0}, 0}, {{2, 7, 4}, 2}, {{5, -4, 9}, -4}, {{-2147483647 - 1, 0}, -2147483647 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(IntText(c.lowest));
    const NeuralNet net = net_of_keys(c.keys);
    const CBRef<NeuralNet> netRef = newCBRef(net);
    const auto stores = count_stores(netRef);
    stimulus_tick(netRef);
    for (auto [key, n] : net.nn_map) {
      EXPECT_EQ(n.n_exitation.get(), key == c.lowest ? calm + 11.0 : calm) << "key " + IntText(key);
      EXPECT_EQ(n.n_fires.get(), 0) << "no firing test here";
    }
    EXPECT_EQ(*stores, 0);
  }
}

TEST(StimulusTick, SumsWithWhatTheNeuronHoldsLessItsInhibition) {
  struct Case {
    double before;
    InhibitionList inhibition;
    double after;
  } cases[] = {
      {calm, {}, -59.0},
      // Above the threshold: it fires at its next step.
      {-59.0, {}, -48.0},
      {calm, {{10, 4.0}}, -63.0},
      {calm, {{10, 11.0}}, calm},
      {calm, {{10, 8.0}, {3, 5.0}}, calm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DoubleText(c.after));
    const NeuralNet net = build_neuro_net();
    const Neuron& n = *net.nn_map.find(0);
    n.n_exitation.set(c.before);
    n.n_inhibited.set(c.inhibition);
    stimulus_tick(newCBRef(net));
    EXPECT_DOUBLE_EQ(n.n_exitation.get(), c.after);
  }
}

TEST(StimulusTick, DoesNothingOnAnEmptyNetwork) {
  const CBRef<NeuralNet> netRef = newCBRef(emptyNet());
  stimulus_tick(netRef);
  EXPECT_TRUE(readCBRef(netRef).nn_map.empty());
}

TEST(StimulusTick, StimulusEverySecondTickMakesTheStartUpNeuronFire) {
  const CBRef<NeuralNet> netRef = newCBRef(build_neuro_net());
  const Cell<FiredLog> log = Cell<FiredLog>::make({});
  const Neuron& n = *readCBRef(netRef).nn_map.find(0);
  // The timers' rhythm: six 50 ms steps per 300 ms stimulus.
  for (int period = 0; period < 4; ++period) {
    stimulus_tick(netRef);
    for (int step = 0; step < 6; ++step) step_tick(netRef, log);
  }
  EXPECT_EQ(n.n_fires.get(), 2);
  for (const Keys& step : log.get()) EXPECT_TRUE(step.empty()) << "no synapse, no impulse";
}

class TimersOnTheEditor : public testing::Test {
 protected:
  void TearDown() override { test::close_test_editor(ed); }
  Editor ed = test::start_test_editor(false);
};

TEST_F(TimersOnTheEditor, RedrawTickRefreshesThePanelAndQueuesARedraw) {
  writeCBRef(ed.state.selRef, Selection{0});
  readCBRef(ed.state.netRef).nn_map.find(0)->n_exitation.set(-65.0);
  test::pump();
  // The expose handler takes the fired log: a redraw has run once it is empty.
  ed.state.firedLog.set({{0}});
  redraw_tick(ed.widgets.sim_area, ed.refreshPanel);
  EXPECT_EQ(gtk_label_get_text(GTK_LABEL(ed.widgets.lbl_ex)), std::string("-65.0"));
  EXPECT_EQ(ed.state.firedLog.get().size(), 1u) << "the redraw is queued, not run";
  EXPECT_TRUE(test::pump_until([&] { return ed.state.firedLog.get().empty(); }));
}

// The periods as numbers, not through the constants the code uses.  A
// timeout made at monotonic time t is due at t + its period, so each timer's
// due time less its period lies between the clock readings around
// add_timers.
TEST_F(TimersOnTheEditor, RedrawStepAndStimulusEvery200And50And300Ms) {
  const gint64 before = g_get_monotonic_time();
  const std::array<guint, 3> ids = add_timers(test::reporter(), ed);
  const gint64 after = g_get_monotonic_time();
  const struct {
    const char* what;
    gint64 period_ms;
  } expected[] = {{"redraw", 200}, {"step", 50}, {"stimulus", 300}};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(expected[i].what);
    GSource* source = g_main_context_find_source_by_id(nullptr, ids[i]);
    ASSERT_NE(source, nullptr);
    const gint64 made = g_source_get_ready_time(source) - expected[i].period_ms * 1000;
    EXPECT_GE(made, before);
    EXPECT_LE(made, after);
  }
  for (guint id : ids) g_source_remove(id);
}

// The real main loop with the real timers: the 300 ms stimulus makes neuron 0
// fire about every 600 ms, and the 200 ms tick shows the count in the panel.
TEST(TimersInTheMainLoop, StartUpNeuronFiresAndThePanelShowsIt) {
  Editor ed = test::start_test_editor(true);
  writeCBRef(ed.state.selRef, Selection{0});
  const Neuron& n = *readCBRef(ed.state.netRef).nn_map.find(0);
  // The timers run from start-up on, while the window was being shown.
  const std::int32_t before = n.n_fires.get();
  test::run_main_loop_for(1000);
  // A slow machine (a sanitizer build) gets more time; nothing here counts on it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto until = [&](const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < deadline) test::run_main_loop_for(100);
  };
  until([&] { return n.n_fires.get() > before; });
  EXPECT_GT(n.n_fires.get(), before);
  auto shown = [&] { return std::string(gtk_label_get_text(GTK_LABEL(ed.widgets.lbl_fires))); };
  until([&] { return shown() == IntText(n.n_fires.get()); });
  EXPECT_EQ(shown(), IntText(n.n_fires.get()));
  // The timers are never removed and go on using the window's widgets: hide
  // the window rather than destroy it, so later tests in this process keep
  // running beside them.
  gtk_widget_hide(ed.widgets.window1);
  test::pump();
}

}  // namespace
}  // namespace raz
