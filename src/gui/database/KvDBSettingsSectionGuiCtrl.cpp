/*
 * Builds the two halves of the settings section and links the data source, the bar buttons and the
 * window. Loading the organizer creates the data source and hands it the table; loading the
 * content creates the area and fills it with the placeholder. Pane changes arrive in
 * paneDidChange(), which records the pane, switches the delete button and has the window update
 * its content bar. Widgets are held in QPointers that turn null on deletion, and the load methods
 * use this to tell whether they have already run.
 */
#include "KvDBSettingsSectionGuiCtrl.h"

#include "KvCOpenDatabaseManager.h"
#include "KvDBSettingsPaneServices.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxScroller.h"
#include "KvOsxTableView.h"
#include "KvPreferencePaneInterface.h"
#include "KvSettingsOrganizerDataSourceInterface.h"
#include "KvTableView.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

// The name is a file below "svg/", so "delete.svg" is looked up as "svg/delete.svg". An icon that
// isn't found gives null, which is passed on untinted.
std::shared_ptr<SVGData> tintedSettingsIcon(const char* name) {
  std::shared_ptr<SVGData> svg =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (svg) svg->setMainColor(KvColor::kavaroMainFontColor().systemColor());
  return svg;
}

// Shared by the content area and the pane views so that no colour edge shows between them.
KvColor settingsContentBackground() {
  return KvColor::kavaroOrganizerBackgroundColor().highlight2WithLevel(0.05);
}

}  // namespace

KvDBSettingsSectionGuiCtrl::KvDBSettingsSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl)
    : openDBGuiCtrl_(openDBGuiCtrl) {}

KvDBSettingsSectionGuiCtrl::~KvDBSettingsSectionGuiCtrl() {
  // Content goes first: its unload detaches the pane views while the data source that owns them
  // still exists. Unloading the organizer destroys that data source.
  unloadContentGuiElements();
  unloadOrganizerGuiElements();
}

void KvDBSettingsSectionGuiCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* manager) {
  // Kept even without a data source; loadOrganizerGuiElements() passes it to the one it creates
  // later.
  manager_ = manager;
  if (datasource_) datasource_->setOpenDatabaseManager(manager);
}

void KvDBSettingsSectionGuiCtrl::loadOrganizerGuiElements() {
  if (organizerContainer_) return;
  datasource_ = KvDBSettingsPaneServices::installed()->newDataSource(this);
  if (datasource_) datasource_->setOpenDatabaseManager(manager_);

  auto* container = new KvVisualEffectView(QRectF(0, 0, 300, 300));
  container->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  organizerContainer_ = container;

  // The bar takes y 264 to 300 of the 300-high container and the list background 0 to 264, so the
  // two meet without overlapping. Change both heights together.
  auto* bar = new KvFunctionBar(QRectF(0, 264, 300, 36));
  bar->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewMinYMargin);
  bar->setBarStyle(2);
  bar->setShowHandle(false);
  // No target or action here: the button works through the menu callback set below.
  addButton_ = bar->addLeftBarButtonWithSVGData(tintedSettingsIcon("add_submenu.svg"), nullptr,
                                                QString(), nullptr);
  if (addButton_)
    addButton_->setMenuActionAndTarget(
        [this](KvFunctionBarButton&) -> std::unique_ptr<QObject> {
          return buildMenuForOnlineProviderCreation();
        },
        this);
  deleteButton_ = bar->addLeftBarButtonWithSVGData(
      tintedSettingsIcon("delete.svg"), this, QStringLiteral("deleteCurrentOnlineProvider:"),
      [this](const QVariant&) { deleteCurrentOnlineProvider(); });
  // Nothing is selected yet; paneDidChange() shows the button once a deletable pane arrives.
  if (deleteButton_) deleteButton_->setHidden(true);
  container->addSubview(bar);
  bar_ = bar;

  auto* background = new KvView(QRectF(0, 0, 300, 264));
  background->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  background->setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor().colorWithNewAlpha(0.5));
  container->addSubview(background);
  auto* table = new KvTableView(background->bounds());
  table->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  table->setScrollerBackgroundColor(KvColor::clearColor());
  if (KvOsxScroller* scroller = table->verticalScroller())
    scroller->setBorderColor(KvColor::kavaroOrganizerBorderColor().colorWithNewAlpha(0.4));
  background->addSubview(table);
  table_ = table;
  // Handed over last, when the table is already set up and inside its background view.
  if (datasource_) datasource_->setDbTableView(table);
}

void KvDBSettingsSectionGuiCtrl::unloadOrganizerGuiElements() {
  if (!organizerContainer_) return;
  if (datasource_) {
    // The data source lets go of the table and the manager before it is destroyed, and the table
    // is deleted after that.
    datasource_->setDbTableView(nullptr);
    datasource_->setOpenDatabaseManager(nullptr);
  }
  datasource_.reset();
  // The pane belonged to the data source just destroyed, so the pointer would dangle and
  // currentContentBarView() would follow it.
  currentPane_ = nullptr;
  delete organizerContainer_.data();
}

QWidget* KvDBSettingsSectionGuiCtrl::currentOrganizerView() { return organizerContainer_; }

std::optional<KvColor> KvDBSettingsSectionGuiCtrl::sectionBorderColor() {
  return KvColor::kavaroOrganizerBorderColor();
}

void KvDBSettingsSectionGuiCtrl::loadContentGuiElements() {
  if (contentContainer_) return;
  auto* content = new KvView(QRectF(0, 0, 300, 300));
  content->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  content->setBackgroundColor(settingsContentBackground());
  contentContainer_ = content;
  // Needs contentContainer_ to be set already, otherwise the placeholder is thrown away.
  showNoSelectionView();
}

