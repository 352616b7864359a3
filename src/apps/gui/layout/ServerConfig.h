#pragma once

#include "gui/layout/ComputerList.h"
#include "gui/layout/Hotkey.h"
#include "gui/layout/RecordRefusal.h"

#include <QList>
#include <QString>

class QFile;
class QSettingsProxy;
class QTextStream;

// The server layout as the GUI keeps it: a grid of columns by rows cells,
// each free or holding one computer, and the hotkeys. It lives in the
// settings (the arrays "screens" and "hotkeys" of the group "internalConfig",
// and one "computer_%1" group per computer) and is written as the server
// configuration text the core reads in server mode.
//
// A plain copyable value on the GUI main thread. The grid size follows
// "server/gridWidth" and "server/gridHeight" at every recall.
class ServerConfig
{
public:
  ServerConfig(int columns, int rows);

  // Rebuilds the layout from the settings.
  void recall();
  // Stores the layout in the settings: the one writer of a computer's record.
  // It writes the arrays "screens" and "hotkeys" (other keys of
  // "internalConfig" stay), every occupied cell's "computer_%1" group,
  // "core/computerName" when the server cell was renamed, and removes the
  // groups of computers the layout no longer holds. A layout whose records
  // checkComputerRecords refuses is not stored at all: the refusal comes back,
  // and neither the settings nor the layout change.
  RecordRefusal commit();
  // Empties the hotkeys and makes every cell of the grid free.
  void setupComputers();

  // Writes the configuration text to the file at the path. False, and
  // nothing written, when the text cannot be written (textProblem) or the
  // file cannot be opened; false also when writing fails.
  bool save(const QString &path) const;
  // Writes the configuration text to the caller's open file. False, and
  // nothing written, when the text cannot be written (textProblem); false
  // also when writing fails.
  bool save(QFile &file) const;
  // Why no configuration text can be written for this layout (a name that
  // breaks the computer-name rule, an action without a text form), empty
  // when it can.
  QString textProblem() const;

  static QSettingsProxy &settings();
  // "core/computerName".
  QString getServerName() const;
  int numComputers() const;
  bool isFull() const;
  // An occupied cell has exactly this name.
  bool computerExists(const QString &name) const;
  // The first cell marked as the server takes "core/computerName", and the actions of every
  // hotkey that named it by its old name name it by the new one.
  void updateServerName();

  QString configFile() const;
  bool useExternalConfig() const;
  void setConfigFile(const QString &path) const;
  void setUseExternalConfig(bool useExternal) const;

  // The index of the cell dx columns and dy rows away from an occupied
  // cell, -1 when the cell is free or the target lies outside the grid.
  int adjacentComputerIndex(int index, int dx, int dy) const;
  // Places a new computer near the server cell, marking the cell named
  // after this computer as the server first (or making cell 7 the server).
  void addClient(const QString &name);
  bool findComputerName(const QString &name, int &index) const;
  // Makes the free cell 7 the server cell with the name; false when the
  // grid has no free cell 7.
  bool fixNoServer(const QString &name, int &index);

  ComputerList &computers() { return m_computers; }
  const ComputerList &computers() const { return m_computers; }
  QList<Hotkey> &hotkeys() { return m_hotkeys; }
  const QList<Hotkey> &hotkeys() const { return m_hotkeys; }
  int numColumns() const { return m_columns; }
  int numRows() const { return m_rows; }

  bool operator==(const ServerConfig &other) const;

private:
  QList<Hotkey> m_hotkeys;
  ComputerList m_computers;
  int m_columns;
  int m_rows;
};

// The whole configuration text: the links section, then the options section
// with one line per hotkey that has actions.
QTextStream &operator<<(QTextStream &stream, const ServerConfig &config);
