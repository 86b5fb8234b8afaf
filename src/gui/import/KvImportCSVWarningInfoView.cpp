/*
 * Picks one of two warnings from a settings map and shows it as text beside a small icon.
 * updateGUIElementsWithSettings() sets the text, switches both widgets together and raises the
 * height if needed, then layoutSubviews() places them. The label's hidden state is the only record
 * of whether a warning is up, and isWarningShown() and warningText() read it from there.
 */
#include "KvImportCSVWarningInfoView.h"

#include <cmath>

#include "FontTable.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

KvImportCSVWarningInfoView::KvImportCSVWarningInfoView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  warningSignImageView_ = new KvImageView(QRectF(), this);
  warningSignImageView_->setSvgMaxSize(QSizeF(16, 16));
  warningSignImageView_->setSvgData(SVGData::svgNamed(QStringLiteral("svg/warning.svg")));
  warningSignImageView_->hide();
  warningInfoLabel_ = new KvLabel(QRectF(), this);
  warningInfoLabel_->setObjectName(QStringLiteral("warningInfo"));
  warningInfoLabel_->setFont(kvp::FontTable::systemFont(10));
  warningInfoLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  warningInfoLabel_->setLineBreakMode(0);
  warningInfoLabel_->setText(kvp::tr("_IMPORT_SETTINGS_WARNING_DOUBLE_DEFINITION"));
  warningInfoLabel_->hide();
  layoutSubviews();
}

KvImportCSVWarningInfoView::~KvImportCSVWarningInfoView() = default;

// isHidden() tells whether the label itself was hidden, so the answer does not depend on the
// parent being on screen yet.
bool KvImportCSVWarningInfoView::isWarningShown() const { return !warningInfoLabel_->isHidden(); }

QString KvImportCSVWarningInfoView::warningText() const {
  return isWarningShown() ? warningInfoLabel_->text() : QString();
}

void KvImportCSVWarningInfoView::updateGUIElementsWithSettings(const QVariantMap& info) {
  // An empty map means no news and leaves the present warning up; a filled map with neither key
  // takes it down.
  if (info.isEmpty()) return;
  const char* key = nullptr;
  // Only the presence of a key counts, not its value, and the double definition wins when both are
  // there.
  if (info.contains(QStringLiteral("DoubleDefinitionWarning")))
    key = "_IMPORT_SETTINGS_WARNING_DOUBLE_DEFINITION";
  else if (info.contains(QStringLiteral("DateOrAmountMissingWarning")))
    key = "_IMPORT_SETTINGS_WARNING_MISSING_DATE_OR_AMOUNT";
  if (key) warningInfoLabel_->setText(kvp::tr(key));
  warningSignImageView_->setVisible(key != nullptr);
  warningInfoLabel_->setVisible(key != nullptr);
  const double needed = neededHeight().value_or(34);
  if (needed > bounds().height()) setFrameSize(QSizeF(bounds().width(), needed));
  // Needed even when the height stayed the same, as setFrame() lays out only on a new size and the
  // text may have changed.
  layoutSubviews();
}

void KvImportCSVWarningInfoView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportCSVWarningInfoView::layoutSubviews() {
  const double width = bounds().width();
  warningSignImageView_->setFrame(QRectF(10, 10, 24, 24));
  const double line =
      std::ceil(warningInfoLabel_->currentNeededSizeForWidth(std::max(0.0, width - 70)).height());
  warningInfoLabel_->setFrame(QRectF(42, 10, std::max(0.0, width - 50), line));
}

std::optional<double> KvImportCSVWarningInfoView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

std::optional<double> KvImportCSVWarningInfoView::neededHeightForWidth(double width) const {
  const double line =
      std::ceil(warningInfoLabel_->currentNeededSizeForWidth(std::max(0.0, width - 20)).height());
  // 34 is the bottom edge of the icon, 10 + 24. Taller text gets 10 above and below, so a line
  // height of 30 gives 50.
  return line > 24 ? line + 20 : 34;
}
