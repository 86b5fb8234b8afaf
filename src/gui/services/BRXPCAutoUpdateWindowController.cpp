/*
 * Turns the updater's calls into changes of one window, and clicks in that window back into calls
 * on the updater. loadNib() creates the widgets; the updater's calls that touch them return early
 * while there is no window. Changing the control view creates a Transition, which a timer moves on
 * through startPhase(), advanceAnimation() and endPhase(); finishAnimation() runs the same endings
 * without waiting. m_current names the view shown or coming in, and so picks the cancel button
 * that Escape and closing the window use.
 */
#include "BRXPCAutoUpdateWindowController.h"

#include "BRXPCAutoUpdate.h"
#include "BRXPCAutoUpdateWindow.h"
#include "BasicAnimation.h"
#include "Bundle.h"
#include "KvAlert.h"
#include "KvHelper.h"
#include "KvHtmlTextView.h"

#include "Localization.h"
#include "SVGData.h"
#include "ThemePalette.h"
#include "KvWorkWindow.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

using ControlView = BRXPCAutoUpdateUserInterface::ControlView;

constexpr int kWidth = 560;
constexpr int kHeight = 440;
constexpr int kMargin = 20;
// The new version's line ends at 108 + 18 = 126, so the information box starts 10 pixels below it.
constexpr int kInfoTop = 136;
constexpr int kButtonsHeight = 48;
constexpr int kDownloadProgressHeight = 72;
constexpr int kInstallProgressHeight = 64;
constexpr int kGap = 12;
// Seconds that must pass between two progress displays, so at most about 25 a second.
constexpr double kProgressInterval = 0.04;

QString text(const char* key) { return kvp::tr(key, "BRAutoUpdate"); }

// Rounds to whole pixels for setGeometry(). A value that holds no rectangle gives a null QRect.
QRect rectValue(const kvp::AnimationValue& value) {
  const QRectF* rect = std::get_if<QRectF>(&value);
  return rect ? rect->toRect() : QRect();
}

// A value that holds no number counts as 1.0, fully opaque, so it can't leave a view invisible.
double numberValue(const kvp::AnimationValue& value) {
  const double* number = std::get_if<double>(&value);
  return number ? *number : 1.0;
}

// The effect is made on first use and reused for the rest of the fade. endPhase() removes it with
// setGraphicsEffect(nullptr), which deletes it, so the next fade makes a new one. A null view is
// accepted because the transition's view pointers can become null.
void setOpacity(QWidget* view, double opacity) {
  if (!view) return;
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(view);  // owned by the view
    view->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
}

}  // namespace

// One swap of the controls area: up to three phases, one after the other.
struct BRXPCAutoUpdateWindowController::Transition {
  // The phases run in this order and never go back. Without an old view the transition starts at
  // SizeChange.
  enum Phase { FadeOut, SizeChange, FadeIn, Done };
  QPointer<QWidget> oldView;
  QPointer<QWidget> newView;
  Phase phase = FadeOut;
  double phaseDuration = 0;
  // Serves both fades; startPhase() sets its end values anew for each.
  kvp::BasicAnimation fade{QStringLiteral("opacity")};
  // The controls area and the information box move during the same phase with equal begin and
  // duration, so the end of this one stands for both.
  kvp::BasicAnimation controls{QStringLiteral("frame")};
  kvp::BasicAnimation info{QStringLiteral("frame")};
};

BRXPCAutoUpdateWindowController::BRXPCAutoUpdateWindowController(BRXPCAutoUpdate* updater)
    : m_updater(updater) {
  // Started before the clock is defined, since a QElapsedTimer has no valid elapsed time until
  // then.
  m_started.start();
  m_clock = [this] { return m_started.nsecsElapsed() / 1e9; };
  // A copy, so that replacing one clock leaves the other running on real time.
  m_progressClock = m_clock;
  m_timer = new QTimer(this);  // child
  // About 60 steps a second. Positions come from the clock and not from a count of ticks, so a
  // late tick makes a coarser step but doesn't slow the movement.
  m_timer->setInterval(16);
  connect(m_timer, &QTimer::timeout, this, [this] { advanceAnimation(); });
}

// The window holds a raw pointer to this controller; unloading clears it before the window is left
// to its deferred deletion.
BRXPCAutoUpdateWindowController::~BRXPCAutoUpdateWindowController() { unloadNib(); }

