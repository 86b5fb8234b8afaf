#pragma once

#include "KvLayer.h"

// The drop indicator of an organizer drag: an insertion line ending in a small circle where the
// dragged row will land, or (showOverFolder) a rounded highlight over the folder it will go
// into, in the theme's drag-and-drop colour. Created once per organizer and then only shown,
// moved and hidden. Main thread only.
class KvOrganizerDraggingLayer : public KvLayer {
 public:
  KvOrganizerDraggingLayer();

  bool showOverFolder() const { return showOverFolder_; }
  void setShowOverFolder(bool showOverFolder);
  void drawInContext(QPainter& painter) override;

  // Inset and corner radius of the folder highlight for a row size.
  static double folderInsetForCellMode(qint64 cellMode);
  static double folderRadiusForCellMode(qint64 cellMode);

 private:
  bool showOverFolder_ = false;
};
