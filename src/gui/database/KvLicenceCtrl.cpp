/*
 * Shows one window with a licence text and looks after its own lifetime. showLicences either
 * brings the open window forward or builds a controller, stores a shared pointer to it in self_
 * and shows it. Every accepted close, from the button, the title bar or the program's end, arrives
 * in eventFilter, which saves the size, clears the static weak pointer and gives up self_. Layout
 * runs from the same filter on each resize.
 */
#include "KvLicenceCtrl.h"

#include "KvOsxLicenseTextView.h"

#include "KvButton.h"
#include "KvDeferredRelease.h"
#include "KvView.h"

#include "Bundle.h"
#include "Localization.h"
#include "UserDefaults.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

constexpr int kMinimumSide = 400;
constexpr int kButtonWidth = 150;
// The window's size, kept between runs.
const char* const kLicenceFrameKey = "NSWindow Frame LicenseWindowSaveName";
constexpr qint64 kMaxLicenceSize = 8 * 1024 * 1024;

std::weak_ptr<KvLicenceCtrl>& openLicenceController() {
  static std::weak_ptr<KvLicenceCtrl> open;
  return open;
}

}  // namespace

void KvLicenceCtrl::showLicences() {
  if (const auto open = openLicenceController().lock()) {
    open->show();
    return;
  }
  auto controller = std::make_shared<KvLicenceCtrl>();
  // Must be set before the window can close: eventFilter runs the closing work only while self_
  // holds something. Without it the controller would also be destroyed when this function returns.
  controller->self_ = controller;
  openLicenceController() = controller;
  controller->show();
}

void KvLicenceCtrl::closeLicence() {
  if (const auto open = openLicenceController().lock()) open->close();
}

std::shared_ptr<KvLicenceCtrl> KvLicenceCtrl::sharedController() {
  return openLicenceController().lock();
}

KvLicenceCtrl::KvLicenceCtrl() {
  createElements();
  // Closing at quit takes the same path as the button, so the size is saved then as well. The
  // connection ends with the controller, as this is its context object.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { close(); });
}

KvLicenceCtrl::~KvLicenceCtrl() {
  // The window is destroyed with the members after this body, and its last events must not reach a
  // controller that is being torn down.
  if (window_) window_->removeEventFilter(this);
}

QWidget* KvLicenceCtrl::window() const { return window_.get(); }
KvOsxLicenseTextView* KvLicenceCtrl::licenceTextView() const { return licenceTextView_; }
KvButton* KvLicenceCtrl::closeButton() const { return closeButton_; }

void KvLicenceCtrl::createElements() {
  window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
  window_->setObjectName(QStringLiteral("KvLicenceWindow"));
  window_->setWindowTitle(kvp::tr("_LICENCE"));
  window_->setMinimumSize(kMinimumSide, kMinimumSide);
  QSize size(kMinimumSide, kMinimumSide);
  // Kept as "width height".
  const QStringList saved = kvp::UserDefaults::standardUserDefaults()
                                .stringForKey(QLatin1String(kLicenceFrameKey))
                                .split(QLatin1Char(' '));
  // Anything but two parts keeps 400 × 400. A part that is no number reads as 0 and is raised to
  // 400, so "abc 500" gives 400 × 500. "300 5000" gives 400 × 4000.
  if (saved.size() == 2)
    size = QSize(saved[0].toInt(), saved[1].toInt()).expandedTo(size).boundedTo(QSize(4000, 4000));
  window_->resize(size);
  contentView_ = new KvView(QRectF(0, 0, size.width(), size.height()), window_.get());
  contentView_->setBackgroundColor(KvColor(0.93, 0.93, 0.93, 1));
  licenceTextView_ =
      new KvOsxLicenseTextView(QRectF(0, 0, size.width(), size.height() - 45), contentView_);
  licenceTextView_->setEditable(false);
  licenceTextView_->setSelectable(false);
  licenceTextView_->setRichText(true);
  licenceTextView_->setRichTextString(getLicenceString());
  closeButton_ = new KvButton(QRectF(0, 0, kButtonWidth, 25), contentView_);
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setControlType(0);
  closeButton_->setText(kvp::tr("_CLOSE"));
  closeButton_->setFocusPolicy(Qt::NoFocus);
  closeButton_->setActionForTarget(QStringLiteral("close:"), this,
                                   [this](const QVariant&) { close(); });
  window_->installEventFilter(this);
  layoutElements();
}

void KvLicenceCtrl::layoutElements() {
  // In a window 400 high the text ends at 355 and the button covers 370 to 395. In one 400 wide
  // the button starts at x = 125.
  const double w = window_->width(), h = window_->height();
  contentView_->setFrame(QRectF(0, 0, w, h));
  licenceTextView_->setFrame(QRectF(0, 0, w, h - 45));
  // Centred, 30 above the bottom edge, whatever the size.
  closeButton_->setFrame(QRectF(std::round((w - kButtonWidth) / 2), h - 30, kButtonWidth, 25));
}

void KvLicenceCtrl::show() {
  // Runs on each call, so asking for the licences again moves an open window back to the centre.
  // The whole screen counts, not just its available part: a 400 × 400 window on 1920 × 1080 goes
  // to 760, 340.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    window_->move(area.x() + int(std::round(area.width() / 2.0 - window_->width() / 2.0)),
                  area.y() + int(std::round(area.height() / 2.0 - window_->height() / 2.0)));
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void KvLicenceCtrl::close() {
  if (window_) window_->close();
}

QString KvLicenceCtrl::getLicenceString() {
  const QString path =
      kvp::Bundle::pathForResource(QStringLiteral("Licence"), QStringLiteral("html"));
  if (path.isEmpty()) return QString();
  QFile file;
  // The size is checked before reading, so a file above 8 MiB is never loaded into memory and
  // counts as unreadable.
  if (!kvp::openReadOnly(file, path) || file.size() > kMaxLicenceSize) return QString();
  return QString::fromUtf8(file.readAll());
}

bool KvLicenceCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.get()) {
    if (event->type() == QEvent::Resize) layoutElements();
    // The filter sees the event before the window handles it. self_ is empty once didClose has
    // run, so a second close event neither saves again nor releases twice.
    if (event->type() == QEvent::Close && event->isAccepted() && self_) windowWillClose();
  }
  return QObject::eventFilter(watched, event);
}

void KvLicenceCtrl::windowWillClose() {
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QStringLiteral("%1 %2").arg(window_->width()).arg(window_->height()),
      QLatin1String(kLicenceFrameKey));
  didClose();
}

void KvLicenceCtrl::didClose() {
  if (licenceTextView_) licenceTextView_->deleteLater();
  // Forgotten at once, not when the controller is destroyed, so a showLicences later in the same
  // turn builds a new window instead of raising the closing one. The comparison keeps a different
  // controller's entry.
  if (openLicenceController().lock().get() == this) openLicenceController().reset();
  // The window is still closing: the controller (and with it the window) goes on the next turn.
  KvDeferredRelease::afterThisTurn(std::move(self_));
}
