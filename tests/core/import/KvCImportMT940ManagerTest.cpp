#include "MT940TestSupport.h"

#include "KvCDDayBalance.h"
#include "KvCImportCSVEntryObject.h"
#include "Localization.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

using namespace mt940test;

namespace {

class KvCImportMT940Manager_ : public MT940Fixture {
 protected:
  QList<KvCDEntry*> sortedEntries() const {
    QList<KvCDEntry*> entries = entriesOf(account);
    std::sort(entries.begin(), entries.end(), [](KvCDEntry* a, KvCDEntry* b) {
      return a->date() != b->date() ? a->date() < b->date() : a->amount() < b->amount();
    });
    return entries;
  }
  static QStringList amounts(const QList<KvCDEntry*>& entries) {
    QStringList result;
    for (const KvCDEntry* e : entries) result << e->amount().toString();
    return result;
  }
};

}  // namespace

// Identical lines of one file are all imported; the same file again creates nothing with the
// duplicate filter and everything without it; an entry typed by hand with the same day and
// amount blocks nothing.
TEST_F(KvCImportMT940Manager_, DuplicatesAreLinesOfEarlierMT940Imports) {
  const QUrl file = writeFile("a.sta", statement({{"150105C10,00NMSCNONREF", "166?20Miete"},
                                                  {"150105C10,00NMSCNONREF", "166?20Miete"},
                                                  {"150106D5,50NMSCNONREF", "166?20Strom"}}));
  KvCDEntry* typed = tm->addNewTransactionWithDateAmountToAccount(
      QDateTime(QDate(2015, 1, 6), QTime(0, 0), Qt::UTC),
      kvp::Decimal::fromString(QStringLiteral("-5.5")), account);
  ASSERT_TRUE(typed);
  ASSERT_TRUE(importMT940(file, mt940Options()));
  EXPECT_EQ(amounts(sortedEntries()), (QStringList{"10", "10", "-5.5", "-5.5"}));
  EXPECT_EQ(ledgerFaults(account), QString());

  ASSERT_TRUE(importMT940(file, mt940Options()));
  EXPECT_EQ(entriesOf(account).size(), 4);
  ASSERT_TRUE(importMT940(file, mt940Options(false)));
  EXPECT_EQ(entriesOf(account).size(), 7);
  EXPECT_EQ(ledgerFaults(account), QString());
  EXPECT_FALSE(tm->isBatchImportActive());

  // Another account's MT940 lines do not count for this one.
  KvCDAccount* other = accounts->addNewAccountToAccountList(nullptr);
  ASSERT_TRUE(importMT940(file, mt940Options(), true, {}, other));
  EXPECT_EQ(entriesOf(other).size(), 3);
  EXPECT_EQ(services->stats.count("import_mt940_file"), 4);
}

// A statement line whose value date cannot be read is left out, and the import's end names it
// with its number and line and counts it; the other lines are imported.
TEST_F(KvCImportMT940Manager_, UnreadLinesAreToldByNumberAndLine) {
  const QUrl file = writeFile("u.sta", statement({{"150105C10,00NMSCNONREF", "166?20Miete"},
                                                  {"151340D3,00NMSCNONREF", "166?20Kaffee"},
                                                  {"150106D5,50NMSCNONREF", "166?20Strom"}}));
  ASSERT_TRUE(importMT940(file, mt940Options()));
  EXPECT_EQ(amounts(sortedEntries()), (QStringList{"10", "-5.5"}));
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->title(), kvp::tr("_IMPORT_RECORDS_NOT_READ_TITLE_ONE"));
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("1 record of the file could not be read and was not imported; the "
                           "others were.\nRecord 2 (line 7): its date or amount cannot be read"));
  // Imported again, the others are there already: the end says so.
  ASSERT_TRUE(importMT940(file, mt940Options()));
  EXPECT_EQ(amounts(sortedEntries()), (QStringList{"10", "-5.5"}));
  ASSERT_EQ(window->errors.size(), 2);
  EXPECT_EQ(window->errors[1]->error_description().toStdString(),
            "1 record of the file could not be read and was not imported; the others were already "
            "in the account and were not imported again.\nRecord 2 (line 7): its date or amount "
            "cannot be read");
}

