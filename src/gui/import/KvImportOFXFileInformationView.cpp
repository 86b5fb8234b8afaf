/*
 * Shows a title and below it one line put together from what is known of a file's header. An
 * update overwrites only the fields whose keys the dictionary carries, then the whole line is
 * composed again from the fields, so a partial update keeps the earlier values. Both labels get
 * one height, measured from the title alone. The needed height rests on the same measure, so the
 * two calculations must change together.
 */
#include "KvImportOFXFileInformationView.h"

#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

// A title as a row label may end in a colon; the line adds its own.
QString pieceTitle(const char* key) {
  // Works on the translated text, so it suits languages with and without the colon: "Type:" and
  // "Type" both give "Type".
  QString title = kvp::tr(key);
  while (title.endsWith(u':')) title.chop(1);
  return title;
}

}  // namespace

KvImportOFXFileInformationView::KvImportOFXFileInformationView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  ofxFileInformationLabel_ = new KvLabel(small, this);
  ofxFileInformationLabel_->setFont(kvp::FontTable::systemFont(10));
  ofxFileInformationLabel_->setText(kvp::tr("_IMPORT_OFX_FILE_INFORMAITON_TITLE"));
  ofxFileInformationDetailLabel_ = new KvLabel(small, this);
  ofxFileInformationDetailLabel_->setObjectName(QStringLiteral("ofxFileInformationDetail"));
  ofxFileInformationDetailLabel_->setFont(kvp::FontTable::systemFont(10));
  // The file's own texts: one line, cut at the end when too long.
  ofxFileInformationDetailLabel_->setLineBreakMode(4);
  // Needs both labels in place, since the layout uses them without a null check.
  layoutSubviews();
}

KvImportOFXFileInformationView::~KvImportOFXFileInformationView() = default;

KvLabel* KvImportOFXFileInformationView::ofxFileInformationLabel() const {
  return ofxFileInformationLabel_;
}
KvLabel* KvImportOFXFileInformationView::ofxFileInformationDetailLabel() const {
  return ofxFileInformationDetailLabel_;
}

void KvImportOFXFileInformationView::updateGuiWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return;
  // A key that is present but holds an empty text, or a number that does not convert, clears its
  // field: toULongLong() then gives 0, and the piece disappears from the line.
  if (information.contains(QStringLiteral("FileEncoding")))
    encoding_ = information.value(QStringLiteral("FileEncoding")).toString();
  if (information.contains(QStringLiteral("FileFormat")))
    format_ = information.value(QStringLiteral("FileFormat")).toString();
  if (information.contains(QStringLiteral("FileHeaderVersion")))
    headerVersion_ = information.value(QStringLiteral("FileHeaderVersion")).toULongLong();
  if (information.contains(QStringLiteral("FileOFXVersion")))
    ofxVersion_ = information.value(QStringLiteral("FileOFXVersion")).toULongLong();
  updateFileInformationString();
}

void KvImportOFXFileInformationView::updateFileInformationString() {
  QString line;
  // Line breaks of a header value would break the one line.
  const auto flat = [](QString text) { return text.replace(u'\r', u' ').replace(u'\n', u' '); };
  if (!encoding_.isEmpty())
    line += pieceTitle("_IMPORT_SETTINGS_CHARACTERS_ENCODING_TITLE") + QStringLiteral(": ") +
            flat(encoding_) + QStringLiteral("; ");
  if (!format_.isEmpty())
    line += pieceTitle("_FORMAT") + QStringLiteral(": ") + flat(format_) + QStringLiteral("; ");
  // Zero stands for "unknown" in both numbers, so a header that really gave 0 would show no piece
  // either.
  if (headerVersion_ != 0)
    line += pieceTitle("_TYPE") + QStringLiteral(": ") + QString::number(headerVersion_) +
            QStringLiteral("; ");
  if (ofxVersion_ != 0)
    line += pieceTitle("_VERSION") + QStringLiteral(": ") + QString::number(ofxVersion_);
  ofxFileInformationDetailLabel_->setText(line);
}

void KvImportOFXFileInformationView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXFileInformationView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

// Measures at the view's present width, so a caller must give it the final width first, as the
// sheet controller's layout does.
std::optional<double> KvImportOFXFileInformationView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// The 20 are the side margins of 10 each, and a narrower view measures at 0 instead of a negative
// width. With a title 13 high the result is 44: 10 above, two rows of 13 and 8 below.
std::optional<double> KvImportOFXFileInformationView::neededHeightForWidth(double width) const {
  const double h = std::ceil(
      ofxFileInformationLabel_->currentNeededSizeForWidth(std::max(0.0, width - 20)).height());
  return 2 * h + 18;
}

void KvImportOFXFileInformationView::layoutSubviews() {
  const double w = std::max(0.0, bounds().width() - 20);
  // Must be the measure used in neededHeightForWidth(), or the second row no longer fits the
  // height asked for. With h = 13 the rows start at 10 and 23.
  const double h = std::ceil(ofxFileInformationLabel_->currentNeededSizeForWidth(w).height());
  ofxFileInformationLabel_->setFrame(QRectF(10, 10, w, h));
  ofxFileInformationDetailLabel_->setFrame(QRectF(10, 10 + h, w, h));
}
