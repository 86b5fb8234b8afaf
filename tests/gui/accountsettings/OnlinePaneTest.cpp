// The online segment: connecting to the right provider, refusing another bank's and an OFX
// provider whose account list lacks the account, removing the connection, a provider deleted
// while its item is shown, the registry, and the business transactions' groups and markers.
#include "AccountSettingsTestSupport.h"

#include "KvButton.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCheckbox.h"
#include "KvHBCIAvailableTransactionTypeView.h"
#include "KvHBCIAvailableTransactionTypesView.h"
#include "KvHBCISettingsPaneCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "ManagedObjectContext.h"

using namespace accountsettingstest;

namespace {

class OnlinePaneTest : public AccountSettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AccountSettingsFixture::SetUp());
    testBank = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"), 0);
    otherBank = addHBCI(QStringLiteral("13090000"), QString(), 1);
    card = online->addNewOFXProvider();
    card->setIndex(2);
    online->changeUserIdForOFXProvider(QStringLiteral("jdoe"), card);
    online->changeFIDForOFXProvider(QStringLiteral("1001"), card);
    online->changeOrgForOFXProvider(QStringLiteral("Card Bank"), card);
  }
  KvCDHBCIProvider* addHBCI(const QString& bank, const QString& user, qint64 index) {
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    provider->setCountry_id(280);
    online->changeBankIdFor(bank, provider);
    online->changeUserIdFor(user, provider);
    provider->setIndex(index);
    return provider;
  }
  KvHBCISettingsPaneCtrl* showOnline(KvCDAccount* account) {
    KvAccountSettings* view = show(account);
    view->loadHBCISettings();
    auto* pane = dynamic_cast<KvHBCISettingsPaneCtrl*>(view->currentPane());
    if (pane) pane->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    return pane;
  }
  static KvCDOnlineProvider* providerOf(KvCDAccount* account) {
    KvCDOnlineProviderRelation* relation = account->online_relation();
    return relation ? relation->online_provider() : nullptr;
  }
  static qint64 indexOf(KvHBCISettingsPaneCtrl* pane, KvCDOnlineProvider* provider) {
    return pane->availableOnlineProvider().indexOf(provider);
  }

  KvCDHBCIProvider* testBank = nullptr;
  KvCDHBCIProvider* otherBank = nullptr;
  KvCDOFXProvider* card = nullptr;
  QList<KvErrorPtr> errors;
};

QStringList titlesOf(const QList<KvHBCIAvailableTransactionTypeView*>& rows) {
  QStringList titles;
  for (auto* row : rows)
    titles << row->segmentIdentifier() + (row->transactionTypeAvailable() ? "" : "!");
  return titles;
}

}  // namespace

