/*
 * Shows a three-row colour legend with Cancel and Accept beside it, and switches them according to
 * the importer's reports. One row index ties together the legend table, the colours, the images
 * and the labels. The constructor creates all children and then lays them out; later reports
 * change only visibility and the enabled state, so hidden rows keep their place and nothing moves.
 */
#include "KvImportCSVInfoCancelAcceptView.h"

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

KvButton* KvImportCSVInfoCancelAcceptView::acceptButton() const { return acceptButton_; }
KvButton* KvImportCSVInfoCancelAcceptView::cancelButton() const { return cancelButton_; }

namespace {

// Ties a legend row to its translation key, the report key that shows or hides it, and the object
// name of its label.
struct LegendRow {
  const char* key;
  const char* infoKey;
  const char* name;
};

const LegendRow kLegend[] = {
    {"_IMPORT_SETTINGS_ALREADY_IMPORTED_TITLE", "Warnings", "alreadyImported"},
    {"_IMPORT_SETTINGS_NOT_INTERPRETABLE_TITLE", "Errors", "notInterpretable"},
    {"_IMPORT_SETTINGS_VALUTA_DATE_NOT_RECOGNISABLE", "ValuteDateNotCorrect",
     "valutaDateNotRecognisable"},
};

// Rows are matched by position in the table above, so reordering one means reordering the other.
QColor legendColor(int row) {
  switch (row) {
    case 0:
      return KvColor::colorWithSystemColor(QColor::fromRgbF(0.961f, 0.996f, 0.0f))
          .shadow2WithLevel(0.2)
          .systemColor();
    case 1:
      return QColor::fromRgbF(1.0f, 0.5f, 0.5f);
    default:
      return QColor::fromRgbF(0.82f, 0.41f, 0.11f, 0.5f);
  }
}

}  // namespace

KvImportCSVInfoCancelAcceptView::KvImportCSVInfoCancelAcceptView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  const std::shared_ptr<SVGData> blob = SVGData::svgNamed(QStringLiteral("svg/legend_blob.svg"));
  for (int i = 0; i < 3; ++i) {
    images_[size_t(i)] = new KvImageView(QRectF(), this);
    images_[size_t(i)]->setSvgMaxSize(QSizeF(16, 16));
    // Without the drawing the label still appears, just with no blob beside it. Each row colours
    // its own copy, as the three colours differ.
    if (blob) {
      std::shared_ptr<SVGData> icon = blob->copyWithZone();
      icon->setMainColor(legendColor(i));
      images_[size_t(i)]->setSvgData(icon);
    }
    auto* label = new KvLabel(QRectF(), this);
    label->setObjectName(QString::fromLatin1(kLegend[i].name));
    label->setFont(kvp::FontTable::systemFont(10));
    label->setTextColor(KvColor::kavaroNormalTextColor());
    label->setText(kvp::tr(kLegend[i].key));
    labels_[size_t(i)] = label;
  }
  acceptButton_ = new KvButton(QRectF(), this);
  acceptButton_->setObjectName(QStringLiteral("acceptButton"));
  acceptButton_->setControlType(0);
  acceptButton_->setText(kvp::tr("_ACCEPT"));
  acceptButton_->setKeyEquivalent(QStringLiteral("\r"));
  // Stays off until a report enables it, so an import cannot be accepted before the importer has
  // answered.
  acceptButton_->setEnabled(false);
  cancelButton_ = new KvButton(QRectF(), this);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  layoutSubviews();
}

KvImportCSVInfoCancelAcceptView::~KvImportCSVInfoCancelAcceptView() = default;

bool KvImportCSVInfoCancelAcceptView::isLegendRowShown(int row) const {
  // Tests the label's own hidden flag, so the answer is right even while the sheet itself is not
  // on screen.
  return row >= 0 && row < 3 && !labels_[size_t(row)]->isHidden();
}

void KvImportCSVInfoCancelAcceptView::updateGUIElementsWithSettings(const QVariantMap& info) {
  if (info.isEmpty()) return;
  for (int i = 0; i < 3; ++i) {
    const QString key = QString::fromLatin1(kLegend[i].infoKey);
    // A missing key leaves its row as it was. A report holding just "Errors" as true shows the
    // second row, keeps the other two unchanged and disables Accept.
    if (!info.contains(key)) continue;
    const bool shown = info.value(key).toBool();
    images_[size_t(i)]->setVisible(shown);
    labels_[size_t(i)]->setVisible(shown);
  }
  const QString activate = QStringLiteral("ActivateImportButton");
  if (!info.contains(activate))
    acceptButton_->setEnabled(false);
  else if (info.value(activate).toBool())
    acceptButton_->setEnabled(true);
}

void KvImportCSVInfoCancelAcceptView::setFrame(const QRectF& frame) {
  // Compared before the base call replaces the old frame. A mere move needs no new layout, since
  // children are placed relative to this view.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportCSVInfoCancelAcceptView::layoutSubviews() {
  const double width = bounds().width(), height = bounds().height();
  // At 700 by 84 the labels are 340 wide, the rows start at 10, 26 and 42, and the buttons sit at
  // 52.
  const double labelWidth = std::round((width - 20) / 2);
  for (int i = 0; i < 3; ++i) {
    images_[size_t(i)]->setFrame(QRectF(10, 10 + 16 * i, 16, 16));
    labels_[size_t(i)]->setFrame(QRectF(30, 11 + 16 * i, labelWidth, 14));
  }
  const double accept = acceptButton_->neededSize().width();
  acceptButton_->setFrame(QRectF(width - 20 - accept, height - 32, accept, 22));
  const double cancel = cancelButton_->neededSize().width();
  // Reads Accept's new frame, so Accept must be placed first. At width 700, with needed widths of
  // 80 and 70, Accept starts at 600 and Cancel at 522.
  cancelButton_->setFrame(QRectF(acceptButton_->frame().x() - 8 - cancel, height - 32, cancel, 22));
}
