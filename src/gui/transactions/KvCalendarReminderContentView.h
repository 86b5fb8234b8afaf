#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

#include "KvTextFieldDelegate.h"
#include "KvView.h"

class KvButton;
class KvCDBasisEntry;
class KvCheckbox;
class KvLabel;
class KvPopUpButton;
class KvTableView;
class KvTextField;

// The content of the calendar reminder sheet: the calendar table, in the recurring variant the
// choice of the entries that get the reminder, the alarm (interval in days or months, before or
// after, time of day) and Cancel and OK. It answers the sheet settings for an entry; the
// controller owns the table's rows. Main thread only.
class KvCalendarReminderContentView : public KvView, public KvTextFieldDelegate {
 public:
  // Longest alarm interval the field takes: longer digit strings would overflow the offset.
  static constexpr qint64 kMaximumInterval = 3650;

  KvCalendarReminderContentView(const QRectF& frame, bool isRecurring, QWidget* parent = nullptr);
  ~KvCalendarReminderContentView() override;

  KvTableView* tableView() const { return table_; }
  void setOkButtonAction(const QObject* target, std::function<void()> action);
  void setOkButtonEnabled(bool enabled);
  void setCancelButtonAction(const QObject* target, std::function<void()> action);
  // The sheet settings for `entry` (the keys below and "TimeKey").
  QVariantMap settingsForCreationWithEntry(const KvCDBasisEntry* entry) const;
  static QString alarmActiveKey();            // "AlarmActiveKey"
  static QString alarmOffsetKey();            // "AlarmOffsetKey"
  static QString recurringSelectionKey();     // "RecurringSelectionKey"
  static QString selectedCalendarIndexKey();  // "SelectedCalendarIndexKey"
  // Seconds from 00:00 of `day` to `time` on the day `days` days later. The day is the entry's
  // calendar day in the application's calendar (GMT) and the time of day is taken as shown, so
  // the offset is the same in every system time zone.
  static qint64 alarmOffsetForDay(const QDate& day, qint64 days, const QTime& time);
  std::optional<double> neededHeight() const override { return 272; }
  std::optional<double> neededHeightForWidth(double) const override { return 272; }
  void layoutSubviews() override;

  // OK is enabled exactly when the interval has text, the time field a value and a table row
  // is selected.
  void updateButtonActiviation();
  void alarmCheckboxChanged();
  bool isRecurringEntry() const { return isRecurring_; }
  const QDateTime& startingDate() const { return startingDate_; }
  // The time field's value: none while its text is no time.
  std::optional<QTime> timeValue() const;
  static QString timeText(const QTime& time);

  // The controls, for the controller and tests.
  KvCheckbox* alarmCheckbox() const { return alarmCheckbox_; }
  KvTextField* intervalTextField() const { return intervalField_; }
  KvTextField* timeTextField() const { return timeField_; }
  KvPopUpButton* daysMonthPopUpButton() const { return daysMonth_; }
  KvPopUpButton* beforeAfterPopUpButton() const { return beforeAfter_; }
  KvPopUpButton* recurringSelectionPopUpButton() const { return recurringSelection_; }
  KvLabel* recurringEntryDescriptionLabel() const { return recurringDescription_; }
  KvLabel* dayLabel() const { return dayLabel_; }
  KvLabel* timeLabel() const { return timeLabel_; }
  KvButton* okButton() const { return okButton_; }
  KvButton* cancelButton() const { return cancelButton_; }

  // ---- KvTextFieldDelegate ----
  void controlTextDidChange(KvTextField& field) override;
  bool controlTextShouldEndEditing(KvTextField& field) override;

 private:
  KvLabel* makeLabel(const char* key, Qt::Alignment alignment);
  KvPopUpButton* makePopUp(const QList<std::pair<const char*, qint64>>& items);

  bool isRecurring_ = false;
  QDateTime startingDate_;
  // Children, owned through the widget tree.
  KvTableView* table_ = nullptr;
  KvLabel* recurringDescription_ = nullptr;
  KvPopUpButton* recurringSelection_ = nullptr;
  KvCheckbox* alarmCheckbox_ = nullptr;
  KvLabel* dayLabel_ = nullptr;
  KvTextField* intervalField_ = nullptr;
  KvPopUpButton* daysMonth_ = nullptr;
  KvPopUpButton* beforeAfter_ = nullptr;
  KvLabel* timeLabel_ = nullptr;
  KvTextField* timeField_ = nullptr;
  KvButton* cancelButton_ = nullptr;
  KvButton* okButton_ = nullptr;
};
