// Transfer-partner and account-relation completion over a database opened with the application's
// managers.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "../../core/contacts/ContactsTestSupport.h"
#include "Bundle.h"
#include "EditorsTestSupport.h"
#include "KvImageView.h"
#include "KvAccountRelationsAutocompletionCtrl.h"
#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvDummyAccountRelationObject.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "KvView.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

// The accounts the banks reported for one online login.
// Without logins set: one login reporting `accounts`; with them, each login's own list.
class ReportedAccounts : public KvCOnlineManagerInterface {
 public:
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> accounts;
  QList<KvCDHBCIProvider*> logins;
  QHash<KvCDHBCIProvider*, QList<std::shared_ptr<KvHBCIUPDAccountObject>>> accountsOfLogin;
  QHash<QString, QList<KvCDAccount*>> connectedByAccountID;
  QList<KvCDHBCIProvider*> allHBCIProviders() override {
    // With no logins set, the list holds a single null login, so code that loops over logins still
    // asks once and receives accounts. An empty list would hide them.
    return logins.isEmpty() ? QList<KvCDHBCIProvider*>{nullptr} : logins;
  }
  QList<std::shared_ptr<KvHBCIUPDAccountObject>> updAccountObjectsForHBCIProvider(
      KvCDHBCIProvider* login) override {
    // A login without an entry in accountsOfLogin reports no accounts.
    return logins.isEmpty() ? accounts : accountsOfLogin.value(login);
  }
  QList<KvCDAccount*> connectedAccountsForUpdAccount(
      KvCDHBCIProvider*, const KvHBCIUPDAccountObject& account) override {
    // Looks up by account number alone and ignores the login, so numbers must differ between the
    // logins of one test.
    return connectedByAccountID.value(account.accountID.value_or(QString()));
  }
  QString bankNameForBankIDAndCountry(const QString& bankID, int) override {
    // Knows one bank code. Other codes yield no name, which lets the tests see what a row shows
    // when the name is missing.
    return bankID == "10020030" ? QStringLiteral("Musterbank") : QString();
  }
};

// Not an owner: the database holds the manager, and this pointer is only the tests' way to fill
// it. It must be set to null when the database closes.
ReportedAccounts* reported = nullptr;  // the database's, while it is open

class Factory : public KvAppEntityManagerFactory {
 public:
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(KvCOpenDatabaseManager*) override {
    // The raw pointer is taken before the return hands ownership to the database. Replacing the
    // manager class here is how the tests control what the banks report.
    auto manager = std::make_unique<ReportedAccounts>();
    reported = manager.get();
    return manager;
  }
};

// Builds one reported account. The BIC is filled only along with an IBAN, so an account without
// one has to be described by its number and bank code. An empty name leaves account_name
// untouched, as if the bank had sent none.
std::shared_ptr<KvHBCIUPDAccountObject> upd(const QString& id, const QString& iban,
                                            const QString& holder1, const QString& holder2,
                                            const QString& name = QString()) {
  auto account = std::make_shared<KvHBCIUPDAccountObject>();
  account->accountID = id;
  account->iban = iban;
  account->bank_id = QStringLiteral("10020030");
  account->bic = iban.isEmpty() ? QString() : QStringLiteral("MUSTDEFF");
  account->account_holder_name = holder1;
  account->account_holder_name2 = holder2;
  if (!name.isEmpty()) account->account_name = name;
  return account;
}

