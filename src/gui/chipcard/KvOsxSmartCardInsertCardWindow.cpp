/*
 * Sets up a fixed picture of a card reader with a card layer that two looping animations move and
 * fade. The constructor sizes the window and hands over to mainInit, which builds the picture
 * view, adds its layers and starts the animations on the card.
 */
#include "KvOsxSmartCardInsertCardWindow.h"

#include "KvColor.h"
#include "KvSmartCardPictureLayer.h"
#include "KvLabel.h"
#include "KvSmartCardLoopAnimation.h"
#include "KvSmartCardPictureView.h"
#include "Localization.h"

KvOsxSmartCardInsertCardWindow::KvOsxSmartCardInsertCardWindow(const QRect& contentRect,
                                                               std::function<double()> clock) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint);
  // Has to precede mainInit, which reads height() to place the picture.
  setGeometry(contentRect);
  mainInit(std::move(clock));
}

KvOsxSmartCardInsertCardWindow::~KvOsxSmartCardInsertCardWindow() = default;

void KvOsxSmartCardInsertCardWindow::mainInit(std::function<double()> clock) {
  setWindowTitle(kvp::tr("_HBCI_NO_CARD_READER_FOUND"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, KvColor::kavaroBackgroundColor().systemColor());
  setPalette(palette);
  infoLabel_ = new KvLabel(QRectF(), this);
  infoLabel_->hide();
  const QRectF picture(20, 60, 147, 270);
  // The picture's rectangle counts y from the bottom, so it is flipped for Qt: in a window 400
  // high its top lands at 400 - 60 - 270 = 70.
  pictureView_ = new KvSmartCardPictureView(
      QRect(int(picture.x()), int(height() - picture.y() - picture.height()), int(picture.width()),
            int(picture.height())),
      this, std::move(clock));
  // The card first, so that the reader's front covers it as it slides in.
  cardLayer_ =
      pictureView_->addPictureLayer(QStringLiteral("chipcard"), QRectF(42, 130, 103, 129), true);
  pictureView_->addPictureLayer(QStringLiteral("cardreader"), QRectF(0, 0, 116, 134), false);
  startCardAnimationForLayer(cardLayer_);
}

void KvOsxSmartCardInsertCardWindow::startCardAnimationForLayer(
    const std::shared_ptr<KvSmartCardPictureLayer>& layer) {
  if (!layer || !pictureView_) return;
  // Read once and given to both animations, so that fading and sliding start together.
  const double begin = pictureView_->layerTime();
  layer->addAnimation(KvSmartCardLoopAnimation::cardOpacity(begin));
  layer->addAnimation(KvSmartCardLoopAnimation::cardPosition(begin));
}
