/*
 * Builds the about window from fixed coordinates and ties its life to its controller. showAbout
 * looks in a weak registry: a live controller is shown again, otherwise a new one is made, given a
 * strong reference to itself, registered and shown. The content is filled once, in the
 * constructor, from the bundle's resources and the application's properties. Closing comes back
 * through the event filter, which leads over windowWillClose to didClose; there the registry entry
 * is cleared and the self-reference handed to the deferred release, so window and controller
 * outlive the close event they are handling.
 */
#include "KvOsxAboutWindowCtrl.h"

#include "KvLicenceCtrl.h"
#include "KvOsxAboutWindowTextView.h"

#include "FontTable.h"
#include "KvButton.h"
#include "KvCMainAppManager.h"
#include "KvColor.h"
#include "KvDeferredRelease.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvView.h"
#include "SVGData.h"

#include "Bundle.h"
#include "Localization.h"
#include "ReadOnlyFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cmath>

namespace {

constexpr int kAboutWidth = 300;
constexpr int kAboutHeight = 335;
// A resource larger than this is not a text we ship.
constexpr qint64 kMaxResourceSize = 8 * 1024 * 1024;

// A function-local static is made on first use, so no start-up order matters. Being weak, it does
// not extend the controller's life; only self_ does that.
std::weak_ptr<KvOsxAboutWindowCtrl>& openAboutController() {
  static std::weak_ptr<KvOsxAboutWindowCtrl> open;
  return open;
}

// The parent owns the label through Qt's object tree, so callers keep plain pointers to it.
KvLabel* aboutLabel(const QRectF& frame, const QFont& font, const QString& text, QWidget* parent) {
  auto* label = new KvLabel(frame, parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setTextColor(KvColor::blackColor());
  label->setText(text);
  return label;
}

// The HTML of a resource; empty when it is missing, unreadable or not a text we ship.
QString aboutHtmlResource(const QString& name) {
  const QString path = kvp::Bundle::pathForResource(name, QStringLiteral("html"));
  if (path.isEmpty()) return QString();
  QFile file;
  // The size is read only after a successful open, as || stops at the first true operand. A file
  // of exactly 8 MiB (8,388,608 bytes) still passes.
  if (!kvp::openReadOnly(file, path) || file.size() > kMaxResourceSize) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

void KvOsxAboutWindowCtrl::showAbout() {
  if (const auto open = openAboutController().lock()) {
    open->show();
    return;
  }
  // make_shared is needed here, as self_ shares this ownership. Without self_ the controller would
  // die at the end of this function, because the registry holds only a weak pointer.
  auto controller = std::make_shared<KvOsxAboutWindowCtrl>();
  controller->self_ = controller;
  openAboutController() = controller;
  controller->show();
}

std::shared_ptr<KvOsxAboutWindowCtrl> KvOsxAboutWindowCtrl::sharedController() {
  return openAboutController().lock();
}

KvOsxAboutWindowCtrl::KvOsxAboutWindowCtrl() {
  // No parent widget: the unique_ptr is the sole owner. CustomizeWindowHint drops the default
  // title bar buttons, so just the title and the close button named here are asked for.
  window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window_->setObjectName(QStringLiteral("KvOsxAboutWindow"));
  // The content is placed once at absolute coordinates and there is no relayout, so the size must
  // stay fixed.
  window_->setFixedSize(kAboutWidth, kAboutHeight);
  window_->installEventFilter(this);
  createContentInWindow();
  // An about window still open when the program ends goes with it.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    // close() sends a close event, so quitting takes the same path through eventFilter and
    // didClose as the user's click. With this as context, the connection ends with the controller.
    if (window_) window_->close();
  });
}

KvOsxAboutWindowCtrl::~KvOsxAboutWindowCtrl() {
  // The filter goes first: window_ is destroyed after this body, and its last events should not
  // reach a half-destroyed controller.
  if (window_) window_->removeEventFilter(this);
}

QWidget* KvOsxAboutWindowCtrl::window() const { return window_.get(); }
KvImageView* KvOsxAboutWindowCtrl::appIconView() const { return appIconView_; }
KvImageView* KvOsxAboutWindowCtrl::breloraLogoView() const { return breloraLogoView_; }
KvLabel* KvOsxAboutWindowCtrl::appNameLabel() const { return appNameLabel_; }
KvLabel* KvOsxAboutWindowCtrl::appVersionLabel() const { return appVersionLabel_; }
KvLabel* KvOsxAboutWindowCtrl::copyRightLabel() const { return copyRightLabel_; }
KvOsxAboutWindowTextView* KvOsxAboutWindowCtrl::creditsTextView() const { return creditsTextView_; }
KvButton* KvOsxAboutWindowCtrl::licensButton() const { return licensButton_; }

void KvOsxAboutWindowCtrl::createContentInWindow() {
  contentView_ = new KvView(QRectF(0, 0, kAboutWidth, kAboutHeight), window_.get());
  // The labels are black as the texts are on white: the window keeps its light look in every
  // theme.
  contentView_->setBackgroundColor(KvColor(0.93, 0.93, 0.93, 1));
  double y = 5;
  appIconView_ =
      new KvImageView(QRectF(std::round((kAboutWidth - 80) / 2.0), y, 80, 80), contentView_);
  appIconView_->setObjectName(QStringLiteral("appIcon"));
  appIconView_->setSvgData(SVGData::svgAtURL(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QStringLiteral("/icons/kavaro.svg"))));
  y += 80;
  appNameLabel_ = aboutLabel(QRectF(0, y, kAboutWidth, 22), kvp::FontTable::boldSystemFont(14),
                             KvCMainAppManager::applicationNameString(), contentView_);
  y += 25;
  appVersionLabel_ = aboutLabel(QRectF(0, y, kAboutWidth, 22), kvp::FontTable::systemFont(10),
                                getVersionString(), contentView_);
  y += 25;
  creditsTextView_ = new KvOsxAboutWindowTextView(QRectF(0, y, kAboutWidth, 120), contentView_);
  creditsTextView_->setEditable(false);
  // Stays after setEditable: in Qt's text edits setReadOnly(true) turns selection by mouse on
  // again.
  creditsTextView_->setSelectable(false);
  creditsTextView_->setRichText(true);
  creditsTextView_->setRichTextString(getCreditsString());
  y += 123;
  copyRightLabel_ = aboutLabel(QRectF(0, y, kAboutWidth, 44), kvp::FontTable::systemFont(10),
                               getCopyrightString(), contentView_);
  breloraLogoView_ = new KvImageView(QRectF(kAboutWidth - 86, y + 35, 80, 38), contentView_);
  breloraLogoView_->setObjectName(QStringLiteral("makerLogo"));
  breloraLogoView_->setAlpha_image(0.75);
  breloraLogoView_->setAlignmentVertical(2);
  licensButton_ = new KvButton(QRectF(4, y + 47, 150, 22), contentView_);
  licensButton_->setObjectName(QStringLiteral("licenceButton"));
  licensButton_->setControlType(0);
  licensButton_->setText(kvp::tr("_LICENCE_SHOW"));
  licensButton_->setFocusPolicy(Qt::NoFocus);
  licensButton_->setActionForTarget(QStringLiteral("showLicense:"), this,
                                    [this](const QVariant&) { showLicense(); });
}