// A file's SEPA purpose gives the title the statement fetched online gives: the keywords are
// no part of it, in structured as in one-field reading.
TEST_F(KvCImportMT940Manager_, SepaKeywordsStayOutOfTitles) {
  const QUrl file = writeFile(
      "k.sta", statement({{"150105D3,20NMSCNONREF",
                           "106?00KARTENZAHLUNG?20EREF+4711 SV?21WZ+Kaffee Mocca?32Cafe Mocca"}}));
  for (const bool oneField : {false, true}) {
    SCOPED_TRACE(oneField ? "one field" : "structured");
    ASSERT_TRUE(importMT940(file, mt940Options(false), oneField));
    const QList<KvCDEntry*> entries = sortedEntries();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last()->title(), oneField ? QStringLiteral("KARTENZAHLUNG 4711 Kaffee Mocca "
                                                                 "Cafe Mocca")
                                                : QStringLiteral("4711 Kaffee Mocca"));
  }
}

// The import data and the identifier of a created entry; the texts through the mapping; the
// options.
TEST_F(KvCImportMT940Manager_, EntriesCarryTheLineAndItsTexts) {
  const QUrl file =
      writeFile("m.sta", statement({{"1501070107D12,50NMSCNONREF",
                                     "166?00GUT?20miete  januar?21wohnung 3?32Hans M\xfcller"}}));
  ASSERT_TRUE(
      importMT940(file, mt940Options(true, false, true, true), false, [](ScriptedMT940Window& w) {
        EXPECT_EQ(w.keys, (QStringList{"?00", "?20", "?21", "?32"}));
        w.setCode("?20", 2);
        w.setCode("?21", 2);
        w.setCode("?32", 3);
        w.setCode("?00", 4);
      }));
  const QList<KvCDEntry*> entries = entriesOf(account);
  ASSERT_EQ(entries.size(), 1);
  KvCDEntry* e = entries[0];
  EXPECT_EQ(e->title(), QStringLiteral("Miete Januar Wohnung 3"));
  EXPECT_EQ(e->transfer_text(), QString::fromUtf8("Hans Müller"));
  EXPECT_EQ(e->comment(), QStringLiteral("Gut"));
  EXPECT_EQ(e->flag(), 1);  // colour flag 1; not new: the account had no day balance before
  EXPECT_EQ(e->amount(), kvp::Decimal::fromString(QStringLiteral("-12.5")));
  EXPECT_EQ(e->import_data_identifier(), KvCImportCSVEntryObject::importIdentifierForDateAmount(
                                             QDateTime(QDate(2015, 1, 7), QTime(0, 0), Qt::UTC),
                                             kvp::Decimal::fromString(QStringLiteral("-12.50"))));
  const QVariantMap data =
      e->importDataDictionaryForDataSource(QStringLiteral("mt940_file_transaction")).value();
  EXPECT_EQ(data.value("date").toString(), QStringLiteral("20150107"));
  EXPECT_EQ(data.value("amount").value<kvp::Decimal>(),
            kvp::Decimal::fromString(QStringLiteral("-12.5")));
  EXPECT_EQ(data.value("strings").toMap().value("?21").toString(), QStringLiteral("wohnung 3"));

  // The settings went with the account; the next import restores structured reading.
  const QVariantMap stored =
      KvCImportAccountSettings::importSettingsForFileSource(account, QStringLiteral("mt940"))
          .value();
  EXPECT_EQ(stored.value("mappingKeys").toStringList(), (QStringList{"?00", "?20", "?21", "?32"}));
  EXPECT_FALSE(stored.value("read86FieldAsOneField").toBool());
  ScriptedMT940Window& gui = newMT940Window();
  KvCImportMT940Manager* next = newMT940Manager(file, &gui);
  ASSERT_TRUE(next->importMT940File());
  EXPECT_FALSE(next->read86FieldAsOneField());
  EXPECT_EQ(gui.settingsSeen.last().value("mappingNumbers").toList().size(), 4);
}

