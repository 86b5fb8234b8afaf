#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <memory>

#include "KvOsxTableViewDelegateProtocol.h"
#include "KvView.h"

class KvButton;
class KvCDReconcile;
class KvLabel;
class KvReconcileGuiCtrl;
class KvReconcileObjectsList;
class KvTableView;
class KvViewBorderedContainerView;

// The periods list of the reconciliation's right-hand column: the account's periods grouped by
// mode under header rows, with buttons to add a period, add the one following the selected
// period, and remove the selected period. Selecting a period makes it the controller's period.
// Main thread only; the controller and the periods are not owned.
class KvReconcileObjectsListView : public KvView, public KvTableViewDataSource {
 public:
  static constexpr double kRowHeight = 22;

  explicit KvReconcileObjectsListView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReconcileObjectsListView() override;

  KvReconcileGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvReconcileGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  // The period set changed or a new account was set; selects a period (the added one, or after
  // a removal the newest of the removed one's mode) and hands it to the controller.
  void updateReconcilesForNewAccount(const QList<KvCDReconcile*>& reconciles, bool newAccount);
  // A period's figures or dates changed: regroup and keep the selection.
  void updateReconcile(KvCDReconcile* reconcile);
  // A period's mode changed: regroup and keep the selection.
  void updatePeriodOfReconcile(KvCDReconcile* reconcile);
  // The state icons again (the figures changed).
  void reloadStates();
  // The rows of these periods again, the list kept as it is (only their figures changed).
  void reloadStatesOfReconciles(const QList<KvCDReconcile*>& reconciles);
  KvCDReconcile* currentSelectedReconcile() const;
  int indexOfReconcileObjectForSelection(const KvCDReconcile* reconcile) const;
  void selectRow(int row);
  int selectedRow() const;
  void setLastSelectedReconcile(KvCDReconcile* reconcile);

  void addReconcile();
  void addReconcileIntelligent();
  void removeReconcile();

  KvReconcileObjectsList* reconcileObjectList() const { return reconcileObjectList_.get(); }
  KvTableView* reconcileObjectsTableView() const;
  KvButton* addReconcileButton() const;
  KvButton* addReconcileIntelligentButton() const;
  KvButton* removeReconcileButton() const;
  std::optional<double> neededHeight() const override { return 271; }
  void layoutSubviews() override;

  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView&, int) override { return kRowHeight; }
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reloadAndRestoreSelection(KvCDReconcile* keep);
  void tableViewSelectionDidChange();
  void updateButtonIcons();

  KvReconcileGuiCtrl* guiCtrl_ = nullptr;
  std::unique_ptr<KvReconcileObjectsList> reconcileObjectList_;
  QPointer<KvLabel> reconcilesTitelLabel_;
  QPointer<KvTableView> reconcileObjectsTableView_;
  QPointer<KvViewBorderedContainerView> borderedContainerView_;
  QPointer<KvButton> addReconcileButton_;
  QPointer<KvButton> addReconcileIntelligentButton_;
  QPointer<KvButton> removeReconcileButton_;
  KvCDReconcile* lastSelected_ = nullptr;
  qint64 lastSelectedPeriod_ = 0;
  bool ignoreSelectionChange_ = false;
};