void KvOsxAboutWindowCtrl::show() {
  // Without a primary screen the move is skipped and the window system chooses the place. On a
  // 1440 x 900 screen at the origin the window lands at x = 570 and y = 283 (282.5 rounded up).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    window_->move(area.x() + int(std::round(area.width() / 2.0 - kAboutWidth / 2.0)),
                  area.y() + int(std::round(area.height() / 2.0 - kAboutHeight / 2.0)));
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void KvOsxAboutWindowCtrl::showLicense() { KvLicenceCtrl::showLicences(); }

// The three-argument arg() fills all places in one pass, so a percent sign inside a value is not
// replaced again. A missing build number leaves empty parentheses.
QString KvOsxAboutWindowCtrl::getVersionString() {
  return QStringLiteral("%1 %2 (%3)")
      .arg(kvp::tr("_VERSION"), QCoreApplication::applicationVersion(),
           qApp ? qApp->property("CFBundleVersion").toString() : QString());
}

QString KvOsxAboutWindowCtrl::getCopyrightString() {
  const QVariant text = qApp ? qApp->property("NSHumanReadableCopyright") : QVariant();
  // Without a copyright set for the bundle, the program's own: its label above the licences
  // button is never an empty band.
  return text.isValid() && !text.toString().isEmpty() ? text.toString()
                                                      : kvp::tr("_ABOUT_COPYRIGHT");
}

QString KvOsxAboutWindowCtrl::getCreditsString() {
  return aboutHtmlResource(QStringLiteral("Credits"));
}

bool KvOsxAboutWindowCtrl::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the event before the window does and lets it through, so the window still
  // closes. The test for self_ keeps out a controller that showAbout did not make and one already
  // handed over in didClose.
  if (watched == window_.get() && event->type() == QEvent::Close && event->isAccepted() && self_)
    windowWillClose();
  return QObject::eventFilter(watched, event);
}

void KvOsxAboutWindowCtrl::windowWillClose() {
  // Deleted later and not at once, since the window that holds this view is still handling its
  // close event.
  if (creditsTextView_) creditsTextView_->deleteLater();
  didClose();
}

void KvOsxAboutWindowCtrl::didClose() {
  // The registry is cleared now, before the release, so a showAbout in the meantime builds a new
  // window and does not revive the closing one. The comparison leaves another controller's entry
  // alone.
  if (openAboutController().lock().get() == this) openAboutController().reset();
  // The window is still closing: the controller (and with it the window) goes on the next turn.
  KvDeferredRelease::afterThisTurn(std::move(self_));
}
