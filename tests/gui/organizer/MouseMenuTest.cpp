// Clicks turned into selection and folder operations (release on the pressed row, double
// clicks by press timing) and the rows' context menus with their commands.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>

#include "KvCDEntry.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOrganizerSettingsHostProtocol.h"
#include "KvOrganizerTitleEditor.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

// The finances section as the organizer sees it, recording the commands.
class RecordingSettingsHost : public KvOrganizerSettingsHostProtocol {
 public:
  bool shown = false;
  QList<kvp::ManagedObject*> selection;
  int toggles = 0;
  int deletes = 0;
  bool elementSettingsShown() const override { return shown; }
  QList<kvp::ManagedObject*> selectedElements() const override { return selection; }
  void openCloseAccSettings() override { ++toggles; }
  void deleteSelectedOrganizerObjects() override { ++deletes; }
};

class OrganizerMouseTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    ctrl->setSettingsHost(&host);
    mouse.view = view();
    f = folder(QStringLiteral("Household"));
    a = account(QStringLiteral("Giro"), f);
    b = account(QStringLiteral("Savings"));
    refresh();
  }
  void TearDown() override {
    ctrl->setSettingsHost(nullptr);
    OrganizerFixture::TearDown();
  }
  void send(QEvent::Type type, const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    mouse.send(type, point, modifiers);
  }
  void click(const QPointF& point, Qt::KeyboardModifiers modifiers = {}) {
    mouse.click(point, modifiers);
  }
  void doubleClick(const QPointF& point) { mouse.doubleClick(point); }
  QPointF center(kvp::ManagedObject* element) const {
    return ctrl->frameOfElement(element).center();
  }
  // A point of the element's row off its title (a double click there opens the settings).
  QPointF offTitle(kvp::ManagedObject* element) const {
    const QRectF row = ctrl->frameOfElement(element);
    const QPointF point(row.left() + 3, row.bottom() - 3);
    EXPECT_FALSE(view()->titleFrameOfElement(element).contains(point));
    return point;
  }
  QPointF disclosure(kvp::ManagedObject* folderElement) const {
    return QPointF(6 + 21, center(folderElement).y());
  }
  // The menu as text: titles, "-" for separators.
  static QStringList menuText(const KvMenu* menu) {
    QStringList text;
    if (!menu) return text;
    for (const QAction* action : menu->actions())
      text << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return text;
  }
  static QStringList keys(std::initializer_list<const char*> list) {
    QStringList text;
    for (const char* key : list)
      text << (QByteArray(key) == "-" ? QStringLiteral("-") : kvp::tr(key));
    return text;
  }

  RecordingSettingsHost host;
  KvCDAccountList* f = nullptr;
  KvCDAccount* a = nullptr;
  KvCDAccount* b = nullptr;
  MouseDriver mouse;
  quint64& clock = mouse.clock;
};

TEST_F(OrganizerMouseTest, ClicksSelectOnReleaseOverThePressedRowOnly) {
  click(center(a));
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{a}));
  // Pressed on one row, released over another: nothing changes.
  clock += 5000;
  send(QEvent::MouseButtonPress, center(b));
  send(QEvent::MouseButtonRelease, center(f));
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{a}));
  EXPECT_TRUE(f->is_open());
  // Ctrl adds accounts; a plain click on the disclosure toggles without selecting.
  click(center(b), Qt::ControlModifier);
  EXPECT_EQ(ctrl->selectedElements().size(), 2);
  click(center(b));
  click(disclosure(f));
  EXPECT_FALSE(f->is_open());
  EXPECT_TRUE(ctrl->selectedElements().contains(b));
}

TEST_F(OrganizerMouseTest, DoubleClicksOpenSettingsOnlyForOneSelectedElement) {
  doubleClick(offTitle(b));
  EXPECT_EQ(host.toggles, 1);
  EXPECT_FALSE(view()->titleEditor());
  // Two accounts selected: a double click opens nothing (its first click selects one, so
  // select both again just before).
  click(center(a));
  click(center(b), Qt::ControlModifier);
  host.toggles = 0;
  clock += 5000;
  send(QEvent::MouseButtonPress, center(b), Qt::ControlModifier);
  send(QEvent::MouseButtonRelease, center(b), Qt::ControlModifier);  // deselects b
  click(center(b), Qt::ControlModifier);
  EXPECT_EQ(ctrl->selectedElements().size(), 2);
  clock += 5000;
  send(QEvent::MouseButtonDblClick, center(a));  // taken as a second press
  EXPECT_EQ(host.toggles, 0);
  EXPECT_FALSE(view()->titleEditor());
}

// Quick clicks on two rows are two single clicks: the second selects its row and opens no
// settings (the click count used to follow the timing alone, so it was taken as a double click).
TEST_F(OrganizerMouseTest, QuickClicksOnTwoRowsAreNoDoubleClick) {
  click(offTitle(a));
  send(QEvent::MouseButtonPress, offTitle(b));  // 20 ms later, on another row
  send(QEvent::MouseButtonRelease, offTitle(b));
  EXPECT_EQ(host.toggles, 0);
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{b}));
  // A second click on the same row right after is still a double click.
  send(QEvent::MouseButtonDblClick, offTitle(b));
  send(QEvent::MouseButtonRelease, offTitle(b));
  EXPECT_EQ(host.toggles, 1);
}

