/*
 * Combines a transparent, frameless QPlainTextEdit with a rounded background that the surrounding
 * view draws itself. initalizeParameter builds the text view, then its scroller, then the theme
 * observer; a theme change recolours the text and repaints the scroller and the frame.
 */
#include "KvOsxContactTextView.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>

#include "FontTable.h"
#include "KvOsxContactTextViewScroller.h"
#include "NotificationCenter.h"

KvOsxContactTextView::KvOsxContactTextView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  initalizeParameter();
}

// The theme observer goes with the view (its context).
KvOsxContactTextView::~KvOsxContactTextView() = default;

void KvOsxContactTextView::initalizeParameter() {
  // Each part has its own check, so a repeated call creates just what is absent. The text view has
  // to come first, because the scroller is installed in it.
  if (!textView_) {
    auto* text = new QPlainTextEdit(this);
    text->setFrameShape(QFrame::NoFrame);
    text->setAutoFillBackground(false);
    text->viewport()->setAutoFillBackground(false);
    text->setBackgroundVisible(false);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    text->setPalette(palette);
    text->setFont(kvp::FontTable::systemFont(11));
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Between words only, like the other text views (a longer word is cut at the edge).
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_ = text;
    // Needs textView_ to be set already, as applyTextColors returns at once without it.
    applyTextColors();
  }
  if (!verticalScroller_) {
    std::unique_ptr<KvOsxContactTextViewScroller> scroller =
        KvOsxContactTextViewScroller::scroller();
    // The pointer is kept before release gives up ownership; being a QPointer, it turns null when
    // the text view deletes the scroller.
    verticalScroller_ = scroller.get();
    textView_->setVerticalScrollBar(scroller.release());  // the text view takes it over
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  if (!observesTheme_) {
    observesTheme_ = true;
    kvp::NotificationCenter::defaultCenter().addObserver(
        KvColor::themeChangedNotification(), nullptr,
        [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  }
  layoutSubviews();
}

QPlainTextEdit* KvOsxContactTextView::textView() const { return textView_; }
QAbstractScrollArea* KvOsxContactTextView::scrollView() const { return textView_; }
KvOsxContactTextViewScroller* KvOsxContactTextView::verticalScroller() const {
  return verticalScroller_;
}

void KvOsxContactTextView::applyTextColors() {
  if (!textView_) return;
  const QColor color = KvColor::kavaroContactTextFontColor().systemColor();
  QPalette palette = textView_->palette();
  // The text and, with it, the insertion point.
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::Base, Qt::transparent);
  textView_->setPalette(palette);
}

void KvOsxContactTextView::colorThemeDidChange() {
  applyTextColors();
  if (verticalScroller_) verticalScroller_->update();
  update();
}

void KvOsxContactTextView::setFrame(const QRectF& frame) {
  // Compared before the base call replaces the old frame; a move alone needs no new layout.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvOsxContactTextView::layoutSubviews() {
  if (!textView_) return;
  const QRectF inner = bounds().adjusted(2, 2, -2, -2);
  // Rounds outwards to whole pixels: an inner width of 96.5 starting at 2 becomes 97.
  textView_->setGeometry(inner.toAlignedRect());
}

void KvOsxContactTextView::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  // The inset keeps the 0.5-wide outline, which is centred on the path, inside the bounds.
  const QRectF frame = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(KvColor::kavaroBackgroundColor().systemColor());
  painter.setPen(QPen(KvColor::kavaroSubFontColor().systemColor(), 0.5));
  painter.drawRoundedRect(frame, 5, 5);
  painter.restore();
}
