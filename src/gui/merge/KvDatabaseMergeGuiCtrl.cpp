/*
 * Runs the window of a database merge and carries messages between its main view and the merge
 * manager. Showing the GUI stores the manager, builds window and view on the first call and fills
 * in the database names; progress and questions then flow to the view, answers and cancels back to
 * the manager. The main view belongs to the controller although the window is its Qt parent while
 * shown, so teardown has to separate the two before the window is destroyed. Initial-sync mode
 * must be chosen before the view is built.
 */
#include "KvDatabaseMergeGuiCtrl.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>

#include "KvCDatabaseManager.h"
#include "KvCDatabaseMergeEngineInterface.h"
#include "KvCMainAppManager.h"
#include "KvDatabaseMergeMainView.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvHelper.h"
#include "KvOsxDBWindow.h"
#include "SVGData.h"
#include "UserDefaults.h"
#include "KvWorkWindow.h"

namespace {

// The outer optional says whether a test replaced the screen, the inner one whether that
// replacement has a screen at all.
std::optional<std::optional<KvDatabaseMergeGuiCtrl::ScreenFrames>>& screenFramesForTesting() {
  static std::optional<std::optional<KvDatabaseMergeGuiCtrl::ScreenFrames>> frames;
  return frames;
}

std::shared_ptr<SVGData> databaseSVG() {
  return SVGData::svgNamed(QStringLiteral("svg/") + QStringLiteral("database.svg"));
}

// Null when there is no picture for the type or it is not an SVGData. The copy also gives callers
// an object they may modify, since the cast yields a const one.
std::shared_ptr<SVGData> deviceSVG(const QString& type) {
  const auto document = KvHelper::deviceSVGForDeviceIdentifier(type);
  const auto svg = std::dynamic_pointer_cast<const SVGData>(document);
  return svg ? svg->copyWithZone() : nullptr;
}

// Only a real string counts: a missing key or a value of another type, such as a number, gives an
// empty text and is not converted.
QString extraText(const std::optional<QVariantMap>& info, const char* key) {
  if (!info) return QString();
  const QVariant value = info->value(QLatin1String(key));
  return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

// Tests the type alone, so an empty string counts as present here, while extraText's callers treat
// it as missing.
bool hasText(const std::optional<QVariantMap>& info, const char* key) {
  return info && info->value(QLatin1String(key)).metaType() == QMetaType::fromType<QString>();
}

}  // namespace

KvDatabaseMergeGuiCtrl::KvDatabaseMergeGuiCtrl() = default;

KvDatabaseMergeGuiCtrl::~KvDatabaseMergeGuiCtrl() {
  // Takes the main view out of the window first; the view then loses its pointer to this
  // controller before it is destroyed, so it cannot call back into an object that is going away.
  unloadMainGuiWindow();
  if (mainView_) mainView_->setGuiCtrl(nullptr);
  mainView_.reset();
}

// ---- Screen.

std::optional<KvDatabaseMergeGuiCtrl::ScreenFrames> KvDatabaseMergeGuiCtrl::mainScreenFrames() {
  if (const auto& frames = screenFramesForTesting()) return *frames;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return ScreenFrames{QRectF(screen->availableGeometry()), QRectF(screen->geometry())};
}

void KvDatabaseMergeGuiCtrl::setScreenFramesForTesting(
    std::optional<std::optional<ScreenFrames>> frames) {
  screenFramesForTesting() = frames;
}

QSizeF KvDatabaseMergeGuiCtrl::contentSizeForScreen(const std::optional<ScreenFrames>& screen) {
  if (!screen) return QSizeF(0, 0);
  const QRectF& visible = screen->visible;
  const QRectF& full = screen->full;
  QSizeF size(1024, 768);
  // The ratio must match exactly: 1920 × 1080 equals 16.0 / 9.0 as a double, 1366 × 768 does not.
  // A 1920 × 1080 screen with 1920 × 1040 visible gives 1280 × 900; a 1280 × 720 one stays at 1024
  // × 768, because its visible width is not above 1280.
  if (full.height() > 0 && full.width() / full.height() == 16.0 / 9.0 && visible.width() > 1280 &&
      visible.height() > 900)
    size = QSizeF(1280, 900);
  if (visible.width() < size.width()) size = visible.size();
  return size;
}

// ---- Window.

void KvDatabaseMergeGuiCtrl::loadMainView() {
  if (mainView_) return;
  mainView_ = std::make_unique<KvDatabaseMergeMainView>(QRectF(0, 0, 720, 300), showsInitialSync_);
  mainView_->setGuiCtrl(this);
}

// Builds the window hidden and does nothing when there is one already. The size is set before the
// position, which is computed from it, and a saved geometry is applied last so that it wins over
// both.
void KvDatabaseMergeGuiCtrl::initializeWindow() {
  if (window_) return;
  const auto screen = mainScreenFrames();
  const QSizeF size = contentSizeForScreen(screen);
  window_ = std::make_unique<KvOsxDBWindow>();
  KvOsxDBWindow* window = window_.get();
  window->setObjectName(QStringLiteral("KvDatabaseMergeWindow"));
  // Titled, without close, minimise or resize controls.
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // window_ owns the window, so Qt must not delete it on close as well.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setSupportsFullscreenMode(false);
  auto* layout = new QVBoxLayout(window);  // owned by the window
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  loadMainView();
  // Adding the view makes the window its Qt parent, while mainView_ still owns it;
  // unloadMainGuiWindow undoes this.
  layout->addWidget(mainView_.get());
  // The window holds the minimum, not the content: the content follows a window that the screen
  // keeper shrinks to a smaller screen, rather than reaching past its edges.
  window->setMinimumSize(minimumContentSize().toSize());
  // Without a screen the size is 0 × 0 and the minimum of 900 × 433 applies; a visible frame of
  // 800 × 600 gives 900 × 600.
  window->resize(QSizeF(std::max(size.width(), minimumContentSize().width()),
                        std::max(size.height(), minimumContentSize().height()))
                     .toSize());
  if (screen) {
    const QPointF center = screen->visible.center();
    // Centred in the visible frame: a 1280 × 900 window in 1920 × 1040 at the origin lands at
    // (320, 70).
    window->move(int(center.x() - window->width() / 2.0), int(center.y() - window->height() / 2.0));
  }
  const QByteArray saved =
      kvp::UserDefaults::standardUserDefaults().objectForKey(frameAutosaveName()).toByteArray();
  if (!saved.isEmpty()) window->restoreGeometry(saved);
}

void KvDatabaseMergeGuiCtrl::unloadMainGuiWindow() {
  if (!window_) return;
  // The geometry is saved before the window closes, and only from a window that is on screen.
  if (window_->isVisible())
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(window_->saveGeometry(),
                                                              frameAutosaveName());
  window_->closeWithoutQuit();
  window_->setCloseButtonActionForTarget(nullptr, nullptr);
  // The main view is the controller's own: it leaves before the window goes.
  if (mainView_ && mainView_->parentWidget() == window_.get()) {
    // A Qt parent deletes its children: left inside, the view would be deleted by the window and
    // again by mainView_.
    mainView_->hide();
    mainView_->setParent(nullptr);
  }
  window_.reset();
}

// ---- Merge-GUI protocol.

void KvDatabaseMergeGuiCtrl::showMergeGuiWithMergeManager(
    KvCDatabaseMergeEngineInterface* manager) {
  // A later call swaps the manager and refreshes the names, but keeps the window and does not
  // bring it forward again.
  mergeManager_ = manager;
  if (!window_) {
    initializeWindow();
    KvWorkWindow::bringForward(window_.get());
  }
  showDatabaseNames();
}

void KvDatabaseMergeGuiCtrl::showDatabaseNames() {
  KvCMainAppManager* app = KvCMainAppManager::defaultManager();
  KvCDatabaseManager* databases = app ? app->theDatabaseManager() : nullptr;
  if (!databases || !mergeManager_ || !mainView_) return;
  // The name is looked up by the file name without its folder and last suffix: "home.2.db" is
  // looked up as "home.2". An empty URL gives an empty name.
  auto displayName = [databases](const QUrl& url) {
    if (url.isEmpty()) return QString();
    return databases->presentationNameFromDatabaseFileName(
        QFileInfo(url.toLocalFile()).completeBaseName());
  };
  const std::optional<QVariantMap> info = mergeManager_->extraDevicesInformation();
  const QUrl urlA = mergeManager_->databaseAURL(), urlB = mergeManager_->databaseBURL();
  if (showsInitialSync_) {
    // Only one database is shown in this mode: A when it has a URL, otherwise B.
    const bool useA = !urlA.isEmpty();
    const QString type = extraText(info, useA ? "DatabaseADeviceType" : "DatabaseBDeviceType");
    std::shared_ptr<SVGData> svg = type.isEmpty() ? nullptr : deviceSVG(type);
    if (!svg) svg = databaseSVG();
    mainView_->updateDatabaseInformationWithNameForInitialSync(displayName(useA ? urlA : urlB),
                                                               svg);
    return;
  }
  std::shared_ptr<SVGData> svgA, svgB;
  // Device pictures are used only when both types are given; if either is missing, both sides get
  // the database picture.
  if (hasText(info, "DatabaseADeviceType") && hasText(info, "DatabaseBDeviceType")) {
    svgA = deviceSVG(extraText(info, "DatabaseADeviceType"));
    svgB = deviceSVG(extraText(info, "DatabaseBDeviceType"));
  } else {
    svgA = databaseSVG();
    svgB = databaseSVG();
  }
  // A device name is an argument of the text, never part of a format.
  auto withDevice = [&info](const QString& name, const char* key) {
    const QString device = extraText(info, key);
    // arg with two strings fills both places in one pass, so a "%2" inside a database name stays
    // as it is. "Home" on "Laptop" becomes "Home (Laptop)".
    return device.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, device);
  };
  const QString nameA = displayName(urlA), nameB = displayName(urlB);
  // A side without a name is not updated and keeps what it showed before.
  if (!nameA.isEmpty())
    mainView_->updateServerDatabaseInformationWithName(withDevice(nameA, "DatabaseADeviceName"),
                                                       svgA);
  if (!nameB.isEmpty())
    mainView_->updateClientDatabaseInformationWithName(withDevice(nameB, "DatabaseBDeviceName"),
                                                       svgB);
}

