// Filling a transfer form from transactions: the controller's fields over a template with one
// field per type, on a real object graph of accounts, contacts and transactions.
#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvTransferPrintingTextField.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplatePrintingCtrl.h"
#include "ModelFixture.h"
#include "PropertyList.h"
#include "TestDecimal.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace K = KvTransferTemplateKeys;

namespace {

// A zero maxChars and an empty prefix make writeTemplate leave out the key. The tests fill this by
// position, so the order of the members matters: {24, 0, 0, "de"} means type, maxChars,
// transaction, prefix.
struct Element {
  qint64 type;
  qint64 maxChars = 0;
  qint64 transaction = 0;
  QString prefix = QString();
};

// A package with one element per entry, in reading order (each on its own row).
QString writeTemplate(const QString& folder, const QList<Element>& elements) {
  // The template is a directory with a data file inside. Its name is fixed, so a second call with
  // the same folder replaces the first template.
  const QString path = QDir(folder).filePath(QStringLiteral("Fill.kvotmpl"));
  QDir().mkpath(path);
  QVariantList list;
  // Positions count up from the bottom of the page, so going down by 0.6 puts each element under
  // the one before, 0.1 cm apart at a height of 0.5. The longest list used here has 14 elements
  // and ends at 20 - 13 × 0.6 = 12.2.
  double y = 20;
  for (const Element& e : elements) {
    QVariantMap element{{K::kX, 0.5},       {K::kY, y},
                        {K::kWidth, 12.0},  {K::kHeight, 0.5},
                        {K::kType, e.type}, {K::kRelevantTransactionIndex, e.transaction}};
    if (e.maxChars) element.insert(K::kMaxChars, e.maxChars);
    if (!e.prefix.isEmpty()) element.insert(K::kPrefix, e.prefix);
    list << element;
    y -= 0.6;
  }
  QFile file(QDir(path).filePath(K::kDataFileName));
  // ASSERT_TRUE works only in functions returning void, hence EXPECT_TRUE. The file is closed, and
  // so flushed, when it goes out of scope, before the caller can load the path.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(kvp::PropertyList::dataFromPropertyList(QVariantMap{{K::kName, QStringLiteral("Fill")},
                                                                 {K::kUnit, K::kUnitCm},
                                                                 {K::kDocumentWidth, 14.0},
                                                                 {K::kDocumentHeight, 21.0},
                                                                 {K::kTextElements, list}},
                                                     kvp::PropertyList::Format::Binary));
  return path;
}

// What the ICU speller of python says for each number.
QStringList oracleSpellings(const QString& locale, const QList<qint64>& numbers) {
  QStringList arguments{kvtest::fixturePath(QStringLiteral("spellout_oracle.py")), locale};
  for (qint64 n : numbers) arguments << QString::number(n);
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), arguments);
  // The wait also fails when the program cannot be started. The empty list returned then stops the
  // caller at its check of the size.
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "PyICU failed: " << python.readAllStandardError().toStdString();
    return {};
  }
  // The script prints one spelling per line, so the list index follows the order of the numbers;
  // skipping empty parts drops what follows the last line break.
  return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

