/*
 * Runs the shared display of a stock's records as one column of rows. The constructor builds the
 * column once from the subclass's captions, and showRecord() then clears and refills it for each
 * object, leaving the middle rows to the subclass's fillValueRows(). Height and layout walk the
 * same list with the same distances, so they have to be changed together.
 */
#include "KvDatabaseMergeQuestionStockRecordCell.h"

#include "KvCDateFormatter.h"
#include "KvDescriptionTitleView.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockRecordCell::KvDatabaseMergeQuestionStockRecordCell(
    const QRectF& frame, int presentationStyle, QWidget* parent,
    std::initializer_list<const char*> valueCaptionKeys)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  // The date must stay first and the stock's name last: showRecord() reaches them through first()
  // and last(), and valueRow() skips exactly one row.
  rows_ << makeTitleRow("_DATE", 2, 1);
  for (const char* key : valueCaptionKeys) rows_ << makeTitleRow(key, 2, 1);
  rows_ << makeTitleRow("_STOCK_NAME", 2, 1);
}

void KvDatabaseMergeQuestionStockRecordCell::showRecord(const QVariant& object,
                                                        bool asContextCell) {
  // Clearing comes before filling because a value missing from the record is simply skipped below.
  cleanUpForReuse();
  setRepresentingObject(object);
  setIsContextCell(asContextCell);
  if (const auto date = R::date(object, QStringLiteral("date")))
    if (const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter())
      setTitleRow(rows_.first(), formatter->stringFromDate(*date));
  fillValueRows(object);
  // A related stock without a name gets the text for unnamed stocks, whereas a record without a
  // related stock leaves the row cleared.
  if (const auto stock = R::relation(object, QStringLiteral("stock"))) {
    const QString name = R::text(QVariant(*stock), QStringLiteral("name")).value_or(QString());
    setTitleRow(rows_.last(), name.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : name);
  }
  layoutSubviews();
}

void KvDatabaseMergeQuestionStockRecordCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  for (KvDescriptionTitleView* row : rows_) setTitleRow(row, QString());
}

std::optional<double> KvDatabaseMergeQuestionStockRecordCell::neededHeightForWidth(double x) const {
  // Starts with the top margin and adds 5 after each shown row: two rows 20 and 30 high give 20 +
  // 25 + 35 = 80.
  double h = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) h += rowHeight(row, x - 40) + 5;
  return h;
}

void KvDatabaseMergeQuestionStockRecordCell::layoutSubviews() {
  const double width = bounds().width();
  scrollView()->setFrame(bounds());
  double y = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) y += placeRow(row, 20, y, width - 40) + 5;
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  showHighlightLayerForObject(nullptr);
}
