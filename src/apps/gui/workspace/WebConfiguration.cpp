#include "gui/workspace/WebConfiguration.h"

#include "gui/control/ConnectionSettings.h"
#include "gui/dialogs/TlsUtility.h"
#include "gui/layout/ComputerNameRule.h"
#include "gui/layout/RecordRefusal.h"
#include "gui/layout/ServerConfig.h"
#include "gui/workspace/SystemTray.h"
#include "gui/workspace/WorkspaceRules.h"
#include "gui/workspace/WorkspaceText.h"
#include "settings/LogLevel.h"
#include "settings/Settings.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QSysInfo>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace brimlock::gui {

namespace {

const QString kKey = QStringLiteral("key");
const QString kScope = QStringLiteral("scope");
const QString kKind = QStringLiteral("kind");
const QString kValue = QStringLiteral("value");
const QString kChoices = QStringLiteral("choices");

const QString kToggle = QStringLiteral("toggle");
const QString kNumber = QStringLiteral("number");
const QString kText = QStringLiteral("text");
const QString kChoice = QStringLiteral("choice");

const QString kServer = QStringLiteral("server");
const QString kClient = QStringLiteral("client");
const QString kSettings = QStringLiteral("settings");

constexpr qsizetype kMaxTextLength = 16384;

// The four modifier flags of a key sequence and the modifier key each stands for.
struct ModifierFlag
{
  int flag;
  int key;
};
constexpr ModifierFlag kModifierFlags[] = {
    {0x02000000, 0x01000020}, // Shift
    {0x04000000, 0x01000021}, // Control
    {0x08000000, 0x01000023}, // Alt
    {0x10000000, 0x01000022}, // Meta
};
constexpr int kModifierMask = 0x1E000000;
constexpr int kModifierOutsideMask = static_cast<int>(0xE1FFFFFF);

bool isScrollScale(const QString &key)
{
  return key == Settings::Client::XScrollScale || key == Settings::Client::YScrollScale;
}

bool holds(const QVariant &value, QMetaType::Type type)
{
  return value.typeId() == type;
}

QVariantList choiceList(const QStringList &labels)
{
  QVariantList choices;
  for (int i = 0; i < labels.size(); ++i) {
    choices.append(QVariantMap{{kValue, i}, {QStringLiteral("label"), labels.at(i)}});
  }
  return choices;
}

QVariantMap choice(const QVariant &value, const QString &label)
{
  return {{kValue, value}, {QStringLiteral("label"), label}};
}

QString sectionOf(const QString &scope, const QString &key)
{
  if (scope == kServer) {
    if (key.contains(QLatin1String("Clipboard"), Qt::CaseInsensitive)) {
      return QStringLiteral("Clipboard");
    }
    if (key.contains(QLatin1String("switch"), Qt::CaseInsensitive) ||
        key.contains(QLatin1String("lock"), Qt::CaseInsensitive)) {
      return QStringLiteral("Screen switching");
    }
    if (key.contains(QLatin1String("external"), Qt::CaseInsensitive)) {
      return QStringLiteral("Configuration file");
    }
    return QStringLiteral("Connection & compatibility");
  }
  if (scope == kClient) {
    return key.contains(QLatin1String("Scroll")) ? QStringLiteral("Scrolling") : QStringLiteral("Connection");
  }
  if (key.startsWith(QLatin1String("security/"))) {
    return QStringLiteral("Security");
  }
  if (key.startsWith(QLatin1String("log/"))) {
    return QStringLiteral("Logging");
  }
  if (key.contains(QLatin1String("Command"))) {
    return QStringLiteral("Automation");
  }
  if (key == Settings::Core::Language) {
    return QStringLiteral("Language");
  }
  if (key == Settings::Core::Port || key == Settings::Core::Interface) {
    return QStringLiteral("Connection");
  }
  return QStringLiteral("Application");
}

// What the settings hold under the key. The server address is the connection settings' to read
// and to write, so that whoever follows them hears of its change.
QVariant storedSetting(const QString &key)
{
  return key == ConnectionSettings::serverAddressKey() ? QVariant(ConnectionSettings::serverAddress())
                                                       : Settings::value(key);
}

void storeSetting(ConnectionSettings &connection, const QString &key, const QVariant &value)
{
  if (key == ConnectionSettings::serverAddressKey()) {
    connection.setServerAddress(value.toString());
  } else {
    Settings::setValue(key, value);
  }
}

void addField(QVariantList &fields, const QString &key, const QString &label, const QString &scope,
              const QString &kind, const QVariantList &choices = {}, double min = 0, double max = 0)
{
  QVariantMap field{{kKey, key}, {kKind, kind}, {kChoices, choices}};
  field.insert(kValue, normalisedFieldValue(field, storedSetting(key)));
  field.insert(QStringLiteral("default"), normalisedFieldValue(field, Settings::defaultValue(key)));
  if (key == Settings::Core::Language) {
    field.insert(kValue, Settings::value(key).toString());
    field.insert(QStringLiteral("default"), QString());
  }
  field.insert(QStringLiteral("label"), label);
  field.insert(QStringLiteral("description"), QString());
  field.insert(QStringLiteral("section"), sectionOf(scope, key));
  field.insert(kScope, scope);
  field.insert(QStringLiteral("min"), min);
  field.insert(QStringLiteral("max"), max);
  fields.append(field);
}

void addToggleField(QVariantList &fields, const QString &key, const QString &label, const QString &scope)
{
  addField(fields, key, label, scope, kToggle);
}

QVariantMap keySequenceRecord(const KeySequence &sequence)
{
  QVariantList keys;
  for (const int key : sequence.sequence()) {
    keys.append(key);
  }
  return {{QStringLiteral("keys"), keys},
          {QStringLiteral("modifiers"), sequence.modifiers()},
          {QStringLiteral("mouse"), sequence.isMouseButton()}};
}

QVariantList boolList(const QList<bool> &values)
{
  QVariantList list;
  for (const bool value : values) {
    list.append(value);
  }
  return list;
}

void computerRecord(QVariantList &computers, const Computer &computer, int index, const QString &localName)
{
  QVariantList modifiers;
  for (const int modifier : computer.modifiers()) {
    modifiers.append(modifier);
  }
  computers.append(QVariantMap{
      {QStringLiteral("name"), computer.name()},
      {QStringLiteral("local"), computer.isServer() || computer.name() == localName},
      {QStringLiteral("index"), index},
      {QStringLiteral("aliases"), computer.aliases()},
      {QStringLiteral("modifiers"), modifiers},
      {QStringLiteral("corners"), boolList(computer.switchCorners())},
      {QStringLiteral("cornerSize"), computer.switchCornerSize()},
      {QStringLiteral("fixes"), boolList(computer.fixes())},
      {QStringLiteral("weakX11Focus"), computer.weakX11Focus().value_or(false)},
  });
}

QVariantMap actionRecord(const Action &action)
{
  QVariantMap record = keySequenceRecord(action.keySequence());
  record.insert(QStringLiteral("type"), action.type());
  record.insert(QStringLiteral("computers"), action.typeComputerNames());
  record.insert(QStringLiteral("target"), action.switchComputerName());
  record.insert(QStringLiteral("direction"), action.switchDirection());
  record.insert(QStringLiteral("lock"), action.lockCursorMode());
  record.insert(QStringLiteral("onRelease"), action.activeOnRelease());
  record.insert(QStringLiteral("hasComputers"), action.haveComputers());
  record.insert(QStringLiteral("restartServer"), action.restartServer());
  return record;
}

// Whether a window of the program shows a title bar: a window manager draws a frame around it.
bool titleBarShown()
{
  const QWindowList windows = QGuiApplication::topLevelWindows();
  return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) {
    return window->isVisible() && window->frameMargins().top() > 0;
  });
}