// Gives each test a controller and one own account in euros. The helpers insert accounts, partner
// bank details and transactions into the context of ModelFixture, and fill() runs them through a
// template and returns the field texts.
class TransferFillingTest : public ModelFixture {
 protected:
  void SetUp() override {
    // The base class goes first because account() needs its context. The remembered template path
    // is removed before the controller is built, so a path left by an earlier run cannot influence
    // it.
    ModelFixture::SetUp();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvTransferTemplateStore::lastUsedTemplatePathKey());
    ctrl = std::make_unique<KvTransferTemplatePrintingCtrl>();
    own = account(QStringLiteral("DE89370400440532013000"), QStringLiteral("COBADEFFXXX"),
                  QStringLiteral("0532013000"), QStringLiteral("37040044"),
                  QStringLiteral("Erika Mustermann"), QStringLiteral("Commerzbank"));
    own->setCurrency(QStringLiteral("EUR"));
  }
  void TearDown() override {
    // The controller refers to transactions in the context, so it must go before the base class
    // tears down.
    ctrl.reset();
    ModelFixture::TearDown();
  }

  KvCDAccount* account(const QString& iban, const QString& bic, const QString& number,
                       const QString& bankCode, const QString& holder, const QString& bank) {
    auto* a = KvCDAccount::insertNewObjectInContext(context.get());
    a->setIban(iban);
    a->setBic(bic);
    a->setAccount_id(number);
    a->setBank_id(bankCode);
    a->setHolder_name(holder);
    a->setBank_name(bank);
    return a;
  }
  // A null IBAN leaves that attribute unset and the BIC null as well, which gives a partner known
  // only by account number and bank code. An empty but non-null string would count as an IBAN.
  KvCDAccountRelationship* relation(const QString& iban, const QString& number,
                                    const QString& bank) {
    auto* r = KvCDAccountRelationship::insertNewObjectInContext(context.get());
    if (!iban.isNull()) r->setIban(iban);
    r->setAccount_id(number);
    r->setBank_id(QStringLiteral("10010010"));
    r->setBic(iban.isNull() ? QString() : QStringLiteral("PBNKDEFFXXX"));
    r->setBank_name(bank);
    return r;
  }
  KvCDEntry* entry(const char* amount, const QDate& day = QDate(2014, 3, 3),
                   KvCDAccount* in = nullptr) {
    // The day and the account belong to the balance and not to the entry, so each entry gets a
    // balance of its own. Noon UTC keeps the calendar day the same in time zones less than twelve
    // hours away.
    auto* balance = KvCDDayBalance::insertNewObjectInContext(context.get());
    balance->setAccount(in ? in : own);
    balance->setDate(QDateTime(day, QTime(12, 0), Qt::UTC));
    auto* e = KvCDEntry::insertNewObjectInContext(context.get());
    // A null amount leaves the attribute unset, which is not the same as zero: the amount fields
    // then stay empty.
    if (amount) e->setAmount(kvtest::dec(amount));
    e->setDay_balance(balance);
    return e;
  }
  // Loads the template (empty fields) and fills it from the transactions; the texts by field.
  QStringList fill(const QList<Element>& elements, const QList<KvCDBasisEntry*>& entries) {
    // The order matters: without the old transactions the new template loads with empty fields,
    // and setting the entries afterwards fills them. Texts left in the result therefore come from
    // these entries alone.
    ctrl->setDataEntries({});
    EXPECT_TRUE(ctrl->loadTemplateAtPath(writeTemplate(folder.path(), elements)));
    ctrl->setDataEntries(entries);
    QStringList texts;
    for (const KvTransferPrintingTextField* field : ctrl->textFieldsArray())
      texts << field->stringValue();
    return texts;
  }

  QTemporaryDir folder;
  std::unique_ptr<KvTransferTemplatePrintingCtrl> ctrl;
  KvCDAccount* own = nullptr;
};

// The sign is dropped, and the parts are taken from the rounded amount: 2.995 becomes 3.00 and
// gives "3" and "00", where cutting the raw value would give "2". Month, day and cents keep their
// leading zero.
TEST_F(TransferFillingTest, DatesAndAmountsSplitIntoTheirParts) {
  struct Case {
    const char* amount;
    QDate day;
    QStringList expected;  // 2, 1011, 1010, 1000, 1003, 1001, 1002
  };
  const QList<Case> cases = {
      {"-1234.56", QDate(2014, 3, 3), {"1234.56", "1234", "56", "2014", "14", "03", "03"}},
      {"5.07", QDate(2026, 12, 24), {"5.07", "5", "07", "2026", "26", "12", "24"}},
      {"12.5", QDate(1999, 10, 9), {"12.50", "12", "50", "1999", "99", "10", "09"}},
      // Foreign amounts round half-even to cents; the parts add up to the printed amount.
      {"-0.125", QDate(2014, 1, 31), {"0.12", "0", "12", "2014", "14", "01", "31"}},
      {"2.995", QDate(2014, 1, 31), {"3.00", "3", "00", "2014", "14", "01", "31"}},
      {"1000000", QDate(2014, 1, 31), {"1000000.00", "1000000", "00", "2014", "14", "01", "31"}},
      // No amount: nothing for the amount types (and the transaction counts as incoming).
      {nullptr, QDate(2014, 1, 31), {"", "", "", "2014", "14", "01", "31"}},
  };
  // The expected amounts have a decimal point and no grouping, so the process-wide default locale
  // is fixed first.
  QLocale::setDefault(QLocale::c());
  for (const Case& c : cases) {
    const QStringList texts =
        fill({{2}, {1011}, {1010}, {1000}, {1003}, {1001}, {1002}}, {entry(c.amount, c.day)});
    EXPECT_EQ(texts, c.expected) << (c.amount ? c.amount : "none");
  }
}

TEST_F(TransferFillingTest, DateFieldUsesTheShortDateStyle) {
  KvCDEntry* e = entry("1", QDate(2014, 3, 3));
  const QStringList texts = fill({{1}}, {e});
  // The expectation comes from the formatter itself, since the short style depends on the locale.
  // value(0) gives an empty text, not a crash, if no field was made.
  EXPECT_EQ(texts.value(0), KvCDateFormatter::standardDateFormatter()->stringFromDate(e->date()));
}

