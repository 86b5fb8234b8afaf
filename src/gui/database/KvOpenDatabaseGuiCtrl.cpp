/*
 * Runs one database's main window and the section shown in it. Loading the window builds the main
 * view, which in turn loads a first section: the set-up, the overview or the finances. Later
 * section changes go through loadSectionGuiControllerAnimated, which takes the old section apart
 * before it asks the new one for its views and hands them to the main view. The current section is
 * read from the type of section_, which also drives the bottom bar's colours. The window's close
 * button, menu commands and sheets come back here as well.
 */
#include "KvOpenDatabaseGuiCtrl.h"

#include "KvWindowScreenFit.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include <array>
#include <cmath>

#include "BreloraStats.h"
#include "KvAccountsSectionGuiCtrlInterface.h"
#include "KvAnalysesSectionGuiCtrlProtocol.h"
#include "KvButton.h"
#include "KvCDContact.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCategoriesSectionGuiCtrlInterface.h"
#include "KvContactsSectionGuiCtrlInterface.h"
#include "KvContentSelectionBottomBar.h"
#include "KvDBSettingsSectionGuiCtrlInterface.h"
#include "KvInfoView.h"
#include "KvInfoViewCtrl.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvMigrationProgressView.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOverviewSectionGuiCtrl.h"
#include "KvProgressSpinner.h"
#include "KvSectionServices.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "SVGData.h"
#include "UndoManager.h"
#include "UserDefaults.h"
#include "KvWorkWindow.h"

namespace {

// Two levels: with the outer one empty the real screen is used; with just the inner one empty
// mainScreenFrames reports that there is no screen.
std::optional<std::optional<KvOpenDatabaseGuiCtrl::ScreenFrames>>& screenFramesForTesting() {
  static std::optional<std::optional<KvOpenDatabaseGuiCtrl::ScreenFrames>> frames;
  return frames;
}

// The bottom-bar buttons in bar order with their sections and icon base names.
struct SectionButton {
  KvOpenDatabaseGuiCtrl::Section section;
  const char* icon;
};
// updateSelectionColorsInBottomBar reads this table with the index of a button in the main view's
// list. The order here must match that list, which may not hold more buttons than there are rows.
constexpr SectionButton kSectionButtons[] = {
    {KvOpenDatabaseGuiCtrl::Section::Overview, "overview"},
    {KvOpenDatabaseGuiCtrl::Section::Finances, "finances"},
    {KvOpenDatabaseGuiCtrl::Section::Analyses, "analyses"},
    {KvOpenDatabaseGuiCtrl::Section::Contacts, "contact"},
    {KvOpenDatabaseGuiCtrl::Section::Categories, "categories"},
    {KvOpenDatabaseGuiCtrl::Section::DBSettings, "dbsettings"},
};

constexpr QSize kMinimumContentSize(900, 600);

// The content's minimum with the menu bar above it: the window's minimum.
QSize minimumWindowSize(const QWidget* window) {
  // Reads the menu bar from the layout, so the bar must be set there before the minimum is asked
  // for. A bar 22 high gives 900 × 622, no bar gives 900 × 600.
  const QWidget* bar = window->layout() ? window->layout()->menuBar() : nullptr;
  return kMinimumContentSize + QSize(0, bar ? bar->sizeHint().height() : 0);
}

// The window on the main screen's visible frame, its minimum lowered where the screen is smaller
// (a large scale factor): the section bar and the window's edges stay reachable.
void fitOnScreen(QWidget* window) {
  const auto screen = KvOpenDatabaseGuiCtrl::mainScreenFrames();
  if (!window || !screen) return;
  KvWindowScreenFit::fitIntoVisibleFrame(window, minimumWindowSize(window),
                                         screen->visible.toAlignedRect());
}

// A second database window does not open exactly over the first (they share the remembered
// frame): it steps down and to the right past every database window shown at its place, starting
// again at the visible frame's corner where a step would leave it.
void stepAsideFromShownWindows(QWidget* window, const QRect& visible) {
  constexpr int kStep = 24;
  // The distance is the horizontal plus the vertical offset: 4 and 4 still count as the same
  // place, 5 and 4 do not. One step adds 24 to both and so gets clear of the window it was
  // measured against.
  constexpr int kSamePlace = 8;
  // A shown window knows its frame, the new one not yet: a remembered frame places the new one's
  // inside where the other's frame corner is its outside. Either corner of one against either of
  // the other, so that a title bar's height does not hide the overlap.
  const auto corners = [](const QWidget* w) {
    return std::array<QPoint, 2>{w->pos(), w->geometry().topLeft()};
  };
  const auto covered = [&] {
    for (const QWidget* other : QApplication::topLevelWidgets()) {
      // Just visible windows with the same object name count, so dialogs and other kinds of window
      // do not push this one aside.
      if (other == window || !other->isVisible() || other->objectName() != window->objectName())
        continue;
      for (const QPoint& theirs : corners(other))
        for (const QPoint& ours : corners(window))
          if ((theirs - ours).manhattanLength() <= kSamePlace) return true;
    }
    return false;
  };
  // After each move all windows are compared again, as the new place may be taken too. The limit
  // of 64 ends the search on a crowded screen. A step that would leave the visible frame restarts
  // near its corner, shifted by the step number modulo 4: step 5 lands 24 right and 24 down from
  // it.
  for (int step = 0; step < 64 && covered(); ++step) {
    QPoint next = window->pos() + QPoint(kStep, kStep);
    if (!visible.isEmpty() && (next.x() + window->width() > visible.right() ||
                               next.y() + window->height() > visible.bottom()))
      next = visible.topLeft() + QPoint(kStep, kStep) * (step % 4);
    window->move(next);
  }
}

}  // namespace

