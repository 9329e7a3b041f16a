/*
 * Tests the network text reader, `read_net_text`, and its two number readers, `read_int_text` and
 * `read_double_text`. Most cases edit kExample and pass the result to `outcome`. `outcome` gives
 * "refused" when the reader fails, or else the bit-exact dump of the network read. That dump is
 * compared with the dump of `example_net`, which builds the same network from values without any
 * parsing. Every failure also goes through `parse`, which checks that it carries kNoParse. The
 * cases cover white space, bytes above 0x7F, parentheses, the kMaxNesting bound, integer and
 * double spellings, record and list shape, trailing input, duplicate map keys and locale
 * independence.
 */
#include "persistence/net_text_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "persistence/net_text.hpp"
#include "tests/persistence/frozen_dump.hpp"
#include "tests/persistence/net_text_examples.hpp"

namespace raz {
namespace {

using testing::dump;

// The network text of two neurons with every kind of value (the writer's
// own text of it).
constexpr std::string_view kExample = test::kWorkedExample;

// The smallest network text the reader takes. Its dump has no neuron lines, so `outcome` gives
// just "free 0".
constexpr std::string_view kEmpty = "NeuralNet {nn_map = fromList [], free_ind = 0}";

// The neuron of key 1 in kExample, as an entry.
constexpr std::string_view kRestingEntry =
    "(1,Neuron {n_exitation = Cnt {c_grab = -70.0}, n_inhibited = Cnt {c_grab = []}, n_fires = "
    "Cnt {c_grab = 0}, n_synapses = [], n_coords = Point2D {p_x = 5.0e-2, p_y = 1.25}})";

// Builds by value the network that kExample spells out, so the expected side of every comparison
// never goes through the reader or the writer. The order of the inhibition pairs and of the
// synapses must match kExample, because the reader keeps list order.
FrozenNet example_net() {
  // The braces fill n_exitation, n_inhibited, n_fires, n_synapses and n_coords in turn. Their
  // values are the ones written for key 0 in kExample.
  FrozenNeuron n0{c_wrap(-63.7),
                  c_wrap(InhibitionList{{97, 2.0}, {12, 1.5}}),
                  c_wrap(std::int32_t{3}),
                  {FrozenSynapse{c_wrap(Impulse{InhibitoryImp{100, 2.0}}), 1},
                   FrozenSynapse{c_wrap(Impulse{ExitatoryImp{4.0}}), 1}},
                  Point2D{0.5, 0.2}};
  // 0.05 is what the text's "5.0e-2" must read as, bit for bit.
  FrozenNeuron n1{
      c_wrap(-70.0), c_wrap(InhibitionList{}), c_wrap(std::int32_t{0}), {}, Point2D{0.05, 1.25}};
  // Keys 0 and 1 with free_ind 2, as in kExample.
  return FrozenNet{NeuronMap<FrozenNeuron>::from_list({{0, n0}, {1, n1}}), 2};
}

// The network read, or nullopt; every failure must carry the no-parse text.
std::optional<FrozenNet> parse(std::string_view text) {
  // Every test that reads through here also checks the failure text, not only that the read
  // failed.
  NetReadResult r = read_net_text(text);
  if (const auto* failure = std::get_if<NetReadFailure>(&r)) {
    EXPECT_EQ(failure->text, kNoParse);
    return std::nullopt;
  }
  // Moves the network out of the variant, so its map is not copied.
  return std::get<FrozenNet>(std::move(r));
}

// "refused" for a failure, otherwise the dump of the network read.
std::string outcome(std::string_view text) {
  // A string result lets EXPECT_EQ print the whole differing dump when a read goes wrong.
  auto net = parse(text);
  return net ? dump(*net) : "refused";
}

// Replaces only the first match. A missing pattern is reported as a test failure, so a case whose
// pattern no longer occurs in kExample cannot pass while testing nothing.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  // On a miss the text comes back unchanged, and the caller's own expectation then runs on the
  // original text.
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// Replaces every match, left to right, and never rescans a replacement.
std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// Builds n copies of s, such as the millions of brackets in the nesting tests.
std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  // Reserving the full size up front keeps the 2,000,000-character texts from growing through
  // repeated reallocations.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The expected dump is computed on the first call and reused by every test.
const std::string& example_dump() {
  static const std::string d = dump(example_net());
  return d;
}

// An edit of kExample: the first "from" in it becomes "to".
struct Edit {
  const char* what;
  const char* from;
  const char* to;
};

// Each edit, made alone, gives a text the reader refuses.
void expect_each_refused(std::initializer_list<Edit> edits) {
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    EXPECT_EQ(outcome(replaced(std::string(kExample), e.from, e.to)), "refused");
  }
}

TEST(Reader, ReadsTheWrittenTextIntoItsValues) {
  EXPECT_EQ(outcome(kExample), example_dump());
  // A network with no neurons dumps as its free_ind line only.
  EXPECT_EQ(outcome(kEmpty), "free 0");
}

TEST(Reader, FailsWithTheNoParseTextAndNoNetwork) {
  // The text lacks only its closing brace.
  NetReadResult r = read_net_text("NeuralNet {nn_map = fromList [], free_ind = 0");
  ASSERT_TRUE(std::holds_alternative<NetReadFailure>(r));
  // Compares with the literal rather than kNoParse, so the constant itself is pinned to this text.
  EXPECT_EQ(std::get<NetReadFailure>(r).text, "Prelude.read: no parse");
}

// ---- white space ----

// kExample with sep at every token boundary: for every space, around every
// punctuation character and "=", between a minus sign and its number, and
// before the first and after the last token.
std::string spaced(std::string_view sep) {
  // Splits every "= -" so that the minus sign becomes a token of its own, as in "c_grab = - 63.7".
  // The reader must accept white space between a minus sign and its number.
  std::string t = replaced_all(std::string(kExample), "= -", "= - ");
  // Spaces, and later the marks around punctuation, become one-byte placeholders first. The passes
  // that follow then rewrite only characters of kExample, never separators already inserted.
  // Neither placeholder byte occurs in kExample.
  t = replaced_all(t, " ", "\x01");
  for (char c : std::string_view(",(){}[]=")) {
    // Each punctuation character c becomes "\x02" c "\x02". For example "[(0," becomes
    // "\x02[\x02\x02(\x02" "0" "\x02,\x02". Digits, letters, '.', '-' and '_' are left alone, so
    // words and numbers stay whole.
    t = replaced_all(t, std::string(1, c), std::string("\x02") + c + "\x02");
  }
  t = replaced_all(t, "\x01", sep);
  t = replaced_all(t, "\x02", sep);
  // The separator also goes before the first token and after the last.
  return std::string(sep) + t + std::string(sep);
}

TEST(Reader, AcceptsWhiteSpaceOfEveryKindAtEveryTokenBoundary) {
  // The lone byte 0xA0 counts as white space; the byte test below proves it in every position.
  // Tab, line feed, vertical tab, form feed and carriage return are the control characters
  // accepted. The last entry mixes them all in one run.
  const char* seps[] = {" ",  "\t", "\n",   "\r\n", "\r",
                        "\v", "\f", "\xA0", "\n\n", " \t\r\n\v\f\xA0 "};
  for (const char* sep : seps) {
    std::string text = spaced(sep);
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(text), example_dump());
  }
}

