#pragma once

#include "KvLayer.h"

#include <QtCore/QObject>

// The highlight behind a selected organizer row: a gradient from the selection colour at the
// upper edge to the selection shadow colour at the lower edge, with a darker line along each
// edge. Redraws on a theme change. Main thread only.
class KvOrganizerSelectionLayer : public KvLayer {
 public:
  KvOrganizerSelectionLayer();
  ~KvOrganizerSelectionLayer() override;

  void reloadTheme();
  void drawInContext(QPainter& painter) override;

 private:
  QObject observerContext_;
};
