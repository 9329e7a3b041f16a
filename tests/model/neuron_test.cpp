// One neuron: creation, the tick (relaxation, inhibition count-down, firing),
// delivery of impulses and the sharing of cells between records.
#include "model/neuron.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/model/test_text.hpp"

namespace raz {
namespace {

using testing_text::label;

constexpr Point2D here{0.5, 0.2};

using Pairs = std::vector<std::pair<std::int32_t, Impulse>>;

// mkNeuron always starts at -70.0 with an empty list and a zero count. This builds a synapse-less
// neuron in any chosen state instead, so a tick can be tried from there.
Neuron neuron_at(double potential, InhibitionList inhibited = {}, std::int32_t fires = 0) {
  return mkNeuronCells(potential, std::move(inhibited), fires, {}, here);
}

// The impulse held in a cell, spelt out for comparison.
void expect_excitatory(const Impulse& imp, double amount) {
  // get_if returns null for the other alternative. ASSERT_NE then returns from this helper before
  // the field is read; the calling test goes on with the failure recorded.
  const auto* ex = std::get_if<ExitatoryImp>(&imp);
  ASSERT_NE(ex, nullptr) << "not an excitatory impulse";
  EXPECT_EQ(ex->i_exitation, amount);
}
void expect_inhibitory(const Impulse& imp, std::int32_t time, double amount) {
  const auto* in = std::get_if<InhibitoryImp>(&imp);
  ASSERT_NE(in, nullptr) << "not an inhibitory impulse";
  EXPECT_EQ(in->i_time, time);
  EXPECT_EQ(in->i_exitation, amount);
}

TEST(MkNeuron, StartsAtRestWithNothing) {
  Neuron n = mkNeuron({}, here);
  // -70.0 is the calm value that n_tick relaxes toward.
  EXPECT_EQ(n.n_exitation.get(), -70.0);
  EXPECT_TRUE(n.n_inhibited.get().empty());
  EXPECT_EQ(n.n_fires.get(), 0);
  EXPECT_TRUE(n.n_synapses.empty());
  EXPECT_EQ(n.n_coords.p_x, 0.5);
  EXPECT_EQ(n.n_coords.p_y, 0.2);
}

TEST(MkNeuron, MakesOneExcitatorySynapsePerTargetInOrder) {
  // Targets are neither checked nor merged: -1 and the repeated 3 each get a synapse, in the order
  // given.
  Neuron n = mkNeuron({3, -1, 3}, here);
  ASSERT_EQ(n.n_synapses.size(), 3u);
  EXPECT_EQ(n.n_synapses[0].s_target, 3);
  EXPECT_EQ(n.n_synapses[1].s_target, -1);
  EXPECT_EQ(n.n_synapses[2].s_target, 3);
  for (const Synapse& s : n.n_synapses) expect_excitatory(s.s_weight.get(), 4.0);
  // A repeated target still gets a synapse with a cell of its own.
  EXPECT_FALSE(n.n_synapses[0].s_weight.same_cell(n.n_synapses[2].s_weight));
  // Writing one cell and reading the other shows the cells are really apart, beyond what same_cell
  // reports.
  n.n_synapses[0].s_weight.set(ExitatoryImp{9.0});
  expect_excitatory(n.n_synapses[2].s_weight.get(), 4.0);
}

TEST(MkNeuron, EachNeuronHasCellsOfItsOwn) {
  Neuron a = mkNeuron({}, here);
  Neuron b = mkNeuron({}, here);
  // Every cell of a is changed here, so any sharing with b would show as b leaving its defaults.
  a.n_exitation.set(-20.0);
  a.n_fires.set(5);
  n_exite(a, InhibitoryImp{3, 1.0});
  EXPECT_EQ(b.n_exitation.get(), -70.0);
  EXPECT_EQ(b.n_fires.get(), 0);
  EXPECT_TRUE(b.n_inhibited.get().empty());
}

TEST(MkSynapse, KindGivesTheDefaultImpulse) {
  // An excitatory synapse defaults to 4.0 and an inhibitory one to duration 100 with strength 2.0.
  // The target is kept as given, negative included.
  Synapse ex = mkSynapse(ExitatorySyn, 7);
  Synapse inh = mkSynapse(InhibitorySyn, -2);
  expect_excitatory(ex.s_weight.get(), 4.0);
  EXPECT_EQ(ex.s_target, 7);
  expect_inhibitory(inh.s_weight.get(), 100, 2.0);
  EXPECT_EQ(inh.s_target, -2);
  expect_excitatory(mkExSynapse(0).s_weight.get(), 4.0);
  expect_inhibitory(mkInhSynapse(0).s_weight.get(), 100, 2.0);
  // Two calls with equal arguments still get cells of their own.
  EXPECT_FALSE(mkExSynapse(0).s_weight.same_cell(mkExSynapse(0).s_weight));
}

TEST(Impulse, ExitationReadsEitherKind) {
  EXPECT_EQ(i_exitation(ExitatoryImp{4.5}), 4.5);
  // For the inhibitory kind, i_exitation reads the amount and ignores the time.
  EXPECT_EQ(i_exitation(InhibitoryImp{100, -2.5}), -2.5);
}

// Exactly -70.0 steps up to -69.9 and -69.9 steps back down, so a quiet neuron alternates on odd
// and even ticks. It stays far below the threshold and never reads its synapse.
TEST(NTick, RestingNeuronAlternatesAndNeverFires) {
  Neuron n = mkNeuron({1}, here);
  for (int t = 1; t <= 20; ++t) {
    SCOPED_TRACE(label("tick ", t));
    EXPECT_TRUE(n_tick(n).empty());
    EXPECT_EQ(n.n_exitation.get(), t % 2 == 1 ? -69.9 : -70.0);
  }
  EXPECT_EQ(n.n_fires.get(), 0);
}

TEST(NTick, RelaxesTowardCalmAndFiresAtThreshold) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Relaxation moves the potential 0.1 toward -70.0, and -70.0 itself moves up. The threshold test
  // comes after it, fires at -50.0 or above and resets to -70.0. So -49.9 relaxes to -50.0 and
  // fires, while -50.0 relaxes to -50.1 and does not. Infinity minus 0.1 stays infinite and fires;
  // minus infinity stays put.
  struct Case {
    const char* name;
    double before;
    double after;
    bool fires;
  } cases[] = {
      {"exactly calm moves up", -70.0, -69.9, false},
      {"just above calm moves down", -69.9, -70.0, false},
      {"below calm rises", -80.0, -79.9, false},
      {"above calm falls", -60.0, -60.1, false},
      {"relaxes to exactly the threshold", -49.9, -70.0, true},
      {"at the threshold relaxes below it", -50.0, -50.1, false},
      {"far above fires", -20.0, -70.0, true},
      {"above zero fires", 15.0, -70.0, true},
      {"plus infinity fires", inf, -70.0, true},
      {"minus infinity stays", -inf, -inf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Neuron n = neuron_at(c.before);
    EXPECT_TRUE(n_tick(n).empty());  // no synapses: nothing to send either way
    EXPECT_EQ(n.n_exitation.get(), c.after);
    EXPECT_EQ(n.n_fires.get(), c.fires ? 1 : 0);
  }
}

// NaN stays NaN through every relaxation and is never taken as reaching the threshold.
TEST(NTick, NaNPotentialNeverFires) {
  Neuron n = neuron_at(std::numeric_limits<double>::quiet_NaN(), {}, 0);
  for (int t = 0; t < 3; ++t) n_tick(n);
  EXPECT_TRUE(std::isnan(n.n_exitation.get()));
  EXPECT_EQ(n.n_fires.get(), 0);
}

TEST(NTick, FiresOnlyWhenExcitationsReachThresholdAfterRelaxation) {
  // Each impulse adds 4.0. From -70.0, five give -50.0, which relaxes to -50.1 and misses; six
  // give -46.0, which relaxes to -46.1 and fires. From -69.9, five rounded additions give
  // -49.900000000000006, and relaxing lands just below -50.0, so five still miss.
  struct Case {
    const char* name;
    bool other_phase;  // tick once from calm first: start at -69.9
    int impulses;      // ExitatoryImp 4.0 each
    double before_tick;
    double after_tick;
    bool fires;
  } cases[] = {
      {"five from -70.0", false, 5, -50.0, -50.1, false},
      {"six from -70.0", false, 6, -46.0, -70.0, true},
      {"five from -69.9", true, 5, -49.900000000000006, -50.00000000000001, false},
      {"six from -69.9", true, 6, -45.900000000000006, -70.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Neuron n = mkNeuron({}, here);
    if (c.other_phase) n_tick(n);
    for (int i = 0; i < c.impulses; ++i) n_exite(n, ExitatoryImp{4.0});
    EXPECT_EQ(n.n_exitation.get(), c.before_tick);
    // n_exite never fires by itself; firing waits for the tick.
    EXPECT_EQ(n.n_fires.get(), 0);
    n_tick(n);
    EXPECT_EQ(n.n_exitation.get(), c.after_tick);
    EXPECT_EQ(n.n_fires.get(), c.fires ? 1 : 0);
  }
}

TEST(NExite, MakesNoFiringTest) {
  Neuron n = mkNeuron({}, here);
  // -70.0 + 50.0 = -20.0 is well past the threshold, yet the count stays 0 until n_tick runs.
  n_exite(n, ExitatoryImp{50.0});
  EXPECT_EQ(n.n_exitation.get(), -20.0);
  EXPECT_EQ(n.n_fires.get(), 0);
  n_tick(n);
  EXPECT_EQ(n.n_exitation.get(), -70.0);
  EXPECT_EQ(n.n_fires.get(), 1);
}

TEST(NTick, FiringReturnsImpulsesNewestSynapseFirst) {
  Neuron n = mkNeuronCells(-49.9, {}, 0, {}, here);
  // n_add_link prepends, so the list becomes [to 3, to 1], and the impulses come out in that list
  // order.
  n = n_add_link(n, [] { return mkInhSynapse(1); });
  n = n_add_link(n, [] { return mkExSynapse(3); });
  Pairs out = n_tick(n);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, 3);
  expect_excitatory(out[0].second, 4.0);
  EXPECT_EQ(out[1].first, 1);
  expect_inhibitory(out[1].second, 100, 2.0);
  EXPECT_EQ(n.n_exitation.get(), -70.0);
  EXPECT_EQ(n.n_fires.get(), 1);
}

TEST(NTick, ReadsWeightsAtTheTickAndReturnsCopies) {
  Neuron n = n_add_link(neuron_at(-30.0), [] { return mkExSynapse(3); });
  n.n_synapses[0].s_weight.set(ExitatoryImp{7.5});
  Pairs out = n_tick(n);
  // The weight is read from its cell when the tick runs. Changing the cell afterwards leaves the
  // returned impulse at 7.5.
  n.n_synapses[0].s_weight.set(ExitatoryImp{1.0});
  ASSERT_EQ(out.size(), 1u);
  expect_excitatory(out[0].second, 7.5);
}

TEST(NTick, QuietTickReturnsNothingEvenWithSynapses) {
  // -50.0 relaxes to -50.1, so the synapse is never read and nothing is returned.
  Neuron n = n_add_link(neuron_at(-50.0), [] { return mkExSynapse(3); });
  EXPECT_TRUE(n_tick(n).empty());
  EXPECT_EQ(n.n_fires.get(), 0);
}

TEST(NTick, CountsEveryFiring) {
  Neuron n = mkNeuron({}, here);
  for (int i = 0; i < 3; ++i) {
    // Setting the potential straight to -40.0 makes each tick fire. Without synapses the tick
    // still returns nothing but counts the firing.
    n.n_exitation.set(-40.0);
    EXPECT_TRUE(n_tick(n).empty());
  }
  EXPECT_EQ(n.n_fires.get(), 3);
  EXPECT_EQ(n.n_exitation.get(), -70.0);
}

TEST(NTick, FiringCountWrapsAtThirtyTwoBits) {
  // The count goes from the largest int32 to the smallest on the next firing rather than stopping
  // at the top.
  Neuron n = neuron_at(-40.0, {}, std::numeric_limits<std::int32_t>::max());
  n_tick(n);
  EXPECT_EQ(n.n_fires.get(), std::numeric_limits<std::int32_t>::min());
}

TEST(NTick, InhibitionDoesNotStopFiring) {
  // Even strength 100 does not hold the neuron back, because inhibition only reduces later
  // excitations in n_exite. The same tick still counts the entry down from 50 to 49.
  Neuron n = neuron_at(-49.9, {{50, 100.0}});
  n_tick(n);
  EXPECT_EQ(n.n_fires.get(), 1);
  ASSERT_EQ(n.n_inhibited.get().size(), 1u);
  EXPECT_EQ(n.n_inhibited.get()[0], (InhibitionEntry{49, 100.0}));
}

TEST(Inhibition, CountsDownAndGoesOnTheTickAfterZero) {
  // An entry with time t lasts t ticks, reaching 0, and is dropped on tick t + 1. An entry already
  // at 0 or below goes on the first tick.
  struct Case {
    const char* name;
    std::int32_t time;
    int removed_by_tick;
  } cases[] = {
      {"default time", 100, 101},
      {"one tick", 1, 2},
      {"zero", 0, 1},
      {"negative", -5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Neuron n = mkNeuron({}, here);
    n_exite(n, InhibitoryImp{c.time, 2.0});
    ASSERT_EQ(n.n_inhibited.get().size(), 1u);
    EXPECT_EQ(n.n_inhibited.get()[0], (InhibitionEntry{c.time, 2.0}));
    for (int t = 1; t < c.removed_by_tick; ++t) {
      n_tick(n);
      SCOPED_TRACE(label("tick ", t));
      ASSERT_EQ(n.n_inhibited.get().size(), 1u);
      EXPECT_EQ(n.n_inhibited.get()[0], (InhibitionEntry{c.time - t, 2.0}));
    }
    // The entry at 0 (or below) still counts until the tick that removes it.
    EXPECT_EQ(sum_inhibitors(n), 2.0);
    n_tick(n);
    EXPECT_TRUE(n.n_inhibited.get().empty());
    EXPECT_EQ(sum_inhibitors(n), 0.0);
  }
}

TEST(Inhibition, DefaultEntryTracedTickByTick) {
  Neuron n = mkNeuron({}, here);
  n_exite(n, InhibitoryImp{100, 2.0});
  n_tick(n);
  EXPECT_EQ(n.n_inhibited.get()[0], (InhibitionEntry{99, 2.0}));
  for (int t = 2; t <= 100; ++t) n_tick(n);
  EXPECT_EQ(n.n_inhibited.get()[0], (InhibitionEntry{0, 2.0}));
  n_tick(n);
  EXPECT_TRUE(n.n_inhibited.get().empty());
}

TEST(InhibitorTick, DropsSpentEntriesAndKeepsOrder) {
  // {0, 1.0} and {-1, 4.0} are dropped because their time is 0 or below. The rest lose one tick
  // each and keep their order, duplicates included.
  const InhibitionList in{{0, 1.0}, {3, 2.0}, {-1, 4.0}, {1, 0.5}, {3, 2.0}};
  const InhibitionList out = inhibitor_tick(in);
  EXPECT_EQ(out, (InhibitionList{{2, 2.0}, {0, 0.5}, {2, 2.0}}));
  EXPECT_EQ(in.size(), 5u) << "the argument is left as it was";
  EXPECT_TRUE(inhibitor_tick({}).empty());
}

TEST(NExite, InhibitionStacksNewestFirst) {
  Neuron n = mkNeuron({}, here);
  // Each inhibitory impulse goes to the front of the list, and equal ones stay separate entries,
  // so the sum is 3 + 3 + 1 = 7.
  n_exite(n, InhibitoryImp{5, 1.0});
  n_exite(n, InhibitoryImp{7, 3.0});
  n_exite(n, InhibitoryImp{7, 3.0});
  EXPECT_EQ(n.n_inhibited.get(), (InhibitionList{{7, 3.0}, {7, 3.0}, {5, 1.0}}));
  EXPECT_EQ(sum_inhibitors(n), 7.0);
  EXPECT_EQ(n.n_exitation.get(), -70.0) << "inhibition leaves the potential alone";
}

TEST(NExite, ExcitationReducedByInhibitionNeverBelowZero) {
  // An excitation adds max(0, amount - sum of inhibitors): 4 - 2 gives -68.0, while 4 - 4 and 4 -
  // 6 both give -70.0. A negative inhibitor raises it, 4 - (-2) = 6 giving -64.0, and an entry at
  // time 0 still counts. The list is left as it was.
  struct Case {
    const char* name;
    InhibitionList inhibited;
    double excitation;
    double after;  // from -70.0
  } cases[] = {
      {"no inhibition", {}, 4.0, -66.0},
      {"one entry", {{100, 2.0}}, 4.0, -68.0},
      {"two entries cancel it", {{100, 2.0}, {90, 2.0}}, 4.0, -70.0},
      {"three never lower it", {{100, 2.0}, {90, 2.0}, {80, 2.0}}, 4.0, -70.0},
      {"spent entry still counts", {{0, 2.0}}, 4.0, -68.0},
      {"negative excitation adds nothing", {}, -3.0, -70.0},
      {"negative inhibition adds to it", {{100, -2.0}}, 4.0, -64.0},
      {"zero excitation", {}, 0.0, -70.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Neuron n = neuron_at(-70.0, c.inhibited);
    n_exite(n, ExitatoryImp{c.excitation});
    EXPECT_EQ(n.n_exitation.get(), c.after);
    EXPECT_EQ(n.n_inhibited.get(), c.inhibited);
  }
}

TEST(SumInhibitors, AddsNewestFirstFromZero) {
  // Newest first: ((0 + 1) + 1e16) + -1e16 loses the 1; oldest first would keep it.
  Neuron n = neuron_at(-70.0, {{9, 1.0}, {9, 1e16}, {9, -1e16}});
  EXPECT_EQ(sum_inhibitors(n), ((0.0 + 1.0) + 1e16) + -1e16);
  // The result must differ from the exact 1.0 that any other order of addition would keep.
  EXPECT_NE(sum_inhibitors(n), 1.0);
  // An empty list sums to 0.0.
  EXPECT_EQ(sum_inhibitors(neuron_at(-70.0)), 0.0);
}

TEST(NAddLink, PrependsAndLeavesTheOriginal) {
  // The maker is called exactly once. The new record holds its synapse first, while the original's
  // vector keeps a single entry. The older synapse in the new record shares its weight cell with
  // the original.
  Neuron a = n_add_link(mkNeuron({}, here), [] { return mkExSynapse(1); });
  int made = 0;
  Neuron b = n_add_link(a, [&] {
    ++made;
    return mkInhSynapse(2);
  });
  EXPECT_EQ(made, 1);
  ASSERT_EQ(a.n_synapses.size(), 1u);
  EXPECT_EQ(a.n_synapses[0].s_target, 1);
  ASSERT_EQ(b.n_synapses.size(), 2u);
  EXPECT_EQ(b.n_synapses[0].s_target, 2);
  expect_inhibitory(b.n_synapses[0].s_weight.get(), 100, 2.0);
  EXPECT_EQ(b.n_synapses[1].s_target, 1);
  EXPECT_TRUE(b.n_synapses[1].s_weight.same_cell(a.n_synapses[0].s_weight));
  EXPECT_EQ(b.n_coords.p_x, a.n_coords.p_x);
  EXPECT_EQ(b.n_coords.p_y, a.n_coords.p_y);
}

TEST(NAddLink, SharesEveryCellWithTheOriginal) {
  Neuron a = mkNeuron({4}, here);
  // Only the synapse vector is new: potential, inhibitions and count are the same cells. Ticking
  // either record moves both, but each record fires over its own synapse list.
  Neuron b = n_add_link(a, [] { return mkExSynapse(5); });
  EXPECT_TRUE(a.n_exitation.same_cell(b.n_exitation));
  EXPECT_TRUE(a.n_inhibited.same_cell(b.n_inhibited));
  EXPECT_TRUE(a.n_fires.same_cell(b.n_fires));

  b.n_exitation.set(-55.5);
  EXPECT_EQ(a.n_exitation.get(), -55.5);
  n_exite(a, InhibitoryImp{3, 1.0});
  EXPECT_EQ(sum_inhibitors(b), 1.0);
  a.n_exitation.set(-40.0);
  Pairs out = n_tick(a);  // the old record fires with its old synapse list
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(b.n_fires.get(), 1);
  EXPECT_EQ(b.n_exitation.get(), -70.0);
  // Weight cells are shared too, so a weight set through a shows in b's older synapse, which now
  // sits at index 1.
  a.n_synapses[0].s_weight.set(ExitatoryImp{6.0});
  expect_excitatory(b.n_synapses[1].s_weight.get(), 6.0);
}

}  // namespace
}  // namespace raz
