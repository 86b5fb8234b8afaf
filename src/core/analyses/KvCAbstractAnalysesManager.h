#pragma once

#include "KvCAnalyserObjectManagerProtocol.h"
#include "NotificationCenter.h"

#include <QtCore/QtGlobal>

class KvCDAnalyserList;
class KvCDAnalysesList;
class KvCDChart;
class KvCDReport;
class KvCOpenDatabaseManager;

// The tree of saved charts, reports and their folders (rooted in the user's main analyses
// list) and the base rules of the analyser-object setters: each stores a value and says whether
// it changed. The charts and reports managers say which kind they serve (the setters refuse the
// other) and what follows a change; the base is never used alone. Main thread only.
class KvCAbstractAnalysesManager : public KvCAnalyserObjectManagerProtocol {
 public:
  explicit KvCAbstractAnalysesManager(KvCOpenDatabaseManager* database);
  ~KvCAbstractAnalysesManager() override;
  KvCAbstractAnalysesManager(const KvCAbstractAnalysesManager&) = delete;
  KvCAbstractAnalysesManager& operator=(const KvCAbstractAnalysesManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }
  void forgetOpenDatabaseManager() { m_openDatabaseManager = nullptr; }

  // The user's root folder, made on first request; none without database or user.
  KvCDAnalysesList* mainAnalysesList() const;
  // A new empty folder at the end of `parent` (the root for none).
  virtual KvCDAnalysesList* addNewAnalysesListToAnalysesList(KvCDAnalysesList* parent);
  // Deletes the folder with everything in it (charts and reports through their managers).
  virtual bool deleteAnalysesList(KvCDAnalysesList* list);
  // A deep copy, appended to `target`, or without target placed right after the folder.
  KvCDAnalysesList* duplicateAnalysesListWithContentIntoAnalysesList(KvCDAnalysesList* list,
                                                                     KvCDAnalysesList* target);
  KvCDAnalysesList* duplicateAnalysesListWithContent(KvCDAnalysesList* list);
  // The shared settings (not the folder, not the kind's own attributes).
  static void transferAnalyserObjectAttributesFromTo(KvCDAnalyserObject* from,
                                                     KvCDAnalyserObject* to);
  virtual bool moveAnalyserListObjectToIndexInAnalysesList(KvCDAnalyserListObject* object,
                                                           quint64 index, KvCDAnalysesList* target);
  // True also when the flag already had the value.
  virtual bool changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list);
  virtual void guiUpdateAnalysesLists() {}
  virtual void firstWeekdayChanged() {}

  // The two kinds' managers of the same database, when they are these classes.
  virtual KvCDChart* duplicateChartIntoAnalysesList(KvCDChart* /*chart*/,
                                                    KvCDAnalysesList* /*target*/) {
    return nullptr;
  }
  virtual KvCDReport* duplicateReportIntoAnalysesList(KvCDReport* /*report*/,
                                                      KvCDAnalysesList* /*target*/) {
    return nullptr;
  }
  virtual bool deleteChart(KvCDChart* /*chart*/) { return false; }
  virtual bool deleteReport(KvCDReport* /*report*/) { return false; }

  // KvCAnalyserObjectManagerProtocol: the base rules, then the kind's own steps after a change.
  bool changeNameForAnalyserObject(const QString& name, KvCDAnalyserObject* object) override;
  bool changeNameForAnalyserListObject(const QString& name,
                                       KvCDAnalyserListObject* object) override;
  bool changeColorForAnalyserListObject(const std::optional<KvColor>& color,
                                        KvCDAnalyserListObject* object) override;
  bool changeColorMarkedForAnalyserListObject(bool marked, KvCDAnalyserListObject* object) override;
  bool changeCurrencyForAnalyserObject(const QString& isoCode, KvCDAnalyserObject* object) override;
  bool changeTransferFilterOptionForAnalyserObject(qint64 option,
                                                   KvCDAnalyserObject* object) override;
  bool changeIsAutoActiveAccountsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAutoInactiveAccountsForAnalyserObject(bool value,
                                                     KvCDAnalyserObject* object) override;
  bool changeIsAutoOldAccountsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool addAccountToAnalyserObject(KvCDAccount* account, KvCDAnalyserObject* object) override;
  bool removeAccountFromAnalyserObject(KvCDAccount* account, KvCDAnalyserObject* object) override;
  bool changeUseContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAllContactsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsUsingNoContactObjectsForAnalyserObject(bool value,
                                                      KvCDAnalyserObject* object) override;
  bool addContactToAnalyserObject(KvCDContact* contact, KvCDAnalyserObject* object) override;
  bool removeContactFromAnalyserObject(KvCDContact* contact, KvCDAnalyserObject* object) override;
  bool changeUseCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsAllCategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeIsUsingNoCategoryObjectsForAnalyserObject(bool value,
                                                       KvCDAnalyserObject* object) override;
  bool changeMergeSubcategoriesForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool addCategoryToAnalyserObject(KvCDCategory* category, KvCDAnalyserObject* object) override;
  bool removeCategoryFromAnalyserObject(KvCDCategory* category,
                                        KvCDAnalyserObject* object) override;
  bool changeUseTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeUseANDTagsForAnalyserObject(bool value, KvCDAnalyserObject* object) override;
  bool changeTagsForAnalyserObject(const QString& tags, KvCDAnalyserObject* object) override;
  bool changeTagsNegativeForAnalyserObject(const QString& tags,
                                           KvCDAnalyserObject* object) override;
  bool setTimePeriodStartDateEndDateForAnalyserObject(qint64 mode, const QDateTime& start,
                                                      const QDateTime& end,
                                                      KvCDAnalyserObject* object) override;
  bool setAutoTimePeriodModeToActiveForAnalyserObject(bool active,
                                                      KvCDAnalyserObject* object) override;

 protected:
  // The kind this manager serves; the setters leave every other analyser object alone.
  virtual bool servesAnalyserObject(const KvCDAnalyserObject* object) const = 0;
  // After a stored change of a served object: its computed data dropped when `refresh`, then its
  // GUI told about `keyPath` (not told without one; an empty one means everything).
  virtual void analyserObjectChanged(KvCDAnalyserObject* object, bool refresh,
                                     const QString* keyPath) = 0;
  virtual void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) = 0;
  // The setters' common end: false for no change, else the kind's steps after it (the data
  // dropped, then the GUI told about `key` when there is one).
  bool changed(bool stored, KvCDAnalyserObject* object, bool refresh, const QString* keyPath);
  bool changed(bool stored, KvCDAnalyserObject* object, const char* key);

  // The flag rule: an absent flag reads as false; stores and answers true only on a change.
  static bool changeFlag(KvCDAnalyserObject* object, const char* key, bool value);
  // An automatic period moved to the current one by its mode (custom periods keep their
  // length and end today); true when the start or the end moved to another day.
  static bool moveAutoPeriodOfAnalyserObject(KvCDAnalyserObject* object);
  // The settings of a new chart or report: this month, moving with time, transfers from outside
  // only, every category and contact (filters off), the user's main currency ("USD" without).
  void applyNewAnalyserObjectSettings(KvCDAnalyserObject* object) const;
  // A copy appended to `target`, or without target put right after the original in `parent`.
  static void placeCopy(KvCDAnalyserListObject* copy, KvCDAnalyserListObject* original,
                        KvCDAnalyserList* target, KvCDAnalyserList* parent);
  // The chart or report manager of the same database, when it is one of these.
  KvCAbstractAnalysesManager* chartsManager() const;
  KvCAbstractAnalysesManager* reportsManager() const;

 private:
  void listObjectChanged(KvCDAnalyserListObject* object, const QString& keyPath);
  bool servesListObject(const KvCDAnalyserListObject* object) const;

  KvCOpenDatabaseManager* m_openDatabaseManager;  // not owned
  kvp::NotificationCenter::Token m_firstWeekdayObserver{};
};
