// The header lists of every sort mode, direction and filter over a seeded fixture of 2,000
// entries, against an independent computation in python3 (list_oracle.py).
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryFile>

#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "Localization.h"
#include "TransactionListTestSupport.h"

using ledgertest::dec;
using txlisttest::ListFixture;

namespace {

// KV_TEST_DATA_DIR has to expand to a string literal, because the path is put together by literal
// concatenation at compile time.
const char* const kOracleScript = KV_TEST_DATA_DIR "/list_oracle.py";

// Runs the script to its end and returns its standard output. A failed run records a non-fatal
// failure and returns an empty array, since a function with a return value cannot use the ASSERT
// macros. An empty array parses to an empty JSON object, and the test stops on that: at the check
// for 2000 entries after "generate", at the isEmpty check after "expect".
QByteArray runListOracle(const QStringList& arguments) {
  QProcess oracle;
  oracle.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QString::fromUtf8(kOracleScript)} + arguments);
  // The exit code means something only after the process has ended, so the wait comes first. It
  // gives up after 300000 ms, which is five minutes.
  if (!oracle.waitForFinished(300000) || oracle.exitCode() != 0) {
    ADD_FAILURE() << "oracle failed: " << oracle.readAllStandardError().toStdString();
    return {};
  }
  return oracle.readAllStandardOutput();
}

