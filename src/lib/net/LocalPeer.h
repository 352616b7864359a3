#pragma once

#include <sys/types.h>

namespace brimlock {

// The user running the process at the other end of a connected local socket. Returns false
// when the system cannot tell. Any thread.
bool localPeerUser(int socketDescriptor, uid_t &uid);

} // namespace brimlock
