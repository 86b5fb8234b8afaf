#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvLabel;

// The header row of a group of the periods list: the group's title on white between two
// hairlines. Main thread only.
class KvReconcileObjectHeaderCellView : public KvView {
 public:
  explicit KvReconcileObjectHeaderCellView(const QRectF& frame = QRectF(),
                                           QWidget* parent = nullptr);
  ~KvReconcileObjectHeaderCellView() override;

  QString title() const;
  void setTitle(const QString& title);
  bool drawUpperBorder() const { return drawUpperBorder_; }
  void layoutSubviews() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QPointer<KvLabel> headerLabel_;
  bool drawUpperBorder_ = true;
};
