#pragma once

#include "KvLayer.h"

#include <cstdint>

namespace kvp {
class ManagedObject;
}

// The base of every organizer row: the element the row shows (found and reused by identity),
// the indentation of its content and whether it is drawn selected. The element is an object of
// the database's object graph; it stays valid while its context lives, and a row never reads a
// deleted element (see `representedElementIsLive`). Main thread only.
class KvOrganizerStdElementLayer : public KvLayer {
 public:
  KvOrganizerStdElementLayer();
  ~KvOrganizerStdElementLayer() override;

  // Sets the colours of texts and icons for the current selection state; nothing in the base.
  virtual void updateColors() {}
  bool selected() const { return selected_; }
  // Stores the flag and runs updateColors, only when it changes.
  virtual void setSelected(bool selected);

  kvp::ManagedObject* representedElement() const { return representedElement_; }
  // Replaces the element, then runs updateFromRepresentedElement (also for the same element).
  void setRepresentedElement(kvp::ManagedObject* element);
  // Reads the element again and redraws; nothing in the base.
  virtual void updateFromRepresentedElement() {}
  // Whether the element exists and is neither deleted nor out of its context.
  bool representedElementIsLive() const;

  // The row size of the section (1 large, 2 medium, 3 small); nothing in the base.
  virtual void setCellMode(uint32_t) {}
  // Leaves the manager the row is registered with, then its superlayer.
  virtual void removeFromSuperlayerAndManager() { removeFromSuperlayer(); }

  double depth() const { return depth_; }
  void setDepth(double depth) { depth_ = depth; }

 private:
  kvp::ManagedObject* representedElement_ = nullptr;  // owned by its context
  double depth_ = 0;
  bool selected_ = false;
};
