#pragma once

#include "KvTableEntryTextCell.h"

// The comment column: the comment of a transaction or split.
class KvTableEntryCommentCell : public KvTableEntryTextCell {
 public:
  explicit KvTableEntryCommentCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

 protected:
  QString entryText() const override;
  QString remainderText() const override;
  QString refreshKey() const override { return QStringLiteral("comment"); }
  bool commitText(const QString& text) override;
};
