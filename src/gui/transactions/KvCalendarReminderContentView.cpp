/*
 * Builds the controls of the calendar reminder sheet, keeps their enabled state and positions in
 * step, and turns what they show into a settings map. The constructor creates and lays out the
 * widgets; after that each text change comes in through the text field delegate call, which tidies
 * the interval and decides again whether OK can be pressed. Pop-up choices are carried as numeric
 * item tags, so the reading code depends on the tags given at construction and not on the
 * translated titles. The alarm is expressed as one signed offset in seconds from the start of the
 * entry's GMT day. Table row 0 is taken to be a header, which is why the calendar index handed out
 * is the row less one.
 */
#include "KvCalendarReminderContentView.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCDBasisEntry.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListDrawing.h"

namespace {

// These are filled during static initialisation. The functions they call return plain literals and
// read no other global, so the order in which files are initialised does not matter.
const QString kAlarmActiveKey = KvCalendarReminderContentView::alarmActiveKey();
const QString kAlarmOffsetKey = KvCalendarReminderContentView::alarmOffsetKey();
const QString kTimeKey = QStringLiteral("TimeKey");
const QString kRecurringSelectionKey = KvCalendarReminderContentView::recurringSelectionKey();
const QString kSelectedCalendarIndexKey = KvCalendarReminderContentView::selectedCalendarIndexKey();

// A missing button or selection counts as tag 0, the first choice of each pop-up here: days,
// before, and this entry alone.
qint64 reminderSelectedTag(const KvPopUpButton* button) {
  const KvMenuItem* item = button ? button->selectedItem() : nullptr;
  return item ? item->tag() : 0;
}

}  // namespace

QString KvCalendarReminderContentView::alarmActiveKey() { return QStringLiteral("AlarmActiveKey"); }
QString KvCalendarReminderContentView::alarmOffsetKey() { return QStringLiteral("AlarmOffsetKey"); }
QString KvCalendarReminderContentView::recurringSelectionKey() {
  return QStringLiteral("RecurringSelectionKey");
}
QString KvCalendarReminderContentView::selectedCalendarIndexKey() {
  return QStringLiteral("SelectedCalendarIndexKey");
}

// The date in startingDate_ is a placeholder. Its 12:00 supplies the first text of the time field,
// and its day fills the date part of the value stored under kTimeKey.
KvCalendarReminderContentView::KvCalendarReminderContentView(const QRectF& frame, bool isRecurring,
                                                             QWidget* parent)
    : KvView(frame, parent),
      isRecurring_(isRecurring),
      startingDate_(QDate(2014, 1, 1), QTime(12, 0), QTimeZone::systemTimeZone()) {
  table_ = new KvTableView(QRectF(0, 0, 10, 10));
  table_->setFrameShape(QFrame::StyledPanel);
  addSubview(table_);
  if (isRecurring_) {
    recurringDescription_ = makeLabel("_CALENDAR_RECURRING_ENTRY_DESCRIPTION", Qt::AlignLeft);
    recurringDescription_->setLineBreakMode(0);
    recurringSelection_ = makePopUp({{"_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS", 0},
                                     {"_LOCAL_REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING", 1},
                                     {"_LOCAL_REC_ENTRIES_ATTR_CHANGE_ALL", 2}});
  }
  alarmCheckbox_ = new KvCheckbox(QRectF(0, 0, 10, 22));
  alarmCheckbox_->setTitle(KvTransactionListDrawing::core("_CALENDAR_ALARM_TITLE"));
  // The box is switched on before its action is attached: the handler works on fields and pop-ups
  // that are created further down.
  alarmCheckbox_->setIsON(true);
  alarmCheckbox_->setTargetAction(this, [this](KvCheckbox&) { alarmCheckboxChanged(); });
  addSubview(alarmCheckbox_);
  dayLabel_ = makeLabel("_CALENDAR_DAYS_TITLE", Qt::AlignRight);
  intervalField_ = new KvTextField(QRectF(0, 0, 60, 22));
  intervalField_->setText(QStringLiteral("1"));
  intervalField_->setDelegate(this);
  addSubview(intervalField_);
  daysMonth_ =
      makePopUp({{"_CALENDAR_REPETITION_DAYS_TITLE", 0}, {"_CALENDAR_REPETITION_MONTHS_TITLE", 1}});
  beforeAfter_ = makePopUp({{"_CALENDAR_BEFORE_TITLE", 0}, {"_CALENDAR_AFTER_TITLE", 1}});
  timeLabel_ = makeLabel("_CALENDAR_TIME_TITLE", Qt::AlignRight);
  timeField_ = new KvTextField(QRectF(0, 0, 60, 22));
  timeField_->setText(timeText(startingDate_.time()));
  timeField_->setDelegate(this);
  addSubview(timeField_);
  cancelButton_ = new KvButton(QRectF(0, 0, 10, 22));
  cancelButton_->setControlType(0);
  cancelButton_->setText(KvTransactionListDrawing::core("_CANCEL"));
  addSubview(cancelButton_);
  okButton_ = new KvButton(QRectF(0, 0, 10, 22));
  okButton_->setControlType(0);
  okButton_->setText(KvTransactionListDrawing::core("_CALENDAR_CREATE_REMINDER_TITLE"));
  okButton_->setKeyEquivalent(QStringLiteral("\r"));
  addSubview(okButton_);
  // Every control has to exist by now, since the layout measures and places them all.
  layoutSubviews();
}

