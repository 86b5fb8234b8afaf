/*
 * Builds and tears down the two halves of the categories section, each behind its own loaded flag,
 * so a repeated load or unload returns at once. The data source is created with the controller and
 * outlives both halves: loading lends it the table and the bar, and unloading takes them back
 * before the widgets are deleted. The editor view travels the other way, borrowed from the data
 * source and placed in the content container. Calls about the selection are passed straight on to
 * the data source.
 */
#include "KvCategoriesSectionGuiCtrl.h"

#include "KvCDCategory.h"
#include "KvCategoryDataSource.h"
#include "KvCategoryEditView.h"
#include "KvCategoryEditViewCtrl.h"
#include "KvFunctionBar.h"
#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvVisualEffectView.h"
#include "NotificationCenter.h"

KvCategoriesSectionGuiCtrl::KvCategoriesSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl), datasource_(std::make_unique<KvCategoryDataSource>(this)) {}

// Both halves go while the data source still exists, because their unload code calls it. Detaching
// the database then makes the data source unregister from the category manager before it is
// destroyed.
KvCategoriesSectionGuiCtrl::~KvCategoriesSectionGuiCtrl() {
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
  if (datasource_) datasource_->setOpenDatabaseManager(nullptr);
  datasource_.reset();
}

// Setting the current manager again does nothing, which matters because a real change clears the
// editor's category and rebuilds all rows.
void KvCategoriesSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  if (manager == manager_) return;
  manager_ = manager;
  if (datasource_) datasource_->setOpenDatabaseManager(manager);
}

void KvCategoriesSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerGuiIsLoaded_) return;
  // Only a starting size: the tree gets 300 by 264 and the bar the 36 below it. The masks then let
  // the tree take up any growth while the bar keeps its height.
  const double W = 300, H = 300;
  auto* container = new KvVisualEffectView(QRectF(0, 0, W, H));
  // The title-bar material of the platform is a plain themed background here.
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  organizerContainer_ = container;
  const KvColor organizerColor =
      KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor"));
  const KvColor borderColor = KvColor::colorWithName(QStringLiteral("kavaroCategoryBorderColor"));
  // A QPointer turns null when its widget is destroyed, so after an unload has deleted the
  // container with its children this test holds again and a fresh table is built.
  if (!table_) {
    auto* treeBackground = new KvView(QRectF(0, 0, W, H - 36));
    treeBackground->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    treeBackground->setBackgroundColor(organizerColor.colorWithNewAlpha(0.5));
    container->addSubview(treeBackground);
    auto* table = new KvTableView(treeBackground->bounds());
    table->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    table->setScrollerBackgroundColor(KvColor::clearColor());
    if (KvOsxScroller* scroller = table->verticalScroller())
      scroller->setBorderColor(borderColor.colorWithNewAlpha(0.4));
    if (KvOsxScroller* scroller = table->horizontalScroller())
      scroller->setBorderColor(borderColor.colorWithNewAlpha(0.4));
    table->osxTableView()->setAllowsMultipleSelection(true);
    // No background of its own: the tree's themed background shows through.
    table->viewport()->setAutoFillBackground(false);
    treeBackground->addSubview(table);
    // The backgrounds follow the colour theme.
    kvp::NotificationCenter::defaultCenter().addObserver(
        KvColor::themeChangedNotification(), nullptr,
        [treeBackground, table](const kvp::Notification&) {
          const KvColor color =
              KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor"));
          treeBackground->setBackgroundColor(color.colorWithNewAlpha(0.5));
          table->update();
        },
        treeBackground);
    table_ = table;
    table->setKvTableViewDelegate(datasource_.get());
    // From here the data source supplies the rows and filters the table's events. It also reloads,
    // so the categories it already holds show up at once.
    if (datasource_) datasource_->setCategoryTableView(table);
  }
  if (!bar_) {
    auto* bar = new KvFunctionBar(QRectF(0, H - 36, W, 36));
    bar->setBarStyle(5);
    bar->setShowHandle(false);
    bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
    bar_ = bar;
    // The data source adds its buttons here and colours their icons with the font colour of this
    // moment. The observer below finds the same buttons again by their command strings.
    if (datasource_) datasource_->setFunctionBar(bar);
    container->addSubview(bar);
    // The bar's icons follow the colour theme.
    kvp::NotificationCenter::defaultCenter().addObserver(
        KvColor::themeChangedNotification(), nullptr,
        [bar](const kvp::Notification&) {
          const KvColor color = KvColor::colorWithName(QStringLiteral("kavaroCategoryFontColor"));
          for (const QString& action : {KvCategoryDataSource::addCategoryCommand(),
                                        KvCategoryDataSource::addSubCategoryCommand(),
                                        KvCategoryDataSource::deleteCategoriesCommand()})
            bar->changeLeftBarButtonSVGIconColorWithActionToColor(action, color);
          bar->changeRightBarButtonSVGIconColorWithActionToColor(
              KvCategoryDataSource::mergeCategoriesCommand(), color);
        },
        bar);
  }
  organizerGuiIsLoaded_ = true;
}

void KvCategoriesSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerGuiIsLoaded_) return;
  // The data source has to let go while both widgets are alive, since it removes its event filter
  // and delegates from the table.
  if (datasource_) {
    datasource_->setCategoryTableView(nullptr);
    datasource_->setFunctionBar(nullptr);
  }
  delete organizerContainer_.data();
  organizerGuiIsLoaded_ = false;
}

// Null before the first load and again after an unload, as the QPointer clears itself.
QWidget* KvCategoriesSectionGuiCtrl::currentOrganizerView() { return organizerContainer_; }

std::optional<KvColor> KvCategoriesSectionGuiCtrl::sectionBorderColor() {
  return KvColor::colorWithName(QStringLiteral("kavaroCategoryBorderColor"));
}

void KvCategoriesSectionGuiCtrl::loadContentGuiElements() {
  if (contentGuiIsLoaded_) return;
  auto* container = new KvView(QRectF(0, 0, 300, 300));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  container->setBackgroundColor(
      KvColor::colorWithName(QStringLiteral("kavaroCategoryContentColor")));
  contentContainer_ = container;
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [container](const kvp::Notification&) {
        container->setBackgroundColor(
            KvColor::colorWithName(QStringLiteral("kavaroCategoryContentColor")));
      },
      container);
  if (datasource_) {
    KvCategoryEditView* editView = datasource_->categoryEditView();
    catEditView_ = editView;
    editView->setFrame(container->bounds());
    editView->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    container->addSubview(editView);
    // Qt hides a widget when it changes its parent, and the unload hides the editor as well, so it
    // has to be shown explicitly on each load.
    editView->show();
  }
  contentGuiIsLoaded_ = true;
}

void KvCategoriesSectionGuiCtrl::unloadContentGuiElements() {
  if (!contentGuiIsLoaded_) return;
  // A symbol chooser left open would float over the next section.
  if (datasource_) datasource_->editViewCtrl()->closeSymbolPopover();
  // The edit view belongs to the editor: it leaves the container before the container goes.
  if (catEditView_) {
    // Without a parent a Qt widget is a window of its own, so the view is hidden before it is
    // detached.
    catEditView_->hide();
    catEditView_->setParent(nullptr);
  }
  catEditView_ = nullptr;
  delete contentContainer_.data();
  contentGuiIsLoaded_ = false;
}

void KvCategoriesSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (datasource_) datasource_->editViewCtrl()->resignFirstResponderInEditViewHierachie();
}

QWidget* KvCategoriesSectionGuiCtrl::currentContentView() { return contentContainer_; }

// An object of another class becomes null in the cast, and null clears the selection instead of
// being ignored.
void KvCategoriesSectionGuiCtrl::selectCategory(kvp::ManagedObject* category) {
  if (datasource_) datasource_->selectCategory(dynamic_cast<KvCDCategory*>(category));
}

void KvCategoriesSectionGuiCtrl::restoreCachedCategories() {
  if (datasource_) datasource_->restoreCachedCategories();
}

KvTableView* KvCategoriesSectionGuiCtrl::categoryTableView() const { return table_; }
KvFunctionBar* KvCategoriesSectionGuiCtrl::categoryEditBar() const { return bar_; }
