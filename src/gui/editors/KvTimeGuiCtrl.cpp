/*
 * Shows a panel for choosing a time period and passes each choice to a delegate, which owns the
 * period. The control keeps copies of the delegate's mode, start and end, and works out new
 * proposals from them. Buttons, menu and date fields compute a period and hand it to send, which
 * leaves the copies as they are; they change when updateFromTimeDelegate reads the delegate again.
 * The child controls are built by loadGui at the first showing, and much of the code does nothing
 * before that. While the panel is shown, an application-wide event filter can ask the delegate to
 * close it after a click elsewhere.
 */
#include "KvTimeGuiCtrl.h"

#include "Bundle.h"
#include "FontTable.h"
#include "KvButton.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvTitleLabel.h"
#include "KvVisualEffectView.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

#include <QtCore/QUrl>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

// Deletes the child and clears the member. The member becomes null before the deletion, which
// happens when owned goes out of scope, so code run by the child's destructor no longer finds it.
// A null child is fine.
template <class T>
void timeCtrlDiscard(QPointer<T>& child) {
  const std::unique_ptr<T> owned(child.data());
  child = nullptr;
}

// Each call makes its own SVGData, so recolouring one button's icon leaves the others alone.
std::shared_ptr<SVGData> timeCtrlIcon(const QString& name, const QColor& main,
                                      const QColor& border) {
  auto svg = std::make_shared<SVGData>(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QStringLiteral("/svg/") + name));
  svg->convertPathesFromXmlDoc();
  svg->setMainColor(main);
  svg->setBorderColor(border);
  return svg;
}

}  // namespace

KvTimeGuiCtrl::KvTimeGuiCtrl(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), borderColor_(KvColor::grayColor()) {
  // Shown only by showTimePeriodCtrl: made inside a pane not shown yet, it would otherwise
  // appear with the pane, empty, before anyone asked for it.
  setHidden(true);
}

KvTimeGuiCtrl::~KvTimeGuiCtrl() {
  // The application can already be gone when a widget is destroyed late, hence the test of qApp.
  // The filter is taken out before the children go, so no event reaches eventFilter in a
  // half-dismantled control.
  if (monitorInstalled_ && qApp) qApp->removeEventFilter(this);
  monitorInstalled_ = false;
  unloadGui();
}

// ---- Showing ----------------------------------------------------------------------------------

void KvTimeGuiCtrl::showTimePeriodCtrl() {
  // Has to come first: updateFromTimeDelegate returns at once while the controls do not exist.
  loadGui();
  // Shown over whatever its owner laid out beneath it (a chart, a list), as a panel on top.
  raise();
  setHidden(false);
  if (delegate_) updateFromTimeDelegate();
  // Called directly as well as from showEvent, because Qt sends no show event while a parent is
  // still invisible.
  updateClickMonitor();
}

void KvTimeGuiCtrl::hideTimePeriodCtrl() {
  setHidden(true);
  updateClickMonitor();
}

// isHidden tells whether this widget itself was hidden, not whether it is on screen. A widget
// without a parent is its own window, and such a control does not count as showing.
bool KvTimeGuiCtrl::isShowing() const { return !isHidden() && window() && window() != this; }

void KvTimeGuiCtrl::setTime_delegate(KvTimeGuiCtrlDelegateProtocol* delegate) {
  if (delegate == delegate_) return;
  delegate_ = delegate;
  updateFromTimeDelegate();
}

// ---- Building ---------------------------------------------------------------------------------

void KvTimeGuiCtrl::addViewAsSubview(QWidget* view) {
  // Without the effect view the call does nothing, so loadGui creates that view before any other
  // control.
  if (effectView_) effectView_->addSubview(view);
}