KvCalendarReminderContentView::~KvCalendarReminderContentView() = default;

KvLabel* KvCalendarReminderContentView::makeLabel(const char* key, Qt::Alignment alignment) {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10));
  label->setFont(kvp::FontTable::systemFont(13));
  label->setText(KvTransactionListDrawing::core(key));
  label->setAlignment(alignment);
  addSubview(label);
  return label;
}

// The tag, not the position or title, is what the settings code reads back, so a reordered or
// retranslated list keeps its meaning as long as the tags stay. The first item starts selected.
KvPopUpButton* KvCalendarReminderContentView::makePopUp(
    const QList<std::pair<const char*, qint64>>& items) {
  auto* button = new KvPopUpButton(QRectF(0, 0, 100, 22));
  button->setControlType(0);
  for (const auto& [key, tag] : items) {
    auto* item = new KvMenuItem(KvTransactionListDrawing::core(key));
    item->setTag(tag);
    button->addItem(item);
  }
  button->selectItemAtIndex(0);
  addSubview(button);
  return button;
}

void KvCalendarReminderContentView::setOkButtonAction(const QObject* target,
                                                      std::function<void()> action) {
  okButton_->setActionForTarget(QStringLiteral("okButtonAction:"), target,
                                [action = std::move(action)](const QVariant&) { action(); });
}

void KvCalendarReminderContentView::setOkButtonEnabled(bool enabled) {
  okButton_->setEnabled(enabled);
}

void KvCalendarReminderContentView::setCancelButtonAction(const QObject* target,
                                                          std::function<void()> action) {
  cancelButton_->setActionForTarget(QStringLiteral("cancelButtonAction:"), target,
                                    [action = std::move(action)](const QVariant&) { action(); });
}

namespace {

// The system's short time format without seconds: the field is 60 points wide.
QString reminderTimeFormat() {
  // Both writing and reading the field go through this format, so a text made by timeText can be
  // read by timeValue. For example, "HH:mm:ss" becomes "HH:mm".
  QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
  format.remove(QLatin1String(":ss"));
  return format;
}

}  // namespace

QString KvCalendarReminderContentView::timeText(const QTime& time) {
  return QLocale::system().toString(time, reminderTimeFormat());
}