// Keeps a null string apart from an empty one: null becomes JSON null, an empty string stays "". A
// plain conversion to QJsonValue would lose the difference.
QJsonValue oracleText(const QString& text) {
  return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Carries the data between the store and the script. insertFixture writes the generated entries
// through the transaction manager, dump reads the stored result back as the script's input, and
// lines turns the list's headers into text that can be compared with the script's answer. Entries
// are named by their import_data_identifier throughout, so both sides speak of the same numbers.
class ListOracle : public ListFixture {
 protected:
  // Inserts the fixture; the entries keep their index in `import_data_identifier`.
  void insertFixture(const QJsonObject& fixture) {
    const QJsonArray accountsIn = fixture["accounts"].toArray();
    // The order matters: account 0 of the fixture is giro and account 1 is savings, and dump
    // writes the same positions back with indexOf.
    shown = {giro, savings};
    for (int i = 0; i < 2; ++i) {
      shown[i]->setIban(accountsIn[i].toObject()["iban"].toString());
      shown[i]->setBank_name(accountsIn[i].toObject()["bank_name"].toString());
    }
    QList<KvCDContact*> contacts;
    for (const QJsonValue& c : fixture["contacts"].toArray()) {
      auto* contact = context()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
      contact->setIs_person(false);
      // A contact without a company keeps the name unset instead of getting an empty string.
      if (!c.toObject()["company"].isNull())
        contact->setCompany_name(c.toObject()["company"].toString());
      contacts << contact;
    }
    QList<KvCDCategory*> categories;
    for (const QJsonValue& name : fixture["categories"].toArray()) {
      auto* category = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
      category->setName(name.toString());
      categories << category;
    }
    QList<KvCDEntry*> entries;
    tm->beginBatchImport();
    for (const QJsonValue& value : fixture["entries"].toArray()) {
      const QJsonObject e = value.toObject();
      const QDate date = QDate::fromString(e["day"].toString(), Qt::ISODate);
      // The date handed over is noon UTC, which falls on the same calendar day in zones from
      // UTC-12 to just short of UTC+12.
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          QDateTime(date, QTime(12, 0), Qt::UTC), kvp::Decimal::fromString(e["amount"].toString()),
          shown[e["account"].toInt()]);
      ASSERT_NE(entry, nullptr);
      entry->setImport_data_identifier(QString::number(e["id"].toInt()));
      // A null text skips its setter, so the property keeps its initial value, while an empty
      // string is set as such. qstrcmp returns 0 for equal strings, hence the negation.
      for (const char* key : {"title", "comment", "tags", "check_number", "transfer_text"}) {
        const QJsonValue text = e[QLatin1String(key)];
        if (text.isNull()) continue;
        const QString s = text.toString();
        if (!qstrcmp(key, "title")) entry->setTitle(s);
        if (!qstrcmp(key, "comment")) entry->setComment(s);
        if (!qstrcmp(key, "tags")) entry->setTags(s);
        if (!qstrcmp(key, "check_number")) entry->setCheck_number(s);
        if (!qstrcmp(key, "transfer_text")) entry->setTransfer_text(s);
      }
      entry->setFlag(e["flag"].toInt());
      entry->setReconcile_state(e["reconcile"].toInt());
      // Category and contact are positions in the lists filled above, so those lists must keep the
      // fixture's order.
      if (!e["category"].isNull()) entry->setCategory(categories[e["category"].toInt()]);
      if (!e["contact"].isNull()) entry->setTransfer_contact(contacts[e["contact"].toInt()]);
      // The partner is a position in the entries inserted so far. The current entry is appended at
      // the end of the pass, so entry 5 can name partners 0 to 4; a transfer therefore hangs on
      // its later entry.
      if (!e["partner"].isNull()) {
        ASSERT_TRUE(tm->transferEntryToExistingEntryB(entries[e["partner"].toInt()], entry));
      }
      entries << entry;
    }
    tm->endBatchImport();
    save();
  }

  // What the store holds, for the oracle.
  QJsonObject dump() {
    // The script gets the stored state and not its own fixture back, because the store adds what
    // the list works with: account titles, display names, transfer partners and the order within a
    // day.
    QJsonObject out;
    QJsonArray accountsOut;
    for (KvCDAccount* a : shown)
      accountsOut << QJsonObject{{"title", a->title()},
                                 {"title_for_gui", a->title_for_gui()},
                                 {"bank_id", oracleText(a->bank_id())},
                                 {"bank_name", oracleText(a->bank_name())},
                                 {"bic", oracleText(a->bic())},
                                 {"account_id", oracleText(a->account_id())},
                                 {"iban", oracleText(a->iban())}};
    out["accounts"] = accountsOut;
    QList<KvCDEntry*> entries = all<KvCDEntry>(QStringLiteral("Entry"));
    // Sorting by object ID fixes the order of the dump, and with it the numbering of contacts and
    // categories below.
    std::sort(entries.begin(), entries.end(),
              [](KvCDEntry* a, KvCDEntry* b) { return a->objectID() < b->objectID(); });
    // Numbers contacts and categories by first appearance: the first contact met gets 0, the next
    // new one 1, a repeated one keeps its number. Two contacts with the same name thus stay
    // distinct for the script.
    QHash<const void*, int> contactKeys, categoryKeys;
    QJsonArray entriesOut;
    for (KvCDEntry* e : entries) {
      KvCDBasisEntry* partner = e->transfer_entry();
      KvCDContact* contact = e->transfer_contact();
      KvCDCategory* category = e->category();
      if (contact && !contactKeys.contains(contact))
        contactKeys.insert(contact, contactKeys.size());
      if (category && !categoryKeys.contains(category))
        categoryKeys.insert(category, categoryKeys.size());
      const kvp::Decimal amount = e->amount();
      // Positions come from indexOf, so -1 means that the account or entry is not in the list
      // searched. JSON null stands for something absent, which keeps a missing partner, contact or
      // category apart from number 0.
      entriesOut << QJsonObject{
          {"id", e->import_data_identifier().toInt()},
          {"account", int(shown.indexOf(e->account()))},
          {"day", e->date().date().toString(Qt::ISODate)},
          {"ts", double(e->date().toSecsSinceEpoch())},
          {"pos", int(e->day_balance()->entries().indexOf(e))},
          {"title", oracleText(e->title())},
          {"comment", oracleText(e->comment())},
          {"tags", oracleText(e->tags())},
          {"check_number", oracleText(e->check_number())},
          {"transfer_text", oracleText(e->transfer_text())},
          {"has_partner", partner != nullptr},
          {"partner_account", partner && partner->account()
                                  ? QJsonValue(int(shown.indexOf(partner->account())))
                                  : QJsonValue(QJsonValue::Null)},
          {"has_contact", contact != nullptr},
          {"contact", contact
                          ? QJsonValue(contact->representation_name_no_nickname_with_other_name())
                          : QJsonValue(QJsonValue::Null)},
          {"contact_key",
           contact ? QJsonValue(contactKeys.value(contact)) : QJsonValue(QJsonValue::Null)},
          {"category",
           category ? QJsonValue(category->name_for_gui()) : QJsonValue(QJsonValue::Null)},
          {"category_key",
           category ? QJsonValue(categoryKeys.value(category)) : QJsonValue(QJsonValue::Null)},
          {"amount", amount.isNaN() ? QJsonValue(QJsonValue::Null) : QJsonValue(amount.toString())},
          {"flag", int(e->flag())},
          {"reconcile", int(e->reconcile_state())}};
    }
    out["entries"] = entriesOut;
    // Days follow the order of the shown accounts, and their entries keep the order of the day
    // balance itself.
    QJsonArray days;
    for (KvCDAccount* a : shown)
      for (KvCDDayBalance* d : a->day_balances()) {
        QJsonArray ids;
        for (KvCDEntry* e : d->entries()) ids << e->import_data_identifier().toInt();
        days << QJsonObject{{"account", int(shown.indexOf(a))},
                            {"day", d->date().date().toString(Qt::ISODate)},
                            {"ts", double(d->date().toSecsSinceEpoch())},
                            {"entries", ids}};
      }
    out["day_balances"] = days;
    // Has to name the same locale that the test sets as the default, or the two sides would sort
    // and format differently.
    out["locale"] = QStringLiteral("de_DE");
    // The localized texts travel with the data, so the script needs no copy of the translations.
    QJsonObject texts;
    for (const char* key : {"_FLAG_NEW",
                            "_FLAG_RED",
                            "_FLAG_GREEN",
                            "_FLAG_BLUE",
                            "_FLAG_ORANGE",
                            "_FLAG_YELLOW",
                            "_FLAG_PURPLE",
                            "_FLAG_CYAN",
                            "_FLAG_MAGENTA",
                            "_FLAG_SILVER",
                            "_FLAG_NONE",
                            "_NO_CATEGORY",
                            "_AMOUNT",
                            "_CHECK_NUMBER",
                            "_TRANSACTION_WITHOUT_CONTACT",
                            "_NO_TITLE",
                            "_SPACE_CHARACTER_NAME",
                            "_RECONCILE_STATE_RESOLVED",
                            "_RECONCILE_STATE_PENDING",
                            "_RECONCILE_STATE_UNRESOLVED"})
      texts[QLatin1String(key)] = kvp::Localization::localizedString(
          QString::fromLatin1(key), QStringLiteral("KvCoreLocalizable"));
    out["texts"] = texts;
    return out;
  }

  // The order is part of the result: "4,7" and "7,4" count as different.
  static QString ids(const QList<KvCDEntry*>& entries) {
    QStringList list;
    for (const KvCDEntry* e : entries) list << e->import_data_identifier();
    return list.join(',');
  }

  // Writes one line per header, in list order. "D" is a day balance held directly, "R" a group
  // that represents a day balance, and "H" any other group with its title and additional
  // information. For "R" the entries come from the group and not from the day, so entries the
  // group leaves out are missing from the line.
  QStringList lines(KvTransactionListCtrl& list) {
    QStringList out;
    for (const auto& header : list.headerObjects()) {
      if (const auto* day = std::get_if<KvCDDayBalance*>(&header)) {
        // All texts go into a single arg call, which replaces the markers in one pass; with
        // chained calls a title containing "%2" would be filled in as well.
        out << QStringLiteral("D|%1|%2|%3")
                   .arg((*day)->account()->title(), (*day)->date().date().toString(Qt::ISODate),
                        ids((*day)->entries()));
        continue;
      }
      const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header);
      // The cast is unchecked, so it relies on a represented object being a day balance whenever
      // there is one.
      if (auto* day = static_cast<KvCDDayBalance*>(group->representetObject()))
        out << QStringLiteral("R|%1|%2|%3")
                   .arg(day->account()->title(), day->date().date().toString(Qt::ISODate),
                        ids(group->entries()));
      else
        out << QStringLiteral("H|%1|%2|%3")
                   .arg(group->title(), group->additionalInformation(), ids(group->entries()));
    }
    return out;
  }

  QList<KvCDAccount*> shown;
};

}  // namespace

