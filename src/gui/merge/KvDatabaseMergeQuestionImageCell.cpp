/*
 * Keeps a picture value and the view that draws it in step: setting an object updates both, reuse
 * clears the view, and layout centres a fixed 128 by 128 square in the cell.
 */
#include "KvDatabaseMergeQuestionImageCell.h"

#include <cmath>

#include "KvImageView.h"
#include "KvMergeObjectReader.h"

KvDatabaseMergeQuestionImageCell::KvDatabaseMergeQuestionImageCell(const QRectF& frame,
                                                                   int presentationStyle,
                                                                   QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  imageView_ = new KvImageView(QRectF(0, 0, 10, 10), this);  // owned by the cell
  imageView_->setSvgMaxSize(QSizeF(128, 128));
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvDatabaseMergeQuestionImageCell::setImageObject(const QVariant& object) {
  if (KvMergeObjectReader::isImage(object)) {
    setRepresentingObject(object);
    imageView_->setImage(object.value<QImage>());
  } else {
    // Storing an invalid QVariant drops the previous object along with its picture.
    setRepresentingObject(QVariant());
    imageView_->setImage(QImage());
  }
}

void KvDatabaseMergeQuestionImageCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  imageView_->setImage(QImage());
  imageView_->setSvgData(nullptr);
}

std::optional<double> KvDatabaseMergeQuestionImageCell::neededHeightForWidth(double) const {
  // 128 for the picture plus 12 above and below; at that height layoutSubviews gets ceil((152 -
  // 128) / 2) = 12 for the top edge.
  return 152.0;
}

void KvDatabaseMergeQuestionImageCell::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  imageView_->setFrame(QRectF(std::ceil((W - 128) / 2), std::ceil((H - 128) / 2), 128, 128));
}
