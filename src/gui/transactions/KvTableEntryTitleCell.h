#pragma once

#include "KvTableEntryTextCell.h"

// The title column: the title of a transaction or split (placeholder "no title"), and the caption
// of a split remainder row.
class KvTableEntryTitleCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryTitleCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

 protected:
  QString entryText() const override;
  QString remainderText() const override;
  QString refreshKey() const override { return QStringLiteral("title"); }
  bool commitText(const QString& text) override;
};
