#include "support/TwoAudioComputers.h"

#include <QJsonArray>

#include <unistd.h>

namespace {

constexpr int kSource = 0;
constexpr int kRecipient = 1;

// The entry of a state list whose key has that value; empty when there is none.
QJsonObject entryWith(const QJsonObject &state, const char *list, const char *key, const QString &value)
{
  for (const QJsonValue &entry : state.value(QLatin1String(list)).toArray()) {
    if (entry.toObject().value(QLatin1String(key)).toString() == value) {
      return entry.toObject();
    }
  }
  return {};
}

QString failed(const QString &step, const QString &code = {})
{
  return code.isEmpty() ? step : QStringLiteral("%1: %2").arg(step, code);
}

// Runs a page command that must succeed; what went wrong otherwise.
QString run(AudioHostProcess &computer, const QString &action, const QJsonObject &params = {})
{
  const QString code = computer.command(action, params);
  return code.isEmpty() ? QString() : failed(action, code);
}

// The user answers the pending request of that kind once it shows: "audioAccept" with further
// parameters, or "audioReject".
QString answer(AudioHostProcess &computer, const QString &kind, const QString &action,
               const QJsonObject &further = {})
{
  QJsonObject request;
  if (!computer.waitForState([&](const QJsonObject &state) {
        request = entryWith(state, "pendingConsents", "kind", kind);
        return !request.isEmpty();
      })) {
    return failed(QStringLiteral("no %1 request to answer").arg(kind));
  }
  QJsonObject params = further;
  params.insert("id", request.value("id"));
  params.insert("kind", kind);
  return run(computer, action, params);
}

QString accept(AudioHostProcess &computer, const QString &kind, const QJsonObject &params = {})
{
  return answer(computer, kind, QStringLiteral("audioAccept"), params);
}

bool hasStatus(AudioHostProcess &computer, const char *key, const QString &status)
{
  return computer.waitForState(
      [&](const QJsonObject &state) { return state.value(QLatin1String(key)).toString() == status; });
}

} // namespace

QString TwoAudioComputers::unavailable(const QString &hostProgram)
{
  if (::geteuid() != 0) {
    return QStringLiteral("making network namespaces needs root");
  }
  if (hostProgram.isEmpty()) {
    return QStringLiteral("built without the tests, so without the program tolvane-audio-host");
  }
  return QString();
}

TwoAudioComputers::TwoAudioComputers(QString hostProgram)
    : m_program(std::move(hostProgram)), m_namespaces(2), m_source(QStringLiteral("source")),
      m_recipient(QStringLiteral("recipient"))
{
}

TwoAudioComputers::~TwoAudioComputers()
{
  quit();
}

QString TwoAudioComputers::start()
{
  if (!m_namespaces.ok() ||
      !m_namespaces.link({kSource, QStringLiteral("tva"), {kSourceAddress + QStringLiteral("/24")}},
                         {kRecipient, QStringLiteral("tvb"), {kRecipientAddress + QStringLiteral("/24")}})) {
    return failed(QStringLiteral("namespaces"), m_namespaces.error());
  }
  if (!m_source.start(m_namespaces.execIn(kSource, {m_program}))) {
    return failed(QStringLiteral("the source did not start"));
  }
  if (!m_recipient.start(m_namespaces.execIn(kRecipient, {m_program}))) {
    return failed(QStringLiteral("the recipient did not start"));
  }
  return {};
}

QString TwoAudioComputers::pair()
{
  for (AudioHostProcess *computer : {&m_source, &m_recipient}) {
    if (QString error = run(*computer, QStringLiteral("audioReceive"), {{"enabled", true}});
        !error.isEmpty()) {
      return error;
    }
  }
  if (QString error = run(m_source, QStringLiteral("audioRefresh")); !error.isEmpty()) {
    return error;
  }
  if (!m_source.waitForState([this](const QJsonObject &state) {
        m_hint = entryWith(state, "discoveryHints", "host", kRecipientAddress);
        return !m_hint.isEmpty();
      })) {
    return failed(QStringLiteral("the source found no hint of the recipient"));
  }
  if (QString error = run(m_source, QStringLiteral("audioConnect"),
                          {{"host", m_hint.value("host")}, {"port", m_hint.value("port")}});
      !error.isEmpty()) {
    return error;
  }
  // Each user accepts the request its computer shows.
  for (AudioHostProcess *computer : {&m_source, &m_recipient}) {
    if (QString error = accept(*computer, QStringLiteral("pair")); !error.isEmpty()) {
      return error;
    }
  }
  const auto connectedTo = [](AudioHostProcess &computer, const QString &peerId) {
    return computer.waitForState([&](const QJsonObject &state) {
      return entryWith(state, "peers", "id", peerId).value("status").toString() == QLatin1String("connected");
    });
  };
  if (!connectedTo(m_source, m_recipient.fingerprint()) ||
      !connectedTo(m_recipient, m_source.fingerprint())) {
    return failed(QStringLiteral("the computers do not list each other as connected peers"));
  }
  return {};
}

