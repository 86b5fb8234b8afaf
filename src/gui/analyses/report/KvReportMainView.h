#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <functional>

class KvCDReport;
class KvCReportsManager;
class KvReportGeneralSubview;

// The report page: its blocks stacked from top to bottom, 10 points apart and 10 points from
// either end. Each block lays out for zoom × the page width and is shown at 1 / zoom. The page
// owns its blocks (as their widget parent, and it deletes those out of the view tree); the
// manager is not owned. Main thread only.
class KvReportMainView : public KvView {
 public:
  explicit KvReportMainView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReportMainView() override;

  const QList<KvReportGeneralSubview*>& possibleSubViews() const { return blocks_; }
  // Appends the block once, handing it the page and the manager; does not lay out.
  void addReportSubview(KvReportGeneralSubview* block);
  void removeAllReportSubviews();

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  double zoom_factor() const { return zoom_; }
  void setZoom_factor(double zoom);
  KvCReportsManager* reportsMgr() const { return reportsMgr_; }
  void setReportsMgr(KvCReportsManager* manager);
  double neededReportViewHeight() const { return neededHeight_; }
  // How many layout passes ran (tests check that an unchanged size lays out nothing).
  int layoutCount() const { return layoutCount_; }

  // The new page bottom for a proposed bottom B: the lowest row boundary of any visible block at
  // or above B and not above `limit` (block tops and bottoms count); B when none.
  double adjustPageHeightNew(double proposedBottom, double top, double limit) const;

  // Tests hand-made report dictionaries to the blocks through this source instead of a manager.
  using InfoSource = std::function<QVariantMap(KvCDReport*)>;
  const InfoSource& reportInfoDictSourceForTesting() const { return infoSource_; }
  void setReportInfoDictSourceForTesting(InfoSource source) { infoSource_ = std::move(source); }

 private:
  QList<KvReportGeneralSubview*> blocks_;
  KvCReportsManager* reportsMgr_ = nullptr;
  double zoom_ = 1.0;
  double neededHeight_ = 10.0;
  int layoutCount_ = 0;
  InfoSource infoSource_;
};
