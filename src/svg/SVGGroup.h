#pragma once

#include "SVGStandardElement.h"

#include <QtCore/QHash>

#include <memory>
#include <vector>

class SVGSolidColor;

// A "g" element: its children in document order (owned) and the paint definitions filed in it
// by name. Draws its children; its own style, opacity and transform reach them through their
// parent links. A copy has its own children and solid colours and shares the gradients.
class SVGGroup : public SVGStandardElement {
 public:
  SVGGroup() = default;
  ~SVGGroup() override;

  // Appends `element` and becomes its parent; null is ignored. Returns the element (not owned).
  SVGStandardElement* addSVGElement(std::unique_ptr<SVGStandardElement> element);
  // Files a gradient or solid colour with a non-empty name under that name (a later one of the
  // same name replaces it); anything else is refused with false.
  bool addDefSVGElement(const std::shared_ptr<SVGDefinition>& definition);
  const SVGDefinition* defObjectForKey(const QString& name) const override;

  void drawInCGContext(QPainter& context) const override;
  std::unique_ptr<SVGStandardElement> copyWithZone() const override;

  // The solid colour "main_color" ("border_color") defined here, else in the first child group
  // that has one, depth first; null.
  std::shared_ptr<SVGSolidColor> findMainColor() const;
  std::shared_ptr<SVGSolidColor> findBorderColor() const;

  const std::vector<std::unique_ptr<SVGStandardElement>>& groupObjects() const {
    return groupObjects_;
  }
  const QHash<QString, std::shared_ptr<SVGDefinition>>& defsDict() const { return defsDict_; }
  QString title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  QString desc() const { return desc_; }
  void setDesc(const QString& desc) { desc_ = desc; }

 protected:
  // Copies the group fields of `other` into this new group: children and definitions.
  void copyGroupContentFrom(const SVGGroup& other);
  SVGGroup(const SVGGroup& other);

 private:
  std::shared_ptr<SVGSolidColor> findSolidColor(const QString& name) const;

  std::vector<std::unique_ptr<SVGStandardElement>> groupObjects_;
  QString title_;
  QString desc_;
  QHash<QString, std::shared_ptr<SVGDefinition>> defsDict_;
};
