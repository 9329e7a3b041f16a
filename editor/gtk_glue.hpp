// The one typed adapter between C++ callables and GTK's C callbacks.
//
// connect_signal and add_timeout take a C++ callable, keep it alive as long
// as the connection, and call it from a noexcept thunk inside try: no C++
// exception ever unwinds through a GTK frame.  A failure goes to the
// reporter, which shows it and ends the program.  While the reporter shows a
// failure that ends the program, every guarded callback does nothing.
//
// The thunk's C signature is the callable's own parameter list plus GTK's
// user-data pointer, so a handler declares exactly the parameters of its
// signal, starting with the emitting instance.
#pragma once

#include <glib-object.h>

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "editor/failure.hpp"

namespace raz {
namespace glue_detail {

template <class T>
struct CallTraits : CallTraits<decltype(&T::operator())> {};
template <class C, class R, class... A>
struct CallTraits<R (C::*)(A...) const> {
  // GTK reads a handler's truth value as a whole gboolean; a bool result
  // would leave bytes of it undefined.
  static_assert(!std::is_same_v<R, bool>, "a handler returns gboolean, not bool");
  using Result = R;
  static constexpr std::size_t arity = sizeof...(A);
  template <class F>
  static GCallback thunk() {
    return reinterpret_cast<GCallback>(&call<F>);
  }
  template <class F>
  static R call(A... args, gpointer data) noexcept {
    auto* b = static_cast<std::pair<FailureReporter*, F>*>(data);
    if (b->first->ending()) return R();
    try {
      return b->second(args...);
    } catch (...) {
      b->first->fatal_current();
    }
  }
};
template <class C, class R, class... A>
struct CallTraits<R (C::*)(A...)> : CallTraits<R (C::*)(A...) const> {};

// The handler declares as many parameters as the signal hands over (the
// instance first) and the signal's result type: nothing else checks a C
// callback's signature.
template <class Traits>
bool fits_signal(gpointer instance, const char* signal) {
  guint id = 0;
  GQuark detail = 0;
  if (!g_signal_parse_name(signal, G_TYPE_FROM_INSTANCE(instance), &id, &detail, FALSE)) {
    return false;
  }
  GSignalQuery q;
  g_signal_query(id, &q);
  if (q.n_params + 1 != Traits::arity) return false;
  const GType result = q.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE;
  using R = typename Traits::Result;
  if constexpr (std::is_void_v<R>) {
    return result == G_TYPE_NONE;
  } else {
    // gboolean is gint: one result type serves boolean and int signals.
    return std::is_same_v<R, gint> && (result == G_TYPE_BOOLEAN || result == G_TYPE_INT);
  }
}

template <class F>
void destroy_binding(gpointer data, GClosure*) {
  delete static_cast<std::pair<FailureReporter*, F>*>(data);
}

template <class F>
gboolean timeout_thunk(gpointer data) noexcept {
  auto* b = static_cast<std::pair<FailureReporter*, F>*>(data);
  if (b->first->ending()) return TRUE;
  try {
    b->second();
  } catch (...) {
    b->first->fatal_current();
  }
  return TRUE;
}

template <class F>
void destroy_timeout(gpointer data) {
  delete static_cast<std::pair<FailureReporter*, F>*>(data);
}

}  // namespace glue_detail

// Connects handler to the signal of instance, before the default handler.
// Throws std::logic_error, connecting nothing, when the handler's parameters
// or result are not the signal's.
template <class Instance, class F>
void connect_signal(FailureReporter& reporter, Instance* instance, const char* signal, F handler) {
  using Traits = glue_detail::CallTraits<F>;
  // Checked in every build: a handler of the wrong shape would read GTK's
  // arguments as garbage, so it fails at once, at connect time.
  if (!glue_detail::fits_signal<Traits>(instance, signal)) {
    throw std::logic_error(std::string("connect_signal: the handler of \"") + signal +
                           "\" does not declare exactly the signal's parameters and result");
  }
  auto* binding = new std::pair<FailureReporter*, F>(&reporter, std::move(handler));
  g_signal_connect_data(instance, signal, Traits::template thunk<F>(), binding,
                        &glue_detail::destroy_binding<F>, GConnectFlags(0));
}

// A repeating timer at the default priority; tick returns nothing and the
// timer is never removed.  Returns the timer's source id.
template <class F>
guint add_timeout(FailureReporter& reporter, guint interval_ms, F tick) {
  auto* binding = new std::pair<FailureReporter*, F>(&reporter, std::move(tick));
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval_ms, &glue_detail::timeout_thunk<F>,
                            binding, &glue_detail::destroy_timeout<F>);
}

}  // namespace raz
