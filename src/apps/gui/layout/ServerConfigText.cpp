// The server configuration text the core reads in server mode: which
// computer lies next to which, and the hotkeys. Everything else the core
// reads from the settings itself.
#include "gui/layout/ComputerNameRule.h"
#include "gui/layout/ServerConfig.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

namespace {

struct Neighbour
{
  const char *m_word;
  int m_index;
};

// Logs why no text can be written for the layout, if so.
bool canWriteText(const ServerConfig &config)
{
  const QString problem = config.textProblem();
  if (!problem.isEmpty()) {
    qWarning().noquote() << "server configuration not written:" << problem;
  }
  return problem.isEmpty();
}

} // namespace

QTextStream &operator<<(QTextStream &stream, const ServerConfig &config)
{
  const ComputerList &cells = config.computers();
  const int columns = config.numColumns();
  const int count = cells.size();
  const auto occupied = [&](int index) { return index >= 0 && index < count && !cells.at(index).isNull(); };

  stream << "section: links\n";
  for (int i = 0; i < count; ++i) {
    if (cells.at(i).isNull()) {
      continue;
    }
    stream << cells.at(i).screensSection();
    // No wrapping: a row's last cell has no right neighbour, its first no left one.
    const Neighbour neighbours[] = {
        {"right", (i + 1) % columns != 0 ? i + 1 : -1},
        {"left", i % columns != 0 ? i - 1 : -1},
        {"up", i - columns},
        {"down", i + columns},
    };
    for (const Neighbour &neighbour : neighbours) {
      if (occupied(neighbour.m_index)) {
        stream << QStringLiteral("\t\t%1 = %2\n")
                      .arg(QLatin1String(neighbour.m_word), cells.at(neighbour.m_index).name());
      }
    }
  }
  stream << "end\n\n";

  stream << "section: options\n";
  for (const Hotkey &hotkey : config.hotkeys()) {
    stream << hotkey;
  }
  stream << "end\n\n";
  return stream;
}

QString ServerConfig::textProblem() const
{
  const auto badName = [](const QString &name) {
    return QStringLiteral("the computer name \"%1\" may hold only letters, digits, \"_\", \"-\" and \".\"")
        .arg(name);
  };
  for (const Computer &cell : m_computers) {
    if (!cell.isNull() && !hasComputerNameCharacters(cell.name())) {
      return badName(cell.name());
    }
  }
  for (const Hotkey &hotkey : m_hotkeys) {
    for (const Action &action : hotkey.actions()) {
      if (!action.isWritable()) {
        return QStringLiteral("a hotkey action of %1 has no text form (type %2, direction %3, lock mode %4)")
            .arg(hotkey.text())
            .arg(action.type())
            .arg(action.switchDirection())
            .arg(action.lockCursorMode());
      }
      for (const QString &name : action.namesInText()) {
        if (!name.isEmpty() && !hasComputerNameCharacters(name)) {
          return badName(name);
        }
      }
    }
  }
  return QString();
}

bool ServerConfig::save(QFile &file) const
{
  if (!canWriteText(*this)) {
    return false;
  }
  QTextStream stream(&file);
  stream << *this;
  stream.flush();
  if (stream.status() != QTextStream::Ok || file.error() != QFileDevice::NoError) {
    qWarning().noquote() << "failed to write server configuration" << file.fileName() << ":"
                         << file.errorString();
    return false;
  }
  return true;
}

bool ServerConfig::save(const QString &path) const
{
  // Checked before opening, so that a refused layout leaves the old file.
  if (!canWriteText(*this)) {
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    return false;
  }
  const bool written = save(file);
  file.close();
  return written && file.error() == QFileDevice::NoError;
}