QPushButton* BRXPCAutoUpdateWindowController::makeButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);  // owned by its control view
  button->setObjectName(QLatin1String(name));
  return button;
}

// Calling it again with a window loaded changes nothing and returns true. The widgets are children
// of the window or of its parts, so the raw member pointers stay good until unloadNib(). Texts,
// button sizes and button positions are still missing afterwards; localizeAndSetGUIElements()
// supplies them.
bool BRXPCAutoUpdateWindowController::loadNib() {
  if (m_window) return true;
  m_window = std::make_unique<BRXPCAutoUpdateWindow>();
  m_window->setObjectName(QStringLiteral("updateWindow"));
  m_window->setAutoUpdater(this);
  m_window->setSupportsFullscreenMode(false);
  m_window->setFixedSize(kWidth, kHeight);
  m_window->setAutoFillBackground(true);
  kvp::ThemePalette::follow(m_window.get());
  QWidget* w = m_window.get();

  m_appIcon = new QLabel(w);
  m_appIcon->setObjectName(QStringLiteral("appIcon"));
  m_appIcon->setGeometry(kMargin, kMargin, 64, 64);
  m_updateAvailableTextField = new QLabel(w);
  m_updateAvailableTextField->setObjectName(QStringLiteral("updateAvailableTextField"));
  QFont bold = m_updateAvailableTextField->font();
  bold.setBold(true);
  m_updateAvailableTextField->setFont(bold);
  m_updateAvailableTextField->setGeometry(100, kMargin, kWidth - 100 - kMargin, 20);
  m_updateAvailableInfoTextField = new QLabel(w);
  m_updateAvailableInfoTextField->setObjectName(QStringLiteral("updateAvailableInfoTextField"));
  m_updateAvailableInfoTextField->setWordWrap(true);
  m_updateAvailableInfoTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_updateAvailableInfoTextField->setGeometry(100, 44, kWidth - 100 - kMargin, 40);
  m_currentVersionTextField = new QLabel(w);
  m_currentVersionTextField->setObjectName(QStringLiteral("currentVersionTextField"));
  m_currentVersionTextField->setGeometry(100, 88, kWidth - 100 - kMargin, 18);
  m_newVersionTextField = new QLabel(w);
  m_newVersionTextField->setObjectName(QStringLiteral("newVersionTextField"));
  m_newVersionTextField->setGeometry(100, 108, kWidth - 100 - kMargin, 18);

  m_infoBox = new QGroupBox(w);
  m_infoBox->setObjectName(QStringLiteral("infoBox"));
  m_changesDescriptionTextField = new QLabel(m_infoBox);
  m_changesDescriptionTextField->setObjectName(QStringLiteral("changesDescriptionTextField"));
  m_webView = new KvHtmlTextView(m_infoBox);
  m_webView->setObjectName(QStringLiteral("webView"));
  m_webView->setContextMenuPolicy(Qt::NoContextMenu);
  m_webView->setAcceptDrops(false);
  m_webView->setOpenLinks(false);
  m_webView->setOpenExternalLinks(false);

  m_controlsView = new QWidget(w);
  m_controlsView->setObjectName(QStringLiteral("controlsView"));

  const auto controlView = [w](const char* name, int height) {
    auto* view = new QWidget(w);  // moved into the controls area while on show
    view->setObjectName(QLatin1String(name));
    view->resize(kWidth, height);
    // An explicit hide keeps the view hidden when the window itself is shown; without it Qt would
    // show all four views together with their parent.
    view->hide();
    return view;
  };
  m_controlViewDownloadButtons = controlView("controlViewDownloadButtons", kButtonsHeight);
  m_loadButton = makeButton(m_controlViewDownloadButtons, "loadButton");
  m_loadButton->setDefault(true);
  m_cancelButton = makeButton(m_controlViewDownloadButtons, "cancelButton");
  m_skipVersionButton = makeButton(m_controlViewDownloadButtons, "skipVersionButton");
  m_controlViewInstallButtons = controlView("controlViewInstallButtons", kButtonsHeight);
  m_installButton = makeButton(m_controlViewInstallButtons, "installButton");
  m_installButton->setDefault(true);
  m_cancelInstallButton = makeButton(m_controlViewInstallButtons, "cancelInstallButton");
  m_packageManagedTextField = new QLabel(m_controlViewInstallButtons);
  m_packageManagedTextField->setObjectName(QStringLiteral("packageManagedTextField"));
  m_packageManagedTextField->setWordWrap(true);
  m_controlViewDownloadProgress =
      controlView("controlViewDownloadProgress", kDownloadProgressHeight);
  m_downloadIndicator = new QProgressBar(m_controlViewDownloadProgress);
  m_downloadIndicator->setObjectName(QStringLiteral("download_indicator"));
  m_downloadIndicator->setTextVisible(false);
  m_cancelDownloadButton = makeButton(m_controlViewDownloadProgress, "cancelDownloadButton");
  m_progressTextField = new QLabel(m_controlViewDownloadProgress);
  m_progressTextField->setObjectName(QStringLiteral("progressTextField"));
  m_controlViewInstallProgress = controlView("controlViewInstallProgress", kInstallProgressHeight);
  m_installIndicator = new QProgressBar(m_controlViewInstallProgress);
  m_installIndicator->setObjectName(QStringLiteral("install_indicator"));
  m_installIndicator->setTextVisible(false);
  m_installIndicator->setRange(0, 1);
  m_progressInstallTextField = new QLabel(m_controlViewInstallProgress);
  m_progressInstallTextField->setObjectName(QStringLiteral("progressInstallTextField"));

  // The updater is the context object of these connections, so Qt drops them if the updater is
  // destroyed.
  connect(m_loadButton, &QPushButton::clicked, m_updater, [this] { m_updater->downloadUpdate(); });
  connect(m_skipVersionButton, &QPushButton::clicked, m_updater,
          [this] { m_updater->skipUpdate(); });
  connect(m_installButton, &QPushButton::clicked, m_updater,
          [this] { m_updater->installUpdate(); });
  for (QPushButton* cancel : {m_cancelButton, m_cancelInstallButton, m_cancelDownloadButton})
    connect(cancel, &QPushButton::clicked, m_updater, [this] { m_updater->cancelAutoUpdate(); });
  // Closing the window is cancelling, unless the installation runs.
  m_window->setAttribute(Qt::WA_DeleteOnClose, false);

  // The controls area starts empty at the download buttons' height.
  m_controlsView->setGeometry(0, kHeight - kButtonsHeight - kGap, kWidth, kButtonsHeight);
  // With the constants above, the controls area starts at 440 - 48 - 12 = 380 and the box is 380 -
  // 12 - 136 = 232 high. It ends at 368, one gap above the controls; transitions keep that gap.
  m_infoBox->setGeometry(kMargin, kInfoTop, kWidth - 2 * kMargin,
                         m_controlsView->y() - kGap - kInfoTop);
  // Only a starting value: the controls area has no view in it yet, so the first
  // changeControllerViewTo() must run even for this one.
  m_current = ControlView::DownloadButtons;
  m_lastTimeIntevall = 0;
  return true;
}

