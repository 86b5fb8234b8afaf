/*
 * Lays out the legend of a chart, a colour blob and a label per data row in centred lines, and
 * measures and places the chart's title and subtitle. updateLayout puts the legend at the low-y
 * side of contentRect_ and cuts that strip off, so a derived chart must call it before using the
 * rectangle. Labels and blobs sit in two vectors indexed by row and are reused between layouts;
 * rows that are not shown keep hidden objects. Titles are separate: the derived chart calls
 * calculateChartTitleSizes, then updateChartTitles with the band it chose.
 */
#include "BRChartRowLabelCtrl.h"

#include "BRChartColorBlobObject.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "BRChartStringObject.h"
#include "FontTable.h"
#include "Localization.h"
#include "Typesetter.h"

#include <cmath>

BRChartRowLabelCtrl::BRChartRowLabelCtrl(BRChartMainLayer* mainLayer)
    : BRChartBaseCtrl(mainLayer) {}

BRChartRowLabelCtrl::~BRChartRowLabelCtrl() = default;

// Measures the digit 0 in the zoomed font, or in the system font at 12 when none is given. The
// result also serves as the side of the colour blobs.
double BRChartRowLabelCtrl::calculateLabelHeightWithFont(const std::optional<QFont>& font) const {
  const QFont measured =
      font ? kvp::FontTable::fontWithSize(*font, kvp::FontTable::fontSize(*font) * zoomfactor_)
           : kvp::FontTable::systemFont(12 * zoomfactor_);
  const kvp::Typesetter setter(QStringLiteral("0"), measured);
  const kvp::Typesetter::Line line = setter.lineAt(0, 1);
  return std::round(line.ascent + line.descent + line.leading);
}

// The object comes back scaled and attached to the main layer but without text or font;
// configureString supplies those.
std::unique_ptr<BRChartStringObject> BRChartRowLabelCtrl::newStringObject() const {
  auto object = std::make_unique<BRChartStringObject>();
  object->setContentsScale(mainContentsScale());
  if (mainLayer_) mainLayer_->addSublayer(object->layer());
  return object;
}

// Sets just what differs and reports whether anything did, so that callers can skip a new text
// layout. An invalid colour leaves the present one.
bool BRChartRowLabelCtrl::configureString(BRChartStringObject& object, const QString& text,
                                          const QFont& font, const QColor& color) const {
  bool changed = false;
  // A null QString compares equal to an empty one, so the extra test makes a fresh object count as
  // changed even for empty text.
  if (object.text() != text || object.text().isNull()) {
    object.setText(text);
    changed = true;
  }
  if (!object.font() || *object.font() != font) {
    object.setFont(font);
    changed = true;
  }
  if (color.isValid() && object.color() != color) {
    object.setColor(color);
    changed = true;
  }
  if (object.zoomfactor() != zoomfactor_) {
    object.setZoomfactor(zoomfactor_);
    changed = true;
  }
  return changed;
}

double BRChartRowLabelCtrl::layoutRowLabelsInRectMaxNumOfLines(const QRectF& rect, uint64_t m) {
  if (m == 0) {
    rowLabels_.clear();
    rowSymbols_.clear();
    moreLabel_.reset();
    return 0;
  }
  // Rows beyond the last line are not dropped without a word: the last line then ends with
  // "and N more", for which a second pass keeps room.
  bool overflowed = false;
  const double height = layoutRowLabels(rect, m, 0, &overflowed);
  if (!overflowed) {
    moreLabel_.reset();
    return height;
  }
  if (!moreLabel_) moreLabel_ = newStringObject();
  // The number of rows is the highest N that can occur, so the room measured with it is meant to
  // suffice for the smaller count shown later.
  const QString widest = kvp::tr("_CHART_LEGEND_N_MORE").arg(dataSource_->rows());
  if (configureString(*moreLabel_, widest, dataSource_->rowLabelsFont(),
                      dataSource_->gridCGColor()))
    moreLabel_->updateLayout();
  // The 10 matches the gap left between two entries.
  const double reserve = std::ceil(moreLabel_->neededSize().width()) + 10;
  return layoutRowLabels(rect, m, reserve, &overflowed);
}