KvOpenDatabaseGuiCtrl::KvOpenDatabaseGuiCtrl() = default;

KvOpenDatabaseGuiCtrl::~KvOpenDatabaseGuiCtrl() {
  // The section goes first, while the window and the main view it works with still exist. The
  // window goes before the main view, which unloadMainGuiWindow detaches so that it is deleted
  // just once, by unloadMainContentView.
  loadSectionGuiControllerAnimated(nullptr);
  closeDatabaseMigrationGui();
  if (mainWindow_) mainWindow_->setCloseButtonActionForTarget(nullptr, nullptr);
  unloadMainGuiWindow();
  unloadMainContentView();
  delete importPanel_.data();
}

// ---- Screen and window size.

std::optional<KvOpenDatabaseGuiCtrl::ScreenFrames> KvOpenDatabaseGuiCtrl::mainScreenFrames() {
  if (const auto& frames = screenFramesForTesting()) return *frames;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return ScreenFrames{QRectF(screen->availableGeometry()), QRectF(screen->geometry())};
}

void KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
    std::optional<std::optional<ScreenFrames>> frames) {
  screenFramesForTesting() = frames;
}

QSizeF KvOpenDatabaseGuiCtrl::contentSizeForScreen(const std::optional<ScreenFrames>& screen) {
  // No screen gives an empty size, which loadMainGuiWindow raises to the 900 × 600 minimum.
  if (!screen) return QSizeF(0, 0);
  const QRectF& visible = screen->visible;
  const QRectF& full = screen->full;
  QSizeF size(1024, 768);
  // The larger size needs a screen of exactly 16:9 and room beyond it: 1920 × 1080 with 1920 ×
  // 1040 visible gives 1280 × 900, while 1920 × 1200 stays at 1024 × 768.
  if (full.height() > 0 && full.width() / full.height() == 16.0 / 9.0 && visible.width() > 1280 &&
      visible.height() > 900)
    size = QSizeF(1280, 900);
  // A screen too narrow for the choice gives its whole visible size, height included: 1000 × 700
  // visible gives 1000 × 700.
  if (size.width() > visible.width()) size = visible.size();
  return size;
}

