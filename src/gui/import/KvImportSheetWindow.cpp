#include "KvImportSheetWindow.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

#include "KvColor.h"
#include "KvWorkWindow.h"
#include "ThemePalette.h"

KvImportSheetWindow::KvImportSheetWindow(QWidget* windowToShowIn, QWidget* content, bool resizable)
    : QWidget(KvWorkWindow::of(windowToShowIn),
              Qt::Sheet | Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      content_(content) {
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
  if (content) {
    content->setParent(this);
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
  if (content_ && content_->parentWidget() == this) {
    content_->hide();
    content_->setParent(nullptr);
  }
  content_ = nullptr;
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
  if (resize_ && !ended_) resize_(size());
}

void KvImportSheetWindow::closeEvent(QCloseEvent* event) {
  // The window system's close is the sheet's cancel.
  event->ignore();
  if (escape_) escape_();
}
