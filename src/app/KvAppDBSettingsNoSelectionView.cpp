#include "KvAppDBSettingsNoSelectionView.h"

#include "KvDatabaseSettingsNoSelectionCtrl.h"

KvAppDBSettingsNoSelectionView::KvAppDBSettingsNoSelectionView(const QRectF& frame)
    : KvView(frame), ctrl_(std::make_unique<KvDatabaseSettingsNoSelectionCtrl>()) {
  KvView* content = ctrl_->contentView();
  content->setParent(this);
  content->setFrame(bounds());
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->show();
}

// The controller deletes its view while this view is still whole.
KvAppDBSettingsNoSelectionView::~KvAppDBSettingsNoSelectionView() { ctrl_.reset(); }