TEST_F(OnlinePaneTest, ConnectsToTheRightProviderAndRefusesTheOthers) {
  KvHBCISettingsPaneCtrl* pane = showOnline(giro);
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->isRegisteredWithOnlineManager());
  // No connection: the none item, everything else hidden.
  EXPECT_EQ(pane->providerPopUp()->selectedItem()->tag(), -1);
  EXPECT_FALSE(pane->showOnlineBalanceCheckbox()->isVisible());
  EXPECT_FALSE(pane->importSettingsButton()->isVisible());
  EXPECT_FALSE(pane->availableTransactionsView()->isVisible());
  ASSERT_EQ(pane->availableOnlineProvider().size(), 3);
  // The menu names user and bank; a missing user ID and an unknown bank show their stand-ins.
  const std::vector<KvMenuItem*> items = pane->providerPopUp()->menu()->items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[1]->text().startsWith(QStringLiteral("user1 (")));
  EXPECT_EQ(items[2]->text(), kvp::tr("_ACC_SETTINGS_MISSING_USER_ID") + " (13090000)");
  EXPECT_EQ(items[3]->text(), QStringLiteral("jdoe (1001 - Card Bank)"));

  // Another bank's provider is refused: the reason is shown and the pop-up stays on none.
  pane->selectOnlineProvider(indexOf(pane, otherBank));
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(providerOf(giro), nullptr);
  EXPECT_EQ(pane->providerPopUp()->selectedItem()->tag(), -1);
  // An OFX provider whose account list lacks the account is refused too.
  pane->selectOnlineProvider(indexOf(pane, card));
  EXPECT_EQ(errors.size(), 2);
  EXPECT_EQ(providerOf(giro), nullptr);

  // The account's own bank connects; the options and the business transactions show.
  pane->selectOnlineProvider(indexOf(pane, testBank));
  EXPECT_EQ(errors.size(), 2);
  EXPECT_EQ(providerOf(giro), testBank);
  EXPECT_EQ(pane->providerPopUp()->selectedItem()->tag(), indexOf(pane, testBank));
  EXPECT_TRUE(pane->showOnlineBalanceCheckbox()->isVisible());
  EXPECT_TRUE(pane->showOnlineBalanceCheckbox()->isON()) << "an unset option is stored as on";
  EXPECT_TRUE(giro->online_relation()->show_online_amount());
  EXPECT_TRUE(pane->importSettingsButton()->isVisible());
  EXPECT_TRUE(pane->availableTransactionsView()->isVisible());
  // Without the bank's parameter data only the general group shows, both basic jobs missing.
  KvHBCIAvailableTransactionTypesView* jobs = pane->availableTransactionsView();
  EXPECT_EQ(titlesOf(jobs->rowsOfGroup(KvHBCIAvailableTransactionTypesView::General)),
            QStringList({"HKKAZ!", "HKSAL!"}));
  EXPECT_TRUE(jobs->rowsOfGroup(KvHBCIAvailableTransactionTypesView::Sepa).isEmpty());
  EXPECT_FALSE(jobs->headingOfGroup(KvHBCIAvailableTransactionTypesView::Sepa)->isVisible());
  // The import settings open in a popover; a second press closes it.
  pane->showImportSettings();
  EXPECT_TRUE(pane->importSettingsPopover());
  pane->showImportSettings();
  EXPECT_FALSE(pane->importSettingsPopover());
  // The balance option is stored as clicked.
  pane->showOnlineBalanceCheckbox()->setIsON(false);
  pane->changeShowOnlineBalance();
  EXPECT_FALSE(giro->online_relation()->show_online_amount());

  // The none item removes the connection at once.
  pane->removeOnlineProvider();
  EXPECT_EQ(providerOf(giro), nullptr);
  EXPECT_FALSE(pane->showOnlineBalanceCheckbox()->isVisible());
  EXPECT_EQ(pane->providerPopUp()->selectedItem()->tag(), -1);
}

TEST_F(OnlinePaneTest, ADeletedProviderLeavesTheListAndAStaleChoiceStoresNothing) {
  KvHBCISettingsPaneCtrl* pane = showOnline(giro);
  ASSERT_TRUE(pane);
  const qint64 stale = indexOf(pane, testBank);
  // Deleted behind the pane's back, before the manager says so: the choice stores nothing.
  db->managedObjectContext()->deleteObject(testBank);
  db->managedObjectContext()->processPendingChanges();
  pane->selectOnlineProvider(stale);
  EXPECT_EQ(giro->online_relation(), nullptr);
  EXPECT_FALSE(pane->availableOnlineProvider().contains(testBank));
  // The manager's notice rebuilds the list as well.
  online->guiUpdateOnlineProviderAddedOrDeleted();
  EXPECT_EQ(pane->availableOnlineProvider().size(), 2);
  EXPECT_EQ(pane->providerPopUp()->menu()->items().size(), 3u);
}

