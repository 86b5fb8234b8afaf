/*
 * Shows a record as rows of labels that are created, reused or deleted as its values come and go.
 * A new record passes through the subclass's valuesOfRecord, then through the fonts and alignment,
 * and last through the layout. Properties, captions and values are parallel lists, joined by index
 * throughout.
 */
#include "KvMergeContactRecordView.h"

#include "KvLabel.h"
#include "Localization.h"

// Both label lists take their length from properties_, which must therefore stay declared before
// them in the class. They start out null, as no record is set yet.
KvMergeContactRecordView::KvMergeContactRecordView(const QRectF& frame, QWidget* parent,
                                                   std::initializer_list<Property> properties)
    : KvView(frame, parent),
      properties_(properties),
      captions_(properties_.size(), nullptr),
      values_(properties_.size(), nullptr) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

KvLabel* KvMergeContactRecordView::label() {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
  label->setTextColor(KvColor::grayColor());
  label->setLineBreakMode(0);
  label->show();
  return label;
}

void KvMergeContactRecordView::setRecord(const std::optional<QVariantMap>& record) {
  record_ = record;
  update();
}

void KvMergeContactRecordView::setIsSubCell(bool on) {
  if (on == isSubCell_) return;
  isSubCell_ = on;
  updateLabel();
}

// Brings the labels in line with record_, keeping those whose property still has a text.
void KvMergeContactRecordView::update() {
  QStringList values;
  if (record_) values = valuesOfRecord(QVariant(*record_));
  for (qsizetype i = 0; i < properties_.size(); ++i) {
    // value(i) gives an empty text beyond the end of the list, so without a record every label is
    // removed.
    const QString value = values.value(i);
    if (value.isEmpty()) {
      delete values_[i];
      // The slot must become null at once, since the other methods take a non-null pointer for a
      // live, shown label.
      values_[i] = nullptr;
      delete captions_[i];
      captions_[i] = nullptr;
      continue;
    }
    if (!values_[i]) values_[i] = label();
    values_[i]->setText(value);
    // A caption is only made next to a value and goes with it, so the loops may skip a row on its
    // value alone.
    if (properties_[i].captionKey) {
      if (!captions_[i]) captions_[i] = label();
      captions_[i]->setText(kvp::tr(properties_[i].captionKey));
    }
  }
  // The fonts must be set before the layout, which measures the labels with them.
  updateLabel();
  layoutSubviews();
}

void KvMergeContactRecordView::updateLabel() {
  QFont font;
  // Only value labels get this font; captions keep the one they were created with.
  if (!isSubCell_) font.setPointSizeF(20);
  for (qsizetype i = 0; i < properties_.size(); ++i) {
    if (!values_[i]) continue;
    values_[i]->setFont(font);
    if (properties_[i].followsCellAlignment)
      values_[i]->setAlignment(isSubCell_ ? Qt::AlignLeft : Qt::AlignHCenter);
  }
}

// Gives null for an unknown key as well as for an empty value. The label may be deleted by the
// next setRecord, so callers should not keep the pointer beyond that.
KvLabel* KvMergeContactRecordView::viewForProperty(const QString& property) const {
  for (qsizetype i = 0; i < properties_.size(); ++i)
    if (property == QLatin1String(properties_[i].key)) return values_[i];
  return nullptr;
}

QStringList KvMergeContactRecordView::shownLines() const {
  QStringList lines;
  for (qsizetype i = 0; i < properties_.size(); ++i) {
    if (!values_[i]) continue;
    lines << (captions_[i] ? captions_[i]->text() + QLatin1Char(' ') : QString()) +
                 values_[i]->text();
  }
  return lines;
}

std::optional<double> KvMergeContactRecordView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvMergeContactRecordView::neededHeightForWidth(double width) const {
  const double gap = isSubCell_ ? 0 : 10;
  double h = 0;
  for (KvLabel* value : values_)
    if (value) h += value->currentNeededSizeForWidth(width).height() + gap;
  return h;
}

void KvMergeContactRecordView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvMergeContactRecordView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvMergeContactRecordView::layoutSubviews() {
  // A caption takes 50 points on the left, its value the rest behind a gap of 5.
  const double W = bounds().width();
  double y = 0;
  for (qsizetype i = 0; i < properties_.size(); ++i) {
    if (!values_[i]) continue;
    const double indent = properties_[i].captionKey ? 55 : 0;
    if (captions_[i])
      captions_[i]->setFrame(
          QRectF(0, y, 50, captions_[i]->currentNeededSizeForWidth(50).height()));
    // Measured at the width the label really gets, as wrapping decides the height: with W = 200, a
    // captioned value starts at 55 and is 145 wide.
    const double h = values_[i]->currentNeededSizeForWidth(W - indent).height();
    values_[i]->setFrame(QRectF(indent, y, W - indent, h));
    y += h;
  }
}
