// The data segment: the RIB key against an independent oracle, the country layouts with their
// controls and Tab order, the French bank code's parts, IBAN and BIC signs, copying.
#include "AccountSettingsTestSupport.h"

#include "KvAccountSettingsPaneCtrl.h"
#include "KvButton.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvTextField.h"
#include "KvTextFieldDelegate.h"

#include <QtCore/QProcess>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

using namespace accountsettingstest;

namespace {

class DataPaneTest : public AccountSettingsFixture {
 protected:
  // Opens the settings and switches them to the Data segment. The result is null if another kind
  // of pane is showing, so the tests assert on it before using it.
  KvAccountSettingsPaneCtrl* showData(KvCDAccount* account) {
    KvAccountSettings* view = show(account);
    view->loadAccountSettings();
    return dynamic_cast<KvAccountSettingsPaneCtrl*>(view->currentPane());
  }
  // Types `text` into the field as the user would: the text changes, the delegate hears it.
  static void type(KvTextField* field, const QString& text) {
    // Setting the text alone does not tell the delegate, so its change method is called by hand. A
    // field without a delegate just gets the text.
    field->setText(text);
    if (field->delegate()) field->delegate()->controlTextDidChange(*field);
  }
};

}  // namespace

TEST(RIBKeyTest, AgreesWithThePublishedRuleOnSeededCases) {
  QProcess oracle;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Fixes the encoding of the script's output, which is read as UTF-8 below whatever the system's
  // locale is.
  env.insert(QStringLiteral("PYTHONIOENCODING"), QStringLiteral("utf-8"));
  oracle.setProcessEnvironment(env);
  oracle.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_RIB_ORACLE), QStringLiteral("2000"), QStringLiteral("98")});
  ASSERT_TRUE(oracle.waitForFinished(60000));
  ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
  const QStringList lines = QString::fromUtf8(oracle.readAllStandardOutput())
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2000);
  int noKey = 0, letters = 0;
  for (const QString& line : lines) {
    // The fields are bank, branch, account number and expected key. Empty parts are kept, so a
    // line whose key is empty still has four.
    const QStringList f = line.split(QLatin1Char(';'));
    ASSERT_EQ(f.size(), 4) << line.toStdString();
    EXPECT_EQ(KvAccountSettingsPaneCtrl::cleRIBFromCodeBanqueCodeGuichetAccountID(f[0], f[1], f[2]),
              f[3])
        << line.toStdString();
    // The two counters guard the test itself: they prove that the generated cases include enough
    // refused parts and enough letters for the agreement to mean something.
    if (f[3].isEmpty()) ++noKey;
    if (f[2].contains(QRegularExpression(QStringLiteral("[A-Z]")))) ++letters;
  }
  EXPECT_GT(noKey, 100) << "the cases hold parts with other characters";
  EXPECT_GT(letters, 300) << "the cases hold account numbers with letters";
}