TEST(Reader, AcceptsAFinalLineEndAndLeadingWhiteSpace) {
  // A trailing line end, CRLF or 0xA0, and leading white space are all accepted around the
  // network.
  const std::string cases[] = {std::string(kExample) + "\n", std::string(kExample) + "\r\n",
                               "\n\t " + std::string(kExample), std::string(kExample) + "\xA0"};
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(text), example_dump());
  }
}

TEST(Reader, AcceptsTheTextWithoutOptionalSpacesButNotAnEqualsJoinedToAMinus) {
  // Drops every space, for example "NeuralNet{nn_map=fromList[(0,Neuron{...". Every space in
  // kExample is optional except where "=" meets a minus sign.
  std::string bare = replaced_all(std::string(kExample), " ", "");
  EXPECT_EQ(outcome(bare), "refused");  // "c_grab=-63.7": "=-" is one symbol
  EXPECT_EQ(outcome(replaced_all(bare, "=-", "= -")), example_dump());
  EXPECT_EQ(outcome(replaced_all(bare, "=-", "=\n-")), example_dump());
  // The space after the minus does not help: "=-" is still joined.
  EXPECT_EQ(outcome(replaced_all(bare, "=-", "=- ")), "refused");
  EXPECT_EQ(outcome(replaced_all(bare, "=-", "=(-")), "refused");  // unbalanced
  // The only negatives in kExample are -63.7 and -70.0. Parenthesising both separates every "="
  // from its "-" without adding white space.
  EXPECT_EQ(outcome(replaced_all(replaced_all(bare, "=-63.7", "=(-63.7)"), "=-70.0", "=(-70.0)")),
            example_dump());
}

TEST(Reader, RefusesOtherControlCharactersAsWhiteSpace) {
  // Puts each byte below 0x20, NUL included, where the space after "n_fires =" stood.
  for (int c = 0; c < 0x20; ++c) {
    // Bytes 9 to 13 (tab, line feed, vertical tab, form feed, carriage return) are the white space
    // the separator test accepts, so they are skipped here.
    if (c >= '\t' && c <= '\r') continue;
    SCOPED_TRACE(c);
    EXPECT_EQ(outcome(replaced(std::string(kExample),
                               "n_fires = ", std::string("n_fires =") + static_cast<char>(c))),
              "refused");
  }
}

// ---- bytes above 0x7F ----

TEST(Reader, RefusesEveryByteAbove7FButTheNoBreakSpaceWhereverItStands) {
  // Tries every byte from 0x80 to 0xFF in each position below.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string byte(1, static_cast<char>(b));
    SCOPED_TRACE(b);
    // Two positions between tokens and two at the ends of the text. In all four, 0xA0 must behave
    // as a space.
    const std::string texts[] = {
        replaced(std::string(kExample), "free_ind = ", "free_ind =" + byte),  // between tokens
        replaced(std::string(kExample), "Neuron {", "Neuron" + byte + "{"),   // after a word
        byte + std::string(kExample),
        std::string(kExample) + byte,
    };
    for (const auto& text : texts) {
      // 0xA0 is the only high byte accepted, and only where white space may stand.
      EXPECT_EQ(outcome(text), b == 0xA0 ? example_dump() : "refused");
    }
    // Inside a word or a number no byte is white space.
    EXPECT_EQ(outcome(replaced(std::string(kExample), "n_fires", "n_f" + byte + "ires")),
              "refused");
    // Even 0xA0 breaks a number, as it breaks a field name in the check above.
    EXPECT_EQ(outcome(replaced(std::string(kExample), "-63.7", "-63" + byte + ".7")), "refused");
  }
}

TEST(Reader, RefusesAByteOrderMark) {
  // The three bytes of a UTF-8 byte order mark. The first, 0xEF, is a high byte that is not 0xA0,
  // so the text is refused at its very start.
  EXPECT_EQ(outcome("\xEF\xBB\xBF" + std::string(kExample)), "refused");
}

// ---- parentheses ----

