#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <vector>

#include "KvView.h"

class KvLabel;
class QWidget;

// A titled section of setting rows: a small title above a lightly tinted box with rounded
// corners, in which description labels (at x 20, one extra row distance above them) and controls
// (indented to x 40) stand one under the other in the order added. It lays its rows out on every
// size change (only then) and tells its pane how tall it needs to be for a width; the measuring
// widths (width − 8 × distance for labels, − 12 × distance for check boxes) are narrower than the
// layout widths (− 40 and − 60), so the needed height leaves room for a line more.
//
// The rows are children of the box; the lists hold them without owning. Main thread only.
class KvAppSettingsSectionView : public KvView {
 public:
  explicit KvAppSettingsSectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAppSettingsSectionView() override;

  QString sectionTitle() const;
  void setSectionTitle(const QString& title);
  // The vertical distance between rows; 8 at first.
  double controlDistance() const { return controlDistance_; }
  void setControlDistance(double distance) { controlDistance_ = distance; }

  // Adds a row: a description (a label; alone it is a heading), a control (alone it is indented
  // under the heading before it) or both, the description first. Neither: nothing. The views
  // become children of the box and get provisional frames below the rows before them.
  void addViewWithDescriptionView(QWidget* control, QWidget* description);

  std::optional<double> neededHeightForWidth(double width) const override;
  std::optional<double> neededHeight() const override;
  void layoutSubviews() override;

  KvLabel* sectionTitleLabel() const { return sectionTitleLabel_; }
  KvView* innerContentView() const { return innerContentView_; }
  const std::vector<QPointer<QWidget>>& allViews() const { return allViewsArray_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void loadGuiElements();

  KvLabel* sectionTitleLabel_ = nullptr;  // child
  KvView* innerContentView_ = nullptr;    // child
  std::vector<QPointer<QWidget>> labelViewsArray_;
  std::vector<QPointer<QWidget>> controlViewsArray_;
  std::vector<QPointer<QWidget>> allViewsArray_;
  double controlDistance_ = 8;
  double innerViewHeight_ = 0;
};
