// The database-settings section: the placeholder, the pane on show, the delete button by pane
// kind, the add menu leading to the providers pane and the provider commands.
#include <QtWidgets/QLineEdit>

#include "DatabaseWindowTestSupport.h"
#include "KvDBSettingsPaneServices.h"
#include "KvDBSettingsSectionGuiCtrl.h"
#include "KvDatabaseSectionServices.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "ManagedObjectContext.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOsxDBWindow.h"
#include "KvOsxTableView.h"
#include "KvPreferencePaneInterface.h"
#include "KvSettingsOrganizerDataSourceInterface.h"
#include "KvTableView.h"
#include "Localization.h"

namespace {

using PaneKind = KvPreferencePaneInterface::Kind;

// A pane whose kind and provider are set by the test. It owns its view, although the view becomes
// a child of the section's content view while the pane is selected.
class FakePreferencePane : public KvPreferencePaneInterface {
 public:
  FakePreferencePane(PaneKind kind, kvp::ManagedObject* provider)
      : kind_(kind), provider_(provider), view_(std::make_unique<KvView>(QRectF(0, 0, 100, 100))) {}
  PaneKind kind() const override { return kind_; }
  QWidget* contentView() override { return view_.get(); }
  // Having a provider is what makes a pane deletable here, so of the three rows only the HBCI one
  // is.
  bool paneIsDeletable() const override { return provider_ != nullptr; }
  kvp::ManagedObject* provider() const override { return provider_; }

 private:
  PaneKind kind_;
  kvp::ManagedObject* provider_;
  std::unique_ptr<KvView> view_;
};

// Rows: general, the providers pane, one HBCI provider; records what the section asks.
class FakeSettingsDataSource : public KvSettingsOrganizerDataSourceInterface {
 public:
  FakeSettingsDataSource(KvDBSettingsSectionGuiCtrl* section, kvp::ManagedObject* provider,
                         QStringList* log)
      : section_(section), log_(log) {
    // The order fixes the row numbers the tests use: 0 is general, 1 the providers pane and 2 the
    // pane of the given provider.
    panes_.push_back(std::make_unique<FakePreferencePane>(PaneKind::General, nullptr));
    panes_.push_back(std::make_unique<FakePreferencePane>(PaneKind::OnlineProviders, nullptr));
    panes_.push_back(std::make_unique<FakePreferencePane>(PaneKind::HBCIProvider, provider));
  }
  // A Qt parent deletes its children, and each pane also deletes its own view. Detaching the views
  // first leaves the pane as the only owner.
  ~FakeSettingsDataSource() override {
    for (auto& pane : panes_) pane->contentView()->setParent(nullptr);
  }
  void setOpenDatabaseManager(KvCOpenDatabaseManager*) override {}
  void setDbTableView(KvTableView* table) override { table_ = table; }
  QList<KvPreferencePaneInterface*> panes() const override {
    QList<KvPreferencePaneInterface*> list;
    for (const auto& pane : panes_) list << pane.get();
    return list;
  }
  KvPreferencePaneInterface* selectedPane() const override { return selected_; }
  // Does a selection as the section expects it: the old view leaves, the new one is sized and
  // added, the section hears of the change and the placeholder goes. A negative index clears the
  // selection and brings the placeholder back. Other indexes must be within the three rows.
  void selectRow(int index) override {
    *log_ << QStringLiteral("selectRow %1").arg(index);
    if (selected_) selected_->contentView()->setParent(nullptr);
    // Set before the section is called, so that selectedPane() already gives the new pane if the
    // section asks during the calls below.
    selected_ = index >= 0 ? panes_[size_t(index)].get() : nullptr;
    if (!selected_) return section_->showNoSelectionView();
    auto* view = static_cast<KvView*>(selected_->contentView());
    view->setFrame(static_cast<KvView*>(section_->currentContentView())->bounds());
    static_cast<KvView*>(section_->currentContentView())->addSubview(view);
    section_->paneDidChange(selected_);
    section_->hideNoSelectionView();
  }
  // Compares providers by pointer. Null has to be refused, because the general pane's provider is
  // null too and would match at row 0.
  bool selectPaneForOnlineProvider(kvp::ManagedObject* provider) override {
    for (size_t i = 0; i < panes_.size(); ++i)
      if (provider && panes_[i]->provider() == provider) {
        // Goes through selectRow, so the log and the section see it like any other selection.
        selectRow(int(i));
        return true;
      }
    return false;
  }
  // Logs whether the question would appear in the window that holds the list. The table must have
  // been handed over before, since its window is compared.
  void askToDeleteHBCIProviderInWindow(kvp::ManagedObject*, QWidget* window) override {
    *log_ << QStringLiteral("askHBCI %1").arg(window == table_->window() ? "list window" : "?");
  }
  void askToDeleteOFXProviderInWindow(kvp::ManagedObject*, QWidget*) override {
    *log_ << QStringLiteral("askOFX");
  }

