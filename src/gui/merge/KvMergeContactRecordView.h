#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <initializer_list>
#include <optional>

#include "KvView.h"

class KvLabel;

// The base of the views of one record of a contact in the merge window (an address, a bank
// account): one grey line per property whose value is not empty, in the order of the properties,
// a property with a caption indented behind it. As a sub-cell compact and left-aligned, else
// 20 pt and centred. A subclass names its properties and reads their values. Main thread only.
class KvMergeContactRecordView : public KvView {
 public:
  void setRecord(const std::optional<QVariantMap>& record);
  const std::optional<QVariantMap>& record() const { return record_; }
  bool isSubCell() const { return isSubCell_; }
  void setIsSubCell(bool on);
  // The value label of a property while it is shown.
  KvLabel* viewForProperty(const QString& property) const;
  // One line per shown value, behind its caption and a space where it has one.
  QStringList shownLines() const;

  std::optional<double> neededHeight() const override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 protected:
  struct Property {
    const char* key;
    const char* captionKey = nullptr;  // a caption before the value; none without a key
    bool followsCellAlignment = true;  // left as a sub-cell, else centred
  };
  KvMergeContactRecordView(const QRectF& frame, QWidget* parent,
                           std::initializer_list<Property> properties);

  // The shown text of each property, in the properties' order; empty for none.
  virtual QStringList valuesOfRecord(const QVariant& record) const = 0;

 private:
  void update();
  void updateLabel();
  KvLabel* label();

  QList<Property> properties_;
  std::optional<QVariantMap> record_;
  QList<KvLabel*> captions_;  // null without caption or value
  QList<KvLabel*> values_;    // null while empty
  bool isSubCell_ = false;
};