// Fills lines from left to right. X is the next free position, Y the line's low edge, U the width
// used so far, H the line's height and T the offset of the line from y. With reserve 0 this is the
// plain first pass; a positive reserve is kept free at the end of line m. The return value is the
// height taken.
double BRChartRowLabelCtrl::layoutRowLabels(const QRectF& rect, uint64_t m, double reserve,
                                            bool* overflowed) {
  *overflowed = false;
  const double x = rect.x(), y = rect.y(), w = rect.width();
  const double s = calculateLabelHeightWithFont(dataSource_->rowLabelsFont());
  const uint64_t n = dataSource_->rows();
  const double W = std::ceil(dataSource_->maxRowLabelWidth());
  const bool fixed = dataSource_->useFixRowLabelsDistance();
  const QFont font = dataSource_->rowLabelsFont();
  const QColor textColor = dataSource_->gridCGColor();

  uint64_t lineNumber = 1;
  double Y = y + 2, X = x, U = 0, H = 0, T = 0;
  std::vector<BRChartBaseObject*> lineSet;
  // Shifts the finished line by half its unused width and centres lower items within H. A line
  // with no width to spare stays at the left edge. It reads H, so it must run before H is set for
  // the next line.
  auto centreLine = [&](double used) {
    const double dx = std::round((w - used) * 0.5);
    for (BRChartBaseObject* o : lineSet) {
      QRectF f = o->frame();
      if (dx > 0) f.translate(dx, 0);
      if (f.height() < H) f.translate(0, std::round((H - f.height()) * 0.5));
      o->setFrame(f);
    }
    lineSet.clear();
  };
  // A row needs both a valid colour and a non-empty label to appear in the legend.
  auto shown = [&](uint64_t row) {
    const std::optional<QString> text = dataSource_->rowLabelAtIndex(row);
    return dataSource_->colorForRow(row).isValid() && text && !text->isEmpty();
  };
  // Ends the last line (second pass only) with "and N more" for the rows from `first` on.
  auto placeMore = [&](uint64_t first) {
    // In the first pass a label left over from an earlier layout may exist, but reserve is 0 and
    // it is not placed.
    if (reserve <= 0 || !moreLabel_) return;
    uint64_t more = 0;
    // Rows that would not appear anyway are left out of N.
    for (uint64_t j = first; j < n; ++j)
      if (shown(j)) ++more;
    if (configureString(*moreLabel_, kvp::tr("_CHART_LEGEND_N_MORE").arg(more), font, textColor))
      moreLabel_->updateLayout();
    const QSizeF size = moreLabel_->neededSize();
    // On a line that is still empty X may belong to the line before, so the text starts at x.
    const double left = U > 0 ? X : x;
    moreLabel_->setFrame(
        QRectF(std::round(left), std::round(Y), std::ceil(size.width()), size.height()));
    moreLabel_->layer()->setHidden(false);
    lineSet.push_back(moreLabel_.get());
    U = left + std::ceil(size.width()) - x;
    if (H < size.height()) H = std::ceil(size.height());
  };

  // Objects are created for hidden rows too, which keeps both vectors in step with the row
  // numbers.
  for (uint64_t i = 0; i < n; ++i) {
    if (rowLabels_.size() <= i) {
      rowLabels_.push_back(newStringObject());
      auto symbol = std::make_unique<BRChartColorBlobObject>();
      symbol->setContentsScale(mainContentsScale());
      if (mainLayer_) mainLayer_->addSublayer(symbol->layer());
      rowSymbols_.push_back(std::move(symbol));
    }
    BRChartStringObject& label = *rowLabels_[i];
    BRChartColorBlobObject& symbol = *rowSymbols_[i];
    if (lineNumber > m || !shown(i)) {
      label.layer()->setHidden(true);
      symbol.layer()->setHidden(true);
      continue;
    }
    const QString text = *dataSource_->rowLabelAtIndex(i);
    const QColor rowColor = dataSource_->colorForRow(i);
    if (configureString(label, text, font, textColor)) label.updateLayout();
    if (symbol.color() != rowColor || symbol.zoomfactor() != zoomfactor_) {
      symbol.setColor(rowColor);
      symbol.setZoomfactor(zoomfactor_);
      symbol.updateLayout();
    }
    const QSizeF needed = label.neededSize();
    const double th = needed.height();
    double L = std::ceil(needed.width());
    // A fixed width gives the entries equal spacing. A maximum of 0 counts as no limit, and the
    // label keeps its own width.
    if (fixed && W > 0) L = W;
    if (!fixed && W > 0 && L > W) {
      // The width cap keeps one long name from crowding the others out; where the line (or a
      // line of its own) has room for all of it, cutting it short only hides a readable name.
      const bool fitsHere = X + s + 2 + L <= x + w;
      const bool cappedFitsHere = X + s + 2 + W <= x + w;
      const bool fitsAlone = s + 2 + L <= w;
      // Take w = 300, s = 14, W = 80 and a label 200 wide. At X = x + 150 it would end at 366,
      // while capped it ends at 246, so it is cut to 80. At X = x + 250 even the capped one
      // misses, but 216 fits a line of its own, so it wraps uncut.
      if (!fitsHere && (cappedFitsHere || !fitsAlone)) L = W;
    }
    double textX = X + s + 2;
    double symbolX;
    // On the last line the room for "and N more" stays free.
    const auto lineEnd = [&] { return x + w - (lineNumber == m ? reserve : 0); };
    // The entry does not fit, so the line is closed. T takes the old H before H changes, and on
    // line m both stay as they are, because the returned height is still built from them. Going
    // past m marks the overflow.
    if (textX + L > lineEnd()) {
      if (lineNumber == m) placeMore(i);
      if (lineNumber < m) T = T + H + 6;
      centreLine(U);
      if (lineNumber < m) H = std::ceil(th);
      U = 0;
      textX = x + s + 2;
      symbolX = x;
      ++lineNumber;
      Y = y + T;
      if (lineNumber == m && reserve > 0 && textX + L > lineEnd()) {
        // Even alone on the last line it leaves no room: it is one of the N.
        placeMore(i);
        centreLine(U);
        ++lineNumber;
      }
      if (lineNumber > m) *overflowed = true;
    } else {
      symbolX = X;
      if (H < th) H = std::ceil(th);
    }
    // The blob is a square of side s, centred on the label's height.
    symbol.setFrame(QRectF(std::round(symbolX), std::round(Y + (th - s) * 0.5), s, s));
    label.setFrame(QRectF(std::round(textX), std::round(Y), L, th));
    // This entry caused the overflow: it has a frame but stays hidden, and later rows are hidden
    // at the top of the loop.
    if (lineNumber > m) {
      label.layer()->setHidden(true);
      symbol.layer()->setHidden(true);
    } else {
      label.layer()->setHidden(false);
      symbol.layer()->setHidden(false);
      lineSet.push_back(&symbol);
      lineSet.push_back(&label);
      // Leaves out the trailing gap of 10, so that centring uses the visible width.
      U = textX + L - x;
    }
    X = textX + L + 10;
  }
  // The last line: centred vertically and horizontally.
  {
    // After an overflow lineSet is already empty, so a line that has been centred is not moved
    // again.
    for (BRChartBaseObject* o : lineSet) {
      QRectF f = o->frame();
      if (f.height() < H) f.translate(0, std::round((H - f.height()) * 0.5));
      o->setFrame(f);
    }
    const double dx = std::round((w - U) * 0.5);
    if (dx > 0)
      for (BRChartBaseObject* o : lineSet) o->setFrame(o->frame().translated(dx, 0));
    lineSet.clear();
  }
  // Drops the objects of rows that no longer exist.
  if (rowLabels_.size() > n) rowLabels_.resize(n);
  if (rowSymbols_.size() > n) rowSymbols_.resize(n);
  T = T + H;
  return T + 4;
}

