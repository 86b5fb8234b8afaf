// Every localisation key the program uses has an English text: a key missing from its table is
// shown to the user as the key itself. The keys are gathered from the sources (run from the
// source root) and from the text resources:
// - literal keys passed to `kvp::tr` and `Localization::localizedString(OrEmpty)`, checked in
//   the table the call names;
// - literal keys passed to a text function that only hands its `key` on to one of those (or to
//   another such function) with a fixed table, checked in that table;
// - every other literal shaped like a key ("_SOME_KEY"; in the window code also "SOME_KEY", the
//   shape of the tool-tip keys), checked in all English tables, unless it is joined with `+` to a
//   text computed at run time (a key built from parts) or names an environment variable.
#include <gtest/gtest.h>

#include <algorithm>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "../core/helper/SourceScan.h"
#include "Bundle.h"
#include "Localization.h"

namespace {

using sourcescan::SourceFile;

const QString kDefaultTable = QStringLiteral("KvCoreLocalizable");

struct Use {
  QString key;
  QString table;  // empty: any table
  QString where;  // "path:line"
};

QString lineOf(const SourceFile& file, qsizetype offset) {
  return file.path + QLatin1Char(':') + QString::number(file.code.left(offset).count('\n') + 1);
}

// The English tables, by name, as the program reads them.
QStringList englishTables() {
  QStringList tables;
  const QDir dir(kvp::Bundle::resourcesFolder() + QStringLiteral("/localization/en"));
  for (const QString& name : dir.entryList({QStringLiteral("*.strings")}, QDir::Files))
    tables << name.chopped(8);
  return tables;
}

bool hasEnglishText(const QString& key, const QString& table) {
  static const QString missing = QStringLiteral("\x01missing");
  return kvp::Localization::localizedString(key, table, missing) != missing;
}

// A literal key argument as the sources write it: "KEY", QStringLiteral("KEY") or
// QString::fromLatin1/fromUtf8("KEY"), or a choice `condition ? "KEY1" : "KEY2"`; a following
// literal table argument is captured too. Captures: 2 the first key of a choice, 3 or 4 the key,
// 5 or 6 the table.
const QString kKeyArgument = QStringLiteral(
    R"re(\s*(?:[^"();,]*(?:\([^"()]*\)[^"();,]*)*\?\s*"([A-Za-z0-9_.]+)"\s*:\s*)?)re"
    R"re((?:(?:QStringLiteral|QLatin1String|QString::from(?:Latin1|Utf8))\(\s*"([A-Za-z0-9_.]+)"\s*\))re"
    R"re(|"([A-Za-z0-9_.]+)"))re"
    R"re((?:\s*,\s*(?:(?:QStringLiteral|QLatin1String)\(\s*"(\w+)"\s*\)|"(\w+)"))?)re");

// The localisation calls and the text functions that wrap them, by the name they are called
// with in each file: name → table ("" when the call itself names the table).
struct Wrappers {
  QMap<QString, QString> global;                    // "Class::name" and kvp::tr
  QMap<QString, QMap<QString, QString>> byFile;     // file path → local name → table
  QMap<QString, QMap<QString, QString>> aliasesOf;  // file path → alias → class
};

Wrappers findWrappers(const QList<SourceFile>& files) {
  Wrappers wrappers;
  const QString requiredTable;  // the call must name its table
  wrappers.global.insert(QStringLiteral("kvp::tr"), kDefaultTable);
  wrappers.global.insert(QStringLiteral("kvp::Localization::localizedString"), requiredTable);
  wrappers.global.insert(QStringLiteral("kvp::Localization::localizedStringOrEmpty"),
                         requiredTable);
  wrappers.global.insert(QStringLiteral("Localization::localizedString"), requiredTable);
  wrappers.global.insert(QStringLiteral("Localization::localizedStringOrEmpty"), requiredTable);
  // QString name(const char* key) { return call(key[, "Table"]); } and the same with
  // `const QString& key` and the key turned into a QString on the way.
  static const QRegularExpression definition(QStringLiteral(
      R"re(QString\s+((?:\w+::)?\w+)\s*\(\s*const\s+(?:char\s*\*|QString\s*&)\s*key\s*\)\s*)re"
      R"re((?:const\s*)?\{\s*return\s+([\w:]+)\s*\(\s*)re"
      R"re((?:QString::from(?:Latin1|Utf8)\(key\)|QLatin1String\(key\)|key)\s*)re"
      R"re((?:,\s*(?:QStringLiteral\()?"(\w+)"\)?\s*)?\)\s*;\s*\})re"));
  static const QRegularExpression alias(QStringLiteral(R"re(using\s+(\w+)\s*=\s*(\w+)\s*;)re"));
  for (const SourceFile& file : files)
    for (auto it = alias.globalMatch(file.code); it.hasNext();) {
      const auto match = it.next();
      wrappers.aliasesOf[file.path].insert(match.captured(1), match.captured(2));
    }
  // Wrappers of wrappers: repeat until nothing new is found.
  for (bool found = true; found;) {
    found = false;
    for (const SourceFile& file : files) {
      for (auto it = definition.globalMatch(file.code); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        const QString callee = match.captured(2);
        const QString given = match.captured(3);
        const auto local = wrappers.byFile.value(file.path);
        const bool known = local.contains(callee) || wrappers.global.contains(callee);
        if (!known) continue;
        const QString inherited =
            local.contains(callee) ? local.value(callee) : wrappers.global.value(callee);
        const QString table = given.isEmpty() ? inherited : given;
        if (table.isEmpty()) continue;  // the wrapper passes a table it was given
        auto& target =
            name.contains(QStringLiteral("::")) ? wrappers.global : wrappers.byFile[file.path];
        if (target.contains(name)) continue;
        target.insert(name, table);
        // Inside its own class's files a member is called without the class name.
        if (name.contains(QStringLiteral("::")))
          wrappers.byFile[file.path].insert(name.section(QStringLiteral("::"), -1), table);
        found = true;
      }
    }
  }
  return wrappers;
}

