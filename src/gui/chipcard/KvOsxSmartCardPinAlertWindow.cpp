#include "KvOsxSmartCardPinAlertWindow.h"

#include "FontTable.h"
#include "KvColor.h"
#include "KvSmartCardPictureLayer.h"
#include "KvLabel.h"
#include "KvSmartCard.h"
#include "KvSmartCardLoopAnimation.h"
#include "KvSmartCardPictureView.h"
#include "KvSmartCardReader.h"
#include "Localization.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetricsF>

#include <cmath>

namespace {

// The text column right of the picture.
constexpr double kLabelX = 116 + 40;
constexpr double kLabelWidth = KvOsxSmartCardPinAlertWindow::kWidth - kLabelX - 20;

QFont labelFont() { return kvp::FontTable::systemFont(13); }

// A name from the card reader: one line of printable characters, at most about three lines of
// the text column long.
QString plainReaderName(const QString& name) {
  QString line;
  line.reserve(name.size());
  for (const QChar c : name) line += c.isPrint() ? c : QChar(u' ');
  line = line.simplified();
  // Sixty characters, even the widest, stay within three lines of the column: only a longer name
  // needs measuring.
  if (line.size() <= 60) return line;
  return QFontMetricsF(labelFont()).elidedText(line, Qt::ElideRight, 3 * kLabelWidth);
}

}  // namespace

KvOsxSmartCardPinAlertWindow::KvOsxSmartCardPinAlertWindow(const KvSmartCard* card,
                                                           std::function<double()> clock)
    : smartCard_(card) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint);
  setFixedSize(kWidth, kHeight);
  setSupportsFullscreenMode(false);
  mainInit(std::move(clock));
}

KvOsxSmartCardPinAlertWindow::~KvOsxSmartCardPinAlertWindow() = default;

QString KvOsxSmartCardPinAlertWindow::textForReaderName(const QString& readerName) {
  return kvp::tr("_HBCI_ENTER_PIN_CARD_READER") +
         QStringLiteral("\n%1\n\n").arg(plainReaderName(readerName));
}

void KvOsxSmartCardPinAlertWindow::mainInit(std::function<double()> clock) {
  setWindowTitle(kvp::tr("_HBCI_ENTER_PIN_SECURE_TITLE"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, KvColor::kavaroBackgroundColor().systemColor());
  setPalette(palette);
  // The content is laid out y up from the bottom: a rectangle (x, y, w, h) stands at Qt's
  // (x, height − y − h).
  const QRectF picture(20, 60, 116, 134);
  pictureView_ = new KvSmartCardPictureView(
      QRect(int(picture.x()), int(kHeight - picture.y() - picture.height()), int(picture.width()),
            int(picture.height())),
      this, std::move(clock));
  pictureView_->addPictureLayer(QStringLiteral("cardreader"), QRectF(0, 0, 116, 134), false);
  pressedNums_ = pictureView_->addPictureLayer(QStringLiteral("cardreaderPressedNums"),
                                               QRectF(20, 29, 50, 55), true);
  pressedNums_->setOpacity(0);

  const QString readerName =
      smartCard_ && smartCard_->cardReader() ? smartCard_->cardReader()->name() : QString();
  auto* label = new KvLabel(QRectF(kLabelX, 20, kLabelWidth, 20), this);
  label->setFont(labelFont());
  label->setTextColor(KvColor::kavaroMainFontColor());
  label->setLineBreakMode(0);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setText(textForReaderName(readerName));
  const double height = std::ceil(label->currentNeededSizeForWidth(kLabelWidth).height());
  // Its top edge 20 below the top of the content, growing downwards.
  label->setFrame(QRectF(kLabelX, 20, kLabelWidth, height));
  infoLabel_ = label;
  startFadeInFandeOutAnimationForLayer(pressedNums_);
}

void KvOsxSmartCardPinAlertWindow::startFadeInFandeOutAnimationForLayer(
    const std::shared_ptr<KvSmartCardPictureLayer>& layer) {
  if (!layer || !pictureView_) return;
  layer->addAnimation(KvSmartCardLoopAnimation::keyPulse(pictureView_->layerTime()));
}

void KvOsxSmartCardPinAlertWindow::closeWindow() {
  closing_ = true;
  close();
}

void KvOsxSmartCardPinAlertWindow::closeEvent(QCloseEvent* event) {
  // The PIN entry runs on the reader; only its end closes the window.
  if (!closing_) {
    event->ignore();
    return;
  }
  KvOsxStandardWindow::closeEvent(event);
}
