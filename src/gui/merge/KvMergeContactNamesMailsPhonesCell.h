#pragma once

#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include "KvView.h"

class KvLabel;

// The other names (type 1), e-mail addresses (2) or phone numbers (3) of a contact in the merge
// window: one grey line per record. Main thread only.
class KvMergeContactNamesMailsPhonesCell : public KvView {
 public:
  explicit KvMergeContactNamesMailsPhonesCell(const QRectF& frame = QRectF(), quint64 cellType = 1,
                                              QWidget* parent = nullptr);

  quint64 typeOfCell() const { return type_; }
  void setObjects(const QList<QVariantMap>& records);
  QStringList shownLines() const;
  bool isEmpty() const { return labels_.isEmpty(); }

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  quint64 type_ = 1;
  QList<KvLabel*> labels_;  // children
};