// Without a window this does nothing, so a second call is harmless. The order matters: the running
// transition is finished while its widgets and the window still exist, and the window's link to
// the controller is cut before close(), because closeEvent() would otherwise refuse the close and
// click cancel.
void BRXPCAutoUpdateWindowController::unloadNib() {
  if (!m_window) return;
  finishAnimation();
  m_timer->stop();
  m_window->setAutoUpdater(nullptr);  // this close is no cancel
  m_window->close();
  // Unloading may come from one of the window's own events (Escape, a click, a close).
  m_window.release()->deleteLater();
  // The widgets die later with the window. Clearing the pointers now keeps calls in between from
  // reaching them; finishAnimation() and endPhase() test two of them for null.
  m_appIcon = m_updateAvailableTextField = m_updateAvailableInfoTextField = nullptr;
  m_currentVersionTextField = m_newVersionTextField = m_changesDescriptionTextField = nullptr;
  m_progressTextField = m_progressInstallTextField = m_packageManagedTextField = nullptr;
  m_infoBox = nullptr;
  m_webView = nullptr;
  m_controlsView = m_controlViewDownloadButtons = m_controlViewDownloadProgress = nullptr;
  m_controlViewInstallButtons = m_controlViewInstallProgress = nullptr;
  m_loadButton = m_cancelButton = m_skipVersionButton = nullptr;
  m_installButton = m_cancelInstallButton = m_cancelDownloadButton = nullptr;
  m_downloadIndicator = m_installIndicator = nullptr;
}

