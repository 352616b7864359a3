#include "support/PageStateTypes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

struct PageStateTypes::Type
{
  enum class Kind {
    Any,
    AnyObject,
    String,
    Number,
    Boolean,
    Literal,
    List,
    Record,
    Named,
    Partial,
    Union,
    Intersection
  };
  struct Field
  {
    QString name;
    bool optional = false;
    std::shared_ptr<const Type> type;
  };

  Kind kind = Kind::Any;
  // A literal's text, or the name of a typedef.
  QString text;
  // A list's element, Partial's type, the alternatives of a union or an intersection.
  std::vector<std::shared_ptr<const Type>> parts;
  // A record's keys.
  std::vector<Field> fields;
  // The type as state.js writes it.
  QString spelled;
};

namespace {

using Type = PageStateTypes::Type;
using TypePointer = std::shared_ptr<const Type>;
using Kind = Type::Kind;

// Reads one JSDoc type expression; error() says where it stopped.
class TypeReader
{
public:
  explicit TypeReader(QString text) : m_text(std::move(text)) {}

  TypePointer read()
  {
    TypePointer type = readUnion();
    skipSpace();
    if (type && m_at < m_text.size()) {
      fail(QStringLiteral("unexpected text"));
      return nullptr;
    }
    return type;
  }

  QString error() const { return m_error; }

private:
  TypePointer readUnion() { return readJoined(Kind::Union, '|', &TypeReader::readIntersection); }
  TypePointer readIntersection() { return readJoined(Kind::Intersection, '&', &TypeReader::readList); }

  // Parts read by readPart with the separator between them: one part alone, or all of them joined
  // as the kind says.
  TypePointer readJoined(Kind kind, char separator, TypePointer (TypeReader::*readPart)())
  {
    const qsizetype start = m_at;
    std::vector<TypePointer> parts;
    do {
      TypePointer part = (this->*readPart)();
      if (!part) {
        return nullptr;
      }
      parts.push_back(std::move(part));
    } while (take(separator));
    if (parts.size() == 1) {
      return parts.front();
    }
    auto type = std::make_shared<Type>();
    type->kind = kind;
    type->parts = std::move(parts);
    type->spelled = spelledFrom(start);
    return type;
  }

  TypePointer readList()
  {
    const qsizetype start = m_at;
    TypePointer type = readPrimary();
    while (type && take('[')) {
      if (!take(']')) {
        fail(QStringLiteral("\"[\" without \"]\""));
        return nullptr;
      }
      auto list = std::make_shared<Type>();
      list->kind = Kind::List;
      list->parts = {type};
      list->spelled = spelledFrom(start);
      type = list;
    }
    return type;
  }

  TypePointer readPrimary()
  {
    skipSpace();
    const qsizetype start = m_at;
    auto type = std::make_shared<Type>();
    if (take('*')) {
      type->kind = Kind::Any;
    } else if (take('(')) {
      TypePointer inner = readUnion();
      if (!inner || !take(')')) {
        return inner ? fail(QStringLiteral("\"(\" without \")\"")) : nullptr;
      }
      return inner;
    } else if (m_at < m_text.size() && (m_text.at(m_at) == u'\'' || m_text.at(m_at) == u'"')) {
      const QChar quote = m_text.at(m_at);
      const qsizetype end = m_text.indexOf(quote, m_at + 1);
      if (end < 0) {
        return fail(QStringLiteral("a text without its closing quote"));
      }
      type->kind = Kind::Literal;
      type->text = m_text.mid(m_at + 1, end - m_at - 1);
      m_at = end + 1;
    } else if (take('{')) {
      type->kind = Kind::Record;
      while (!take('}')) {
        Type::Field field;
        field.name = identifier();
        if (field.name.isEmpty()) {
          return fail(QStringLiteral("a record key expected"));
        }
        field.optional = take('?');
        if (!take(':')) {
          return fail(QStringLiteral("\":\" expected after ") + field.name);
        }
        field.type = readUnion();
        if (!field.type) {
          return nullptr;
        }
        type->fields.push_back(std::move(field));
        if (!take(',') && !take(';')) {
          skipSpace();
          if (m_at >= m_text.size() || m_text.at(m_at) != u'}') {
            return fail(QStringLiteral("\",\" or \"}\" expected"));
          }
        }
      }
    } else {
      const QString name = identifier();
      if (name.isEmpty()) {
        return fail(QStringLiteral("a type expected"));
      }
      if (take('<')) {
        if (name != QLatin1String("Partial")) {
          return fail(QStringLiteral("unknown generic type ") + name);
        }
        TypePointer inner = readUnion();
        if (!inner || !take('>')) {
          return inner ? fail(QStringLiteral("\"<\" without \">\"")) : nullptr;
        }
        type->kind = Kind::Partial;
        type->parts = {inner};
      } else if (name == QLatin1String("string")) {
        type->kind = Kind::String;
      } else if (name == QLatin1String("number")) {
        type->kind = Kind::Number;
      } else if (name == QLatin1String("boolean")) {
        type->kind = Kind::Boolean;
      } else if (name == QLatin1String("Object") || name == QLatin1String("object")) {
        type->kind = Kind::AnyObject;
      } else {
        type->kind = Kind::Named;
        type->text = name;
      }
    }
    type->spelled = spelledFrom(start);
    return type;
  }