void KvDatabaseMergeGuiCtrl::setMergeManagerReferenceToNil() { mergeManager_ = nullptr; }

void KvDatabaseMergeGuiCtrl::closeMergeGuiAndFinish() {
  // The view is destroyed before the window here, so unloadMainGuiWindow finds none to detach.
  // Afterwards both pointers are null and a new merge can build them again; the manager pointer
  // stays until it is cleared or replaced.
  if (mainView_) {
    mainView_->hide();
    mainView_->setParent(nullptr);
    mainView_->setGuiCtrl(nullptr);
    mainView_.reset();
  }
  unloadMainGuiWindow();
}

void KvDatabaseMergeGuiCtrl::updateProgress(float progress) {
  if (mainView_) mainView_->updateProgressValue(progress);
}

void KvDatabaseMergeGuiCtrl::updateProgressInfo(const QString& text) {
  if (mainView_) mainView_->updateProgressText(text);
}

void KvDatabaseMergeGuiCtrl::showQuestionToUser(
    const std::shared_ptr<const KvCMergeConflictQuest>& question) {
  if (!mainView_) return;
  mainView_->showQuestion(question);
  // The question waits for the user: its window comes forward with the keys (a window the user
  // was shown before, such as the database list a password question handed them back to, would
  // get what is typed for it), unless another question is waiting, which keeps them.
  if (window_) KvWorkWindow::bringForward(window_.get());
}