// Null before loadNib() and after unloadNib(), which changeControllerViewTo() relies on to turn a
// request down.
QWidget* BRXPCAutoUpdateWindowController::controlView(ControlView view) const {
  switch (view) {
    case ControlView::DownloadButtons:
      return m_controlViewDownloadButtons;
    case ControlView::DownloadProgress:
      return m_controlViewDownloadProgress;
    case ControlView::InstallButtons:
      return m_controlViewInstallButtons;
    case ControlView::InstallProgress:
      return m_controlViewInstallProgress;
  }
  return nullptr;
}

// A title 40 pixels wide gives 88 and is raised to 96; one 100 pixels wide gives 148.
int BRXPCAutoUpdateWindowController::getButtonWidthForTitle(const QPushButton* button,
                                                            const QString& title) {
  const double width = button->fontMetrics().horizontalAdvance(title) + 48.0;
  return std::max(96, int(std::lround(width)));
}

void BRXPCAutoUpdateWindowController::localizeAndSetGUIElements(bool forceInstall) {
  if (!m_window) return;
  // The application's icon, drawn for a ratio-2 screen so it stays sharp on either.
  const std::shared_ptr<SVGData> svg = SVGData::svgAtURL(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QStringLiteral("/icons/kavaro.svg")));
  // Without the SVG the application's window icon is used. 128 pixels at ratio 2 cover 64 by 64
  // logical pixels, the size of the icon label.
  QImage icon = svg ? KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(
                          svg.get(), QSizeF(128, 128), 1.0)
                    : QApplication::windowIcon().pixmap(128, 128).toImage();
  icon.setDevicePixelRatio(2.0);
  m_appIcon->setPixmap(QPixmap::fromImage(icon));
  m_window->setWindowTitle(
      QStringLiteral("%1 (%2)").arg(text("_AutoUpdateSoftwareUpdate"), BRXPCAutoUpdate::appName()));
  m_updateAvailableTextField->setText(text("_AutoUpdateNewVersionAvailable"));
  m_updateAvailableInfoTextField->setText(
      text("_AutoUpdateNewVersionAvailbaleInfo").arg(BRXPCAutoUpdate::appName()));
  m_infoBox->setTitle(text("_INFORMATION"));
  m_loadButton->setText(text("_DOWNLOAD"));
  m_skipVersionButton->setText(text("_AutoUpdateSkipVersion"));
  m_installButton->setText(text("_INSTALL"));
  for (QPushButton* cancel : {m_cancelButton, m_cancelInstallButton, m_cancelDownloadButton})
    cancel->setText(text("_CANCEL"));
  m_progressInstallTextField->setText(text("_AutoUpdateInstallWaitInfo"));
  m_packageManagedTextField->setText(text("_AutoUpdatePackageManaged"));
  // A forced installation hides each way to decline. sendEventToCancelButton() reads this same
  // hidden state, so Escape and closing the window are refused too.
  for (QPushButton* cancel :
       {m_cancelButton, m_cancelInstallButton, m_cancelDownloadButton, m_skipVersionButton})
    cancel->setVisible(!forceInstall);
  // Comes after the texts, because the button widths are measured from them.
  layoutControlViews();
}

void BRXPCAutoUpdateWindowController::layoutControlViews() {
  const auto size = [](QPushButton* button) {
    // Each width must be set before the moves below, which place buttons by their right edge or
    // next to a neighbour.
    button->resize(getButtonWidthForTitle(button, button->text()), 32);
  };
  for (QPushButton* button : {m_loadButton, m_cancelButton, m_skipVersionButton, m_installButton,
                              m_cancelInstallButton, m_cancelDownloadButton})
    size(button);
  // The default buttons keep their right edges, the cancel buttons their left ones; the skip
  // button keeps its distance to the download button.
  const int right = kWidth - kMargin;
  // The right edge is 560 - 20 = 540. A download button 120 wide starts at 420, and a skip button
  // 150 wide then starts at 420 - 12 - 150 = 258.
  m_loadButton->move(right - m_loadButton->width(), 8);
  m_skipVersionButton->move(m_loadButton->x() - kGap - m_skipVersionButton->width(), 8);
  m_cancelButton->move(kMargin, 8);
  m_installButton->move(right - m_installButton->width(), 8);
  m_cancelInstallButton->move(kMargin, 8);
  m_installButton->setVisible(m_installOffered);
  // The line shares the place of the install button, and only one of the two is visible. A cancel
  // button 96 wide puts its left edge at 20 + 96 + 12 = 128 and leaves it 412 pixels; the space is
  // kept even when cancel is hidden.
  const int lineLeft = m_cancelInstallButton->x() + m_cancelInstallButton->width() + kGap;
  m_packageManagedTextField->setGeometry(lineLeft, 4, right - lineLeft, 40);
  m_packageManagedTextField->setVisible(!m_installOffered);
  // The progress bar gives up on its left what the cancel button beside it gained.
  m_cancelDownloadButton->move(kMargin, 8);
  const int barLeft = m_cancelDownloadButton->x() + m_cancelDownloadButton->width() + kGap;
  m_downloadIndicator->setGeometry(barLeft, 14, right - barLeft, 20);
  m_progressTextField->setGeometry(barLeft, 42, right - barLeft, 20);
  m_installIndicator->setGeometry(kMargin, 10, kWidth - 2 * kMargin, 20);
  m_progressInstallTextField->setGeometry(kMargin, 36, kWidth - 2 * kMargin, 20);
}