TEST(Reader, AcceptsParenthesesAroundEveryValue) {
  // "to" replaces "from" and opens one parenthesis more than it closes when
  // the value it opens ends later; that ")" goes right after "close_after".
  struct Case {
    // Labels the case in the trace.
    const char* what;
    const char* from;
    const char* to;
    // Null when `to` is balanced by itself. Otherwise `close_after` marks where the value that
    // `to` opened ends.
    const char* close_after;
  } cases[] = {
      {"the whole network", "NeuralNet {", "(NeuralNet {", "free_ind = 2}"},
      {"the map value", "nn_map = fromList [(0", "nn_map = (fromList [(0", "1.25}})]"},
      {"the entry list", "fromList [(0", "fromList ([(0", "1.25}})]"},
      {"an entry", "[(0,Neuron", "[((0,Neuron", "p_y = 0.2}})"},
      {"a key", "[(0,Neuron", "[((0),Neuron", nullptr},
      {"a key twice", "[(0,Neuron", "[(((0)),Neuron", nullptr},
      {"an entry and its key", "[(0,Neuron", "[(((0),Neuron", "p_y = 0.2}})"},
      {"a neuron", "(0,Neuron {", "(0,(Neuron {", "p_y = 0.2}}"},
      {"a Cnt", "n_exitation = Cnt {c_grab = -63.7}", "n_exitation = (Cnt {c_grab = -63.7})",
       nullptr},
      {"a negative number", "c_grab = -63.7", "c_grab = (-63.7)", nullptr},
      {"a negative number deep", "c_grab = -63.7", "c_grab = ( ( - 63.7 ) )", nullptr},
      {"a positive number", "c_grab = 3}", "c_grab = (3)}", nullptr},
      {"an inhibition list", "c_grab = [(97", "c_grab = ([(97", "(12,1.5)]"},
      {"an inhibition pair", "[(97,2.0)", "[((97,2.0))", nullptr},
      {"both members of an inhibition pair", "[(97,2.0)", "[((97),(2.0))", nullptr},
      {"a synapse list", "n_synapses = [Synapse", "n_synapses = ([Synapse", "s_target = 1}]"},
      {"a synapse", "[Synapse {s_weight", "[(Synapse {s_weight",
       "i_exitation = 2.0}}, s_target = 1}"},
      {"an impulse", "c_grab = InhibitoryImp", "c_grab = (InhibitoryImp", "i_exitation = 2.0}"},
      {"a point", "n_coords = Point2D {p_x = 0.5, p_y = 0.2}",
       "n_coords = (Point2D {p_x = (0.5), p_y = ((0.2))})", nullptr},
      {"an empty list", "n_synapses = []", "n_synapses = (( [ ] ))", nullptr},
  };
  // Applies each case to a fresh copy of kExample and expects the dump of kExample unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = replaced(std::string(kExample), c.from, c.to);
    if (c.close_after != nullptr) {
      // Searches the edited text for the first occurrence. For "an entry" that is "p_y = 0.2}})",
      // the end of the entry with key 0, so the ")" closes the extra parenthesis opened before
      // "(0".
      const auto pos = text.find(c.close_after);
      ASSERT_NE(pos, std::string::npos);
      // The ")" goes right after the end of the match, not at its start.
      text.insert(pos + std::string_view(c.close_after).size(), 1, ')');
    }
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(text), example_dump());
  }
}

TEST(Reader, AcceptsThousandsOfParenthesesAroundPairsAndTheirMembers) {
  // Three thousand parentheses in each group.
  const std::size_t n = 3000;
  const std::string open = repeated("(", n);
  const std::string close = repeated(")", n);
  std::string text = std::string(kExample);
  // Around the second entry, its key and its neuron at once.
  text = replaced(text, kRestingEntry,
                  open + "(" + open + "1" + close + "," + open +
                      std::string(kRestingEntry.substr(3, kRestingEntry.size() - 4)) + close + ")" +
                      close);
  // Around an inhibition pair and each of its members.
  text = replaced(text, "(12,1.5)",
                  open + "(" + open + "12" + close + "," + open + "1.5" + close + ")" + close);
  // The groups around the entry and around its neuron nest inside each other, as deep_pair counts
  // them. Together with "{", "[" and the neuron's own brackets, the depth is a little over 6000.
  // The test passes only while kMaxNesting exceeds that.
  EXPECT_EQ(outcome(text), example_dump());
}

TEST(Reader, RefusesParenthesesWhereNoValueStands) {
  // Parentheses may wrap whole values only. They may not wrap words, field names, signs,
  // separators or a field together with its value, and they may not stand in for brackets or
  // braces.
  expect_each_refused({
      {"between a constructor and its brace", "(0,Neuron {n_exitation", "(0,Neuron ({n_exitation"},
      {"around a constructor word", "(0,Neuron {", "(0,(Neuron) {"},
      {"around fromList alone", "fromList [(0", "(fromList) [(0"},
      {"around a field name", "{n_exitation = ", "{(n_exitation) = "},
      {"around a field and its value", ", n_fires = Cnt {c_grab = 3}",
       ", (n_fires = Cnt {c_grab = 3})"},
      {"between a minus and its number", "c_grab = -63.7", "c_grab = -(63.7)"},
      {"a plus sign", "c_grab = 3}", "c_grab = +3}"},
      {"a pair without its parentheses", "[(97,2.0),", "[97,2.0,"},
      {"an unclosed parenthesis", "c_grab = 3}", "c_grab = (3}"},
      {"an extra closing parenthesis", "c_grab = 3}", "c_grab = 3)}"},
      {"a key closing the pair", "[(0,Neuron", "[((0)),Neuron"},
      {"around the comma of a pair", "(97,2.0)", "(97(,)2.0)"},
      {"around the equals sign", "free_ind = 2", "free_ind (=) 2"},
      {"parentheses as list brackets", "c_grab = []}, n_fires", "c_grab = ()}, n_fires"},
      {"brackets as parentheses", "c_grab = 3}", "c_grab = [3]}"},
      {"braces as parentheses", "c_grab = 3}", "c_grab = {3}}"},
  });
  // One unbalanced parenthesis around the whole text, at the front here and at the end below.
  EXPECT_EQ(outcome("(" + std::string(kExample)), "refused");
  EXPECT_EQ(outcome(std::string(kExample) + ")"), "refused");
}

// ---- nesting ----

// kEmpty with free_ind inside n parentheses: the brace of the network makes
// the nesting n + 1 deep.
std::string nested_free_ind(std::size_t n) {
  // With n parentheses, the deepest point is n + 1 levels: the network's brace plus the n
  // parentheses.
  return "NeuralNet {nn_map = fromList [], free_ind = " + repeated("(", n) + "7" +
         repeated(")", n) + "}";
}

