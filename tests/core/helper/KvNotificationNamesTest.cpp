// A notification name is spelled once, beside the class that posts or owns it; everyone else
// names it through that class's constant, so a renamed or mistyped name cannot silently leave an
// observer deaf.

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace {

struct OwnedName {
  const char* name;
  const char* owner;  // a file whose name starts with this may spell the name
};

// Every notification name of the tree and the class beside which it is spelled.
constexpr OwnedName kOwnedNames[] = {
    {"KvThemeChangedNotification", "KvColor"},
    {"ColorsChanged", "KvColor"},
    {"FirstWeekdayChangedNotification", "KvHelper"},
    {"KvAmountStringShouldRedrawNotification", "KvCCurrencyManager"},
    {"KvAppSettingsCurrencyIllustrationTypeChangedNotification", "KvCCurrencyManager"},
    {"KvAppSettingsCurrencyPositionInStringsChangedNotification", "KvCCurrencyManager"},
    {"KvCMocUndoManagerWillUndoNotification", "KvCMocUndoManager"},
    {"KvCMocUndoManagerWillRedoNotification", "KvCMocUndoManager"},
    {"KvCMocUndoManagerDidUndoNotification", "KvCMocUndoManager"},
    {"KvCMocUndoManagerDidRedoNotification", "KvCMocUndoManager"},
    {"KvCMocUndoManagerDidUpdateGui", "KvCMocUndoManager"},
    {"KvDayDidChangeNotification", "KvCMainAppManager"},
    {"iCloudMetadataUpdatedNotification", "KvCOpenDatabaseManager"},
    {"OnlineImportForAccountStart", "KvCAccountsManager"},
    {"OnlineImportForAccountFinished", "KvCAccountsManager"},
    {"KvHBCINewContextKeyRegisteredNotification", "KavaroHBCIController"},
    {"KvHBCIContextKeyUnregisteredNotification", "KavaroHBCIController"},
    {"UPDAndBPDUpdated", "KvHBCICommunicationController"},
    {"KvOFXNewContextKeyRegisteredNotification", "KavaroOFXController"},
    {"KvOFXContextKeyUnregisteredNotification", "KavaroOFXController"},
    {"KvSmartCardStatusChangedNotification", "KvSmartCardController"},
    {"KvpUserDefaultsDidChangeNotification", "UserDefaults"},
    {"KvPopUpButtonMouseDownNotification", "KvPopUpButton"},
    {"KvTextFieldDidResignFirstResponderNotification", "KvTextField"},
    {"KvAppSettingsStocksOrganizerDisplayModeChangedNotification", "KvStockOrganizerLayer"},
    {"OrganizerShownElementsChanged", "KvOrganizerGuiCtrlInterface"},
    {"OrganizerRowHeightChanged", "KvOrganizerGuiCtrl"},
    {"selectedElementsChanged", "KvOrganizerGuiCtrlInterface"},
};

// Still spelled in more than one file of the transaction list; each is to get its constant
// beside the list's classes. Listed so that no further name joins them unnoticed.
const QSet<QString> kNotYetOwned = {
    QStringLiteral("ReconcilingAvailabilityChanged"),
    QStringLiteral("TransactionListCellDisplayChanged"),
};

// The line without its `//` comment; a `//` inside a string literal stays.
QString withoutComment(const QString& line) {
  bool inString = false;
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    const QChar c = line.at(i);
    if (inString && c == QLatin1Char('\\')) {
      ++i;
    } else if (!inString && c == QLatin1Char('\'')) {
      // A character literal ('"', '\'', '/'): skip it whole.
      i += line.mid(i + 1, 1) == QLatin1String("\\") ? 3 : 2;
    } else if (c == QLatin1Char('"')) {
      inString = !inString;
    } else if (!inString && c == QLatin1Char('/') && line.at(i + 1) == QLatin1Char('/')) {
      return line.left(i);
    }
  }
  return line;
}

struct SourceFile {
  QString path;
  QString name;
  QString code;  // the text without `//` comments
};

QList<SourceFile> readSourceFiles() {
  QList<SourceFile> files;
  QDirIterator it(QStringLiteral("src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      ADD_FAILURE() << "cannot read " << path.toStdString();
      continue;
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) line = withoutComment(line);
    files.append({path, QFileInfo(path).fileName(), lines.join(QLatin1Char('\n'))});
  }
  return files;
}

// Read once for both tests.
const QList<SourceFile>& sourceFiles() {
  static const QList<SourceFile> files = readSourceFiles();
  return files;
}

TEST(KvNotificationNamesTest, EveryNameIsSpelledOnlyBesideItsOwner) {
  const QList<SourceFile> files = sourceFiles();
  ASSERT_GT(files.size(), 500) << "run from the source root";
  for (const OwnedName& owned : kOwnedNames) {
    const QString quoted = QLatin1Char('"') + QLatin1String(owned.name) + QLatin1Char('"');
    int spelled = 0;
    for (const SourceFile& file : files) {
      if (!file.code.contains(quoted)) continue;
      ++spelled;
      EXPECT_TRUE(file.name.startsWith(QLatin1String(owned.owner)))
          << owned.name << " spelled in " << file.path.toStdString() << ", owned by "
          << owned.owner;
    }
    EXPECT_GT(spelled, 0) << owned.name << " is spelled nowhere: drop it from the table";
  }
}

// A name written straight into an observer or a post must be one of the table's (in its owner's
// file): a new notification gets its owner's constant, not a literal.
TEST(KvNotificationNamesTest, ObserversAndPostsNameOnlyOwnedNames) {
  QHash<QString, QString> owners;
  for (const OwnedName& owned : kOwnedNames)
    owners.insert(QLatin1String(owned.name), QLatin1String(owned.owner));
  static const QRegularExpression literal(QStringLiteral(
      "\\b(?:addObserver|post)\\(\\s*(?:QStringLiteral|QString|QLatin1String)\\(\"([^\"]+)\"\\)"));
  int seen = 0;
  for (const SourceFile& file : sourceFiles()) {
    for (auto match = literal.globalMatch(file.code); match.hasNext();) {
      const QString name = match.next().captured(1);
      ++seen;
      if (kNotYetOwned.contains(name)) continue;
      ASSERT_TRUE(owners.contains(name))
          << name.toStdString() << " in " << file.path.toStdString() << " has no owner";
      EXPECT_TRUE(file.name.startsWith(owners.value(name)))
          << name.toStdString() << " spelled in " << file.path.toStdString();
    }
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
