// The Database section's pane list on a user's database: the standard rows, the providers by
// index, the rows' look, rebuilding while a provider pane is shown, and the delete questions.
#include "SettingsTestSupport.h"

#include "KvAlert.h"
#include "KvCUserDialogManager.h"
#include "KvFunctionBarButton.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTextField.h"
#include "Localization.h"

#include <QtTest/QTest>

using namespace settingstest;
using Kind = KvPreferencePaneInterface::Kind;
using RowKind = KvSettingsOrganizerDataSource::RowKind;

namespace {

class SettingsListTest : public SettingsFixture {
 protected:
  // The kind of each row; the separator is "-".
  QStringList kinds() const {
    static const QMap<Kind, QString> names = {
        {Kind::General, "general"},        {Kind::Logs, "logs"},
        {Kind::Keychain, "keychain"},      {Kind::WLANSync, "wlan"},
        {Kind::OnlineProviders, "online"}, {Kind::HBCIProvider, "hbci"},
        {Kind::OFXProvider, "ofx"}};
    QStringList out;
    for (int row = 0; row < list()->rowCount(); ++row) {
      KvPreferencePane* pane = list()->paneAtRow(row);
      out << (pane ? names.value(pane->kind()) : QStringLiteral("-"));
    }
    return out;
  }
  KvSimpleTableViewCellView* cellAt(int row) const {
    return dynamic_cast<KvSimpleTableViewCellView*>(
        list()->dbTableView()->osxTableView()->viewAtRow(row));
  }
};

}  // namespace

TEST_F(SettingsListTest, StandardRowsThenProvidersAscendingByIndex) {
  const QStringList standard = {"general", "logs", "keychain", "wlan", "-", "online"};
  EXPECT_EQ(kinds(), standard);
  const QStringList names = {kvp::tr("_GENERAL"), kvp::tr("_DB_LOGS"),
                             kvp::tr("_DB_PINS_AND_PASSWORDS"), kvp::tr("_WLAN_SYNC_TITLE")};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(list()->paneAtRow(row)->paneName(), names[row]);
  EXPECT_EQ(list()->paneAtRow(5)->paneName(), kvp::tr("_DB_ONLINE_PROVIDER"));

  KvCDHBCIProvider* second = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"), 1);
  KvCDHBCIProvider* first = addHBCI(QStringLiteral("10020030"), QStringLiteral("user2"), 0);
  KvCDOFXProvider* third =
      addOFX(QStringLiteral("10898"), QStringLiteral("KAVBANK"), QStringLiteral("jdoe"), 2);
  online->guiUpdateOnlineProviderAddedOrDeleted();
  const QStringList expected = standard + QStringList{"hbci", "hbci", "ofx"};
  EXPECT_EQ(kinds(), expected);
  EXPECT_EQ(list()->paneAtRow(6)->provider(), first);
  EXPECT_EQ(list()->paneAtRow(7)->provider(), second);
  EXPECT_EQ(list()->paneAtRow(8)->provider(), third);
  QCoreApplication::processEvents();
  // Each row as the list draws it: heights from the row table, provider rows indented.
  const struct {
    int row;
    double height;
    double shifting;
    QString title;
  } rows[] = {{0, 40, 0, kvp::tr("_GENERAL")},
              {4, 10, -1, QString()},
              {5, 40, 0, kvp::tr("_DB_ONLINE_PROVIDER")},
              {6, 40, 20, kvp::tr("_DB_SETTINGS_GENERAL_HBCI")},
              {8, 40, 20, kvp::tr("_DB_SETTINGS_GENERAL_OFX")}};
  KvOsxTableView* table = list()->dbTableView()->osxTableView();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    EXPECT_EQ(table->rectOfRow(row.row).height(), row.height);
    if (row.shifting < 0) {
      EXPECT_EQ(list()->rowKindAtRow(row.row), RowKind::Separator);
      EXPECT_EQ(dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(row.row)), nullptr);
      continue;
    }
    KvSimpleTableViewCellView* cell = cellAt(row.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->shifting(), row.shifting);
    EXPECT_EQ(cell->title(), row.title);
    EXPECT_EQ(cell->objectName(), QStringLiteral("SettingsCellView"));
  }
}

