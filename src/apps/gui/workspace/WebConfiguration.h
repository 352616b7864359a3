#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class ServerConfig;

namespace brimlock::gui {

class ConnectionSettings;

// What the workspace page may edit, and the saving of its edits. The configuration model is one
// map of plain variant maps and lists: the server layout (grid size, computers, hotkeys with
// their actions), the field table of the editable settings with kinds, limits, choices, current
// values and defaults, and the choice lists of the action and modifier editors. The same layout
// and settings always give an equal map, so that the state publication sends it only on change.
//
// The page sends back a copy for one scope ("server", "client" or "settings"), the draft; save
// checks all of it before it writes anything and answers with the first problem found, already
// translated. It never starts, stops or restarts the core.
//
// Static and stateless; GUI main thread only (it reads and writes the settings store).
class WebConfiguration
{
public:
  static QVariantMap snapshot(const ServerConfig &layout);

  // Empty when everything was written; otherwise the sentence of the first failed check, and
  // neither the settings nor the layout changed. The server address is stored through the
  // connection settings.
  static QString save(ServerConfig &layout, ConnectionSettings &connection, const QVariantMap &draft,
                      const QString &scope);
  // The same checks and changes where the settings file cannot be written: the settings and the
  // layout change for this run only. For the window's own changes that sharing needs, which a
  // read-only settings file must not stop.
  static QString apply(ServerConfig &layout, ConnectionSettings &connection, const QVariantMap &draft,
                       const QString &scope);

  // Stores the layout in the settings (ServerConfig::commit): empty when it was stored, otherwise
  // the page's sentence for what the layout's save refused, and neither the settings nor the
  // layout changed. The one way the page's host stores a changed layout.
  static QString commit(ServerConfig &layout);

  // The keys of the draft's fields whose value differs from what the settings hold, both sides
  // compared in the form of the field's kind (a value read back from the settings file is a
  // text, the page's is typed). A key without a field counts as changed.
  static QStringList changedFields(const QVariantMap &fields);
};

// The 45 field descriptors of the editable settings, in the order the page shows them.
QVariantList configurationFields();

// The value in the form of the field's kind: a boolean, an integer (a double for the two scroll
// scales), a text, or for a choice the choice's own value when the value names one (texts
// compared ignoring letter case, numbers by value); any other choice value is kept as it is.
QVariant normalisedFieldValue(const QVariantMap &field, const QVariant &value);

} // namespace brimlock::gui