// The choice is kept without a window and outlives an unload; the next localizeAndSetGUIElements()
// applies it.
void BRXPCAutoUpdateWindowController::setInstallOffered(bool offered) {
  m_installOffered = offered;
  if (m_window) layoutControlViews();
}

void BRXPCAutoUpdateWindowController::setVersionTexts(const QString& installed,
                                                      const QString& offered,
                                                      const QString& changes) {
  if (!m_window) return;
  m_currentVersionTextField->setText(installed);
  m_newVersionTextField->setText(offered);
  m_changesDescriptionTextField->setText(changes);
  // The line lies inside the box's frame and ends 4 + 18 = 22 pixels down, above the change log,
  // which starts at 26.
  const QRect box = m_infoBox->contentsRect();
  m_changesDescriptionTextField->setGeometry(box.x() + 8, box.y() + 4, box.width() - 16, 18);
}

// Also brings the window up, so the other texts should be set before. The change log's geometry
// isn't set here but at the end of each transition phase and in finishAnimation().
void BRXPCAutoUpdateWindowController::setWebViewContent(const QString& html) {
  if (!m_window) return;
  m_webView->setHtml(html);
  showWindow();
}

void BRXPCAutoUpdateWindowController::showWindow() {
  if (!m_window) return;
  // The available geometry leaves out areas such as task bars. Each call centres the window again,
  // wherever the user has moved it; without a screen the position stays as it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    m_window->move(screen->availableGeometry().center() - m_window->rect().center());
  KvWorkWindow::bringForward(m_window.get());
}

// ---- The controls area.

void BRXPCAutoUpdateWindowController::changeControllerViewTo(ControlView view, double seconds) {
  QWidget* newView = controlView(view);
  // Being on show is judged by the parent and not by m_current, which already names the download
  // buttons before any view has been put in the area.
  if (!m_window || !newView || newView->parentWidget() == m_controlsView) return;
  // Finishing first sends the previous old view back to the window, so the area holds at most one
  // child when it is searched below.
  finishAnimation();
  // Set at the start of the transition, so Escape reaches the new view's cancel button even while
  // the old view is still fading.
  m_current = view;
  m_transition = std::make_unique<Transition>();
  m_transition->newView = newView;
  // Looked up before the new view is moved in, or the new view could be taken for the old one.
  const QList<QWidget*> shown =
      m_controlsView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  m_transition->oldView = shown.value(0);
  newView->setParent(m_controlsView);
  newView->hide();
  newView->setGeometry(0, 0, m_controlsView->width(), newView->height());
  // From the download buttons (48) to the download progress (72) this is -24. The area's top rises
  // from 380 to 356 while its bottom stays at 428, and the box shrinks from 232 to 208, ending at
  // 344. The gap between them is still 12.
  const int d = int(std::lround(m_controlsView->height() - newView->height()));
  const QRect controls = m_controlsView->geometry();
  m_transition->controls.fromValue = QRectF(controls);
  m_transition->controls.toValue =
      QRectF(controls.adjusted(0, controls.height() - newView->height(), 0, 0));
  const QRect box = m_infoBox->geometry();
  m_transition->info.fromValue = QRectF(box);
  m_transition->info.toValue = QRectF(box.adjusted(0, 0, 0, d));
  // The time is split evenly over the phases that will run: 0.3 seconds gives 0.1 for each of
  // three, or 0.15 for each of two when nothing has to fade out.
  m_transition->phaseDuration = seconds / (m_transition->oldView ? 3.0 : 2.0);
  m_transition->phase = m_transition->oldView ? Transition::FadeOut : Transition::SizeChange;
  startPhase();
  m_timer->start();
}