TEST_F(OrganizerMouseTest, DoubleClickOnATitleRenamesInPlaceExceptTheFundsRow) {
  // The field lies over the title; the settings stay as they are.
  const QRectF title = view()->titleFrameOfElement(b);
  ASSERT_FALSE(title.isEmpty());
  // The title is the row's first line (the row counts y upwards, the view downwards).
  const QRectF row = ctrl->frameOfElement(b);
  EXPECT_TRUE(row.contains(title));
  EXPECT_LT(title.center().y(), row.center().y());
  doubleClick(title.center());
  ASSERT_TRUE(view()->titleEditor());
  EXPECT_EQ(host.toggles, 0);
  EXPECT_EQ(view()->titleEditor()->text(), QStringLiteral("Savings"));
  view()->titleEditor()->setText(QStringLiteral("  Rainy day  "));
  view()->titleEditor()->finish();
  EXPECT_EQ(b->title(), QStringLiteral("Rainy day"));
  EXPECT_FALSE(view()->titleEditor());
  // A folder's title too; the root folder (the funds row) has none to rename.
  EXPECT_TRUE(view()->beginTitleEditingForElement(f));
  view()->titleEditor()->cancel();
  EXPECT_EQ(f->title(), QStringLiteral("Household"));
  EXPECT_FALSE(view()->beginTitleEditingForElement(root()));
  EXPECT_FALSE(view()->titleEditor());
}

TEST_F(OrganizerMouseTest, DoubleClickOnTheDisclosureTogglesPerClickWithOneSelected) {
  click(center(b));
  ASSERT_EQ(ctrl->selectedElements().size(), 1);
  const bool open = f->is_open();
  doubleClick(disclosure(f));
  EXPECT_EQ(f->is_open(), open);  // toggled twice
  EXPECT_EQ(host.toggles, 0);
  // Nothing selected: only the first click toggles.
  ctrl->selectElement(nullptr);
  doubleClick(disclosure(f));
  EXPECT_NE(f->is_open(), open);
}

TEST_F(OrganizerMouseTest, MenusPerKindWithCopyItemsByData) {
  EXPECT_EQ(menuText(view()->submenuForClickedElement(b).get()),
            keys({"_ACC_SETTINGS", "-", "_DELETE", "-", "_REPAIR"}));
  accounts->changeIBANForAccount(QStringLiteral("DE02120300000000202051"), b);
  EXPECT_EQ(menuText(view()->submenuForClickedElement(b).get()),
            keys({"_ACC_SETTINGS", "-", "_COPY_IBAN", "-", "_DELETE", "-", "_REPAIR"}));
  b->setBic(QStringLiteral("BYLADEM1001"));
  b->setAccount_id(QStringLiteral("202051"));
  b->setBank_id(QStringLiteral("12030000"));
  const std::unique_ptr<KvMenu> full = view()->submenuForClickedElement(b);
  EXPECT_EQ(menuText(full.get()),
            keys({"_ACC_SETTINGS", "-", "_COPY_IBAN", "_COPY_BIC", "_COPY_ACCOUNT_ID",
                  "_COPY_BANK_ID", "-", "_DELETE", "-", "_REPAIR"}));
  full->itemWithTitle(kvp::tr("_COPY_BIC"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("BYLADEM1001"));

  // Open settings of that account: the item closes them.
  host.shown = true;
  host.selection = {b};
  EXPECT_EQ(menuText(view()->submenuForClickedElement(b).get()).first(),
            kvp::tr("_ACC_SETTINGS_CLOSE"));
  EXPECT_EQ(menuText(view()->submenuForClickedElement(f).get()),
            keys({"_ACC_FOLDER_SETTINGS", "-", "_DELETE"}));
  host.selection = {f};
  EXPECT_EQ(menuText(view()->submenuForClickedElement(f).get()).first(),
            kvp::tr("_ACC_FOLDER_SETTINGS_CLOSE"));

  // An online relation without an online manager adds nothing.
  auto* relation = static_cast<KvCDOnlineProviderRelation*>(
      context()->insertNewObjectForEntityForName(QStringLiteral("OnlineProviderRelation")));
  b->setOnline_relation(relation);
  EXPECT_FALSE(menuText(view()->submenuForClickedElement(b).get())
                   .contains(kvp::tr("_SYNC_ACCOUNT_ACTION")));
  // Anything that is not a row of the three trees has no menu.
  KvCDEntry* entry =
      tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1, 9), dec("1"), b);
  EXPECT_EQ(view()->submenuForClickedElement(entry), nullptr);
  EXPECT_EQ(view()->submenuForClickedElement(nullptr), nullptr);
}

TEST_F(OrganizerMouseTest, MenuCommandsReachTheControllerAndTheSection) {
  std::unique_ptr<KvMenu> menu = view()->submenuForClickedElement(b);
  menu->itemWithTitle(kvp::tr("_DELETE"))->trigger();
  EXPECT_EQ(host.deletes, 1);
  EXPECT_EQ(ctrl->selectedElements(), (QList<kvp::ManagedObject*>{b}));
  menu->itemWithTitle(kvp::tr("_ACC_SETTINGS"))->trigger();
  EXPECT_EQ(host.toggles, 1);
  // Commands given the wrong kind of element do nothing.
  view()->showAccountFolderSettings(b);
  view()->deleteElement(nullptr);
  view()->syncAccount(f);
  EXPECT_EQ(host.toggles, 1);
  EXPECT_EQ(host.deletes, 1);
  EXPECT_EQ(view()->focusPolicy(), Qt::ClickFocus);
}

}  // namespace
