/*
 * Presents a stock as a centred picture and name above a thin line, followed by a column of rows
 * that depends on where its quotes come from. setStockObject() resets the cell, fills and shows
 * the rows that apply, and ends with layoutSubviews(). neededHeightForWidth() adds up the same
 * distances that layoutSubviews() uses for placing, so a change to a margin, a gap or the row
 * order belongs in both.
 */
#include "KvDatabaseMergeQuestionStockCell.h"

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvDescriptionTitleView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockCell::KvDatabaseMergeQuestionStockCell(const QRectF& frame,
                                                                   int presentationStyle,
                                                                   QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  borderView_ = makeRow<KvView>(QRectF(0, 0, 10, 10));
  borderView_->setBackgroundColor(KvColor::lightGrayColor());
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  nameLabel_ = labelWithCenterAlignmentAndMediumSize(this);
  adoptRow(nameLabel_);
  colorLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  colorLabel_->setText(kvp::tr("_STOCK_COLOR"));
  adoptRow(colorLabel_);
  colorView_ = colorView(this);
  adoptRow(colorView_);
  colorMarkedView_ = makeTitleRow("_STOCK_COLOR_MARKED", 2, 1);
  symbolView_ = makeTitleRow("_STOCK_SYMBOL", 2, 1);
  currencyView_ = makeTitleRow("_CURRENCY", 2, 1);
  datasourceView_ = makeTitleRow("_STOCK_DATASOURCE", 2, 1);
}

void KvDatabaseMergeQuestionStockCell::setStockObject(const QVariant& stock, const QString&,
                                                      const std::optional<QVariantMap>&,
                                                      bool asContextCell) {
  // The reset has to come first, because the steps below touch several rows only when the stock
  // has the value; without it such a row could keep the text of the stock shown before.
  cleanUpForReuse();
  setRepresentingObject(stock);
  setIsContextCell(asContextCell);
  // An object that is no dictionary is still recorded as the representing object, but the cell is
  // laid out without filling any row.
  if (!R::dictionary(stock)) {
    layoutSubviews();
    return;
  }
  std::shared_ptr<SVGData> svg = KvDatabaseMergeQuestionCell::svgNamed(QStringLiteral("stock.svg"));
  if (svg) {
    // The colour is set on a copy, which leaves the picture object returned by svgNamed() as it
    // was. If no picture was found, the null pointer is passed on to the image view below.
    svg = svg->copyWithZone();
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).cgColor());
  }
  imageView_->setSvgData(svg);
  showRow(imageView_);
  showRow(borderView_);
  const auto source = R::integer(stock, QStringLiteral("datasource"));
  // A missing source counts as 0 here, so such a stock gets the currency row, while the source row
  // itself is filled only if the value is really there.
  const qint64 sourceValue = source.value_or(0);
  QString name = R::text(stock, QStringLiteral("name")).value_or(QString());
  if (name.isEmpty()) name = kvp::tr("_STOCKS_UNNAMED_STOCK");
  nameLabel_->setText(name);
  showRow(nameLabel_);
  if (const auto marked = R::boolean(stock, QStringLiteral("color_marked")))
    setTitleRow(colorMarkedView_, *marked ? kvp::tr("_YES") : kvp::tr("_NO"));
  const auto color = R::color(stock, QStringLiteral("color"));
  colorView_->setBackgroundColor(color);
  // Caption and colour field depend on the same condition, so they appear or disappear together.
  setRowShown(colorLabel_, color.has_value());
  setRowShown(colorView_, color.has_value());
  if (source) {
    // An unknown source shows the row without a value.
    datasourceView_->setTitle(*source == 1   ? kvp::tr("_STOCK_DATASOURCE_YAHOO")
                              : *source == 0 ? kvp::tr("_STOCK_DATASOURCE_MANUAL")
                                             : QString());
    showRow(datasourceView_);
  }
  // Sources other than 0 take the ticker symbol branch, including a value such as 2 for which the
  // source row above has no name.
  if (sourceValue == 0) {
    // The currency row is filled only if the manager knows the code. The two-argument arg()
    // replaces both markers in one pass, so a percent sign in the symbol can't disturb the second.
    const QString code = R::text(stock, QStringLiteral("currency")).value_or(QString());
    if (!code.isEmpty())
      if (const auto currency = KvCCurrencyManager::sharedManager().currencyForIsoCode(code))
        setTitleRow(currencyView_,
                    QStringLiteral("%1 (%2)").arg(currency->symbol(), currency->iso_code()));
  } else {
    setTitleRow(symbolView_, R::text(stock, QStringLiteral("symbol")).value_or(QString()));
  }
  layoutSubviews();
}

void KvDatabaseMergeQuestionStockCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  nameLabel_->setText(QString());
  for (KvDescriptionTitleView* row :
       {colorMarkedView_, symbolView_, currencyView_, datasourceView_})
    setTitleRow(row, QString());
  colorView_->setBackgroundColor(std::nullopt);
  removeRow(colorView_);
  removeRow(colorLabel_);
}

std::optional<double> KvDatabaseMergeQuestionStockCell::neededHeightForWidth(double x) const {
  const double W = x - 40;
  // The 94 is the top margin 20, the picture's 64 and a gap of 10. With a name 24 high and a scale
  // of 2 the head takes 94 + 24 + 10 + 0.5 + 5 = 133.5 before the first row.
  double h = 94 + nameLabel_->currentNeededSizeForWidth(W).height() + 10 + 1.0 / scale() + 5;
  for (QWidget* row : {static_cast<QWidget*>(datasourceView_), static_cast<QWidget*>(symbolView_),
                       static_cast<QWidget*>(currencyView_),
                       static_cast<QWidget*>(colorMarkedView_), static_cast<QWidget*>(colorLabel_)})
    if (isRowShown(row)) h += rowHeight(row, W) + 5;
  if (isRowShown(colorView_)) h += 40;
  return h;
}

void KvDatabaseMergeQuestionStockCell::layoutSubviews() {
  const double width = bounds().width();
  const double W = width - 40;
  scrollView()->setFrame(bounds());
  // Centres the picture between the side margins of 20: at a width of 360, W is 320 and x is 128 +
  // 20 = 148, so its middle lies at 180.
  imageView_->setFrame(QRectF(std::ceil((W - 64) / 2) + 20, 20, 64, 64));
  double y = 94 + placeRow(nameLabel_, 20, 94, W) + 10;
  const double pixel = 1.0 / scale();
  borderView_->setFrame(QRectF(20, y, W, pixel));
  y += pixel + 5;
  // The caption of the colour comes last in this list because the colour field is placed directly
  // below it.
  for (QWidget* row : {static_cast<QWidget*>(datasourceView_), static_cast<QWidget*>(symbolView_),
                       static_cast<QWidget*>(currencyView_),
                       static_cast<QWidget*>(colorMarkedView_), static_cast<QWidget*>(colorLabel_)})
    if (isRowShown(row)) y += placeRow(row, 20, y, W) + 5;
  if (isRowShown(colorView_)) {
    // The field is 40 wide and ends at W + 20, flush with the right edge of the rows: at a width
    // of 360 it spans 300 to 340.
    colorView_->setFrame(QRectF(W - 20, y, 40, 40));
    y += 40;
  }
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  showHighlightLayerForObject(nullptr);
}
