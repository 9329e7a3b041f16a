/*
 * Checks that freeze turns a live network of shared, settable cells into a FrozenNet holding plain
 * values, and that thaw turns it back into a live network. Each test builds a network, freezes and
 * thaws it, and compares the results through the text of dump, so values that == cannot compare
 * (NaN, -0.0) still count. Cell identity is checked apart from values: cells_of gathers every Cell
 * handle of a network, and expect_share_nothing tests every pair across two networks with
 * same_cell.
 */
#include "persistence/persist.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/persistence/frozen_dump.hpp"

namespace raz {
namespace {

using testing::dump;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Three neurons, links of both kinds (one to a key the network lacks), and
// cells holding values the editor never makes: NaN, infinities, -0.0, a
// negative weight, negative ticks and counts.
NeuralNet odd_net() {
  NeuralNet net = emptyNet();
  net = nn_create_neuron(net, {}, Point2D{0.5, 0.2});
  net = nn_create_neuron(net, {0}, Point2D{-0.0, 1e300});
  net = nn_create_neuron(net, {}, Point2D{kInf, -kInf});
  net = nn_add_link(net, InhibitorySyn, 0, 1);
  net = nn_add_link(net, ExitatorySyn, 0, 2);
  // Key 77 is not in the map, so freeze and thaw must carry a dangling target through unchanged.
  net = nn_add_link(net, ExitatorySyn, 2, 77);
  // n0 is a const reference, yet the set calls below still store values, because a store goes into
  // the shared cell and not into the Neuron object.
  const Neuron& n0 = *net.nn_map.find(0);
  n0.n_exitation.set(kNaN);
  n0.n_inhibited.set({{-3, 1.5}, {0, -0.0}, {12, kInf}});
  n0.n_fires.set(-7);
  n0.n_synapses[0].s_weight.set(ExitatoryImp{-4.5});
  const Neuron& n1 = *net.nn_map.find(1);
  n1.n_exitation.set(-0.0);
  n1.n_synapses[0].s_weight.set(InhibitoryImp{-100, kNaN});
  net.nn_map.find(2)->n_exitation.set(-kInf);
  return net;
}

// Every cell of a live network, in the order freeze reads them.
struct Cells {
  // The four lists are filled neuron by neuron in map order, and the weights list holds one entry
  // per synapse.
  std::vector<Cell<double>> doubles;
  std::vector<Cell<InhibitionList>> lists;
  std::vector<Cell<std::int32_t>> counts;
  std::vector<Cell<Impulse>> weights;
};

Cells cells_of(const NeuralNet& net) {
  Cells c;
  // n is bound by value, but the Cell members it holds are the handles that same_cell compares,
  // and those are what get collected.
  for (auto [key, n] : net.nn_map) {
    c.doubles.push_back(n.n_exitation);
    c.lists.push_back(n.n_inhibited);
    c.counts.push_back(n.n_fires);
    for (const Synapse& s : n.n_synapses) c.weights.push_back(s.s_weight);
  }
  return c;
}

// No cell of a is a cell of b.
template <class T>
void expect_none_shared(const std::vector<Cell<T>>& a, const std::vector<Cell<T>>& b) {
  // Every cell of a is compared with every cell of b, not only the cell in the same position, so a
  // shared cell is caught even if it turns up under another key.
  for (const auto& x : a) {
    for (const auto& y : b) EXPECT_FALSE(x.same_cell(y));
  }
}

void expect_share_nothing(const NeuralNet& a, const NeuralNet& b) {
  Cells ca = cells_of(a);
  Cells cb = cells_of(b);
  expect_none_shared(ca.doubles, cb.doubles);
  expect_none_shared(ca.lists, cb.lists);
  expect_none_shared(ca.counts, cb.counts);
  expect_none_shared(ca.weights, cb.weights);
}

// The same dump text must come from the live network, the frozen one and the thawed one, and this
// covers NaN, infinities and -0.0 in every kind of cell.
TEST(Persist, FreezeAndThawKeepEveryValueBitForBit) {
  const NeuralNet live = odd_net();
  const std::string before = dump(live);
  const FrozenNet frozen = freeze(live);
  EXPECT_EQ(dump(frozen), before);
  const NeuralNet thawed = thaw(frozen);
  EXPECT_EQ(dump(thawed), before);
  // Three creations on an empty network took keys 0, 1 and 2, so the next free key that thaw must
  // restore is 3.
  EXPECT_EQ(thawed.free_ind, 3);
  // The synapse list keeps its order, newest first.
  const Neuron& n0 = *thawed.nn_map.find(0);
  ASSERT_EQ(n0.n_synapses.size(), 2u);
  EXPECT_EQ(n0.n_synapses[0].s_target, 2);
  EXPECT_EQ(n0.n_synapses[1].s_target, 1);
}

// Stores into the live cells after freeze must not show up in the frozen value, so freeze has to
// copy the values out rather than keep the handles.
TEST(Persist, FreezeTakesTheCellsAsTheyAreAtThatMoment) {
  const NeuralNet live = odd_net();
  const FrozenNet frozen = freeze(live);
  const std::string at_freeze = dump(frozen);
  const Neuron& n0 = *live.nn_map.find(0);
  n0.n_exitation.set(1.0);
  n0.n_inhibited.set({});
  n0.n_fires.set(1);
  n0.n_synapses[0].s_weight.set(ExitatoryImp{9.0});
  EXPECT_EQ(dump(frozen), at_freeze);
}

// Thawing the same FrozenNet twice must give two networks whose cells are new each time, and
// neither may share a cell with the network that was frozen.
TEST(Persist, ThawMakesCellsThatNoOtherNetworkShares) {
  const NeuralNet live = odd_net();
  const FrozenNet frozen = freeze(live);
  const NeuralNet a = thaw(frozen);
  const NeuralNet b = thaw(frozen);
  expect_share_nothing(a, live);
  expect_share_nothing(b, live);
  expect_share_nothing(a, b);
  // A store into one network reaches neither the other nor the frozen value.
  const std::string b_before = dump(b);
  const std::string frozen_before = dump(frozen);
  for (auto [key, n] : a.nn_map) {
    n.n_exitation.set(5.0);
    n.n_inhibited.set({{1, 1.0}});
    n.n_fires.set(99);
    for (const Synapse& s : n.n_synapses) s.s_weight.set(ExitatoryImp{0.25});
  }
  EXPECT_EQ(dump(b), b_before);
  EXPECT_EQ(dump(frozen), frozen_before);
  // live was never written after freeze, so its dump still equals the frozen dump even though a,
  // which was thawed from it, now holds other values.
  EXPECT_EQ(dump(live), frozen_before);
}

TEST(Persist, AnEmptyMapStaysEmptyWithItsNextKey) {
  NeuralNet net = emptyNet();
  // A negative next key on an empty map must still come back unchanged from both freeze and thaw.
  net.free_ind = -12;
  const FrozenNet frozen = freeze(net);
  EXPECT_TRUE(frozen.nn_map.empty());
  EXPECT_EQ(frozen.free_ind, -12);
  const NeuralNet thawed = thaw(frozen);
  EXPECT_TRUE(thawed.nn_map.empty());
  EXPECT_EQ(thawed.free_ind, -12);
}

TEST(Persist, EmptyListsStayEmpty) {
  const NeuralNet net = nn_create_neuron(emptyNet(), {}, Point2D{0.5, 0.2});
  const FrozenNet frozen = freeze(net);
  const FrozenNeuron& f = *frozen.nn_map.find(0);
  EXPECT_TRUE(f.n_synapses.empty());
  EXPECT_TRUE(f.n_inhibited.c_grab.empty());
  const NeuralNet thawed = thaw(frozen);
  const Neuron& t = *thawed.nn_map.find(0);
  EXPECT_TRUE(t.n_synapses.empty());
  EXPECT_TRUE(t.n_inhibited.get().empty());
  // A neuron fresh from nn_create_neuron holds calm, which is what thaw must give back here.
  EXPECT_EQ(t.n_exitation.get(), calm);
}

TEST(Persist, ThawTakesTargetsAndKeysItDoesNotCheck) {
  // A target the map lacks, free_ind below a key, negative keys.
  FrozenNeuron n{c_wrap(-70.0),
                 c_wrap(InhibitionList{}),
                 c_wrap(std::int32_t{0}),
                 {FrozenSynapse{c_wrap(Impulse{ExitatoryImp{4.0}}), 123}},
                 Point2D{0.5, 0.2}};
  // The same FrozenNeuron n sits under two keys, so thaw must build separate cells for each key
  // even though the source values are one object. Key 10 is above free_ind 3, and thaw accepts it
  // without complaint.
  const FrozenNet frozen{NeuronMap<FrozenNeuron>::from_list({{-4, n}, {10, n}}), 3};
  const NeuralNet live = thaw(frozen);
  EXPECT_EQ(dump(live), dump(frozen));
  EXPECT_EQ(live.nn_map.find(-4)->n_synapses[0].s_target, 123);
  // Even with the source values repeated, two thaws still share no cell.
  expect_share_nothing(live, thaw(frozen));
}

}  // namespace
}  // namespace raz