// One-field reading: the whole text goes where its code says; a new importer starts with the
// title whatever code was stored.
TEST_F(KvCImportMT940Manager_, OneFieldMapping) {
  const QUrl file = writeFile("o.sta", statement({{"150108C1,NMSCNONREF", "Lohn\r\nJanuar"}}));
  ScriptedMT940Window& gui = newMT940Window();
  gui.options = mt940Options();
  KvCImportMT940Manager* manager = newMT940Manager(file, &gui);
  ASSERT_TRUE(manager->importMT940File());
  EXPECT_TRUE(manager->read86FieldAsOneField());
  EXPECT_EQ(manager->currentAllMappingTag(), 2u);
  manager->setCurrentAllMappingTag(3);
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
  const QList<KvCDEntry*> entries = entriesOf(account);
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0]->transfer_text(), QStringLiteral("Lohn Januar"));
  EXPECT_TRUE(entries[0]->title().isEmpty());

  KvCImportMT940Manager* again = newMT940Manager(file, &newMT940Window());
  ASSERT_TRUE(again->importMT940File());
  EXPECT_TRUE(again->read86FieldAsOneField());
  EXPECT_EQ(again->currentAllMappingTag(), 2u);
}

// Switching the reading mode reads the file again; codes of sub-field keys do not survive a
// switch to one-field reading and back: they start again where a statement reads them.
TEST_F(KvCImportMT940Manager_, SwitchingTheReadingMode) {
  const QUrl file = writeFile("s.sta", statement({{"150108C1,NMSCNONREF", "166?20A?21B"}}));
  ScriptedMT940Window& gui = newMT940Window();
  KvCImportMT940Manager* manager = newMT940Manager(file, &gui);
  ASSERT_TRUE(manager->importMT940File());
  EXPECT_EQ(gui.keys, (QStringList{"?20", "?21"}));
  manager->setRead86FieldAsOneField(true);
  EXPECT_EQ(gui.keys, QStringList{"all"});
  manager->setRead86FieldAsOneField(false);
  EXPECT_EQ(gui.keys, (QStringList{"?20", "?21"}));
  gui.setCode("?20", 4);
  manager->setRead86FieldAsOneField(false);  // the same mode changes nothing
  EXPECT_EQ(gui.calls.count("mode"), 2);
  EXPECT_EQ(gui.codes, (QVariantList{4, 2}));
  manager->setRead86FieldAsOneField(true);
  manager->setRead86FieldAsOneField(false);
  EXPECT_EQ(gui.codes, (QVariantList{2, 2}));
  EXPECT_EQ(gui.calls.count("mode"), 4);
}

// Where the account has no stored mapping, a structured :86: field starts split with the
// purpose lines (?20-?29, ?60-?63) to the title and the partner's name (?32, ?33) to the
// transfer text, booking text, BIC, IBAN and trailing code ignored; a stored mapping, split or
// one-field, wins; a field without sub-fields still reads as one text. The purpose is read at
// its SEPA keywords as a statement reads it, so the first purpose sub-field holds all of it.
TEST_F(KvCImportMT940Manager_, StructuredFieldsStartWhereAStatementReadsThem) {
  const QByteArray structured =
      "166?00GUTSCHRIFT?100599?20EREF+123?21SVWZ+Miete Januar Wohnung 3?30DEUTDEFFXXX?31DE8937"
      "0400440532013000?32Hans Mueller?33und Partner?34997?60 Stellplatz 5";
  struct Case {
    const char* name;
    QByteArray field86;
    std::optional<QVariantMap> stored;
    bool split;
    QString title, transfer, comment;
  };
  const QString whole = QStringLiteral(
      "GUTSCHRIFT 0599 123 Miete Januar Wohnung 3 Stellplatz 5 DEUTDEFFXXX "
      "DE89370400440532013000 Hans Mueller und Partner 997");
  const Case cases[] = {
      {"nothing stored", structured, std::nullopt, true, "123 Miete Januar Wohnung 3 Stellplatz 5",
       "Hans Mueller und Partner", ""},
      {"options only", structured, QVariantMap{{"capitalize_strings_mt940_import", false}}, true,
       "123 Miete Januar Wohnung 3 Stellplatz 5", "Hans Mueller und Partner", ""},
      {"stored split mapping", structured,
       QVariantMap{{"mappingKeys", QStringList{"?00", "?20"}},
                   {"mappingNumbers", QVariantList{4, 2}}},
       true, "123 Miete Januar Wohnung 3 Stellplatz 5", "", "GUTSCHRIFT"},
      {"stored one-field mapping", structured,
       QVariantMap{{"mappingKeys", QStringList{"all"}}, {"mappingNumbers", QVariantList{2}}}, false,
       whole, "", ""},
      {"no sub-fields", "Lohn Januar", std::nullopt, false, "Lohn Januar", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvCDAccount* target = accounts->addNewAccountToAccountList(nullptr);
    if (c.stored)
      KvCImportAccountSettings::setImportSettingsForFileSource(target, *c.stored,
                                                               QStringLiteral("mt940"));
    const QUrl file = writeFile(QStringLiteral("%1.sta").arg(c.name),
                                statement({{"150108C1,00NMSCNONREF", c.field86}}));
    ScriptedMT940Window& gui = newMT940Window();
    gui.options = mt940Options();
    KvCImportMT940Manager* manager = newMT940Manager(file, &gui, target);
    ASSERT_TRUE(manager->importMT940File());
    EXPECT_EQ(manager->read86FieldAsOneField(), !c.split);
    manager->acceptImportSettings();
    ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
    const QList<KvCDEntry*> entries = entriesOf(target);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->title(), c.title);
    EXPECT_EQ(entries[0]->transfer_text(), c.transfer);
    EXPECT_EQ(entries[0]->comment(), c.comment);
  }
}