// ---- Manager and accessors.

void KvOpenDatabaseGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  manager_ = manager;
  // A section already loaded gets the new manager at once; a later one gets it while it is being
  // loaded.
  if (section_) section_->setOpenDatabaseManager(manager);
}

KvOsxDBWindow* KvOpenDatabaseGuiCtrl::mainWindow() const { return mainWindow_; }

KvOpenDatabaseMainView* KvOpenDatabaseGuiCtrl::mainContentView() const { return mainView_; }

QWidget* KvOpenDatabaseGuiCtrl::migrationWindow() const { return migrationWindow_; }

QWidget* KvOpenDatabaseGuiCtrl::importPanel() const { return importPanel_; }

KvOpenDatabaseGuiCtrl::Section KvOpenDatabaseGuiCtrl::currentSection() const {
  // Found by type, so there is no second record to keep in step with section_. A new kind of
  // section needs a line here; otherwise it counts as None, its button stays unlit and it is
  // rebuilt on every request.
  KvSectionGuiControllerProtocol* s = section_.get();
  if (!s) return Section::None;
  if (dynamic_cast<KvOverviewSectionGuiCtrl*>(s)) return Section::Overview;
  if (dynamic_cast<KvAccountsSectionGuiCtrlInterface*>(s)) return Section::Finances;
  if (dynamic_cast<KvAnalysesSectionGuiCtrlProtocol*>(s)) return Section::Analyses;
  if (dynamic_cast<KvContactsSectionGuiCtrlInterface*>(s)) return Section::Contacts;
  if (dynamic_cast<KvCategoriesSectionGuiCtrlInterface*>(s)) return Section::Categories;
  if (dynamic_cast<KvDBSettingsSectionGuiCtrlInterface*>(s)) return Section::DBSettings;
  if (dynamic_cast<KvInitialSetupSectionGuiCtrl*>(s)) return Section::Setup;
  return Section::None;
}

KvAccountsSectionGuiCtrlInterface* KvOpenDatabaseGuiCtrl::accountsSectionGuiCtrl() const {
  return dynamic_cast<KvAccountsSectionGuiCtrlInterface*>(section_.get());
}

KvAnalysesSectionGuiCtrlProtocol* KvOpenDatabaseGuiCtrl::analysesSection() const {
  return dynamic_cast<KvAnalysesSectionGuiCtrlProtocol*>(section_.get());
}

// ---- Window.

void KvOpenDatabaseGuiCtrl::loadMainGuiWindow() {
  if (mainWindow_) return;
  const QSizeF size = contentSizeForScreen(mainScreenFrames());
  auto* window = new KvOsxDBWindow();  // deleted by unloadMainGuiWindow
  mainWindow_ = window;
  // stepAsideFromShownWindows recognises other database windows by this name, so all of them must
  // carry the same one.
  window->setObjectName(QStringLiteral("KvOpenDatabaseWindow"));
  // Closing just hides the window, so that showMainWindow can bring the same one back.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowCommandDelegate(this);
  window->setMenuActionDelegate(this);
  window->setCloseButtonActionForTarget([this] { closeOpenDatabase(); }, this);
  if (manager_) window->setWindowTitle(manager_->databasePresentationName());
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QMenuBar* menuBar = menuBarFactory_ ? menuBarFactory_(window) : nullptr;
  if (menuBar) layout->setMenuBar(menuBar);
  // This also loads the first section, which may already ask for the window. mainWindow_ is
  // therefore set above.
  loadMainContentView();
  layout->addWidget(mainView_);
  // The window holds the minimum, so that the content follows a window shrunk to a small screen.
  window->setMinimumSize(minimumWindowSize(window));
  // The menu bar sits above the content; the sizes of the rule are the content's.
  const int menuHeight = menuBar ? menuBar->sizeHint().height() : 0;
  // The menu bar's height is added after the minimum is applied: a content of 1024 × 768 under a
  // bar 22 high makes a window of 1024 × 790.
  window->resize(std::max(int(size.width()), kMinimumContentSize.width()),
                 std::max(int(size.height()), kMinimumContentSize.height()) + menuHeight);
  if (const auto screen = mainScreenFrames()) {
    const QPointF center = screen->visible.center();
    window->move(int(center.x() - window->width() / 2.0), int(center.y() - window->height() / 2.0));
  }
  // The order matters: the remembered frame replaces the centred one, the step aside starts from
  // that frame, and the fit to the screen comes last because both may have left the window partly
  // outside.
  restoreWindowFrame();
  if (const auto screen = mainScreenFrames())
    stepAsideFromShownWindows(window, screen->visible.toAlignedRect());
  fitOnScreen(window);
  for (const QString& command : KvOsxDBWindow::windowCommands()) window->actionForCommand(command);
  window->installEventFilter(this);
}

