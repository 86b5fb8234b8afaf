// A user-default key or a command name is spelled once, beside the class that owns it; everyone
// else names it through that class's constant, so a renamed or mistyped key cannot silently read
// a default nobody writes, nor a command reach no one.

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "SourceScan.h"

namespace kvkeynames {

using sourcescan::SourceFile;
using sourcescan::sourceFiles;

struct OwnedKey {
  const char* key;
  const char* owner;  // a file whose name starts with this may spell the key
};

// The user-default keys, user-info keys and command names used in more than one file, and the
// class beside which each is spelled.
constexpr OwnedKey kOwnedKeys[] = {
    // User defaults.
    {"ReconcilingAvailabilityKey", "KvTransactionListCtrl"},
    {"TransactionListCellShownImageKey", "KvTransactionListCtrl"},
    {"TransactionListCellImageSizeKey", "KvTransactionListCtrl"},
    {"TransactionListCellUpperTextKey", "KvTransactionListCtrl"},
    {"KvAppSettingsInspectorControlSizeKey", "KvEntryPaneGuiCtrl"},
    {"EntryIsNew", "KvEntryPaneGuiCtrl"},
    {"lastSelectedTransactions", "KvEntryPaneGuiCtrl"},
    {"PositiveColorValueKey", "KvColor"},
    {"NegativeColorValueKey", "KvColor"},
    {"NeutralColorValueKey", "KvColor"},
    {"SplitColorValueKey", "KvColor"},
    {"WarningColorValueKey", "KvColor"},
    {"ThemeKey", "KvXMLThemeParser"},
    {"ShowDatePickerAutomaticallyKey", "KvDateTextView"},
    {"StartSectionKey", "KvOpenDatabaseGuiCtrl"},
    {"OrganizerShowsStocksKey", "KvOrganizerGuiCtrl"},
    {"OrganizerShowsBudgetsKey", "KvOrganizerGuiCtrl"},
    {"KvAppSettingsOrganizerCellSizeKey", "KvOrganizerTreeSectionCtrl"},
    {"KvAppSettingsStocksOrganizerDisplayModeKey", "KvStockOrganizerLayer"},
    {"OrganizerShowsDateKey", "KvAccountsSectionGuiCtrl"},
    {"StandardOnlineLoadIntervall", "KvCOnlineManager"},
    // The user record's attribute naming the banking caches.
    {"uniqueContextKey", "KvCDUser"},
    // The chip-card service's actions.
    {"xpcCommDecryptDDVKey", "KvServiceLink"},
    {"xpcCommReturnDDVDecryptedKey", "KvServiceLink"},
    {"ChangedKey", "UserDefaults"},
    // The reminder sheet's settings.
    {"AlarmActiveKey", "KvCalendarReminderContentView"},
    {"AlarmOffsetKey", "KvCalendarReminderContentView"},
    {"RecurringSelectionKey", "KvCalendarReminderContentView"},
    {"SelectedCalendarIndexKey", "KvCalendarReminderContentView"},
    // Commands.
    {"searchButtonAction:", "KvTransactionSearchBar"},
    {"kavaroPrint:", "KvOsxDBWindow"},
    {"openOverviewGui:", "KvOsxDBWindow"},
    {"openAccountGui:", "KvOsxDBWindow"},
    {"openAnalysesGui:", "KvOsxDBWindow"},
    {"openContactsGui:", "KvOsxDBWindow"},
    {"openCategoriesGui:", "KvOsxDBWindow"},
    {"openDatabaseSettingsGui:", "KvOsxDBWindow"},
    {"importQIFFile:", "KvOsxDBWindow"},
    {"importCategoryFile:", "KvOsxDBWindow"},
    {"changeCameraDevice:", "KvCameraSource"},
    {"prevPeriod:", "KvTimeGuiCtrl"},
    {"nextPeriod:", "KvTimeGuiCtrl"},
    {"showToday:", "KvTimeGuiCtrl"},
    {"setTimePeriod:", "KvTimeGuiCtrl"},
    {"showTimeSettings:", "KvAnalyserSettingsPopoverCtrl"},
    {"changeChartColor:", "KvChartSettingsGuiCtrl"},
    {"showOrHideSplits:", "KvTableSplitButtonCell"},
    {"addOrganizerObject:", "KvOrganizerEditBarInterface"},
    {"deleteSelectedOrganizerObjects:", "KvOrganizerEditBarInterface"},
    {"openCloseAccSettings:", "KvOrganizerEditBarInterface"},
    {"addCategory:", "KvCategoryDataSource"},
    {"addSubCategory:", "KvCategoryDataSource"},
    {"deleteSelectedCategories:", "KvCategoryDataSource"},
    {"mergeIntoSuperCategory:", "KvCategoryDataSource"},
    {"acceptImportSettings:", "KvImportSheetWindow"},
    {"cancelImportSettings:", "KvImportSheetWindow"},
};

// Still spelled in more than one file until their owners get their constants (none now).
// Listed so that no further key joins them unnoticed.
const QSet<QString> kNotYetOwned = {};

// Every string literal of the sources that is a key: shaped like one ("…Key", a command
// "name:") or written in a statement that reads or writes the user defaults.
QMap<QString, QSet<QString>> filesByKey() {
  static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  static const QRegularExpression keyShaped(QStringLiteral("^(?:[A-Za-z]\\w*Key|[a-z]\\w*:)$"));
  static const QRegularExpression defaultsStatement(
      QStringLiteral("standardUserDefaults\\(\\)[^;]*"));
  QMap<QString, QSet<QString>> files;
  for (const SourceFile& file : sourceFiles()) {
    for (auto match = literal.globalMatch(file.code); match.hasNext();) {
      const QString text = match.next().captured(1);
      if (keyShaped.match(text).hasMatch()) files[text].insert(file.path);
    }
    for (auto statement = defaultsStatement.globalMatch(file.code); statement.hasNext();) {
      const QString code = statement.next().captured(0);
      for (auto match = literal.globalMatch(code); match.hasNext();)
        files[match.next().captured(1)].insert(file.path);
    }
  }
  return files;
}

TEST(KvKeyNamesTest, EveryOwnedKeyIsSpelledOnlyBesideItsOwner) {
  const QList<SourceFile>& files = sourceFiles();
  ASSERT_GT(files.size(), 500) << "run from the source root";
  for (const OwnedKey& owned : kOwnedKeys) {
    const QString quoted = QLatin1Char('"') + QLatin1String(owned.key) + QLatin1Char('"');
    int spelled = 0;
    for (const SourceFile& file : files) {
      if (!file.code.contains(quoted)) continue;
      ++spelled;
      EXPECT_TRUE(file.name.startsWith(QLatin1String(owned.owner)))
          << owned.key << " spelled in " << file.path.toStdString() << ", owned by " << owned.owner;
    }
    EXPECT_GT(spelled, 0) << owned.key << " is spelled nowhere: drop it from the table";
  }
}

// A key spelled in two files needs an owner (and then only the owner spells it).
TEST(KvKeyNamesTest, NoKeyIsSpelledInTwoFilesWithoutAnOwner) {
  QSet<QString> owned;
  for (const OwnedKey& key : kOwnedKeys) owned.insert(QLatin1String(key.key));
  const QMap<QString, QSet<QString>> files = filesByKey();
  ASSERT_FALSE(files.isEmpty());
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    if (it.value().size() < 2 || owned.contains(it.key())) continue;
    QStringList paths(it.value().cbegin(), it.value().cend());
    paths.sort();
    EXPECT_TRUE(kNotYetOwned.contains(it.key()))
        << it.key().toStdString() << " is spelled in "
        << paths.join(QStringLiteral(", ")).toStdString()
        << ": give it one constant beside the class that owns it";
  }
  for (const QString& key : kNotYetOwned)
    EXPECT_GT(files.value(key).size(), 1)
        << key.toStdString() << " is spelled in one file at most: drop it from the list";
}

}  // namespace kvkeynames