// A generated statement corpus with partners' names in ?32 and purposes in ?20-?22: imported
// into an account without stored settings, every entry carries its partner as transfer text
// and only its purpose as title, as the generator's list says.
TEST_F(KvCImportMT940Manager_, CorpusImportsPartnersAndPurposes) {
  QProcess maker;
  maker.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("tests/hbci/formats/make_mt940_statements.py"),
               dir.filePath(QStringLiteral("corpus.sta")), QStringLiteral("--transactions"),
               QStringLiteral("40"), QStringLiteral("--days"), QStringLiteral("12"),
               QStringLiteral("--end"), QStringLiteral("20260131"), QStringLiteral("--seed"),
               QStringLiteral("1441"), QStringLiteral("--json"),
               dir.filePath(QStringLiteral("corpus.json"))});
  ASSERT_TRUE(maker.waitForFinished(120000));
  ASSERT_EQ(maker.exitCode(), 0) << maker.readAllStandardError().toStdString();
  QFile list(dir.filePath(QStringLiteral("corpus.json")));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  QStringList expected;
  for (const QJsonValue booking :
       QJsonDocument::fromJson(list.readAll()).object().value("bookings").toArray()) {
    const QJsonObject b = booking.toObject();
    QStringList purpose;
    for (const QJsonValue piece : b.value("purpose").toArray()) purpose << piece.toString();
    expected << QStringList{kvp::Decimal::fromString(b.value("amount").toString()).toString(),
                            purpose.join(u' '), b.value("names").toArray().at(0).toString()}
                    .join(u'|');
  }
  ASSERT_GE(expected.size(), 40);
  ScriptedMT940Window& gui = newMT940Window();
  gui.options = mt940Options(false);
  KvCImportMT940Manager* manager =
      newMT940Manager(QUrl::fromLocalFile(dir.filePath(QStringLiteral("corpus.sta"))), &gui);
  ASSERT_TRUE(manager->importMT940File());
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
  QStringList imported;
  for (const KvCDEntry* e : entriesOf(account))
    imported << QStringList{e->amount().toString(), e->title(), e->transfer_text()}.join(u'|');
  expected.sort();
  imported.sort();
  EXPECT_EQ(imported, expected);
}

// Lines are created in batches of at most 13 with progress after each; entries of an account
// with day balances are marked as newly imported.
TEST_F(KvCImportMT940Manager_, BatchesAndProgress) {
  tm->addNewTransactionWithDateAmountToAccount(QDateTime(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC),
                                               kvp::Decimal::fromString(QStringLiteral("1")),
                                               account);
  QList<QPair<QByteArray, QByteArray>> lines;
  for (int i = 0; i < 30; ++i)
    lines.append({QByteArray("1502%1C%2,00NMSCNONREF")
                      .replace("%1", QByteArray::number(10 + i % 18))
                      .replace("%2", QByteArray::number(i + 1)),
                  "166?20Posten"});
  const QUrl file = writeFile("b.sta", statement(lines));
  ScriptedMT940Window& gui = newMT940Window();
  gui.options = mt940Options();
  KvCImportMT940Manager* manager = newMT940Manager(file, &gui);
  ASSERT_TRUE(manager->importMT940File());
  EXPECT_EQ(manager->dataObjects().size(), 30);
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
  EXPECT_EQ(manager->batchSizes(), (QList<qsizetype>{13, 13, 4}));
  ASSERT_EQ(gui.progress.size(), 3);
  const int done[] = {13, 26, 30};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gui.progress[i].value("MaxEntries").toLongLong(), 30);
    EXPECT_EQ(gui.progress[i].value("EntriesImported").toLongLong(), done[i]);
    EXPECT_DOUBLE_EQ(gui.progress[i].value("BarValue").toDouble(), done[i] / 30.0);
  }
  EXPECT_DOUBLE_EQ(manager->progressValue(), 1.0);
  const QList<KvCDEntry*> entries = entriesOf(account);
  ASSERT_EQ(entries.size(), 31);
  int marked = 0;
  for (KvCDEntry* e : entries) marked += e->flag() / 10 > 0 ? 1 : 0;
  EXPECT_EQ(marked, 30);
  EXPECT_EQ(gui.calls, (QStringList{"show", "records", "dismiss", "progress", "done"}));
  EXPECT_EQ(ledgerFaults(account), QString());
}