// The title has 27 + 27 + 6 = 60 characters. The first two fields take 27 each, the third takes
// the remaining 6, and the field of type 101 has no limit and takes all 60.
TEST_F(TransferFillingTest, TitleRunsOverItsFieldsAndTheCopyTakesItWhole) {
  KvCDEntry* e = entry("-10");
  const QString title =
      QStringLiteral("%1%2%3").arg(QString(27, u'a'), QString(27, u'b'), QStringLiteral("cccccc"));
  e->setTitle(title);
  ASSERT_TRUE(ctrl->loadTemplateAtPath(
      writeTemplate(folder.path(), {{100, 27}, {100, 27}, {100, 27}, {100, 27}, {101, 0}})));
  // Nothing of the title is left for the fourth field, and this text shows that such a field is
  // left alone and not emptied. It has to be set between loading and filling, so fill() cannot be
  // used here.
  ctrl->textFieldsArray()[3]->setStringValue(QStringLiteral("kept"));
  ctrl->setDataEntry(e);
  QStringList texts;
  for (const auto* field : ctrl->textFieldsArray()) texts << field->stringValue();
  EXPECT_EQ(texts, QStringList({QString(27, u'a'), QString(27, u'b'), QStringLiteral("cccccc"),
                                QStringLiteral("kept"), title}));
}

// In the results, types 10 to 14 belong to the remittee and 20 to 25 to the payer. The sign of the
// amount decides which side is the own account: remittee for incoming money, payer for outgoing.
TEST_F(TransferFillingTest, PartnersInTheirOrderAndOwnValuesOnTheOwnSide) {
  // 13 14 10 11 12 24 25 20 21 23 200 300 3 4
  const QList<Element> all = {{13}, {14}, {10}, {11},  {12},  {24}, {25},
                              {20}, {21}, {23}, {200}, {300}, {3},  {4}};
  auto* contact = KvCDContact::insertNewObjectInContext(context.get());
  contact->setIs_person(false);
  contact->setCompany_name(QStringLiteral("Müller Bau"));

  // Incoming from a contact with two bank accounts: nothing from the contact's accounts.
  contact->addAccount_relationshipObject(relation(QStringLiteral("DE02100100100006820101"),
                                                  QStringLiteral("6820101"),
                                                  QStringLiteral("Postbank")));
  // With two bank accounts there is no telling which one paid, so types 24, 25, 20, 21 and 300
  // stay empty and only the contact's name appears.
  contact->addAccount_relationshipObject(relation(QStringLiteral("DE02120300000000202051"),
                                                  QStringLiteral("202051"), QStringLiteral("DKB")));
  KvCDEntry* incoming = entry("250");
  incoming->setTransfer_contact(contact);
  auto* category = KvCDCategory::insertNewObjectInContext(context.get());
  category->setName(QStringLiteral("Miete"));
  incoming->setCategory(category);
  // The own bank code is not printed: type 11 is empty here although the account has one, and so
  // is type 21 in the two outgoing cases below.
  EXPECT_EQ(
      fill(all, {incoming}),
      QStringList({"DE89370400440532013000", "COBADEFFXXX", "0532013000", "", "Erika Mustermann",
                   "", "", "", "", "Müller Bau", "Commerzbank", "", "EUR", "Miete"}));

  // Outgoing to a contact's bank account without IBAN: the account number goes to the
  // remittee, the own IBAN to the payer.
  KvCDAccountRelationship* noIban =
      relation(QString(), QStringLiteral("6820101"), QStringLiteral("Postbank"));
  KvCDEntry* outgoing = entry("-40");
  outgoing->setTransfer_account_relation(noIban);
  // With no contact set, this text supplies the remittee's name in field 12.
  outgoing->setTransfer_text(QStringLiteral("Hausverwaltung"));
  EXPECT_EQ(fill(all, {outgoing}),
            QStringList({"", "", "6820101", "10010010", "Hausverwaltung", "DE89370400440532013000",
                         "COBADEFFXXX", "0532013000", "", "Erika Mustermann", "Postbank",
                         "Commerzbank", "EUR", ""}));

  // A transfer between two own accounts: the partner account fills the partner side.
  KvCDAccount* savings =
      account(QStringLiteral("DE12500105170648489890"), QStringLiteral("INGDDEFFXXX"),
              QStringLiteral("648489890"), QStringLiteral("50010517"),
              QStringLiteral("Erika M. Sparen"), QStringLiteral("ING"));
  KvCDEntry* out = entry("-100");
  // The counterpart is booked on the savings account, and the controller reaches that account from
  // the first entry through this one.
  KvCDEntry* in = entry("100", QDate(2014, 3, 3), savings);
  out->setTransfer_entry(in);
  // The partner's name is the holder of the savings account, and its bank code does appear in
  // field 11, unlike the own one.
  EXPECT_EQ(fill(all, {out}),
            QStringList({"DE12500105170648489890", "INGDDEFFXXX", "648489890", "50010517",
                         "Erika M. Sparen", "DE89370400440532013000", "COBADEFFXXX", "0532013000",
                         "", "Erika Mustermann", "ING", "Commerzbank", "EUR", ""}));
}

