// Labels for test traces, made without the C library's locale.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

namespace raz::testing_text {

// prefix followed by the decimal digits of n.
inline std::string label(std::string_view prefix, long long n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;  // 24 characters hold every long long
  std::string out(prefix);
  out.append(buf, end);
  return out;
}

}  // namespace raz::testing_text