// A file the parser refuses imports nothing and shows the parser's reason; the sheet opens
// and accepting ends the import normally. A missing file, account or database starts nothing.
TEST_F(KvCImportMT940Manager_, RefusedAndMissingFiles) {
  const QUrl bad = writeFile("bad.sta", statement({{"150108C1,00", "166?20A"}}));
  ScriptedMT940Window& gui = newMT940Window();
  KvCImportMT940Manager* manager = newMT940Manager(bad, &gui);
  ASSERT_TRUE(manager->importMT940File());
  EXPECT_TRUE(manager->dataObjects().isEmpty());
  ASSERT_EQ(window->errors.size(), 1);
  EXPECT_EQ(window->errors[0]->error_description(),
            QStringLiteral("61 Field error reading amount"));
  EXPECT_TRUE(gui.calls.contains("show"));
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
  EXPECT_TRUE(entriesOf(account).isEmpty());

  ScriptedMT940Window& none = newMT940Window();
  KvCImportMT940Manager* missing =
      newMT940Manager(QUrl::fromLocalFile(dir.filePath("missing.sta")), &none);
  ASSERT_TRUE(missing->importMT940File());
  EXPECT_TRUE(missing->dataObjects().isEmpty());
  EXPECT_EQ(window->errors.size(), 2);
  KvCImportMT940Manager noAccount(bad, nullptr, db.get());
  EXPECT_FALSE(noAccount.importMT940File());
  KvCImportMT940Manager noFile(QUrl(), account, db.get());
  EXPECT_FALSE(noFile.importMT940File());
}

// A second import while the first worker runs cancels it: every batch mode begun is ended, and
// the lines come in once.
TEST_F(KvCImportMT940Manager_, ASecondImportCancelsTheRunningWorker) {
  QList<QPair<QByteArray, QByteArray>> lines;
  for (int i = 0; i < 200; ++i)
    lines.append({"1503" + QByteArray::number(10 + i % 18) + "C" + QByteArray::number(i + 1) +
                      ",00NMSCNONREF",
                  ""});
  const QUrl file = writeFile("c.sta", statement(lines));
  ScriptedMT940Window& gui = newMT940Window();
  gui.options = mt940Options();
  KvCImportMT940Manager* manager = newMT940Manager(file, &gui);
  ASSERT_TRUE(manager->importMT940File());
  manager->acceptImportSettings();
  manager->acceptImportSettings();
  manager->acceptImportSettings();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done") && !manager->isImportRunning(); }));
  ASSERT_TRUE(waitFor([&] { return !tm->isBatchImportActive(); }));
  EXPECT_EQ(gui.calls.count("done"), 1);
  EXPECT_EQ(entriesOf(account).size(), 200);
  EXPECT_EQ(ledgerFaults(account), QString());
}

// Started as the open database starts it: the window accepts as soon as it shows, and the
// import runs to its end.
TEST_F(KvCImportMT940Manager_, StartedLikeTheImportQueueStartsIt) {
  const QUrl file = writeFile("q.sta", statement({{"150108C1,00NMSCNONREF", "166?20A"}}));
  ScriptedMT940Window& gui = newMT940Window();
  gui.options = mt940Options();
  gui.acceptOnShow = true;
  KvCImportMT940Manager* importer = newMT940Manager(file, &gui);
  importer->startImport();
  ASSERT_TRUE(waitFor([&] { return gui.calls.contains("done"); }));
  EXPECT_EQ(entriesOf(account).size(), 1);
  EXPECT_FALSE(importer->isImportRunning());
}
