#pragma once

#include <QtCore/QVariantMap>

#include "KvView.h"

class KvLabel;

// One address of a contact in the merge window: street, postcode, city, state and country, one
// line each and only when not empty. As a sub-cell compact and left-aligned, else 20 pt and
// centred. Main thread only.
class KvMergeContactAddressView : public KvView {
 public:
  explicit KvMergeContactAddressView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  void setAddressObject(const std::optional<QVariantMap>& address);
  const std::optional<QVariantMap>& addressObject() const { return address_; }
  void setRecord(const QVariantMap& record) { setAddressObject(record); }
  bool isSubCell() const { return isSubCell_; }
  void setIsSubCell(bool on);
  // The label that shows a property ("street", "zip", "city", "state", "country") while shown.
  KvLabel* viewForProperty(const QString& property) const;
  QStringList shownLines() const;

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 private:
  void update();
  void updateLabel();

  std::optional<QVariantMap> address_;
  KvLabel* labels_[5] = {};  // street, zip, city, state, country; null while empty
  bool isSubCell_ = false;
};
