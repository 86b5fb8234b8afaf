/*
 * Turns the theme named in the user defaults into two hash maps, one from keys to colours and one
 * from image names to replacements. loadTheme() streams the XML file into a tree of nodes owned by
 * themeArray_, while stack_ points at the groups still open; then buildDictionaries() flattens
 * that tree into the maps. Lookups call loadTheme() when their map is absent and fall back to
 * yellow or to the given name. Once loaded, a theme stays in use after the user default changes
 * until loadTheme() runs again.
 */
#include "KvXMLThemeParser.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

#include "Bundle.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

namespace {

const QString kDefaultTheme = QStringLiteral("VerdaniTheme");
// Themes nest a few levels; anything far deeper is a broken file, not a theme.
constexpr int kMaxGroupDepth = 256;

// A component as written in the file, read in single precision; missing or unreadable is 0.
double component(const QXmlStreamAttributes& attributes, const QString& name) {
  if (!attributes.hasAttribute(name)) return 0.0;
  bool ok = false;
  // toFloat() reads the C locale, so the decimal mark is a point whatever the system's language. A
  // number beyond float range, such as 1e60, sets ok to false and ends as 0 too.
  const float value = attributes.value(name).toFloat(&ok);
  return ok ? static_cast<double>(value) : 0.0;
}

}  // namespace

KvXMLThemeParser::KvXMLThemeParser() = default;
KvXMLThemeParser::~KvXMLThemeParser() = default;

const QString& KvXMLThemeParser::themeDefaultsKey() {
  static const QString key = QStringLiteral("ThemeKey");
  return key;
}

KvXMLThemeParser& KvXMLThemeParser::sharedXMLManager() {
  static KvXMLThemeParser parser;
  return parser;
}

KvColor KvXMLThemeParser::colorInCurrentThemeWithName(const QString& key) {
  if (key.isEmpty()) return KvColor::yellowColor();
  // For a theme without colours this runs on each lookup, but loadTheme() returns early while the
  // user default still names that theme, so the file is not parsed again.
  if (!themeColorsDictionary_ || themeColorsDictionary_->isEmpty()) loadTheme();
  if (!themeColorsDictionary_) return KvColor::yellowColor();
  const auto found = themeColorsDictionary_->constFind(key);
  return found == themeColorsDictionary_->constEnd() ? KvColor::yellowColor() : *found;
}

QString KvXMLThemeParser::imageStringInCurrentThemeWithName(const QString& name) {
  if (name.isEmpty()) return name;
  if (!themeImageDictionary_) loadTheme();
  if (!themeImageDictionary_ || themeImageDictionary_->isEmpty()) return name;
  // value() gives an empty string for an unknown name, so one test covers both a missing entry and
  // an entry with an empty RightImage.
  const QString replacement = themeImageDictionary_->value(name);
  return replacement.isEmpty() ? name : replacement;
}

QHash<QString, KvColor> KvXMLThemeParser::loadColorTheme() {
  loadTheme();
  return themeColorsDictionary_.value_or(QHash<QString, KvColor>());
}

void KvXMLThemeParser::loadTheme() {
  const QVariant stored =
      kvp::UserDefaults::standardUserDefaults().objectForKey(themeDefaultsKey());
  const QString themeName = stored.isValid() ? stored.toString() : kDefaultTheme;
  if (themeName.isEmpty() || themeName == currentColorTheme_) return;

  // Recorded before the parse, so a missing or unreadable file leaves both maps absent and is not
  // tried again while the user default keeps this name.
  currentColorTheme_ = themeName;
  // stack_ points into the tree that themeArray_ owns, so both are emptied together.
  themeArray_.clear();
  stack_.clear();
  const QString path =
      kvp::Bundle::pathForResource(themeName, QStringLiteral("theme"), QStringLiteral("themes"));
  if (!path.isEmpty()) parseThemeFile(path);
  buildDictionaries();
}

void KvXMLThemeParser::parseThemeFile(const QString& path) {
  QFile file;
  if (!kvp::openReadOnly(file, path)) {
    qWarning("Theme file %s cannot be read: %s", qPrintable(path), qPrintable(file.errorString()));
    return;
  }
  QXmlStreamReader reader(&file);
  reader.setNamespaceProcessing(false);
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        // Entries never go on stack_, so this counts open groups: with 256 open, the next start
        // element of either kind raises an error, which makes atEnd() true and ends the loop. The
        // limit also bounds the recursion in collectEntries().
        if (stack_.size() >= kMaxGroupDepth) {
          reader.raiseError(QStringLiteral("groups nested too deeply"));
          break;
        }
        didStartElement(reader.qualifiedName().toString(), reader.attributes());
        break;
      case QXmlStreamReader::EndElement:
        didEndElement(reader.qualifiedName().toString());
        break;
      default:
        break;
    }
  }
  if (reader.hasError()) {
    qWarning("Theme file %s is malformed at line %lld: %s", qPrintable(path),
             static_cast<long long>(reader.lineNumber()), qPrintable(reader.errorString()));
  }
  // After an error groups may still be open; no pointer to them is kept past the parse.
  stack_.clear();
}

void KvXMLThemeParser::didStartElement(const QString& elementName,
                                       const QXmlStreamAttributes& attributes) {
  auto node = std::make_unique<Node>();
  node->name = elementName;
  if (attributes.isEmpty()) {
    // Taken before the move: the node stays at its heap address when the vector owning it grows,
    // so the pointer on stack_ remains good.
    Node* group = node.get();
    if (stack_.isEmpty()) {
      themeArray_.push_back(std::move(node));
    } else {
      stack_.last()->stackArray.push_back(std::move(node));
    }
    stack_.append(group);
    return;
  }

  if (attributes.hasAttribute(QStringLiteral("Red"))) {
    node->valueType = Node::ValueType::ColorObj;
    node->color = KvColor(component(attributes, QStringLiteral("Red")),
                          component(attributes, QStringLiteral("Green")),
                          component(attributes, QStringLiteral("Blue")),
                          component(attributes, QStringLiteral("Alpha")));
  } else if (attributes.hasAttribute(QStringLiteral("RightImage"))) {
    node->valueType = Node::ValueType::RightImage;
    node->rightImage = attributes.value(QStringLiteral("RightImage")).toString();
  } else {
    node->valueType = Node::ValueType::None;
  }
  // An entry outside any group (a document element with attributes) has nowhere to go.
  if (!stack_.isEmpty()) stack_.last()->stackArray.push_back(std::move(node));
}

void KvXMLThemeParser::didEndElement(const QString& elementName) {
  if (!stack_.isEmpty() && stack_.last()->name == elementName) stack_.removeLast();
}

void KvXMLThemeParser::buildDictionaries() {
  themeColorsDictionary_.reset();
  themeImageDictionary_.reset();
  for (const auto& node : themeArray_) collectEntries(*node);
}

void KvXMLThemeParser::collectEntries(const Node& node) {
  switch (node.valueType) {
    case Node::ValueType::Group:
      for (const auto& child : node.stackArray) collectEntries(*child);
      break;
    case Node::ValueType::ColorObj:
      if (!themeColorsDictionary_) themeColorsDictionary_.emplace();
      themeColorsDictionary_->insert(node.name, node.color);
      break;
    case Node::ValueType::RightImage:
      if (!themeImageDictionary_) themeImageDictionary_.emplace();
      themeImageDictionary_->insert(node.name, node.rightImage);
      break;
    case Node::ValueType::None:
      break;
  }
}
