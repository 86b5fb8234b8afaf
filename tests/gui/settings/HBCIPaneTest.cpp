// The FinTS provider pane on a user's database: every field's action to the stored value, the
// refusals that restore the controls, the server-address warning, the captions of the bank
// groups and the layout at two widths.
#include "SettingsTestSupport.h"

#include "KvButton.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"
#include "WarningInfoView.h"

using namespace settingstest;

namespace {

class HBCIPaneTest : public SettingsFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SettingsFixture::SetUp());
    provider = addHBCI(QStringLiteral("12030000"), QStringLiteral("user1"));
    ASSERT_TRUE(provider);
    online->changeHBCIVersionFor(300, provider);
    pane = showHBCI(provider);
    ASSERT_TRUE(pane);
  }
  // A pane is made anew whenever a provider comes or goes: take the current one again.
  void reshow() { pane = showHBCI(provider); }
  QString directoryAddress(const QString& bank) const {
    return online->serverURLForBankIDCountryHbciMedium(bank, 280, 0);
  }

  KvCDHBCIProvider* provider = nullptr;
  KvHBCIProviderPrefPane* pane = nullptr;
};

}  // namespace

TEST_F(HBCIPaneTest, EachFieldStoresThroughTheOnlineManagerAtOnce) {
  const struct {
    const char* name;
    KvTextField* (KvHBCIProviderPrefPane::*field)() const;
    void (KvHBCIProviderPrefPane::*action)();
    QString typed;
    std::function<QString(KvCDHBCIProvider*)> stored;
  } rows[] = {
      {"title", &KvHBCIProviderPrefPane::titleTextField,
       &KvHBCIProviderPrefPane::changeProviderTitle, QStringLiteral("Giro bank"),
       [](KvCDHBCIProvider* p) { return p->title(); }},
      {"user", &KvHBCIProviderPrefPane::userIDTextField, &KvHBCIProviderPrefPane::setNewUserID,
       QStringLiteral("user9"), [](KvCDHBCIProvider* p) { return p->user_id(); }},
      {"customer", &KvHBCIProviderPrefPane::customerIDTextField,
       &KvHBCIProviderPrefPane::setNewCustomerID, QStringLiteral("cust7"),
       [](KvCDHBCIProvider* p) { return p->customer_id(); }},
      {"address", &KvHBCIProviderPrefPane::serverURLTextField,
       &KvHBCIProviderPrefPane::setNewServerURL, QStringLiteral("https://fints.example.de/x"),
       [](KvCDHBCIProvider* p) { return p->server_url(); }},
      {"bank", &KvHBCIProviderPrefPane::bankIDTextField, &KvHBCIProviderPrefPane::setNewBankID,
       QStringLiteral("10020030"), [](KvCDHBCIProvider* p) { return p->bank_id(); }},
      {"emptied user", &KvHBCIProviderPrefPane::userIDTextField,
       &KvHBCIProviderPrefPane::setNewUserID, QString(),
       [](KvCDHBCIProvider* p) { return p->user_id(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    (pane->*row.field)()->setText(row.typed);
    (pane->*row.action)();
    EXPECT_EQ(row.stored(provider), row.typed);
    EXPECT_EQ(list()->currentPane(), pane);
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(HBCIPaneTest, RefusedValuesAreNotStoredAndTheControlsShowTheStoredOnesAgain) {
  online->changeServerURLFor(QStringLiteral("https://fints.example.de/a"), provider);
  // Addresses a login must not travel to.
  for (const QString& address :
       {QStringLiteral("http://fints.example.de/a"), QStringLiteral("https://user@example.de/"),
        QStringLiteral("fints.example.de"), QStringLiteral("https://:443/fints")}) {
    SCOPED_TRACE(address.toStdString());
    errors.clear();
    pane->serverURLTextField()->setText(address);
    pane->setNewServerURL();
    EXPECT_EQ(provider->server_url(), QStringLiteral("https://fints.example.de/a"));
    EXPECT_EQ(pane->serverURLTextField()->text(), QStringLiteral("https://fints.example.de/a"));
    ASSERT_EQ(errors.size(), 1);
  }
  // An intranet name without a full stop is a host like any other, as in the set-up.
  errors.clear();
  pane->serverURLTextField()->setText(QStringLiteral("https://fints-intern:44300/pintan"));
  pane->setNewServerURL();
  EXPECT_EQ(provider->server_url(), QStringLiteral("https://fints-intern:44300/pintan"));
  EXPECT_TRUE(errors.isEmpty());
  online->changeServerURLFor(QStringLiteral("https://fints.example.de/a"), provider);
  // A version or access method the online manager refuses: the pop-ups show the stored ones.
  auto* odd = new KvMenuItem(QStringLiteral("2.5"));
  odd->setTag(250);
  pane->hbciVersionPopUp()->addItem(odd);
  pane->hbciVersionPopUp()->selectItemWithTag(250);
  pane->changeHBCIVersion();
  EXPECT_EQ(provider->version(), 300);
  EXPECT_EQ(pane->hbciVersionPopUp()->selectedItem()->tag(), 300);
  auto* medium = new KvMenuItem(QStringLiteral("key file 9"));
  medium->setTag(9);
  pane->accessMediumPopUp()->addItem(medium);
  pane->accessMediumPopUp()->selectItemWithTag(9);
  pane->changeHBCIMedium();
  EXPECT_EQ(provider->hbci_medium(), 0);
  EXPECT_EQ(pane->accessMediumPopUp()->selectedItem()->tag(), 0);
  // Accepted ones are stored.
  pane->hbciVersionPopUp()->selectItemWithTag(220);
  pane->changeHBCIVersion();
  EXPECT_EQ(provider->version(), 220);
  pane->accessMediumPopUp()->selectItemWithTag(1);
  pane->changeHBCIMedium();
  EXPECT_EQ(provider->hbci_medium(), 1);
}

TEST_F(HBCIPaneTest, TheSameBankCodeAgainChangesNothing) {
  int reports = 0;
  struct Counter : KvCOnlineGuiProtocol {
    int* count;
    void onlineProviderAddedOrDeleted() override {}
    void updateHBCIProviderKeyPath(KvCDHBCIProvider*, const QString&) override { ++*count; }
    void updateOFXProviderKeyPath(KvCDOFXProvider*, const QString&) override {}
    void onlineManagerWillDeallocate(KvCOnlineManager*) override {}
  } counter;
  counter.count = &reports;
  online->addOnlineSettingsGuiController(&counter);
  pane->bankIDTextField()->setText(QStringLiteral("12030000"));
  pane->setNewBankID();
  EXPECT_EQ(reports, 0);
  online->removeOnlineSettingsGuiController(&counter);
}

TEST_F(HBCIPaneTest, TheWarningShowsWhenTheStoredAddressDiffersFromTheDirectorys) {
  const QString directory = directoryAddress(QStringLiteral("12030000"));
  ASSERT_FALSE(directory.isEmpty()) << "the bank directory lists the bank";
  const struct {
    QString stored;
    bool warning;
  } rows[] = {{directory, false},
              {QStringLiteral("https://other.example.de/fints"), true},
              {QString(), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stored.toStdString());
    online->changeServerURLFor(row.stored, provider);
    EXPECT_EQ(pane->urlWarningButton() != nullptr, row.warning);
    const double x = pane->serverUrlLabel()->frame().x();
    EXPECT_EQ(x, row.warning ? 40 : 20);
    if (row.stored.isEmpty()) {
      EXPECT_EQ(pane->serverURLTextField()->text(), QString());
      EXPECT_EQ(pane->serverURLTextField()->placeholder(), directory);
    }
  }
  // The warning's text, in a view as high as the text needs plus 20.
  WarningInfoView view(QRectF(0, 0, 280, 22));
  view.setWarningText(kvp::tr("_HBCI_SETTINGS_USER_ENTERED_URL_WARNING"));
  const double text = view.warningLabel()->currentNeededSizeForWidth(260).height();
  EXPECT_EQ(view.neededHeight(), std::ceil(text + 20));
  EXPECT_EQ(view.frame().height(), std::ceil(text + 20));
  view.setWarningText(QString());
  EXPECT_EQ(view.neededHeight(), 10);
  EXPECT_EQ(view.warningLabel(), nullptr);
}

TEST_F(HBCIPaneTest, TheDataCentresBanksNameTheirIdentifiersTheirOwnWay) {
  const QString own = directoryAddress(QStringLiteral("13090000"));
  ASSERT_FALSE(own.isEmpty());
  const struct {
    QString address;
    const char* user;
    const char* customer;
    bool placeholder;
  } rows[] = {
      {own, "_HBCI_WIZARD_VR_USER_ID", "_HBCI_WIZARD_VR_KENNUNG_LABEL", false},
      {QStringLiteral("https://other.example.de/fints"), "_HBCI_SETTINGS_USER_ID",
       "_HBCI_SETTINGS_CUSTOMER_ID", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.user);
    online->changeServerURLFor(row.address, provider);
    EXPECT_EQ(pane->userIdLabel()->text(), kvp::tr(row.user));
    EXPECT_EQ(pane->customerIdLabel()->text(), kvp::tr(row.customer));
    EXPECT_EQ(pane->customerIDTextField()->placeholder().isEmpty(), !row.placeholder);
  }
}

TEST_F(HBCIPaneTest, LayoutAtTwoWidthsWithAndWithoutTheWarning) {
  for (const double width : {500.0, 900.0}) {
    for (const bool warning : {false, true}) {
      SCOPED_TRACE(width);
      SCOPED_TRACE(warning);
      online->changeServerURLFor(warning ? QStringLiteral("https://other.example.de/fints")
                                         : directoryAddress(QStringLiteral("12030000")),
                                 provider);
      ASSERT_EQ(pane->urlWarningButton() != nullptr, warning)
          << provider->server_url().toStdString();
      pane->paneContentView()->setFrame(QRectF(0, 0, width, 700));
      pane->layoutSubviews();
      const double column = KvPreferencePane::columnWidthForWidth(width);
      EXPECT_EQ(column, std::round((width - 40) / 2) - 10);
      EXPECT_EQ(pane->bankIDTextField()->frame(),
                QRectF(20, pane->bankIDTextField()->frame().y(), column, 22));
      // The system look widens a pop-up by a little on each side.
      EXPECT_NEAR(pane->accessMediumPopUp()->frame().x(), 20, 2);
      EXPECT_EQ(pane->userIDTextField()->frame().x(), 40 + column);
      EXPECT_EQ(pane->customerIDTextField()->frame().x(), 40 + column);
      EXPECT_EQ(pane->titleTextField()->frame().width(), width - 40);
      EXPECT_EQ(pane->serverURLTextField()->frame().width(), width - 40);
      // The rows follow each other downwards without overlap.
      EXPECT_LT(pane->testHBCIConnectionButton()->frame().bottom(),
                pane->bankIdLabel()->frame().y());
      EXPECT_LT(pane->bankIDTextField()->frame().bottom(), pane->userIDTextField()->frame().y());
      EXPECT_EQ(pane->serverUrlLabel()->frame().x(), warning ? 40 : 20);
      if (warning)
        EXPECT_EQ(pane->urlWarningButton()->frame(),
                  QRectF(20, pane->serverUrlLabel()->frame().y(), 20, 20));
    }
  }
  // The standard column metrics at the base width.
  EXPECT_EQ(KvPreferencePane::columnWidthForWidth(320), 130);
  EXPECT_EQ(KvPreferencePane::rightColumnXForWidth(320), 170);
}

TEST_F(HBCIPaneTest, NoPinButtonWithoutTheBanksPinChange) {
  EXPECT_EQ(pane->changePinButton(), nullptr);
  // The system look widens a button by a little on each side.
  EXPECT_NEAR(pane->importSettingsButton()->frame().center().x(),
              20 + pane->importSettingsButton()->neededWidth() / 2, 1);
}

TEST_F(HBCIPaneTest, TheTitleNamesThePaneAndAnEmptyOneGivesTheStandardName) {
  pane->titleTextField()->setText(QStringLiteral("Savings"));
  pane->changeProviderTitle();
  EXPECT_EQ(pane->paneName(), QStringLiteral("Savings"));
  pane->titleTextField()->setText(QString());
  pane->changeProviderTitle();
  EXPECT_EQ(pane->paneName(), kvp::tr("_DB_SETTINGS_GENERAL_HBCI"));
}

TEST_F(HBCIPaneTest, ATestThatCannotStartSaysWhy) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    const char* title;
  } rows[] = {
      {"no bank code", [&] { online->changeBankIdFor(QString(), provider); },
       "_HBCI_MISSING_BANK_ID"},
      {"no user",
       [&] {
         online->changeBankIdFor(QStringLiteral("12030000"), provider);
         online->changeUserIdFor(QString(), provider);
       },
       "_HBCI_MISSING_USER_ID"},
      {"no country",
       [&] {
         online->changeUserIdFor(QStringLiteral("user1"), provider);
         provider->setValueForKey(QVariant(), QStringLiteral("country_id"));
       },
       "_SETTINGS_TEST_NO_COUNTRY"},
      {"key file",
       [&] {
         provider->setCountry_id(280);
         online->changeAccessMediumFor(2, provider);
       },
       "_SETTINGS_TEST_UNKNOWN_MEDIUM"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    errors.clear();
    pane->testHBCIConnection();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first()->title(), kvp::tr(row.title));
    EXPECT_FALSE(pane->jobID());
    EXPECT_EQ(pane->testHBCIConnectionButton()->text(), kvp::tr("_HBCI_SETTINGS_TEST_CONNECTION"));
  }
}
