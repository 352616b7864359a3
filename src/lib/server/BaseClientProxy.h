#pragma once
// The common base of the computers the server holds: its own computer and the
// proxy of every connected client. Holds the computer's name (fixed for its
// whole life) and the jump position, where the cursor is placed when the
// server switches to it without crossing an edge.
//
// Used on the core thread only.
#include "computer/IClient.h"
#include "net/IStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

class BaseClientProxy : public IClient
{
public:
  explicit BaseClientProxy(const std::string &name);
  BaseClientProxy(const BaseClientProxy &) = delete;
  BaseClientProxy &operator=(const BaseClientProxy &) = delete;

  void setJumpCursorPos(int32_t x, int32_t y);
  void getJumpCursorPos(int32_t &x, int32_t &y) const;

  std::string getName() const override;

  virtual bool isPrimary() const;
  virtual void sendDragInfo(uint32_t fileCount, const char *info, std::size_t size) = 0;
  virtual void fileChunkSending(uint8_t mark, char *data, std::size_t size) = 0;
  // The application that holds secure keyboard input here; empty when none.
  virtual std::string getSecureInputApp() const = 0;
  // Tells this computer that the application on the server blocks the keyboard.
  virtual void secureInputNotification(const std::string &app) const = 0;
  // The protocol stream of a remote computer; null for the server's own.
  virtual brimlock::IStream *getStream() const = 0;

private:
  std::string m_name;
  int32_t m_x = 0;
  int32_t m_y = 0;
};