TEST(Reader, AcceptsNestingUpToTheBoundAndRefusesDeeper) {
  // kMaxNesting - 1 parentheses give a depth of exactly kMaxNesting, so the bound is inclusive.
  // One parenthesis more is refused.
  EXPECT_EQ(outcome(nested_free_ind(kMaxNesting - 1)), "free 7");
  EXPECT_EQ(outcome(nested_free_ind(kMaxNesting)), "refused");
  // Parentheses around a pair count with the brackets around and inside it:
  // "{" and "[" outside, the pair's own "(", then "Neuron {", "Cnt {" and
  // "[" inside, six in all.
  auto deep_pair = [](std::size_t extra) {
    // substr(3) drops "(1," but keeps the entry's closing ")", so "(5," plus the rest forms a pair
    // with key 5.
    return "NeuralNet {nn_map = fromList [" + repeated("(", extra) + "(5," +
           std::string(kRestingEntry.substr(3)) + repeated(")", extra) + "], free_ind = 0}";
  };
  // extra plus the six brackets the comment counts gives kMaxNesting - 6 + 6 = kMaxNesting, the
  // deepest depth allowed. kMaxNesting - 5 goes one level over.
  EXPECT_NE(outcome(deep_pair(kMaxNesting - 6)), "refused");
  EXPECT_EQ(outcome(deep_pair(kMaxNesting - 5)), "refused");
}

TEST(Reader, RefusesNestingFarBeyondTheBoundWithoutRunningOutOfStack) {
  // Two million levels, far past kMaxNesting. A reader that recursed once per bracket with no
  // bound would overflow the stack and end the test process instead of returning a failure.
  const std::size_t n = 2'000'000;
  const std::string texts[] = {
      repeated("(", n),
      repeated("(", n) + std::string(kEmpty) + repeated(")", n),
      "NeuralNet {nn_map = fromList " + repeated("[", n),
      "NeuralNet {nn_map = fromList [" + repeated("(", n) + "0," + repeated(")", n),
  };
  // Covers parentheses alone, parentheses around a whole network, brackets after fromList, and
  // parentheses around a pair.
  for (const auto& text : texts) EXPECT_EQ(outcome(text), "refused");
}

// ---- numbers in integer positions ----

TEST(Reader, ReadsIntegerPositionsByTheirOwnRules) {
  // A null value means the text is refused, both by `read_int_text` and in the free_ind position.
  struct Case {
    const char* text;
    // The table shows the integer rules. An exponent is allowed only if the result is whole. 0x
    // and 0o prefixes are allowed in either case. The minus sign may be followed by white space
    // and may sit inside parentheses, but not outside them. Values wrap modulo 2^32 into int32:
    // "3e9" is 3000000000 - 4294967296 = -1294967296, and "4294967296" becomes 0.
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"25e-0", 25},
      {"1e0000000000000000000000000003", 1000},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"0x0000000000000000000000000000001", 1},
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<std::int32_t>::min()},
      {"4294967295", -1},
      {"4294967296", 0},
      {"4294967297", 1},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", 2147483647},
      {"-1", -1},
      {"- 1", -1},
      {"-0", 0},
      {"(-1)", -1},
      {"((- 1))", -1},
      {"0xFFFFFFFF", -1},
      {"0x100000001", 1},
      {"0o37777777777", -1},
      {"3e9", -1294967296},
      {"1e31", std::numeric_limits<std::int32_t>::min()},
      {"10000000000000000000000000000000", std::numeric_limits<std::int32_t>::min()},
      {"1e32", 0},
      {"7e999999999999999999", 0},
      {"123456789012345678901234567890", 1312754386},
      {"1.0", std::nullopt},
      {"1e-3", std::nullopt},
      {"1e-0000000000000000000001", std::nullopt},
      {"1.5e1", std::nullopt},
      {"25e-1", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"-Infinity", std::nullopt},
      {"+1", std::nullopt},
      {"--1", std::nullopt},
      {"- - 1", std::nullopt},
      {"-(1)", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"0o8", std::nullopt},
      {"0b1", std::nullopt},
      {"1_000", std::nullopt},
      {"1,000", std::nullopt},
      {"'1'", std::nullopt},
      {"\"1\"", std::nullopt},
      {"", std::nullopt},
      {"()", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Checks the integer reader alone, then the same spelling as free_ind in a full network, so
    // both readers must agree.
    EXPECT_EQ(read_int_text(c.text), c.value);
    const std::string text =
        "NeuralNet {nn_map = fromList [], free_ind = " + std::string(c.text) + "}";
    auto net = parse(text);
    // ASSERT stops the case before `*c.value` would be read from an empty optional.
    ASSERT_EQ(net.has_value(), c.value.has_value());
    if (net) {
      EXPECT_EQ(net->free_ind, *c.value);
    }
  }
}

// Every integer position of kExample, with the text written there.
struct IntPosition {
  const char* what;
  // The value is the last match of `value` within `before`, so rfind finds it even when text such
  // as "}]" follows.
  const char* before;  // the text up to and including the value
  const char* value;
};
// Every integer field kExample has, each reached through a text whose first match in kExample is
// the intended place.
constexpr IntPosition kIntPositions[] = {
    {"a key", "[(0,", "0"},
    {"free_ind", "free_ind = 2", "2"},
    {"n_fires", "c_grab = 3", "3"},
    {"s_target", "s_target = 1}]", "1"},
    {"i_time", "i_time = 100", "100"},
    {"remaining ticks", "(97,", "97"},
};