void KvTimeGuiCtrl::loadGui() {
  // Makes repeated calls harmless, so each showing can call this method.
  if (isGuiLoaded_) return;
  effectView_ = new KvVisualEffectView(bounds());
  addSubview(effectView_);
  const QColor border = borderColor_.systemColor();
  const auto arrow = [&](const QString& icon, const QString& name, auto action) {
    auto* button = new KvButton(bounds());
    button->setButtonStyle(1);
    button->setSvgData(timeCtrlIcon(icon, border, border));
    // The member pointer is captured by value, because the callback outlives the arrow lambda and
    // its parameters.
    button->setActionForTarget(name, this, [this, action](const QVariant&) { (this->*action)(); });
    addViewAsSubview(button);
    return button;
  };
  prevButton_ = arrow(QStringLiteral("prev2.svg"), QString::fromLatin1(kPrevPeriodCommand),
                      &KvTimeGuiCtrl::prevPeriod);
  nextButton_ = arrow(QStringLiteral("next2.svg"), QString::fromLatin1(kNextPeriodCommand),
                      &KvTimeGuiCtrl::nextPeriod);
  todayButton_ = new KvButton(bounds());
  todayButton_->setButtonStyle(1);
  todayButton_->setText(kvp::tr("_TODAY"));
  todayButton_->setActionForTarget(QString::fromLatin1(kShowTodayCommand), this,
                                   [this](const QVariant&) { showToday(); });
  addViewAsSubview(todayButton_);
  modeButton_ = new KvPopUpButton(bounds());
  // Works with the observer registered at the end of this method: pressing the mouse on the pop-up
  // button ends an edit in a date field before a new mode is chosen.
  modeButton_->setPostNotificationForMouseDown(true);
  modeButton_->setControlType(3);
  addPeriodPopupMenu();
  addViewAsSubview(modeButton_);
  if (intervalModus_ == -1) addDateTextFields();
  periodLabel_ = new KvTitleLabel(bounds());
  periodLabel_->setTextAlignment(Qt::AlignHCenter);
  periodLabel_->setDrawShadow(false);
  periodLabel_->setTextAlignmentVertical(0);
  periodLabel_->setFont(kvp::FontTable::systemFont(13));
  periodLabel_->setAdjustsFontSizeToFitWidth(true);
  addViewAsSubview(periodLabel_);
  // Must be set before the next two steps, since both addAutoUpdatePeriodButton and layoutSubviews
  // return while it is false.
  isGuiLoaded_ = true;
  if (supportAutoUpdate_) addAutoUpdatePeriodButton();
  layoutSubviews();
  popUpObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvPopUpButton::mouseDownNotification(), nullptr,
      [this](const kvp::Notification&) { removeFirstReponderFromTextFields(); }, this);
}

