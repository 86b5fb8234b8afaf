#pragma once

#include "KvView.h"

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>

class KvCDReport;
class KvCReportsManager;
class KvReportMainView;
struct KvReportTextStyle;

// The base of every block of a report page. A block lays itself out for a width of zoom × the
// page width (its report bounds) and is shown at 1 / zoom in its frame: the view has no bounds of
// its own, so the block keeps the laid-out size and its paint event scales by 1 / zoom. The page
// and the manager are not owned; the page sets and clears both.
class KvReportGeneralSubview : public KvView {
 public:
  KvReportGeneralSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportGeneralSubview() override;

  // Fetches the block's data and does the width-independent work. The base does nothing.
  virtual void updateViewData() {}
  // The height the block needs laid out for `width`; refills the row boundaries. The base: 10.
  virtual double neededReportViewHeightForWidth(double width);

  // The text laid out in lines within the width rounded down; both sides rounded up.
  static QSizeF neededStringSizeForWidth(double width, const QString& text,
                                         const KvReportTextStyle& style);

  // The new page bottom for a proposed bottom B, in the page's coordinates (y downward): the
  // lowest row boundary of the block at or above B and not above `limit`; B without one.
  double adjustPageHeightNew(double proposedBottom, double top, double limit) const;
  // The row boundaries in the page's coordinates: the block's top and bottom and each recorded
  // boundary scaled into the frame.
  QList<double> pageBoundaries() const;

  bool visible_in_report() const { return visible_; }
  void setVisible_in_report(bool visible) { visible_ = visible; }
  KvReportMainView* report_main_view() const { return page_; }
  void setReport_main_view(KvReportMainView* page) { page_ = page; }
  KvCReportsManager* reportsMgr() const { return reportsMgr_; }
  void setReportsMgr(KvCReportsManager* manager) { reportsMgr_ = manager; }
  KvCDReport* report() const { return report_; }
  const std::optional<QList<float>>& breakLinePositions() const { return breakLinePositions_; }

  // The size the block was laid out at (zoom × page width, measured height); set by the page.
  QRectF reportBounds() const { return reportBounds_; }
  void setReportBounds(const QRectF& bounds) { reportBounds_ = bounds; }
  // Draws the block's content in its report bounds (what the paint event does after scaling).
  void drawReport(QPainter& painter, const QRectF& dirty) { drawRect(painter, dirty); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Whether a data source exists (the manager, or the page's stand-in source in tests).
  bool hasReportData() const;
  QVariantMap reportInfoDict() const;
  // A view setting of the report ("marked_time_objects", …); none when absent.
  QVariant viewSetting(const QString& key) const;
  void resetBreakLinePositions();
  void appendBreakLinePosition(float position) { breakLinePositions_->append(position); }
  // The list blocks' rule: more than one boundary loses the last (the one below the last row).
  void dropLastBreakLinePosition();

  KvCDReport* report_ = nullptr;

 private:
  KvReportMainView* page_ = nullptr;  // set and cleared by the page
  KvCReportsManager* reportsMgr_ = nullptr;
  bool visible_ = true;
  std::optional<QList<float>> breakLinePositions_;
  QRectF reportBounds_;
};
