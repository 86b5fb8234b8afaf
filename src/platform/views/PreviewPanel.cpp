/*
 * Manages a single self-deleting tool window whose label holds either a picture or wrapped text.
 * Callers reach it through sharedPreviewPanel, which builds a new panel whenever the previous one
 * has been destroyed.
 */
#include "PreviewPanel.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace kvp {

namespace {
// A QPointer turns null when the panel is deleted, which is how the accessors notice that it has
// gone.
QPointer<PreviewPanel> sharedPanel;
}

PreviewPanel::PreviewPanel() : QWidget(nullptr, Qt::Tool) {
  label_ = new QLabel(this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  resize(480, 360);
}

PreviewPanel& PreviewPanel::sharedPreviewPanel() {
  if (!sharedPanel) {
    // Deletes itself when closed; the application closes it when quitting.
    sharedPanel = new PreviewPanel();
    sharedPanel->setAttribute(Qt::WA_DeleteOnClose, true);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     sharedPanel.data(), &QWidget::close);
  }
  return *sharedPanel;
}

bool PreviewPanel::sharedPreviewPanelExists() { return !sharedPanel.isNull(); }

void PreviewPanel::setItem(const QImage& image, const QString& text) {
  if (!image.isNull()) {
    // QLabel drops its text when given a pixmap, and its pixmap when given text, so nothing needs
    // clearing first.
    label_->setPixmap(QPixmap::fromImage(image));
  } else {
    label_->setText(text);
  }
}

void PreviewPanel::toggle() {
  if (isVisible()) {
    close();  // and gone: the next toggle makes a new one
    return;
  }
  show();
  raise();
  activateWindow();
}

}  // namespace kvp