TEST(Reader, TakesEveryIntegerSpellingInEveryIntegerPosition) {
  for (const IntPosition& p : kIntPositions) {
    SCOPED_TRACE(p.what);
    const std::string before = p.before;
    const auto at = before.rfind(p.value);
    // The values written at these positions are 0 to 100, so `to_chars` gives plain hex digits
    // with no sign. For example 100 gives "64", and so "0x64".
    const std::int32_t v = *read_int_text(p.value);
    char hex[16];
    auto hex_end = std::to_chars(hex, hex + sizeof hex, v, 16).ptr;
    // Hex, parenthesised, leading-zero and zero-exponent spellings each must read as the same
    // value in that position.
    const std::string spellings[] = {"0x" + std::string(hex, hex_end),
                                     "(" + std::string(p.value) + ")", "000" + std::string(p.value),
                                     std::string(p.value) + "e0"};
    for (const auto& s : spellings) {
      SCOPED_TRACE(s);
      std::string after =
          before.substr(0, at) + s + before.substr(at + std::string_view(p.value).size());
      EXPECT_EQ(outcome(replaced(std::string(kExample), before, after)), example_dump());
    }
    // A whole value written with ".0" is still refused in an integer position.
    std::string fraction = before.substr(0, at) + p.value + ".0" +
                           before.substr(at + std::string_view(p.value).size());
    EXPECT_EQ(outcome(replaced(std::string(kExample), before, fraction)), "refused");
  }
}

// ---- numbers in double positions ----

TEST(Reader, ReadsDoublePositionsAsTheNearestDouble) {
  // All comparisons below are on bit patterns, so -0.0 differs from 0.0 and the sign of an
  // underflow to zero is checked.
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double max = std::numeric_limits<double>::max();
  constexpr double tiny = std::numeric_limits<double>::denorm_min();
  // Exactly half the smallest subnormal, 2^-1075, in decimal.
  const std::string half_tiny =
      "2."
      "47032822920623272088284396434110686182529901307162382212792841250337753635104375932649918180"
      "81799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858"
      "39244910518443593180284993653615250031937045767824921936562366986365848075700158576926990370"
      "63119282795585513329278343384093519780155312465972635795746227664652728272200563740064854999"
      "77096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537"
      "45851666113422376667860416215968046191446729184030053005753084904876539171138659164623952491"
      "26236538818796362393732804238910186723484976682350898633885879256283027559956575244555072551"
      "89313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591"
      "327667236328125e-324";
  // Each value is the correctly rounded double, ties to even, computed from every digit written.
  // For example, "0x20000000000001" followed by 21 zeros is 2^137 + 2^84. That lies exactly
  // halfway between 2^137 and the next double, 2^137 + 2^85, so it rounds to 2^137. Any later
  // nonzero digit rounds it up. Likewise, 0o4 followed by 16 zeros and "10000" is 2^65 + 2^12, a
  // tie at a spacing of 2^13.
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"1", 1.0},
      {"0x10", 16.0},
      {"0o20", 16.0},
      {"1e3", 1000.0},
      {"25e-0", 25.0},
      {"0.1", 0.1},
      {"-63.7", -63.7},
      {"5.0e-2", 0.05},
      {"5.0E-2", 0.05},
      {"0.30000000000000004", 0.30000000000000004},
      {"-0", -0.0},
      {"-0.0", -0.0},
      {"-0e99", -0.0},
      {"0.0", 0.0},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"1e999999999999999999", inf},
      {"1e-999999999999999999", 0.0},
      {"0e999999999999999999", 0.0},
      {"1.7976931348623157e308", max},
      {"1.7976931348623158e308", max},
      {"1.7976931348623159e308", inf},
      {"5e-324", tiny},
      {"2.4703282292062328e-324", tiny},
      {"2.4703282292062327e-324", 0.0},
      {half_tiny, 0.0},  // a tie goes to the even neighbour, zero
      {"-" + half_tiny, -0.0},
      {replaced(half_tiny, "e-324", "000000000000000000000000001e-324"), tiny},
      // Beyond the digits kept, only whether any digit is nonzero counts.
      {replaced(half_tiny, "e-324", std::string(100, '0') + "e-324"), 0.0},
      {replaced(half_tiny, "e-324", std::string(100, '0') + "1e-324"), tiny},
      {"9007199254740993" + std::string(1001, '0') + "e-1001", 0x1p53},
      {"9007199254740993" + std::string(1000, '0') + "1e-1001", 0x1.0000000000001p53},
      {"0.9007199254740993" + std::string(1000, '0') + "1e16", 0x1.0000000000001p53},
      {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
      {"9007199254740993", 0x1p53},  // a tie between 2^53 and 2^53 + 2
      {"9007199254740993.0000000000000000000000000000000001", 0x1.0000000000001p53},
      {"9007199254740993" + std::string(500, '0') + "1e-501", 0x1.0000000000001p53},
      {"123456789012345678901234567890", 0x1.8ee90ff6c373ep+96},
      {"100000000000000000000000", 1e23},
      {"1" + std::string(1000, '0') + "e-1000", 1.0},
      {"0." + std::string(1000000, '0') + "1e1000001", 1.0},
      {"0." + std::string(1000000, '0') + "1e999999999999999999", inf},
      {std::string(400, '9') + "e-100", 1e300},
      {"0x20000000000001" + std::string(21, '0'), 0x1p137},
      {"0x20000000000001" + std::string(20, '0') + "1", 0x1.0000000000001p137},
      {"0x20000000000003" + std::string(21, '0'), 0x1.0000000000002p137},
      {"0x" + std::string(40, 'f'), 0x1p160},
      {"0xfffffffffffff8" + std::string(242, '0'), max},
      {"0xfffffffffffffc" + std::string(242, '0'), inf},  // the tie above the largest double
      {"0x1" + std::string(256, '0'), inf},
      {"0o4" + std::string(16, '0') + "10000", 0x1p65},
      {"0o4" + std::string(16, '0') + "10001", 0x1.0000000000001p65},
      {"(-63.7)", -63.7},
      {"( ( - 63.7 ) )", -63.7},
      {".5", std::nullopt},
      {"1.", std::nullopt},
      {"1.e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e-", std::nullopt},
      {"1ee5", std::nullopt},
      {"1.0.0", std::nullopt},
      {"1,5", std::nullopt},
      {"nan", std::nullopt},
      {"NAN", std::nullopt},
      {"inf", std::nullopt},
      {"infinity", std::nullopt},
      {"Inf", std::nullopt},
      {"NaNx", std::nullopt},
      {"Infinity1", std::nullopt},
      {"+1.0", std::nullopt},
      {"-+1.0", std::nullopt},
      {"-(1.0)", std::nullopt},
      {"0x1p3", std::nullopt},
      {"0x1.8", std::nullopt},
      {"", std::nullopt},
  };
  // Only the first 80 characters go into the trace, because some texts run to a million digits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto v = read_double_text(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      // Bit comparison also tells -0.0 from 0.0, which EXPECT_EQ on doubles would not.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(*c.value));
    }
  }
}

