// The network file's text: the record text form of a frozen network.
//
// write_net_text gives the one exact text of a frozen network (one line of
// printable ASCII, no line end).  read_net_text reads such a text back token
// by token; it also takes other white space, extra parentheses and other
// spellings of numbers, and refuses every text whose tokens do not follow the
// grammar.  It runs in time linear in the text and refuses nesting deeper
// than kMaxNesting rather than overflowing the stack.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "persistence/persist.hpp"

namespace raz {

std::string write_net_text(const FrozenNet& net);

// The one failure text: the grammar gives no text two readings, so a text
// the reader refuses is one it cannot read at all, never an ambiguous one.
inline constexpr std::string_view kNoParse = "Prelude.read: no parse";
inline constexpr std::size_t kMaxNesting = 10000;

struct NetReadFailure {
  std::string text;  // kNoParse
};
using NetReadResult = std::variant<FrozenNet, NetReadFailure>;

// The frozen network the whole text describes, or the failure.
NetReadResult read_net_text(std::string_view text);

}  // namespace raz
