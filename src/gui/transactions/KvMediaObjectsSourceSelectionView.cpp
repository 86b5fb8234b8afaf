/*
 * Stacks the buttons for choosing where an attachment comes from, camera first and file second,
 * and passes each click to an action supplied from outside. The constructor settles whether there
 * is a camera button, and height, width and layout follow from that. The needed sizes can be read
 * before a frame is set, and setFrame then places the buttons for the new size.
 */
#include "KvMediaObjectsSourceSelectionView.h"

#include <cmath>

#include "KvButton.h"
#include "KvTransactionListDrawing.h"

namespace {

KvButton* sourceChooserButton(QWidget* parent, const char* key) {
  auto* button = new KvButton(QRectF(0, 0, 10, 30), parent);
  button->setButtonStyle(1);
  button->setText(KvTransactionListDrawing::core(key));
  return button;
}

}  // namespace

KvMediaObjectsSourceSelectionView::KvMediaObjectsSourceSelectionView(bool withCamera,
                                                                     const QRectF& frame,
                                                                     QWidget* parent)
    : KvView(frame, parent) {
  if (withCamera) cameraButton_ = sourceChooserButton(this, "_IMAGE_TAKE_PICTURE_TITLE");
  fileButton_ = sourceChooserButton(this, "_ADD_FILE_WITH_POINTS");
  layoutSubviews();
}

KvButton* KvMediaObjectsSourceSelectionView::cameraButton() const { return cameraButton_; }
KvButton* KvMediaObjectsSourceSelectionView::fileButton() const { return fileButton_; }
// With both buttons the second spans 40 to 70, so 75 leaves a margin of 5 after it.
double KvMediaObjectsSourceSelectionView::neededHeightValue() const {
  return cameraButton_ ? 75 : 45;
}

double KvMediaObjectsSourceSelectionView::neededWidth() const {
  const double camera = cameraButton_ ? cameraButton_->neededWidth() : 0;
  const double file = fileButton_ ? fileButton_->neededWidth() : 0;
  // The 10 covers the layout's left inset of 5 and an equal one on the right.
  return std::ceil(std::max(camera, file)) + 10;
}

void KvMediaObjectsSourceSelectionView::setCameraButtonAction(const QObject* target,
                                                              std::function<void()> action) {
  // Without a camera button the action is silently dropped, so callers need not check first.
  if (cameraButton_)
    cameraButton_->setActionForTarget(QStringLiteral("showCamera:"), target,
                                      [action](const QVariant&) { action(); });
}

void KvMediaObjectsSourceSelectionView::setFileButtonAction(const QObject* target,
                                                            std::function<void()> action) {
  if (fileButton_)
    fileButton_->setActionForTarget(QStringLiteral("showFileSelection:"), target,
                                    [action](const QVariant&) { action(); });
}

void KvMediaObjectsSourceSelectionView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  // Button positions are relative to this view, so a mere move needs no new layout.
  if (resized) layoutSubviews();
}

void KvMediaObjectsSourceSelectionView::layoutSubviews() {
  if (!fileButton_) return;
  const double fileWidth = fileButton_->neededWidth();
  fileButton_->setFrame(QRectF(5, cameraButton_ ? 40 : 5, fileWidth, 30));
  if (!cameraButton_) return;
  const double cameraWidth = cameraButton_->neededWidth();
  cameraButton_->setFrame(QRectF(5, 5, cameraWidth, 30));
  if (cameraWidth == fileWidth) return;
  // The narrower button is centred under (or over) the wider one.
  KvButton* narrower = cameraWidth < fileWidth ? cameraButton_.data() : fileButton_.data();
  const QRectF frame = narrower->frame();
  // The wider button stays at x 5, so the centres match only at the needed width: at 110, with
  // buttons of 100 and 60, the narrower starts at 55 - 30 = 25.
  narrower->setFrame(QRectF(bounds().width() / 2 - std::ceil(frame.width() / 2), frame.y(),
                            frame.width(), frame.height()));
}
