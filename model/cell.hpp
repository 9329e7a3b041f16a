// Cell<T>: a shared mutable cell.
//
// A Cell is a handle; copying it copies the handle, so every copy sees every
// store.  Records that hold cells are immutable values, and copying such a
// record shares its cells, which is how a network value made by an edit keeps
// the simulation state of the network it came from.
#pragma once

#include <cassert>
#include <memory>
#include <utility>

namespace raz {

template <class T>
class Cell {
 public:
  // A fresh cell of its own.
  static Cell make(T value) { return Cell(std::make_shared<T>(std::move(value))); }
  // A cell over storage someone else allocated (cells that travel together
  // may share one allocation).
  explicit Cell(std::shared_ptr<T> storage) : p_(std::move(storage)) {
    assert(p_ && "a cell needs storage");
  }

  const T& get() const { return *p_; }
  void set(T value) const { *p_ = std::move(value); }
  // Direct access for the hot loops of the simulation step.
  T* ptr() const { return p_.get(); }

  bool same_cell(const Cell& other) const { return p_ == other.p_; }

 private:
  std::shared_ptr<T> p_;
};

}  // namespace raz
