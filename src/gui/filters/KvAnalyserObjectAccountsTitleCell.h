#pragma once

#include "KvView.h"

class KvCheckbox;
class KvLabel;

// The section title row of the filter popovers' tables: the title left, the section's
// all-checkbox right and a 1-pt line under both. Resizes with the table's width; the popover
// sets the checkbox's action, visibility and state for each row.
class KvAnalyserObjectAccountsTitleCell : public KvView {
 public:
  explicit KvAnalyserObjectAccountsTitleCell(const QRectF& frame = QRectF(0, 0, 300, 22),
                                             QWidget* parent = nullptr);

  QString title() const;
  void setTitle(const QString& title);
  KvCheckbox* allCheckbox() const { return allCheckbox_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvView* lineView() const { return lineView_; }
  // The checkbox's needed width rounded up to a whole point, fixed when the cell is built.
  double checkboxWidth() const { return checkboxWidth_; }

  void layoutSubviews() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  KvLabel* titleLabel_;
  KvCheckbox* allCheckbox_;
  KvView* lineView_;
  double checkboxWidth_ = 0;
};
