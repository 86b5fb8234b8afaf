/*
 * Shows a campaign's page in a window of its own, with a button that opens the promoted page and
 * one that declines. display() builds the window on first use, loads the campaign's title and
 * content, and makes the viewer hold a shared reference to itself, so it must already be owned by
 * a shared_ptr. Both buttons end in close(), which only asks the window to close. The event filter
 * then sees the Close event, as it does when the user closes the window directly, and
 * windowWillClose() discards the campaign and gives up the self-reference.
 */
#include "BRAdsMacViewer.h"

#include "BRAdsCampaign.h"
#include "KvHtmlTextView.h"
#include "KvMakerServicesConfig.h"
#include "KvOsxStandardWindow.h"

#include "Localization.h"
#include "ThemePalette.h"
#include "KvWorkWindow.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QPalette>
#include <QtGui/QTextDocument>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cstdlib>

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 600;
constexpr int kBottomBorder = 52;

QString text(const char* key) { return kvp::tr(key, "BRAds"); }

}  // namespace

BRAdsMacViewer::BRAdsMacViewer(std::shared_ptr<BRAdsCampaign> campaign)
    : m_campaign(std::move(campaign)) {}

BRAdsMacViewer::~BRAdsMacViewer() { teardownWindowsAndViews(); }

void BRAdsMacViewer::buildWindowsAndViews() {
  if (m_window) return;
  m_window = std::make_unique<KvOsxStandardWindow>();
  m_window->setObjectName(QStringLiteral("BRAdsWindow"));
  m_window->setSupportsFullscreenMode(false);
  m_window->setMinimumSize(600, 300);
  m_window->resize(kWidth, kHeight);
  m_window->setAutoFillBackground(true);
  kvp::ThemePalette::follow(m_window.get());
  // Resize events lead to layoutSubviews(), which checks the window but not its children, so
  // nothing between here and the last child may resize the window.
  m_window->installEventFilter(this);

  m_webView = new KvHtmlTextView(m_window.get());
  m_webView->setObjectName(QStringLiteral("webView"));
  m_webView->document()->setDocumentMargin(12);
  // A click on a link never changes the page: an https link opens in the browser.
  connect(m_webView, &KvHtmlTextView::anchorClicked, this, [](const QUrl& url) {
    const QUrl target = KvMakerServicesConfig::httpsOnly(url);
    if (!target.isEmpty()) QDesktopServices::openUrl(target);
  });

  // There is no layout manager: each button gets its final size here, and layoutSubviews() only
  // moves it.
  const auto fitted = [this](const char* key, const char* name) {
    auto* button = new QPushButton(text(key), m_window.get());
    button->setObjectName(QLatin1String(name));
    button->resize(button->sizeHint().width() + 12, button->sizeHint().height());
    return button;
  };
  m_showPromotedURLButton = fitted("_BRAds_OpenButtonTitle", "showPromotedURLButton");
  m_showPromotedURLButton->setDefault(true);
  connect(m_showPromotedURLButton, &QPushButton::clicked, this, [this] { openPromotedPage(); });
  m_noThanksButton = fitted("_BRAds_NoThanksButtonTitle", "noThanksButton");
  connect(m_noThanksButton, &QPushButton::clicked, this, [this] { noThankYou(); });

  m_progressIndicator = new QProgressBar(m_window.get());
  m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
  m_progressIndicator->setRange(0, 0);
  m_progressIndicator->setTextVisible(false);
  m_progressIndicator->hide();  // the page is in hand before the window opens
  layoutSubviews();
}

// At 1100 by 600 the page takes 1100 by 548, leaving the 52 pixel strip for the controls; the
// indicator lands at x 538, y 563.
void BRAdsMacViewer::layoutSubviews() {
  if (!m_window) return;
  const int width = m_window->width();
  const int height = m_window->height();
  m_webView->setGeometry(0, 0, width, height - kBottomBorder);
  const QSize open = m_showPromotedURLButton->size();
  m_showPromotedURLButton->move(width - 10 - open.width(), height - 10 - open.height());
  m_noThanksButton->move(10, height - 10 - m_noThanksButton->height());
  m_progressIndicator->setGeometry(width / 2 - 12, height - 13 - 24, 24, 24);
}

void BRAdsMacViewer::teardownWindowsAndViews() {
  if (!m_window) return;
  // The filter goes first, so that events sent while the window is destroyed no longer reach this
  // object. Deleting the window deletes its children too, hence the cleared pointers.
  m_window->removeEventFilter(this);
  if (m_webView) m_webView->disconnect(this);
  m_window.reset();
  m_webView = nullptr;
  m_showPromotedURLButton = nullptr;
  m_noThanksButton = nullptr;
  m_progressIndicator = nullptr;
}

void BRAdsMacViewer::display() {
  buildWindowsAndViews();
  m_window->setWindowTitle(m_campaign->campaignTitle());
  // A link must stay readable on the theme's ground: where the theme's link colour is too
  // close to it (the night theme's), links take the text colour; they stay underlined. The
  // page's links take their colour from the document's style, not from the view.
  const QPalette palette = m_webView->palette();
  const int ground = palette.color(QPalette::Window).lightness();
  QColor link = palette.color(QPalette::Link);
  // Lightness runs from 0 to 255: a link at 120 on a ground of 40 differs by 80 and takes the text
  // colour, while one at 140 differs by 100 and is kept.
  if (std::abs(link.lightness() - ground) < 90) link = palette.color(QPalette::WindowText);
  // Has to precede setHtml(): a default style sheet applies only to HTML inserted after it is set.
  m_webView->document()->setDefaultStyleSheet(QStringLiteral("a { color: %1; }").arg(link.name()));
  m_webView->setHtml(QString::fromUtf8(m_campaign->displayContent()));
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    m_window->move(screen->availableGeometry().center() - m_window->rect().center());
  KvWorkWindow::bringForward(m_window.get());
  m_windowIsVisible = true;
  m_self = shared_from_this();
}

void BRAdsMacViewer::openPromotedPage() {
  // The address is read before close(), which leads to the campaign being discarded.
  QDesktopServices::openUrl(m_campaign->promotedURL());
  close();
}

void BRAdsMacViewer::noThankYou() { close(); }

void BRAdsMacViewer::close() {
  if (m_window) m_window->close();
}

bool BRAdsMacViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window.get()) {
    if (event->type() == QEvent::Close)
      windowWillClose();
    else if (event->type() == QEvent::Resize)
      layoutSubviews();
  }
  return QObject::eventFilter(watched, event);
}

void BRAdsMacViewer::windowWillClose() {
  // Lets each showing discard the campaign at most once; a further Close event finds the flag
  // false.
  if (!m_windowIsVisible) return;
  m_windowIsVisible = false;
  m_campaign->discardCampaign();
  // Let go on a turn of its own: the window is still closing.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [self = std::move(m_self)] {}, Qt::QueuedConnection);
}