// ---- Further operations.

void KvDatabaseMergeGuiCtrl::setShowsInitialSync(const QVariant& value) {
  // The main view receives the mode in its constructor, so a change after that would not reach it.
  if (!value.isValid() || value.isNull() || mainView_) return;
  showsInitialSync_ = value.toBool();
}

bool KvDatabaseMergeGuiCtrl::showsProgress() const {
  // Without a view there can be no question on screen, so this counts as progress.
  return mainView_ ? mainView_->showsProgress() : true;
}

void KvDatabaseMergeGuiCtrl::cancelGui() {
  if (!mainView_) return;
  if (mainView_->showsProgress()) {
    if (mergeManager_) mergeManager_->cancelMerge();
    return;
  }
  // An answer goes out only if takeAnswer grants it; otherwise the question is left as it is.
  if (!mainView_->mergeQuestionProgressView()->takeAnswer()) return;
  // Hidden before the manager is told: if it answers by showing the next question at once, hiding
  // afterwards would remove that one.
  mainView_->hideQuestion();
  if (mergeManager_) mergeManager_->questionFinishedWithAnswer(0);
}

// Hides the question first, as cancelGui does, then passes the code on unchanged.
void KvDatabaseMergeGuiCtrl::guiFinishedWithQuestion(quint64 code) {
  if (mainView_) mainView_->hideQuestion();
  if (mergeManager_) mergeManager_->questionFinishedWithAnswer(code);
}

// Unlike cancelGui, leaves a merge that shows progress running and touches only a waiting
// question. True means the question was taken and hidden, even if no manager was left to receive
// the 0.
bool KvDatabaseMergeGuiCtrl::answerWaitingQuestionWithCancel() {
  if (!mainView_ || mainView_->showsProgress()) return false;
  if (!mainView_->mergeQuestionProgressView()->takeAnswer()) return false;
  mainView_->hideQuestion();
  if (mergeManager_) mergeManager_->questionFinishedWithAnswer(0);
  return true;
}