TEST_F(SettingsListTest, TheSeparatorCannotBeSelectedAndKeepsTheCurrentPane) {
  list()->selectRow(0);
  KvPreferencePane* general = list()->currentPane();
  ASSERT_TRUE(general);
  EXPECT_EQ(general->contentView()->parentWidget(), section->currentContentView());
  list()->selectRow(4);
  EXPECT_EQ(list()->currentPane(), general);
  EXPECT_EQ(list()->dbTableView()->osxTableView()->selectedRow(), 0);
  EXPECT_FALSE(section->noSelectionView());
  // Only the current pane has its view loaded.
  list()->selectRow(5);
  EXPECT_EQ(general->contentView(), nullptr);
  EXPECT_TRUE(list()->currentPane()->contentView());
  list()->selectRow(-1);
  EXPECT_EQ(list()->currentPane(), nullptr);
  EXPECT_TRUE(section->noSelectionView());
}

TEST_F(SettingsListTest, ProvidersAddedDeletedAndRenamedWhileTheirPaneIsShown) {
  KvCDHBCIProvider* provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
  KvHBCIProviderPrefPane* pane = showHBCI(provider);
  ASSERT_TRUE(pane);
  QCoreApplication::processEvents();

  // Renamed in its own pane: the pane stays current and loaded, its row follows.
  pane->titleTextField()->setText(QStringLiteral("Everyday bank"));
  pane->changeProviderTitle();
  EXPECT_EQ(provider->title(), QStringLiteral("Everyday bank"));
  EXPECT_EQ(list()->currentPane(), pane);
  EXPECT_TRUE(pane->paneContentView());
  QCoreApplication::processEvents();
  ASSERT_TRUE(cellAt(rowOfProvider(provider)));
  EXPECT_EQ(cellAt(rowOfProvider(provider))->title(), QStringLiteral("Everyday bank"));

  // Another provider added: every pane is made anew and nothing is selected.
  KvCDOFXProvider* other = addOFX(QStringLiteral("1"), QStringLiteral("ORG"), QStringLiteral("u"));
  ASSERT_TRUE(other);
  EXPECT_EQ(list()->currentPane(), nullptr);
  EXPECT_TRUE(section->noSelectionView());
  EXPECT_EQ(section->currentPreferencePane(), nullptr);
  EXPECT_EQ(list()->rowCount(), 8);
  nextTurn();  // the old panes go

  // Deleted while shown: the same, and the dropped pane is gone after this turn.
  pane = showHBCI(provider);
  ASSERT_TRUE(pane);
  online->deleteHBCIProvider(provider);
  EXPECT_EQ(list()->currentPane(), nullptr);
  EXPECT_TRUE(section->noSelectionView());
  EXPECT_EQ(rowOfProvider(provider), -1);
  nextTurn();
  EXPECT_EQ(list()->rowCount(), 7);
}

TEST_F(SettingsListTest, AnActionOfAPaneWhoseProviderWentStoresNothing) {
  KvCDHBCIProvider* provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
  KvHBCIProviderPrefPane* pane = showHBCI(provider);
  ASSERT_TRUE(pane);
  // The provider goes without the list hearing of it (another window's delete, an undo).
  online->removeOnlineSettingsGuiController(list());
  online->deleteHBCIProvider(provider);
  online->addOnlineSettingsGuiController(list());
  pane->userIDTextField()->setText(QStringLiteral("changed"));
  pane->setNewUserID();
  EXPECT_NE(provider->user_id(), QStringLiteral("changed"));
  // The list rebuilt: the stale pane is no longer shown.
  EXPECT_EQ(list()->currentPane(), nullptr);
  EXPECT_EQ(rowOfProvider(provider), -1);
}