std::optional<QTime> KvCalendarReminderContentView::timeValue() const {
  const QString text = timeField_->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  // The locale's form has priority; the plain 24-hour forms are tried while no valid time has been
  // found. With a system format of "h:mm AP", "14:30" fails here and is then read by "H:mm".
  QTime time = QLocale::system().toTime(text, reminderTimeFormat());
  // Typed by hand the short format may be missed by a little; the plain forms are taken too.
  for (const char* format : {"H:mm", "H:mm:ss"})
    if (!time.isValid()) time = QTime::fromString(text, QLatin1String(format));
  if (!time.isValid()) return std::nullopt;
  return time;
}

// Both moments are built in UTC, where each day has 86400 seconds, so no clock change can shift
// the result. One day before at 12:00 gives -86400 + 43200 = -43200; the same day at 12:00 gives
// 43200. An invalid day or time gives 0, the same value as midnight of the day itself.
qint64 KvCalendarReminderContentView::alarmOffsetForDay(const QDate& day, qint64 days,
                                                        const QTime& time) {
  if (!day.isValid() || !time.isValid()) return 0;
  const QDateTime reference(day, QTime(0, 0), Qt::UTC);
  const QDateTime moment(day.addDays(days), time, Qt::UTC);
  return reference.secsTo(moment);
}

QVariantMap KvCalendarReminderContentView::settingsForCreationWithEntry(
    const KvCDBasisEntry* entry) const {
  QVariantMap settings;
  const bool alarm = alarmCheckbox_->isON();
  settings.insert(kAlarmActiveKey, alarm);
  if (alarm) {
    bool ok = false;
    // The limit is applied to the number as typed, before months are converted, so the largest
    // reach is 3650 * 30 = 109500 days. Text that is no number counts as 0 days.
    qint64 days = std::clamp(intervalField_->text().toLongLong(&ok), qint64(0), kMaximumInterval);
    if (!ok) days = 0;
    // A month counts as a flat 30 days whatever the calendar says: 2 months before becomes -60
    // days.
    if (reminderSelectedTag(daysMonth_) == 1) days *= 30;
    if (reminderSelectedTag(beforeAfter_) == 0) days = -days;
    const std::optional<QTime> time = timeValue();
    if (time)
      settings.insert(kTimeKey,
                      QDateTime(startingDate_.date(), *time, QTimeZone::systemTimeZone()));
    // The entry's calendar day in the application's calendar (GMT), read once for both the
    // reminder and its reference: reading it in the system zone for one of them put the alarm a
    // day off west of Greenwich.
    const QDateTime date = entry ? entry->date() : QDateTime();
    // Without a readable time or a valid entry date the offset stays 0, and the key is still
    // written, so an active alarm always comes with an offset.
    qint64 offset = 0;
    if (time && date.isValid()) offset = alarmOffsetForDay(date.toUTC().date(), days, *time);
    settings.insert(kAlarmOffsetKey, offset);
  }
  if (isRecurring_)
    settings.insert(kRecurringSelectionKey, quint64(reminderSelectedTag(recurringSelection_)));
  // The set is ordered, so its first element is the topmost selected row. Row 1 becomes calendar
  // index 0; with no selection the key is left out, and the receiver has to check for it.
  const std::set<int>& selected = table_->osxTableView()->selectedRowIndexes();
  if (!selected.empty()) settings.insert(kSelectedCalendarIndexKey, *selected.begin() - 1);
  return settings;
}

// The controls are merely disabled; their texts and choices stay and are there again when the
// alarm is switched back on.
void KvCalendarReminderContentView::alarmCheckboxChanged() {
  const bool on = alarmCheckbox_->isON();
  for (QWidget* control :
       std::initializer_list<QWidget*>{intervalField_, timeField_, daysMonth_, beforeAfter_})
    control->setEnabled(on);
}

// The table selection is read at the moment of the call, so whoever changes the selection has to
// call this again. Text changes reach it through controlTextDidChange.
void KvCalendarReminderContentView::updateButtonActiviation() {
  setOkButtonEnabled(!intervalField_->text().isEmpty() && timeValue().has_value() &&
                     !table_->osxTableView()->selectedRowIndexes().empty());
}