void BRXPCAutoUpdateWindowController::startPhase() {
  Transition& t = *m_transition;
  // Each phase begins when it is started, not when the last one was due to end, so a late tick
  // lengthens the whole transition and doesn't cut the next phase short.
  const double now = m_clock();
  for (kvp::BasicAnimation* a : {&t.fade, &t.controls, &t.info}) {
    a->duration = t.phaseDuration;
    a->beginTime = now;
  }
  if (t.phase == Transition::FadeOut) {
    t.fade.fromValue = 1.0;
    t.fade.toValue = 0.0;
  } else if (t.phase == Transition::FadeIn) {
    t.fade.fromValue = 0.0;
    t.fade.toValue = 1.0;
    // Made transparent before it is shown; the other way round the view could flash up fully
    // opaque.
    setOpacity(t.newView, 0.0);
    if (t.newView) t.newView->show();
  }
}

// A transition that ran to its end stays in m_transition as Done until finishAnimation() drops it,
// so the pointer alone doesn't tell.
bool BRXPCAutoUpdateWindowController::isAnimating() const {
  return m_transition && m_transition->phase != Transition::Done;
}

void BRXPCAutoUpdateWindowController::advanceAnimation() {
  if (!isAnimating()) {
    m_timer->stop();
    return;
  }
  Transition& t = *m_transition;
  const double now = m_clock();
  if (t.phase == Transition::SizeChange) {
    m_controlsView->setGeometry(rectValue(t.controls.valueAtTime(now, t.controls.toValue)));
    m_infoBox->setGeometry(rectValue(t.info.valueAtTime(now, t.info.toValue)));
    // endPhase() comes last in either branch because it changes the phase and restarts the
    // animations just read.
    if (t.controls.isFinishedAt(now)) endPhase();
  } else {
    QWidget* view = t.phase == Transition::FadeOut ? t.oldView.data() : t.newView.data();
    setOpacity(view, numberValue(t.fade.valueAtTime(now, t.fade.toValue)));
    if (t.fade.isFinishedAt(now)) endPhase();
  }
}

// Puts the widgets in the phase's final state and starts the next phase. It doesn't look at how
// far the animation got, so finishAnimation() can call it early with the same result.
void BRXPCAutoUpdateWindowController::endPhase() {
  Transition& t = *m_transition;
  switch (t.phase) {
    case Transition::FadeOut:
      if (t.oldView) {
        t.oldView->hide();
        t.oldView->setParent(m_window.get());  // back among the idle views
        // Without this the view would still be transparent the next time it is wanted.
        t.oldView->setGraphicsEffect(nullptr);
      }
      t.phase = Transition::SizeChange;
      startPhase();
      break;
    case Transition::SizeChange:
      // The last tick may have come before or after the exact end, so the target rectangles are
      // set outright.
      m_controlsView->setGeometry(rectValue(t.controls.toValue));
      m_infoBox->setGeometry(rectValue(t.info.toValue));
      if (t.newView) t.newView->setGeometry(0, 0, m_controlsView->width(), t.newView->height());
      t.phase = Transition::FadeIn;
      startPhase();
      break;
    case Transition::FadeIn:
      if (t.newView) {
        t.newView->setGraphicsEffect(nullptr);
        t.newView->show();
      }
      t.phase = Transition::Done;
      m_timer->stop();
      break;
    case Transition::Done:
      break;
  }
  if (m_webView && m_infoBox) {
    // Done once per phase and not per tick, so the text isn't laid out again at every step of the
    // resize. The 34 is the 26 above plus 8 below: contents 200 high leave 166 for the change log.
    const QRect box = m_infoBox->contentsRect();
    m_webView->setGeometry(box.x() + 8, box.y() + 26, box.width() - 16, box.height() - 34);
  }
}

// Each endPhase() moves one phase on, so the loop ends after three calls at most. With no
// transition running it still fits the change log to the box. It has to run before the window is
// released, since ending a fade-out gives the old view back to the window.
void BRXPCAutoUpdateWindowController::finishAnimation() {
  while (isAnimating()) endPhase();
  m_transition.reset();
  if (m_webView && m_infoBox) {
    const QRect box = m_infoBox->contentsRect();
    m_webView->setGeometry(box.x() + 8, box.y() + 26, box.width() - 16, box.height() - 34);
  }
}

