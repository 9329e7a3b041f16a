// A golden run: five neurons driven as the editor drives them, one nn_step
// per 50 ms tick and ExitatoryImp 11.0 to the lowest key every sixth step,
// for 10,000 steps.  It guards every later change to the step: the first
// firings are worked out by hand below, the long run is shown to repeat, and
// the final figures are bit-exact.
//
// Order of the two timers: at every 300 ms both the 50 ms step and the
// 300 ms stimulus are due.  Here the step comes first, the stimulus right
// after the step of ticks 6, 12, 18, ... (the step timer is the one connected
// first).
//
// The network (links made in this order; a weight other than the default was
// set afterwards, as the synapse editor does):
//   0 -> 1  excitatory 21.0   (a resting 1 reaches -49.0 and fires at once)
//   1 -> 2  excitatory 4.0
//   1 -> 3  inhibitory (100, 0.5)
//   0 -> 3  excitatory 7.0
//   2 -> 0  inhibitory (100, 2.0)  (toward a lower key: lands after 0's tick)
//   2 -> 4  excitatory 21.0
//   4 -> 3  excitatory 4.0         (lower key)
//   4 -> 4  excitatory 4.0         (itself)
//   3 -> 2  excitatory 4.0         (lower key)
// Newest first, 0 sends to 3 before 1, and 1 inhibits 3 before exciting 2.
//
// The first 100 steps by hand (potentials rounded to 0.1; every firing test
// below misses or clears the threshold by 0.9 or more, so rounding cannot
// flip one):
//
// Neuron 0.  At rest it alternates: -69.9 after odd ticks, -70.0 after even
// ones.  After step 6: -70.0 + 11 = -59.0; ticks 7-12 take it to -59.6, the
// stimulus to -48.6, and tick 13 relaxes it to -48.7: it fires at step 13.
// Reset at an odd tick, it is at -69.9 after step 18, -58.9 after the
// stimulus, -48.5 after step 24's stimulus, and fires at step 25.  So it
// fires every 12 steps: 13, 25, 37, 49, 61, 73.
// Neuron 1 gets 21.0 from each of those firings before its own tick, on top
// of -70.0 or -69.9, relaxes to about -49.0 and fires in the same step.
// Neuron 3 gets 7.0 from 0, then an inhibition of 0.5 from 1 (after the
// excitation, so it does not reduce it); the entries pile up, 0.5 more each
// cycle, and last past step 100:
//   13: -70.0 + 7.0 = -63.0, tick -63.1
//   25: -64.2 + (7.0 - 0.5) = -57.7, tick -57.8
//   37: -58.9 + (7.0 - 1.0) = -52.9, tick -53.0
//   49: -54.1 + (7.0 - 1.5) = -48.6, tick -48.7: fires at step 49; its
//       impulse to 2 arrives after 2's tick in that step.
// Neuron 2 gets 4.0 from 1 in each firing step, before its tick, and 4.0
// from 3 at step 49, after it:
//   13: -66.1   25: -63.3   37: -60.5   49: -57.7 and then -53.7
//   61: -54.8 + 4 = -50.8, tick -50.9: no firing
//   73: -52.0 + 4 = -48.0, tick -48.1: fires at step 73.
// Neuron 4 gets 21.0 from 2 at step 73 before its tick and fires in the same
// step: the chain 0 -> 1 -> 2 -> 4 runs through in one step.  Its impulse to
// itself lands after its reset (-66.0) and 4.0 - 3.0 of inhibition reaches 3
// (six entries of 0.5 by then): 3 ends step 73 at -61.7 + 1.0 = -60.7.
// 2's inhibition of 0 lands after 0's tick at step 73: (100, 2.0).  The
// stimulus now adds only 9.0: -69.9 + 9 = -60.9 after step 78, -52.5 after
// step 84, tick 85 gives -52.6: no firing.  After step 90 -53.1 + 9 = -44.1:
// 0 (and with it 1) fires at step 91.  From then on 0 fires 18 steps apart
// while 2's inhibition lasts, 12 apart when it has run out.
//
// The long run: from step 163 the whole state repeats every 120 steps, in
// which 0 and 1 fire 7 times and 2, 3 and 4 once each.  10,000 - 280 is
// 81 periods, so the final state is the state after step 280 and each count
// is its count then plus 81 periods.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <vector>

#include "model/simulator.hpp"
#include "tests/model/test_text.hpp"

