#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

#include "KvTransactionListCellProtocol.h"
#include "KvView.h"

class KvCDReconcile;
class KvImageView;
class KvLabel;

// One period row of the periods list: the period's state icon and its dates. The label turns
// white on a selected row. Main thread only; the period is not owned.
class KvReconcileObjectCellView : public KvView, public KvTransactionListCellProtocol {
 public:
  explicit KvReconcileObjectCellView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReconcileObjectCellView() override;

  KvCDReconcile* reconcile() const { return reconcile_; }
  void setReconcile(KvCDReconcile* reconcile) { reconcile_ = reconcile; }
  qint64 state() const { return state_; }
  // 0 open, 1 pending, 2 reconciled; any other state shows no icon. The same state again
  // changes nothing.
  void setState(qint64 state);
  qint64 period() const { return period_; }
  void setPeriod(qint64 period) { period_ = period; }
  void setStartDateAndEndDate(const QDateTime& start, const QDateTime& end);
  // The SVG the icon shows now ("" for none).
  const QString& stateSymbolName() const { return symbolName_; }
  KvLabel* periodDescLabel() const;
  KvImageView* reconcileStateImageView() const;

  void setBackgroundStyle(int style) override;
  int backgroundStyle() const override { return backgroundStyle_; }
  void setDrawInspectorBorder(bool) override {}
  void layoutSubviews() override;

 private:
  void showStateIcon(qint64 state);

  QPointer<KvImageView> reconcileStateImageView_;
  QPointer<KvLabel> periodDescLabel_;
  qint64 state_ = 0;
  qint64 period_ = 3;
  KvCDReconcile* reconcile_ = nullptr;
  QDateTime startDate_;
  QDateTime endDate_;
  QString symbolName_;
  int backgroundStyle_ = 0;
};