// Undoes loadGui, so a later showing builds everything afresh. The observer goes first because its
// callback reads the date fields, and the effect view goes last because the other controls were
// added to it.
void KvTimeGuiCtrl::unloadGui() {
  if (popUpObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(popUpObserver_);
  popUpObserver_ = 0;
  timeCtrlDiscard(startField_);
  timeCtrlDiscard(endField_);
  timeCtrlDiscard(autoButton_);
  timeCtrlDiscard(prevButton_);
  timeCtrlDiscard(nextButton_);
  timeCtrlDiscard(todayButton_);
  timeCtrlDiscard(modeButton_);
  timeCtrlDiscard(periodLabel_);
  timeCtrlDiscard(effectView_);
  isGuiLoaded_ = false;
}

// The tags are the mode numbers used throughout: -1 for a manual period, 2 to 5 for week, month,
// quarter and year. updateFromTimeDelegate selects the entry by the same number, so tag and mode
// must stay equal. Mode 1, a single day, is handled elsewhere but has no entry here.
void KvTimeGuiCtrl::addPeriodPopupMenu() {
  if (!modeButton_) return;
  auto* menu = new KvMenu();
  const auto add = [&](const char* key, qint64 tag) {
    auto* item = new KvMenuItem(kvp::tr(key));
    item->setTag(tag);
    item->setActionForTarget(QString::fromLatin1(kSetTimePeriodCommand), this,
                             [this](KvMenuItem& chosen) { setTimePeriod(&chosen); });
    menu->addItem(item);
  };
  add("_MANUAL", -1);
  menu->addSeparator();
  add("_WEEK", 2);
  add("_MONTH", 3);
  add("_QUARTER", 4);
  add("_YEAR", 5);
  modeButton_->setMenu(menu);
}

void KvTimeGuiCtrl::addDateTextFields() {
  for (QPointer<KvDateTextView>* field : {&startField_, &endField_}) {
    // A field that exists is kept, since updateGuiElements comes through here at each refresh in
    // manual mode and must not replace a field the user is working in.
    if (*field) continue;
    auto* view = new KvDateTextView(bounds());
    view->setDelegate(this);
    view->setShowStepperButtons(false);
    addViewAsSubview(view);
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    view->show();
    *field = view;
  }
}

void KvTimeGuiCtrl::addAutoUpdatePeriodButton() {
  // Before the controls are built the wish is only remembered in supportAutoUpdate_, and loadGui
  // acts on it later.
  if (autoButton_ || !isGuiLoaded_) return;
  autoButton_ = new KvButton(bounds());
  autoButton_->setButtonStyle(1);
  autoButton_->setSvgMaxSize(QSizeF(8, 8));
  autoButton_->setSvgData(timeCtrlIcon(QStringLiteral("auto_time_period_symbol.svg"),
                                       Qt::transparent, borderColor_.systemColor()));
  // Matches the transparent icon just set. If the delegate is already following the current time,
  // updateFromTimeDelegate sees the difference and loads the green icon.
  autoIconState_ = 0;
  autoButton_->setActionForTarget(QStringLiteral("toggleAutoUpdatePeriodMode:"), this,
                                  [this](const QVariant&) { toggleAutoUpdatePeriodMode(); });
  addViewAsSubview(autoButton_);
  autoButton_->show();
}

void KvTimeGuiCtrl::setSupportAutoUpdateTimePeriod(bool support) {
  if (support == supportAutoUpdate_) return;
  supportAutoUpdate_ = support;
  if (!support)
    timeCtrlDiscard(autoButton_);
  else
    addAutoUpdatePeriodButton();
  layoutSubviews();
}

void KvTimeGuiCtrl::removeFirstReponderFromTextFields() {
  // The list holds copies of the guarded pointers. If ending the edit in the first field leads to
  // the second being discarded, its copy reads null and is skipped.
  for (const QPointer<KvDateTextView>& field : {startField_, endField_})
    if (field && field->dateField() && field->dateField()->isEditing())
      field->dateField()->resignFirstResponder();
}

// ---- Layout -----------------------------------------------------------------------------------

void KvTimeGuiCtrl::layoutSubviews() {
  if (!isGuiLoaded_) return;
  const QRectF b = bounds();
  const double X = b.x(), Y = b.y(), W = b.width(), H = b.height();
  // The lower row takes the odd point. With 200 x 41, a Today width of 40 and the auto button
  // shown, h is 20 and the lower row is 21 high: Today covers 22 to 62, the mode button 62 to 156,
  // the auto button 156 to 178, and the next arrow the rest.
  const double h = std::floor(H / 2);
  effectView_->setFrame(b);
  prevButton_->setFrame(QRectF(X, Y, 22, H));
  nextButton_->setFrame(QRectF(X + W - 22, Y, 22, H));
  const double t = std::ceil(todayButton_->neededSize().width());
  todayButton_->setFrame(QRectF(X + 22, Y + h, t, H - h));
  const double a = autoButton_ ? 22 : 0;
  if (autoButton_) autoButton_->setFrame(QRectF(X + W - 44, Y + h, 22, H - h));
  modeButton_->setFrame(QRectF(X + 22 + t, Y + h, W - 44 - t - a, H - h));
  if (intervalModus_ != -1 || !startField_ || !endField_) {
    periodLabel_->setFrame(QRectF(X + 22, Y, W - 44, h));
  } else {
    // The label gets the width of its text and the fields share what is left, so the text has to
    // be set before the layout runs. At a width of 200 and a label of 16, q is 70: start covers 22
    // to 92, the label 92 to 108, end 108 to 178.
    const double l =
        std::ceil(QFontMetricsF(periodLabel_->font()).horizontalAdvance(periodLabel_->text()));
    const double q = std::floor((W - 44 - l) * 0.5);
    startField_->setFrame(QRectF(X + 22, Y, q, h));
    periodLabel_->setFrame(QRectF(X + 22 + q, Y, l, h));
    endField_->setFrame(QRectF(X + 22 + q + l, Y, q, h));
  }
}

void KvTimeGuiCtrl::setFrameSize(const QSizeF& size) {
  // Read before the base class call, which changes it. The children are placed relative to the
  // bounds, so a mere move needs no new layout.
  const QSizeF old = frame().size();
  KvView::setFrameSize(size);
  if (size != old) layoutSubviews();
}

void KvTimeGuiCtrl::setFrame(const QRectF& frame) {
  const QSizeF old = this->frame().size();
  KvView::setFrame(frame);
  if (frame.size() != old) layoutSubviews();
}

// ---- Showing the delegate's period ------------------------------------------------------------

void KvTimeGuiCtrl::updateFromTimeDelegate() {
  if (!delegate_ || !isGuiLoaded_) return;
  // Noted before anything changes, so that the delegate hears of a new size just when it differs,
  // and after the controls show the new state.
  const QSizeF noted = neededSize();
  if (delegate_->supportForAutoTimePeriodUpdates()) {
    supportAutoUpdate_ = true;
    addAutoUpdatePeriodButton();
    const int state = delegate_->isAutoTimePeriodUpdateActive() ? 1 : 0;
    // The icon is read from its file only when the follow state changes.
    if (autoButton_ && state != autoIconState_) {
      autoIconState_ = state;
      const QColor main = state ? KvColor::greenColor().systemColor() : QColor(Qt::transparent);
      autoButton_->setSvgData(timeCtrlIcon(QStringLiteral("auto_time_period_symbol.svg"), main,
                                           borderColor_.systemColor()));
      autoButton_->update();
    }
  } else {
    setSupportAutoUpdateTimePeriod(false);
  }
  intervalModus_ = delegate_->timePeriodModus();
  modeButton_->selectItemWithTag(intervalModus_);
  startDate_ = delegate_->currentStartDate();
  endDate_ = delegate_->currentEndDate();
  updateGuiElements();
  if (neededSize() != noted) delegate_->neededSizeForTimeControlChanged(*this);
}

void KvTimeGuiCtrl::updateGuiElements() {
  if (!isGuiLoaded_) return;
  if (intervalModus_ == -1) {
    addDateTextFields();
    // An invalid date leaves the field as it is instead of clearing it.
    if (startDate_.isValid()) startField_->setDate(startDate_);
    if (endDate_.isValid()) endField_->setDate(endDate_);
    periodLabel_->setText(kvp::tr("_TIME_PERIOD_TO"));
  } else {
    // Outside manual mode the fields are deleted, not hidden; layoutSubviews then gives the label
    // the whole width between the arrows.
    timeCtrlDiscard(startField_);
    timeCtrlDiscard(endField_);
    periodLabel_->setText(KvHelper::helper()->periodDescriptionForDate1Date2(startDate_, endDate_));
  }
  layoutSubviews();
}

// ---- Proposing periods ------------------------------------------------------------------------

std::pair<QDateTime, QDateTime> KvTimeGuiCtrl::periodContaining(qint64 mode,
                                                                const QDateTime& date) {
  // Finds the first and last day of the period around the date and widens them to the start of the
  // first day and the end of the last. A day in the middle of May with mode 3 gives the whole of
  // May.
  const KvHelper& h = *KvHelper::helper();
  QDateTime first, last;
  switch (mode) {
    case 1:
      first = date;
      last = date;
      break;
    case 2:
      first = h.getFirstDayOfWeekForDate(date);
      last = h.getLastDayOfWeekForDate(date);
      break;
    case 3:
      first = h.getFirstDayOfMonthForDate(date);
      last = h.getLastDayOfMonthForDate(date);
      break;
    case 4:
      first = h.getFirstDayOfQuarterForDate(date);
      last = h.getLastDayOfQuarterForDate(date);
      break;
    case 5:
      first = h.getFirstDayOfYearForDate(date);
      last = h.getLastDayOfYearForDate(date);
      break;
    default:
      // An unknown mode, manual included, gives two invalid dates, which send refuses.
      return {};
  }
  return {h.getFirstDayTimeOfDay(first), h.getLastDayTimeOfDay(last)};
}

// The common way out for proposals. It does not touch startDate_ or endDate_, so the display
// follows only once the delegate's values are read back.
void KvTimeGuiCtrl::send(qint64 mode, const QDateTime& start, const QDateTime& end) {
  if (!delegate_ || !start.isValid() || !end.isValid()) return;
  delegate_->setTimePeriodModusStartDateEndDate(mode, start, end);
}

void KvTimeGuiCtrl::setTimePeriod(const KvMenuItem* sender) {
  if (!delegate_) return;
  // Without a sender the current mode is applied again.
  const qint64 mode = sender ? sender->tag() : intervalModus_;
  const KvHelper& h = *KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  QDateTime reference = now;
  // The new period is built around today unless today lies outside the shown one. With last year's
  // March shown, choosing the quarter gives last year's first quarter; with the current month
  // shown, it gives the current quarter.
  if (startDate_.isValid() && (startDate_ > now || (endDate_.isValid() && endDate_ < now)))
    reference = startDate_;
  (void)h;
  if (mode == 3 || mode == 4 || mode == 5) {
    const auto period = periodContaining(mode, reference);
    send(mode, period.first, period.second);
  } else if (mode == -1) {
    // Going to manual keeps the shown dates and changes just the kind of period.
    send(-1, startDate_, endDate_);
  } else {
    // Takes the week entry and any other tag, mode 1 among them, so what is sent is a week with
    // mode 2.
    const auto period = periodContaining(2, reference);
    send(2, period.first, period.second);
  }
}

void KvTimeGuiCtrl::showToday() {
  if (!delegate_) return;
  const KvHelper& h = *KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  const qint64 mode = intervalModus_;
  std::pair<QDateTime, QDateTime> period;
  // Week is left to the last branch, which also gives unknown modes the current week; the mode
  // itself is sent on unchanged.
  if (mode >= 1 && mode <= 5 && mode != 2) {
    period = periodContaining(mode, now);
  } else if (mode == -1) {
    if (!startDate_.isValid() || !endDate_.isValid()) return;
    // A manual period keeps its length and ends today: with n = 6 it starts six days before today.
    // A negative n is raised to 0, because the conversion to an unsigned count would turn it into
    // a huge number.
    const qint64 n = h.getDaysBeetweenDate1AndDate2(startDate_, endDate_);
    period.second = h.getLastDayTimeOfDay(now);
    period.first =
        h.getFirstDayTimeOfDay(h.subOneDayRecurrences(now, quint64(std::max<qint64>(n, 0))));
  } else {
    period = periodContaining(2, now);
  }
  send(mode, period.first, period.second);
}

void KvTimeGuiCtrl::prevPeriod() { stepPeriod(false); }

void KvTimeGuiCtrl::nextPeriod() { stepPeriod(true); }

// The period before or after the shown one, of the same kind; a custom period keeps its length
// and borders the shown one.
void KvTimeGuiCtrl::stepPeriod(bool forward) {
  if (!delegate_ || !startDate_.isValid()) return;
  const KvHelper& h = *KvHelper::helper();
  const qint64 mode = intervalModus_;
  QDateTime start, end;
  switch (mode) {
    case 1: {
      const QDateTime day = forward ? h.addOneDay(startDate_) : h.subOneDay(startDate_);
      start = h.getFirstDayTimeOfDay(day);
      end = h.getLastDayTimeOfDay(day);
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      // Only the start is moved by one unit; the end is looked up anew, since periods differ in
      // length. From April, the start becomes 1 May and the end 31 May, where moving the old end
      // would give 30 May. The start is not aligned again, so the shown one has to be the first
      // day of its period.
      const QDateTime moved =
          mode == 2   ? (forward ? h.addOneWeek(startDate_) : h.subOneWeek(startDate_))
          : mode == 3 ? (forward ? h.addOneMonth(startDate_) : h.subOneMonth(startDate_))
          : mode == 4 ? (forward ? h.addOneQuarter(startDate_) : h.subOneQuarter(startDate_))
                      : (forward ? h.addOneYear(startDate_) : h.subOneYear(startDate_));
      start = h.getFirstDayTimeOfDay(moved);
      end = periodContaining(mode, moved).second;
      break;
    }
    case -1: {
      if (!endDate_.isValid()) return;
      // For a shown period from day 10 to day 16, n is 6: forward gives 17 to 23, backward gives 3
      // to 9. Going back, the end is found first and the start counted from it.
      const qint64 n = std::max<qint64>(h.getDaysBeetweenDate1AndDate2(startDate_, endDate_), 0);
      if (forward) {
        start = h.getFirstDayTimeOfDay(h.addOneDay(endDate_));
        end = h.getLastDayTimeOfDay(h.addOneDayRecurrences(start, quint64(n)));
      } else {
        end = h.getLastDayTimeOfDay(h.subOneDay(startDate_));
        start = h.getFirstDayTimeOfDay(h.subOneDayRecurrences(end, quint64(n)));
      }
      break;
    }
    default:
      return;
  }
  send(mode, start, end);
}

void KvTimeGuiCtrl::toggleAutoUpdatePeriodMode() {
  if (!delegate_) return;
  // The delegate's state decides, not the icon. It is switched before showToday, so the delegate
  // already follows the current time when the new period arrives. Switching off leaves the period
  // alone.
  const bool on = !delegate_->isAutoTimePeriodUpdateActive();
  delegate_->setAutoTimePeriodUpdateActive(on);
  if (on) showToday();
}

void KvTimeGuiCtrl::dateViewDidChangeDateWithStringValue(KvDateTextView& view,
                                                         const QDateTime& date,
                                                         const QString& /*text*/) {
  if (!date.isValid() || !delegate_) return;
  const KvHelper& h = *KvHelper::helper();
  // The length before the edit, used when the edited date passes the other one. With 10 to 16
  // shown, a start of 12 keeps the end at 16, but a start of 20 moves the end to 26; an end of 8
  // moves the start to 2.
  const qint64 n = startDate_.isValid() && endDate_.isValid()
                       ? std::max<qint64>(h.getDaysBeetweenDate1AndDate2(startDate_, endDate_), 0)
                       : 0;
  QDateTime start = startDate_, end = endDate_;
  if (&view == startField_) {
    start = h.getFirstDayTimeOfDay(date);
    if (!(end.isValid() && h.date1SmallerDate2Date2(start, end)))
      end = h.getLastDayTimeOfDay(h.addOneDayRecurrences(start, quint64(n)));
  } else if (&view == endField_) {
    end = h.getLastDayTimeOfDay(date);
    if (!(start.isValid() && h.date1SmallerDate2Date2(start, end)))
      start = h.getFirstDayTimeOfDay(h.subOneDayRecurrences(end, quint64(n)));
  } else {
    // A report from any other date view is ignored.
    return;
  }
  send(intervalModus_, start, end);
}

void KvTimeGuiCtrl::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  // The translucent panel: rounded, with a border in the border colour.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  painter.fillPath(path, KvColor::kavaroBackgroundColor().colorWithNewAlpha(0.85).systemColor());
  painter.setPen(QPen(borderColor_.systemColor(), 1));
  painter.drawPath(path);
  painter.restore();
}

