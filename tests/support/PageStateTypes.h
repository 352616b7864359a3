#pragma once

// The workspace page's own description of the state map it reads (web/workspace/src/state.js:
// JSDoc types, one for the map and one for each kind of object in it), and the check of a state
// the program published against it. Every key published, at any depth (objects, and objects in
// lists), must be typed there; every key typed there, but those marked optional ("[name]" or
// "name?:"), must be published; and each value must be of its type.
//
// The types read are the ones state.js uses: string, number, boolean, *, 'literal' texts, Object
// with @property lines, {key: type, ...} records, T[] lists, A|B unions, A&B intersections,
// Partial<T> and the names of other typedefs.

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class PageStateTypes
{
public:
  // Reads the page's state.js of this source tree.
  PageStateTypes();
  // Reads the types from the text of a state.js.
  explicit PageStateTypes(const QString &text);
  ~PageStateTypes();

  // What could not be read in the text; empty when every type was read.
  QStringList errors() const { return m_errors; }
  // How the value differs from the named type: one line for each difference, naming the key by
  // its path from the value ("audio.recipients[0].state") and the type that should hold it;
  // empty when the value is of the type.
  QStringList mismatches(const QJsonValue &value, const QString &type) const;

  struct Type;

private:
  std::map<QString, std::shared_ptr<const Type>> m_types;
  QStringList m_errors;
};