class Partners : public contactstest::ContactsFixture {
 protected:
  // Opens a real database through the application's managers, with Factory replacing the online
  // manager. The services are installed and the window is attached before opening, and the
  // concrete managers are fetched only after opening has succeeded.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppBankingServices::install();
    db = std::make_unique<KvCOpenDatabaseManager>(url(), std::make_shared<Factory>());
    window = std::make_shared<dbtest::RecordingWindow>();
    db->setOpenDatabaseGuiCtrl(window);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    cm = dynamic_cast<KvCContactManager*>(db->contactManager());
    ASSERT_TRUE(accounts && tm && cm);
    // Asking for the manager is also what runs the factory, so reported is null before this line.
    ASSERT_NE(db->onlineManager(), nullptr);  // made on first use
    view = std::make_unique<KvView>(QRectF(0, 0, 400, 300));
    field = new KvTextField(QRectF(10, 10, 240, 22));
    view->addSubview(field);
    view->show();
  }
  // The view goes first, and the text field with it, while the database is still open. The pointer
  // is cleared last because close ends the life of the manager it refers to.
  void TearDown() override {
    view.reset();
    close();
    reported = nullptr;
  }
  // Turns completion entries into short strings, so that one comparison covers kind, content and
  // order. The prefix names the kind: text, reported account, own account, contact or a contact's
  // bank account.
  QStringList describe(const QVariantList& entries) {
    QStringList out;
    for (const QVariant& e : entries) {
      if (e.typeId() == QMetaType::QString) {
        out << "text:" + e.toString();
      } else if (auto d = e.value<std::shared_ptr<KvDummyAccountRelationObject>>()) {
        out << "reported:" + d->accountHolderName + "/" + d->accountID;
      } else {
        // What is neither text nor a reported account is taken as a managed object. One of another
        // class adds no string, so the compared list comes out shorter.
        kvp::ManagedObject* o = e.value<kvp::ManagedObject*>();
        if (auto* a = dynamic_cast<KvCDAccount*>(o)) out << "account:" + a->title();
        if (auto* c = dynamic_cast<KvCDContact*>(o))
          out << "contact:" + c->representation_name_with_other_names();
        // Prefers the IBAN and falls back to the account number. A bank account with neither is
        // shown as \"bank:\" with nothing after it.
        if (auto* r = dynamic_cast<KvCDAccountRelationship*>(o))
          out << "bank:" + (r->iban().isEmpty() ? r->account_id() : r->iban());
      }
    }
    return out;
  }

  std::unique_ptr<KvView> view;
  // Belongs to view and becomes invalid when view is reset.
  KvTextField* field = nullptr;
  QObject owner;
};

TEST_F(Partners, AccountsThenEachContactWithAllItsBankAccountsThenTexts) {
  KvCDAccount* giro = newAccount("Müller Giro");
  giro->setAccount_id("1234567");
  giro->setBank_id("10020030");
  // Would match \"mull\", but it is later named as the account of the selected entries, and an
  // account is not offered as its own transfer partner.
  KvCDAccount* edited = newAccount("Muller savings");
  KvCDContact* mueller = person("Hans", "Müller");
  // Hans Müller gets two bank accounts, one with just an IBAN and one with no details at all. Both
  // are expected in the list, since matching goes by the contact's name.
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "", "", "", "", "DE02120300000000202051", std::nullopt, "", mueller);
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "", "", "", "", "", std::nullopt, "", mueller);
  person("Erika", "Schmidt");
  KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(contactstest::day(2026, 6, 1),
                                                                  contactstest::dec("-3"), giro);
  // A transfer text of an earlier transaction is a source of suggestions too; it comes out as
  // plain text and not as an object.
  tm->changeTransferTextForEntry("Bäckerei Mueller-Schulz", entry);

  QVariantList chosen;
  KvTransferPartnerAutoCompletionCtrl ctrl(
      field, nullptr, db.get(), [&](const QVariant& v) { chosen << v; }, &owner);
  // Given as a function, so the controller can ask for the accounts of the current selection
  // instead of holding a fixed list.
  ctrl.setAccountsOfSelectedEntries([&] { return QList<KvCDAccount*>{edited}; });
  // With or without accents, in any case: the same entries.
  for (const QString& text : {QStringLiteral("MÜLL"), QStringLiteral("mull")}) {
    EXPECT_EQ(describe(ctrl.entriesForText(text)),
              QStringList({"account:Müller Giro", "contact:Hans Müller",
                           "bank:DE02120300000000202051", "bank:"}))
        << text.toStdString();
  }
  // An accent is dropped, not spelled out: ü compares as u. So \"mueller\" misses Müller and finds
  // the text written with ue, while \"mull\" above misses that text.
  EXPECT_EQ(describe(ctrl.entriesForText("mueller")),
            QStringList({"text:Bäckerei Mueller-Schulz"}));

  field->setText("müll");
  ctrl.autocompletionShouldShowForTextField(*field);
  ASSERT_TRUE(ctrl.showsAutocompletionView());
  KvOsxTableView* table = ctrl.autocompletionView()->tableView()->osxTableView();
  // Reads title and subtitle from the row's cell, and gives \"none\" when the row has no cell of
  // the expected class, so a missing row fails the comparison instead of crashing.
  const auto title = [&](int row) {
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(table->viewAtRow(row));
    return cell ? cell->title() + " | " + cell->subTitle() : QString("none");
  };
  // The account was given only a bank code; Musterbank is the name ReportedAccounts answers for
  // it. In the rows below, a dash replaces a missing number or bank name.
  EXPECT_EQ(title(0), "Müller Giro (1234567, Musterbank) | Create transfer");
  EXPECT_EQ(title(1), "Hans Müller | Assign contact");
  EXPECT_EQ(title(2), "Hans Müller (DE02120300000000202051, -) | Assign contact");
  EXPECT_EQ(title(3), "Hans Müller (-, -) | Assign contact");
  // Four rows of 40 each, so the list is 160 high and shows its entries without spare room.
  EXPECT_EQ(ctrl.autocompletionView()->contentContainerView()->frame().height(), 4 * 40);

  // The choice goes to the owner; the field keeps what was typed.
  ctrl.userDidSelectAutocompletionObject(ctrl.autocompletionView()->completionObjects().at(1));
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(dynamic_cast<KvCDContact*>(chosen.first().value<kvp::ManagedObject*>()), mueller);
  EXPECT_EQ(field->text(), "müll");
  EXPECT_FALSE(ctrl.showsAutocompletionView());
}

