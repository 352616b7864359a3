#include "core/DaemonIpcServer.h"

#include "runtime/Log.h"

namespace brimlock::core::ipc {

DaemonIpcServer::DaemonIpcServer(QObject *parent, const QString &logFilename)
    : IpcServer(parent, QStringLiteral("tolvane-daemon"), QByteArrayLiteral("daemon")),
      m_logFilename(logFilename)
{
}

void DaemonIpcServer::processCommand(QLocalSocket *socket, const QString &command, const QStringList &parts)
{
  if (command == QLatin1String("stop")) {
    log("%z4daemon ipc server got stop message");
    emit stopProcessRequested();
    writeToClientSocket(socket, QStringLiteral("ok"));
  } else if (command == QLatin1String("start")) {
    log("%z4daemon ipc server got start message");
    emit startProcessRequested();
    writeToClientSocket(socket, QStringLiteral("ok"));
  } else if (command == QLatin1String("clearSettings")) {
    log("%z4daemon ipc server got clear settings message");
    emit clearSettingsRequested();
    writeToClientSocket(socket, QStringLiteral("ok"));
  } else if (command == QLatin1String("logPath")) {
    log("%z4daemon ipc server got log path request");
    writeToClientSocket(socket, QStringLiteral("logPath=%1").arg(m_logFilename));
  } else if (command == QLatin1String("logLevel")) {
    handleArgumentCommand(socket, parts,
                          {"%z1daemon ipc server got invalid log level message",
                           "%z1daemon ipc server got empty log level",
                           "%z4daemon ipc server got new log level: %s"},
                          &IpcServer::logLevelChanged);
  } else if (command == QLatin1String("configFile")) {
    handleArgumentCommand(socket, parts,
                          {"%z1daemon ipc server got invalid config file message",
                           "%z1daemon ipc server got empty config file path",
                           "%z4daemon ipc server got config file: %s"},
                          &IpcServer::configFileChanged);
  } else {
    log("%z2daemon ipc server got unknown command: %s", command.toUtf8().constData());
  }
}

void DaemonIpcServer::handleArgumentCommand(QLocalSocket *socket, const QStringList &parts,
                                            const ArgumentTexts &texts,
                                            void (IpcServer::*signal)(const QString &))
{
  if (parts.size() < 2) {
    log(texts.invalid);
    writeToClientSocket(socket, QStringLiteral("error"));
  } else if (parts.at(1).isEmpty()) {
    log(texts.empty);
    writeToClientSocket(socket, QStringLiteral("error"));
  } else {
    log(texts.accepted, parts.at(1).toUtf8().constData());
    emit(this->*signal)(parts.at(1));
    writeToClientSocket(socket, QStringLiteral("ok"));
  }
}

} // namespace brimlock::core::ipc