 private:
  KvDBSettingsSectionGuiCtrl* section_;
  QStringList* log_;
  KvTableView* table_ = nullptr;
  std::vector<std::unique_ptr<FakePreferencePane>> panes_;
  KvPreferencePaneInterface* selected_ = nullptr;
};

// Gives the section the recording data source. That source keeps a pointer to the log, so this
// object must outlive it.
class FakeSettingsServices : public KvDBSettingsPaneServices {
 public:
  QStringList log;
  kvp::ManagedObject* provider = nullptr;
  std::unique_ptr<KvSettingsOrganizerDataSourceInterface> newDataSource(
      KvDBSettingsSectionGuiCtrl* section) override {
    // The provider is read when the section asks for its source, so it has to be set before the
    // settings open.
    return std::make_unique<FakeSettingsDataSource>(section, provider, &log);
  }
};

class SettingsFixture : public dbwintest::DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    fake = std::make_shared<FakeSettingsServices>();
    fake->provider =
        db->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("HBCIProvider"));
    // The real section services make the settings section that the cast below looks for; the panes
    // alone are replaced.
    KvSectionServices::install(std::make_shared<KvDatabaseSectionServices>());
    KvDBSettingsPaneServices::install(fake);
    window = showWindow();
    window->openDatabaseSettingsGui(nullptr);
    section = dynamic_cast<KvDBSettingsSectionGuiCtrl*>(window->currentSectionGuiController());
    // A fatal failure in SetUp keeps the test body from running, so the tests use the section
    // without checking it again.
    ASSERT_TRUE(section);
  }
  void TearDown() override {
    // Only the installation ends here. The fixture still holds the object, so the log remains
    // valid while the base class tears down.
    KvDBSettingsPaneServices::install(nullptr);
    DatabaseWindowFixture::TearDown();
  }
  std::shared_ptr<FakeSettingsServices> fake;
  KvOpenDatabaseGuiCtrl* window = nullptr;
  KvDBSettingsSectionGuiCtrl* section = nullptr;
};

TEST_F(SettingsFixture, PlaceholderAfterLoadAndDeleteButtonByPaneKind) {
  ASSERT_TRUE(section->noSelectionView());
  EXPECT_EQ(section->noSelectionView()->parentWidget(), section->currentContentView());
  EXPECT_TRUE(section->deleteButton()->isHidden());
  EXPECT_EQ(section->currentContentBarView(), nullptr);
  // The rows run one after another on the same section. Row 2 comes up twice, so the button has to
  // appear, go, appear again and go once more at -1.
  const struct {
    int row;
    bool deleteShown;
  } rows[] = {{0, false}, {2, true}, {1, false}, {2, true}, {-1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    section->datasource()->selectRow(row.row);
    // isHidden tells of the button's own state; isVisible would also depend on whether its
    // ancestors are on screen.
    EXPECT_EQ(!section->deleteButton()->isHidden(), row.deleteShown);
    EXPECT_EQ(section->noSelectionView() != nullptr, row.row < 0);
    EXPECT_EQ(section->currentPreferencePane(), section->datasource()->selectedPane());
  }
  // Delete with the provider pane: the data source asks in the list's window.
  section->datasource()->selectRow(2);
  fake->log.clear();
  section->deleteCurrentOnlineProvider();
  EXPECT_EQ(fake->log, QStringList{"askHBCI list window"});
  // The general pane has no provider, so the same command must ask nothing.
  section->datasource()->selectRow(0);
  fake->log.clear();
  section->deleteCurrentOnlineProvider();
  EXPECT_TRUE(fake->log.isEmpty());
}

TEST_F(SettingsFixture, AddMenuHasOneItemLeadingToTheProvidersPane) {
  std::unique_ptr<KvMenu> menu = section->buildMenuForOnlineProviderCreation();
  ASSERT_EQ(menu->items().size(), 1u);
  KvMenuItem* item = menu->items().front();
  EXPECT_EQ(item->text(), kvp::tr("_CREATE_NEW_ONLINE_PROVIDER"));
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(item->image().isNull());
  fake->log.clear();
  // Runs the item's action as choosing it would, which must end in row 1, the providers pane.
  item->trigger();
  EXPECT_EQ(fake->log, QStringList{"selectRow 1"});
  EXPECT_EQ(section->currentPreferencePane()->kind(), PaneKind::OnlineProviders);
  // Without a database the menu is empty.
  KvDBSettingsSectionGuiCtrl detached(nullptr);
  EXPECT_TRUE(detached.buildMenuForOnlineProviderCreation()->items().empty());
}

TEST_F(SettingsFixture, ProviderPaneRequests) {
  fake->log.clear();
  // No pane holds this provider, so the request must leave both the selection and the placeholder
  // as they are.
  kvp::ManagedObject* unknown =
      db->managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("OFXProvider"));
  section->showOnlineProviderPaneForProvider(unknown);
  EXPECT_TRUE(fake->log.isEmpty());
  EXPECT_TRUE(section->noSelectionView());
  // This request goes through the window, with the settings already open, and must reach the pane
  // at row 2.
  window->showOnlineProviderInSettingsGui(fake->provider);
  EXPECT_EQ(fake->log, QStringList{"selectRow 2"});
  EXPECT_EQ(section->currentPreferencePane()->provider(), fake->provider);
}

// A line edit inside the selected pane takes the focus; what the section does before it unloads
// has to take that focus away again.
TEST_F(SettingsFixture, AnEditInProgressEndsBeforeASwitch) {
  section->datasource()->selectRow(0);
  auto* field = new QLineEdit(section->currentPreferencePane()->contentView());
  field->show();
  // Qt gives the keyboard focus only within an active window, so the window is activated before
  // the field asks for it.
  window->mainWindow()->activateWindow();
  field->setFocus();
  if (!KvView::firstResponderOfView(section->currentContentView()))
    GTEST_SKIP() << "no keyboard focus on this platform";
  int finished = 0;
  QObject::connect(field, &QLineEdit::editingFinished, [&] { ++finished; });
  section->fireFirstResponderActionsBeforeUnload();
  EXPECT_EQ(KvView::firstResponderOfView(section->currentContentView()), nullptr);
}

}  // namespace
