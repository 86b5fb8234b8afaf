#pragma once

namespace kvp {

// This thread's instance of `T` (one per `Tag`), made on first use, or null once the thread's
// own objects are destroyed. A thread's objects go before the program's static objects, so code
// that runs while the program ends (a static destructor or an at-exit handler that saves a
// database) would otherwise reach a destroyed cache; with null it works without one. The flag
// it looks at has no destructor and stays readable until the thread's storage goes.
//
// The instance belongs to the calling thread; nothing is shared between threads.
template <typename T, typename Tag = T>
T* threadLocalOrNull() {
  thread_local bool gone = false;
  struct Holder {
    T value{};
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { gone = true; }
  };
  if (gone) return nullptr;
  thread_local Holder holder;
  return &holder.value;
}

}  // namespace kvp