void KvDBSettingsSectionGuiCtrl::unloadContentGuiElements() {
  // The panes' views belong to the data source: take them out before the area goes.
  if (contentContainer_)
    for (QWidget* child : contentContainer_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child != noSelectionView_.data()) {
        child->hide();
        // Qt deletes children with their parent, so a view left here would be destroyed while the
        // data source still holds it. The placeholder stays in and goes with the container.
        child->setParent(nullptr);
      }
  delete contentContainer_.data();
}

void KvDBSettingsSectionGuiCtrl::fireFirstResponderActionsBeforeUnload() {
  if (contentContainer_ && KvView::firstResponderOfView(contentContainer_))
    KvView::finishFirstResponderOfView(contentContainer_);
}

QWidget* KvDBSettingsSectionGuiCtrl::currentContentView() { return contentContainer_; }

QWidget* KvDBSettingsSectionGuiCtrl::currentContentBarView() {
  return currentPane_ ? currentPane_->contentHeaderBarView() : nullptr;
}

// Null means that no pane is selected; the delete button is then hidden and the content bar is
// null.
void KvDBSettingsSectionGuiCtrl::paneDidChange(KvPreferencePaneInterface* pane) {
  if (deleteButton_) deleteButton_->setHidden(!(pane && pane->paneIsDeletable()));
  // Stored before the window is told to update, because currentContentBarView() reads it.
  currentPane_ = pane;
  if (pane)
    if (auto* view = dynamic_cast<KvView*>(pane->contentView()))
      view->setBackgroundColor(settingsContentBackground());
  if (openDBGuiCtrl_) openDBGuiCtrl_->updateContentBar();
}

void KvDBSettingsSectionGuiCtrl::showNoSelectionView() {
  // With a placeholder already in place nothing happens, not even the paneDidChange(nullptr)
  // below.
  if (noSelectionView_) return;
  std::unique_ptr<KvView> placeholder = KvDBSettingsPaneServices::installed()->newNoSelectionView();
  if (placeholder && contentContainer_) {
    placeholder->setFrame(contentContainer_->bounds());
    placeholder->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    // Noted before release() empties the unique_ptr and the container takes the view over. Without
    // a container the unique_ptr deletes the placeholder at the end of the method, but the pane is
    // still reset.
    noSelectionView_ = placeholder.get();
    contentContainer_->addSubview(placeholder.release());
    noSelectionView_->show();
  }
  paneDidChange(nullptr);
}

// Deleting clears the QPointer, so the next showNoSelectionView() builds a new placeholder.
// Calling this without one is harmless.
void KvDBSettingsSectionGuiCtrl::hideNoSelectionView() { delete noSelectionView_.data(); }

void KvDBSettingsSectionGuiCtrl::showOnlineProviderPaneForProvider(kvp::ManagedObject* provider) {
  if (datasource_) datasource_->selectPaneForOnlineProvider(provider);
}

// Selects the first pane of kind OnlineProviders and does not start the set-up itself. The index
// in panes() serves as the table row, so null entries are skipped but still count: a match at
// index 2 selects row 2.
void KvDBSettingsSectionGuiCtrl::showWizard() {
  if (!datasource_) return;
  const QList<KvPreferencePaneInterface*> panes = datasource_->panes();
  for (int row = 0; row < panes.size(); ++row)
    if (panes[row] && panes[row]->kind() == KvPreferencePaneInterface::Kind::OnlineProviders) {
      datasource_->selectRow(row);
      return;
    }
}

std::unique_ptr<KvMenu> KvDBSettingsSectionGuiCtrl::buildMenuForOnlineProviderCreation() {
  auto menu = std::make_unique<KvMenu>();
  if (!manager_) return menu;
  auto* item = new KvMenuItem(kvp::tr("_CREATE_NEW_ONLINE_PROVIDER"), menu.get());
  // The action may run after the section is gone, hence the guarded pointer. The manager is read
  // again at that moment, so a database changed or closed since the menu was built is respected.
  QPointer<KvDBSettingsSectionGuiCtrl> self(this);
  item->setActionForTarget(QStringLiteral("showWizardInGui"), this, [self](KvMenuItem&) {
    if (self && self->manager_) self->manager_->showWizardInGui();
  });
  item->setEnabled(true);
  menu->addItem(item);
  return menu;
}

// Takes the pane from the data source's selection rather than from currentPane_. Panes without a
// provider, and kinds other than HBCI and OFX, are ignored.
void KvDBSettingsSectionGuiCtrl::deleteCurrentOnlineProvider() {
  KvPreferencePaneInterface* pane = datasource_ ? datasource_->selectedPane() : nullptr;
  if (!pane || !pane->provider()) return;
  QWidget* window = table_ ? table_->window() : nullptr;
  if (pane->kind() == KvPreferencePaneInterface::Kind::HBCIProvider)
    datasource_->askToDeleteHBCIProviderInWindow(pane->provider(), window);
  else if (pane->kind() == KvPreferencePaneInterface::Kind::OFXProvider)
    datasource_->askToDeleteOFXProviderInWindow(pane->provider(), window);
}

// These accessors give null before loading and again once the widget has been deleted.
KvView* KvDBSettingsSectionGuiCtrl::noSelectionView() const { return noSelectionView_; }
KvTableView* KvDBSettingsSectionGuiCtrl::organizerTableView() const { return table_; }
KvFunctionBar* KvDBSettingsSectionGuiCtrl::organizerFunctionBar() const { return bar_; }
KvFunctionBarButton* KvDBSettingsSectionGuiCtrl::addButton() const { return addButton_; }
KvFunctionBarButton* KvDBSettingsSectionGuiCtrl::deleteButton() const { return deleteButton_; }