// Generates the fixture, stores it, lets the script compute the expected headers from the dump,
// and then puts one list model through all the cases.
TEST_F(ListOracle, HeadersOfEveryModeDirectionAndFilterAgreeWithThePythonOracle) {
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  const QJsonObject fixture =
      QJsonDocument::fromJson(
          runListOracle({QStringLiteral("generate"), QStringLiteral("58"), QStringLiteral("2000")}))
          .object();
  ASSERT_EQ(fixture["entries"].toArray().size(), 2000);
  insertFixture(fixture);
  // An ASSERT inside insertFixture leaves only that function, so the test has to stop itself here.
  if (HasFatalFailure()) return;
  QTemporaryFile dumpFile;
  ASSERT_TRUE(dumpFile.open());
  dumpFile.write(QJsonDocument(dump()).toJson(QJsonDocument::Compact));
  // The script opens the file by name in another process, so buffered data must be written out
  // first. The file object stays alive through the run because its destructor removes the file.
  dumpFile.flush();
  const QJsonObject expected =
      QJsonDocument::fromJson(runListOracle({QStringLiteral("expect"), dumpFile.fileName()}))
          .object();
  ASSERT_FALSE(expected.isEmpty());

  // One model serves all cases, so each pass sets sort mode, search and period anew, including the
  // empty ones; otherwise a filter would carry over into the next case.
  KvTransactionListCtrl& list = makeModel(shown);
  int disagreements = 0;
  int nonEmpty = 0;
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    // A key reads mode/direction/filter. "2/1/s:abc+period" gives mode 2, ascending, the search
    // "abc" and the March period. The parts from the third on are joined again so that a slash
    // inside the filter survives. The search text ends at the first plus sign, so it cannot
    // contain one.
    const QStringList parts = it.key().split('/');
    const QString filter = parts.mid(2).join('/');
    list.setSortModeAscending(parts[0].toInt(), parts[1] == QLatin1String("1"));
    QString search;
    if (filter.startsWith(QLatin1String("s:"))) search = filter.mid(2).section('+', 0, 0);
    list.setSearchString(search);
    if (filter.endsWith(QLatin1String("period")))
      list.timePeriodChangedToMinDateMaxDate(ledgertest::day(2026, 3, 5),
                                             ledgertest::day(2026, 3, 20));
    else
      list.timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    QStringList want;
    for (const QJsonValue& line : it.value().toArray()) want << line.toString();
    const QStringList got = lines(list);
    if (!want.isEmpty()) ++nonEmpty;
    if (got != want) {
      ++disagreements;
      // Disagreements are all counted, but only the first three are printed in detail.
      if (disagreements <= 3) {
        // Finds the first differing header. If one list is a prefix of the other, this is the
        // shorter length, where value() returns an empty string instead of reading out of range.
        qsizetype at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        ADD_FAILURE() << it.key().toStdString() << ": " << got.size() << " headers, oracle "
                      << want.size() << "; first difference at " << at << "\n  got  "
                      << got.value(at).left(300).toStdString() << "\n  want "
                      << want.value(at).left(300).toStdString();
      }
    }
  }
  EXPECT_EQ(disagreements, 0) << "of " << expected.size() << " cases";
  // Two empty lists agree trivially, so more than three quarters of the cases must expect at least
  // one header; with 100 cases that means 76 or more.
  EXPECT_GT(nonEmpty, expected.size() * 3 / 4) << "the cases should list something";
}
