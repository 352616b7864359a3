// A race planted on purpose: the main thread and a second thread both write one counter with
// nothing ordering them. Built only under ThreadSanitizer, whose run must report it and fail;
// this shows that the suppressions and options the suite runs with let a real race through.

#include <thread>

namespace {

int counter = 0;

void bump()
{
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
