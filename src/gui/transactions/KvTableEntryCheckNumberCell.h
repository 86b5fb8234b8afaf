#pragma once

#include "KvTableEntryTextCell.h"

// The check-number column: the check number of a transaction or split.
class KvTableEntryCheckNumberCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryCheckNumberCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

 protected:
  QString entryText() const override;
  QString remainderText() const override;
  QString refreshKey() const override { return QStringLiteral("check_number"); }
  bool commitText(const QString& text) override;
};
