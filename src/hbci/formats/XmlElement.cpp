#include "XmlElement.h"

#include <QtCore/QStringList>

XmlElement::~XmlElement() {
  // Frees the subtree breadth-first from a work list instead of by recursive destructors.
  std::vector<std::unique_ptr<XmlElement>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<XmlElement> element = std::move(pending.back());
    pending.pop_back();
    for (auto& child : element->children_) pending.push_back(std::move(child));
    element->children_.clear();
  }
}

void XmlElement::appendContent(QStringView content) {
  if (elementContent_.isNull())
    elementContent_ = content.toString();
  else
    elementContent_.append(content);
}

XmlElement* XmlElement::addChild(std::unique_ptr<XmlElement> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return children_.back().get();
}

const XmlElement* XmlElement::firstChildWithTag(const QString& name) const {
  for (const auto& child : children_)
    if (child->elementName_ == name) return child.get();
  return nullptr;
}

const XmlElement* XmlElement::findElementWithTag(const QString& name) const {
  if (elementName_ == name) return this;
  if (const XmlElement* direct = firstChildWithTag(name)) return direct;
  // The recursive question asked of each child in order, kept on an explicit stack: a child
  // itself was already compared as a direct child, so each visit looks at the child's direct
  // children first and then descends into them.
  struct Frame {
    const XmlElement* element;
    size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.element->children_.size()) {
      stack.pop_back();
      continue;
    }
    const XmlElement* child = frame.element->children_[frame.next++].get();
    if (const XmlElement* direct = child->firstChildWithTag(name)) return direct;
    stack.push_back({child, 0});
  }
  return nullptr;
}

const XmlElement* XmlElement::findElementAtPath(const QString& path) const {
  const QStringList names = path.split(QLatin1Char('/'));
  const XmlElement* current = findElementWithTag(names.first());
  for (qsizetype i = 1; current && i < names.size(); ++i) {
    const QString& name = names.at(i);
    if (name.isEmpty() || current->elementName_ == name) continue;
    current = current->firstChildWithTag(name);
  }
  return current;
}

std::vector<const XmlElement*> XmlElement::childrenWithTag(const QString& name) const {
  std::vector<const XmlElement*> result;
  for (const auto& child : children_)
    if (child->elementName_ == name) result.push_back(child.get());
  return result;
}
