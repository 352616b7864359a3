// How clipboard ownership and content move between the computers.
#include "server/Server.h"

#include "runtime/Event.h"
#include "runtime/Log.h"
#include "server/BaseClientProxy.h"
#include "server/ClipboardEventInfo.h"
#include "server/PrimaryClient.h"

using brimlock::log;

bool Server::isClipboardSharing() const
{
  return m_enableClipboard && m_maximumClipboardSize != 0;
}

void Server::handleClipboardGrabbed(const Event &event, BaseClientProxy *grabber)
{
  const auto *info = static_cast<const ClipboardEventInfo *>(event.getData());
  if (info == nullptr || info->m_id >= kClipboardEnd || !isClipboardSharing() ||
      m_clientSet.count(grabber) == 0) {
    return;
  }
  ClipboardInfo &clipboard = m_clipboards[info->m_id];
  const std::string name = getName(grabber);
  if (grabber != m_primaryClient && info->m_sequenceNumber < clipboard.m_clipboardSeqNum) {
    log("%z4ignored computer \"%s\" grab of clipboard %d", name.c_str(), info->m_id);
    return;
  }
  log("%z4computer \"%s\" grabbed clipboard %d from \"%s\"", name.c_str(), info->m_id,
      clipboard.m_clipboardOwner.c_str());

  clipboard.m_clipboardOwner = name;
  clipboard.m_clipboardSeqNum = info->m_sequenceNumber;
  clipboard.m_clipboard.open(0);
  clipboard.m_clipboard.empty();
  clipboard.m_clipboard.close();
  clipboard.m_clipboardData = clipboard.m_clipboard.marshall();

  for (const auto &[clientName, client] : m_clients) {
    if (client == grabber) {
      client->setClipboardDirty(info->m_id, false);
    } else {
      client->grabClipboard(info->m_id);
    }
  }

  if (grabber == m_primaryClient && m_active != m_primaryClient) {
    log("%z4clipboard grabbed while active computer was changed, resending clipboard data");
    onClipboardChanged(m_primaryClient, info->m_id, clipboard.m_clipboardSeqNum);
  }
}

void Server::onClipboardChanged(const BaseClientProxy *sender, ClipboardID id, uint32_t seqNum)
{
  if (id >= kClipboardEnd) {
    return;
  }
  ClipboardInfo &clipboard = m_clipboards[id];
  const std::string name = getName(sender);
  // Only the owner of the clipboard may fill it, and only while sharing is
  // on: a client must not write the server's clipboard otherwise.
  if (!isClipboardSharing() || clipboard.m_clipboardOwner != name) {
    log("%z3ignored computer \"%s\" update of clipboard %d (not the owner or sharing off)", name.c_str(), id);
    return;
  }
  if (seqNum < clipboard.m_clipboardSeqNum) {
    log("%z3ignored computer \"%s\" update of clipboard %d (mis-sequenced)", name.c_str(), id);
    return;
  }

  sender->getClipboard(id, &clipboard.m_clipboard);
  std::string data = clipboard.m_clipboard.marshall();
  if (data.size() > getMaximumClipboardSizeBytes()) {
    log("%z2not sending clipboard data, exceeds limit: %i KB", static_cast<int>(m_maximumClipboardSize));
    return;
  }
  if (data == clipboard.m_clipboardData) {
    log("%z4ignored computer \"%s\" update of clipboard %d (unchanged)", clipboard.m_clipboardOwner.c_str(),
        id);
    return;
  }
  log("%z3computer \"%s\" updated clipboard %d", clipboard.m_clipboardOwner.c_str(), id);
  clipboard.m_clipboardData = std::move(data);

  for (const auto &entry : m_clients) {
    entry.second->setClipboardDirty(id, entry.second != sender);
  }
  m_active->setClipboard(id, &clipboard.m_clipboard);
}