  QString identifier()
  {
    skipSpace();
    const qsizetype start = m_at;
    while (m_at < m_text.size() && (m_text.at(m_at).isLetterOrNumber() || m_text.at(m_at) == u'_')) {
      ++m_at;
    }
    return m_text.mid(start, m_at - start);
  }

  bool take(char c)
  {
    skipSpace();
    if (m_at < m_text.size() && m_text.at(m_at) == QLatin1Char(c)) {
      ++m_at;
      return true;
    }
    return false;
  }

  void skipSpace()
  {
    while (m_at < m_text.size() && m_text.at(m_at).isSpace()) {
      ++m_at;
    }
  }

  QString spelledFrom(qsizetype start) const { return m_text.mid(start, m_at - start).simplified(); }

  TypePointer fail(const QString &what)
  {
    if (m_error.isEmpty()) {
      m_error = QStringLiteral("%1 at %2 of \"%3\"").arg(what).arg(m_at).arg(m_text.simplified());
    }
    return nullptr;
  }

  QString m_text;
  qsizetype m_at = 0;
  QString m_error;
};

// The text of a tag's {type}, braces balanced, from the opening brace at; the position after it.
QString braced(const QString &text, qsizetype &at)
{
  const qsizetype start = at;
  int depth = 0;
  for (; at < text.size(); ++at) {
    if (text.at(at) == u'{') {
      ++depth;
    } else if (text.at(at) == u'}' && --depth == 0) {
      ++at;
      return text.mid(start + 1, at - start - 2);
    }
  }
  return {};
}

// The comment blocks of the text ("/** ... */"), each without its leading asterisks.
QStringList docComments(const QString &text)
{
  static const QRegularExpression block(QStringLiteral(R"(/\*\*([\s\S]*?)\*/)"));
  static const QRegularExpression margin(QStringLiteral(R"((^|\n)[ \t]*\* ?)"));
  QStringList comments;
  for (auto it = block.globalMatch(text); it.hasNext();) {
    QString comment = it.next().captured(1);
    comments << comment.replace(margin, QStringLiteral("\\1"));
  }
  return comments;
}

QString describe(const QJsonValue &value)
{
  switch (value.type()) {
  case QJsonValue::String:
    return QStringLiteral("the text \"%1\"").arg(value.toString());
  case QJsonValue::Double:
    return QStringLiteral("the number %1").arg(value.toDouble());
  case QJsonValue::Bool:
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Array:
    return QStringLiteral("a list");
  case QJsonValue::Object:
    return QStringLiteral("an object");
  case QJsonValue::Null:
    return QStringLiteral("null");
  case QJsonValue::Undefined:
    break;
  }
  return QStringLiteral("nothing");
}

class Checker
{
public:
  explicit Checker(const std::map<QString, TypePointer> &types) : m_types(types) {}