TEST_F(Partners, ReportedAccountsMatchHolderNumberIbanAndNameThenContactBankAccounts) {
  ASSERT_NE(reported, nullptr);
  // Each account covers one matching rule. The holder's two parts are joined without a space, so
  // \"Max Mus\" and \"termann\" match \"mustermann\". The third also bears that name but has
  // nothing to transfer to, so it must not appear.
  reported->accounts = {
      upd("1111", "DE11100200300000001111", "Max Mus", "termann"),  // split in the middle of a word
      upd("2222", "", "", "", "Tagesgeld"),                         // no holder
      upd("", "", "Max Mustermann", ""),                            // neither number nor IBAN
      upd("3333", "DE33100200300000003333", "Erika", ""),
  };
  KvCDContact* contact = person("Max", "Mustermann");
  // Has a number and bank code but no IBAN or BIC, which later makes its row use the fallback
  // text.
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "10020030", "987654", "Musterbank", "", "", std::nullopt, "", contact);
  KvAccountRelationsAutocompletionCtrl ctrl(field, nullptr, cm, nullptr, nullptr);
  struct Case {
    QString text;
    QStringList entries;
    int minimum;
  };
  // The last column is the number of characters needed before the list opens; entriesForText
  // reports it along with the entries, even when nothing matches.
  const Case cases[] = {
      {"mustermann", {"reported:Max Mustermann/1111", "bank:987654"}, 2},
      {"111", {"reported:Max Mustermann/1111"}, 2},  // the number begins with it
      {"3333", {"reported:Erika/3333"}, 2},          // number and IBAN end with it
      {"tages", {"reported:/2222"}, 2},              // the bank's account name
      {"zq", {}, 2},
  };
  for (const Case& c : cases) {
    // Starts at 0, a value no case expects, so a call that leaves it unwritten fails the check.
    int minimum = 0;
    EXPECT_EQ(describe(ctrl.entriesForText(c.text, &minimum)), c.entries) << c.text.toStdString();
    EXPECT_EQ(minimum, c.minimum);
  }
  // One character opens no list outside transfer-account mode; two do.
  field->setText("m");
  ctrl.autocompletionShouldShowForTextField(*field);
  EXPECT_EQ(ctrl.autocompletionView(), nullptr);
  field->setText("mu");
  ctrl.autocompletionShouldShowForTextField(*field);
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  KvOsxTableView* table = ctrl.autocompletionView()->tableView()->osxTableView();
  // \"mu\" finds the reported account first and the contact's bank account second. The last-row
  // flag has to follow this order.
  auto* first = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(0));
  auto* last = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(1));
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->textLabel()->text(), "Max Mustermann");
  EXPECT_EQ(first->detailTextLabel()->text(), "IBAN:DE11100200300000001111 BIC:MUSTDEFF");
  // The bank's name in brackets sets a contact's bank account apart from the reported account of
  // the same holder in the row above.
  EXPECT_EQ(last->textLabel()->text(), "Max Mustermann (Musterbank)");
  EXPECT_EQ(last->detailTextLabel()->text(), "Acc.:987654 Bank code:10020030");  // the fallbacks
  EXPECT_TRUE(last->isLastRow());
  EXPECT_FALSE(first->isLastRow());
  // The choice leaves the field alone.
  ctrl.userDidSelectAutocompletionObject(ctrl.autocompletionView()->completionObjects().first());
  EXPECT_EQ(field->text(), "mu");
}