TEST_F(SettingsListTest, TheDeleteQuestionsNameTheProvider) {
  // FinTS: the directory's bank name, else the bank code, else "no title".
  KvCDHBCIProvider* known = addHBCI(QStringLiteral("12030000"), QStringLiteral("u"));
  const QString bankName = online->bankNameForBankIDAndCountry(QStringLiteral("12030000"), 280);
  KvCDHBCIProvider* unknown = addHBCI(QStringLiteral("99999999"), QStringLiteral("u"));
  KvCDHBCIProvider* bare = online->addNewHBCIProvider();
  EXPECT_EQ(list()->deletionNameForHBCIProvider(known),
            bankName.isEmpty() ? QStringLiteral("12030000") : bankName);
  EXPECT_EQ(list()->deletionNameForHBCIProvider(unknown), QStringLiteral("99999999"));
  EXPECT_EQ(list()->deletionNameForHBCIProvider(bare), kvp::tr("_NO_TITLE"));

  // OFX: user ID and bank name, with each fallback. No directory lists these banks, so the bank
  // name is always missing here; the user ID decides.
  const struct {
    std::optional<QString> user;
    QString expected;
  } cases[] = {{QStringLiteral("jdoe"), QStringLiteral("jdoe")},
               {QString(), kvp::tr("_NO_TITLE")},
               {std::nullopt, kvp::tr("_NO_TITLE")}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.user.value_or(QStringLiteral("(none)")).toStdString());
    KvCDOFXProvider* provider = online->addNewOFXProvider();
    if (row.user) online->changeUserIdForOFXProvider(*row.user, provider);
    EXPECT_EQ(list()->deletionNameForOFXProvider(provider), row.expected);
  }
}

TEST_F(SettingsListTest, DeletingThroughTheQuestionShowsThePlaceholder) {
  KvCDHBCIProvider* provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
  ASSERT_TRUE(showHBCI(provider));
  EXPECT_FALSE(section->deleteButton()->isHidden());
  list()->deleteHBCIProvider(provider);
  EXPECT_TRUE(provider->isDeleted() || !provider->managedObjectContext());
  EXPECT_EQ(rowOfProvider(provider), -1);
  EXPECT_TRUE(section->noSelectionView());
  EXPECT_TRUE(section->deleteButton()->isHidden());
  // The answer of a question whose provider is gone changes nothing more.
  list()->deleteHBCIProvider(provider);
  EXPECT_EQ(list()->rowCount(), 6);
}

TEST_F(SettingsListTest, SelectingAFinTSPaneFocusesItsFirstEmptyField) {
  window.activateWindow();
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  KvHBCIProviderPrefPane* pane = showHBCI(provider);
  ASSERT_TRUE(pane);
  QCoreApplication::processEvents();
  EXPECT_TRUE(pane->bankIDTextField()->isEditing() ||
              QApplication::focusWidget() == pane->bankIDTextField() ||
              pane->bankIDTextField()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SettingsListTest, ARowsSecondLineFollowsItsProviderWhileThePaneIsNotShown) {
  KvCDHBCIProvider* provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
  const int row = rowOfProvider(provider);
  ASSERT_GE(row, 0);
  EXPECT_EQ(list()->paneAtRow(row)->subText(), QStringLiteral("Kavaro Test Bank"));
  list()->selectRow(0);  // another pane is shown; the provider's pane has no controls
  ASSERT_FALSE(list()->paneAtRow(row)->contentView());
  online->changeBankIdFor(QStringLiteral("13090000"), provider);
  EXPECT_EQ(list()->paneAtRow(row)->subText(), QStringLiteral("Data Centre Bank"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(cellAt(row));
  EXPECT_EQ(cellAt(row)->subTitle(), QStringLiteral("Data Centre Bank"));
}
