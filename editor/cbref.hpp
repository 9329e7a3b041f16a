// CBRef<T>: a notifying cell.
//
// Two cells: the value and the ordered list of callbacks.  writeCBRef stores
// the value first, then reads the list once and calls each callback, in the
// order they were added, with the value given to that write.  Nested stores
// run depth first.  A callback that throws leaves writeCBRef at once: the
// callbacks after it are skipped and the stored value stays.  Callbacks are
// never removed.  A CBRef is a handle: copies share both cells.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "model/cell.hpp"

namespace raz {

template <class T>
struct CBRef {
  using Callback = std::function<void(const T&)>;
  Cell<T> v_ref;
  Cell<std::vector<Callback>> callbacks;
};

template <class T>
CBRef<T> newCBRef(T initial) {
  auto value = Cell<T>::make(std::move(initial));
  return CBRef<T>{value, Cell<std::vector<typename CBRef<T>::Callback>>::make({})};
}

template <class T>
T readCBRef(const CBRef<T>& cell) {
  return cell.v_ref.get();
}

template <class T>
void writeCBRef(const CBRef<T>& cell, T value) {
  cell.v_ref.set(value);
  // The list as it stands now: a callback added during this write is not
  // called by it.
  const std::vector<typename CBRef<T>::Callback> list = cell.callbacks.get();
  for (const auto& cb : list) cb(value);
}

template <class T, class F>
void modifyCBRef(const CBRef<T>& cell, F&& f) {
  writeCBRef(cell, T(std::forward<F>(f)(readCBRef(cell))));
}

template <class T>
void addCB(const CBRef<T>& cell, typename CBRef<T>::Callback cb) {
  cell.callbacks.ptr()->push_back(std::move(cb));
}

}  // namespace raz
