/*
 * Builds one grey label per record and stacks the labels from top to bottom at full width. Setting
 * the records replaces the old labels and lays out the new ones; a later change of size lays them
 * out again. The needed height and the layout measure the labels in the same way, so a change to
 * one must be made in the other.
 */
#include "KvMergeContactNamesMailsPhonesCell.h"

#include "KvLabel.h"
#include "KvMergeObjectReader.h"

KvMergeContactNamesMailsPhonesCell::KvMergeContactNamesMailsPhonesCell(const QRectF& frame,
                                                                       quint64 cellType,
                                                                       QWidget* parent)
    : KvView(frame, parent), type_(cellType) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvMergeContactNamesMailsPhonesCell::setObjects(const QList<QVariantMap>& records) {
  qDeleteAll(labels_);
  labels_.clear();
  // Any other type leaves the key empty: each record still gets a label, but without text.
  const QString key = type_ == 1   ? QStringLiteral("name")
                      : type_ == 2 ? QStringLiteral("email")
                      : type_ == 3 ? QStringLiteral("number")
                                   : QString();
  for (const QVariantMap& record : records) {
    auto* label = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
    label->setTextColor(KvColor::grayColor());
    label->setLineBreakMode(0);
    // A missing value or one that is no text gives an empty label, so labels and records stay
    // equal in number.
    label->setText(key.isEmpty()
                       ? QString()
                       : KvMergeObjectReader::text(QVariant(record), key).value_or(QString()));
    label->show();
    labels_ << label;
  }
  layoutSubviews();
}

QStringList KvMergeContactNamesMailsPhonesCell::shownLines() const {
  QStringList lines;
  for (KvLabel* label : labels_) lines << label->text();
  return lines;
}

std::optional<double> KvMergeContactNamesMailsPhonesCell::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvMergeContactNamesMailsPhonesCell::neededHeightForWidth(double width) const {
  // The top margin counts even without labels: two labels of 17 need 10 + 17 + 17 = 44, none need
  // 10.
  double h = 10;
  for (KvLabel* label : labels_) h += label->currentNeededSizeForWidth(width).height();
  return h;
}

void KvMergeContactNamesMailsPhonesCell::setFrame(const QRectF& frame) {
  // Compared before the base call takes over the new frame; a mere move needs no new layout.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvMergeContactNamesMailsPhonesCell::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvMergeContactNamesMailsPhonesCell::layoutSubviews() {
  const double W = bounds().width();
  double y = 10;
  for (KvLabel* label : labels_) {
    const double h = label->currentNeededSizeForWidth(W).height();
    label->setFrame(QRectF(0, y, W, h));
    y += h;
  }
}