QString TwoAudioComputers::share()
{
  return shareWith({{"mode", "headphones"}}, QStringLiteral("microphone"), {});
}

QString TwoAudioComputers::shareSpeakerphone(EchoReference reference)
{
  if (reference == EchoReference::SourceSpeakers) {
    return shareWith({{"mode", "speakerphone"}, {"referencePeerId", ""}, {"referenceDeviceId", kSpeakers}},
                     QStringLiteral("microphone"), {});
  }
  if (QString error = shareWith({{"mode", "speakerphone"}, {"referencePeerId", m_recipient.fingerprint()}},
                                QStringLiteral("microphoneAndReference"), {{"referenceDeviceId", kSpeakers}});
      !error.isEmpty()) {
    return error;
  }
  if (!hasStatus(m_recipient, "referenceStatus", QStringLiteral("sharing"))) {
    return failed(QStringLiteral("the recipient does not send its speakers' playback"));
  }
  return {};
}

QString TwoAudioComputers::refusedShare()
{
  if (QString error = askToShare({{"mode", "headphones"}}); !error.isEmpty()) {
    return error;
  }
  if (QString error = answer(m_recipient, QStringLiteral("microphone"), QStringLiteral("audioReject"));
      !error.isEmpty()) {
    return error;
  }
  if (!hasStatus(m_source, "status", QStringLiteral("idle"))) {
    return failed(QStringLiteral("the source did not become idle"));
  }
  return {};
}

QString TwoAudioComputers::askToShare(const QJsonObject &choices)
{
  QJsonObject configuration = choices;
  configuration.insert("sourceId", kMicrophone);
  configuration.insert("recipientIds", QJsonArray{m_recipient.fingerprint()});
  if (QString error = run(m_source, QStringLiteral("audioConfigure"), configuration); !error.isEmpty()) {
    return error;
  }
  return run(m_source, QStringLiteral("audioStart"));
}

QString TwoAudioComputers::shareWith(const QJsonObject &choices, const QString &kind,
                                     const QJsonObject &answer)
{
  if (QString error = askToShare(choices); !error.isEmpty()) {
    return error;
  }
  if (QString error = accept(m_recipient, kind, answer); !error.isEmpty()) {
    return error;
  }
  if (!hasStatus(m_source, "sourceStatus", QStringLiteral("sharing"))) {
    return failed(QStringLiteral("the source is not sharing"));
  }
  if (!hasStatus(m_recipient, "receiverStatus", QStringLiteral("receiving"))) {
    return failed(QStringLiteral("the recipient is not receiving"));
  }
  return {};
}

QString TwoAudioComputers::stopSharing()
{
  if (QString error = run(m_source, QStringLiteral("audioStop")); !error.isEmpty()) {
    return error;
  }
  if (!hasStatus(m_source, "status", QStringLiteral("idle"))) {
    return failed(QStringLiteral("the source did not become idle"));
  }
  if (!hasStatus(m_recipient, "receiverStatus", QStringLiteral("idle")) ||
      !hasStatus(m_recipient, "status", QStringLiteral("idle"))) {
    return failed(QStringLiteral("the recipient did not become idle"));
  }
  return {};
}

QString TwoAudioComputers::quit()
{
  const int source = m_source.quit();
  const int recipient = m_recipient.quit();
  if (source != 0 || recipient != 0) {
    return QStringLiteral("exit codes: source %1, recipient %2").arg(source).arg(recipient);
  }
  return {};
}

QString TwoAudioComputers::diagnostics() const
{
  return m_source.diagnostics() + QLatin1Char('\n') + m_recipient.diagnostics();
}