// The fields of the settings that work on this desktop, as the page offers them. Closing to the
// tray and the tray icon's look need a tray (without one, closing quits); the version in the
// title needs a title bar; the language reaches a menu bar only where the window shows one.
QVariantList offeredFields()
{
  const bool tray = systemTrayAvailable();
  const bool title = titleBarShown();
  const bool menuBar = QSysInfo::productType() == QLatin1String("macos");
  QVariantList offered;
  for (const QVariant &entry : configurationFields()) {
    QVariantMap field = entry.toMap();
    const QString key = field.value(kKey).toString();
    if ((!tray && (key == Settings::Gui::CloseToTray || key == Settings::Gui::SymbolicTrayIcon)) ||
        (!title && key == Settings::Gui::ShowVersionInTitle)) {
      continue;
    }
    if (!menuBar && key == Settings::Core::Language) {
      field.insert(
          QStringLiteral("description"),
          QStringLiteral("Applies to the entire workspace. Save to apply; your choice is remembered."));
    }
    offered.append(field);
  }
  return offered;
}

// The field descriptors by their settings key.
QMap<QString, QVariantMap> fieldIndex()
{
  QMap<QString, QVariantMap> index;
  for (const QVariant &field : configurationFields()) {
    const QVariantMap map = field.toMap();
    index.insert(map.value(kKey).toString(), map);
  }
  return index;
}

// The field's stored value in the form of its kind; a key without a field as stored.
QVariant storedValue(const QMap<QString, QVariantMap> &index, const QString &key)
{
  const auto field = index.constFind(key);
  return field == index.cend() ? storedSetting(key) : normalisedFieldValue(*field, storedSetting(key));
}

QString message(const char *english)
{
  return translateWorkspaceText(QString::fromUtf8(english));
}