TEST(RIBKeyTest, PublishedExamplesAndEdges) {
  // The key is 97 minus the remainder of 89 * bank + 15 * branch + 3 * account divided by 97. For
  // 30004, 00819 and 00012345678 the sum is 39719675 with remainder 18, so the key is 79. Empty
  // parts count as 0, which gives 97. Parts that are too long are cut after 5, 5 and 11
  // characters, so the fifth row has the same key as the fourth.
  const struct {
    const char *banque, *guichet, *compte, *key;
  } rows[] = {
      {"20041", "01005", "0500013M026", "06"},  // FR14 2004 1010 0505 0001 3M02 606
      {"10011", "00020", "00012345678", "45"},
      {"", "", "", "97"},
      {"30004", "00819", "00012345678", "79"},
      {"3000400819", "00819", "00012345678999", "79"},  // parts longer than their places
      {" 3000", "00819", "1", ""},                      // leading blanks give no key
      {"30004", "-1", "1", ""},                         // nor does a sign
      {"30004", "00819", "0001234567é", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(KvAccountSettingsPaneCtrl::cleRIBFromCodeBanqueCodeGuichetAccountID(
                  QString::fromUtf8(row.banque), QString::fromUtf8(row.guichet),
                  QString::fromUtf8(row.compte)),
              QString::fromLatin1(row.key))
        << row.banque << " " << row.guichet << " " << row.compte;
}

TEST_F(DataPaneTest, CountryLayoutsSwapTheirControlsAndTabOrder) {
  KvAccountSettingsPaneCtrl* pane = showData(giro);
  ASSERT_TRUE(pane);
  // The rows switch into and out of the French layout, and back into it, so its controls are
  // created again after being removed. An account without a country uses -1 for both the layout
  // and the pop-up, while 276 keeps its number as layout but selects no country.
  const struct {
    std::optional<qint64> country;
    qint64 layout;
    bool french;
    qint64 popUp;  // a code the country list does not know shows no country
  } rows[] = {{280, 280, false, 280},        {250, 250, true, 250}, {276, 276, false, -1},
              {std::nullopt, -1, false, -1}, {250, 250, true, 250}, {40, 40, false, 40}};
  for (const auto& row : rows) {
    accounts->changeCountryForAccount(row.country, giro);
    settings->updateGui();
    // Lets the controls of the previous layout be freed before the new ones are looked at.
    nextTurn();
    EXPECT_EQ(pane->currentCountryID(), row.layout);
    EXPECT_EQ(pane->bankIDTextField() != nullptr, !row.french);
    EXPECT_EQ(pane->codeBanqueTextField() != nullptr, row.french);
    EXPECT_EQ(pane->codeGuichetTextField() != nullptr, row.french);
    EXPECT_EQ(pane->ribValueTextField() != nullptr, row.french);
    const QList<QWidget*> chain = pane->tabOrder();
    // The French chain is one longer because the bank code is entered in two fields instead of
    // one. They also come before the account number, whereas the single bank field comes after it.
    ASSERT_EQ(chain.size(), row.french ? 10 : 9);
    EXPECT_EQ(chain[0], pane->accountHolderTextField());
    if (row.french) {
      EXPECT_EQ(chain[1], pane->codeBanqueTextField());
      EXPECT_EQ(chain[2], pane->codeGuichetTextField());
      EXPECT_EQ(chain[3], pane->accountIDTextField());
    } else {
      EXPECT_EQ(chain[1], pane->accountIDTextField());
      EXPECT_EQ(chain[2], pane->bankIDTextField());
    }
    EXPECT_EQ(chain[row.french ? 4 : 3], pane->ibanTextField());
    EXPECT_EQ(chain.last(), pane->countryPopUp());
    // Qt follows the chain: Tab from each field reaches the next focusable one.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
      // Walks Qt's focus chain past children of the current control and widgets that Tab does not
      // reach. It stops when it comes round to the start, so a broken chain fails the check
      // instead of looping forever.
      QWidget* next = chain[i]->nextInFocusChain();
      while (next && next != chain[i] &&
             (chain[i]->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
      // The next stop may be a part inside a compound control, so an ancestor counts as a match
      // too.
      EXPECT_TRUE(next == chain[i + 1] || chain[i + 1]->isAncestorOf(next)) << i;
    }
    EXPECT_EQ(pane->countryPopUp()->selectedItem()->tag(), row.popUp);
  }
}

TEST_F(DataPaneTest, FrenchBankIDSplitsIntoItsParts) {
  KvAccountSettingsPaneCtrl* pane = showData(courant);
  ASSERT_TRUE(pane && pane->codeBanqueTextField());
  // The stored bank code 2004101005 is split into 20041 and 01005. Together with the account
  // number they give the key 06.
  EXPECT_EQ(pane->ribValueTextField()->text(), QStringLiteral("06"));
  // The first five characters are the bank part and whatever follows is the branch, even when it
  // is longer than five: 300040081999 gives 30004 and 0081999.
  const struct {
    const char *bankID, *banque, *guichet;
  } rows[] = {{"", "", ""},
              {"30004", "30004", ""},
              {"3000400819", "30004", "00819"},
              {"300040081999", "30004", "0081999"}};
  for (const auto& row : rows) {
    // The pane is not told to refresh, so the fields have to follow the manager's change on their
    // own.
    accounts->changeBankIDForAccount(QString::fromLatin1(row.bankID), courant);
    EXPECT_EQ(pane->codeBanqueTextField()->text(), QString::fromLatin1(row.banque)) << row.bankID;
    EXPECT_EQ(pane->codeGuichetTextField()->text(), QString::fromLatin1(row.guichet)) << row.bankID;
  }
  // Typed parts are joined to the stored bank code.
  accounts->changeBankIDForAccount(QStringLiteral("3000400819"), courant);
  // With a branch stored, the typed 123 is filled up to 00123, because otherwise the branch would
  // no longer start at the sixth character. Without a branch, as in the next case, 123 is stored
  // unchanged.
  pane->codeBanqueTextField()->setText(QStringLiteral("123"));
  pane->changeCodeBanque();
  EXPECT_EQ(courant->bank_id(), QStringLiteral("0012300819"));
  accounts->changeBankIDForAccount(QStringLiteral("30004"), courant);
  pane->codeBanqueTextField()->setText(QStringLiteral("123"));
  pane->changeCodeBanque();
  EXPECT_EQ(courant->bank_id(), QStringLiteral("123"));
  accounts->changeBankIDForAccount(QStringLiteral("30004"), courant);
  // The branch is filled up in the same way, so 12 becomes 00012 behind the stored 30004.
  pane->codeGuichetTextField()->setText(QStringLiteral("12"));
  pane->changeCodeGuichet();
  EXPECT_EQ(courant->bank_id(), QStringLiteral("3000400012"));
  // An account number with a character the RIB has no digit for gives no key at all.
  accounts->changeAccountIDForAccount(QStringLiteral("0500013-026"), courant);
  EXPECT_EQ(pane->ribValueTextField()->text(), QString());
}

TEST_F(DataPaneTest, IbanAndBicSignsFollowEveryKeystroke) {
  KvAccountSettingsPaneCtrl* pane = showData(giro);
  ASSERT_TRUE(pane);
  nextTurn();
  EXPECT_FALSE(pane->ibanWarningSign());
  EXPECT_FALSE(pane->bicWarningSign());
  // DE03 has wrong check digits. A BIC has 8 or 11 characters, so BYLADEM with 7 gets a sign and
  // BYLADEM1 does not. Empty fields get none, blanks inside an IBAN are accepted, and a French
  // IBAN passes in a German account's pane.
  const struct {
    const char* iban;
    const char* bic;
    bool ibanSign, bicSign;
  } rows[] = {{"DE02120300000000202051", "BYLADEM1001", false, false},
              {"DE03120300000000202051", "BYLADEM1001", true, false},
              {"DE02120300000000202051", "BYLADEM", false, true},
              {"", "", false, false},
              {"DE02 1203 0000 0000 2020 51", "BYLADEM1", false, false},
              {"FR1420041010050500013M02606", "X", false, true}};
  for (const auto& row : rows) {
    type(pane->ibanTextField(), QString::fromLatin1(row.iban));
    type(pane->bicTextField(), QString::fromLatin1(row.bic));
    EXPECT_EQ(pane->ibanWarningSign() != nullptr, row.ibanSign) << row.iban;
    EXPECT_EQ(pane->bicWarningSign() != nullptr, row.bicSign) << row.bic;
    // The error object and the sign appear and vanish together, since the sign's popover shows the
    // reason.
    EXPECT_EQ(pane->ibanError() != nullptr, row.ibanSign);
  }
  // A click on a sign opens the reason; a second click closes it.
  type(pane->ibanTextField(), QStringLiteral("DE03120300000000202051"));
  ASSERT_TRUE(pane->ibanWarningSign());
  pane->ibanWarningSign()->click();
  ASSERT_TRUE(pane->warningPopover());
  // The message quotes the number as typed, so the user sees which entry it is about.
  EXPECT_TRUE(pane->ibanError()->title().contains(QStringLiteral("DE03120300000000202051")));
  pane->ibanWarningSign()->click();
  EXPECT_FALSE(pane->warningPopover());
  // The invalid IBAN is stored as typed, with its sign.
  pane->changeIBAN();
  EXPECT_EQ(giro->iban(), QStringLiteral("DE03120300000000202051"));
}

TEST_F(DataPaneTest, CopyWritesTheFrenchRIBLine) {
  // Five digits make the difference visible between the number as stored and the number filled up
  // for the RIB line.
  accounts->changeAccountIDForAccount(QStringLiteral("12345"), courant);
  KvAccountSettingsPaneCtrl* pane = showData(courant);
  ASSERT_TRUE(pane);
  pane->copyAccountInfos();
  // The expected key is computed from the account number filled up to 11 places, just as it is
  // printed in the RIB line, while the line above shows the plain 12345.
  const QString key = KvAccountSettingsPaneCtrl::cleRIBFromCodeBanqueCodeGuichetAccountID(
      QStringLiteral("20041"), QStringLiteral("01005"), QStringLiteral("00000012345"));
  const QString text = pane->accountInfoText();
  EXPECT_TRUE(text.contains(QStringLiteral("Code Banque: 20041\nCode Guichet: 01005\n")));
  EXPECT_TRUE(text.contains(QStringLiteral(": 12345\nRIB: 20041 01005 00000012345 ") + key))
      << text.toStdString();
  // The text itself has been checked by now, so the clipboard is compared only where there is one.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) EXPECT_EQ(clipboard->text(), text);
}
