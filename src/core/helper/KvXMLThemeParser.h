#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>
#include <optional>

#include "KvColor.h"

class QXmlStreamAttributes;

// Reads the current theme: the resource "themes/<ThemeKey>.theme", an XML file whose elements
// without attributes are groups and whose elements with attributes are entries. An entry with
// the attribute "Red" is a colour (element name = theme key; "Red", "Green", "Blue", "Alpha" in
// 0..1, single precision, a missing one reads 0); an entry with "RightImage" but no "Red"
// replaces the image of its element name. The nesting of groups has no meaning for lookups:
// all entries land in one colour map and one image map, a later entry replacing an earlier one.
//
// The XML reader expands no external entities and does not process namespaces. A malformed
// file stops the reading; what was read up to there is used.
//
// Main thread only: the maps are read and replaced without locks.
class KvXMLThemeParser {
 public:
  KvXMLThemeParser();
  ~KvXMLThemeParser();
  KvXMLThemeParser(const KvXMLThemeParser&) = delete;
  KvXMLThemeParser& operator=(const KvXMLThemeParser&) = delete;

  // The user default naming the theme: "ThemeKey".
  static const QString& themeDefaultsKey();

  // The one parser of the process, made on first use.
  static KvXMLThemeParser& sharedXMLManager();

  // The colour of `key`; yellow for an empty key or one the theme does not define. Loads the
  // theme first when no colour is loaded.
  KvColor colorInCurrentThemeWithName(const QString& key);
  // The image name the theme puts in place of `name`, or `name` itself.
  QString imageStringInCurrentThemeWithName(const QString& name);
  // The colour map after loading the current theme.
  QHash<QString, KvColor> loadColorTheme();
  // Loads the theme named by the user default "ThemeKey" ("VerdaniTheme" when missing) unless
  // it is the theme loaded last. An empty name loads nothing.
  void loadTheme();

  // The name of the theme loaded last.
  QString currentColorTheme() const { return currentColorTheme_; }

 private:
  // The parse tree: a group holds its children in document order; an entry holds its value.
  struct Node {
    enum class ValueType { Group, ColorObj, RightImage, None };
    QString name;
    ValueType valueType = ValueType::Group;
    KvColor color;
    QString rightImage;
    std::vector<std::unique_ptr<Node>> stackArray;
  };

  void parseThemeFile(const QString& path);
  void didStartElement(const QString& elementName, const QXmlStreamAttributes& attributes);
  void didEndElement(const QString& elementName);
  void buildDictionaries();
  void collectEntries(const Node& node);

  std::vector<std::unique_ptr<Node>> themeArray_;
  QList<Node*> stack_;  // non-owning: groups inside themeArray_, innermost last
  std::optional<QHash<QString, KvColor>> themeColorsDictionary_;
  std::optional<QHash<QString, QString>> themeImageDictionary_;
  QString currentColorTheme_;
};