TEST_F(Partners, TransferAccountModeOffersOnlyTheOtherAccountsOfTheSourceLogin) {
  ASSERT_NE(reported, nullptr);
  auto* loginA = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
  auto* loginB = context()->insertNewObject<KvCDHBCIProvider>("HBCIProvider");
  KvCDAccount* giro = newAccount("Giro");
  KvCDAccount* savings = newAccount("Savings");
  auto* relation = context()->insertNewObject<KvCDOnlineProviderRelation>("OnlineProviderRelation");
  // This link from account to login is how the controller learns which login the source account
  // belongs to.
  relation->setRelatedObject("online_provider", loginA);
  giro->setOnline_relation(relation);
  reported->logins = {loginA, loginB};
  // Three accounts for the source login: the source itself, one connected to an own account and
  // one connected to none. The other login's account below matches the same holder name, so it
  // would show up if the logins were mixed.
  reported->accountsOfLogin[loginA] = {
      upd("1111", "DE11100200300000001111", "Max Mustermann", ""),  // the source account itself
      upd("2222", "DE22100200300000002222", "Max Mustermann", "", "Tagesgeld"),
      upd("4444", "", "Erika Mustermann", ""),
  };
  reported->accountsOfLogin[loginB] = {upd("3333", "DE33100200300000003333", "Max Mustermann", "")};
  // Connections tie a reported account to an account in the database. The one for 1111 identifies
  // the source, which must be left out; the one for 2222 supplies the title Savings.
  reported->connectedByAccountID = {{"1111", {giro}}, {"2222", {savings}}};
  KvCDContact* contact = person("Max", "Mustermann");
  // Matches \"m\" as well, so its absence in the mode shows that contacts are left out. It returns
  // once the mode is off.
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "10020030", "987654", "Musterbank", "", "", std::nullopt, "", contact);
  KvAccountRelationsAutocompletionCtrl ctrl(field, nullptr, cm, nullptr, nullptr);

  ctrl.activateSupportForTransferAccoutsWithAccount(nullptr);  // no account, no mode
  EXPECT_FALSE(ctrl.isSupportForTransferAccountsActive());
  ctrl.activateSupportForTransferAccoutsWithAccount(giro);
  EXPECT_TRUE(ctrl.isSupportForTransferAccountsActive());
  struct Case {
    QString text;
    QStringList entries;
  };
  // Only the source login's accounts, without the source account and without contacts.
  const Case inMode[] = {
      {"m", {"reported:Max Mustermann/2222", "reported:Erika Mustermann/4444"}},
      {"2", {"reported:Max Mustermann/2222"}},     // the number begins with it
      {"savi", {"reported:Max Mustermann/2222"}},  // the connected account's title
      {"1111", {}},                                // the source account is never offered
      {"3333", {}},                                // another login's account
      {"zq", {}},
  };
  for (const Case& c : inMode) {
    int minimum = 0;
    EXPECT_EQ(describe(ctrl.entriesForText(c.text, &minimum)), c.entries) << c.text.toStdString();
    // The mode lowers the minimum from 2 to 1, which is why the single \"m\" below opens the list.
    EXPECT_EQ(minimum, 1) << c.text.toStdString();
  }
  // One character opens the list in this mode; the connected account names its row.
  field->setText("m");
  ctrl.autocompletionShouldShowForTextField(*field);
  ASSERT_NE(ctrl.autocompletionView(), nullptr);
  ASSERT_EQ(ctrl.autocompletionView()->completionObjects().size(), 2);
  KvOsxTableView* table = ctrl.autocompletionView()->tableView()->osxTableView();
  auto* first = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(0));
  auto* second = dynamic_cast<KvAutocompletionViewTableCell*>(table->viewAtRow(1));
  ASSERT_TRUE(first && second);
  // The entry is the same one listed as Max Mustermann/2222 above; the row prefers the connected
  // account's title. The second row has no connected account and shows the holder.
  EXPECT_EQ(first->textLabel()->text(), "Savings");
  EXPECT_EQ(first->detailTextLabel()->text(), "IBAN:DE22100200300000002222 BIC:MUSTDEFF");
  EXPECT_EQ(second->textLabel()->text(), "Erika Mustermann");
  EXPECT_EQ(second->detailTextLabel()->text(), "Acc.:4444 Bank code:10020030");

  // Leaving the mode: every login's accounts, then the contacts' bank accounts, from two
  // characters on.
  ctrl.deactivateSupportForTransferAccouts();
  EXPECT_FALSE(ctrl.isSupportForTransferAccountsActive());
  int minimum = 0;
  EXPECT_EQ(describe(ctrl.entriesForText("mustermann", &minimum)),
            QStringList({"reported:Max Mustermann/1111", "reported:Max Mustermann/2222",
                         "reported:Erika Mustermann/4444", "reported:Max Mustermann/3333",
                         "bank:987654"}));
  EXPECT_EQ(minimum, 2);
}

}  // namespace

