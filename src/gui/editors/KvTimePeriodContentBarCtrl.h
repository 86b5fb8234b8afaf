#pragma once

#include "KvView.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

class KvMenu;
class KvMenuItem;
class KvTimePeriodButton;
class KvTimePeriodCtrlDelegateProtocol;
class KvTitleLabel;

// The compact period filter of the transaction list: a left arrow, the period's name and a right
// arrow. The bar owns its period (one day, week, month, quarter or year, or all transactions)
// and tells its delegate every change; a click on the name opens the menu of kinds, and the kind
// chosen there is remembered in the user default "searchPeriodMode". Periods come from KvHelper.
// The delegate is not owned. Main thread only.
class KvTimePeriodContentBarCtrl : public KvView {
 public:
  static const QString& searchPeriodModeKey();  // "searchPeriodMode"

  explicit KvTimePeriodContentBarCtrl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTimePeriodContentBarCtrl() override;

  qint64 periodType() const { return periodType_; }
  const QDateTime& minDate() const { return minDate_; }
  const QDateTime& maxDate() const { return maxDate_; }
  KvTimePeriodCtrlDelegateProtocol* delegate() const { return delegate_; }
  void setDelegate(KvTimePeriodCtrlDelegateProtocol* delegate);
  bool userCanChangePeriod() const { return userCanChangePeriod_; }
  void setUserCanChangePeriod(bool can);
  KvTitleLabel* periodLabel() const;
  KvTimePeriodButton* prevButton() const;
  KvTimePeriodButton* nextButton() const;

  void configureDateRangeToIncludeDate(const QDateTime& date);
  // Null sender: not a menu item (the current kind).
  void setTimePeriod(const KvMenuItem* sender);
  void showToday();
  void prevPeriod();
  void nextPeriod();
  // Opens the menu at a point of the bar; tests pass no point and get the menu built.
  void showPeriodMenu(const QPoint& globalPosition);
  KvMenu* timePeriodMenu();
  void datesDidChange();
  void updateTimeDescription();
  void setTimeDescription(const QString& text);
  void firstWeekdayChanged();
  void colorThemeDidChange();

  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void step(int direction);
  void setPeriodContaining(qint64 kind, const QDateTime& date);

  qint64 periodType_ = 4;
  QDateTime minDate_;
  QDateTime maxDate_;
  KvTimePeriodCtrlDelegateProtocol* delegate_ = nullptr;
  bool userCanChangePeriod_ = false;
  QPointer<KvTitleLabel> periodLabel_;
  QPointer<KvTimePeriodButton> prevButton_;
  QPointer<KvTimePeriodButton> nextButton_;
  std::unique_ptr<KvMenu> periodMenu_;
};