QString message(const char *english, const QString &argument)
{
  return message(english).arg(argument);
}

// The page's sentence for what the layout's save refuses.
QString refusalMessage(const RecordRefusal &refusal)
{
  switch (refusal.fault) {
  case RecordFault::None:
    break;
  case RecordFault::InvalidName:
    return message("Computer names and aliases may hold only 1–255 letters, numbers, dots, underscores or "
                   "hyphens: %1",
                   refusal.subject);
  case RecordFault::DuplicateName:
    return message("Computer names and aliases must be unique (letter case does not count): %1",
                   refusal.subject);
  case RecordFault::ModifierOutOfRange:
    return message("Invalid modifier mapping.");
  case RecordFault::CornerSizeOutOfRange:
    return message("Invalid corner size.");
  }
  return {};
}

// The rule a text field's new value follows beyond the common ones, for what the core runs,
// connects to or reads and the files the program writes.
bool textFollowsItsRule(const QString &key, const QString &text)
{
  if (key == ConnectionSettings::serverAddressKey()) {
    return text.isEmpty() || isValidServerAddressList(text);
  }
  if (key == Settings::Core::Interface) {
    return isValidAddressText(text);
  }
  if (key == Settings::Core::ComputerEnterCommand || key == Settings::Core::ComputerExitCommand) {
    return isValidCommandText(text);
  }
  if (key == Settings::Log::File) {
    return isValidOwnFilePath(text);
  }
  if (key == Settings::Security::Certificate) {
    // A certificate is generated where none exists: a file that holds none is not the page's
    // to have overwritten.
    return isValidOwnFilePath(text) &&
           (!QFileInfo::exists(text) || !TlsUtility::certFingerprint(text).isEmpty());
  }
  return true;
}

// Checks one entry of the draft's fields; on success its value to store.
QString checkField(const QMap<QString, QVariantMap> &index, const QString &scope, const QString &key,
                   const QVariant &value, QVariant &accepted)
{
  const auto found = index.constFind(key);
  if (found == index.cend() || found->value(kScope).toString() != scope) {
    return message("Unknown or out-of-scope field: %1", key);
  }
  const QVariantMap &field = *found;
  const QString kind = field.value(kKind).toString();
  if (kind == kToggle) {
    if (!holds(value, QMetaType::Bool)) {
      return message("Expected a toggle: %1", key);
    }
    accepted = value;
  } else if (kind == kNumber) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (holds(value, QMetaType::Bool) || !ok || !std::isfinite(number) ||
        field.value(QStringLiteral("min")).toDouble() > number ||
        field.value(QStringLiteral("max")).toDouble() < number) {
      return message("Number out of range: %1", key);
    }
    if (isScrollScale(key)) {
      accepted = value;
    } else if (std::trunc(number) != number) {
      return message("Expected a whole number: %1", key);
    } else {
      accepted = static_cast<int>(number);
    }
  } else if (kind == kChoice) {
    const QVariant normalised = normalisedFieldValue(field, value);
    bool known = normalised == storedValue(index, key);
    for (const QVariant &option : field.value(kChoices).toList()) {
      known = known || normalised == option.toMap().value(kValue);
    }
    if (!known) {
      return message("Invalid choice: %1", key);
    }
    accepted = normalised;
  } else {
    const QString text = value.toString();
    if (!holds(value, QMetaType::QString) || text.contains(QChar(0)) || text.size() > kMaxTextLength ||
        (text != storedValue(index, key).toString() && !textFollowsItsRule(key, text))) {
      return message("Invalid text: %1", key);
    }
    accepted = text;
  }
  return {};
}

// Reads a hotkey's or an action's key sequence as the page's key recorder makes it.
bool readKeySequence(const QVariantMap &record, KeySequence &sequence, bool required)
{
  const QVariantList keys = record.value(QStringLiteral("keys")).toList();
  if (keys.isEmpty()) {
    return !required;
  }
  if (keys.size() > KeySequence::kMaxEntries) {
    return false;
  }
  int modifiers = 0;
  const QVariant modifierValue = record.value(QStringLiteral("modifiers"));
  if (modifierValue.isValid() && !readWholeNumber(modifierValue, modifiers)) {
    return false;
  }
  if ((modifiers & kModifierOutsideMask) != 0) {
    return false;
  }
  bool anyFlagElement = false;
  for (const QVariant &key : keys) {
    int code = 0;
    anyFlagElement = anyFlagElement || (readWholeNumber(key, code) && (code & kModifierMask) != 0);
  }
  if (!anyFlagElement) {
    for (const ModifierFlag &modifier : kModifierFlags) {
      if ((modifiers & modifier.flag) != 0) {
        sequence.appendKey(modifier.key, modifier.flag);
      }
    }
  }
  bool ended = false;
  for (const QVariant &key : keys) {
    int code = 0;
    if (ended || !readWholeNumber(key, code) || code < 1) {
      return false;
    }
    const ModifierFlag *flag = nullptr;
    for (const ModifierFlag &modifier : kModifierFlags) {
      if (code == modifier.flag) {
        flag = &modifier;
      }
    }
    if (flag != nullptr) {
      sequence.appendKey(flag->key, flag->flag);
    } else if ((code & ~0x01FFFFFF) != 0) {
      // Several modifier flags in one element, or bits no key code has: not a key.
      return false;
    } else if (code > 31) {
      if (sequence.sequence().size() > 3 || !sequence.appendKey(code, modifiers)) {
        return false;
      }
      ended = true;
    } else if (code == 1 || code == 2 || code == 4 || code == 8 || code == 16) {
      if (sequence.sequence().size() > 3 || !sequence.appendMouseButton(code)) {
        return false;
      }
      ended = true;
    } else {
      return false;
    }
  }
  const QVariant mouse = record.value(QStringLiteral("mouse"));
  return ended && mouse.toBool() == sequence.isMouseButton();
}