void KvOpenDatabaseGuiCtrl::unloadMainGuiWindow() {
  if (!mainWindow_) return;
  KvOsxDBWindow* window = mainWindow_;
  // Removed first, so that nothing the closing sets off runs eventFilter any more.
  window->removeEventFilter(this);
  // A hidden window had its frame saved by closeMainWindow, so it is not saved again here.
  if (window->isVisible()) saveWindowFrame();
  window->closeWithoutQuit();
  window->setCloseButtonActionForTarget(nullptr, nullptr);
  window->setMenuActionDelegate(nullptr);
  window->setWindowCommandDelegate(nullptr);
  // The main view is the controller's own: it leaves before the window goes.
  if (mainView_ && mainView_->window() == window) {
    mainView_->hide();
    mainView_->setParent(nullptr);
  }
  // Cleared before the deletion, so that code called back from the window's destructor finds no
  // window.
  mainWindow_ = nullptr;
  delete window;
}

void KvOpenDatabaseGuiCtrl::showMainWindow() {
  loadMainGuiWindow();
  if (!mainWindow_) return;
  KvWorkWindow::bringForward(mainWindow_);
  // Again with the window manager's decoration, now that it is known.
  fitOnScreen(mainWindow_);
}

void KvOpenDatabaseGuiCtrl::closeMainWindow() {
  if (!mainWindow_) return;
  // Saved while the window is still on screen. The window, the main view and the section stay
  // loaded.
  if (mainWindow_->isVisible()) saveWindowFrame();
  mainWindow_->closeWithoutQuit();
  // Asked from inside the window's own close event (its close button), where a second close
  // is ignored: the window goes all the same.
  if (mainWindow_->isVisible()) mainWindow_->hide();
}

void KvOpenDatabaseGuiCtrl::saveWindowFrame() const {
  if (!mainWindow_) return;
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(mainWindow_->saveGeometry(),
                                                            frameAutosaveName());
}

void KvOpenDatabaseGuiCtrl::restoreWindowFrame() {
  const QByteArray saved =
      kvp::UserDefaults::standardUserDefaults().objectForKey(frameAutosaveName()).toByteArray();
  // No saved frame, or one that Qt rejects, leaves the centred default of loadMainGuiWindow in
  // place.
  if (saved.isEmpty() || !mainWindow_ || !mainWindow_->restoreGeometry(saved)) return;
  // A frame saved on a screen that is gone comes back onto the main screen.
  const auto screen = mainScreenFrames();
  if (!screen || screen->visible.isEmpty()) return;
  const QRect frame = mainWindow_->geometry();
  const QRect visible = screen->visible.toAlignedRect();
  // The smallest overlap with the visible frame is enough to leave the window where it is. A 1000
  // × 700 frame at x = 2000 has none with a visible 1920 × 1040, so it keeps its size and moves to
  // 459, 169.
  if (visible.intersects(frame)) return;
  const QSize size(std::min(frame.width(), visible.width()),
                   std::min(frame.height(), visible.height()));
  mainWindow_->resize(size);
  mainWindow_->move(visible.center() - QPoint(size.width() / 2, size.height() / 2));
}

