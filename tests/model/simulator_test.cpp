// The network: keys, the two edits and what they share, and the step, both
// on worked cases and against a reference step made of n_tick and n_exite.
#include "model/simulator.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "tests/model/test_text.hpp"

namespace raz {
namespace {

using Keys = std::vector<std::int32_t>;
using testing_text::label;

// Throws when the key is missing, so the test fails naming the key instead of dereferencing null.
// The const record still lets its cells be set.
const Neuron& at(const NeuralNet& net, std::int32_t key) {
  const Neuron* n = net.nn_map.find(key);
  if (!n) throw std::logic_error(label("the network lacks key ", key));
  return *n;
}

// Reads through the cell, so it sees whatever nn_step or a shared record has written since.
double potential(const NeuralNet& net, std::int32_t key) { return at(net, key).n_exitation.get(); }

// count neurons made as the editor makes them, at calm, without synapses.
NeuralNet net_of(int count) {
  // Each call takes the next key from free_ind, so count calls from the empty network give keys 0
  // to count - 1, spaced 0.1 apart on x.
  NeuralNet net = emptyNet();
  for (int i = 0; i < count; ++i) net = nn_create_neuron(net, {}, Point2D{0.1 * i, 0.5});
  return net;
}

TEST(EmptyNet, HasNoNeuronAndStepsToNothing) {
  NeuralNet net = emptyNet();
  EXPECT_TRUE(net.nn_map.empty());
  EXPECT_EQ(net.free_ind, 0);
  EXPECT_TRUE(nn_step(net).empty());
}

TEST(CreateNeuron, HandsOutKeysInCreationOrder) {
  // nn_create_neuron returns a new network and leaves its argument as it was.
  NeuralNet one = nn_create_neuron(emptyNet(), {}, Point2D{0.5, 0.2});
  NeuralNet two = nn_create_neuron(one, {}, Point2D{0.25, 0.75});
  EXPECT_EQ(one.free_ind, 1);
  ASSERT_EQ(one.nn_map.size(), 1u);
  EXPECT_NE(one.nn_map.find(0), nullptr);
  EXPECT_EQ(two.free_ind, 2);
  ASSERT_EQ(two.nn_map.size(), 2u);
  EXPECT_EQ(two.nn_map.key_at(0), 0);
  EXPECT_EQ(two.nn_map.key_at(1), 1);
  EXPECT_EQ(at(two, 1).n_coords.p_x, 0.25);
  EXPECT_EQ(at(two, 1).n_coords.p_y, 0.75);
  EXPECT_EQ(potential(two, 1), -70.0);
  EXPECT_TRUE(at(two, 1).n_synapses.empty());
  // The older value is untouched and its neuron record is shared, not copied.
  EXPECT_EQ(one.nn_map.size(), 1u);
  // Pointer equality: key 0 in two is the very record held by one.
  EXPECT_EQ(one.nn_map.find(0), two.nn_map.find(0));
}

TEST(CreateNeuron, GivesOneExcitatorySynapsePerTarget) {
  // Key 2 is the first free key after 0 and 1. Each target gets one excitatory 4.0 synapse, in
  // order, repeats included.
  NeuralNet net = nn_create_neuron(net_of(2), {1, 0, 1}, Point2D{0.0, 0.0});
  const Neuron& n = at(net, 2);
  ASSERT_EQ(n.n_synapses.size(), 3u);
  EXPECT_EQ(n.n_synapses[0].s_target, 1);
  EXPECT_EQ(n.n_synapses[1].s_target, 0);
  EXPECT_EQ(n.n_synapses[2].s_target, 1);
  for (const Synapse& s : n.n_synapses) EXPECT_EQ(i_exitation(s.s_weight.get()), 4.0);
}

// A network as a file may give it: a neuron with a firing count of its own
// under each key.
NeuralNet read_net(const Keys& keys, std::int32_t free_ind) {
  // Each neuron gets its own key as firing count, -20.0 and one inhibition entry. A kept record
  // can thus be told from a new one, which starts at count 0 and -70.0.
  std::vector<std::pair<std::int32_t, Neuron>> items;
  for (std::int32_t k : keys) {
    items.emplace_back(k, mkNeuronCells(-20.0, {{3, 1.0}}, k, {}, Point2D{0.1, 0.1}));
  }
  // from_list takes the keys as given, with any free_ind, including one at or below a held key.
  return NeuralNet{NeuronMap<Neuron>::from_list(std::move(items)), free_ind};
}

TEST(CreateNeuron, NeverReplacesANeuronAndTakesTheFirstFreeKeyFromFreeInd) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* what;
    Keys keys;
    std::int32_t free_ind;
    std::int32_t key;  // the new neuron's
  } cases[] = {
      {"above every key", {-2, 0, 5}, 9, 9},
      {"just above every key", {-2, 0, 5}, 6, 6},
      {"an empty network", {}, 7, 7},
      {"an empty network at the smallest key", {}, kMin, kMin},
      {"below the keys", {5, 9}, 3, 3},
      {"in a gap between keys", {1, 5, 9}, 3, 3},
      {"equal to a key", {5, 9}, 5, 6},
      {"equal to the largest key", {-2, 5}, 5, 6},
      {"a run of keys from free_ind", {3, 4, 5, 7}, 3, 6},
      {"a run of keys to the largest", {5, 6, 7}, 5, 8},
      {"a run of negative keys", {-3, -2, -1, 0, 1, 4}, -3, 2},
      {"a run up to the largest integer goes on at the smallest", {kMax - 1, kMax}, kMax - 1, kMin},
      {"... and past keys there", {kMin, kMin + 1, 0, kMax}, kMax, kMin + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NeuralNet read = read_net(c.keys, c.free_ind);
    const NeuralNet net = nn_create_neuron(read, {}, Point2D{0.9, 0.8});
    // The plus one is taken in unsigned arithmetic and cast back, so the expectation wraps as an
    // int32 without signed overflow.
    EXPECT_EQ(net.free_ind, static_cast<std::int32_t>(static_cast<std::uint32_t>(c.key) + 1u));
    ASSERT_EQ(net.nn_map.size(), c.keys.size() + 1);
    for (std::int32_t k : c.keys) {
      EXPECT_EQ(net.nn_map.find(k), read.nn_map.find(k)) << "neuron " << k << " is kept";
    }
    const Neuron& made = at(net, c.key);
    EXPECT_EQ(made.n_coords.p_x, 0.9);
    EXPECT_EQ(made.n_fires.get(), 0);
    EXPECT_EQ(potential(net, c.key), -70.0);
    EXPECT_EQ(read.nn_map.size(), c.keys.size()) << "the old value is as it was";
  }
}

TEST(CreateNeuron, RepeatedCreationsStepOverTheKeysOfAFile) {
  // Keys 5 and 9, free_ind 3: three new neurons take 3, 4 and 6.
  NeuralNet net = read_net({5, 9}, 3);
  const Neuron* five = net.nn_map.find(5);
  Keys made;
  for (int i = 0; i < 3; ++i) {
    net = nn_create_neuron(net, {}, Point2D{0.1 * i, 0.5});
    // free_ind ends one above the key just handed out, so minus one names it.
    made.push_back(net.free_ind - 1);
  }
  EXPECT_EQ(made, (Keys{3, 4, 6}));
  EXPECT_EQ(net.free_ind, 7);
  Keys keys;
  // Iteration runs in ascending key order, with the new keys placed among the read ones.
  for (auto [k, n] : net.nn_map) keys.push_back(k);
  EXPECT_EQ(keys, (Keys{3, 4, 5, 6, 9}));
  EXPECT_EQ(net.nn_map.find(5), five);
  EXPECT_EQ(at(net, 5).n_fires.get(), 5);
}

TEST(AddLink, PutsNewSynapseFirstAndKeepsTheOldValue) {
  // before holds an inhibitory synapse 0 -> 2; after puts an excitatory 0 -> 1 in front of it.
  NeuralNet before = nn_add_link(net_of(3), InhibitorySyn, 0, 2);
  NeuralNet after = nn_add_link(before, ExitatorySyn, 0, 1);
  // Adding a link leaves free_ind as it was.
  EXPECT_EQ(after.free_ind, 3);

  const Neuron& old0 = at(before, 0);
  const Neuron& new0 = at(after, 0);
  ASSERT_EQ(old0.n_synapses.size(), 1u);
  ASSERT_EQ(new0.n_synapses.size(), 2u);
  EXPECT_EQ(new0.n_synapses[0].s_target, 1);
  ASSERT_TRUE(std::holds_alternative<ExitatoryImp>(new0.n_synapses[0].s_weight.get()));
  EXPECT_EQ(i_exitation(new0.n_synapses[0].s_weight.get()), 4.0);
  EXPECT_EQ(new0.n_synapses[1].s_target, 2);
  EXPECT_TRUE(new0.n_synapses[1].s_weight.same_cell(old0.n_synapses[0].s_weight));

  // Both values see one potential, one inhibition list and one count.
  EXPECT_TRUE(new0.n_exitation.same_cell(old0.n_exitation));
  EXPECT_TRUE(new0.n_inhibited.same_cell(old0.n_inhibited));
  EXPECT_TRUE(new0.n_fires.same_cell(old0.n_fires));
  // set works through the const record and lands in the shared cell, so the older value's
  // potential changes with it.
  new0.n_exitation.set(-61.0);
  EXPECT_EQ(old0.n_exitation.get(), -61.0);

  // The neurons that got nothing are the very same records.
  EXPECT_EQ(after.nn_map.find(1), before.nn_map.find(1));
  EXPECT_EQ(after.nn_map.find(2), before.nn_map.find(2));
}

TEST(AddLink, KindGivesTheDefaultImpulse) {
  NeuralNet net = nn_add_link(net_of(2), InhibitorySyn, 1, 0);
  const Impulse& imp = at(net, 1).n_synapses.at(0).s_weight.get();
  ASSERT_TRUE(std::holds_alternative<InhibitoryImp>(imp));
  EXPECT_EQ(std::get<InhibitoryImp>(imp).i_time, 100);
  EXPECT_EQ(std::get<InhibitoryImp>(imp).i_exitation, 2.0);
}

TEST(AddLink, SelfLinksRepeatsAndUnknownTargetsAreSynapsesLikeAnyOther) {
  // Only the source is looked up. A self link, a repeated target and target 42, which no neuron
  // holds, are all prepended, each with its own weight cell, and no neuron is made.
  NeuralNet net = net_of(2);
  net = nn_add_link(net, ExitatorySyn, 0, 0);
  net = nn_add_link(net, ExitatorySyn, 0, 1);
  net = nn_add_link(net, ExitatorySyn, 0, 1);
  net = nn_add_link(net, InhibitorySyn, 0, 42);
  const Neuron& n = at(net, 0);
  ASSERT_EQ(n.n_synapses.size(), 4u);
  EXPECT_EQ(n.n_synapses[0].s_target, 42);
  EXPECT_EQ(n.n_synapses[1].s_target, 1);
  EXPECT_EQ(n.n_synapses[2].s_target, 1);
  EXPECT_EQ(n.n_synapses[3].s_target, 0);
  EXPECT_FALSE(n.n_synapses[1].s_weight.same_cell(n.n_synapses[2].s_weight));
  EXPECT_EQ(net.nn_map.size(), 2u);
}

TEST(AddLink, MissingSourceReturnsTheSameNetwork) {
  NeuralNet net = net_of(2);
  // A missing source gives back the very same map, not a changed copy; the same holds for an empty
  // network.
  NeuralNet same = nn_add_link(net, ExitatorySyn, 7, 0);
  EXPECT_TRUE(same.nn_map.same_map(net.nn_map));
  EXPECT_EQ(same.free_ind, net.free_ind);
  EXPECT_TRUE(at(same, 0).n_synapses.empty());
  EXPECT_TRUE(nn_add_link(emptyNet(), InhibitorySyn, 0, 0).nn_map.empty());
}

// ---- the step on worked cases ----

struct LinkDesc {
  SynapseType kind;
  std::int32_t source, target;
};
// The expectation for one step: the keys nn_step returns, then the potential and firing count of
// each key from 0 upward.
struct StepWant {
  Keys fired;
  std::vector<double> potentials;  // by key 0, 1, ...
  std::vector<std::int32_t> fires;
};

TEST(Step, DeliversAtOnceUpwardAndOneStepLateDownward) {
  struct Case {
    const char* name;
    std::vector<double> start;  // potentials of keys 0, 1, ...
    std::vector<LinkDesc> links;
    std::vector<StepWant> steps;
  } cases[] = {
      {"chain through ascending keys",
       {-49.9, -53.0, -70.0},
       {{ExitatorySyn, 0, 1}, {ExitatorySyn, 1, 2}},
       {{{0, 1}, {-70.0, -70.0, -66.1}, {1, 1, 0}}}},
      {"chain ends at a neuron without synapses",
       {-49.9, -53.0},
       {{ExitatorySyn, 0, 1}},
       {{{0}, {-70.0, -70.0}, {1, 1}}}},
      {"toward a lower key the impulse waits for the next tick",
       {-53.0, -49.9},
       {{ExitatorySyn, 1, 0}},
       {{{1}, {-49.1, -70.0}, {0, 1}}, {{}, {-70.0, -69.9}, {1, 1}}}},
      {"a self link lands after the reset",
       {-49.9},
       {{ExitatorySyn, 0, 0}},
       {{{0}, {-66.0}, {1}}, {{}, {-66.1}, {1}}}},
      {"nobody fires: everyone moves toward calm",
       {-70.0, -69.9, -60.0, -80.0, -50.0},
       {{ExitatorySyn, 0, 1}, {ExitatorySyn, 4, 3}},
       {{{}, {-69.9, -70.0, -60.1, -79.9, -50.1}, {0, 0, 0, 0, 0}}}},
      {"a neuron without synapses fires unrecorded",
       {-49.9, -20.0},
       {},
       {{{}, {-70.0, -70.0}, {1, 1}}}},
      {"inhibition delivered first reduces the excitation",
       {-49.9, -70.0},
       {{ExitatorySyn, 0, 1}, {InhibitorySyn, 0, 1}},
       {{{0}, {-70.0, -68.1}, {1, 0}}}},
      {"inhibition delivered after does not",
       {-49.9, -70.0},
       {{InhibitorySyn, 0, 1}, {ExitatorySyn, 0, 1}},
       {{{0}, {-70.0, -66.1}, {1, 0}}}},
      {"inhibition from a lower key reduces a later excitation",
       {-49.9, -49.9, -70.0},
       {{InhibitorySyn, 0, 2}, {ExitatorySyn, 1, 2}},
       {{{0, 1}, {-70.0, -70.0, -68.1}, {1, 1, 0}}}},
      {"an impulse to a missing key is dropped, the rest delivered",
       {-49.9, -70.0},
       {{ExitatorySyn, 0, 1}, {ExitatorySyn, 0, 7}},
       {{{0}, {-70.0, -66.1}, {1, 0}}}},
      {"a neuron whose only target is missing is still recorded",
       {-49.9},
       {{InhibitorySyn, 0, -4}},
       {{{0}, {-70.0}, {1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NeuralNet net = net_of(static_cast<int>(c.start.size()));
    // Links are added in the listed order, and each one is prepended. So with Ex then Inh listed,
    // the inhibition arrives first: 4.0 - 2.0 gives -68.0, relaxed to -68.1. In the other order
    // the excitation lands whole, giving -66.1.
    for (const LinkDesc& l : c.links) net = nn_add_link(net, l.kind, l.source, l.target);
    // Potentials are set after every link, on the cells of the final network.
    for (std::size_t k = 0; k < c.start.size(); ++k)
      at(net, static_cast<std::int32_t>(k)).n_exitation.set(c.start[k]);
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE(label("step ", static_cast<long long>(s) + 1));
      const StepWant& want = c.steps[s];
      // Only keys whose tick returned impulses are listed. A firing neuron without synapses is
      // left out, while one whose targets are all missing is listed.
      EXPECT_EQ(nn_step(net), want.fired);
      for (std::size_t k = 0; k < want.potentials.size(); ++k) {
        SCOPED_TRACE(label("key ", static_cast<long long>(k)));
        EXPECT_EQ(potential(net, static_cast<std::int32_t>(k)), want.potentials[k]);
        EXPECT_EQ(at(net, static_cast<std::int32_t>(k)).n_fires.get(), want.fires[k]);
      }
    }
  }
}

TEST(Step, InhibitionDeliveredUpwardIsCountedDownInTheSameStep) {
  NeuralNet net = nn_add_link(net_of(2), InhibitorySyn, 0, 1);
  at(net, 0).n_exitation.set(-49.9);
  // Key 1 receives {100, 2.0} before its own tick, which counts it down to 99 in the same step.
  EXPECT_EQ(nn_step(net), (Keys{0}));
  EXPECT_EQ(at(net, 1).n_inhibited.get(), (InhibitionList{{99, 2.0}}));
}

TEST(Step, InhibitionDeliveredDownwardWaitsForTheNextTick) {
  NeuralNet net = nn_add_link(net_of(2), InhibitorySyn, 1, 0);
  at(net, 1).n_exitation.set(-49.9);
  // Key 0 ticked before key 1 fired, so its entry keeps 100 until the next step.
  EXPECT_EQ(nn_step(net), (Keys{1}));
  EXPECT_EQ(at(net, 0).n_inhibited.get(), (InhibitionList{{100, 2.0}}));
}

TEST(Step, WalksKeysInAscendingSignedOrder) {
  // A chain -3 -> 0 -> 5 runs through in one step only if -3 ticks first.
  std::vector<std::pair<std::int32_t, Neuron>> items;
  // Items are given out of key order; the step still walks -3, then 0, then 5.
  for (std::int32_t key : {5, -3, 0}) {
    std::vector<Synapse> syn;
    if (key == -3) syn.push_back(mkExSynapse(0));
    if (key == 0) syn.push_back(mkExSynapse(5));
    // Key 5 needs a synapse to be listed when it fires. Its target 99 is absent, so that impulse
    // is dropped.
    if (key == 5) syn.push_back(mkInhSynapse(99));
    items.emplace_back(
        key, mkNeuronCells(key == -3 ? -49.9 : -53.0, {}, 0, std::move(syn), Point2D{0.0, 0.0}));
  }
  NeuralNet net{NeuronMap<Neuron>::from_list(std::move(items)), 6};
  EXPECT_EQ(nn_step(net), (Keys{-3, 0, 5}));
}

TEST(Step, DropsImpulsesToKeysFarOutsideTheNetwork) {
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* name;
    Keys keys;  // the first one fires
  } cases[] = {
      {"keys from 0", {0, 1, 2}},
      {"keys at the top of the range", {top - 2, top - 1, top}},
      {"keys at the bottom of the range", {bottom, bottom + 1, bottom + 2}},
      {"keys with a gap", {bottom, 0, top}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Synapse> syn;
    // The firing neuron targets both int32 extremes, the last key, 3 and -1. Only keys the map
    // holds receive, and the middle key is never among the targets.
    for (std::int32_t t : {top, bottom, c.keys[2], 3, -1}) syn.push_back(mkExSynapse(t));
    std::vector<std::pair<std::int32_t, Neuron>> items;
    items.emplace_back(c.keys[0], mkNeuronCells(-49.9, {}, 0, std::move(syn), Point2D{0, 0}));
    items.emplace_back(c.keys[1], mkNeuronCells(-70.0, {}, 0, {}, Point2D{0, 0}));
    items.emplace_back(c.keys[2], mkNeuronCells(-70.0, {}, 0, {}, Point2D{0, 0}));
    NeuralNet net{NeuronMap<Neuron>::from_list(std::move(items)), 0};
    EXPECT_EQ(nn_step(net), (Keys{c.keys[0]}));
    // Only the keys the network holds receive: the last neuron once, or
    // twice when it is also the top or bottom key.
    int hits = 1 + (c.keys[2] == top) + (c.keys[2] == bottom);
    EXPECT_EQ(potential(net, c.keys[1]), -69.9);
    // One 4.0 gives -66.0, relaxed to -66.1. When the last key is also top or bottom it receives
    // twice: -62.0, relaxed to -62.1.
    EXPECT_EQ(potential(net, c.keys[2]), hits == 1 ? -66.1 : -62.1);
  }
}

TEST(Step, ChangesOnlyCells) {
  NeuralNet net = nn_add_link(net_of(2), ExitatorySyn, 0, 1);
  at(net, 0).n_exitation.set(-30.0);
  const Neuron* rec0 = net.nn_map.find(0);
  NeuralNet copy = net;
  nn_step(net);
  // Afterwards the map, the record pointer, free_ind and the synapse list are as before; only cell
  // contents moved.
  EXPECT_TRUE(copy.nn_map.same_map(net.nn_map));
  EXPECT_EQ(net.nn_map.find(0), rec0);
  EXPECT_EQ(net.free_ind, 2);
  EXPECT_EQ(at(net, 0).n_synapses.size(), 1u);
}

// ---- the step after edits: every value steps its own structure ----

TEST(Step, NewValueStepsItsNewSynapseAndOldValueStepsWithout) {
  NeuralNet old_net = net_of(3);
  // All three keys relax to -69.9 here. new_net then shares every cell of old_net's neurons, but
  // only its record for 0 holds the synapse 0 -> 2.
  nn_step(old_net);  // the old value has been stepped before the edit
  NeuralNet new_net = nn_add_link(old_net, ExitatorySyn, 0, 2);

  at(new_net, 0).n_exitation.set(-49.9);
  at(new_net, 2).n_exitation.set(-70.0);
  EXPECT_EQ(nn_step(new_net), (Keys{0}));
  EXPECT_EQ(potential(new_net, 2), -66.1);

  at(old_net, 0).n_exitation.set(-49.9);
  at(old_net, 2).n_exitation.set(-70.0);
  // old_net's key 0 fires too, raising the shared count to 2. It has no synapse, so nothing is
  // listed and key 2 only relaxes to -69.9.
  EXPECT_TRUE(nn_step(old_net).empty());
  EXPECT_EQ(potential(old_net, 2), -69.9);
  EXPECT_EQ(at(old_net, 0).n_fires.get(), 2) << "the count is shared by both values";

  at(new_net, 0).n_exitation.set(-49.9);
  EXPECT_EQ(nn_step(new_net), (Keys{0}));
  // Key 2 starts at -69.9 from the old value's step: -69.9 + 4.0 = -65.9, relaxed down to -66.0.
  EXPECT_EQ(potential(new_net, 2), -66.0);
}

TEST(Step, NewNeuronReceivesImpulsesOnlyInTheNewValue) {
  NeuralNet old_net = nn_add_link(net_of(1), ExitatorySyn, 0, 1);  // 1 does not exist yet
  at(old_net, 0).n_exitation.set(-49.9);
  // Key 1 is absent here, so the impulse is dropped but 0 is still listed.
  EXPECT_EQ(nn_step(old_net), (Keys{0}));

  NeuralNet new_net = nn_create_neuron(old_net, {0}, Point2D{0.0, 0.0});
  at(new_net, 0).n_exitation.set(-49.9);
  EXPECT_EQ(nn_step(new_net), (Keys{0}));
  EXPECT_EQ(potential(new_net, 1), -66.1);

  at(old_net, 0).n_exitation.set(-49.9);
  EXPECT_EQ(nn_step(old_net), (Keys{0}));
  // old_net's map lacks key 1, so its step neither ticks nor excites it.
  EXPECT_EQ(potential(new_net, 1), -66.1) << "not ticked by the old value, not excited";

  // The new neuron's own synapse to 0 works in the new value.
  at(new_net, 1).n_exitation.set(-49.9);
  at(new_net, 0).n_exitation.set(-70.0);
  EXPECT_EQ(nn_step(new_net), (Keys{1}));
  // Key 0 ticks first, from -70.0 to -69.9; then 1 fires and adds 4.0, giving -65.9, with no
  // relaxation left in this step.
  EXPECT_EQ(potential(new_net, 0), -65.9);
}

TEST(Step, UsesTheWeightNowInTheCell) {
  NeuralNet net = nn_add_link(net_of(2), ExitatorySyn, 0, 1);
  nn_step(net);
  const Synapse& s = at(net, 0).n_synapses.at(0);
  s.s_weight.set(ExitatoryImp{10.0});
  at(net, 0).n_exitation.set(-49.9);
  at(net, 1).n_exitation.set(-70.0);
  nn_step(net);
  // The cell is read at each step: -70.0 + 10.0 = -60.0, relaxed to -60.1.
  EXPECT_EQ(potential(net, 1), -60.1);

  s.s_weight.set(InhibitoryImp{3, 1.5});
  at(net, 0).n_exitation.set(-49.9);
  nn_step(net);
  // The weight cell now holds an inhibitory impulse, which key 1 receives before its own tick;
  // that tick counts 3 down to 2.
  EXPECT_EQ(at(net, 1).n_inhibited.get(), (InhibitionList{{2, 1.5}}));
}

// ---- the step against a reference made of n_tick and n_exite ----

using RefNet = std::map<std::int32_t, Neuron>;

// One step exactly as the rule reads: tick each neuron in key order and
// deliver its impulses at once, dropping those to keys the network lacks.
Keys reference_step(const RefNet& net) {
  Keys fired;
  for (const auto& [key, neuron] : net) {
    // n_tick and n_exite act on cells through the const map entries, so the map itself never
    // changes.
    auto impulses = n_tick(neuron);
    for (const auto& [target, impulse] : impulses) {
      auto it = net.find(target);
      if (it != net.end()) n_exite(it->second, impulse);
    }
    // Listed only when impulses came back, as nn_step does.
    if (!impulses.empty()) fired.push_back(key);
  }
  return fired;
}

struct SynapseDesc {
  Impulse weight;
  std::int32_t target;
};
struct NeuronDesc {
  double exitation;
  InhibitionList inhibited;
  std::int32_t fires;
  std::vector<SynapseDesc> synapses;
};

// Fresh cells with the described contents, as thawing a saved network makes.
Neuron build(const NeuronDesc& d) {
  std::vector<Synapse> syn;
  for (const SynapseDesc& s : d.synapses)
    syn.push_back(Synapse{Cell<Impulse>::make(s.weight), s.target});
  return mkNeuronCells(d.exitation, d.inhibited, d.fires, std::move(syn), Point2D{0.5, 0.5});
}

class RandomNets {
 public:
  explicit RandomNets(std::uint32_t seed) : rng_(seed) {}

  // Each draw makes a distribution over the one seeded engine, so a given seed yields the same
  // networks on one standard library.
  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  double potential() {
    // The values used in the worked cases: calm, its other phase, just above and at the threshold,
    // -53.0 and -20.0.
    static constexpr double special[] = {-70.0, -69.9, -49.9, -50.0, -53.0, -20.0};
    // 1% NaN; otherwise 30% one of the listed values; otherwise uniform in [-80, -40).
    if (chance(0.01)) return std::numeric_limits<double>::quiet_NaN();
    if (chance(0.3)) return special[uniform(0, 5)];
    return real(-80.0, -40.0);
  }
  Impulse impulse() {
    // 60% excitatory, either 4.0 or an amount in [-2, 25) that can be negative. The rest are
    // inhibitory, with time in [-1, 12] so spent entries occur, and amount 2.0 or in [-1, 3).
    if (chance(0.6)) return ExitatoryImp{chance(0.3) ? 4.0 : real(-2.0, 25.0)};
    return InhibitoryImp{uniform(-1, 12), chance(0.3) ? 2.0 : real(-1.0, 3.0)};
  }
  // Mostly keys the network holds, sometimes the source itself, sometimes
  // a key it lacks (which a later neuron may come to hold).
  std::int32_t target(const Keys& keys, std::int32_t self) {
    int r = uniform(0, 99);
    // r below 60 picks a held key if any exist. Otherwise r below 75 gives the source itself, and
    // anything else a key in [-10, 30], held or not.
    if (r < 60 && !keys.empty())
      return keys[static_cast<std::size_t>(uniform(0, static_cast<int>(keys.size()) - 1))];
    if (r < 75) return self;
    return uniform(-10, 30);
  }
  NeuronDesc neuron(const Keys& keys, std::int32_t self) {
    // Firing count 0..5, up to three inhibition entries with times in [-2, 6], and up to five
    // synapses.
    NeuronDesc d{potential(), {}, uniform(0, 5), {}};
    for (int i = uniform(0, 3); i > 0; --i)
      d.inhibited.push_back({uniform(-2, 6), chance(0.5) ? 2.0 : real(-1.0, 3.0)});
    for (int i = uniform(0, 5); i > 0; --i) d.synapses.push_back({impulse(), target(keys, self)});
    return d;
  }

 private:
  std::mt19937 rng_;
};

Keys keys_of(const RefNet& net) {
  Keys keys;
  for (const auto& entry : net) keys.push_back(entry.first);
  return keys;
}

void expect_same_state(const NeuralNet& net, const RefNet& ref) {
  ASSERT_EQ(net.nn_map.size(), ref.size());
  std::size_t i = 0;
  for (const auto& [key, r] : ref) {
    SCOPED_TRACE(label("key ", key));
    ASSERT_EQ(net.nn_map.key_at(i), key);
    // Walks both maps in ascending key order, so index i in the network must hold the i-th
    // reference key.
    const Neuron& n = net.nn_map.at_index(i++);
    // Potentials are compared as bit patterns: NaN then equals NaN and -0.0 differs from 0.0,
    // which EXPECT_EQ on doubles would not give.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(n.n_exitation.get()),
              std::bit_cast<std::uint64_t>(r.n_exitation.get()));
    EXPECT_EQ(n.n_inhibited.get(), r.n_inhibited.get());
    EXPECT_EQ(n.n_fires.get(), r.n_fires.get());
    // Only the counts of synapses are compared, since weights are always set to the same impulse
    // on both sides.
    EXPECT_EQ(n.n_synapses.size(), r.n_synapses.size());
  }
}

TEST(Step, MatchesTheReferenceStepOnRandomNetworks) {
  RandomNets gen(20240611u);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(label("network ", round));
    // Keys spread over negatives too, with gaps or (as the network hands
    // them out) in one run; free_ind sometimes at or below a key.
    Keys keys;
    // 30%: one run of 1..14 consecutive keys starting in [-6, 5]. Otherwise each key from -6 to 24
    // with chance 0.35, which may leave the network empty.
    if (gen.chance(0.3)) {
      for (std::int32_t k = gen.uniform(-6, 5), n = gen.uniform(1, 14); n > 0; --n)
        keys.push_back(k++);
    } else {
      for (std::int32_t k = -6; k <= 24; ++k)
        if (gen.chance(0.35)) keys.push_back(k);
    }
    std::vector<std::pair<std::int32_t, Neuron>> items;
    RefNet ref;
    for (std::int32_t k : keys) {
      NeuronDesc d = gen.neuron(keys, k);
      // Each side gets its own build, so a delivery in net can never reach ref through a shared
      // cell.
      items.emplace_back(k, build(d));
      ref.emplace(k, build(d));
    }
    std::int32_t free_ind = keys.empty() ? 0 : keys.back() + 1;
    // Usually one above the largest key, but one time in five anywhere in [-6, 24], so it can sit
    // at or below a held key.
    if (gen.chance(0.2)) free_ind = gen.uniform(-6, 24);
    NeuralNet net{NeuronMap<Neuron>::from_list(std::move(items)), free_ind};
    std::int32_t ref_free = free_ind;

    for (int step = 0; step < 60; ++step) {
      SCOPED_TRACE(label("step ", step));
      Keys now = keys_of(ref);
      // What the editor does between steps, done to both copies.
      if (!now.empty() && gen.chance(0.3)) {
        std::int32_t k =
            now[static_cast<std::size_t>(gen.uniform(0, static_cast<int>(now.size()) - 1))];
        // Mostly a fixed 11.0 excitation, otherwise a random impulse. The same value goes to both
        // sides outside any step.
        Impulse imp = gen.chance(0.7) ? Impulse{ExitatoryImp{11.0}} : gen.impulse();
        n_exite(at(net, k), imp);
        n_exite(ref.at(k), imp);
      }
      if (!now.empty() && gen.chance(0.1)) {
        std::int32_t k =
            now[static_cast<std::size_t>(gen.uniform(0, static_cast<int>(now.size()) - 1))];
        const Neuron& n = at(net, k);
        if (!n.n_synapses.empty()) {
          auto s =
              static_cast<std::size_t>(gen.uniform(0, static_cast<int>(n.n_synapses.size()) - 1));
          Impulse imp = gen.impulse();
          n.n_synapses[s].s_weight.set(imp);
          ref.at(k).n_synapses[s].s_weight.set(imp);
        }
      }
      if (gen.chance(0.08)) {
        auto kind = gen.chance(0.5) ? ExitatorySyn : InhibitorySyn;
        // When the network is empty, or one time in ten, the source is 99.
        std::int32_t source = gen.chance(0.9) && !now.empty() ? gen.target(now, 0) : 99;
        std::int32_t target = gen.target(now, source);
        net = nn_add_link(net, kind, source, target);
        // nn_add_link returns the network unchanged for a missing source, so the reference adds
        // only when the key is held. The new record replaces the old one in ref and shares its
        // cells.
        if (auto it = ref.find(source); it != ref.end())
          it->second = n_add_link(it->second, [&] { return mkSynapse(kind, target); });
      }
      if (gen.chance(0.05)) {
        // The new key: the first at or above free_ind that no neuron holds.
        while (ref.count(ref_free)) ++ref_free;
        Keys targets;
        for (int i = gen.uniform(0, 2); i > 0; --i) targets.push_back(gen.target(now, ref_free));
        net = nn_create_neuron(net, targets, Point2D{0.1, 0.1});
        // mkNeuron gives the reference the same neuron nn_create_neuron makes, on cells of its
        // own.
        ref.emplace(ref_free, mkNeuron(targets, Point2D{0.1, 0.1}));
        ++ref_free;
      }

      Keys fired = nn_step(net);
      EXPECT_EQ(fired, reference_step(ref));
      EXPECT_EQ(net.free_ind, ref_free);
      expect_same_state(net, ref);
      // HasFailure covers the whole test, so the first mismatch ends every round rather than
      // reporting later steps from a diverged state.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace raz
