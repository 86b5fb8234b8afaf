#pragma once

#include "KvLayer.h"

#include <cstdint>

class QPainter;

namespace kvp {
class ManagedObject;
}

// The base of every organizer row: the element the row shows (found and reused by identity),
// the indentation of its content and whether it is drawn selected. The element is an object of
// the database's object graph; it stays valid while its context lives, and a row never reads a
// deleted element (see `representedElementIsLive`).
//
// A row may start bare and load its content (read its element, dress and lay out its parts) when
// first drawn or when first asked for a part: a rebuild of many rows then only places them, and
// rows never shown never read their element. Until it loads, refreshes, colours and layouts of
// such a row have nothing to do. Main thread only.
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

  // Whether the row has yet to load its content.
  bool contentPending() const { return contentPending_; }
  // Loads the content now when it is pending: a part, a size or a hit zone is asked for. Const
  // as the row then shows what it would have shown all along.
  void loadContentIfNeeded() const;
  // Loads a pending content before drawing.
  void drawInContext(QPainter& painter) override;

 protected:
  // For rows that load on demand, in their constructor.
  void deferContent() { contentPending_ = true; }
  // The first full refresh of a row that started bare; nothing in the base.
  virtual void loadContent() {}

 private:
  kvp::ManagedObject* representedElement_ = nullptr;  // owned by its context
  double depth_ = 0;
  bool selected_ = false;
  bool contentPending_ = false;
};