void BRChartRowLabelCtrl::updateLayout() {
  BRChartBaseCtrl::updateLayout();
  if (!dataSource_) return;
  const double h =
      layoutRowLabelsInRectMaxNumOfLines(contentRect_, dataSource_->maxRowLabelLines());
  contentRect_.setY(contentRect_.y() + h);  // keeps the top edge: the height shrinks by h
  // A legend taller than the rectangle would leave a negative height; derived charts get 0
  // instead.
  if (contentRect_.height() < 0) contentRect_.setHeight(0);
}

// Titles are not drawn here; a derived chart calls drawTitlesForPrinting at the point it wants
// them.
void BRChartRowLabelCtrl::drawForPDFOrPrintingInContext(QPainter& context) {
  for (auto& label : rowLabels_) label->drawForPrintingInContext(context);
  if (moreLabel_) moreLabel_->drawForPrintingInContext(context);
  for (auto& symbol : rowSymbols_) symbol->drawForPrintingInContext(context);
}

// Reaches objects that exist now; those created later take the main layer's scale on creation.
// Titles have their own method.
void BRChartRowLabelCtrl::setContentsScale(double scale) {
  for (auto& label : rowLabels_) label->setContentsScale(scale);
  if (moreLabel_) moreLabel_->setContentsScale(scale);
  for (auto& symbol : rowSymbols_) symbol->setContentsScale(scale);
}

