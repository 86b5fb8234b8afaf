/*
 * Shows HTML or plain text in a document view laid over the base class's hidden editor. The last
 * text given is kept in source_, so switching between rich and plain can render it again. The base
 * still does the layout, and the document view takes over the geometry the base gives its editor.
 */
#include "KvOsxAboutWindowTextView.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include "KvHtmlTextView.h"
#include "KvOsxTextView.h"
#include "KvOsxTextViewScroller.h"

KvOsxAboutWindowTextView::KvOsxAboutWindowTextView(const QRectF& frame, QWidget* parent)
    : KvTextView(frame, parent) {
  scroller()->setBackgroundColor(KvColor::whiteColor());
  // The plain editor of the base stays hidden: rich text needs a document view of its own.
  textView()->hide();
  richView_ = new KvHtmlTextView(this);
  richView_->setObjectName(QStringLiteral("richText"));
  QPalette palette = richView_->palette();
  palette.setColor(QPalette::Text, Qt::black);
  // A transparent base lets the white field behind the text show through.
  palette.setColor(QPalette::Base, Qt::transparent);
  richView_->setPalette(palette);
  richView_->setTextInteractionFlags(Qt::NoTextInteraction);
  richView_->show();
  // The base constructor cannot reach this class's override, so the new view gets its first
  // geometry here.
  layoutSubviews();
}

KvOsxAboutWindowTextView::~KvOsxAboutWindowTextView() = default;

KvHtmlTextView* KvOsxAboutWindowTextView::richTextView() const { return richView_; }

void KvOsxAboutWindowTextView::setRichTextString(const QString& html) {
  source_ = html;
  if (richText_)
    richView_->setHtml(html);
  else
    richView_->setPlainText(html);
}

QTextDocument* KvOsxAboutWindowTextView::textStorage() const { return richView_->document(); }

void KvOsxAboutWindowTextView::setRichText(bool on) {
  // An unchanged mode returns early, which spares setting the document anew.
  if (richText_ == on) return;
  richText_ = on;
  setRichTextString(source_);
}

bool KvOsxAboutWindowTextView::isEditable() const { return !richView_->isReadOnly(); }

void KvOsxAboutWindowTextView::setEditable(bool on) { richView_->setReadOnly(!on); }

bool KvOsxAboutWindowTextView::isSelectable() const {
  return richView_->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
}

void KvOsxAboutWindowTextView::setSelectable(bool on) {
  // The flags are replaced as a whole, not added to. Neither choice contains a link flag, so links
  // stay inert even when text can be selected.
  richView_->setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                        : Qt::NoTextInteraction);
}

void KvOsxAboutWindowTextView::layoutSubviews() {
  KvTextView::layoutSubviews();
  // The base must lay out first, as its editor's geometry is copied. The check covers layouts that
  // run before the constructor has made the view.
  if (richView_) richView_->setGeometry(textView()->geometry());
}

void KvOsxAboutWindowTextView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  // The white fill comes first or it would cover the lines. At a height of 120 the bottom line
  // lies at y = 119.
  painter.fillRect(b, Qt::white);
  // Lines along the bottom (darker) and the top edge, one point each.
  painter.fillRect(QRectF(0, b.height() - 1, b.width(), 1), QColor::fromRgbF(0.56f, 0.56f, 0.56f));
  painter.fillRect(QRectF(0, 0, b.width(), 1), QColor::fromRgbF(0.75f, 0.75f, 0.75f));
}
