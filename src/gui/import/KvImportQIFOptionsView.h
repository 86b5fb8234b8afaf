#pragma once

#include "KvView.h"

#include <QtCore/QVariantMap>

#include <array>

class KvCheckbox;

// The four options of a QIF import, shown in the sheet's Options popover and read only when the
// user accepts. Every import starts with categories, marking and automatic categories on and
// inactive entries off. Main thread only.
class KvImportQIFOptionsView : public KvView {
 public:
  explicit KvImportQIFOptionsView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvImportQIFOptionsView() override;

  // "ImportCategories", "MarkEntriesAsInactive", "MarkImportedEntries", "AutoAssingCategory".
  QVariantMap importSettings() const;
  // In that order.
  KvCheckbox* checkbox(int index) const { return boxes_.at(size_t(index)); }

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;

 private:
  std::array<KvCheckbox*, 4> boxes_{};
};
