#include "BRPreferenceWindowController.h"

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtGui/QActionGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>

#include "BRPreferencePane.h"
#include "KvOsxAutoResponderScrollView.h"
#include "KvOsxStandardWindow.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace {

QHash<QString, BRPreferenceWindowController::PaneFactory>& paneClasses() {
  static QHash<QString, BRPreferenceWindowController::PaneFactory> classes;
  return classes;
}

// The first window size, before a pane gives its own.
constexpr int kInitialWidth = 400;
constexpr int kInitialHeight = 300;
// The pane pictures are drawn at 44 points; the toolbar shows them at this size.
constexpr int kToolbarIconSize = 32;

// Wayland leaves the placement of windows to the compositor: a program can only set the size.
bool windowSystemPlacesWindows() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

BRPreferenceWindowController::BRPreferenceWindowController() = default;

BRPreferenceWindowController::~BRPreferenceWindowController() {
  // The shown view belongs to its pane: hand it back before the window goes.
  if (currentPane_)
    if (QWidget* view = currentPane_->contentView()) view->setParent(nullptr);
  currentPane_ = nullptr;
  if (preferenceWindow_) preferenceWindow_->removeEventFilter(this);
  panes_.clear();
  preferenceWindow_.reset();
}

void BRPreferenceWindowController::registerPaneClass(const QString& className,
                                                     PaneFactory factory) {
  paneClasses().insert(className, std::move(factory));
}

QToolBar* BRPreferenceWindowController::toolbar() const { return toolbar_; }

KvOsxStandardWindow* BRPreferenceWindowController::window() const {
  return preferenceWindow_.get();
}

QWidget* BRPreferenceWindowController::paneContainer() const { return paneContainer_; }

KvOsxAutoResponderScrollView* BRPreferenceWindowController::paneScrollView() const {
  return paneScrollView_;
}

BRPreferencePane* BRPreferenceWindowController::paneForNibName(const QString& identifier) const {
  for (const auto& pane : panes_)
    if (pane->nibName() == identifier) return pane.get();
  return nullptr;
}

std::vector<BRPreferencePane*> BRPreferenceWindowController::panes() const {
  std::vector<BRPreferencePane*> list;
  list.reserve(panes_.size());
  for (const auto& pane : panes_) list.push_back(pane.get());
  return list;
}

BRPreferencePane* BRPreferenceWindowController::
    addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
        const QString& identifier, const QString& name, const QImage& icon,
        const QString& className) {
  const auto factory = paneClasses().constFind(className);
  std::unique_ptr<BRPreferencePane> pane = factory != paneClasses().cend() && *factory
                                               ? (*factory)()
                                               : std::make_unique<BRPreferencePane>();
  if (!pane) pane = std::make_unique<BRPreferencePane>();
  if (!identifier.isEmpty()) pane->setNibName(identifier);
  if (!name.isEmpty()) pane->setPaneName(name);
  if (!icon.isNull()) pane->setIcon(icon);
  return addPreferencePane(std::move(pane));
}

BRPreferencePane* BRPreferenceWindowController::addPreferencePaneFromNibFileNamedAndPaneNameAndIcon(
    const QString& identifier, const QString& name, const QImage& icon) {
  return addPreferencePaneFromNibFileNamedAndPaneNameAndIconAndCustomPaneClassName(
      identifier, name, icon, QStringLiteral("BRPreferencePane"));
}

BRPreferencePane* BRPreferenceWindowController::addPreferencePane(
    std::unique_ptr<BRPreferencePane> pane) {
  if (!pane) return nullptr;
  BRPreferencePane* added = pane.get();
  panes_.push_back(std::move(pane));
  added->loadNib();
  // A pane added while the window exists gets its item at once.
  if (toolbar_) toolbarItemForItemIdentifier(added->nibName());
  return added;
}

QStringList BRPreferenceWindowController::toolbarAllowedItemIdentifiers() const {
  QStringList identifiers;
  for (const auto& pane : panes_) identifiers << pane->nibName();
  return identifiers;
}

QAction* BRPreferenceWindowController::toolbarItemWithIdentifier(const QString& identifier) const {
  if (!toolbar_) return nullptr;
  for (QAction* action : toolbar_->actions())
    if (action->objectName() == identifier) return action;
  return nullptr;
}

QAction* BRPreferenceWindowController::toolbarItemForItemIdentifier(const QString& identifier) {
  BRPreferencePane* pane = paneForNibName(identifier);
  if (!pane || !toolbar_) return nullptr;
  if (QAction* existing = toolbarItemWithIdentifier(identifier)) return existing;
  QAction* item = toolbar_->addAction(QIcon(QPixmap::fromImage(pane->icon())), pane->paneName());
  item->setObjectName(identifier);
  item->setCheckable(true);
  itemGroup_->addAction(item);
  connect(item, &QAction::triggered, this, [this, item] { selectionChanged(item); });
  return item;
}

int BRPreferenceWindowController::toolbarHeight() const {
  if (!toolbar_ || toolbar_->isHidden()) return 0;
  return toolbar_->sizeHint().height();
}