  // Checks the value at path (empty: the whole value) against the type; owner is the typedef that
  // types the key, which what is told names.
  void check(const QJsonValue &value, const TypePointer &type, const QString &path, const QString &owner)
  {
    switch (type->kind) {
    case Kind::Any:
      return;
    case Kind::String:
      return expect(value.isString(), value, type, path, owner);
    case Kind::Number:
      return expect(value.isDouble(), value, type, path, owner);
    case Kind::Boolean:
      return expect(value.isBool(), value, type, path, owner);
    case Kind::Literal:
      return expect(value.isString() && value.toString() == type->text, value, type, path, owner);
    case Kind::List:
      if (!value.isArray()) {
        return expect(false, value, type, path, owner);
      }
      for (qsizetype i = 0; i < value.toArray().size(); ++i) {
        check(value.toArray().at(i), type->parts.front(), QStringLiteral("%1[%2]").arg(path).arg(i), owner);
      }
      return;
    case Kind::Named: {
      const auto found = m_types.find(type->text);
      if (found == m_types.end()) {
        m_problems << QStringLiteral("%1: %2 in state.js types it as %3, which state.js does not define")
                          .arg(where(path), owner, type->text);
        return;
      }
      return check(value, found->second, path, type->text);
    }
    case Kind::Union:
      return checkUnion(value, type, path, owner);
    case Kind::AnyObject:
    case Kind::Record:
    case Kind::Partial:
    case Kind::Intersection:
      return checkRecord(value, type, path, owner);
    }
  }

  QStringList problems() const { return m_problems; }

private:
  static QString where(const QString &path) { return path.isEmpty() ? QStringLiteral("the state") : path; }

  void expect(bool holds, const QJsonValue &value, const TypePointer &type, const QString &path,
              const QString &owner)
  {
    if (!holds) {
      m_problems << QStringLiteral("%1: %2 in state.js types it as %3, but the host published %4")
                        .arg(where(path), owner, type->spelled, describe(value));
    }
  }

  // The value fits one of the alternatives. When none fits, a union of plain values is named
  // whole; otherwise what the closest alternative found is told.
  void checkUnion(const QJsonValue &value, const TypePointer &type, const QString &path, const QString &owner)
  {
    std::vector<QStringList> found;
    for (const TypePointer &alternative : type->parts) {
      Checker checker(m_types);
      checker.check(value, alternative, path, owner);
      if (checker.m_problems.isEmpty()) {
        return;
      }
      found.push_back(checker.m_problems);
    }
    const bool plain =
        std::all_of(type->parts.begin(), type->parts.end(), [](const TypePointer &alternative) {
          return alternative->kind == Kind::Literal || alternative->kind == Kind::String ||
                 alternative->kind == Kind::Number || alternative->kind == Kind::Boolean;
        });
    if (plain) {
      return expect(false, value, type, path, owner);
    }
    m_problems << *std::min_element(
        found.begin(), found.end(),
        [](const QStringList &a, const QStringList &b) { return a.size() < b.size(); });
  }

  // Gathers the keys of a record-like type (all optional under Partial); false when the type
  // is not one. open: the type takes any further key.
  bool gather(const TypePointer &type, bool optional, std::vector<Type::Field> &fields, bool &open) const
  {
    switch (type->kind) {
    case Kind::AnyObject:
      open = true;
      return true;
    case Kind::Record:
      for (Type::Field field : type->fields) {
        field.optional = field.optional || optional;
        fields.push_back(std::move(field));
      }
      return true;
    case Kind::Partial:
      return gather(type->parts.front(), true, fields, open);
    case Kind::Intersection:
      return std::all_of(type->parts.begin(), type->parts.end(),
                         [&](const TypePointer &part) { return gather(part, optional, fields, open); });
    case Kind::Named: {
      const auto found = m_types.find(type->text);
      return found != m_types.end() && gather(found->second, optional, fields, open);
    }
    default:
      return false;
    }
  }

