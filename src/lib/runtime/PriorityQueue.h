#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// A binary heap in a vector with the smallest element (by Compare) on top. Adding and taking the
// top are logarithmic; removing an arbitrary element searches linearly and restores the heap.
template <class T, class Compare = std::less<T>> class PriorityQueue
{
public:
  bool empty() const { return m_heap.empty(); }
  const T &top() const { return m_heap.front(); }

  void push(T value)
  {
    m_heap.push_back(std::move(value));
    std::push_heap(m_heap.begin(), m_heap.end(), greater());
  }

  T pop()
  {
    std::pop_heap(m_heap.begin(), m_heap.end(), greater());
    T value = std::move(m_heap.back());
    m_heap.pop_back();
    return value;
  }

  // Removes the first element that matches; true when one was found.
  template <class Predicate> bool removeFirst(Predicate matches)
  {
    auto it = std::find_if(m_heap.begin(), m_heap.end(), matches);
    if (it == m_heap.end()) {
      return false;
    }
    m_heap.erase(it);
    std::make_heap(m_heap.begin(), m_heap.end(), greater());
    return true;
  }

  // Removes every element that matches.
  template <class Predicate> void removeAll(Predicate matches)
  {
    const auto end = std::remove_if(m_heap.begin(), m_heap.end(), matches);
    if (end != m_heap.end()) {
      m_heap.erase(end, m_heap.end());
      std::make_heap(m_heap.begin(), m_heap.end(), greater());
    }
  }

private:
  // The standard heap keeps the largest on top; reversing the order keeps the smallest there.
  static auto greater()
  {
    return [](const T &a, const T &b) { return Compare()(b, a); };
  }

  std::vector<T> m_heap;
};