TEST(Reader, ConvertsDecimalNumbersOfEveryLengthAsFromCharsDoes) {
  // Random digit runs, fractions and exponents, short ones (converted as
  // they stand) and long ones (normalised first), against std::from_chars
  // on the same text.
  std::mt19937_64 rng(4242);
  auto digits = [&](std::size_t n) {
    std::string d;
    // A quarter of the runs are mostly zeros. These give values near ties and long runs that
    // normalisation must drop or keep.
    const bool zeros = rng() % 4 == 0;  // long runs of zeros around the digits
    for (std::size_t i = 0; i < n; ++i) d += zeros && rng() % 8 != 0 ? '0' : char('0' + rng() % 10);
    return d;
  };
  int compared = 0;
  for (int i = 0; i < 200'000; ++i) {
    // One run in three may be up to 400 digits long. The rest stay under 25 digits.
    const std::size_t scale = rng() % 3 == 0 ? 400 : 25;
    std::string text = digits(1 + rng() % scale);
    if (rng() % 2 == 0) text += "." + digits(1 + rng() % scale);
    if (rng() % 2 == 0) {
      // Exponents range from -400 to 399. The sign is written explicitly on about half of the
      // non-negative ones.
      const auto e = static_cast<int>(rng() % 800) - 400;
      text += (rng() % 2 == 0 ? "e" : "E") + std::string(e >= 0 && rng() % 2 == 0 ? "+" : "") +
              std::to_string(e);
    }
    double expected = 0.0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
    // `from_chars` reports out-of-range results as errors rather than giving infinity or zero, so
    // those texts are skipped here.
    if (r.ec != std::errc{}) continue;  // beyond the double range: the table covers these
    // Ensures that `from_chars` read the whole text, so both sides convert the same number.
    ASSERT_EQ(r.ptr, text.data() + text.size());
    auto v = read_double_text(text);
    ASSERT_TRUE(v.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(expected)) << text;
    ++compared;
  }
  // Guards against the skips above hollowing out the test: at least three quarters of the texts
  // must actually be compared.
  EXPECT_GT(compared, 150'000);
}

TEST(Reader, ConvertsHexadecimalIntegersOfEveryLengthAsFromCharsDoes) {
  std::mt19937_64 rng(99);
  const char hex[] = "0123456789abcdefABCDEF";
  for (int i = 0; i < 100'000; ++i) {
    std::string d;
    // One run in four may be up to 280 hex digits long, enough to pass the largest double. The
    // rest have up to 24 digits.
    const std::size_t n = 1 + rng() % (rng() % 4 == 0 ? 280 : 24);
    const bool sparse = rng() % 3 == 0;  // mostly zeros: ties and near-ties
    for (std::size_t k = 0; k < n; ++k) d += sparse && rng() % 6 != 0 ? '0' : hex[rng() % 22];
    double expected = 0.0;
    // `chars_format::hex` takes the digits without a "0x" prefix and without a binary exponent,
    // matching the reader's "0x" integers.
    auto r = std::from_chars(d.data(), d.data() + d.size(), expected, std::chars_format::hex);
    // A hex integer too large for a double reads as infinity, as the table above expects.
    if (r.ec == std::errc::result_out_of_range) expected = std::numeric_limits<double>::infinity();
    auto v = read_double_text("0x" + d);
    ASSERT_TRUE(v.has_value()) << d;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*v), std::bit_cast<std::uint64_t>(expected)) << d;
  }
}

TEST(Reader, ReadsNaNWithOrWithoutASign) {
  for (const char* text : {"NaN", "-NaN", "(NaN)", "- NaN"}) {
    SCOPED_TRACE(text);
    auto v = read_double_text(text);
    ASSERT_TRUE(v.has_value());
    // Only NaN-ness is checked; the sign and payload of the NaN are not compared.
    EXPECT_TRUE(std::isnan(*v));
  }
}

TEST(Reader, TakesEveryNumberSpellingInEveryDoublePosition) {
  struct Position {
    const char* what;
    const char* from;
    const char* to;
  } positions[] = {
      {"n_exitation", "c_grab = -70.0", "c_grab = -0x46"},
      {"an inhibition amount", "(12,1.5)", "(12,15e-1)"},
      {"i_exitation of an inhibitory impulse", "i_exitation = 2.0}", "i_exitation = 2}"},
      {"i_exitation of an excitatory impulse", "i_exitation = 4.0", "i_exitation = 0o4"},
      {"p_x", "p_x = 0.5", "p_x = 5e-1"},
      {"p_y", "p_y = 1.25", "p_y = 125000E-5"},
  };
  for (const auto& p : positions) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(outcome(replaced(std::string(kExample), p.from, p.to)), example_dump());
    // A malformed number in the same position.
    std::string bad = replaced(std::string(kExample), p.from, std::string(p.from) + ".");
    EXPECT_EQ(outcome(bad), "refused");
  }
}

// ---- records ----