void KvOpenDatabaseGuiCtrl::loadMainContentView() {
  if (mainView_) return;
  // The size is a placeholder until the window's layout sets the real one. The view must exist
  // before the first section is loaded below, as that section's views are put into it.
  mainView_ = new KvOpenDatabaseMainView(QRectF(0, 0, 720, 300), this);
  infoViewCtrl_ = std::make_unique<KvInfoViewCtrl>(mainView_->infoContainerView());
  const QString version = KvCMainAppManager::applicationVersionString();
  infoViewCtrl_->showMessage(version.isEmpty() ? QStringLiteral("Kavaro")
                                               : QStringLiteral("Kavaro - %1").arg(version));
  initalLoadSectionGuiController();
}

void KvOpenDatabaseGuiCtrl::unloadMainContentView() {
  // Goes before the view, because it was built on a container inside that view.
  infoViewCtrl_.reset();
  if (!mainView_) return;
  KvOpenDatabaseMainView* view = mainView_;
  mainView_ = nullptr;
  delete view;
}

bool KvOpenDatabaseGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mainWindow_) {
    switch (event->type()) {
      case QEvent::WindowStateChange:
        if (mainView_) {
          mainView_->setIsFullScreen(mainWindow_->windowState() & Qt::WindowFullScreen);
          mainView_->layoutSubviews();
        }
        break;
      case QEvent::ChildAdded:
        // Window-modal sheets of this window hang from the section title bar.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
          if (child->isWindow()) child->installEventFilter(this);
        break;
      default:
        break;
    }
  } else if (event->type() == QEvent::Show) {
    auto* sheet = qobject_cast<QWidget*>(watched);
    // Modality is checked when the window shows, not when it is added, since a dialog may be made
    // window-modal after it got its parent. Other child windows keep their own place.
    if (sheet && sheet->isWindow() && sheet->windowModality() == Qt::WindowModal &&
        sheet->parentWidget() == mainWindow_)
      positionSheet(sheet);
  }
  return QObject::eventFilter(watched, event);
}

QRectF KvOpenDatabaseGuiCtrl::windowWillPositionSheetUsingRect(const QWidget* window,
                                                               const QRectF& rect) const {
  if (!window || window != mainWindow_ || !mainView_ || !mainView_->infoContainerView())
    return rect;
  // The lower edge of the info container, 2 points further down: the title bar's lower edge.
  const KvView* info = mainView_->infoContainerView();
  // With the container's lower edge at 60 the result starts at y = 62. x, width and height pass
  // through unchanged.
  const QPoint bottom = info->mapTo(mainWindow_, QPoint(0, info->height()));
  return QRectF(rect.x(), bottom.y() + 2, rect.width(), rect.height());
}

void KvOpenDatabaseGuiCtrl::positionSheet(QWidget* sheet) const {
  // Centred across the window: when the sheet shows, nothing has placed it yet (it stands at the
  // screen's left edge), and once moved here a dialog no longer centres itself over its parent.
  const QRectF placed =
      windowWillPositionSheetUsingRect(mainWindow_, QRectF(0, 0, sheet->width(), sheet->height()));
  // The rectangle is in window coordinates and a move needs screen ones. For a window 1000 wide at
  // x = 100 the middle is 600, so a sheet 400 wide goes to x = 400.
  const QPoint top = mainWindow_->mapToGlobal(QPoint(mainWindow_->width() / 2, int(placed.y())));
  sheet->move(top.x() - sheet->frameGeometry().width() / 2, top.y());
}

