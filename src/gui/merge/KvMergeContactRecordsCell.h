#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <cmath>

#include "KvDatabaseMergeQuestionCell.h"
#include "KvLabel.h"

// The shared list behind the address list and the bank-account list of a contact: one entry
// view per record of the set, in stored order. As a sub-cell of the contact cell compact and
// without highlight; as a question cell of its own (one record) 20 pt, centred, with the label
// of the property in conflict outlined. `EntryView` offers setRecord, setIsSubCell,
// viewForProperty and neededHeightForWidth. Main thread only.
template <class EntryView>
class KvMergeContactRecordsCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvMergeContactRecordsCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr)
      : KvDatabaseMergeQuestionCell(frame, 0, parent) {}

  void setRecords(const QList<QVariantMap>& records, const QString& property) {
    records_ = records;
    property_ = property;
    update();
  }
  const QList<QVariantMap>& records() const { return records_; }
  bool isSubCell() const { return isSubCell_; }
  void setIsSubCell(bool on) {
    if (on == isSubCell_) return;
    isSubCell_ = on;
    for (const QPointer<EntryView>& view : std::as_const(entries_))
      if (view) view->setIsSubCell(on);
    if (!entries_.isEmpty()) layoutSubviews();
  }
  QList<EntryView*> entryViews() const {
    QList<EntryView*> views;
    for (const QPointer<EntryView>& view : entries_)
      if (view) views << view.data();
    return views;
  }

  // Back to a compact, empty sub-cell: no record of an earlier question stays.
  void cleanUpForReuse() override {
    KvDatabaseMergeQuestionCell::cleanUpForReuse();
    isSubCell_ = true;
    records_.clear();
    property_.clear();
    clearEntries();
  }
  std::optional<double> neededHeight() const override {
    return neededHeightForWidth(bounds().width());
  }
  std::optional<double> neededHeightForWidth(double width) const override {
    double h = 10;
    for (const QPointer<EntryView>& view : entries_)
      if (view) h += view->neededHeightForWidth(width).value_or(0);
    return h;
  }
  void layoutSubviews() override {
    const double W = bounds().width(), H = bounds().height();
    double y = isSubCell_ ? 10 : 20;
    for (const QPointer<EntryView>& view : std::as_const(entries_)) {
      if (!view) continue;
      if (isSubCell_) {
        const double h = view->neededHeightForWidth(W).value_or(0);
        view->setFrame(QRectF(0, y, W, h));
        y += h;
      } else {
        const double h = view->neededHeightForWidth(W - 40).value_or(0);
        view->setFrame(QRectF(20, y + std::ceil((H - h) / 2), W - 40, h));
        y = view->frame().bottom();
      }
    }
    QWidget* target = objectForBackgroundLayer();
    if (target && target->isVisibleTo(this))
      showHighlightLayerForObjectWithFrame(
          QRectF(target->mapTo(this, QPoint(0, 0)), QSizeF(target->size())));
    else
      showHighlightLayerForObject(nullptr);
  }
  void setFrame(const QRectF& frame) override {
    const bool changed = frame.size() != this->frame().size();
    KvView::setFrame(frame);
    if (changed) layoutSubviews();
  }
  void setFrameSize(const QSizeF& size) override {
    const bool changed = size != frame().size();
    KvView::setFrameSize(size);
    if (changed) layoutSubviews();
  }

 private:
  void clearEntries() {
    for (const QPointer<EntryView>& view : std::as_const(entries_)) delete view.data();
    entries_.clear();
  }
  void update() {
    clearEntries();
    QWidget* target = nullptr;
    for (const QVariantMap& record : std::as_const(records_)) {
      auto* view = new EntryView(QRectF(0, 0, 10, 10), this);  // owned by the cell
      view->setIsSubCell(isSubCell_);
      view->setRecord(record);
      view->show();
      entries_ << QPointer<EntryView>(view);
      if (!property_.isEmpty() && !isSubCell_) target = view->viewForProperty(property_);
    }
    setObjectForBackgroundLayer(target);
    layoutSubviews();
  }

  QList<QVariantMap> records_;
  QString property_;
  QList<QPointer<EntryView>> entries_;
  bool isSubCell_ = true;
};
