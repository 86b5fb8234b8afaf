/*
 * Turns a count of changes into a short coloured line of text and measures the room that text
 * takes. A new count picks text and colour, and the label is then placed again inside the view's
 * present bounds. The view does not resize itself: its owner reads currentNeededSize after a new
 * count and sets the frame.
 */
#include "KvWAccountChangesView.h"

#include "KvWidgetTexts.h"

#include "KvColor.h"
#include "KvLabel.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

namespace {

const KvColor kSomeColor(1, 1, 1, 1);
const KvColor kNoneColor(0.5, 0.5, 0.5, 1);

}  // namespace

// The label has to exist before setFrame, as layoutSubviews returns without it. The last call
// covers a frame of unchanged size, for which setFrame skips the layout.
KvWAccountChangesView::KvWAccountChangesView(const QRectF& frame, QWidget* parent) {
  if (parent) setParent(parent);
  setAttribute(Qt::WA_TranslucentBackground);
  loadGuiElements();
  setFrame(frame);
  layoutSubviews();
}

KvWAccountChangesView::~KvWAccountChangesView() { unloadGuiElements(); }

void KvWAccountChangesView::loadGuiElements() {
  if (changesLabel_) return;
  changesLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by this view
  QFont font = changesLabel_->font();
  font.setPixelSize(10);
  changesLabel_->setFont(font);
  changesLabel_->setTextColor(KvColor::whiteColor());
  changesLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  changesLabel_->setLineBreakMode(2);
}

void KvWAccountChangesView::unloadGuiElements() {
  delete changesLabel_;
  changesLabel_ = nullptr;
}

QString KvWAccountChangesView::text() const {
  return changesLabel_ ? changesLabel_->text() : QString();
}

void KvWAccountChangesView::updateChangesLabelWithChanges(qint64 changes) {
  changes_ = changes;
  QString text;
  const KvColor* color = &kSomeColor;
  if (changes >= 2) {
    text = KvWidgetTexts::text("_TODAY_EXTENSION_NEW_TRANSACTIONS_TITLE").arg(changes);
  } else if (changes == 1) {
    text = KvWidgetTexts::text("_TODAY_EXTENSION_NEW_TRANSACTION_TITLE");
  } else {
    text = KvWidgetTexts::text("_TODAY_EXTENSION_NO_NEW_TRANSACTIONS_TITLE");
    color = &kNoneColor;
  }
  // Counts of 0 and -3 give the same text, so the second call ends here; changes_ has its new
  // value by then.
  if (!changesLabel_ || text == changesLabel_->text()) return;
  changesLabel_->setText(text);
  changesLabel_->setTextColor(*color);
  layoutSubviews();
}

QSizeF KvWAccountChangesView::currentNeededStringSize() const {
  if (!changesLabel_ || changesLabel_->text().isEmpty()) return QSizeF(0, 0);
  const QFontMetricsF metrics(changesLabel_->font());
  // The huge rectangle keeps word wrap from setting in.
  const QRectF needed =
      metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::TextWordWrap, changesLabel_->text());
  return QSizeF(std::ceil(needed.width()), std::ceil(needed.height()));
}

// The extra room matches layoutSubviews: for a text of 40 by 12 the label spans 1 to 45 in a view
// 45 wide, and lies at ceil(8) - 6 = 2 in a view 16 high, with 2 left below.
QSizeF KvWAccountChangesView::currentNeededSize() const {
  const QSizeF text = currentNeededStringSize();
  return QSizeF(text.width() + 5, text.height() + 4);
}

void KvWAccountChangesView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  kvp::View<QWidget>::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvWAccountChangesView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

void KvWAccountChangesView::layoutSubviews() {
  if (!changesLabel_) return;
  const QSizeF needed = currentNeededStringSize();
  const QRectF b = bounds();
  // The label draws its text 2 points inside its sides.
  changesLabel_->setFrame(
      QRectF(3 - 2, std::ceil(b.y() + 0.5 * b.height()) - std::ceil(0.5 * needed.height()),
             needed.width() + 4, needed.height()));
}