kvp::UndoManager* KvOpenDatabaseGuiCtrl::windowWillReturnUndoManager(const QWidget* window) const {
  // Availability is asked before the context is used; without it there is no undo manager, and
  // undo and redo are disabled. validateCommand and performCommand both come here, so they work on
  // the same one.
  if (!window || window != mainWindow_ || !manager_ || !manager_->isManagedObjectContextAvailable())
    return nullptr;
  return manager_->managedObjectContext()->undoManager();
}

void KvOpenDatabaseGuiCtrl::closeOpenDatabase() {
  if (manager_) manager_->closeDatabase();
}

// ---- Sections.

void KvOpenDatabaseGuiCtrl::loadSectionGuiControllerAnimated(
    std::unique_ptr<KvSectionGuiControllerProtocol> next, bool /*animated*/) {
  if (next && next.get() == section_.get()) return;
  if (section_) {
    // The old section finishes pending input while its views still exist. Then content and
    // organizer are unloaded, and the manager is withdrawn last, so the unloading can still use
    // it.
    section_->fireFirstResponderActionsBeforeUnload();
    section_->unloadContentGuiElements();
    section_->unloadOrganizerGuiElements();
    section_->setOpenDatabaseManager(nullptr);
    section_.reset();
  }
  if (!next) return;
  // Stored before its elements are loaded, so currentSection and the section accessors already
  // answer for the new one if its loading asks them.
  section_ = std::move(next);
  KvSectionGuiControllerProtocol* s = section_.get();
  // The manager comes first because the elements are loaded with it in place. Each view is asked
  // for after its load call, since it may not exist earlier.
  s->setOpenDatabaseManager(manager_);
  s->loadOrganizerGuiElements();
  QWidget* organizer = s->currentOrganizerView();
  if (mainView_) mainView_->setCurrentOrganizerView(organizer);
  if (s->hasContentViews()) {
    if (mainView_) mainView_->setHasContentSection(true);
    const std::optional<KvColor> border = s->sectionBorderColor();
    if (border && mainView_) mainView_->setDividerColor(border);
    s->loadContentGuiElements();
    QWidget* content = s->currentContentView();
    if (mainView_) mainView_->setCurrentContentView(content);
  } else {
    if (mainView_) {
      mainView_->setHasContentSection(false);
      // The last section's content pane does not stay behind in the hidden split view.
      mainView_->setCurrentContentView(nullptr);
    }
  }
  // Both need the finished section: the bar view belongs to elements loaded above, and the colours
  // follow the type of section_. The section hears that it is visible last, when its views are in
  // place.
  updateContentBar();
  updateSelectionColorsInBottomBar();
  s->organizerViewIsVisibleNow();
}

void KvOpenDatabaseGuiCtrl::updateContentBar() {
  if (!section_) {
    if (mainView_) mainView_->setCurrentContentBarView(nullptr);
    return;
  }
  // A section without content views shows its organizer's bar in the same place, as the set-up
  // section does with its skip button.
  QWidget* bar = section_->hasContentViews() ? section_->currentContentBarView()
                                             : section_->currentOrganizerBar();
  if (mainView_) mainView_->setCurrentContentBarView(bar);
}

void KvOpenDatabaseGuiCtrl::updateSelectionColorsInBottomBar() {
  if (!mainView_) return;
  const Section current = currentSection();
  const QList<KvButton*> buttons = mainView_->sectionButtons();
  const KvColor on = KvColor::colorWithName(QStringLiteral("kavaroBottomBarSelectionColor"));
  const KvColor off = KvColor::kavaroDBWinBootomBarFontColor();
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    KvButton* button = buttons[i];
    if (!button) continue;
    const bool selected = kSectionButtons[i].section == current;
    button->setSvgData(
        SVGData::svgNamed(QStringLiteral("svg/%1_%2.svg")
                              .arg(QLatin1String(kSectionButtons[i].icon),
                                   selected ? QLatin1String("on") : QLatin1String("off"))));
    button->setTitleColor(selected ? on : off);
    button->setTag(selected ? 1 : 0);
    button->update();
  }
  mainView_->bottomBar()->updateMoreButtonStatus();
}

