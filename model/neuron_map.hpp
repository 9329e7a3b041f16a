// NeuronMap<N>: an immutable ordered map from neuron key to neuron record.
//
// A sorted vector of (key, shared record): walks visit keys in ascending
// signed order, lookups are binary searches, and copying a map copies one
// pointer.  `insert` returns a new map and leaves this one as it was; the new
// map shares every record it does not replace.
//
// Because a map value never changes, something derived from it once (the
// network step's resolved plan) can be kept with it: `memo` holds one such
// value per map, built on first use.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace raz {

template <class N>
class NeuronMap {
 public:
  struct Entry {
    std::int32_t key;
    std::shared_ptr<const N> neuron;
  };
  // What a walk yields: the key and the record.
  struct Item {
    std::int32_t key;
    const N& neuron;
  };

  class Iterator {
   public:
    explicit Iterator(const Entry* e) : e_(e) {}
    Item operator*() const { return Item{e_->key, *e_->neuron}; }
    Iterator& operator++() {
      ++e_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return e_ == o.e_; }

   private:
    const Entry* e_;
  };

  NeuronMap() = default;

  // Entries in any order; of two entries with one key the later one is kept.
  static NeuronMap from_list(std::vector<std::pair<std::int32_t, N>> items) {
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (auto& [key, n] : items) entries.push_back({key, std::make_shared<const N>(std::move(n))});
    // A stable sort keeps equal keys in text order; the last of each run wins.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<Entry> unique;
    unique.reserve(entries.size());
    for (auto& e : entries) {
      if (!unique.empty() && unique.back().key == e.key) {
        unique.back() = std::move(e);
      } else {
        unique.push_back(std::move(e));
      }
    }
    return NeuronMap(std::move(unique));
  }

  std::size_t size() const { return impl_ ? impl_->entries.size() : 0; }
  bool empty() const { return size() == 0; }

  Iterator begin() const { return Iterator(data()); }
  Iterator end() const { return Iterator(data() + size()); }

  // The record under key, or null.
  const N* find(std::int32_t key) const {
    const Entry* e = locate(key);
    return e ? e->neuron.get() : nullptr;
  }
  // The position of key among the keys in ascending order, or -1.
  std::ptrdiff_t index_of(std::int32_t key) const {
    const Entry* e = locate(key);
    return e ? e - data() : -1;
  }
  // The position of the first key not less than key (size() when none is).
  std::size_t lower_index(std::int32_t key) const {
    return static_cast<std::size_t>(lower(key) - data());
  }
  const N& at_index(std::size_t i) const { return *impl_->entries[i].neuron; }
  std::int32_t key_at(std::size_t i) const { return impl_->entries[i].key; }

  // A new map with n stored under key (replacing a record held there).
  NeuronMap insert(std::int32_t key, N n) const {
    auto rec = std::make_shared<const N>(std::move(n));
    std::vector<Entry> entries;
    entries.reserve(size() + 1);
    const Entry* first = data();
    const Entry* last = first + size();
    const Entry* pos = std::lower_bound(first, last, key,
                                        [](const Entry& e, std::int32_t k) { return e.key < k; });
    entries.insert(entries.end(), first, pos);
    entries.push_back({key, std::move(rec)});
    if (pos != last && pos->key == key) ++pos;
    entries.insert(entries.end(), pos, last);
    return NeuronMap(std::move(entries));
  }

  // Two maps are the same value object (not merely equal).
  bool same_map(const NeuronMap& other) const { return impl_ == other.impl_; }

  // The value derived from this map by build, made on first use and kept.
  template <class T, class Build>
  const T& memo(Build build) const {
    assert(impl_ && "an empty map keeps no derived value");
    if (!impl_->memo) impl_->memo = std::make_shared<const T>(build(*this));
    return *static_cast<const T*>(impl_->memo.get());
  }

 private:
  struct Impl {
    std::vector<Entry> entries;
    mutable std::shared_ptr<const void> memo;
  };

  explicit NeuronMap(std::vector<Entry> entries) {
    if (!entries.empty()) impl_ = std::make_shared<const Impl>(Impl{std::move(entries), nullptr});
  }

  const Entry* data() const { return impl_ ? impl_->entries.data() : nullptr; }

  const Entry* lower(std::int32_t key) const {
    return std::lower_bound(data(), data() + size(), key,
                            [](const Entry& e, std::int32_t k) { return e.key < k; });
  }

  const Entry* locate(std::int32_t key) const {
    const Entry* pos = lower(key);
    return (pos != data() + size() && pos->key == key) ? pos : nullptr;
  }

  std::shared_ptr<const Impl> impl_;
};

}  // namespace raz
