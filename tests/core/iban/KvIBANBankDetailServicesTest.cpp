// The plausibility checks of a contact's bank account and the country line of addresses, with
// the IBAN and BIC checkers and the country registry behind them.
#include "KvCDAccountRelationship.h"
#include "KvCDAddress.h"
#include "KvCDBankDetailServices.h"
#include "KvCCountryManager.h"
#include "KvError.h"
#include "KvIBANBankDetailServices.h"
#include "Localization.h"

#include "../model/ModelFixture.h"

namespace {

// The banking library's account-number comparison: equal after trimming, removing blanks and
// leading zeros (a number of only zeros stays).
bool sameAccountID(const QString& a, const QString& b) {
  const auto normal = [](QString s) {
    s = s.trimmed().remove(QLatin1Char(' '));
    // The size is signed, so for an empty string the bound is -1 and the loop does not run at all.
    // Stopping one short of the end keeps the last character: "000532013000" becomes "532013000",
    // while "0000" becomes "0" and not an empty string.
    qsizetype zeros = 0;
    while (zeros < s.size() - 1 && s.at(zeros) == u'0') ++zeros;
    return s.mid(zeros);
  };
  // A null string stands for a number that is not there and matches nothing, not even another
  // null. An empty string that is not null is still compared.
  return !a.isNull() && !b.isNull() && normal(a) == normal(b);
}

// Gives each test a model context and the IBAN-based services, with sameAccountID handed in as the
// account comparison. The services are installed through a static call, so they outlive the
// fixture object unless they are taken out again.
class BankDetailChecksTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    KvCDBankDetailServices::install(std::make_shared<KvIBANBankDetailServices>(sameAccountID));
  }
  // Undoes SetUp in reverse order: the services go first, while the model still exists, and no
  // later test finds them installed by accident.
  void TearDown() override {
    KvCDBankDetailServices::install(nullptr);
    ModelFixture::TearDown();
  }

  // Writes the clean fields directly, so a row decides exactly what the checks compare. Country
  // 280 is the number the tests expect to be shown as DE, and 0 means no country. The context must
  // exist, so call this after SetUp.
  KvCDAccountRelationship* relationship(qint64 country, const QString& bankID,
                                        const QString& accountID) {
    auto* r = KvCDAccountRelationship::insertNewObjectInContext(context.get());
    r->setCountry(country);
    r->setBank_id_clean(bankID);
    r->setAccount_id_clean(accountID);
    return r;
  }
};

// Builds the expected title from the same localized text as the code under test, so the tests do
// not depend on the language. Each arg() call fills the lowest numbered placeholder still left, so
// the order of the arguments matters, and an argument must not itself contain something like %1.
QString warningText(const char* key, const QStringList& arguments) {
  QString text = kvp::Localization::localizedStringOrEmpty(QString::fromLatin1(key),
                                                           QStringLiteral("KvCoreLocalizable"));
  for (const QString& a : arguments) text = text.arg(a);
  return text;
}

// The ISO code must be one the registry knows, because the result is dereferenced without a check.
QString countryName(const char* iso) {
  return KvCCountryManager::sharedCountryForIsoCode(QString::fromLatin1(iso))->name();
}