QVariant effectiveValue(const QMap<QString, QVariant> &pending, const QString &key)
{
  return pending.contains(key) ? pending.value(key) : storedSetting(key);
}

// What reading a draft's computers gathers from one record to the next.
struct ComputerReading
{
  int cells = 0;
  QString localName;
  QSet<int> usedCells;
  // Every name and alias read so far, by computerNameKey.
  QSet<QString> takenNames;
  // The computers' own names, which hotkey actions may name.
  QSet<QString> layoutNames;
  int localCount = 0;
};

// Reads a computer's modifier mapping, switch corners, compatibility fixes and corner size.
QString readComputerOptions(const QVariantMap &record, Computer &computer)
{
  const QVariantList modifiers = record.value(QStringLiteral("modifiers")).toList();
  const QVariantList corners = record.value(QStringLiteral("corners")).toList();
  const QVariantList fixes = record.value(QStringLiteral("fixes")).toList();
  if (modifiers.size() != Computer::NumModifiers || corners.size() != Computer::NumSwitchCorners ||
      fixes.size() != Computer::NumFixes) {
    return message("Invalid computer options.");
  }
  for (int i = 0; i < modifiers.size(); ++i) {
    int modifier = 0;
    if (!readWholeNumber(modifiers.at(i), modifier) || modifier < -1 || modifier > Computer::None) {
      return refusalMessage({RecordFault::ModifierOutOfRange, {}});
    }
    computer.setModifier(i, modifier);
  }
  for (int i = 0; i < corners.size(); ++i) {
    if (!holds(corners.at(i), QMetaType::Bool)) {
      return message("Invalid corner option.");
    }
    computer.setSwitchCorner(i, corners.at(i).toBool());
  }
  for (int i = 0; i < fixes.size(); ++i) {
    if (!holds(fixes.at(i), QMetaType::Bool)) {
      return message("Invalid compatibility option.");
    }
    computer.setFix(i, fixes.at(i).toBool());
  }
  int cornerSize = 0;
  if (!readWholeNumber(record.value(QStringLiteral("cornerSize")), cornerSize) || cornerSize < 0 ||
      cornerSize > Computer::kMaxSwitchCornerSize) {
    return refusalMessage({RecordFault::CornerSizeOutOfRange, {}});
  }
  computer.setSwitchCornerSize(cornerSize);
  return {};
}

// Reads one computer record of a draft into its cell.
QString readComputer(const QVariantMap &record, ComputerReading &reading, ComputerList &computers)
{
  int cell = -1;
  if (!readWholeNumber(record.value(QStringLiteral("index")), cell) || cell < 0 || cell >= reading.cells ||
      reading.usedCells.contains(cell)) {
    return message("Invalid or occupied computer position.");
  }
  reading.usedCells.insert(cell);
  const QString name = record.value(QStringLiteral("name")).toString();
  const QStringList aliases = record.value(QStringLiteral("aliases")).toStringList();
  for (const QString &alias : aliases) {
    QHostAddress address;
    if (address.setAddress(alias)) {
      return message("Aliases cannot be IP addresses.");
    }
  }
  for (const QString &text : QStringList{name} + aliases) {
    if (!hasComputerNameCharacters(text)) {
      return refusalMessage({RecordFault::InvalidName, text});
    }
    if (!hasPlainNameEnds(text)) {
      return message("Computer names and aliases cannot begin or end with a dot, underscore or hyphen: %1",
                     text);
    }
    if (reading.takenNames.contains(computerNameKey(text))) {
      return refusalMessage({RecordFault::DuplicateName, text});
    }
    reading.takenNames.insert(computerNameKey(text));
  }
  const QVariant local = record.value(QStringLiteral("local"));
  if (!holds(local, QMetaType::Bool)) {
    return message("Invalid local computer flag.");
  }
  if (local.toBool()) {
    ++reading.localCount;
    if (name != reading.localName) {
      return message("The local computer name must match this device.");
    }
  }
  Computer computer(name);
  computer.markAsServer(local.toBool());
  computer.aliases() = aliases;
  if (const QString problem = readComputerOptions(record, computer); !problem.isEmpty()) {
    return problem;
  }
  if (record.contains(QStringLiteral("weakX11Focus"))) {
    const QVariant weakFocus = record.value(QStringLiteral("weakX11Focus"));
    if (!holds(weakFocus, QMetaType::Bool)) {
      return message("Invalid focus option.");
    }
    computer.setWeakX11Focus(weakFocus.toBool());
  }
  computers[cell] = computer;
  reading.layoutNames.insert(name);
  return {};
}

