#pragma once

#include <cstddef>
#include <memory>
#include <utility>

// A container that takes room on the heap only once something goes into it:
// an empty one is one pointer. It offers the members of T its owners use;
// reading an empty one reads a shared empty T, so reading never allocates.
// Copies are deep; a move takes the other's container.
template <class T>
class CZorbLazyContainer {
 public:
  using container_type = T;
  using value_type = typename T::value_type;
  using size_type = typename T::size_type;
  using iterator = typename T::iterator;
  using const_iterator = typename T::const_iterator;

  CZorbLazyContainer() = default;
  CZorbLazyContainer(const CZorbLazyContainer& other)
      : m_held(other.empty() ? nullptr : std::make_unique<T>(*other.m_held)) {}
  CZorbLazyContainer(CZorbLazyContainer&& other) noexcept = default;
  CZorbLazyContainer& operator=(const CZorbLazyContainer& other) {
    if (this != &other) m_held = other.empty() ? nullptr : std::make_unique<T>(*other.m_held);
    return *this;
  }
  CZorbLazyContainer& operator=(CZorbLazyContainer&& other) noexcept = default;
  ~CZorbLazyContainer() = default;

  // The container itself, made when there is none yet.
  T& Get() {
    if (!m_held) m_held = std::make_unique<T>();
    return *m_held;
  }
  // The container, or the shared empty one.
  const T& Get() const { return m_held ? *m_held : SharedEmpty(); }

  bool empty() const { return !m_held || m_held->empty(); }
  size_type size() const { return m_held ? m_held->size() : 0; }
  // Gives the room back.
  void clear() noexcept { m_held.reset(); }
  void swap(CZorbLazyContainer& other) noexcept { m_held.swap(other.m_held); }

  // Iterators of an empty one are those of the shared empty container: they
  // compare equal and are never written through.
  iterator begin() { return m_held ? m_held->begin() : SharedEmpty().begin(); }
  iterator end() { return m_held ? m_held->end() : SharedEmpty().end(); }
  const_iterator begin() const { return Get().begin(); }
  const_iterator end() const { return Get().end(); }
  const_iterator cbegin() const { return Get().begin(); }
  const_iterator cend() const { return Get().end(); }

  decltype(auto) front() { return Get().front(); }
  decltype(auto) front() const { return Get().front(); }
  decltype(auto) back() { return Get().back(); }
  decltype(auto) back() const { return Get().back(); }
  template <class V>
  void push_back(V&& value) {
    Get().push_back(std::forward<V>(value));
  }
  void pop_back() { Get().pop_back(); }
  // A vector's GetBack: a value-initialised element when empty.
  auto GetBack() const { return Get().GetBack(); }

  template <class K>
  decltype(auto) operator[](K&& key) {
    return Get()[std::forward<K>(key)];
  }
  template <class K>
  decltype(auto) operator[](K&& key) const {
    return Get()[std::forward<K>(key)];
  }
  template <class K>
  iterator find(const K& key) {
    return m_held ? m_held->find(key) : end();
  }
  template <class K>
  const_iterator find(const K& key) const {
    return Get().find(key);
  }
  template <class K>
  size_type count(const K& key) const {
    return Get().count(key);
  }
  template <class K, class V>
  bool Lookup(const K& key, V& value) const {
    return Get().Lookup(key, value);
  }
  template <class K, class V>
  void SetAt(K&& key, V&& value) {
    Get().SetAt(std::forward<K>(key), std::forward<V>(value));
  }
  template <class K, class V>
  auto insert_or_assign(K&& key, V&& value) {
    return Get().insert_or_assign(std::forward<K>(key), std::forward<V>(value));
  }
  template <class... Args>
  auto emplace(Args&&... args) {
    return Get().emplace(std::forward<Args>(args)...);
  }
  // A hint from an empty one (which has no container yet) is no hint.
  template <class... Args>
  iterator emplace_hint(const_iterator hint, Args&&... args) {
    if (!m_held) return Get().emplace(std::forward<Args>(args)...).first;
    return m_held->emplace_hint(hint, std::forward<Args>(args)...);
  }

 private:
  // Only read, and its begin and end taken, which change nothing.
  // Never freed, so a node freed late still reads it.
  static T& SharedEmpty() {
    static T& empty = *new T();
    return empty;
  }

  std::unique_ptr<T> m_held;
};
