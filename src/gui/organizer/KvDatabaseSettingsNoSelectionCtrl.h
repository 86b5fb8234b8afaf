#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include "KvViewDelegateProtocol.h"

class KvImageView;
class KvLabel;
class KvView;

// The database-settings section's pane while no settings pane is chosen: a picture and a hint,
// laid out like the finances placeholder whenever the view's frame changes. The view keeps a
// clear background until the first theme change, then takes the organizer's background. Main
// thread only.
class KvDatabaseSettingsNoSelectionCtrl : public KvViewDelegateProtocol {
 public:
  KvDatabaseSettingsNoSelectionCtrl();
  ~KvDatabaseSettingsNoSelectionCtrl() override;
  KvDatabaseSettingsNoSelectionCtrl(const KvDatabaseSettingsNoSelectionCtrl&) = delete;
  KvDatabaseSettingsNoSelectionCtrl& operator=(const KvDatabaseSettingsNoSelectionCtrl&) = delete;

  KvView* contentView() const;
  KvImageView* imageView() const { return imageView_; }
  KvLabel* hintLabel() const { return hintLabel_; }

  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;
  void colorThemeDidChange();

 private:
  QPointer<KvView> contentView_;
  KvImageView* upperShadow_;
  KvImageView* lowerShadow_;
  KvImageView* imageView_;
  KvLabel* hintLabel_;
  QObject observerContext_;
};
