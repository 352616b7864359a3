#include "net/LocalPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace brimlock {

bool localPeerUser(int socketDescriptor, uid_t &uid)
{
#if defined(__APPLE__)
  gid_t gid = 0;
  return getpeereid(socketDescriptor, &uid, &gid) == 0;
#else
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  uid = credentials.uid;
  return true;
#endif
}

} // namespace brimlock
