/*
 * Presents one media record as a column of rows inside a scroll view: title, file type, a caption
 * and a preview picture. The constructor builds the rows once, setMediaObject fills them and
 * decides whether the preview takes part, and cleanUpForReuse empties them for the next record.
 * Measuring the height and placing the rows walk the same column with the same gaps, so a change
 * to one has to be made in the other.
 */
#include "KvDatabaseMergeQuestionMediaObjectCell.h"

#include <cmath>

#include "KvDescriptionTitleView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionMediaObjectCell::KvDatabaseMergeQuestionMediaObjectCell(
    const QRectF& frame, int presentationStyle, QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  titleView_ = makeTitleRow("_TITLE", 2, 1);
  typeView_ = makeTitleRow("_MEDIA_FILE_TYPE_SPECIFIER_TITLE", 2, 1);
  previewLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  previewLabel_->setText(kvp::tr("_MEDIA_PREVIEW_TITLE"));
  adoptRow(previewLabel_);
  showRow(previewLabel_);
  previewView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
}

// A code outside the listed ones gets the unknown title. setMediaObject calls this only when the
// record has a code and passes an empty text otherwise.
QString KvDatabaseMergeQuestionMediaObjectCell::localizedFileSpecifierForObjectType(qint64 type) {
  switch (type) {
    case 1:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_IMAGE_TITLE");
    case 2:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_MOVIE_TITLE");
    case 3:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_DOCUMENT_TITLE");
    case 10:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_PDF_TITLE");
    case 11:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_CSV_TITLE");
    case 30:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_AUDIO_TITLE");
    default:
      return kvp::tr("_MEDIA_FILE_SPECIFIER_UNKNOWN_TITLE");
  }
}

void KvDatabaseMergeQuestionMediaObjectCell::setMediaObject(
    const QVariant& media, const QString& property, const std::optional<QVariantMap>& userInfo,
    bool asContextCell) {
  setRepresentingObject(media);
  setIsContextCell(asContextCell);
  setTitleRow(titleView_, R::text(media, QStringLiteral("title")).value_or(QString()));
  const auto type = R::integer(media, QStringLiteral("media_type"));
  setTitleRow(typeView_, type ? localizedFileSpecifierForObjectType(*type) : QString());
  const auto preview = userInfo ? R::image(QVariant(*userInfo), QStringLiteral("mediaObjectImage"))
                                : std::optional<QImage>();
  // Without a preview the view gets a null image as well as being left out of the rows, so a
  // picture from an earlier record cannot linger.
  previewView_->setImage(preview.value_or(QImage()));
  setRowShown(previewView_, preview.has_value());
  setObjectForBackgroundLayer(property == QLatin1String("title") ? titleView_ : nullptr);
  layoutSubviews();
}

void KvDatabaseMergeQuestionMediaObjectCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  setTitleRow(titleView_, QString());
  setTitleRow(typeView_, QString());
  previewView_->setImage(QImage());
  removeRow(previewView_);
}

// With three rows of 20 and a preview the result is 20 + 3 * 25 + 74 = 169; the 74 is the 64 high
// picture and a gap of 10.
std::optional<double> KvDatabaseMergeQuestionMediaObjectCell::neededHeightForWidth(double x) const {
  const double W = x - 40;
  double h = 20;
  for (QWidget* row : {static_cast<QWidget*>(titleView_), static_cast<QWidget*>(typeView_),
                       static_cast<QWidget*>(previewLabel_)})
    if (isRowShown(row)) h += rowHeight(row, W) + 5;
  if (isRowShown(previewView_)) h += 74;
  return h;
}

void KvDatabaseMergeQuestionMediaObjectCell::layoutSubviews() {
  const double W = bounds().width() - 40;
  scrollView()->setFrame(bounds());
  double y = 20;
  for (QWidget* row : {static_cast<QWidget*>(titleView_), static_cast<QWidget*>(typeView_),
                       static_cast<QWidget*>(previewLabel_)})
    if (isRowShown(row)) y += placeRow(row, 20, y, W) + 5;
  if (isRowShown(previewView_)) {
    // W already lacks the margin of 20 on both sides, so the left one is added back: for a cell
    // 320 wide, W = 280 and x = 108 + 20 = 128, which leaves 128 on the right too.
    previewView_->setFrame(QRectF(std::ceil((W - 64) / 2) + 20, y, 64, 64));
    y += 74;
  }
  scrollView()->setScrollableContentSize(QSizeF(W, y));
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
