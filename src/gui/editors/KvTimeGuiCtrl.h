#pragma once

#include "KvDateTextViewProtocol.h"
#include "KvView.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

class KvButton;
class KvDateTextView;
class KvMenuItem;
class KvPopUpButton;
class KvTimeGuiCtrlDelegateProtocol;
class KvTitleLabel;
class KvVisualEffectView;

// The control with which the user chooses the period of a budget, chart, report or
// reconciliation: a rounded translucent panel with previous and next arrows, the period's name
// (or a start and an end date field for a custom period) above, and a Today button, the mode
// pop-up and an optional follow switch below. It holds no period: it shows what its delegate
// reports and proposes every change to it. Period boundaries come from KvHelper (weeks start on
// the user default "first_weekday"). With clickOutsideCloses, a mouse release outside the control
// in its window tells the delegate closeGuiCtrl. The delegate is not owned. Main thread only.
class KvTimeGuiCtrl : public KvView, public KvDateTextViewProtocol {
 public:
  // The period commands, also those of the time-period content bar.
  static constexpr char kPrevPeriodCommand[] = "prevPeriod:";
  static constexpr char kNextPeriodCommand[] = "nextPeriod:";
  static constexpr char kShowTodayCommand[] = "showToday:";
  static constexpr char kSetTimePeriodCommand[] = "setTimePeriod:";

  explicit KvTimeGuiCtrl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTimeGuiCtrl() override;

  void showTimePeriodCtrl();
  void hideTimePeriodCtrl();
  bool isShowing() const;
  // Always 400 × 44: the owner gives the control this size.
  static QSizeF neededSize() { return QSizeF(400, 44); }

  KvTimeGuiCtrlDelegateProtocol* time_delegate() const { return delegate_; }
  void setTime_delegate(KvTimeGuiCtrlDelegateProtocol* delegate);
  void updateFromTimeDelegate();
  qint64 interval_modus() const { return intervalModus_; }
  const QDateTime& startDate() const { return startDate_; }
  const QDateTime& endDate() const { return endDate_; }
  bool supportAutoUpdateTimePeriod() const { return supportAutoUpdate_; }
  void setSupportAutoUpdateTimePeriod(bool support);
  bool clickOutsideCloses() const { return clickOutsideCloses_; }
  void setClickOutsideCloses(bool closes);
  bool isGuiLoaded() const { return isGuiLoaded_; }
  bool hasClickMonitor() const { return monitorInstalled_; }
  const KvColor& borderColor() const { return borderColor_; }

  // ---- Actions (null sender: not a menu item) ----
  void setTimePeriod(const KvMenuItem* sender);
  void showToday();
  void prevPeriod();
  void nextPeriod();
  void toggleAutoUpdatePeriodMode();
  void dateViewDidChangeDateWithStringValue(KvDateTextView& view, const QDateTime& date,
                                            const QString& text) override;

  // ---- Building and layout ----
  void loadGui();
  void unloadGui();
  void addPeriodPopupMenu();
  void addDateTextFields();
  void addAutoUpdatePeriodButton();
  void addViewAsSubview(QWidget* view);
  void updateGuiElements();
  void layoutSubviews() override;
  void setFrameSize(const QSizeF& size) override;
  void setFrame(const QRectF& frame) override;
  void removeFirstReponderFromTextFields();

  KvVisualEffectView* backgroundEffectView() const;
  KvButton* prevPeriodButton() const;
  KvButton* nextPeriodButton() const;
  KvButton* todayButton() const;
  KvButton* autoUpdatePeriodButton() const;
  KvPopUpButton* periodModusButton() const;
  KvTitleLabel* periodDescLabel() const;
  KvDateTextView* startDateTextView() const;
  KvDateTextView* endDateTextView() const;

  // The period of `mode` (1 day … 5 year) containing `date`: 00:00:00 of its first day to
  // 23:59:59 of its last; invalid dates for other modes. The period bar proposes the same.
  static std::pair<QDateTime, QDateTime> periodContaining(qint64 mode, const QDateTime& date);

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void stepPeriod(bool forward);
  void send(qint64 mode, const QDateTime& start, const QDateTime& end);
  void updateClickMonitor();

  KvTimeGuiCtrlDelegateProtocol* delegate_ = nullptr;
  qint64 intervalModus_ = -1;
  QDateTime startDate_;
  QDateTime endDate_;
  bool supportAutoUpdate_ = true;
  bool isGuiLoaded_ = false;
  bool clickOutsideCloses_ = false;
  bool monitorInstalled_ = false;
  ulong lastReleaseTimestamp_ = 0;
  int autoIconState_ = -1;  // the follow icon's state: -1 none, 0 off, 1 on
  KvColor borderColor_;
  quint64 popUpObserver_ = 0;
  QPointer<KvVisualEffectView> effectView_;
  QPointer<KvButton> prevButton_;
  QPointer<KvButton> nextButton_;
  QPointer<KvButton> todayButton_;
  QPointer<KvButton> autoButton_;
  QPointer<KvPopUpButton> modeButton_;
  QPointer<KvTitleLabel> periodLabel_;
  QPointer<KvDateTextView> startField_;
  QPointer<KvDateTextView> endField_;
};