void BRPreferenceWindowController::open() {
  if (preferenceWindow_) {
    if (currentPane_) currentPane_->update();
  } else {
    preferenceWindow_ = std::make_unique<KvOsxStandardWindow>();
    KvOsxStandardWindow* window = preferenceWindow_.get();
    window->setObjectName(QStringLiteral("PreferenceWindow"));
    window->setWindowTitle(kvp::tr("_PREFERENCES", "BRPreferences"));
    // Titled, closable and miniaturisable; the size follows the pane, never the user.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    window->setSupportsFullscreenMode(false);
    window->installEventFilter(this);
    // The toolbar and the clear panes show the theme's background, also after a theme change.
    kvp::ThemePalette::follow(window);

    toolbar_ = new QToolBar(window);  // owned by the window
    toolbar_->setObjectName(QStringLiteral("PreferenceToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    itemGroup_ = new QActionGroup(toolbar_);
    itemGroup_->setExclusive(true);
    for (const QString& identifier : toolbarDefaultItemIdentifiers())
      toolbarItemForItemIdentifier(identifier);
    // The pane scrolls where the screen leaves the window smaller than the pane; the scrollers
    // show only then, and a control reached by Tab scrolls into sight.
    paneScrollView_ = new KvOsxAutoResponderScrollView(QRectF(), window);  // owned by the window
    paneScrollView_->setObjectName(QStringLiteral("PreferencePaneScrollView"));
    paneScrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    paneScrollView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("PreferencePaneContainer"));
    paneScrollView_->setDocumentView(container);  // owned by the scroll view
    paneContainer_ = container;

    resizeWindowForContentSize(kInitialWidth, kInitialHeight);
    if (!itemGroup_->checkedAction() && !toolbar_->actions().isEmpty()) {
      QAction* first = toolbar_->actions().constFirst();
      first->setChecked(true);
      selectionChanged(first);
    }
    // Centred at the size of the pane it opens with: centred at the first size, a taller pane
    // grew it down past a low screen's edge.
    if (windowSystemPlacesWindows())
      if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QSize size = window->frameGeometry().size();
        const QPoint centred = area.center() - QPoint(size.width() / 2, size.height() / 2);
        // Taller than the screen, its top stays on it; the screen keeper shrinks it.
        window->move(std::max(centred.x(), area.left()), std::max(centred.y(), area.top()));
      }
  }
  preferenceWindow_->show();
  preferenceWindow_->raise();
  preferenceWindow_->activateWindow();
}

void BRPreferenceWindowController::windowWillClose() {
  if (currentPane_) currentPane_->paneWillBeRemoved();
}

void BRPreferenceWindowController::removeCurrentPane() {
  if (currentPane_) {
    currentPane_->paneWillBeRemoved();
    if (QWidget* view = currentPane_->contentView()) {
      view->removeEventFilter(this);
      view->hide();
      view->setParent(nullptr);
    }
    currentPane_ = nullptr;
  }
  if (!paneContainer_) return;
  // Anything else left in the content area goes too.
  for (QWidget* child : paneContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->setParent(nullptr);
  }
}

void BRPreferenceWindowController::selectionChanged(QAction* item) {
  removeCurrentPane();
  if (!item || !preferenceWindow_) return;
  BRPreferencePane* pane = paneForNibName(item->objectName());
  if (!pane) return;
  currentPane_ = pane;
  item->setChecked(true);
  QWidget* view = pane->contentView();
  const QSize size = view ? view->size() : QSize(0, 0);
  resizeWindowForContentSize(size.width(), size.height());
  if (view) {
    view->setParent(paneContainer_);
    view->move(0, 0);
    view->show();
    // A pane that resizes its view (the display pane's settings views) takes the window along.
    view->installEventFilter(this);
  }
  pane->update();
}

void BRPreferenceWindowController::selectBRPrefPaneWithIdentifier(const QString& identifier) {
  if (identifier.isEmpty() || !toolbar_) return;
  const QAction* selected = itemGroup_ ? itemGroup_->checkedAction() : nullptr;
  if (selected && selected->objectName() == identifier) return;
  if (QAction* item = toolbarItemWithIdentifier(identifier)) selectionChanged(item);
}

void BRPreferenceWindowController::resizeWindowForContentSize(int width, int height) {
  KvOsxStandardWindow* window = preferenceWindow_.get();
  const int toolbarH = toolbarHeight();
  const int oldWidth = window->width();
  const QPoint oldTopLeft = window->pos();
  contentSize_ = QSize(width, height);
  paneContainer_->resize(width, height);
  // The toolbar spans the width above the pane's view; the window is exactly both.
  window->setFixedSize(width, height + toolbarH);
  layoutPaneArea();
  if (window->isVisible() && windowSystemPlacesWindows())
    window->move(oldTopLeft.x() - (window->width() - oldWidth) / 2, oldTopLeft.y());
}

void BRPreferenceWindowController::layoutPaneArea() {
  KvOsxStandardWindow* window = preferenceWindow_.get();
  if (!window || !toolbar_ || !paneScrollView_) return;
  const int toolbarH = toolbarHeight();
  // Cut short by the screen, the window takes the vertical scroller beside the pane rather than
  // over it (which would cut the pane's right edge and add a horizontal scroller); the screen
  // keeper narrows it again where the screen has no room for that.
  const bool cutShort = window->height() - toolbarH < contentSize_.height();
  const int width = contentSize_.width() +
                    (cutShort ? paneScrollView_->verticalScrollBar()->sizeHint().width() : 0);
  if (window->maximumWidth() != width) window->setFixedWidth(width);
  toolbar_->setGeometry(0, 0, window->width(), toolbarH);
  paneScrollView_->setGeometry(0, toolbarH, window->width(),
                               std::max(0, window->height() - toolbarH));
}

bool BRPreferenceWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == preferenceWindow_.get() && event->type() == QEvent::Close) windowWillClose();
  if (watched == preferenceWindow_.get() && event->type() == QEvent::Resize) layoutPaneArea();
  if (event->type() == QEvent::Resize && currentPane_ && watched == currentPane_->contentView()) {
    const QWidget* view = currentPane_->contentView();
    if (paneContainer_ && view->size() != contentSize_)
      resizeWindowForContentSize(view->width(), view->height());
  }
  return QObject::eventFilter(watched, event);
}