bool KvOpenDatabaseGuiCtrl::isSetupGuiRequired() const {
  kvp::ManagedObject* user = manager_ ? manager_->currentUser() : nullptr;
  // Without a manager or a user there is nothing to show yet, so the set-up is required.
  if (!user) return true;
  const QVariant version = user->valueForKey(QStringLiteral("last_running_setup_version"));
  // A missing version and versions 0 and 1 need the set-up; 2 and above do not.
  return !version.isValid() || version.isNull() || version.toLongLong() < 2;
}

QString KvOpenDatabaseGuiCtrl::startSectionKey() { return QStringLiteral("StartSectionKey"); }

void KvOpenDatabaseGuiCtrl::initalLoadSectionGuiController() {
  if (section_) return;
  if (isSetupGuiRequired()) {
    loadInitialSetupGui();
    return;
  }
  const QVariant start = kvp::UserDefaults::standardUserDefaults().objectForKey(startSectionKey());
  // A stored 0 opens the overview. Any other number, or no stored value, opens the finances, so
  // the validity test is needed: a missing value would also convert to 0.
  if (start.isValid() && !start.isNull() && start.toLongLong() == 0)
    openOverviewGui(nullptr);
  else
    openAccountGui(nullptr);
}

void KvOpenDatabaseGuiCtrl::makeSectionCurrent(
    std::unique_ptr<KvSectionGuiControllerProtocol> section, const char* statsKey) {
  // A null key is not counted; the set-up section passes one.
  if (statsKey) BreloraStats::sharedStats().incrementCounterForStatsKey(QLatin1String(statsKey));
  loadSectionGuiControllerAnimated(std::move(section));
}

namespace {
void setBottomBarSetupMode(KvOpenDatabaseMainView* view, bool on) {
  if (view) view->bottomBar()->setIsSetupMode(on);
}
}  // namespace

void KvOpenDatabaseGuiCtrl::loadInitialSetupGui() {
  // Set even when the section is already current, so the bar's mode is right whichever way it was
  // left. The other load methods switch it off before their own check for the same reason.
  setBottomBarSetupMode(mainView_, true);
  if (currentSection() == Section::Setup) return;
  makeSectionCurrent(std::make_unique<KvInitialSetupSectionGuiCtrl>(this), nullptr);
}

void KvOpenDatabaseGuiCtrl::loadOverviewGui() {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() == Section::Overview) return;
  makeSectionCurrent(std::make_unique<KvOverviewSectionGuiCtrl>(this), "open_overview_gui");
}

void KvOpenDatabaseGuiCtrl::loadAccountsGuiAndShowAccounts(
    const QList<kvp::ManagedObject*>& accounts) {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() != Section::Finances)
    makeSectionCurrent(KvSectionServices::installed()->newAccountsSection(this),
                       "open_account_gui");
  // Also runs when the finances are already open, so a request for other accounts changes the
  // selection there. An empty list leaves the selection alone.
  if (!accounts.isEmpty())
    if (KvAccountsSectionGuiCtrlInterface* finances = accountsSectionGuiCtrl())
      finances->selectElements(accounts);
}

void KvOpenDatabaseGuiCtrl::loadContactsGuiAndShowContact(kvp::ManagedObject* contact) {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() != Section::Contacts)
    makeSectionCurrent(KvSectionServices::installed()->newContactsSection(this),
                       "open_contact_gui");
  // Null or an object of another class still opens the section, but selects nothing in it.
  if (dynamic_cast<KvCDContact*>(contact))
    if (auto* contacts = dynamic_cast<KvContactsSectionGuiCtrlInterface*>(section_.get()))
      contacts->selectContact(contact);
}

