/*
 * Stacks up to two warning texts from the top, each with a right-aligned button below it, and
 * derives the view's own height from the result. The setters store a text and run a creating pass,
 * which makes or drops the widgets and resizes the view. A layout pass only moves what exists,
 * against the current width. Both go through the same routine, so order and spacing agree.
 */
#include "KvDayBalanceWarningInfoView.h"

#include <cmath>

#include "KvButton.h"
#include "KvLabel.h"
#include "KvTransactionListDrawing.h"

KvDayBalanceWarningInfoView::KvDayBalanceWarningInfoView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  setPostFrameDidChangeNotification(true);
}

void KvDayBalanceWarningInfoView::setCountWarning(const QString& text) {
  countWarning_ = text;
  rebuildElements();
}

void KvDayBalanceWarningInfoView::setBalanceWarning(const QString& text) {
  balanceWarning_ = text;
  rebuildElements();
}

// With bounds starting at 0 the buttons end at 290, which matches the layout pass only at a width
// of 300; at other widths the next layout moves them.
void KvDayBalanceWarningInfoView::rebuildElements() { place(true, bounds().x() + 10 + 280); }

void KvDayBalanceWarningInfoView::layoutSubviews() {
  place(false, bounds().x() + bounds().width() - 10);
}

void KvDayBalanceWarningInfoView::place(bool create, double rightEdge) {
  const QRectF b = bounds();
  const double cx = b.x() + 10, cw = b.width() - 20;
  // Deletion is deferred so that a button can be dropped during its own click, and the pointer is
  // cleared at once so that a later text builds a new widget.
  const auto dropView = [](auto*& view) {
    if (!view) return;
    view->hide();
    view->deleteLater();
    view = nullptr;
  };
  const auto setUp = [&](KvLabel*& label, KvButton*& button, const QString& text, double& c,
                         bool first) {
    if (text.isEmpty()) {
      dropView(label);
      dropView(button);
      return;
    }
    if (create) {
      if (!label) {
        label = new KvLabel(QRectF(), this);
        label->setLineBreakMode(0);
        // The theme's text colour, not fixed black: the popover is dark under a dark theme.
        label->setTextColor(KvColor::kavaroNormalTextColor());
        label->show();
      }
      label->setText(text);
      if (!button) {
        button = new KvButton(QRectF(), this);
        button->show();
      }
      button->setText(KvTransactionListDrawing::core("_HIDE_WARNING"));
    }
    if (!label || !button) return;
    const double h = std::ceil(label->currentNeededSizeForWidth(cw).height());
    label->setFrame(QRectF(cx, first ? 10 : c, cw, h));
    // A first label 30 high spans 10 to 40, so its button starts at 50; a button 24 high then
    // leaves c at 84 for the next label.
    c = first ? h + 20 : c + h + 10;
    const QSizeF size = button->sizeHint();
    button->setFrame(QRectF(rightEdge - size.width(), c, size.width(), size.height()));
    c += size.height() + 10;
  };
  double c = 10;
  setUp(countLabel_, countButton_, countWarning_, c, true);
  setUp(balanceLabel_, balanceButton_, balanceWarning_, c, false);
  neededHeight_ = std::ceil(c);
  // Only the creating pass resizes the view, so a layout pass can't set off another resize.
  if (create && frame().height() != neededHeight_)
    setFrame(QRectF(frame().topLeft(), QSizeF(frame().width(), neededHeight_)));
}
