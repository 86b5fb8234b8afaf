#pragma once

#include "KvAnalyserUserObjectProtocol.h"
#include "KvCAbstractAnalysesManager.h"
#include "KvCChartsManagerInterface.h"
#include "KvCControllerRegistry.h"

#include <QtCore/QHash>

#include <memory>

class KvCChartDataMatrixInterface;
class KvCChartsGuiProtocol;
class KvCStandardAnalyserObject;

// The saved charts of one open database: creates, copies, deletes and changes them, keeps their
// data-source type (D), chart type (T), result mode (R) and pack-data mode (P) consistent, serves
// each chart's data through an analyser it caches until a data-relevant change, moves charts with
// an automatic period to the current one when the database opens, and tells its GUI controllers.
// Main thread only.
class KvCChartsManager : public KvCAbstractAnalysesManager,
                         public KvCChartsManagerInterface,
                         public KvAnalyserUserObjectProtocol {
 public:
  explicit KvCChartsManager(KvCOpenDatabaseManager* database);
  ~KvCChartsManager() override;

  // Registration (non-owning: a controller unregisters itself before it goes).
  bool addChartsGuiController(KvCChartsGuiProtocol* controller);
  // The last controller's leaving drops every cached analyser.
  bool removeChartsGuiController(KvCChartsGuiProtocol* controller);

  // GUI broadcasts.
  void guiUpdateAnalysesLists() override;
  void guiUpdateChartKeyPath(KvCDChart* chart, const QString& keyPath) override;
  void guiUpdateChartDatasourceForChart(KvCDChart* chart);
  void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void guiUpdateForDeletingChart(KvCDChart* chart);
  void guiUpdateForDeletingAnalysesList(KvCDAnalysesList* list);

  // Drops the chart's analyser and asks the controllers to fetch its data again.
  void updateChart(KvCDChart* chart) override;
  void updateAllManagedCharts() override;
  void removeCachedAnalyserObjectForChart(KvCDChart* chart);
  void cleanUpManagedCharts();
  std::shared_ptr<KvCStandardAnalyserObject> cachedAnalyserObjectForChart(KvCDChart* chart) const;

  // Charts.
  KvCDChart* addNewChartToAnalysesList(KvCDAnalysesList* list) override;
  KvCDChart* duplicateChartIntoAnalysesList(KvCDChart* chart, KvCDAnalysesList* target) override;
  KvCDChart* duplicateChart(KvCDChart* chart);
  bool deleteChart(KvCDChart* chart) override;
  // A fresh analyser's data source (owned by the analyser the chart caches); none for D above 6.
  KvCChartDataMatrixInterface* chartDataSourceForChart(KvCDChart* chart);

  static bool isChangeAllowedToChartTypeForChart(quint64 type, const KvCDChart* chart);
  static bool isChangeAllowedToResultModeForChart(quint64 mode, const KvCDChart* chart);
  static bool isChangeAllowedToPackDataModeForChart(quint64 mode, const KvCDChart* chart);
  bool changeChartTypeForChart(quint64 type, KvCDChart* chart);
  bool changeChartDatasourceTypeForChart(quint64 type, KvCDChart* chart);
  bool changeChartResultModeForChart(quint64 mode, KvCDChart* chart);
  bool changeChartPackDataModeForChart(quint64 mode, KvCDChart* chart);
  bool changeAutoScaleForChart(bool value, KvCDChart* chart);
  bool changeMergeValuesForChart(bool value, KvCDChart* chart);
  bool changeMinAmountForChart(const std::optional<kvp::Decimal>& amount, KvCDChart* chart);
  bool changeMaxAmountForChart(const std::optional<kvp::Decimal>& amount, KvCDChart* chart);

  // Folders, with the GUI steps.
  KvCDAnalysesList* addNewAnalysesListToAnalysesList(KvCDAnalysesList* parent) override;
  bool deleteAnalysesList(KvCDAnalysesList* list) override;
  bool moveAnalyserListObjectToIndexInAnalysesList(KvCDAnalyserListObject* object, quint64 index,
                                                   KvCDAnalysesList* target) override;
  bool changeIsOpenForAnalysesList(bool open, KvCDAnalysesList* list) override;

  // Periods.
  void updateAutoPeriodForChartUpdateChartIfNeeded(KvCDChart* chart, bool update);
  void updateAutoTimeChartsWithChartUpdate(bool update);
  void updateAutoTimeCharts() { updateAutoTimeChartsWithChartUpdate(true); }
  void openDatabaseChartsUpdates() override { updateAutoTimeChartsWithChartUpdate(true); }
  void firstWeekdayChanged() override;
  void openDatabaseManagerWillDeallocate() override { forgetOpenDatabaseManager(); }

 private:
  // The setters' steps for this kind: refuse the other kind, drop the data, tell the GUI.
  bool servesAnalyserObject(const KvCDAnalyserObject* object) const override;
  void analyserObjectChanged(KvCDAnalyserObject* object, bool refresh,
                             const QString* keyPath) override;
  QList<KvCDChart*> fetchCharts(const QString& format, const QVariantList& arguments,
                                QString* error) const;

  KvCControllerRegistry<KvCChartsGuiProtocol> m_controllers;
  // The charts given an analyser, with it; the charts are only keys, never read on clean-up, so
  // one deleted meanwhile is still safe to clear.
  QHash<KvCDChart*, std::shared_ptr<KvCStandardAnalyserObject>> m_managed;
};