void KvOpenDatabaseGuiCtrl::loadCategoriesGuiAndShowCategory(kvp::ManagedObject* category) {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() != Section::Categories)
    makeSectionCurrent(KvSectionServices::installed()->newCategoriesSection(this),
                       "open_category_gui");
  if (auto* categories = dynamic_cast<KvCategoriesSectionGuiCtrlInterface*>(section_.get())) {
    // Without a category the section is told to restore its cached ones, even when it was already
    // open.
    if (category)
      categories->selectCategory(category);
    else
      categories->restoreCachedCategories();
  }
}

void KvOpenDatabaseGuiCtrl::loadAnalysesGuiAndShowAnalysesObject(kvp::ManagedObject* object) {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() == Section::Analyses) return;
  makeSectionCurrent(KvSectionServices::installed()->newAnalysesSection(this), "open_analysis_gui");
  if (KvAnalysesSectionGuiCtrlProtocol* analyses = analysesSection()) {
    if (object)
      analyses->selectAnalysesObject(object);
    else
      analyses->restoreCachedObjects();
  }
}

KvDBSettingsSectionGuiCtrlInterface* KvOpenDatabaseGuiCtrl::loadDatabaseSettingsGui() {
  setBottomBarSetupMode(mainView_, false);
  if (currentSection() != Section::DBSettings)
    makeSectionCurrent(KvSectionServices::installed()->newDBSettingsSection(this),
                       "open_db_settings_gui");
  // Null when the services supplied no section of this type, so callers must check it.
  return dynamic_cast<KvDBSettingsSectionGuiCtrlInterface*>(section_.get());
}

// ---- Command walk of the window.

bool KvOpenDatabaseGuiCtrl::respondsToCommand(const QString& command) const {
  static const QStringList commands = {
      QStringLiteral("performClose:"), QStringLiteral("undo:"), QStringLiteral("redo:"),
      QString::fromLatin1(KvOsxDBWindow::kImportQIFFileCommand),
      QString::fromLatin1(KvOsxDBWindow::kImportCategoryFileCommand)};
  return commands.contains(command);
}

bool KvOpenDatabaseGuiCtrl::validateCommand(const QString& command) const {
  if (command == QLatin1String("undo:") || command == QLatin1String("redo:")) {
    const kvp::UndoManager* undo = windowWillReturnUndoManager(mainWindow_);
    if (!undo) return false;
    return command == QLatin1String("undo:") ? undo->canUndo() : undo->canRedo();
  }
  // The import checks are called through a non-const pointer, which this const method has to make
  // for itself.
  auto* self = const_cast<KvOpenDatabaseGuiCtrl*>(this);
  if (command == QLatin1String(KvOsxDBWindow::kImportQIFFileCommand))
    return self->isQIFImportAvailable();
  if (command == QLatin1String(KvOsxDBWindow::kImportCategoryFileCommand))
    return self->isCategoryFileImportAvailable();
  // Reached by performClose:, which needs just a window.
  return mainWindow_ != nullptr;
}

void KvOpenDatabaseGuiCtrl::performCommand(const QString& command, QObject* sender) {
  if (command == QLatin1String("performClose:")) {
    if (mainWindow_) mainWindow_->performClose();
  } else if (command == QLatin1String("undo:") || command == QLatin1String("redo:")) {
    // Looked up again when the command runs, as the database may have closed since the menu was
    // validated; then nothing happens.
    if (kvp::UndoManager* undo = windowWillReturnUndoManager(mainWindow_))
      command == QLatin1String("undo:") ? undo->undo() : undo->redo();
  } else if (command == QLatin1String(KvOsxDBWindow::kImportQIFFileCommand)) {
    importQIFFile(sender);
  } else if (command == QLatin1String(KvOsxDBWindow::kImportCategoryFileCommand)) {
    importCategoryFile(sender);
  }
}