QList<Use> gatherUses() {
  const QList<SourceFile>& files = sourcescan::sourceFiles();
  const Wrappers wrappers = findWrappers(files);
  QList<Use> uses;
  static const QRegularExpression call(QStringLiteral(R"re(([A-Za-z_][\w:]*)\s*\()re") +
                                       kKeyArgument);
  static const QRegularExpression keyShaped(QStringLiteral(R"re("(_[A-Z][A-Z0-9_]*)")re"));
  static const QRegularExpression tipShaped(
      QStringLiteral(R"re("([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)")re"));
  static const QRegularExpression environment(
      QStringLiteral(R"re((?:qgetenv|qputenv|Environment\w*)\($)re"));
  static const QRegularExpression joinedBefore(
      QStringLiteral(R"re(\+\s*(?:QStringLiteral\(|QLatin1String\()?$)re"));
  static const QRegularExpression joinedAfter(QStringLiteral(R"re(^\)?\s*\+)re"));
  for (const SourceFile& file : files) {
    QSet<qsizetype> checkedAt;
    for (auto it = call.globalMatch(file.code); it.hasNext();) {
      const auto match = it.next();
      QString name = match.captured(1);
      const QString cls = name.section(QStringLiteral("::"), 0, -2);
      if (wrappers.aliasesOf.value(file.path).contains(cls))
        name = wrappers.aliasesOf.value(file.path).value(cls) + QStringLiteral("::") +
               name.section(QStringLiteral("::"), -1);
      const auto local = wrappers.byFile.value(file.path);
      if (!local.contains(name) && !wrappers.global.contains(name)) continue;
      QString table = local.contains(name) ? local.value(name) : wrappers.global.value(name);
      // Only the localisation calls themselves take a table; a text function's second
      // argument is something else.
      const bool takesTable =
          name == QLatin1String("kvp::tr") || name.contains(QLatin1String("Localization::"));
      const QString given = match.captured(5) + match.captured(6);
      if (takesTable && !given.isEmpty()) table = given;
      if (table.isEmpty()) continue;  // the table is not a literal: the catch-all below checks
      for (int key : {2, 3, 4}) {
        if (match.captured(key).isEmpty()) continue;
        uses.append({match.captured(key), table, lineOf(file, match.capturedStart(key))});
        checkedAt.insert(match.capturedStart(key) - 1);
      }
    }
    // Outside the window code, SOME_NAME literals are mostly not keys (SQL columns, card
    // reader features).
    const bool windowCode = file.path.startsWith(QLatin1String("src/gui/")) ||
                            file.path.startsWith(QLatin1String("src/app/"));
    for (const QRegularExpression* shape : {&keyShaped, &tipShaped}) {
      if (shape == &tipShaped && !windowCode) continue;
      for (auto it = shape->globalMatch(file.code); it.hasNext();) {
        const auto match = it.next();
        if (checkedAt.contains(match.capturedStart(0))) continue;
        checkedAt.insert(match.capturedStart(0));
        const QString before = file.code.mid(qMax<qsizetype>(0, match.capturedStart(0) - 40),
                                             qMin<qsizetype>(40, match.capturedStart(0)));
        const QString after = file.code.mid(match.capturedEnd(0), 20);
        if (joinedBefore.match(before).hasMatch() || joinedAfter.match(after).hasMatch() ||
            environment.match(before).hasMatch())
          continue;
        uses.append({match.captured(1), QString(), lineOf(file, match.capturedStart(1))});
      }
    }
  }
  return uses;
}

class LocalizationKeysTest : public testing::Test {
 protected:
  void SetUp() override { kvp::Localization::reset(); }
  void TearDown() override { kvp::Localization::reset(); }
};

TEST_F(LocalizationKeysTest, EveryKeyTheSourcesUseHasAnEnglishText) {
  const QStringList tables = englishTables();
  ASSERT_TRUE(tables.contains(kDefaultTable)) << "run from the source root";
  const QList<Use> uses = gatherUses();
  ASSERT_GT(uses.size(), 1000) << "run from the source root";
  QSet<QString> reported;
  for (const Use& use : uses) {
    if (!use.table.isEmpty()) {
      if (!tables.contains(use.table)) {
        ADD_FAILURE() << use.where.toStdString() << ": table " << use.table.toStdString()
                      << " (for key " << use.key.toStdString()
                      << ") does not exist in resources/localization/en";
      } else if (!hasEnglishText(use.key, use.table)) {
        if (reported.contains(use.key + use.table)) continue;
        reported.insert(use.key + use.table);
        ADD_FAILURE() << use.where.toStdString() << ": key \"" << use.key.toStdString()
                      << "\" has no English text in resources/localization/en/"
                      << use.table.toStdString() << ".strings";
      }
      continue;
    }
    const bool somewhere = std::any_of(tables.cbegin(), tables.cend(), [&](const QString& table) {
      return hasEnglishText(use.key, table);
    });
    if (somewhere || reported.contains(use.key)) continue;
    reported.insert(use.key);
    ADD_FAILURE() << use.where.toStdString() << ": key \"" << use.key.toStdString()
                  << "\" has no English text in any table of resources/localization/en (add it "
                     "to the table its text function reads, usually KvCoreLocalizable.strings)";
  }
}

// The calls the gathering must recognise, so that the test above cannot pass by finding nothing.
TEST_F(LocalizationKeysTest, GatheringFindsKeysThroughCallsAndTextFunctions) {
  QMap<QString, QString> tableOf;
  for (const Use& use : gatherUses()) tableOf.insert(use.key + '@' + use.where, use.table);
  const auto found = [&](const char* key, const char* file, const QString& table) {
    for (auto it = tableOf.cbegin(); it != tableOf.cend(); ++it)
      if (it.key().startsWith(QLatin1String(key) + '@') && it.key().contains(QLatin1String(file)))
        return it.value() == table;
    return false;
  };
  // kvp::tr with its default table, and with a table of its own.
  EXPECT_TRUE(found("_CREATE_NEW_ACCOUNT", "KvOrganizerEditBar.cpp", kDefaultTable));
  // A file-local text function with a fixed table.
  EXPECT_TRUE(found("_PRINT_DAYBALANCE", "KvTransactionListPrintCtrlRows.cpp", kDefaultTable));
  // A class's text function, called through an alias of the class.
  EXPECT_TRUE(found("_TRANSFERPARTNER_TEXTFIELD_TITLE", "KvTransferPartnerChooser.cpp",
                    QStringLiteral("KvAccessibilityLocalizable")));
  // A key handed through a variable: found by its shape, in any table.
  EXPECT_TRUE(found("_CREATE_NEW_BUDGET_FOLDER", "KvOrganizerEditBar.cpp", QString()));
}

// Text resources (themes, models, pages) name no key without an English text either.
TEST_F(LocalizationKeysTest, EveryKeyTheResourcesNameHasAnEnglishText) {
  const QStringList tables = englishTables();
  static const QRegularExpression keyShaped(
      QStringLiteral(R"re((?:"|>)(_[A-Z][A-Z0-9_]+)(?:"|<))re"));
  QDirIterator it(kvp::Bundle::resourcesFolder(),
                  {QStringLiteral("*.json"), QStringLiteral("*.theme"), QStringLiteral("*.html"),
                   QStringLiteral("*.desktop"), QStringLiteral("*.plist")},
                  QDir::Files, QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    ++files;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto match = keyShaped.globalMatch(text); match.hasNext();) {
      const QString key = match.next().captured(1);
      const bool somewhere = std::any_of(tables.cbegin(), tables.cend(),
                                         [&](const QString& t) { return hasEnglishText(key, t); });
      EXPECT_TRUE(somewhere) << path.toStdString() << ": key \"" << key.toStdString()
                             << "\" has no English text in resources/localization/en";
    }
  }
  EXPECT_GT(files, 3);
}

}  // namespace
