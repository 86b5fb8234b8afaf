#pragma once

#include "KvLayer.h"

class KvOrganizerGuiCtrl;

// The root layer of the organizer view (geometry flipped: y grows downwards). A layout request
// of the tree becomes an animated layout pass of its controller (not owned; may be null, then
// requests are ignored).
class KvOrganizerMainLayer : public KvLayer {
 public:
  explicit KvOrganizerMainLayer(KvOrganizerGuiCtrl* guiCtrl = nullptr);

  KvOrganizerGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvOrganizerGuiCtrl* guiCtrl) { guiCtrl_ = guiCtrl; }

  void layoutSublayers() override;

 private:
  KvOrganizerGuiCtrl* guiCtrl_;
};