// Reads the computers an action names, its switch target and its receivers, which must be
// among layoutNames.
QString readActionComputers(const QVariantMap &record, int type, const QSet<QString> &layoutNames,
                            Action &action)
{
  const QString target = record.value(QStringLiteral("target")).toString();
  if (type == static_cast<int>(Action::Type::switchToScreen) && !layoutNames.contains(target)) {
    return message("Choose an existing target computer.");
  }
  const QStringList receivers = record.value(QStringLiteral("computers")).toStringList();
  for (const QString &receiver : receivers) {
    if (!layoutNames.contains(receiver)) {
      return message("Unknown action computer.");
    }
  }
  for (const QString &receiver : receivers) {
    action.addComputer(receiver);
  }
  action.setSwitchComputerName(target);
  return {};
}

// Reads one action of a hotkey; the computers it names must be among layoutNames.
QString readAction(const QVariantMap &record, const QSet<QString> &layoutNames, Action &action)
{
  int type = 0;
  if (!readWholeNumber(record.value(QStringLiteral("type")), type) || type < 0 ||
      type > static_cast<int>(Action::Type::mousebutton)) {
    return message("Invalid action type.");
  }
  for (const char *flag : {"onRelease", "hasComputers", "restartServer"}) {
    const QString name = QString::fromLatin1(flag);
    if (record.contains(name) && !holds(record.value(name), QMetaType::Bool)) {
      return message("Invalid action flag.");
    }
  }
  int direction = 0;
  int lock = 0;
  const QVariant directionValue = record.value(QStringLiteral("direction"));
  const QVariant lockValue = record.value(QStringLiteral("lock"));
  if ((directionValue.isValid() && !readWholeNumber(directionValue, direction)) ||
      (lockValue.isValid() && !readWholeNumber(lockValue, lock)) || direction < 0 || direction > 3 ||
      lock < 0 || lock > 2) {
    return message("Invalid action direction or lock mode.");
  }
  const bool mouseAction = type >= static_cast<int>(Action::Type::mouseDown);
  const bool needsSequence = type <= static_cast<int>(Action::Type::keystroke) || mouseAction;
  KeySequence sequence;
  if (!readKeySequence(record, sequence, needsSequence)) {
    return message("Invalid action key sequence.");
  }
  if (mouseAction && !sequence.isMouseButton()) {
    return message("Action and input type do not match.");
  }
  if (const QString problem = readActionComputers(record, type, layoutNames, action); !problem.isEmpty()) {
    return problem;
  }
  action.setType(type);
  action.setKeySequence(sequence);
  action.setSwitchDirection(direction);
  action.setLockCursorMode(lock);
  action.setHaveComputers(record.value(QStringLiteral("hasComputers")).toBool());
  action.setActiveOnRelease(record.value(QStringLiteral("onRelease")).toBool());
  action.setRestartServer(record.value(QStringLiteral("restartServer")).toBool());
  return {};
}

// Reads one hotkey record with its actions; its sequence must not be among seenSequences.
QString readHotkey(const QVariantMap &record, const QSet<QString> &layoutNames, QSet<QString> &seenSequences,
                   Hotkey &hotkey)
{
  KeySequence sequence;
  if (!readKeySequence(record, sequence, true)) {
    return message("Invalid hotkey sequence.");
  }
  if (seenSequences.contains(sequence.toString())) {
    return message("Duplicate hotkey sequence.");
  }
  seenSequences.insert(sequence.toString());
  hotkey.setKeySequence(sequence);
  for (const QVariant &element : record.value(QStringLiteral("actions")).toList()) {
    Action action;
    if (const QString problem = readAction(element.toMap(), layoutNames, action); !problem.isEmpty()) {
      return problem;
    }
    hotkey.addAction(action);
  }
  return {};
}