// Updates the title objects and returns the room they need: the wider width and the summed
// heights, plus 4 when both exist, so 20 and 14 give 38. An empty text destroys its object. This
// has to precede updateChartTitles, which places the objects made here.
QSizeF BRChartRowLabelCtrl::calculateChartTitleSizes() {
  double tw = 0, th = 0, sw = 0, sh = 0;
  auto place = [&](std::unique_ptr<BRChartStringObject>& object, const QString& text,
                   const QFont& font, const QColor& color, double& width, double& height) {
    if (text.isEmpty()) {
      object.reset();
      width = height = 0;
      return;
    }
    if (!object) object = newStringObject();
    configureString(*object, text, font, color);
    object->updateLayout();
    const QSizeF size = object->neededSize();
    width = size.width();
    height = size.height();
  };
  if (dataSource_) {
    place(chartTitle_, dataSource_->chartTitle(), dataSource_->chartTitleFont(),
          dataSource_->chartTitleColor(), tw, th);
    place(chartSubTitle_, dataSource_->chartSubtitle(), dataSource_->chartSubtitleFont(),
          dataSource_->chartSubtitleColor(), sw, sh);
  }
  titleHeight_ = th;
  subTitleHeight_ = sh;
  const double height = sh > 0 ? (th > 0 ? th + 4 : th) + sh : th;
  titlesSize_ = QSizeF(std::max(tw, sw), height);
  return titlesSize_;
}

// The title goes to the high-y edge of the band and the subtitle to the low-y edge, so the extra 4
// in the height falls between them.
void BRChartRowLabelCtrl::updateChartTitles(const QRectF& rect) {
  auto place = [&](BRChartStringObject* object, bool top) {
    if (!object) return;
    const QSizeF size = object->neededSize();
    double width = size.width();
    if (rect.width() < width) width = std::floor(rect.width());
    // A title wider than the band starts at its left edge: 140 in a band of 100 would centre at
    // −20, is moved to 0 and gets a width of 100.
    const double x = std::max(rect.x(), std::round((rect.width() - size.width()) * 0.5 + rect.x()));
    const double y = top ? rect.y() + rect.height() - size.height() : rect.y();
    object->setFrame(QRectF(x, y, width, size.height()));
    // Runs after setFrame, so that the text is laid out for the width just given.
    object->updateLayout();
  };
  place(chartTitle_.get(), true);
  place(chartSubTitle_.get(), false);
}

// Either object may be absent, since an empty text has none.
void BRChartRowLabelCtrl::drawTitlesForPrinting(QPainter& context) {
  if (chartTitle_) chartTitle_->drawForPrintingInContext(context);
  if (chartSubTitle_) chartSubTitle_->drawForPrintingInContext(context);
}

void BRChartRowLabelCtrl::setTitlesContentsScale(double scale) {
  if (chartTitle_) chartTitle_->setContentsScale(scale);
  if (chartSubTitle_) chartSubTitle_->setContentsScale(scale);
}