  void checkRecord(const QJsonValue &value, const TypePointer &type, const QString &path,
                   const QString &owner)
  {
    std::vector<Type::Field> fields;
    bool open = false;
    if (!gather(type, false, fields, open)) {
      m_problems << QStringLiteral(
                        "%1: %2 in state.js types it as %3, which is no object type state.js defines")
                        .arg(where(path), owner, type->spelled);
      return;
    }
    if (!value.isObject()) {
      return expect(false, value, type, path, owner);
    }
    const QJsonObject object = value.toObject();
    const auto child = [&path](const QString &key) { return path.isEmpty() ? key : path + u'.' + key; };
    QSet<QString> typed;
    for (const Type::Field &field : fields) {
      typed.insert(field.name);
      if (object.contains(field.name)) {
        check(object.value(field.name), field.type, child(field.name), owner);
      } else if (!field.optional) {
        m_problems << QStringLiteral("%1: typed in %2 in state.js, but the host did not publish it")
                          .arg(child(field.name), owner);
      }
    }
    if (open) {
      return;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!typed.contains(it.key())) {
        m_problems << QStringLiteral("%1: published by the host, but %2 in state.js does not type it")
                          .arg(child(it.key()), owner);
      }
    }
  }

  const std::map<QString, TypePointer> &m_types;
  QStringList m_problems;
};

QString readPageStateJs()
{
  QFile file(QStringLiteral(TOLVANE_PAGE_STATE_JS));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

PageStateTypes::PageStateTypes() : PageStateTypes(readPageStateJs())
{
  if (m_types.empty()) {
    m_errors << QStringLiteral("no type read from " TOLVANE_PAGE_STATE_JS);
  }
}

PageStateTypes::PageStateTypes(const QString &text)
{
  static const QRegularExpression tag(QStringLiteral(R"(@(typedef|property)\s*(?=\{))"));
  static const QRegularExpression name(QStringLiteral(R"(^\s*(\[\s*(\w+)[^\]]*\]|(\w+)))"));
  for (const QString &comment : docComments(text)) {
    QString typedefName;
    QString typedefType;
    std::vector<Type::Field> properties;
    for (auto it = tag.globalMatch(comment); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      qsizetype at = match.capturedEnd();
      const QString typeText = braced(comment, at);
      const QRegularExpressionMatch named = name.match(comment.mid(at));
      const QString key = named.captured(2).isEmpty() ? named.captured(3) : named.captured(2);
      if (key.isEmpty()) {
        m_errors << QStringLiteral("a @%1 {%2} without a name").arg(match.captured(1), typeText);
        continue;
      }
      if (match.captured(1) == QLatin1String("typedef")) {
        typedefName = key;
        typedefType = typeText;
        continue;
      }
      TypeReader reader(typeText);
      Type::Field field{key, !named.captured(2).isEmpty(), reader.read()};
      if (!field.type) {
        m_errors << QStringLiteral("%1.%2: %3").arg(typedefName, key, reader.error());
        continue;
      }
      properties.push_back(std::move(field));
    }
    if (typedefName.isEmpty()) {
      continue;
    }
    TypeReader reader(typedefType);
    TypePointer type = reader.read();
    if (!type) {
      m_errors << QStringLiteral("%1: %2").arg(typedefName, reader.error());
      continue;
    }
    if (type->kind == Kind::AnyObject && !properties.empty()) {
      auto record = std::make_shared<Type>();
      record->kind = Kind::Record;
      record->fields = std::move(properties);
      record->spelled = typedefName;
      type = record;
    }
    m_types[typedefName] = type;
  }
}

PageStateTypes::~PageStateTypes() = default;

QStringList PageStateTypes::mismatches(const QJsonValue &value, const QString &type) const
{
  if (m_types.find(type) == m_types.end()) {
    return {QStringLiteral("state.js defines no type %1").arg(type)};
  }
  auto named = std::make_shared<Type>();
  named->kind = Kind::Named;
  named->text = type;
  named->spelled = type;
  Checker checker(m_types);
  checker.check(value, named, QString(), type);
  return checker.problems();
}