// The layout part of a "server" draft; fills the new computer list and the hotkeys.
QString checkLayout(const ServerConfig &layout, const QVariantMap &draft, ComputerList &computers,
                    QList<Hotkey> &hotkeys)
{
  int columns = layout.numColumns();
  int rows = layout.numRows();
  const QVariant draftColumns = draft.value(QStringLiteral("columns"));
  const QVariant draftRows = draft.value(QStringLiteral("rows"));
  if ((draftColumns.isValid() &&
       (!readWholeNumber(draftColumns, columns) || columns != layout.numColumns())) ||
      (draftRows.isValid() && (!readWholeNumber(draftRows, rows) || rows != layout.numRows()))) {
    return message("Changing grid dimensions is not supported.");
  }
  ComputerReading reading;
  reading.cells = columns * rows;
  reading.localName = Settings::value(Settings::Core::ComputerName).toString();
  computers = ComputerList(columns);
  for (int i = 0; i < reading.cells; ++i) {
    computers.append(Computer());
  }
  for (const QVariant &element : draft.value(QStringLiteral("computers")).toList()) {
    if (const QString problem = readComputer(element.toMap(), reading, computers); !problem.isEmpty()) {
      return problem;
    }
  }
  if (reading.localCount != 1) {
    return message("The layout must contain exactly one local computer.");
  }

  QSet<QString> seenSequences;
  for (const QVariant &element : draft.value(QStringLiteral("hotkeys")).toList()) {
    Hotkey hotkey;
    if (const QString problem = readHotkey(element.toMap(), reading.layoutNames, seenSequences, hotkey);
        !problem.isEmpty()) {
      return problem;
    }
    hotkeys.append(hotkey);
  }
  return {};
}

} // namespace

QVariant normalisedFieldValue(const QVariantMap &field, const QVariant &value)
{
  const QString kind = field.value(kKind).toString();
  if (kind == kToggle) {
    return value.toBool();
  }
  if (kind == kNumber) {
    if (isScrollScale(field.value(kKey).toString())) {
      return value.toDouble();
    }
    return value.toInt();
  }
  if (kind == kText) {
    return value.toString();
  }
  if (kind == kChoice && !holds(value, QMetaType::Bool)) {
    // An unset choice reads as the empty text, which "core/language" offers as a choice.
    const QVariant given = value.isValid() ? value : QVariant(QString());
    for (const QVariant &option : field.value(kChoices).toList()) {
      const QVariant choiceValue = option.toMap().value(kValue);
      if (holds(choiceValue, QMetaType::QString)) {
        if (holds(given, QMetaType::QString) &&
            given.toString().compare(choiceValue.toString(), Qt::CaseInsensitive) == 0) {
          return choiceValue;
        }
      } else {
        bool ok = false;
        const double number = given.toDouble(&ok);
        if (ok && number == choiceValue.toDouble()) {
          return choiceValue;
        }
      }
    }
  }
  return value;
}