namespace {

// A copy of the standard theme with light row texts on a dark field background, while it lives.
class DarkRows {
 public:
  DarkRows() {
    // Stored as an absolute path before the folder is switched, because the links made below lie
    // in another directory and a relative target would be looked up from there.
    standardFolder_ = QFileInfo(kvp::Bundle::resourcesFolder()).absoluteFilePath();
    QDir(folder_.path()).mkpath(QStringLiteral("themes"));
    QFile standard(kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"),
                                                QStringLiteral("theme"), QStringLiteral("themes")));
    // An early return leaves ready_ false, which the test asserts on. The object still counts as
    // constructed, so its destructor runs.
    if (!standard.open(QIODevice::ReadOnly)) return;
    QString theme = QString::fromUtf8(standard.readAll());
    // Replaces the self-closing element of one colour. The space after the key keeps longer keys
    // with the same beginning from matching, and [^>]* stays within the element. For the text
    // colour the result is the element with Red 0.9, Green 0.9, Blue 0.86 and Alpha 1. A key that
    // is not in the theme changes nothing.
    const auto set = [&theme](const char* key, const char* components) {
      theme.replace(QRegularExpression(QStringLiteral("<%1 [^>]*/>").arg(QLatin1String(key))),
                    QStringLiteral("<%1 %2 Alpha=\"1\"/>")
                        .arg(QLatin1String(key), QLatin1String(components)));
    };
    set("kavaroNormalTextColor", "Red=\"0.9\" Green=\"0.9\" Blue=\"0.86\"");
    set("kavaroTextFieldBackgroundColor", "Red=\"0.1\" Green=\"0.1\" Blue=\"0.12\"");
    QFile dark(folder_.filePath(QStringLiteral("themes/DarkRowsTheme.theme")));
    if (!dark.open(QIODevice::WriteOnly)) return;
    dark.write(theme.toUtf8());
    // Closing writes out the buffered text, which must be on disk before the colours are reloaded
    // from the file.
    dark.close();
    // Only the themes folder is a copy. Symbols, images, texts and the model are linked, so that
    // lookups through the switched folder still find them.
    for (const char* sub : {"/svg", "/images", "/localization", "/model"})
      QFile::link(standardFolder_ + QLatin1String(sub), folder_.path() + QLatin1String(sub));
    // The folder and the theme key come before the reload, which reads the theme they select.
    kvp::Bundle::setResourcesFolderForTesting(folder_.path());
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("DarkRowsTheme"),
                                                              QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    ready_ = true;
  }
  // Undoes both settings before reloading, so the tests that follow get the standard colours. The
  // temporary folder is a member and is removed only after this body has finished.
  ~DarkRows() {
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  bool ready() const { return ready_; }

 private:
  QTemporaryDir folder_;
  QString standardFolder_;
  bool ready_ = false;
};

// The solid pixels of an icon drawn alone: how many, and how many of them are near black.
struct Ink {
  // Counts nearly opaque pixels; dark is the part of them below the grey limit, so it cannot
  // exceed solid.
  int solid = 0;
  int dark = 0;
};

Ink inkOf(QWidget& icon, double ratio) {
  const QImage image = renderAtRatio(icon, ratio);
  Ink ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Skips the half-transparent pixels at smoothed edges, so that only the symbol's own fill is
      // judged.
      if (pixel.alpha() < 250) continue;
      ++ink.solid;
      // The theme's text colour has a grey value of about 228, far above the limit of 80, so a
      // symbol drawn in it adds nothing to dark.
      if (qGray(pixel.rgb()) < 80) ++ink.dark;
    }
  return ink;
}

}  // namespace

