#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvImageView;
class KvLabel;

// One row of the business transactions list: a mark (green tick when the job is available, red
// mixed mark and red title when a basic job is missing) and the job's name. Main thread only.
class KvHBCIAvailableTransactionTypeView : public KvView {
 public:
  explicit KvHBCIAvailableTransactionTypeView(const QRectF& frame, QWidget* parent = nullptr);

  void setTransactionTypeTitle(const QString& title);
  QString transactionTypeTitle() const;
  bool transactionTypeAvailable() const { return available_; }
  void setTransactionTypeAvailable(bool available);
  const QString& segmentIdentifier() const { return segmentIdentifier_; }
  void setSegmentIdentifier(const QString& identifier) { segmentIdentifier_ = identifier; }
  KvLabel* transactionTypeLabel() const;

  QSizeF neededSizeForWidth(double width) const;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  QPointer<KvLabel> label_;
  QPointer<KvImageView> imageView_;
  bool available_ = false;
  bool markSet_ = false;
  QString segmentIdentifier_;
};