TEST_F(TransferFillingTest, PrefixIsCutAndOnlyExistingTransactionsFill) {
  KvCDEntry* e = entry("-5");
  e->setTitle(QStringLiteral("first"));
  auto* split = KvCDSplitEntry::insertNewObjectInContext(context.get());
  split->setTitle(QStringLiteral("split"));
  // The split belongs to a transaction with a title and an account, yet neither its own title nor
  // the parent's values may reach the fields.
  split->setEntry(e);
  // The prefix "de" is removed from "DE89…" whatever its case; the index-2 title stays empty
  // with one transaction; a split fills nothing at all.
  const QList<Element> elements = {{24, 0, 0, QStringLiteral("de")}, {100, 0, 0}, {100, 0, 2}};
  EXPECT_EQ(fill(elements, {e}), QStringList({"89370400440532013000", "first", ""}));
  EXPECT_EQ(fill(elements, {split}), QStringList({"", "", ""}));
  EXPECT_EQ(fill(elements, {}), QStringList({"", "", ""}));
  // Two transactions: the third field takes the second's title... when there is one at index 2.
  KvCDEntry* second = entry("-6");
  second->setTitle(QStringLiteral("second"));
  KvCDEntry* third = entry("-7");
  third->setTitle(QStringLiteral("third"));
  // No element uses index 1, so the text "second" appears nowhere; the index picks a transaction
  // by its place in the list.
  EXPECT_EQ(fill(elements, {e, second, third}),
            QStringList({"89370400440532013000", "first", "third"}));
}

TEST_F(TransferFillingTest, DeletedTransactionFillsNothingMore) {
  KvCDEntry* e = entry("-5");
  e->setTitle(QStringLiteral("before"));
  EXPECT_EQ(fill({{100}}, {e}), QStringList({"before"}));
  // The controller still has this entry in its list when the object is deleted, so the update must
  // notice that it is gone.
  context->deleteObject(e);
  ctrl->textFieldsArray()[0]->setStringValue(QStringLiteral("typed"));
  ctrl->updateDataFromEntry();
  EXPECT_EQ(ctrl->textFieldsArray()[0]->stringValue(), QStringLiteral("typed"));
  // The list keeps its length and holds null in the place of the deleted entry, so the positions
  // that elements refer to do not shift.
  EXPECT_EQ(ctrl->dataEntries(), QList<KvCDBasisEntry*>({nullptr}));
}

// The field puts the words between dashes and adds the cents as hundredths, but only when there
// are any: 5 gives no fraction, while 0.07 gives the word for zero and 07/100.
TEST_F(TransferFillingTest, SpelledOutAmountsMatchTheIcuSpeller) {
  for (const char* locale : {"de_DE", "en_US"}) {
    const QStringList words = oracleSpellings(QString::fromLatin1(locale), {1234, 5, 0, 21});
    // The spellings are used by index below, so a failed script must end the test here.
    ASSERT_EQ(words.size(), 4);
    // The controller's field takes its language from the default locale, whereas
    // spelledOutAmount() is given one.
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    EXPECT_EQ(fill({{1012}}, {entry("-1234.56")}).value(0),
              QStringLiteral("--- %1 56/100 ---").arg(words[0]))
        << locale;
    EXPECT_EQ(fill({{1012}}, {entry("5")}).value(0), QStringLiteral("--- %1 ---").arg(words[1]));
    EXPECT_EQ(fill({{1012}}, {entry("0.07")}).value(0),
              QStringLiteral("--- %1 07/100 ---").arg(words[2]));
    // 21.004 rounds to 21.00, so no hundredths are added, and the function itself returns the bare
    // words without dashes.
    EXPECT_EQ(KvTransferTemplatePrintingCtrl::spelledOutAmount(
                  kvtest::dec("21.004"), QLocale(QString::fromLatin1(locale))),
              words[3]);
  }
  // The default locale applies to the whole process, so it is put back for the tests that run
  // later.
  QLocale::setDefault(QLocale::c());
}