void KvCalendarReminderContentView::controlTextDidChange(KvTextField& field) {
  if (&field == intervalField_) {
    QString digits;
    for (const QChar c : field.text())
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    // The length is tested first so that a very long string is never judged by toLongLong, which
    // yields 0 on overflow and would slip under the limit. "4000" and "12345" both become "3650",
    // while "12a" has already become "12".
    if (digits.size() > 4 || digits.toLongLong() > kMaximumInterval)
      digits = QString::number(kMaximumInterval);
    // The text is written back only if it differs. A cleaned text passes the filter unchanged, so
    // a further change report for it would find nothing to correct.
    if (digits != field.text()) field.setText(digits);
  }
  updateButtonActiviation();
}

// An empty field keeps the focus. A time that cannot be read may be left standing, and then
// timeValue has no value and OK stays disabled.
bool KvCalendarReminderContentView::controlTextShouldEndEditing(KvTextField& field) {
  return !field.text().isEmpty();
}

void KvCalendarReminderContentView::layoutSubviews() {
  // okButton_ is the last control created, so while it is null the others may be missing too.
  if (!okButton_) return;
  const QRectF b = bounds();
  const double w = b.width();
  const double c = w - 40;
  // Everything is placed relative to the button row, which leaves 20 points below its 22 point
  // buttons; y grows downwards. In a view 270 high, y0 is 228, the time row is at 186, the
  // interval row at 160 and the checkbox at 134.
  const double y0 = b.height() - 42;
  const double a = std::ceil(alarmCheckbox_->neededSize().width());
  const auto labelSize = [c](const KvLabel* label) {
    const QSizeF size = label->currentNeededSizeForWidth(c);
    // The label draws its text 2 points in from each side.
    return QSizeF(std::ceil(size.width()) + 4, std::ceil(size.height()));
  };
  // The buttons are placed from the right edge inwards, so OK needs its frame before Cancel can be
  // put 8 points to its left.
  const double okWidth = std::ceil(okButton_->neededWidth());
  okButton_->setFrame(QRectF(w - 20 - okWidth, y0, okWidth, 22));
  const double cancelWidth = std::ceil(cancelButton_->neededWidth());
  cancelButton_->setFrame(QRectF(okButton_->frame().x() - 8 - cancelWidth, y0, cancelWidth, 22));
  const QSizeF time = labelSize(timeLabel_);
  timeLabel_->setFrame(QRectF(a + 20, y0 - 42, time.width(), time.height()));
  // f is the common left edge of both text fields. It follows from the checkbox and time label
  // widths; the day label is then set to end 4 points before it, so its start moves with the
  // translation.
  const double f = a + 20 + time.width() + 4;
  timeField_->setFrame(QRectF(f, y0 - 42, 60, 22));
  const QSizeF day = labelSize(dayLabel_);
  dayLabel_->setFrame(QRectF(f - 4 - day.width(), y0 - 68, day.width(), day.height()));
  intervalField_->setFrame(QRectF(f, y0 - 68, 60, 22));
  daysMonth_->setFrame(QRectF(f + 64, y0 - 68, 100, 22));
  beforeAfter_->setFrame(QRectF(f + 168, y0 - 68, 100, 22));
  alarmCheckbox_->setFrame(QRectF(20, y0 - 94, a, 22));
  double tableHeight = y0 - 136;
  if (isRecurring_) {
    recurringSelection_->setFrame(QRectF(28, y0 - 136, 200, 22));
    const QSizeF description = labelSize(recurringDescription_);
    recurringDescription_->setFrame(
        QRectF(20, y0 - 140 - description.height(), description.width(), description.height()));
    // The table ends where the description begins: 20 + (y0 - 160 - height) = y0 - 140 - height.
    // Changing one of the two offsets means changing the other.
    tableHeight = y0 - 160 - description.height();
  }
  // A small frame makes the remainder negative: a height of 10 gives y0 = -32 and a table height
  // of -168, which is raised to 0.
  table_->setFrame(QRectF(20, 20, c, std::max(0.0, tableHeight)));
}
