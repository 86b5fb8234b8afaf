// A notification name is spelled once, beside the class that posts or owns it; everyone else
// names it through that class's constant, so a renamed or mistyped name cannot silently leave an
// observer deaf.

#include <gtest/gtest.h>

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include "SourceScan.h"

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
    {"ReconcilingAvailabilityChanged", "KvTransactionListCtrl"},
    {"TransactionListCellDisplayChanged", "KvTransactionListCtrl"},
    {"AccountRefreshIntervalChanged", "KvAppPreferences"},
    {"StartSectionChanged", "KvAppPreferences"},
    {"OpenLastDatabaseAfterLaunchChanged", "KvAppPreferences"},
    {"ShowDatePickerAutomatically", "KvAppPreferences"},
};

// Names still spelled in more than one file while their owner's constant is on its way; none now.
// Listed so that no further name joins them unnoticed.
const QSet<QString> kNotYetOwned = {};

using sourcescan::SourceFile;
using sourcescan::sourceFiles;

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
