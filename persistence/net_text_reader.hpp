// Single numbers read exactly as the network text reader reads them.
//
// read_int_text and read_double_text take a text that holds one IntText or
// DoubleText value as it may stand in a network text (white space, optional
// parentheses, an optional "-" and one number token, nothing else) and give
// its value by the reader's own rules: an IntText wraps modulo 2^32 and
// refuses fraction tokens; a DoubleText is the correctly rounded double of
// the exact number written.  Anything else gives nullopt.  They exist for the
// tests and tools that check the reader's number conversion on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace raz {

std::optional<std::int32_t> read_int_text(std::string_view text);
std::optional<double> read_double_text(std::string_view text);

}  // namespace raz
