#pragma once

#include "KvPreferencePane.h"
#include "KvViewDelegateProtocol.h"

class KvGeneralPrefPaneView;
class KvScrollView;

// The pane of the database's general settings (main currency and recurring entries): a scroll
// view holding the settings view. Main thread only.
class KvGeneralPrefPane : public KvPreferencePane, public KvViewDelegateProtocol {
 public:
  KvGeneralPrefPane();
  ~KvGeneralPrefPane() override;

  Kind kind() const override { return Kind::General; }
  std::shared_ptr<SVGData> svgIcon() override;
  void loadGuiElements() override;
  void unloadGuiElements() override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  KvGeneralPrefPaneView* generalPrefView() const;

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void relayout();
};