QVariantList configurationFields()
{
  using S = Settings;
  QVariantList fields;
  addToggleField(fields, S::Server::EnableClipboard, QStringLiteral("Share clipboard"), kServer);
  addField(fields, S::Server::ClipboardSize, QStringLiteral("Clipboard limit (MiB)"), kServer, kNumber, {}, 0,
           10000);
  addToggleField(fields, S::Server::EnableHeartbeat, QStringLiteral("Enable heartbeat"), kServer);
  addField(fields, S::Server::Heartbeat, QStringLiteral("Heartbeat interval (ms)"), kServer, kNumber, {},
           1000, 30000);
  addToggleField(fields, S::Server::EnableSwitchDelay, QStringLiteral("Delay screen switching"), kServer);
  addField(fields, S::Server::SwitchDelay, QStringLiteral("Switch delay (ms)"), kServer, kNumber, {}, 10,
           10000);
  addToggleField(fields, S::Server::EnableSwitchDoubleTap, QStringLiteral("Double tap to switch"), kServer);
  addField(fields, S::Server::SwitchDoubleTap, QStringLiteral("Double tap interval (ms)"), kServer, kNumber,
           {}, 10, 10000);
  addToggleField(fields, S::Server::DefaultLockToComputerState, QStringLiteral("Lock cursor by default"),
                 kServer);
  addToggleField(fields, S::Server::DisableLockToComputer, QStringLiteral("Disable cursor locking"), kServer);
  addToggleField(fields, S::Server::RelativeMouseMoves, QStringLiteral("Relative mouse movement"), kServer);
  addToggleField(fields, S::Server::Win32KeepForeground, QStringLiteral("Keep Windows foreground"), kServer);
  addField(fields, S::Server::Protocol, QStringLiteral("Network protocol"), kServer, kChoice,
           {choice(QStringLiteral("quillet"), QStringLiteral("Quillet")),
            choice(QStringLiteral("halvern"), QStringLiteral("Halvern"))});
  addToggleField(fields, S::Server::ExternalConfig, QStringLiteral("Use external server configuration"),
                 kServer);
  addField(fields, S::Server::ExternalConfigFile, QStringLiteral("Configuration file"), kServer, kText);

  addToggleField(fields, S::Client::DynamicConnectionRetry, QStringLiteral("Dynamic connection retry"),
                 kClient);
  addToggleField(fields, S::Client::LanguageSync, QStringLiteral("Synchronize keyboard language"), kClient);
  addToggleField(fields, S::Client::InvertXScroll, QStringLiteral("Invert horizontal scrolling"), kClient);
  addToggleField(fields, S::Client::InvertYScroll, QStringLiteral("Invert vertical scrolling"), kClient);
  addField(fields, S::Client::XScrollScale, QStringLiteral("Horizontal scroll scale"), kClient, kNumber, {},
           0.1, 10);
  addField(fields, S::Client::YScrollScale, QStringLiteral("Vertical scroll scale"), kClient, kNumber, {},
           0.1, 10);
  addField(fields, ConnectionSettings::serverAddressKey(), QStringLiteral("Server address"), kClient, kText);

  addField(fields, S::Core::Port, QStringLiteral("Port"), kSettings, kNumber, {}, 1, 65535);
  addField(fields, S::Core::Interface, QStringLiteral("Network interface"), kSettings, kText);
  addToggleField(fields, S::Core::PreventSleep, QStringLiteral("Prevent sleep"), kSettings);
  addToggleField(fields, S::Gui::Autohide, QStringLiteral("Hide after starting"), kSettings);
  addToggleField(fields, S::Gui::AutoStartCore, QStringLiteral("Start sharing with application"), kSettings);
  addToggleField(fields, S::Gui::AutoUpdateCheck, QStringLiteral("Check for updates"), kSettings);
  addToggleField(fields, S::Gui::CloseToTray, QStringLiteral("Close to menu bar"), kSettings);
  addToggleField(fields, S::Gui::SymbolicTrayIcon, QStringLiteral("Monochrome menu bar icon"), kSettings);
  addToggleField(fields, S::Gui::ShowVersionInTitle, QStringLiteral("Show version in title"), kSettings);
  addToggleField(fields, S::Gui::IgnoreMissingKeyboardLayouts,
                 QStringLiteral("Ignore missing keyboard layouts"), kSettings);
  addToggleField(fields, S::Log::GuiDebug, QStringLiteral("GUI debug logging"), kSettings);
  addToggleField(fields, S::Log::ToFile, QStringLiteral("Log to file"), kSettings);
  addField(fields, S::Log::File, QStringLiteral("Log file"), kSettings, kText);
  QVariantList levels;
  for (const QString &level : LogLevel::m_levelOptions) {
    levels.append(choice(level, level));
  }
  addField(fields, S::Log::Level, QStringLiteral("Log level"), kSettings, kChoice, levels);
  addToggleField(fields, S::Security::TlsEnabled, QStringLiteral("TLS encryption"), kSettings);
  addToggleField(fields, S::Security::CheckPeers, QStringLiteral("Verify peer certificates"), kSettings);
  addField(fields, S::Security::Certificate, QStringLiteral("TLS certificate path"), kSettings, kText);
  addField(fields, S::Security::KeySize, QStringLiteral("TLS key size"), kSettings, kChoice,
           {choice(2048, QStringLiteral("2048")), choice(4096, QStringLiteral("4096"))});
  addField(fields, S::Core::Language, QStringLiteral("Interface language"), kSettings, kChoice,
           {choice(QString(), QStringLiteral("Follow system")),
            choice(QStringLiteral("en"), QStringLiteral("English")),
            choice(QStringLiteral("zh_CN"), QStringLiteral("简体中文")),
            choice(QStringLiteral("zh_TW"), QStringLiteral("繁體中文"))});
  QVariantMap language = fields.takeLast().toMap();
  language.insert(
      QStringLiteral("description"),
      QStringLiteral("Applies to the entire workspace and menu bar. Save to apply; your choice is "
                     "remembered."));
  language.insert(QStringLiteral("default"), QString());
  fields.append(language);
  addToggleField(fields, S::Core::EnableEnterCommand, QStringLiteral("Run command on entering"), kSettings);
  addField(fields, S::Core::ComputerEnterCommand, QStringLiteral("Enter command"), kSettings, kText);
  addToggleField(fields, S::Core::EnableExitCommand, QStringLiteral("Run command on leaving"), kSettings);
  addField(fields, S::Core::ComputerExitCommand, QStringLiteral("Leave command"), kSettings, kText);
  return fields;
}