// Each row sets what the account knows and expects either silence or one exact warning. A field
// left empty is not compared. With bank 37040044 and number 532013000, DE89370400440532013000
// passes: its characters 5 to 12 are the bank code, and the rest, 0532013000, equals the number
// once the leading zero is gone.
TEST_F(BankDetailChecksTest, IBANAgainstTheAccountsCountryBankAndNumber) {
  const QString german = QStringLiteral("DE89370400440532013000");
  const QString austrian = QStringLiteral("AT611904300234573201");
  struct Row {
    const char* label;
    qint64 country;
    QString bankID, accountID, iban;
    bool valid;
    QString warning;  // empty: none
  };
  // The warnings quote the IBAN as it was typed but name the bank code and number cut from it,
  // which is why the lower-case row expects "de89..." next to 37040044. The Austrian IBAN passes
  // without a country even though a bank code is set, since no German bank code can be taken from
  // it.
  const Row rows[] = {
      {"empty", 280, {}, {}, QString(), true, {}},
      {"leading zeros only", 280, {}, QStringLiteral("000532013000"), german, true, {}},
      {"same bank and number",
       280,
       QStringLiteral("37040044"),
       QStringLiteral("532013000"),
       german,
       true,
       {}},
      {"other bank",
       280,
       QStringLiteral("10050000"),
       {},
       german,
       false,
       warningText("_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_BANKID",
                   {german, QStringLiteral("10050000"), QStringLiteral("37040044")})},
      {"other account",
       280,
       {},
       QStringLiteral("532013001"),
       german,
       false,
       warningText("_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_ACCOUNTID",
                   {german, QStringLiteral("532013001"), QStringLiteral("0532013000")})},
      {"austrian in germany",
       280,
       {},
       {},
       austrian,
       false,
       warningText("_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_COUNTRY",
                   {austrian, countryName("AT"), countryName("DE")})},
      {"austrian without country", 0, QStringLiteral("37040044"), {}, austrian, true, {}},
      // As typed, in blocks or in lower case: the parts are those of the cleaned IBAN.
      {"in blocks, same bank and number",
       280,
       QStringLiteral("37040044"),
       QStringLiteral("532013000"),
       QStringLiteral("DE89 3704 0044 0532 0130 00"),
       true,
       {}},
      {"in lower case, other bank",
       280,
       QStringLiteral("10050000"),
       {},
       QStringLiteral("de89370400440532013000"),
       false,
       warningText("_CONTACT_WARNING_IBAN_INCOMPATIBE_TO_BANKID",
                   {QStringLiteral("de89370400440532013000"), QStringLiteral("10050000"),
                    QStringLiteral("37040044")})},
      {"invalid",
       280,
       {},
       {},
       QStringLiteral("DE89370400440532013001"),
       false,
       warningText("_CONTACT_WARNING_INVALID_IBAN", {QStringLiteral("DE89370400440532013001")})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    auto* r = relationship(row.country, row.bankID, row.accountID);
    // A new slot for each row; a slot kept from the row before would collect later warnings as
    // sub-errors and still show the old title.
    KvErrorPtr error;
    EXPECT_EQ(r->isIBANValidForThisAccountRelationError(row.iban, &error), row.valid);
    // A missing error counts as an empty title, which matches the rows that expect no warning.
    EXPECT_EQ(error ? error->title() : QString(), row.warning);
    if (error) {
      EXPECT_EQ(error->type(), KvError::Warning);
    }
    // The verdict must not depend on whether the caller wants the error.
    EXPECT_EQ(r->isIBANValidForThisAccountRelationError(row.iban, nullptr), row.valid);
    // isIBANValid takes no argument and judges the stored IBAN, so the field has to be set first.
    r->setIban_clean(row.iban);
    EXPECT_EQ(r->isIBANValid(), row.valid);
  }
}

// The country of a BIC is in its fifth and sixth characters: COBADEFFXXX gives DE and fits 280,
// BKAUATWW gives AT and does not. One error slot serves all the calls, so their order matters: the
// accepted values must leave it empty before the first warning fills it.
TEST_F(BankDetailChecksTest, BICAgainstTheAccountsCountry) {
  auto* r = relationship(280, {}, {});
  KvErrorPtr error;
  EXPECT_TRUE(r->isBICValidForThisAccountRelationError(QString(), &error));
  EXPECT_TRUE(r->isBICValidForThisAccountRelationError(QStringLiteral("COBADEFFXXX"), &error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(r->isBICValidForThisAccountRelationError(QStringLiteral("BKAUATWW"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->title(),
            warningText("_CONTACT_WARNING_BIC_INCOMPATIBE_TO_COUNTRY",
                        {QStringLiteral("BKAUATWW"), countryName("AT"), countryName("DE")}));
  // A second warning joins the first as its sub-error.
  EXPECT_FALSE(r->isBICValidForThisAccountRelationError(QStringLiteral("X1"), &error));
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_EQ(error->subErrors().first()->title(),
            warningText("_CONTACT_WARNING_INVALID_BIC", {QStringLiteral("X1")}));
  // Without a country there is nothing to contradict, so the BIC refused above is now accepted.
  r->setCountry(0);
  EXPECT_TRUE(r->isBICValidForThisAccountRelationError(QStringLiteral("BKAUATWW"), nullptr));
}

// The account stores its country as a number and the address as text, yet both descriptions end in
// the country's name.
TEST_F(BankDetailChecksTest, CountryLinesNameTheCountry) {
  auto* r = relationship(280, {}, {});
  r->setBank_id(QStringLiteral("37040044"));
  EXPECT_EQ(r->shortDescription(), QStringLiteral("37040044\n") + countryName("DE"));
  auto* address = KvCDAddress::insertNewObjectInContext(context.get());
  address->setCity(QStringLiteral("Köln"));
  address->setCountry(QStringLiteral("AT"));
  EXPECT_EQ(address->shortDescription(), QStringLiteral("Köln\n") + countryName("AT"));
  // Text that is no known ISO code is shown as it was entered, so nothing the user typed gets
  // lost.
  address->setCountry(QStringLiteral("Narnia"));
  EXPECT_EQ(address->shortDescription(), QStringLiteral("Köln\nNarnia"));
}

// With no services installed, an empty IBAN still passes, but any real value is refused, even a
// correct one. No error is set, so a caller cannot take a false result to mean that a warning is
// there to show.
TEST_F(BankDetailChecksTest, WithoutServicesNothingIsConfirmed) {
  KvCDBankDetailServices::install(nullptr);
  auto* r = relationship(280, {}, {});
  KvErrorPtr error;
  EXPECT_TRUE(r->isIBANValidForThisAccountRelationError(QString(), &error));
  EXPECT_FALSE(
      r->isIBANValidForThisAccountRelationError(QStringLiteral("DE89370400440532013000"), &error));
  EXPECT_FALSE(r->isBICValidForThisAccountRelationError(QStringLiteral("COBADEFFXXX"), &error));
  EXPECT_FALSE(error);
  // The country name comes from the services too; without them the bare number is shown.
  EXPECT_EQ(r->shortDescription(), QStringLiteral("280"));
}

}  // namespace
