#pragma once

#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAbstractAnalysesManager.h"
#include "KvCControllerRegistry.h"
#include "KvCReportsManagerInterface.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>

class KvCReportsGuiProtocol;
class KvCStandardAnalyserObject;

// The saved reports of one open database: creates, copies, deletes and changes them, gives each
// one cached analyser and one cached information dictionary (dropped when data or settings
// change), moves reports with an automatic period to the current one when the database opens,
// stores the view settings and tells its GUI controllers. Main thread only.
class KvCReportsManager : public KvCAbstractAnalysesManager,
                          public KvCReportsManagerInterface,
                          public KvAnalyserUserObjectProtocol {
 public:
  explicit KvCReportsManager(KvCOpenDatabaseManager* database);
  ~KvCReportsManager() override;

  bool addReportGuiController(KvCReportsGuiProtocol* controller);
  // The last controller's leaving drops every report's caches.
  bool removeReportGuiController(KvCReportsGuiProtocol* controller);

  void guiUpdateAnalysesLists() override;
  void guiUpdateReportKeyPath(KvCDReport* report, const QString& keyPath) override;
  void guiUpdateReportDataForReport(KvCDReport* report);
  void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void guiUpdateForDeletingReport(KvCDReport* report);
  void guiUpdateForDeletingAnalysesList(KvCDAnalysesList* list);

  // Caches.
  std::shared_ptr<KvCStandardAnalyserObject> analyserObjectForReport(KvCDReport* report);
  void removedCachedObjectsForReport(KvCDReport* report);
  void updateReport(KvCDReport* report) override;
  void updateAllManagedReports() override;
  // Drops every report's caches without telling anyone: the next request builds them again.
  void cleanUpManagedReports();
  // Built from the report's analyser on the first request, then cached.
  QVariantMap reportInfoDictForReport(KvCDReport* report);

  // Reports.
  KvCDReport* addNewReportToAnalysesList(KvCDAnalysesList* list);
  KvCDReport* duplicateReportIntoAnalysesList(KvCDReport* report,
                                              KvCDAnalysesList* target) override;
  KvCDReport* duplicateReport(KvCDReport* report);
  bool deleteReport(KvCDReport* report) override;
  bool changeReportTypeForReport(quint64 type, KvCDReport* report);
  // No value removes the key (true without anything stored when it is absent).
  bool changeReportGuiViewSettingForKeyToValueForReport(const QString& key, const QVariant& value,
                                                        KvCDReport* report);
  std::optional<QList<KvCDAccount*>> accountsOfReport(KvCDReport* report);
  std::optional<QList<KvCDCategory*>> categoriesOfReport(KvCDReport* report);
  std::optional<QList<KvCDContact*>> contactsOfReport(KvCDReport* report);
  static std::optional<QStringList> positiveTagsOfReport(const KvCDReport* report);
  static std::optional<QStringList> negativeTagsOfReport(const KvCDReport* report);

  // Folders, with the GUI steps.
  KvCDAnalysesList* addNewAnalysesListToAnalysesList(KvCDAnalysesList* parent) override;
  bool deleteAnalysesList(KvCDAnalysesList* list) override;
  bool moveAnalyserListObjectToIndexInAnalysesList(KvCDAnalyserListObject* object, quint64 index,
                                                   KvCDAnalysesList* target) override;
  bool changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list) override;

  // Periods (a change of the first weekday moves no report).
  void updateAutoPeriodForReportUpdateReportIfNeeded(KvCDReport* report, bool update);
  void updateAutoTimeReportsWithReportUpdate(bool update);
  void updateAutoTimeReports() { updateAutoTimeReportsWithReportUpdate(true); }
  void openDatabaseReportsUpdates() override { updateAutoTimeReportsWithReportUpdate(true); }
  void openDatabaseManagerWillDeallocate() override { forgetOpenDatabaseManager(); }

 private:
  // The setters' steps for this kind: refuse the other kind, drop the data, tell the GUI.
  bool servesAnalyserObject(const KvCDAnalyserObject* object) const override;
  void analyserObjectChanged(KvCDAnalyserObject* object, bool refresh,
                             const QString* keyPath) override;

  KvCControllerRegistry<KvCReportsGuiProtocol> m_controllers;
  // The reports given an analyser, with it; the reports are only keys, never read on clean-up,
  // so one deleted or faulted meanwhile is still safe to clear.
  QHash<KvCDReport*, std::shared_ptr<KvCStandardAnalyserObject>> m_managed;
  QHash<KvCDReport*, QVariantMap> m_infoDicts;
};