bool BRXPCAutoUpdateWindowController::sendEventToCancelButton() {
  if (!m_window) return false;
  QPushButton* cancel = nullptr;
  switch (m_current) {
    case ControlView::DownloadButtons:
      cancel = m_cancelButton;
      break;
    case ControlView::DownloadProgress:
      cancel = m_cancelDownloadButton;
      break;
    case ControlView::InstallButtons:
      cancel = m_cancelInstallButton;
      break;
    case ControlView::InstallProgress:
      // The installation can't be cancelled, so the window's close is refused during this view.
      return false;
  }
  // isHidden() reads the button's own flag, not whether it can be seen on screen, so cancel also
  // works while its view is still waiting to fade in.
  if (!cancel || cancel->isHidden()) return false;
  // Takes the same path as a mouse click, to the updater's cancelAutoUpdate(). That may unload the
  // window, so no member is touched afterwards.
  cancel->click();
  return true;
}

// ---- Progress.

QString BRXPCAutoUpdateWindowController::unitForSize(qint64 bytes, double* scaled) {
  // `scaled` must not be null; each branch writes it.
  const double size = double(bytes);
  const auto in = [&](double unit, const char* name) {
    *scaled = size / unit;
    return QLatin1String(name);
  };
  if (bytes < 1024) {
    *scaled = size;
    return text("_AutoUpdateByteUnit");
  }
  // The upper bounds belong to the smaller unit: 1048576 bytes give 1024 KB, one byte more gives
  // about 1 MB. 1024 bytes are already 1 KB, since the byte branch ends below that.
  if (bytes <= 1048576) return in(1024.0, "KB");
  if (bytes <= 1073741824) return in(1048576.0, "MB");
  if (bytes <= 1099511627776LL) return in(1073741824.0, "GB");
  return in(1099511627776.0, "TB");
}

void BRXPCAutoUpdateWindowController::resetDownloadProgress() {
  if (!m_window) return;
  // takeProgress() counts in thousandsths, so this call has to come first; a new QProgressBar runs
  // from 0 to 100.
  m_downloadIndicator->setRange(0, 1000);
  m_downloadIndicator->setValue(0);
  m_progressTextField->clear();
  m_lastTimeIntevall = 0;
}

void BRXPCAutoUpdateWindowController::expectedFileSizeReceived(qint64 bytes) {
  // The unit is chosen from the total and kept for the whole download, so both numbers on the line
  // share it. 13107200 bytes give 12.5 and "MB".
  m_downloadUnit = unitForSize(bytes, &m_maxValue);
  // Clears the time of the last display so that the zero line below isn't held back.
  m_lastTimeIntevall = 0;
  takeProgress(0);
}

void BRXPCAutoUpdateWindowController::takeProgress(double fraction) {
  if (!m_window) return;
  const double now = m_progressClock() + 1.0;  // the first display always passes
  // A call that comes too soon is dropped, not kept for later.
  if (now - m_lastTimeIntevall <= kProgressInterval) return;
  m_lastTimeIntevall = now;
  // `fraction` runs from 0 to 1. With a total of 12.5 MB, 0.5 sets the bar to 500 and the text to
  // "6.25 MB / 12.50 MB".
  m_downloadIndicator->setValue(int(std::lround(fraction * 1000)));
  m_progressTextField->setText(QString::asprintf("%.2f %s / %.2f %s", fraction * m_maxValue,
                                                 qPrintable(m_downloadUnit), m_maxValue,
                                                 qPrintable(m_downloadUnit)));
}

void BRXPCAutoUpdateWindowController::setInstallIndicatorRunning(bool running) {
  if (!m_window) return;
  // A range of 0 to 0 is Qt's busy display with no known end; 0 to 1 brings back an ordinary bar.
  m_installIndicator->setRange(0, running ? 0 : 1);
  // repaint() draws before it returns, so the busy bar is on screen even if the caller then keeps
  // the event loop waiting.
  if (running) m_window->repaint();
}

void BRXPCAutoUpdateWindowController::requestAttention() {
  if (m_window) QApplication::alert(m_window.get());
}

// Uses none of the window's widgets, so it doesn't depend on loadNib().
void BRXPCAutoUpdateWindowController::showAlert(const QString& message,
                                                const QString& information) {
  KvAlert::showWithTitleDescription(message, information);
}
