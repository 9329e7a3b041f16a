// What a press on the drawing area does.
#pragma once

#include <cstdint>
#include <variant>

namespace raz {

struct SM_Select {};
struct SM_AddNeuron {};
struct SM_AddExLinkSource {};
struct SM_AddExLinkTarget {
  std::int32_t source;
};
struct SM_AddInhLinkSource {};
struct SM_AddInhLinkTarget {
  std::int32_t source;
};
struct SM_Exite {};

using MouseMode = std::variant<SM_Select, SM_AddNeuron, SM_AddExLinkSource, SM_AddExLinkTarget,
                               SM_AddInhLinkSource, SM_AddInhLinkTarget, SM_Exite>;

// A visitor made of one lambda per mode: std::visit(Overloaded{...}, mode)
// does not compile unless every mode is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace raz