// ---- Closing on an outside click --------------------------------------------------------------

void KvTimeGuiCtrl::setClickOutsideCloses(bool closes) {
  clickOutsideCloses_ = closes;
  updateClickMonitor();
}

// Brings the filter in line with the current state and may be called at any time;
// monitorInstalled_ keeps installing and removing in pairs. The filter sits on the application
// because a click outside is delivered to other widgets.
void KvTimeGuiCtrl::updateClickMonitor() {
  const bool want = clickOutsideCloses_ && !isHidden() && window() != this && qApp;
  if (want && !monitorInstalled_) {
    qApp->installEventFilter(this);
    monitorInstalled_ = true;
  } else if (!want && monitorInstalled_) {
    qApp->removeEventFilter(this);
    monitorInstalled_ = false;
  }
}

// Covers an owner that shows or hides the control with plain widget calls, bypassing
// showTimePeriodCtrl and hideTimePeriodCtrl.
void KvTimeGuiCtrl::showEvent(QShowEvent* event) {
  KvView::showEvent(event);
  updateClickMonitor();
}

void KvTimeGuiCtrl::hideEvent(QHideEvent* event) {
  KvView::hideEvent(event);
  updateClickMonitor();
}

bool KvTimeGuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (monitorInstalled_ && event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // A release propagates to parents; the first delivery decides.
    const bool fresh = mouse->timestamp() != lastReleaseTimestamp_ || mouse->timestamp() == 0;
    lastReleaseTimestamp_ = mouse->timestamp();
    // Releases in another window, such as a separate dialog, do not close the control.
    if (fresh && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) &&
        isShowing() && widget->window() == window() && delegate_) {
      // The release may belong to any widget, so its global position is converted to this
      // control's coordinates before the test against rect.
      const QPointF inControl = mapFromGlobal(mouse->globalPosition());
      // The owner's button that toggles the control is no click outside: closed here, its own
      // action would open the control again at once.
      const QWidget* ignored = delegate_->viewToIgnoreTouch();
      // A child widget inside the owner's button counts as the button too.
      const bool onIgnored = ignored && (widget == ignored || ignored->isAncestorOf(widget));
      if (!onIgnored && !rect().contains(inControl.toPoint())) delegate_->closeGuiCtrl();
    }
  }
  // The click is not swallowed here: after a request to close, the event still takes the base
  // class's normal path.
  return KvView::eventFilter(watched, event);
}

// ---- Accessors ----

KvVisualEffectView* KvTimeGuiCtrl::backgroundEffectView() const { return effectView_; }
// The child accessors return null before loadGui and after unloadGui. The auto button also needs
// support for automatic updates, and the two date fields exist only while a manual period is
// shown, so callers have to test the result.
KvButton* KvTimeGuiCtrl::prevPeriodButton() const { return prevButton_; }
KvButton* KvTimeGuiCtrl::nextPeriodButton() const { return nextButton_; }
KvButton* KvTimeGuiCtrl::todayButton() const { return todayButton_; }
KvButton* KvTimeGuiCtrl::autoUpdatePeriodButton() const { return autoButton_; }
KvPopUpButton* KvTimeGuiCtrl::periodModusButton() const { return modeButton_; }
KvTitleLabel* KvTimeGuiCtrl::periodDescLabel() const { return periodLabel_; }
KvDateTextView* KvTimeGuiCtrl::startDateTextView() const { return startField_; }
KvDateTextView* KvTimeGuiCtrl::endDateTextView() const { return endField_; }
