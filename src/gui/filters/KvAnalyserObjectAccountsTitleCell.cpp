/*
 * Draws a table section title from three child views that are made once in the constructor and
 * placed by hand in layoutSubviews. The layout runs at the end of construction and again after
 * each resize event, always with the checkbox width measured at construction.
 */
#include "KvAnalyserObjectAccountsTitleCell.h"

#include <cmath>

#include "FontTable.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

// The title's face, or a larger system font where that face is missing (it reads as light).
QFont titleFont() {
  if (std::optional<QFont> font =
          kvp::FontTable::fontWithName(QStringLiteral("Helvetica-Light"), 13))
    return *font;
  return kvp::FontTable::systemFont(18);
}

constexpr int kTruncateTail = 4;

}  // namespace

KvAnalyserObjectAccountsTitleCell::KvAnalyserObjectAccountsTitleCell(const QRectF& frame,
                                                                     QWidget* parent)
    : KvView(frame, parent),
      titleLabel_(new KvLabel(QRectF(), this)),
      allCheckbox_(new KvCheckbox(QRectF(), this)),
      lineView_(new KvView(QRectF(), this)) {
  const KvAnalyserDialogGuiSettings& settings = KvAnalyserDialogGuiSettings::defaultSettings();
  titleLabel_->setFont(titleFont());
  titleLabel_->setLineBreakMode(kTruncateTail);
  titleLabel_->setTextColor(settings.labelColor());
  allCheckbox_->setTitle(kvp::tr("_ALL", "KvCoreLocalizable"));
  allCheckbox_->setTitleFont(settings.checkboxFont());
  allCheckbox_->setTitleColor(settings.checkBoxFontColor());
  // Must follow the title and font calls, because the needed width depends on both.
  checkboxWidth_ = std::ceil(allCheckbox_->neededSize().width());
  lineView_->setBackgroundColor(settings.labelColor());
  layoutSubviews();
}

QString KvAnalyserObjectAccountsTitleCell::title() const { return titleLabel_->text(); }

void KvAnalyserObjectAccountsTitleCell::setTitle(const QString& title) {
  titleLabel_->setText(title);
}

void KvAnalyserObjectAccountsTitleCell::layoutSubviews() {
  const QRectF bounds(QPointF(), frame().size());
  const double x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
  // In the default 300 by 22 frame with a 50 wide checkbox, the checkbox starts at 246 and is 18
  // high, the title runs from 4 to 242, and the line covers 4 to 296 at height 21.
  allCheckbox_->setFrame(QRectF(x + w - checkboxWidth_ - 4, y + 2, checkboxWidth_, h - 4));
  titleLabel_->setFrame(QRectF(x + 4, y, w - checkboxWidth_ - 12, h));
  lineView_->setFrame(QRectF(x + 4, y + h - 1, w - 8, 1));
}

void KvAnalyserObjectAccountsTitleCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}