TEST(Reader, RefusesRecordsWhoseFieldsAreOutOfShape) {
  // A record must list exactly its declared fields, in declared order, each as "name = value",
  // separated by single commas. Cnt wraps only the fields that have one.
  expect_each_refused({
      {"a field left out", ", free_ind = 2}", "}"},
      {"the first field left out", "{p_x = 0.5, p_y = 0.2}", "{p_y = 0.2}"},
      {"a field repeated", "p_y = 0.2}", "p_y = 0.2, p_y = 0.2}"},
      {"a field renamed", "free_ind = 2", "free_idx = 2"},
      {"a field in another case", "free_ind = 2", "Free_ind = 2"},
      {"a field name with a prime", "free_ind = 2", "free_ind' = 2"},
      {"fields moved", "{p_x = 0.5, p_y = 0.2}", "{p_y = 0.2, p_x = 0.5}"},
      {"impulse fields moved", "{i_time = 100, i_exitation = 2.0}",
       "{i_exitation = 2.0, i_time = 100}"},
      {"a field added", "p_y = 0.2}", "p_y = 0.2, p_z = 0.0}"},
      {"a field added first", "{c_grab = 3}", "{c_tag = 1, c_grab = 3}"},
      {"no field names", "Point2D {p_x = 0.5, p_y = 0.2}", "Point2D 0.5 0.2"},
      {"no field names in braces", "Point2D {p_x = 0.5, p_y = 0.2}", "Point2D {0.5, 0.2}"},
      {"a comma after the last field", "p_y = 0.2}", "p_y = 0.2,}"},
      {"no comma between fields", "p_x = 0.5, p_y", "p_x = 0.5 p_y"},
      {"a semicolon between fields", "p_x = 0.5, p_y", "p_x = 0.5; p_y"},
      {"a colon for the equals sign", "free_ind = 2", "free_ind : 2"},
      {"two equals signs", "free_ind = 2", "free_ind == 2"},
      {"no equals sign", "free_ind = 2", "free_ind 2"},
      {"the Cnt left out", "n_fires = Cnt {c_grab = 3}", "n_fires = 3"},
      {"a Cnt around a plain field", "s_target = 1}]", "s_target = Cnt {c_grab = 1}}]"},
      {"a Cnt doubled", "n_fires = Cnt {c_grab = 3}", "n_fires = Cnt {c_grab = Cnt {c_grab = 3}}"},
      {"an unclosed record", "p_y = 0.2}}", "p_y = 0.2}"},
      {"a record closed twice", "free_ind = 2}", "free_ind = 2}}"},
      {"a missing value", "free_ind = 2", "free_ind = "},
  });
}

TEST(Reader, RefusesAConstructorOtherThanThePositionExpects) {
  // Constructor and map words must match exactly, with no other case, no extra letters and no
  // qualification. An impulse must carry exactly the fields of its own kind.
  expect_each_refused({
      {"a synapse where a neuron stands", "(1,Neuron {n_exitation = Cnt {c_grab = -70.0}",
       "(1,Synapse {n_exitation = Cnt {c_grab = -70.0}"},
      {"another case", "(0,Neuron {", "(0,neuron {"},
      {"upper case", "(0,Neuron {", "(0,NEURON {"},
      {"a longer word", "(0,Neuron {", "(0,Neurons {"},
      {"a misspelt impulse", "ExitatoryImp", "ExcitatoryImp"},
      {"an excitatory impulse with a time", "ExitatoryImp {i_exitation = 4.0}",
       "ExitatoryImp {i_time = 100, i_exitation = 4.0}"},
      {"an inhibitory impulse without one", "InhibitoryImp {i_time = 100, i_exitation = 2.0}",
       "InhibitoryImp {i_exitation = 2.0}"},
      {"a point where an impulse stands", "c_grab = ExitatoryImp {i_exitation = 4.0}",
       "c_grab = Point2D {i_exitation = 4.0}"},
      {"another map word", "fromList", "fromlist"},
      {"no map word", "nn_map = fromList [", "nn_map = ["},
      {"another network word", "NeuralNet {", "Network {"},
      {"a qualified word", "(0,Neuron {", "(0,Persist.Neuron {"},
      {"a quoted word", "(0,Neuron {", "(0,\"Neuron\" {"},
  });
}

// ---- lists ----

TEST(Reader, RefusesMisplacedListCommas) {
  // List commas must stand only between elements.
  expect_each_refused({
      {"before the first entry", "fromList [(0,", "fromList [,(0,"},
      {"after the last entry", "1.25}})]", "1.25}}),]"},
      {"twice between entries", "0.2}}),(1,", "0.2}}),,(1,"},
      {"before the first inhibition", "c_grab = [(97", "c_grab = [,(97"},
      {"after the last inhibition", "(12,1.5)]", "(12,1.5),]"},
      {"twice between synapses", "s_target = 1},Synapse", "s_target = 1},,Synapse"},
      {"in an empty list", "n_synapses = []", "n_synapses = [,]"},
      {"no comma between entries", "0.2}}),(1,", "0.2}})(1,"},
  });
}

TEST(Reader, AcceptsAnEmptyListWithWhiteSpaceBetweenItsBrackets) {
  std::string text = replaced(std::string(kExample), "n_synapses = []", "n_synapses = [ \n\t]");
  // A lone 0xA0 is white space inside brackets too.
  text = replaced(text, "c_grab = []", "c_grab = [\xA0]");
  EXPECT_EQ(outcome(text), example_dump());
  // An empty entry list may also hold white space.
  EXPECT_EQ(outcome("NeuralNet {nn_map = fromList [  ], free_ind = 0}"), "free 0");
}

// ---- the whole input ----

TEST(Reader, RefusesAnythingButWhiteSpaceAfterTheNetwork) {
  // Another network, a stray token, a closing brace, a comma or a NUL byte after the network all
  // make the text unreadable.
  const std::string texts[] = {
      std::string(kExample) + std::string(kExample),
      std::string(kExample) + " " + std::string(kEmpty),
      std::string(kExample) + "x",
      std::string(kExample) + "}",
      std::string(kExample) + ",",
      std::string(kExample) + " 0",
      std::string(kExample) + "\n;",
      std::string(kExample) + std::string(1, '\0'),
  };
  for (const auto& text : texts) {
    // The trace shows only the appended tail, not the whole network.
    SCOPED_TRACE(text.substr(kExample.size()));
    EXPECT_EQ(outcome(text), "refused");
  }
}