// Under a dark theme the symbol of a contact without a colour of its own is drawn in the row's
// text colour, not near black, in both completion lists; and no row recolours the symbol that
// every other user of the same resource shares.
TEST_F(Partners, ContactSymbolsWithoutAColourReadOnADarkTheme) {
  // Declared first so that it is destroyed last: the controllers and their lists are built and
  // torn down while the dark colours are in force.
  DarkRows theme;
  ASSERT_TRUE(theme.ready());
  KvCDContact* company = cm->addNewContact();
  cm->setIsPersonForContact(false, company);
  cm->setCompanyNameForContact(QStringLiteral("Mustermann Bau GmbH"), company);
  // Clears the colour explicitly, since the test depends on the contact having none; the next line
  // makes sure of it.
  company->setPrimitiveValueForKey(QVariant(), QStringLiteral("color"));  // none of its own
  ASSERT_FALSE(company->colorObject());
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "10020030", "555000", "", "", "", std::nullopt, "", company);
  const std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/contact_company.svg"));
  ASSERT_NE(shared, nullptr);
  // Copied before any list is built, because the last check compares the shared symbol with this
  // earlier state.
  const QColor sharedColor = shared->mainColor();
  const QColor text = KvColor::kavaroNormalTextColor().systemColor();

  QList<QWidget*> icons;
  field->setText(QStringLiteral("muster"));
  KvAccountRelationsAutocompletionCtrl relations(field, nullptr, cm, nullptr, nullptr);
  relations.autocompletionShouldShowForTextField(*field);
  ASSERT_NE(relations.autocompletionView(), nullptr);
  KvOsxTableView* relationTable = relations.autocompletionView()->tableView()->osxTableView();
  // No accounts are reported in this test, so row 0 is the company's bank account.
  auto* relationRow = dynamic_cast<KvAutocompletionViewTableCell*>(relationTable->viewAtRow(0));
  ASSERT_NE(relationRow, nullptr);
  ASSERT_NE(relationRow->imageView()->svgData(), nullptr);
  // Compares red, green and blue only; rgb() leaves the alpha out of the comparison, as it returns
  // an opaque value.
  EXPECT_EQ(relationRow->imageView()->svgData()->mainColor().rgb(), text.rgb());
  icons << relationRow->imageView();

  auto* partnerField = new KvTextField(QRectF(10, 40, 240, 22));
  view->addSubview(partnerField);
  partnerField->setText(QStringLiteral("muster"));
  KvTransferPartnerAutoCompletionCtrl partners(
      partnerField, nullptr, db.get(), [](const QVariant&) {}, &owner);
  partners.autocompletionShouldShowForTextField(*partnerField);
  ASSERT_NE(partners.autocompletionView(), nullptr);
  KvOsxTableView* partnerTable = partners.autocompletionView()->tableView()->osxTableView();
  // Visits the rows and collects their symbols. Rows without one are skipped, so the count check
  // after the loop is what catches a missing symbol.
  for (int row = 0; row < partners.autocompletionView()->completionObjects().size(); ++row) {
    auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(partnerTable->viewAtRow(row));
    if (cell && cell->kvImageView() && cell->kvImageView()->svgData()) {
      EXPECT_EQ(cell->kvImageView()->svgData()->mainColor().rgb(), text.rgb()) << row;
      icons << cell->kvImageView();
    }
  }
  ASSERT_EQ(icons.size(), 3) << "the relation row, the contact and its bank account";
  for (QWidget* icon : icons) {
    // Draws at normal and double pixel ratio, since a symbol can be rendered anew for each and
    // both results have to use the text colour.
    for (double ratio : {1.0, 2.0}) {
      const Ink ink = inkOf(*icon, ratio);
      // Without this check a symbol that draws nothing would pass, because it has no dark pixels
      // either.
      EXPECT_GT(ink.solid, 0) << ratio;
      EXPECT_EQ(ink.dark, 0) << "near-black symbol pixels at ratio " << ratio;
    }
  }
  EXPECT_EQ(SVGData::svgNamed(QStringLiteral("svg/contact_company.svg"))->mainColor(), sharedColor)
      << "the shared symbol keeps its colours";
}

