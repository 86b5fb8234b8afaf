/*
 * Keeps a row's selection flag and element, running the matching virtual hook once the new value
 * is stored, and loads deferred content before the row is drawn.
 */
#include "KvOrganizerStdElementLayer.h"

#include "ManagedObject.h"

KvOrganizerStdElementLayer::KvOrganizerStdElementLayer() = default;

KvOrganizerStdElementLayer::~KvOrganizerStdElementLayer() = default;

void KvOrganizerStdElementLayer::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  updateColors();
}

void KvOrganizerStdElementLayer::setRepresentedElement(kvp::ManagedObject* element) {
  representedElement_ = element;
  updateFromRepresentedElement();
}

bool KvOrganizerStdElementLayer::representedElementIsLive() const {
  return representedElement_ && !representedElement_->isDeleted() &&
         representedElement_->managedObjectContext();
}

void KvOrganizerStdElementLayer::loadContentIfNeeded() const {
  if (!contentPending_) return;
  // Rows are never made const: they live in the section's tree, shared.
  auto* self = const_cast<KvOrganizerStdElementLayer*>(this);
  // Cleared before loading, so a getter reached from loadContent that calls loadContentIfNeeded
  // again returns at once instead of recursing.
  self->contentPending_ = false;
  self->loadContent();
}

void KvOrganizerStdElementLayer::drawInContext(QPainter& painter) {
  loadContentIfNeeded();
  KvLayer::drawInContext(painter);
}
