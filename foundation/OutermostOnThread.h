#pragma once

// A scope object of which only the outermost one alive on a thread counts:
// inner ones of the same type, made by code that the outer scope already
// covers, defer to it, so a memo or a looked-up value lives as long as the
// widest scope that asked for it.
template <class T>
class OutermostOnThread {
 public:
  OutermostOnThread(const OutermostOnThread&) = delete;
  OutermostOnThread& operator=(const OutermostOnThread&) = delete;

  // The outermost object of this thread, or null when none lives.
  static T* Current() { return s_current; }

 protected:
  OutermostOnThread() {
    if (s_current != nullptr) return;
    s_current = static_cast<T*>(this);
    m_owner = true;
  }
  ~OutermostOnThread() {
    if (m_owner) s_current = nullptr;
  }

 private:
  bool m_owner = false;
  static inline thread_local T* s_current = nullptr;
};
