// The check of a published state against the page's own types: it must find a key that differs
// at any depth, or it would pass whatever the host publishes.
#include "support/PageStateTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A small description in the page's way: a list of objects, a record within the map, a union of
// words, an optional key, an intersection, a partial type and a value of any kind.
const QString kTypes = QStringLiteral(R"(
/**
 * The map.
 * @typedef {Object} State
 * @property {Item[]} items the items,
 *   one each
 * @property {{on: boolean, level: number}} meter
 * @property {'idle'|'busy'} status
 * @property {string} [note]
 * @property {Tagged} tagged
 * @property {Partial<Item> & {index: number}} cell
 * @property {*} anything
 */

/**
 * @typedef {Object} Item
 * @property {string} id
 * @property {string[]} aliases
 */

/**
 * @typedef {Item & {
 *   tag: string,
 * }} Tagged
 */
)");

QJsonObject validState()
{
  return QJsonDocument::fromJson(R"({"items": [{"id": "a", "aliases": []}, {"id": "b", "aliases": ["c"]}],
                                     "meter": {"on": true, "level": 0.5}, "status": "idle",
                                     "tagged": {"id": "t", "aliases": [], "tag": "x"},
                                     "cell": {"index": 3}, "anything": null})")
      .object();
}

// Changes the object at the path of keys (a number picks a list's entry).
void edit(QJsonObject &state, const QStringList &path, const std::function<void(QJsonObject &)> &change)
{
  if (path.isEmpty()) {
    change(state);
    return;
  }
  const QString key = path.first();
  if (state.value(key).isArray()) {
    QJsonArray list = state.value(key).toArray();
    QJsonObject entry = list.at(path.at(1).toInt()).toObject();
    edit(entry, path.mid(2), change);
    list[path.at(1).toInt()] = entry;
    state[key] = list;
    return;
  }
  QJsonObject inner = state.value(key).toObject();
  edit(inner, path.mid(1), change);
  state[key] = inner;
}

TEST(PageStateTypesTest, AStateOfTheTypesPassesWithOrWithoutItsOptionalKeys)
{
  const PageStateTypes types(kTypes);
  EXPECT_TRUE(types.errors().isEmpty()) << types.errors().join('\n').toStdString();
  QJsonObject state = validState();
  EXPECT_EQ(types.mismatches(state, QStringLiteral("State")), QStringList());
  state.insert(QStringLiteral("note"), QStringLiteral("kept"));
  state.insert(QStringLiteral("status"), QStringLiteral("busy"));
  state.insert(QStringLiteral("anything"), QJsonArray{1, "two"});
  EXPECT_EQ(types.mismatches(state, QStringLiteral("State")), QStringList());
}

TEST(PageStateTypesTest, EveryDifferenceIsNamedByItsPathAndTheTypeThatShouldHoldIt)
{
  const PageStateTypes types(kTypes);
  const auto set = [](const char *key, QJsonValue value) {
    return [key, value](QJsonObject &object) { object.insert(QLatin1String(key), value); };
  };
  const auto drop = [](const char *key) {
    return [key](QJsonObject &object) { object.remove(QLatin1String(key)); };
  };
  const struct
  {
    const char *what;
    QStringList path;
    std::function<void(QJsonObject &)> change;
    const char *expected;
  } cases[] = {
      {"an untyped key at the top",
       {},
       set("extra", 1),
       "extra: published by the host, but State in state.js does not type it"},
      {"a typed key missing at the top",
       {},
       drop("tagged"),
       "tagged: typed in State in state.js, but the host did not publish it"},
      {"an untyped key in an object of a list",
       {"items", "1"},
       set("extra", true),
       "items[1].extra: published by the host, but Item in state.js does not type it"},
      {"a typed key missing in an object of a list",
       {"items", "0"},
       drop("aliases"),
       "items[0].aliases: typed in Item in state.js, but the host did not publish it"},
      {"an untyped key in a record",
       {"meter"},
       set("peak", 1.0),
       "meter.peak: published by the host, but State in state.js does not type it"},
      {"a typed key missing in a record",
       {"meter"},
       drop("level"),
       "meter.level: typed in State in state.js, but the host did not publish it"},
      {"a value of another kind",
       {"meter"},
       set("level", QStringLiteral("loud")),
       "meter.level: State in state.js types it as number, but the host published the text \"loud\""},
      {"an entry of a list of another kind",
       {"items", "1"},
       set("aliases", QJsonArray{7}),
       "items[1].aliases[0]: Item in state.js types it as string, but the host published the number 7"},
      {"a word outside its union",
       {},
       set("status", QStringLiteral("gone")),
       "status: State in state.js types it as 'idle'|'busy', but the host published the text \"gone\""},
      {"a list where an object is typed",
       {},
       set("meter", QJsonArray{}),
       "meter: State in state.js types it as {on: boolean, level: number}, but the host published a list"},
      {"an untyped key beside an intersection's",
       {"tagged"},
       set("colour", QStringLiteral("red")),
       "tagged.colour: published by the host, but Tagged in state.js does not type it"},
      {"a key of an intersection's second part missing",
       {"tagged"},
       drop("tag"),
       "tagged.tag: typed in Tagged in state.js, but the host did not publish it"},
      {"a key of an intersection's named part missing",
       {"tagged"},
       drop("id"),
       "tagged.id: typed in Tagged in state.js, but the host did not publish it"},
      {"a key beside a partial type's",
       {"cell"},
       set("extra", 0),
       "cell.extra: published by the host, but State in state.js does not type it"},
      {"the key a partial type is joined with missing",
       {"cell"},
       drop("index"),
       "cell.index: typed in State in state.js, but the host did not publish it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    QJsonObject state = validState();
    edit(state, c.path, c.change);
    EXPECT_EQ(types.mismatches(state, QStringLiteral("State")), QStringList{QString::fromUtf8(c.expected)});
  }
}

TEST(PageStateTypesTest, WhatCannotBeReadOrIsNotDefinedIsSaid)
{
  const PageStateTypes broken(QStringLiteral("/**\n * @typedef {Object} State\n * @property {Item<} item\n"
                                             " * @property {Missing} other\n */"));
  ASSERT_EQ(broken.errors().size(), 1);
  EXPECT_TRUE(broken.errors().first().startsWith("State.item: ")) << broken.errors().first().toStdString();
  EXPECT_EQ(broken.mismatches(QJsonObject{{"other", 1}}, QStringLiteral("State")),
            QStringList{"other: State in state.js types it as Missing, which state.js does not define"});
  EXPECT_EQ(broken.mismatches(QJsonObject{}, QStringLiteral("Elsewhere")),
            QStringList{"state.js defines no type Elsewhere"});
}

} // namespace
