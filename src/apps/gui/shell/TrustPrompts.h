#pragma once

#include "settings/CoreStates.h"

#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class ServerConfig;

namespace brimlock::gui {

class CoreProcess;
class LocalCertificate;

// The questions the window puts to the user about its peers, as the core reports them: whether
// to trust a peer's certificate fingerprint, whether to add a client that the layout does not
// know, and the warning that a client of this computer's name is already connected to the server.
//
// It keeps what was asked during this run (never in the settings): the fingerprints put to the
// user on each side, so that a turned-down peer is not asked about again until the user starts a
// connection on purpose, and the client names the user chose to ignore; and it keeps a second
// prompt of a kind from opening while one is up. Accepted fingerprints are added to the trusted-
// fingerprint file of their side. Text from peers is shown as plain text. GUI main thread only.
class TrustPrompts
{
  // Texts of the window's own boxes: they keep the window's translation context.
  Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
  // What the prompts ask of the window they open on.
  struct Window
  {
    // The prompts' parent; the refusal warning is shown only while it is visible.
    QWidget &widget;
    // Brings the window to the front before a question.
    std::function<void()> bringForward;
    // Whether the page's layout editor is already proposing a new client: no other is asked
    // about meanwhile.
    std::function<bool()> proposingClient;
    // The user chose to add the client of this name to the layout.
    std::function<void(const QString &name)> addClient;
  };

  // The core controller's mode tells the side: a client trusts servers, a server clients. A
  // client stops its core while the user decides and starts it again once the server is trusted.
  TrustPrompts(Window window, CoreProcess &core, const ServerConfig &layout,
               const LocalCertificate &certificate);

  // The core reports a peer's SHA-256 certificate fingerprint in hexadecimal, colons between
  // the bytes allowed (anything else is logged and ignored), with the peer's address where it
  // reports one. The question names the peer by that address; a client names its server by the
  // configured server address. The core learns a client's screen name only after the trust
  // check, so the question cannot name it.
  void peerFingerprint(const QString &fingerprint, const QString &address = {});
  // The core reports a client whose name the layout does not know.
  void unrecognisedClient(const QString &name);
  // The core reports that it refused a client whose name is not a computer name.
  void invalidClientName();
  // The server's connected clients, as the core reports them.
  void clientsConnected(const QStringList &clients);
  // The core reports that the server refused this client.
  void connectionRefused(core::ConnectionRefusal reason);
  // The user starts a connection on purpose: server fingerprints turned down earlier in this
  // run are asked about again.
  void askAgainAboutServers();

private:
  Window m_window;
  CoreProcess &m_core;
  const ServerConfig &m_layout;
  const LocalCertificate &m_certificate;
  // Client names the user chose to ignore.
  QSet<QString> m_ignoredClients;
  bool m_newClientPromptOpen = false;
  bool m_refusalPromptOpen = false;
  // A client's fingerprint is written to the trusted file before the client can tell its name
  // (the server checks the name only once the client is trusted). Until the server has taken a
  // client again after that, the trust is provisional: when the next client it hears a name
  // from is refused and not added to the layout, or refused for a name that is no computer
  // name, the trust given for that connection is taken back, so that a client the server turned
  // away does not stay trusted.
  void confirmProvisionalTrust();
  void withdrawProvisionalTrust();

  // Fingerprints (hexadecimal, without colons) already put to the user on each side.
  QStringList m_askedClientFingerprints;
  QStringList m_askedServerFingerprints;
  // The client fingerprint trusted last, while no client has been taken since (empty: none),
  // and whether that client has connected again with it.
  QString m_provisionalClient;
  bool m_provisionalClientBack = false;
  QStringList m_connectedClients;
};

} // namespace brimlock::gui