// A search still pending when the database closes finds nothing instead of reading the closed
// database's managers (the address sanitizer reports such a read).
TEST_F(Partners, ACompletionPendingWhenTheDatabaseClosesFindsNothing) {
  ASSERT_NE(reported, nullptr);
  reported->accounts = {upd("1111", "DE11100200300000001111", "Max Mustermann", "")};
  KvCDContact* contact = person("Max", "Mustermann");
  cm->addAccountRelationshipWithBankIDAccountIDBankNameBICIBANCountryTypeForContact(
      "10020030", "987654", "Musterbank", "", "", std::nullopt, "", contact);
  // Gives the partner list an own account to find besides the contact, so the search before
  // closing draws on both managers.
  newAccount("Mustermann Giro");
  KvTransferPartnerAutoCompletionCtrl partner(field, nullptr, db.get(), nullptr, &owner);
  KvCOpenDatabaseManager* open = db.get();
  KvAccountRelationsAutocompletionCtrl payee(field, nullptr, cm, nullptr, nullptr);
  // The source hands out the contact manager only while db still holds the database noted in open.
  // That pointer is just compared and not followed, so it may outlive the database.
  payee.setContactManagerSource([this, open]() -> KvCContactManagerInterface* {
    return db.get() == open ? db->contactManager() : nullptr;
  });
  // Both searches must find something first; otherwise the empty results after closing would prove
  // nothing.
  ASSERT_FALSE(partner.entriesForText("muster").isEmpty());
  ASSERT_FALSE(payee.entriesForText("muster", nullptr).isEmpty());
  // The controllers stay alive across the close, as they would with a search still waiting. The
  // partner controller was given the database itself and has to notice the close, while the payee
  // controller gets null from its source.
  close();
  reported = nullptr;
  EXPECT_TRUE(partner.entriesForText("muster").isEmpty());
  EXPECT_TRUE(payee.entriesForText("muster", nullptr).isEmpty());
}
