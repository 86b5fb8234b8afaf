#include "KvImportSheetWindow.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>

#include <algorithm>

#include "KvColor.h"
#include "KvWorkWindow.h"
#include "ThemePalette.h"

KvImportSheetWindow::KvImportSheetWindow(QWidget* windowToShowIn, QWidget* content, bool resizable)
    : QWidget(KvWorkWindow::of(windowToShowIn),
              Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      content_(content),
      resizable_(resizable) {
  setObjectName(QStringLiteral("KvImportSheetWindow"));
  setAutoFillBackground(true);
  kvp::ThemePalette::follow(this);
  QPalette palette = this->palette();
  palette.setColor(
      QPalette::Window,
      KvColor::colorWithName(QStringLiteral("kavaroOsxAlertBackgroundColor")).systemColor());
  setPalette(palette);
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
  if (!parentWidget()) setAttribute(Qt::WA_DeleteOnClose, false);
  const QSize size = content ? content->size() : QSize(300, 100);
  // A resizable sheet's content lays out at any width down to the one every import sheet fits;
  // lower than its own height it scrolls.
  contentMinimum_ =
      resizable ? QSize(std::min(size.width(), kLeastContentWidth), size.height()) : size;
  scroller_ = new QScrollArea(this);
  scroller_->setObjectName(QStringLiteral("KvImportSheetScroller"));
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setFocusPolicy(Qt::NoFocus);
  scroller_->setWidgetResizable(false);
  scroller_->setAutoFillBackground(false);
  scroller_->viewport()->setAutoFillBackground(false);
  scroller_->setGeometry(QRect(QPoint(0, 0), size));
  if (content) {
    // The scroller would paint the content's background; it keeps drawing its own.
    const bool fills = content->autoFillBackground();
    scroller_->setWidget(content);
    content->setAutoFillBackground(fills);
    content->move(0, 0);
    content->show();
  }
  if (resizable) {
    setMinimumSize(size);
  } else {
    setFixedSize(size);
  }
  resize(size);
}

void KvImportSheetWindow::showEvent(QShowEvent* event) {
  // Placed as it shows, not as it is made: the window it belongs to may still have been made
  // and not yet shown or sized then (a database opening for the file).
  if (!event->spontaneous())
    KvWorkWindow::placeOver(this, KvWorkWindow::ownerFor(parentWidget()), true);
  QWidget::showEvent(event);
}

KvImportSheetWindow::~KvImportSheetWindow() {
  releaseContent();
  if (!ended_) {
    // Gone with its window: the completion still runs, as after a cancel.
    ended_ = true;
    if (completion_) {
      auto completion = std::move(completion_);
      completion(0);
    }
  }
}

void KvImportSheetWindow::releaseContent() {
  if (content_ && scroller_ && scroller_->widget() == content_) {
    content_->hide();
    scroller_->takeWidget();
    content_->setParent(nullptr);
    content_->move(0, 0);
  }
  content_ = nullptr;
}

void KvImportSheetWindow::setContentMinimumSize(const QSize& size) {
  contentMinimum_ = size;
  layoutContent();
}

void KvImportSheetWindow::layoutContent() {
  if (!scroller_) return;
  scroller_->setGeometry(rect());
  if (!resizable_ || !content_ || ended_) return;
  // The room inside the sheet, less a scroller's width where the other direction scrolls; the
  // content gives up that width rather than scroll sideways by it.
  const QSize room = size();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
  QSize target = room.expandedTo(contentMinimum_);
  if (target.height() > room.height())
    target.setWidth(std::max(contentMinimum_.width() - bar, room.width() - bar));
  if (target.width() > room.width())
    target.setHeight(std::max(contentMinimum_.height(), room.height() - bar));
  if (resize_) resize_(target);
  if (content_ && content_->size() != target) content_->resize(target);
}

void KvImportSheetWindow::endSheet(int code) {
  if (ended_) return;
  ended_ = true;
  hide();
  releaseContent();
  auto completion = std::move(completion_);
  completion_ = nullptr;
  QTimer::singleShot(0, this, [this, completion, code] {
    if (completion) completion(code);
    deleteLater();
  });
}

void KvImportSheetWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && escape_) {
    event->accept();
    escape_();
    return;
  }
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && return_ &&
      !event->isAutoRepeat()) {
    event->accept();
    return_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void KvImportSheetWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutContent();
}

void KvImportSheetWindow::closeEvent(QCloseEvent* event) {
  // The window system's close is the sheet's cancel.
  event->ignore();
  if (escape_) escape_();
}
