// Fuzz target of the network text reader.
//
// Any input: the reader returns (no crash, leak, undefined behaviour or
// runaway time) with a network or the no-parse text.  An accepted input's
// network, written and read again, gives the same text.  The same input read
// as a lone number, when it is one, reads back from its double text as the
// same double.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "persistence/net_text.hpp"
#include "persistence/net_text_reader.hpp"
#include "persistence/number_text.hpp"

namespace {

[[noreturn]] void fail() { std::abort(); }

void check_network(std::string_view text) {
  raz::NetReadResult first = raz::read_net_text(text);
  if (const auto* failure = std::get_if<raz::NetReadFailure>(&first)) {
    if (failure->text != raz::kNoParse) fail();
    return;
  }
  const std::string written = raz::write_net_text(std::get<raz::FrozenNet>(first));
  raz::NetReadResult second = raz::read_net_text(written);
  const auto* again = std::get_if<raz::FrozenNet>(&second);
  if (again == nullptr || raz::write_net_text(*again) != written) fail();
}

void check_number(std::string_view text) {
  auto v = raz::read_double_text(text);
  if (!v) return;
  auto back = raz::read_double_text(raz::DoubleText(*v));
  if (!back) fail();
  if (std::isnan(*v) ? !std::isnan(*back)
                     : std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(*v)) {
    fail();
  }
  // An integer reading of the same text, where there is one, must not fail
  // in any other way than by refusing.
  (void)raz::read_int_text(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_network(text);
  check_number(text);
  return 0;
}
