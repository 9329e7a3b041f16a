/*
 * Tests write_net_text, which turns a FrozenNet into one line of record text of the form
 * "NeuralNet {nn_map = fromList [...], free_ind = N}". Small helpers build frozen synapses,
 * neurons and nets from plain values, wrapping each neuron state field and each synapse impulse
 * with c_wrap. Most tests compare the output against whole expected strings. Others check the
 * order of entries, that lists are kept as given, that a live NeuralNet passed through freeze
 * writes the same text, and that the output stays within a small character set whatever the values
 * or the C locale.
 */
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/simulator.hpp"
#include "persistence/net_text.hpp"
#include "persistence/persist.hpp"
#include "tests/persistence/net_text_examples.hpp"

namespace raz {
namespace {

// The impulse is wrapped with c_wrap and is written as "s_weight = Cnt {c_grab = ExitatoryImp
// {i_exitation = amount}}".
FrozenSynapse ex_syn(double amount, std::int32_t target) {
  return FrozenSynapse{c_wrap(Impulse{ExitatoryImp{amount}}), target};
}
// ticks is written as i_time and amount as i_exitation, in that order.
FrozenSynapse inh_syn(std::int32_t ticks, double amount, std::int32_t target) {
  return FrozenSynapse{c_wrap(Impulse{InhibitoryImp{ticks, amount}}), target};
}

// Potential, inhibition list and fire count are each wrapped with c_wrap and written as "Cnt
// {c_grab = ...}"; synapses and coordinates are written bare.
FrozenNeuron neuron(double potential, InhibitionList inhibited, std::int32_t fires,
                    std::vector<FrozenSynapse> synapses, Point2D at) {
  return FrozenNeuron{c_wrap(potential), c_wrap(std::move(inhibited)), c_wrap(fires),
                      std::move(synapses), at};
}

// The written text shows calm as -70.0 (see kOneRestingNeuron).
FrozenNeuron resting(Point2D at) { return neuron(calm, {}, 0, {}, at); }

// Tests pass keys in any order; the writer's output order is checked separately in
// WritesEntriesInAscendingSignedKeyOrder.
FrozenNet net_of(std::vector<std::pair<std::int32_t, FrozenNeuron>> entries,
                 std::int32_t free_ind) {
  return FrozenNet{NeuronMap<FrozenNeuron>::from_list(std::move(entries)), free_ind};
}

// Neuron 0 has potential -63.7, two inhibition entries, three fires, and one inhibitory and one
// excitatory link to neuron 1; neuron 1 rests, and free_ind is 2. WritesAFrozenLiveNetwork builds
// the same net through the live editing calls, so both must give kWorkedExample.
FrozenNet worked_example() {
  return net_of({{0, neuron(-63.7, {{97, 2.0}, {12, 1.5}}, 3,
                            {inh_syn(100, 2.0, 1), ex_syn(4.0, 1)}, {0.5, 0.2})},
                 {1, resting({0.05, 1.25})}},
                2);
}

using test::kWorkedExample;

// One resting neuron at (0.5, 0.2) with free_ind 1. This is also what the editor's start-up
// network freezes to.
constexpr const char* kOneRestingNeuron =
    "NeuralNet {nn_map = fromList [(0,Neuron {n_exitation = Cnt {c_grab = -70.0}, n_inhibited = "
    "Cnt {c_grab = []}, n_fires = Cnt {c_grab = 0}, n_synapses = [], n_coords = Point2D {p_x = "
    "0.5, p_y = 0.2}})], free_ind = 1}";

TEST(Writer, WritesTheWorkedExampleToTheCharacter) {
  const std::string text = write_net_text(worked_example());
  // The length is checked on its own so that a mismatch shows up as a plain number beside the long
  // string diff.
  EXPECT_EQ(text.size(), 584u);
  EXPECT_EQ(text, kWorkedExample);
}

// Doubles follow the number text rules: -0.0 keeps its sign, NaN and Infinity are words, 1e7
// becomes 1.0e7, and negative numbers take a bare minus with no parentheses.
TEST(Writer, WritesWholeNetworks) {
  struct Case {
    const char* name;
    FrozenNet net;
    std::string text;
  } cases[] = {
      {"empty", net_of({}, 0), "NeuralNet {nn_map = fromList [], free_ind = 0}"},
      {"empty, next key 7", net_of({}, 7), "NeuralNet {nn_map = fromList [], free_ind = 7}"},
      {"one resting neuron", net_of({{0, resting({0.5, 0.2})}}, 1), kOneRestingNeuron},
      {"special potentials",
       net_of({{0, neuron(-0.0, {}, 0, {},
                          {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()})},
               {1, neuron(-std::numeric_limits<double>::infinity(), {}, 0, {}, {1e7, 1e-300})}},
              2),
       "NeuralNet {nn_map = fromList [(0,Neuron {n_exitation = Cnt {c_grab = -0.0}, n_inhibited "
       "= Cnt {c_grab = []}, n_fires = Cnt {c_grab = 0}, n_synapses = [], n_coords = Point2D {p_x "
       "= NaN, p_y = Infinity}}),(1,Neuron {n_exitation = Cnt {c_grab = -Infinity}, n_inhibited "
       "= Cnt {c_grab = []}, n_fires = Cnt {c_grab = 0}, n_synapses = [], n_coords = Point2D {p_x "
       "= 1.0e7, p_y = 1.0e-300}})], free_ind = 2}"},
      {"negative numbers stand bare",
       net_of({{-3, neuron(-1.5, {{-2, -0.25}, {0, 2.0}}, -7,
                           {inh_syn(-100, -2.0, -4), ex_syn(-4.0, 9)}, {-0.5, -5.0e-2})}},
              -2147483648),
       "NeuralNet {nn_map = fromList [(-3,Neuron {n_exitation = Cnt {c_grab = -1.5}, n_inhibited "
       "= Cnt {c_grab = [(-2,-0.25),(0,2.0)]}, n_fires = Cnt {c_grab = -7}, n_synapses = [Synapse "
       "{s_weight = Cnt {c_grab = InhibitoryImp {i_time = -100, i_exitation = -2.0}}, s_target = "
       "-4},Synapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = -4.0}}, s_target = 9}], "
       "n_coords = Point2D {p_x = -0.5, p_y = -5.0e-2}})], free_ind = -2147483648}"},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message from the loop.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_net_text(c.net), c.text);
  }
}

// Keys are inserted as 5, -1, 0, INT_MIN. The output must list them by signed value, INT_MIN
// first, so neither insertion order nor unsigned order would pass.
TEST(Writer, WritesEntriesInAscendingSignedKeyOrder) {
  const std::string text = write_net_text(net_of({{5, resting({0.5, 0.5})},
                                                  {-1, resting({0.5, 0.5})},
                                                  {0, resting({0.5, 0.5})},
                                                  {-2147483648, resting({0.5, 0.5})}},
                                                 6));
  const auto at = [&](const char* piece) { return text.find(piece); };
  // Each piece must be present before positions are compared, since npos is the largest size_t and
  // would make the EXPECT_LT checks meaningless. "[(" proves INT_MIN is the first entry, and "),("
  // proves each other key follows an earlier entry.
  ASSERT_NE(at("[(-2147483648,"), std::string::npos);
  ASSERT_NE(at("),(-1,"), std::string::npos);
  ASSERT_NE(at("),(0,"), std::string::npos);
  ASSERT_NE(at("),(5,"), std::string::npos);
  EXPECT_LT(at("(-2147483648,"), at("(-1,"));
  EXPECT_LT(at("(-1,"), at("(0,"));
  EXPECT_LT(at("(0,"), at("(5,"));
}

// Lists are written in the order given, even where they hold repeats, a target key with no neuron
// (42), or a synapse back to its own neuron (0).
TEST(Writer, KeepsListsAsTheyStandWithoutSortingOrDropping) {
  // Duplicate synapses, a target no neuron has, spent inhibition entries.
  const FrozenNet net =
      net_of({{0, neuron(calm, {{0, 1.0}, {5, 2.0}, {0, 1.0}}, 0,
                         {ex_syn(4.0, 42), ex_syn(4.0, 42), inh_syn(100, 2.0, 0)}, {0.5, 0.2})}},
             1);
  const std::string text = write_net_text(net);
  EXPECT_NE(text.find("n_inhibited = Cnt {c_grab = [(0,1.0),(5,2.0),(0,1.0)]}"), std::string::npos);
  EXPECT_NE(text.find("n_synapses = [Synapse {s_weight = Cnt {c_grab = ExitatoryImp {i_exitation = "
                      "4.0}}, s_target = 42},Synapse {s_weight = Cnt {c_grab = ExitatoryImp "
                      "{i_exitation = 4.0}}, s_target = 42},Synapse {s_weight = Cnt {c_grab = "
                      "InhibitoryImp {i_time = 100, i_exitation = 2.0}}, s_target = 0}]"),
            std::string::npos)
      << text;
}

// The first link call is ExitatorySyn and the second InhibitorySyn, yet kWorkedExample lists the
// inhibitory synapse first, as worked_example does. The state fields are then set in place through
// set. Matching the text therefore needs this synapse order and the impulse values 4.0, 100 and
// 2.0 that worked_example gives.
TEST(Writer, WritesAFrozenLiveNetwork) {
  // The start-up network of the editor, then with a link of each kind.
  NeuralNet net = nn_create_neuron(emptyNet(), {}, {0.5, 0.2});
  EXPECT_EQ(write_net_text(freeze(net)), kOneRestingNeuron);
  net = nn_create_neuron(net, {}, {0.05, 1.25});
  net = nn_add_link(net, ExitatorySyn, 0, 1);
  net = nn_add_link(net, InhibitorySyn, 0, 1);
  net.nn_map.find(0)->n_exitation.set(-63.7);
  net.nn_map.find(0)->n_inhibited.set({{97, 2.0}, {12, 1.5}});
  net.nn_map.find(0)->n_fires.set(3);
  EXPECT_EQ(write_net_text(freeze(net)), kWorkedExample);
}

TEST(Writer, GivesTheSameTextTwice) {
  const FrozenNet net = worked_example();
  // Writing is deterministic: the same net gives identical text on repeated calls.
  EXPECT_EQ(write_net_text(net), write_net_text(net));
}

// Builds 200 neurons with inhibition lists of 0 to 3 entries (i % 4) and 0 to 2 synapses (i % 3).
// Synapse 0 is inhibitory and synapse 1 excitatory. The allowed set has no '+', so exponents carry
// no plus sign, and no comma decimal point.
TEST(Writer, UsesOnlyTheCharactersOfTheGrammar) {
  // Random values of every kind, NaN and infinities among the doubles.
  std::mt19937_64 rng(3);
  // Any 64-bit pattern reinterpreted, so NaNs with payloads, infinities and subnormals all occur.
  const auto any_double = [&] { return std::bit_cast<double>(rng()); };
  // Truncation to 32 bits gives negative values as well as positive ones.
  const auto any_int = [&] { return static_cast<std::int32_t>(rng()); };
  std::vector<std::pair<std::int32_t, FrozenNeuron>> entries;
  for (int i = 0; i < 200; ++i) {
    InhibitionList inhibited;
    for (int j = 0; j < i % 4; ++j) inhibited.push_back({any_int(), any_double()});
    std::vector<FrozenSynapse> synapses;
    for (int j = 0; j < i % 3; ++j) {
      synapses.push_back(j % 2 ? ex_syn(any_double(), any_int())
                               : inh_syn(any_int(), any_double(), any_int()));
    }
    entries.push_back({any_int(), neuron(any_double(), std::move(inhibited), any_int(),
                                         std::move(synapses), {any_double(), any_double()})});
  }
  const std::string text = write_net_text(net_of(std::move(entries), any_int()));
  for (char c : text) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') ||
                         std::string_view(" _{}[](),=-.").find(c) != std::string_view::npos;
    // Printed as an int so a control or non-ASCII byte is visible in the message.
    ASSERT_TRUE(allowed) << "character " << static_cast<int>(c);
  }
  // The text must end with the closing brace of the NeuralNet record.
  EXPECT_EQ(text.back(), '}');
}

TEST(Writer, IgnoresTheRussianLocale) {
  // scripts/install-deps makes the locale; without it this test proves nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
  // Copied at once, because the string that localeconv points to may be overwritten by the next
  // setlocale call.
  const std::string point = std::localeconv()->decimal_point;
  const std::string text = write_net_text(worked_example());
  // The "C" locale is restored before the EXPECTs, so later tests in the process run under it
  // whatever the result. The text was already written under the Russian locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(point, ",") << "the locale did not take effect";
  EXPECT_EQ(text, kWorkedExample);
}

}  // namespace
}  // namespace raz
