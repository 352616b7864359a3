#pragma once

#include "GuiComputer.h"

#include "support/NetworkNamespaces.h"

#include <QString>

#include <functional>
#include <memory>

// Two computers of a whole-system test, "desk" and "laptop", each the built Tolvane in a network
// namespace of its own, joined by a veth pair (desk 10.78.0.1, laptop 10.78.0.2), and the steps
// a person takes on their pages to share a keyboard and mouse or a microphone between them. Every
// wait also answers the native prompts either computer shows (GuiComputer::answer).
class TwoGuiComputers
{
public:
  // Needs root (network namespaces); ok() tells whether the namespaces and link are up.
  TwoGuiComputers();
  ~TwoGuiComputers();
  TwoGuiComputers(const TwoGuiComputers &) = delete;
  TwoGuiComputers &operator=(const TwoGuiComputers &) = delete;

  bool ok() const { return m_ok; }
  const QString &error() const { return m_error; }

  GuiComputer &desk() { return *m_desk; }
  GuiComputer &laptop() { return *m_laptop; }

  // Starts both programs (their scenarios written before) and names each computer on its page;
  // false with the reason in error().
  bool start(const QString &program);
  // The second half of start, for computers started one by one: each person names theirs.
  bool nameComputers();
  // Waits for the condition, answering prompts meanwhile.
  bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
  // Waits until the page shows the text; on failure error() says what the page showed.
  bool shows(GuiComputer &computer, const QString &text, int timeoutMs);
  // Clicks the page's button once it is there and enabled; on failure error() says why.
  bool click(GuiComputer &computer, const QString &label, int timeoutMs);
  bool fill(GuiComputer &computer, const QString &field, const QString &text, int timeoutMs);

  // The desk shares its keyboard and mouse, the laptop connects to it (its person first mistypes
  // the address and is told the rule); both trust the other and
  // the desk puts the laptop right of itself in its layout and saves it.
  bool shareKeyboardAndMouse();
  // The laptop allows audio connections, the desk connects to it, both accept the pairing.
  bool pairAudio();
  // The desk shares its microphone with the laptop (headphones mode), the laptop accepts; both
  // pages show the session.
  bool shareMicrophone();
  // The desk stops sharing; both pages show it off.
  bool stopSharingMicrophone();

  // Draws both main windows into the build's screenshots folder as <prefix>-desk.png and
  // <prefix>-laptop.png; the folder, or an empty text when a drawing failed.
  QString screenshots(const QString &folder, const QString &prefix);
  // What each program printed last and the prompts each saw, for a failure's message.
  QString report();

private:
  bool named(GuiComputer &computer);
  // Types a sentence as the server address on the X keyboard and sees it refused with the rule.
  bool mistypeTheAddress(GuiComputer &computer);

  NetworkNamespaces m_namespaces{2};
  std::unique_ptr<GuiComputer> m_desk;
  std::unique_ptr<GuiComputer> m_laptop;
  bool m_ok = false;
  QString m_error;
};
