/*
 * Keeps a tree of elements together with the paint definitions filed at each level. Name lookup
 * for painting climbs from a group through its parents, while the search for the two recolourable
 * solid colours runs the other way, down into child groups. Both depend on the parent link that is
 * set when a child is added. Copying rebuilds the children through that same path, so the new tree
 * refers to its own groups and not to the source's.
 */
#include "SVGGroup.h"

#include "SVGLinearGradient.h"
#include "SVGRadialGradient.h"
#include "SVGSolidColor.h"

SVGGroup::~SVGGroup() = default;

// Copies the base part only: the children are held by unique_ptr and need cloning, which
// copyGroupContentFrom does afterwards.
SVGGroup::SVGGroup(const SVGGroup& other) : SVGStandardElement(other) {}

SVGStandardElement* SVGGroup::addSVGElement(std::unique_ptr<SVGStandardElement> element) {
  if (!element) return nullptr;
  if (groupObjects_.empty()) groupObjects_.reserve(2);
  element->setSuperGroup(this);
  groupObjects_.push_back(std::move(element));
  return groupObjects_.back().get();
}

bool SVGGroup::addDefSVGElement(const std::shared_ptr<SVGDefinition>& definition) {
  QString name;
  if (const auto* linear = dynamic_cast<const SVGLinearGradient*>(definition.get()))
    name = linear->name();
  else if (const auto* radial = dynamic_cast<const SVGRadialGradient*>(definition.get()))
    name = radial->name();
  else if (const auto* solid = dynamic_cast<const SVGSolidColor*>(definition.get()))
    name = solid->name();
  else
    return false;
  if (name.isEmpty()) return false;
  defsDict_.insert(name, definition);
  return true;
}

const SVGDefinition* SVGGroup::defObjectForKey(const QString& name) const {
  const auto it = defsDict_.constFind(name);
  if (it != defsDict_.constEnd()) return it->get();
  // The nearest definition wins: a name filed here hides the same name in an outer group. Null
  // once the outermost group has been asked.
  return superGroup() ? superGroup()->defObjectForKey(name) : nullptr;
}

void SVGGroup::drawInCGContext(QPainter& context) const {
  for (const auto& child : groupObjects_) child->drawInCGContext(context);
}

void SVGGroup::copyGroupContentFrom(const SVGGroup& other) {
  title_ = other.title_;
  desc_ = other.desc_;
  // addSVGElement points each clone at this group; without that, its lookups would not reach the
  // definitions copied below.
  for (const auto& child : other.groupObjects_) addSVGElement(child->copyWithZone());
  for (auto it = other.defsDict_.constBegin(); it != other.defsDict_.constEnd(); ++it) {
    if (const auto* solid = dynamic_cast<const SVGSolidColor*>(it->get())) {
      // Setting a colour changes this object in place, so sharing it would recolour the source
      // document too.
      defsDict_.insert(it.key(), std::make_shared<SVGSolidColor>(*solid));
    } else {
      defsDict_.insert(it.key(), *it);  // gradients do not change after reading
    }
  }
}

std::unique_ptr<SVGStandardElement> SVGGroup::copyWithZone() const {
  std::unique_ptr<SVGGroup> copy(new SVGGroup(*this));
  copy->copyGroupContentFrom(*this);
  return copy;
}

std::shared_ptr<SVGSolidColor> SVGGroup::findSolidColor(const QString& name) const {
  const auto it = defsDict_.constFind(name);
  if (it != defsDict_.constEnd()) {
    // A gradient filed under the wanted name does not end the search; it goes on into the child
    // groups.
    if (auto solid = std::dynamic_pointer_cast<SVGSolidColor>(*it)) return solid;
  }
  for (const auto& child : groupObjects_) {
    if (const auto* group = dynamic_cast<const SVGGroup*>(child.get())) {
      if (auto found = group->findSolidColor(name)) return found;
    }
  }
  return nullptr;
}

std::shared_ptr<SVGSolidColor> SVGGroup::findMainColor() const {
  return findSolidColor(QStringLiteral("main_color"));
}

std::shared_ptr<SVGSolidColor> SVGGroup::findBorderColor() const {
  return findSolidColor(QStringLiteral("border_color"));
}
