/*
 * Tests the full Save/Load path: freeze, then write_net_text, then read_net_text, then thaw. The
 * loaded network must dump the same as the original, must hold new cells, and saving it again must
 * give back the exact text it was loaded from. A second part runs a random network for a while,
 * saves and reloads it, then steps both copies side by side and requires the same neurons to fire
 * at each step. The last part checks the double text on its own: DoubleText followed by
 * read_double_text must return the same bits for random bit patterns, powers of two and ten with
 * their neighbours, and every double field of a network.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "persistence/net_text.hpp"
#include "persistence/net_text_reader.hpp"
#include "persistence/number_text.hpp"
#include "persistence/persist.hpp"
#include "tests/persistence/frozen_dump.hpp"

namespace raz {
namespace {

using testing::dump;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the Save command writes and the Load command makes of it.
std::string save(const NeuralNet& net) { return write_net_text(freeze(net)); }

// If parsing fails, the failure is recorded with the text and an empty network is returned, so the
// test goes on and reports mismatches rather than crashing.
NeuralNet load(const std::string& text) {
  NetReadResult r = read_net_text(text);
  EXPECT_TRUE(std::holds_alternative<FrozenNet>(r)) << text;
  if (!std::holds_alternative<FrozenNet>(r)) return emptyNet();
  return thaw(std::get<FrozenNet>(r));
}

template <class T>
void expect_not_shared(const Cell<T>& a, const Cell<T>& b) {
  EXPECT_FALSE(a.same_cell(b));
}

// Walks two networks of the same shape side by side: no cell of one is the
// corresponding cell of the other.
void expect_fresh_cells(const NeuralNet& a, const NeuralNet& b) {
  // Neurons are paired by position from at_index, so this only works if both maps order their keys
  // the same way, which holds here because both networks come from the same text.
  ASSERT_EQ(a.nn_map.size(), b.nn_map.size());
  for (std::size_t i = 0; i < a.nn_map.size(); ++i) {
    const Neuron& x = a.nn_map.at_index(i);
    const Neuron& y = b.nn_map.at_index(i);
    expect_not_shared(x.n_exitation, y.n_exitation);
    expect_not_shared(x.n_inhibited, y.n_inhibited);
    expect_not_shared(x.n_fires, y.n_fires);
    ASSERT_EQ(x.n_synapses.size(), y.n_synapses.size());
    for (std::size_t s = 0; s < x.n_synapses.size(); ++s) {
      expect_not_shared(x.n_synapses[s].s_weight, y.n_synapses[s].s_weight);
    }
  }
}

// Negative keys, a target the map lacks, and cells holding -0.0, NaN,
// infinities and extreme doubles.
NeuralNet odd_net() {
  NeuralNet net = emptyNet();
  // Starting the next key below zero gives negative keys, which tests that the text and reader
  // handle a sign in keys and targets.
  net.free_ind = -3;
  net = nn_create_neuron(net, {}, Point2D{0.5, 0.2});          // key -3
  net = nn_create_neuron(net, {-3}, Point2D{-0.0, 5e-324});    // key -2
  net = nn_create_neuron(net, {}, Point2D{kInf, -kInf});       // key -1
  net = nn_create_neuron(net, {-1, 40}, Point2D{0.05, 1.25});  // key 0, 40 is no key
  net = nn_add_link(net, InhibitorySyn, -3, -2);
  net = nn_add_link(net, ExitatorySyn, -3, 0);
  const Neuron& a = *net.nn_map.find(-3);
  a.n_exitation.set(kNaN);
  a.n_inhibited.set({{-3, 1.5}, {0, -0.0}, {12, kInf}, {7, std::numeric_limits<double>::max()}});
  // The smallest int32 is used as a fire count so the count's text must hold the full range.
  a.n_fires.set(std::numeric_limits<std::int32_t>::min());
  a.n_synapses[0].s_weight.set(ExitatoryImp{-4.5});
  a.n_synapses[1].s_weight.set(InhibitoryImp{0, kNaN});
  net.nn_map.find(-2)->n_exitation.set(-0.0);
  net.nn_map.find(-1)->n_exitation.set(-kInf);
  // 0.1 + 0.2 is not the double nearest 0.3, so too few digits in the text would read back as a
  // different value.
  net.nn_map.find(0)->n_exitation.set(0.1 + 0.2);
  net.nn_map.find(0)->n_synapses[0].s_weight.set(InhibitoryImp{-100, -kInf});
  return net;
}

TEST(RoundTrip, SaveAndLoadGiveTheSameValuesInFreshCells) {
  const NeuralNet original = odd_net();
  const std::string text = save(original);
  const NeuralNet loaded = load(text);
  EXPECT_EQ(dump(loaded), dump(original));
  expect_fresh_cells(loaded, original);
  // Loading the same text twice gives two networks that share nothing.
  const NeuralNet again = load(text);
  expect_fresh_cells(loaded, again);
  loaded.nn_map.find(0)->n_exitation.set(1.0);
  EXPECT_EQ(dump(again), dump(original));
  // And the loaded network's text is the text it came from.
  EXPECT_EQ(save(again), text);
}

TEST(RoundTrip, AnEmptyMapComesBackEmpty) {
  NeuralNet net = emptyNet();
  net.free_ind = 17;
  const NeuralNet loaded = load(save(net));
  EXPECT_TRUE(loaded.nn_map.empty());
  EXPECT_EQ(loaded.free_ind, 17);
}

// ---- a run saved midway goes on identically ----

// A network with enough excitation that neurons fire, inhibit and chain.
NeuralNet busy_net() {
  // A fixed seed with std::mt19937, whose output the standard defines, makes the network the same
  // on every run.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  NeuralNet net = emptyNet();
  const int n = 24;
  for (int i = 0; i < n; ++i) net = nn_create_neuron(net, {}, Point2D{unit(rng), unit(rng)});
  for (int i = 0; i < n; ++i) {
    for (int l = 0; l < 3; ++l) {
      // Targets are drawn from all keys, so self-links and repeated links can happen. About one
      // link in four is inhibitory.
      auto target = static_cast<std::int32_t>(rng() % n);
      net = nn_add_link(net, (rng() % 4 == 0) ? InhibitorySyn : ExitatorySyn, i, target);
    }
  }
  for (auto [key, neuron] : net.nn_map) {
    // Excitation is set somewhere between calm and calm + 25, which gives early firing to start
    // the run.
    neuron.n_exitation.set(calm + 25.0 * unit(rng));
    for (const Synapse& s : neuron.n_synapses) {
      // Only exitatory weights get new values, and inhibitory links keep whatever weight the link
      // was created with.
      if (std::holds_alternative<ExitatoryImp>(s.s_weight.get())) {
        s.s_weight.set(ExitatoryImp{3.0 + 9.0 * unit(rng)});
      }
    }
  }
  return net;
}

// One step of the editor's timers: the stimulus to the lowest key every
// sixth step, then the network step.
std::vector<std::int32_t> tick(const NeuralNet& net, int step) {
  // The stimulus comes at steps 0, 6, 12 and so on. Because the step count carries on across the
  // save, both networks get the same stimulus at the same steps.
  if (step % 6 == 0 && !net.nn_map.empty()) n_exite(net.nn_map.at_index(0), ExitatoryImp{11.0});
  return nn_step(net);
}

TEST(RoundTrip, ANetworkSavedMidRunRunsOnIdentically) {
  const NeuralNet original = busy_net();
  int step = 0;
  // After 500 steps the saved state includes inhibitions still in force, fire counts and
  // excitation that is partly built up, not only a fresh network.
  for (; step < 500; ++step) tick(original, step);
  const NeuralNet loaded = load(save(original));
  ASSERT_EQ(dump(loaded), dump(original));
  for (int end = step + 1000; step < end; ++step) {
    const auto fired_original = tick(original, step);
    const auto fired_loaded = tick(loaded, step);
    // ASSERT stops at the first step where the two diverge, so the message names that step.
    ASSERT_EQ(fired_loaded, fired_original) << "step " << step;
  }
  EXPECT_EQ(dump(loaded), dump(original));
  // The run was worth comparing: neurons fired and inhibitions stood.
  std::int64_t fires = 0;
  std::size_t inhibitions = 0;
  for (auto [key, n] : original.nn_map) {
    fires += n.n_fires.get();
    inhibitions += n.n_inhibited.get().size();
  }
  // These limits make sure the run actually exercised firing and inhibition, so two networks that
  // both stayed silent would not count as a pass.
  EXPECT_GT(fires, 100);
  EXPECT_GT(inhibitions, 0u);
}

// ---- every double text reads back ----

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// x's double text read back by the reader's own number path.
void expect_reads_back(double x) {
  const std::string text = DoubleText(x);
  auto v = read_double_text(text);
  ASSERT_TRUE(v.has_value()) << text;
  // For NaN only its NaN-ness is checked, since the payload bits are not required to survive.
  if (std::isnan(x)) {
    EXPECT_TRUE(std::isnan(*v)) << text;
    return;
  }
  // Bits are compared rather than using ==, so a -0.0 that reads back as 0.0 fails.
  ASSERT_EQ(bits(*v), bits(x)) << text;
}

TEST(RoundTrip, EveryDoubleTextOfRandomBitPatternsReadsBackAsTheSameDouble) {
  // Random 64-bit patterns reach every exponent, including subnormals, infinities and NaNs with
  // many payloads.
  std::mt19937_64 rng(0x5eed);
  for (int i = 0; i < 1'000'000; ++i) {
    expect_reads_back(std::bit_cast<double>(rng()));
    // An ASSERT inside expect_reads_back only leaves that helper, so the loop checks for a fatal
    // failure itself and stops after the first one.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RoundTrip, EveryPowerOfTwoAndTenReadsBackWithItsNeighbours) {
  std::vector<double> values = {0.0,
                                -0.0,
                                kInf,
                                -kInf,
                                kNaN,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min()};
  // This runs from 2^-1074 (denorm_min) up to 2^1023, covering every power of two a double can
  // hold.
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  // For k from -323 to 308, 1e-323 is subnormal and 1e308 is below max, and from_chars rounds each
  // one to the nearest double.
  for (int k = -323; k <= 308; ++k) {
    // The double nearest 10^k.
    const std::string text = "1e" + std::to_string(k);
    double v = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    values.push_back(v);
  }
  // The loop reads a copy because push_back on values could invalidate iterators into it. Moving
  // toward 0 gives the neighbour below and toward infinity the one above, and at 0 or infinity the
  // value stays the same.
  for (double v : std::vector<double>(values)) {
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(std::nextafter(v, kInf));
  }
  for (double v : values) {
    expect_reads_back(v);
    // The negation covers the negative side of each value, including -NaN and -0.0 turned back
    // into +0.0.
    expect_reads_back(-v);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(RoundTrip, DoubleTextsReadBackInEveryDoublePositionOfANetwork) {
  std::mt19937_64 rng(77);
  NeuralNet net = emptyNet();
  for (int i = 0; i < 200; ++i) {
    net = nn_create_neuron(net, {i},
                           Point2D{std::bit_cast<double>(rng()), std::bit_cast<double>(rng())});
    const Neuron& n = *net.nn_map.find(i);
    n.n_exitation.set(std::bit_cast<double>(rng()));
    n.n_inhibited.set({{static_cast<std::int32_t>(rng()), std::bit_cast<double>(rng())}});
    n.n_synapses[0].s_weight.set(i % 2 == 0
                                     ? Impulse{ExitatoryImp{std::bit_cast<double>(rng())}}
                                     : Impulse{InhibitoryImp{static_cast<std::int32_t>(rng()),
                                                             std::bit_cast<double>(rng())}});
  }
  // NaN payloads are not kept by the text; every other value is.
  const NeuralNet loaded = load(save(net));
  // This text match holds even for NaN cells, since the text for a NaN does not depend on its
  // payload.
  EXPECT_EQ(save(loaded), save(net));
  for (std::size_t i = 0; i < net.nn_map.size(); ++i) {
    const Neuron& a = net.nn_map.at_index(i);
    const Neuron& b = loaded.nn_map.at_index(i);
    // A NaN matches any NaN, and every other value must match bit for bit.
    auto same = [](double x, double y) {
      return std::isnan(x) ? std::isnan(y) : bits(x) == bits(y);
    };
    EXPECT_TRUE(same(a.n_exitation.get(), b.n_exitation.get()));
    EXPECT_TRUE(same(a.n_inhibited.get()[0].second, b.n_inhibited.get()[0].second));
    // i_exitation pulls the double out of either kind of impulse, so both even (exitatory) and odd
    // (inhibitory) neurons are checked.
    EXPECT_TRUE(same(i_exitation(a.n_synapses[0].s_weight.get()),
                     i_exitation(b.n_synapses[0].s_weight.get())));
    EXPECT_TRUE(same(a.n_coords.p_x, b.n_coords.p_x));
    EXPECT_TRUE(same(a.n_coords.p_y, b.n_coords.p_y));
  }
}

}  // namespace
}  // namespace raz
