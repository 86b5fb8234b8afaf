/*
 * Shows a single value as centred text in one label. setTextObject() tells plain text from a
 * dictionary, picks the font size to suit, and lays the label out again, since the text's height
 * decides where it sits. The representing object is kept in the base class, so textObject()
 * returns what was set and shownText() what is displayed.
 */
#include "KvDatabaseMergeQuestionTextCell.h"

#include <cmath>

#include "KvLabel.h"
#include "KvMergeObjectReader.h"

namespace {

QFont systemFontOfSize(double size) {
  QFont font;
  font.setPointSizeF(size);
  return font;
}

// Line breaks become spaces so that one value stays one line. The ellipsis counts towards the
// limit: with 120, a text of 130 characters is cut to 119 plus the ellipsis.
QString shortLine(QString text, int maxLength) {
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (text.size() > maxLength) text = text.left(maxLength - 1) + QChar(0x2026);
  return text;
}

}  // namespace

KvDatabaseMergeQuestionTextCell::KvDatabaseMergeQuestionTextCell(const QRectF& frame,
                                                                 int presentationStyle,
                                                                 QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  objectLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the cell
  objectLabel_->setAlignment(Qt::AlignHCenter);
  objectLabel_->setLineBreakMode(0);
  objectLabel_->setFont(systemFontOfSize(30));
  // Mouse events pass through the label to the cell beneath it.
  objectLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KvDatabaseMergeQuestionTextCell::setTextObject(const QVariant& object) {
  setRepresentingObject(object);
  // Restores the large font, because an earlier dictionary may have left the label at 15.
  objectLabel_->setFont(systemFontOfSize(30));
  if (KvMergeObjectReader::isText(object)) {
    objectLabel_->setText(object.toString());
  } else if (const auto dict = KvMergeObjectReader::dictionary(object)) {
    QStringList lines;
    // The limit counts accepted lines, so the class name, values that aren't text and empty texts
    // don't use it up.
    for (auto it = dict->cbegin(); it != dict->cend() && lines.size() < kMaxDictionaryLines; ++it)
      if (it.key() != QLatin1String("ObjectClass") && KvMergeObjectReader::isText(it.value()) &&
          !it.value().toString().isEmpty())
        lines << shortLine(it.value().toString(), kMaxLineLength);
    objectLabel_->setFont(systemFontOfSize(15));
    objectLabel_->setText(lines.join(QLatin1Char('\n')));
  } else {
    objectLabel_->setText(QString());
  }
  layoutSubviews();
}

QString KvDatabaseMergeQuestionTextCell::shownText() const { return objectLabel_->text(); }

void KvDatabaseMergeQuestionTextCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  objectLabel_->setText(QString());
}

std::optional<double> KvDatabaseMergeQuestionTextCell::neededHeightForWidth(double width) const {
  // The extra 20 become 10 above and 10 below the text when the cell gets exactly this height.
  return objectLabel_->currentNeededSizeForWidth(width).height() + 20;
}

void KvDatabaseMergeQuestionTextCell::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const double h = objectLabel_->currentNeededSizeForWidth(W).height();
  // Rounding up keeps the label's top on a whole number: for H = 100 and h = 35, 32.5 becomes 33.
  objectLabel_->setFrame(QRectF(0, std::ceil((H - h) / 2), W, h));
}