TEST(Reader, RefusesAnEmptyOrBlankText) {
  // White space alone, 0xA0 included, is not a network.
  for (const char* text : {"", " ", "\n", "\t\r\n", "\xA0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome(text), "refused");
  }
}

TEST(Reader, RefusesEveryPrefixOfTheText) {
  // A cut at any place leaves a text that does not parse.
  for (std::size_t n = 0; n < kExample.size(); ++n) {
    SCOPED_TRACE(n);
    // n runs from 0 to size - 1. The cuts therefore include the empty text and the text missing
    // only its final "}".
    EXPECT_EQ(outcome(kExample.substr(0, n)), "refused");
  }
}

// ---- the map ----

TEST(Reader, KeepsTheLaterOfTwoEntriesWithOneKey) {
  // The same key 1, told apart by n_fires 42.
  const std::string later = replaced(std::string(kRestingEntry), "c_grab = 0}", "c_grab = 42}");
  const std::string text = "NeuralNet {nn_map = fromList [" + std::string(kRestingEntry) + "," +
                           later + "], free_ind = 2}";
  auto net = parse(text);
  ASSERT_TRUE(net.has_value());
  // A duplicate key leaves one entry, not two.
  ASSERT_EQ(net->nn_map.size(), 1u);
  // The surviving entry has the later n_fires.
  EXPECT_EQ(net->nn_map.find(1)->n_fires.c_grab, 42);
}

TEST(Reader, BuildsTheSameMapWhateverTheOrderOfTheKeys) {
  auto entry = [](int key) {
    // Rewrites the key of the resting entry, so every entry is the same neuron and differs only in
    // key.
    return replaced(std::string(kRestingEntry), "(1,",
                    std::string("(").append(std::to_string(key)).append(","));
  };
  auto net_of = [&](std::vector<int> keys) {
    std::string list;
    // Puts a comma only between entries.
    for (int k : keys) list.append(list.empty() ? "" : ",").append(entry(k));
    return "NeuralNet {nn_map = fromList [" + list + "], free_ind = 9}";
  };
  // Entries in ascending key order. The dumps of the other two orders must equal this one.
  const std::string ascending = outcome(net_of({-5, -1, 0, 3, 8}));
  ASSERT_NE(ascending, "refused");
  EXPECT_EQ(outcome(net_of({8, 3, 0, -1, -5})), ascending);
  EXPECT_EQ(outcome(net_of({0, 8, -5, 3, -1})), ascending);
  auto net = parse(net_of({0, 8, -5, 3, -1}));
  std::vector<std::int32_t> keys;
  // The map iterates in ascending signed key order, so the negative keys come first.
  for (auto [key, n] : net->nn_map) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{-5, -1, 0, 3, 8}));
}

TEST(Reader, AcceptsValuesThatTheNetworkDoesNotCheck) {
  // A NaN potential, negative ticks, an infinite inhibition, negative firings, a target with no
  // neuron and a free_ind below an existing key are all read as written, with no range checks.
  const std::string text =
      "NeuralNet {nn_map = fromList [(5,Neuron {n_exitation = Cnt {c_grab = NaN}, n_inhibited = "
      "Cnt {c_grab = [(-3,-1.0),(0,Infinity)]}, n_fires = Cnt {c_grab = -7}, n_synapses = "
      "[Synapse {s_weight = Cnt {c_grab = InhibitoryImp {i_time = 0, i_exitation = -2.0}}, "
      "s_target = 99}], n_coords = Point2D {p_x = -3.5, p_y = 1.0e10}})], free_ind = 2}";
  auto net = parse(text);
  ASSERT_TRUE(net.has_value());
  EXPECT_EQ(net->free_ind, 2);
  // `find` returns a pointer, null when the key is absent.
  const FrozenNeuron* n = net->nn_map.find(5);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(std::isnan(n->n_exitation.c_grab));
  EXPECT_EQ(n->n_inhibited.c_grab,
            (InhibitionList{{-3, -1.0}, {0, std::numeric_limits<double>::infinity()}}));
  EXPECT_EQ(n->n_fires.c_grab, -7);
  ASSERT_EQ(n->n_synapses.size(), 1u);
  EXPECT_EQ(n->n_synapses[0].s_target, 99);
  const auto& in = std::get<InhibitoryImp>(n->n_synapses[0].s_weight.c_grab);
  EXPECT_EQ(in.i_time, 0);
  EXPECT_EQ(in.i_exitation, -2.0);
  EXPECT_EQ(n->n_coords.p_x, -3.5);
  EXPECT_EQ(n->n_coords.p_y, 1.0e10);
}

TEST(Reader, KeepsListsInTheOrderOfTheText) {
  // Swaps the two inhibition pairs.
  std::string text = replaced(std::string(kExample), "[(97,2.0),(12,1.5)]", "[(12,1.5),(97,2.0)]");
  auto net = parse(text);
  ASSERT_TRUE(net.has_value());
  // The inhibition list keeps the text's order, not a sorted one.
  EXPECT_EQ(net->nn_map.find(0)->n_inhibited.c_grab, (InhibitionList{{12, 1.5}, {97, 2.0}}));
  const auto& syn = net->nn_map.find(0)->n_synapses;
  ASSERT_EQ(syn.size(), 2u);
  // Synapses too stay in text order: the inhibitory one first, as written.
  EXPECT_TRUE(std::holds_alternative<InhibitoryImp>(syn[0].s_weight.c_grab));
  EXPECT_TRUE(std::holds_alternative<ExitatoryImp>(syn[1].s_weight.c_grab));
}

// ---- locale ----

TEST(Reader, ReadsTheSameUnderARussianLocale) {
  // Copies the current locale name, because the next setlocale call may overwrite the string it
  // returns.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // scripts/install-deps makes the locale; without it this test proves nothing.
  ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is missing";
  const std::string under_ru = outcome(kExample);
  // A comma is not read as the decimal separator, even under a locale whose separator is a comma.
  auto comma = read_double_text("-63,7");
  auto point = read_double_text("-63.7");
  // The locale is restored before the expectations. A failing ASSERT below returns early, and
  // restoring first keeps the ru_RU locale from leaking into later tests.
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(under_ru, example_dump());
  EXPECT_FALSE(comma.has_value());
  ASSERT_TRUE(point.has_value());
  EXPECT_EQ(*point, -63.7);
}

}  // namespace
}  // namespace raz
