// A race planted on purpose: the main thread and a second thread both write one counter with
// nothing ordering them. Built only under ThreadSanitizer, whose run must report it and fail;
// this shows that the suppressions and options the suite runs with let a real race through.

#include <atomic>
#include <thread>

namespace {

int counter = 0;
// Both threads are alive when they write: a race with a thread that has already ended can be
// missed. Relaxed operations order nothing, so the writes stay unordered.
std::atomic<int> arrived{0};

void bump()
{
  arrived.fetch_add(1, std::memory_order_relaxed);
  while (arrived.load(std::memory_order_relaxed) < 2) {
  }
  ++counter;
}

} // namespace

int main()
{
  std::thread other(bump);
  bump();
  other.join();
  return counter == 2 ? 0 : 1;
}