namespace raz {
namespace {

using Keys = std::vector<std::int32_t>;
using testing_text::label;

const Neuron& neuron(const NeuralNet& net, std::int32_t key) { return *net.nn_map.find(key); }

NeuralNet golden_network() {
  NeuralNet net = emptyNet();
  for (Point2D p : {Point2D{0.5, 0.2}, Point2D{0.2, 0.5}, Point2D{0.8, 0.5}, Point2D{0.35, 0.8},
                    Point2D{0.65, 0.8}})
    net = nn_create_neuron(net, {}, p);
  struct Link {
    SynapseType kind;
    std::int32_t source, target;
    double weight;  // 0: keep the default
  } links[] = {
      {ExitatorySyn, 0, 1, 21.0}, {ExitatorySyn, 1, 2, 0.0},  {InhibitorySyn, 1, 3, 0.5},
      {ExitatorySyn, 0, 3, 7.0},  {InhibitorySyn, 2, 0, 0.0}, {ExitatorySyn, 2, 4, 21.0},
      {ExitatorySyn, 4, 3, 0.0},  {ExitatorySyn, 4, 4, 0.0},  {ExitatorySyn, 3, 2, 0.0},
  };
  for (const Link& l : links) {
    net = nn_add_link(net, l.kind, l.source, l.target);
    if (l.weight == 0.0) continue;
    const Synapse& s = neuron(net, l.source).n_synapses.front();
    s.s_weight.set(with_exitation(s.s_weight.get(), l.weight));
  }
  return net;
}

// One 50 ms tick of the editor: the step, then every sixth time the stimulus
// to the lowest key.
Keys editor_tick(const NeuralNet& net, int step) {
  Keys fired = nn_step(net);
  if (step % 6 == 0) n_exite((*net.nn_map.begin()).neuron, ExitatoryImp{11.0});
  return fired;
}

struct State {
  std::vector<std::uint64_t> potential_bits;
  std::vector<InhibitionList> inhibited;
  std::vector<std::int32_t> fires;
};

State state_of(const NeuralNet& net) {
  State s;
  for (auto [key, n] : net.nn_map) {
    s.potential_bits.push_back(std::bit_cast<std::uint64_t>(n.n_exitation.get()));
    s.inhibited.push_back(n.n_inhibited.get());
    s.fires.push_back(n.n_fires.get());
  }
  return s;
}

TEST(GoldenRun, FirstHundredStepsAsWorkedOutByHand) {
  NeuralNet net = golden_network();
  const std::map<int, Keys> firings = {{13, {0, 1}},    {25, {0, 1}}, {37, {0, 1}},
                                       {49, {0, 1, 3}}, {61, {0, 1}}, {73, {0, 1, 2, 4}},
                                       {91, {0, 1}}};
  struct Probe {
    int after_step;
    std::int32_t key;
    double about;
  };
  const Probe probes[] = {
      {6, 0, -59.0},  {12, 0, -48.6}, {13, 3, -63.1}, {13, 2, -66.1}, {25, 3, -57.8},
      {37, 3, -53.0}, {49, 2, -53.7}, {61, 2, -50.9}, {73, 3, -60.7}, {73, 4, -66.0},
      {78, 0, -60.9}, {85, 0, -52.6}, {90, 0, -44.1},
  };
  for (int step = 1; step <= 100; ++step) {
    SCOPED_TRACE(label("step ", step));
    Keys fired = editor_tick(net, step);
    auto it = firings.find(step);
    EXPECT_EQ(fired, it == firings.end() ? Keys{} : it->second);
    for (const Probe& p : probes) {
      if (p.after_step != step) continue;
      SCOPED_TRACE(label("key ", p.key));
      EXPECT_NEAR(neuron(net, p.key).n_exitation.get(), p.about, 1e-9);
    }
    if (step == 73) {
      EXPECT_EQ(neuron(net, 0).n_inhibited.get(), (InhibitionList{{100, 2.0}}));
      EXPECT_EQ(neuron(net, 3).n_inhibited.get().size(), 6u);
      EXPECT_EQ(sum_inhibitors(neuron(net, 3)), 3.0);
    }
  }
}

TEST(GoldenRun, TenThousandSteps) {
  NeuralNet net = golden_network();
  State after_163, after_280;
  std::vector<Keys> period_one, period_two;  // fired lists of steps 164-283, 284-403
  for (int step = 1; step <= 10'000; ++step) {
    Keys fired = editor_tick(net, step);
    if (step > 163 && step <= 283) period_one.push_back(fired);
    if (step > 283 && step <= 403) period_two.push_back(fired);
    if (step == 163) after_163 = state_of(net);
    if (step == 280) after_280 = state_of(net);
    if (step == 283) {
      State s = state_of(net);
      EXPECT_EQ(s.potential_bits, after_163.potential_bits) << "the state repeats from 163";
      EXPECT_EQ(s.inhibited, after_163.inhibited);
    }
  }
  EXPECT_EQ(period_one, period_two);
  int per_period[5] = {};
  for (const Keys& fired : period_one)
    for (std::int32_t k : fired) ++per_period[k];
  EXPECT_EQ((std::vector<int>(per_period, per_period + 5)), (std::vector<int>{7, 7, 1, 1, 1}));

  State last = state_of(net);
  EXPECT_EQ(last.potential_bits, after_280.potential_bits);
  EXPECT_EQ(last.inhibited, after_280.inhibited);
  EXPECT_EQ(after_280.fires, (std::vector<std::int32_t>{17, 17, 2, 2, 2}));
  EXPECT_EQ(last.fires,
            (std::vector<std::int32_t>{17 + 81 * 7, 17 + 81 * 7, 2 + 81, 2 + 81, 2 + 81}));

  // 0 last fired at step 9985; -69.9 after step 9990, +9.0 (the inhibition
  // from 2's firing at 9913 is still on), six ticks, +9.0, four ticks.
  EXPECT_EQ(neuron(net, 0).n_exitation.get(), -52.90000000000002);
  // 1 last fired at 9985 too: fifteen ticks from calm.
  EXPECT_EQ(neuron(net, 1).n_exitation.get(), -69.9);
  EXPECT_EQ(neuron(net, 2).n_exitation.get(), -60.899999999999878);
  EXPECT_EQ(neuron(net, 3).n_exitation.get(), -51.900000000000063);
  // 4 settled at rest, but rounding drift put it in the -70.1/-70.0 phase.
  EXPECT_EQ(neuron(net, 4).n_exitation.get(), -70.099999999999767);
  EXPECT_EQ(last.fires, (std::vector<std::int32_t>{584, 584, 83, 83, 83}));
  EXPECT_EQ(neuron(net, 0).n_inhibited.get(), (InhibitionList{{13, 2.0}}));
  EXPECT_EQ(neuron(net, 3).n_inhibited.get(),
            (InhibitionList{{84, 0.5}, {66, 0.5}, {48, 0.5}, {30, 0.5}, {12, 0.5}, {0, 0.5}}));
}

}  // namespace
}  // namespace raz