TEST_F(OnlinePaneTest, ThePaneLeavesTheRegistryWithItsViews) {
  KvHBCISettingsPaneCtrl* pane = showOnline(giro);
  ASSERT_TRUE(pane && pane->isRegisteredWithOnlineManager());
  settings->loadGeneralSettings();
  nextTurn();
  // A notice after the pane went reaches no freed pane (ASan would see it).
  online->guiUpdateOnlineProviderAddedOrDeleted();
  showOnline(courant);
  settings.reset();
  nextTurn();
  online->guiUpdateOnlineProviderAddedOrDeleted();
}

TEST(AvailableTransactionsTest, RowsGroupTheJobsAndMarkTheMissingBasics) {
  using View = KvHBCIAvailableTransactionTypesView;
  const auto codes = [](const QVariantList& rows) {
    QStringList out;
    for (const QVariant& row : rows)
      out << (row.typeId() == QMetaType::QString
                  ? row.toString()
                  : row.toMap().value(QStringLiteral("JobSegmentKey")).toString() + "!");
    return out;
  };
  const struct {
    std::optional<QStringList> jobs;
    QStringList rows;
  } cases[] = {
      {std::nullopt, {"HKKAZ!", "HKSAL!"}},
      {QStringList{"HKSAL", "HKKAZ", "HKCCS"}, {"HKKAZ", "HKSAL", "HKCCS"}},
      {QStringList{"HKSAL", "DKKKS", "HKPAE"}, {"HKSAL", "DKKKS", "HKPAE"}},
      {QStringList{"DKKKS", "DKKKU"}, {"DKKKS", "DKKKU"}},
      {QStringList{"HKKAZ", "DKKKU", "DKKKS"}, {"HKKAZ", "DKKKU", "DKKKS"}},
      {QStringList{"HKCDB", "HKCDE", "HKCDL", "HKCDN", "HKUEB", "HKDAE", "HKSPA", "HKCSE"},
       {"HKKAZ!", "HKSAL!", "HKCDB", "HKCDE", "HKCDL", "HKCDN", "HKCSE", "HKSPA", "HKDAE",
        "HKUEB"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(codes(View::rowsForAvailableJobs(c.jobs)), c.rows)
        << c.jobs.value_or(QStringList()).join(",").toStdString();
  const struct {
    const char* code;
    View::JobType type;
  } groups[] = {{"HKSPA", View::Sepa},    {"HKCDE", View::Sepa},   {"HKCSE", View::Sepa},
                {"HKCCS", View::Sepa},    {"HKCUM", View::Sepa},   {"HKKAZ", View::General},
                {"HKSAL", View::General}, {"HKDAN", View::Legacy}, {"HKTUE", View::Legacy},
                {"HKUEB", View::Legacy},  {"HKUMB", View::Legacy}, {"HKTAB", View::Other},
                {"HKWPD", View::Other},   {"HKPAE", View::Other},  {"DKKKU", View::Other},
                {"HKXYZ", View::None},    {"", View::None}};
  for (const auto& g : groups)
    EXPECT_EQ(View::jobTypeForJobIdentifier(QString::fromLatin1(g.code)), g.type) << g.code;
}

TEST(AvailableTransactionsTest, WithoutAnAccountOnlyTheMissingBasicsShowInRed) {
  KvHBCIAvailableTransactionTypesView view(nullptr, nullptr);
  // Without an account only the general group with both markers shows.
  EXPECT_EQ(titlesOf(view.rowsOfGroup(KvHBCIAvailableTransactionTypesView::General)),
            QStringList({"HKKAZ!", "HKSAL!"}));
  view.update();
  view.update();
  EXPECT_EQ(view.rowsOfGroup(KvHBCIAvailableTransactionTypesView::General).size(), 2)
      << "update twice gives the rows once";
  for (auto* row : view.rowsOfGroup(KvHBCIAvailableTransactionTypesView::General))
    EXPECT_EQ(row->transactionTypeLabel()->textColor(), KvColor::redColor());
  EXPECT_GT(view.neededHeightForWidth(300).value_or(0), 0);
}
