#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

// One element of the small tree the SEPA document reader builds: its name as written (no
// namespace processing), its attributes, its character data and its children in document
// order. The tree is owned by its root through the child lists; `parent` does not own.
// Searching and freeing walk the tree without recursion, so nesting depth from outside cannot
// exhaust the stack. Not copyable; not thread-safe.
class XmlElement {
 public:
  XmlElement() = default;
  ~XmlElement();
  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;

  const QString& elementName() const { return elementName_; }
  void setElementName(const QString& name) { elementName_ = name; }
  // Null until character data was met.
  const QString& elementContent() const { return elementContent_; }
  void setElementContent(const QString& content) { elementContent_ = content; }
  void appendContent(QStringView content);
  XmlElement* parent() const { return parent_; }
  const std::optional<QMap<QString, QString>>& attributes() const { return attributes_; }
  void setAttributes(const std::optional<QMap<QString, QString>>& attributes) {
    attributes_ = attributes;
  }
  const std::vector<std::unique_ptr<XmlElement>>& children() const { return children_; }

  // Appends `child` (taking ownership) and makes this element its parent; answers the child.
  XmlElement* addChild(std::unique_ptr<XmlElement> child);

  // This element when it bears `name`, else its first direct child of that name, else the
  // first answer of asking each child in order the same question; null when none.
  const XmlElement* findElementWithTag(const QString& name) const;
  // The first name of the "/"-separated path by `findElementWithTag`, then for each further
  // non-empty name the current element when it bears it, else its first direct child of that
  // name; null when a step finds none.
  const XmlElement* findElementAtPath(const QString& path) const;
  // The direct children of that name, in document order.
  std::vector<const XmlElement*> childrenWithTag(const QString& name) const;

 private:
  const XmlElement* firstChildWithTag(const QString& name) const;

  QString elementName_;
  std::vector<std::unique_ptr<XmlElement>> children_;
  QString elementContent_;
  XmlElement* parent_ = nullptr;
  std::optional<QMap<QString, QString>> attributes_;
};
