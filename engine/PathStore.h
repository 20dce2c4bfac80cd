#pragma once

// Paths held one after another in a single store of units: a record of a
// hundred thousand files costs its text and an end a path, not a string
// object and a buffer of twice its length each. A path is read as a view
// into the store (valid until the next path is added, and across a move
// of the store) or as a CString of its own.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CString.h"

// Walks a store that hands out its entries by index as values of their
// own (texts made from one block of units), in order.
template <class Store, class Value>
class IndexIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Value;
  using difference_type = std::ptrdiff_t;
  using reference = Value;
  // The entry made for ->, held while the expression lasts.
  struct pointer {
    Value value;
    const Value* operator->() const { return &value; }
  };

  IndexIterator() = default;
  IndexIterator(const Store* store, size_t index) : m_store(store), m_index(index) {}
  Value operator*() const { return (*m_store)[m_index]; }
  pointer operator->() const { return {**this}; }
  IndexIterator& operator++() {
    ++m_index;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator was = *this;
    ++m_index;
    return was;
  }
  bool operator==(const IndexIterator& other) const { return m_index == other.m_index; }
  bool operator!=(const IndexIterator& other) const { return m_index != other.m_index; }

 private:
  const Store* m_store = nullptr;
  size_t m_index = 0;
};

class PathStore {
 public:
  // The paths as texts of their own, in order.
  using const_iterator = IndexIterator<PathStore, CString>;
  using iterator = const_iterator;
  using value_type = CString;

  size_t size() const { return m_ends.size(); }
  bool empty() const { return m_ends.empty(); }
  // Room for this many paths; ReserveUnits for their text.
  void reserve(size_t paths) { m_ends.reserve(paths); }
  void ReserveUnits(size_t units) { m_units.reserve(units); }
  // The units of every path together.
  size_t Units() const { return m_units.size(); }
  void clear();

  void push_back(std::u16string_view path);
  void push_back(const CString& path);

  std::u16string_view View(size_t index) const {
    const size_t begin = index == 0 ? 0 : m_ends[index - 1];
    return std::u16string_view(m_units.data() + begin, m_ends[index] - begin);
  }
  CString operator[](size_t index) const;

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  bool operator==(const PathStore& other) const {
    return m_ends == other.m_ends && m_units == other.m_units;
  }
  bool operator!=(const PathStore& other) const { return !(*this == other); }

 private:
  // Never kept in the object itself, as a short string would be: a view
  // outlives a move.
  std::vector<char16_t> m_units;
  std::vector<size_t> m_ends;
};