QVariantMap WebConfiguration::snapshot(const ServerConfig &layout)
{
  const QString localName = Settings::value(Settings::Core::ComputerName).toString();
  QVariantList computers;
  const ComputerList &cells = layout.computers();
  for (int index = 0; index < cells.size(); ++index) {
    if (!cells.at(index).isNull()) {
      computerRecord(computers, cells.at(index), index, localName);
    }
  }
  const bool needsInitialization = computers.isEmpty();
  if (needsInitialization) {
    const int columns = layout.numColumns();
    computerRecord(computers, Computer(localName), (layout.numRows() / 2) * columns + columns / 2, localName);
  }

  QVariantList hotkeys;
  for (const Hotkey &hotkey : layout.hotkeys()) {
    QVariantMap record = keySequenceRecord(hotkey.keySequence());
    QVariantList actions;
    for (const Action &action : hotkey.actions()) {
      actions.append(actionRecord(action));
    }
    record.insert(QStringLiteral("actions"), actions);
    hotkeys.append(record);
  }

  return {
      {QStringLiteral("needsInitialization"), needsInitialization},
      {QStringLiteral("columns"), layout.numColumns()},
      {QStringLiteral("rows"), layout.numRows()},
      {QStringLiteral("computers"), computers},
      {QStringLiteral("hotkeys"), hotkeys},
      {QStringLiteral("fields"), offeredFields()},
      {QStringLiteral("writable"), Settings::isWritable()},
      {QStringLiteral("actionTypes"),
       choiceList({QStringLiteral("Key down"), QStringLiteral("Key up"), QStringLiteral("Keystroke"),
                   QStringLiteral("Switch to computer"), QStringLiteral("Switch in direction"),
                   QStringLiteral("Next computer"), QStringLiteral("Lock cursor"),
                   QStringLiteral("Restart connections"), QStringLiteral("Mouse down"),
                   QStringLiteral("Mouse up"), QStringLiteral("Mouse click")})},
      {QStringLiteral("modifierChoices"),
       choiceList({QStringLiteral("Shift"), QStringLiteral("Ctrl"), QStringLiteral("Alt"),
                   QStringLiteral("Meta"), QStringLiteral("Super"), QStringLiteral("AltGr"),
                   QStringLiteral("None")})},
  };
}

QStringList WebConfiguration::changedFields(const QVariantMap &fields)
{
  const QMap<QString, QVariantMap> index = fieldIndex();
  QStringList changed;
  for (auto entry = fields.cbegin(); entry != fields.cend(); ++entry) {
    const auto field = index.constFind(entry.key());
    const QVariant value =
        field == index.cend() ? entry.value() : normalisedFieldValue(*field, entry.value());
    if (value != storedValue(index, entry.key())) {
      changed.append(entry.key());
    }
  }
  return changed;
}

QString WebConfiguration::save(ServerConfig &layout, ConnectionSettings &connection, const QVariantMap &draft,
                               const QString &scope)
{
  if (!Settings::isWritable()) {
    return message("The settings file %1 cannot be written. Make it writable, or move it away, then start "
                   "Tolvane again.",
                   Settings::settingsFile());
  }
  return apply(layout, connection, draft, scope);
}

QString WebConfiguration::apply(ServerConfig &layout, ConnectionSettings &connection,
                                const QVariantMap &draft, const QString &scope)
{
  if (scope != kServer && scope != kClient && scope != kSettings) {
    return message("Unknown configuration scope.");
  }
  const QMap<QString, QVariantMap> index = fieldIndex();
  const QVariantMap fields = draft.value(QStringLiteral("fields")).toMap();
  QMap<QString, QVariant> pending;
  for (auto entry = fields.cbegin(); entry != fields.cend(); ++entry) {
    QVariant accepted;
    const QString problem = checkField(index, scope, entry.key(), entry.value(), accepted);
    if (!problem.isEmpty()) {
      return problem;
    }
    pending.insert(entry.key(), accepted);
  }

  ComputerList computers;
  QList<Hotkey> hotkeys;
  if (scope == kServer) {
    if (effectiveValue(pending, Settings::Server::ExternalConfig).toBool()) {
      const QFileInfo file(effectiveValue(pending, Settings::Server::ExternalConfigFile).toString());
      if (!file.isFile() || !file.isReadable()) {
        return message("Choose a readable external configuration file.");
      }
    }
    const QString problem = checkLayout(layout, draft, computers, hotkeys);
    if (!problem.isEmpty()) {
      return problem;
    }
    // The layout goes first: what its save refuses is refused before any setting is written.
    ServerConfig changed = layout;
    changed.computers() = computers;
    changed.hotkeys() = hotkeys;
    if (const QString refused = commit(changed); !refused.isEmpty()) {
      return refused;
    }
    layout = changed;
  }

  for (auto entry = pending.cbegin(); entry != pending.cend(); ++entry) {
    if (entry.value() != storedValue(index, entry.key())) {
      storeSetting(connection, entry.key(), entry.value());
    }
  }
  Settings::save(false);
  return {};
}

QString WebConfiguration::commit(ServerConfig &layout)
{
  return refusalMessage(layout.commit());
}

} // namespace brimlock::gui
