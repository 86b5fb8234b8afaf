#pragma once

#include "KvAnalysesListCell.h"
#include "KvCChartsGuiProtocol.h"

class KvCChartsManager;
class KvOpenCloseIndicatorButton;

// The list cell of an analyses folder: the folder icon with the open/close indicator over it and
// the counts of the charts and reports inside (sub-folders included) on the second line. The
// indicator opens and closes the folder through the charts manager of the folder's database.
// Listens to the charts manager while on screen (see KvAnalysesListCell). Main thread only.
class KvAnalysesFolderCell : public KvAnalysesListCell, public KvCChartsGuiProtocol {
 public:
  explicit KvAnalysesFolderCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvAnalysesFolderCell() override;

  // The second line for these counts: "_EMPTY", or the chart part and the report part (each
  // left out at 0) joined by " & ".
  static QString countsText(qint64 charts, qint64 reports);

  KvCDAnalysesList* analysesList() const { return analysesList_; }
  // Updates only for another folder.
  void setAnalysesList(KvCDAnalysesList* list);
  KvCChartsManager* chartsManager() const { return chartsManager_; }
  void setChartsManager(KvCChartsManager* manager);
  KvCDAnalyserListObject* representedObject() const override;
  KvOpenCloseIndicatorButton* openCloseButton() const { return openCloseButton_; }
  void updateFromAnalysesList();
  void updateFromObject() override { updateFromAnalysesList(); }
  // The indicator's action: the folder opened or closed through its database's charts manager.
  void openCloseFolderAction();

  // ---- KvCChartsGuiProtocol
  void analysesListsUpdated() override;
  void updateAnalysesListKeyPath(KvCDAnalysesList* list, const QString& keyPath) override;
  void chartManagerWillDeallocate(KvCChartsManager* manager) override;

 protected:
  bool hasManager() const override { return chartsManager_ != nullptr; }
  void listenToManager(bool on) override;
  void applyIconColor(const KvColor& color) override;
  void layoutExtras(const QRectF& indented) override;
  void applyExtraColor(const KvColor& color) override;

 private:
  KvCDAnalysesList* analysesList_ = nullptr;
  KvCChartsManager* chartsManager_ = nullptr;
  KvOpenCloseIndicatorButton* openCloseButton_ = nullptr;
};
