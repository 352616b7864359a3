#include "runtime/AutoReleasePool.h"

#if defined(__APPLE__)
extern "C" void *objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void *pool);
#endif

namespace brimlock {

#if defined(__APPLE__)
bool runInAutoReleasePool(const std::function<bool()> &body)
{
  struct Pool
  {
    void *m_pool = objc_autoreleasePoolPush();
    ~Pool() { objc_autoreleasePoolPop(m_pool); }
  } pool;
  return body();
}
#else
bool runInAutoReleasePool(const std::function<bool()> &body)
{
  return body();
}
#endif

} // namespace brimlock
