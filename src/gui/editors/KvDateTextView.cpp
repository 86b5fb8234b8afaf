/*
 * Edits a date through a text field, optional step buttons and a calendar in an attached window.
 * Typed text, a step or a calendar pick becomes a proposed date that goes through realDate, where
 * the delegate may replace it; the result goes into date_ and the delegate is told afterwards.
 * date_ is the value held, and the field's text may differ from it while the user types. Focus or
 * Escape can open the calendar; a pick, the end of the edit or scrolling the view out of sight
 * closes it.
 */
#include "KvDateTextView.h"

#include "KvAttachedWindow.h"
#include "KvCDateFormatter.h"
#include "KvCalendarLayer.h"
#include "KvCalendarView.h"
#include "KvDateTextViewButton.h"
#include "KvDateTextViewProtocol.h"
#include "KvHelper.h"
#include "KvHelperGui.h"
#include "KvTextField.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollArea>

namespace {

// Deletes a child now (it is one of the view's own controls).
template <class T>
void dateViewDiscard(QPointer<T>& child) {
  // A null child is fine, so a button that was never made can be passed. The pointer is cleared
  // before the object dies at the end of the scope, so code running during the destruction already
  // finds null.
  const std::unique_ptr<T> owned(child.data());
  child = nullptr;
}

// A default that is stored and NO.
bool dateViewDefaultIsOff(const QString& key) {
  // A key with no stored value does not count as off, so the picker's settings act as on until a
  // NO is stored.
  const auto& defaults = kvp::UserDefaults::standardUserDefaults();
  return defaults.objectForKey(key).isValid() && !defaults.boolForKey(key);
}

}  // namespace

const QString& KvDateTextView::showDatePickerAutomaticallyKey() {
  static const QString key = QStringLiteral("ShowDatePickerAutomaticallyKey");
  return key;
}

const QString& KvDateTextView::autoOpenDatePickerKey() {
  static const QString key = QStringLiteral("autoOpenDatePicker");
  return key;
}

KvDateTextView::KvDateTextView(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  loadGuiElements();
}

// The picker goes first, while the controls still exist, and its calendar loses its pointer to
// this view.
KvDateTextView::~KvDateTextView() {
  closeDatePicker();
  unloadGuiElements();
}

KvTextField* KvDateTextView::dateField() const { return dateField_; }
KvDateTextViewButton* KvDateTextView::positiveButton() const { return positiveButton_; }
KvDateTextViewButton* KvDateTextView::negativeButton() const { return negativeButton_; }
QAbstractScrollArea* KvDateTextView::scrollViewToObserve() const { return scrollViewToObserve_; }
void KvDateTextView::setScrollViewToObserve(QAbstractScrollArea* scrollView) {
  scrollViewToObserve_ = scrollView;
}
KvAttachedWindow* KvDateTextView::datePickerWindow() const { return datePickerWindow_; }

// ---- Building ---------------------------------------------------------------------------------

void KvDateTextView::loadGuiElements() {
  // A second call would otherwise make another field and register the observers again.
  if (dateField_) return;
  if (showStepperButtons_) makeStepperButtonsAvailable();
  dateField_ = new KvTextField(bounds());
  dateField_->setControlType(2);
  dateField_->setVerticalTextAlignment(1);
  dateField_->setEscapeDelegate(this);
  dateField_->setDelegate(this);
  // Text that holds no date is never handed on nor put back silently: it stays, marked, with the
  // reason, until the user corrects it or presses Escape. No text is a date only where none is
  // allowed.
  dateField_->setTextReader(
      [this](const QString& text) {
        return text.trimmed().isEmpty() ? noDateAllowed_
                                        : KvCDateFormatter::dateFromTypedText(text).isValid();
      },
      KvTextField::TextKind::Date);
  dateField_->cell().setAlignment(Qt::AlignHCenter);
  dateField_->cell().setTextColor(KvColor::kavaroNormalTextColor());
  addSubview(dateField_);
  auto& center = kvp::NotificationCenter::defaultCenter();
  themeObserver_ = center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  // Registered for this view's own field, so that another date field taking the focus does not
  // open this picker.
  focusObserver_ = center.addObserver(
      KvTextField::becomeFirstResponderNotification(), dateField_.data(),
      [this](const kvp::Notification&) { dateViewDidBecomeFirstResponder(); }, this);
  layoutSubviews();
}

void KvDateTextView::unloadGuiElements() {
  auto& center = kvp::NotificationCenter::defaultCenter();
  // An id of 0 means not registered. Both ids are reset below, so unloading twice removes nothing
  // twice.
  if (themeObserver_) center.removeObserver(themeObserver_);
  if (focusObserver_) center.removeObserver(focusObserver_);
  themeObserver_ = focusObserver_ = 0;
  dateViewDiscard(dateField_);
  dateViewDiscard(positiveButton_);
  dateViewDiscard(negativeButton_);
}

void KvDateTextView::makeStepperButtonsAvailable() {
  const auto make = [this](bool positive) {
    auto* button = new KvDateTextViewButton(bounds());
    button->setPositiveButton(positive);
    button->setActionForTarget(
        positive ? QStringLiteral("riseDateAction:") : QStringLiteral("fallDateAction:"), this,
        [this, positive](const QVariant&) {
          if (positive)
            riseDateAction();
          else
            fallDateAction();
        });
    // loadGuiElements makes the buttons before the field, so they start enabled; buttons added
    // later by setShowStepperButtons copy the field's state.
    button->setEnabled(dateField_ ? dateField_->isEnabled() : true);
    button->setHidden(!editable_);
    addSubview(button);
    return button;
  };
  // Only a missing button is made, so the call can be repeated.
  if (!positiveButton_) positiveButton_ = make(true);
  if (!negativeButton_) negativeButton_ = make(false);
}

void KvDateTextView::layoutSubviews() {
  const QRectF r = bounds().adjusted(4, 2, -4, -2);
  if (!dateField_) return;
  if (!editable_) {
    dateField_->setFrame(r);
  } else if (showStepperButtons_ && positiveButton_ && negativeButton_) {
    // The buttons are stacked, each half the inner height wide, and the field starts one button
    // width after them. For bounds of 120 x 24, r is (4, 2, 112, 20) and b is 10: the buttons sit
    // at (4, 3) and (4, 13), each 10 x 9, and the field gets (24, 0, 92, 24).
    const double b = r.height() * 0.5;
    positiveButton_->setFrame(QRectF(r.x(), r.y() + 1, b, b - 1));
    negativeButton_->setFrame(QRectF(r.x(), r.y() + b + 1, b, b - 1));
    dateField_->setFrame(QRectF(r.x() + 2 * b, r.y() - 2, r.width() - 2 * b, r.height() + 4));
  } else {
    dateField_->setFrame(QRectF(r.x(), r.y() - 2, r.width(), r.height() + 4));
  }
}

void KvDateTextView::setFrame(const QRectF& frame) {
  KvView::setFrame(frame);
  layoutSubviews();
  // The open picker hangs on this view and has to follow its new place.
  if (datePickerWindow_) datePickerWindow_->positionWindowRelativeToAttachmentTarget();
}

void KvDateTextView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  KvHelperGui::drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(painter, bounds(),
                                                                                  false, false);
}

// ---- Properties -------------------------------------------------------------------------------

QString KvDateTextView::standardText(const QDateTime& date) const {
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(date);
}

// Updates the held date, the calendar and the text without asking or telling the delegate; that is
// left to the callers. An invalid date empties the text only where noDateAllowed_ is set, so a
// caller that needs it empty in any case writes the text itself.
void KvDateTextView::setDate(const QDateTime& date) {
  // Validity is compared too, so a change between a date and no date is not taken for no change.
  if (date == date_ && date.isValid() == date_.isValid()) return;
  date_ = date;
  if (calendarLayer_) calendarLayer_->setDate(date);
  if (!dateField_) return;
  if (date.isValid())
    dateField_->setText(standardText(date));
  else if (noDateAllowed_)
    dateField_->setText(QString());
}

// Where no date is allowed, any text that cannot be read as a date sets none, not just the empty
// text; elsewhere such text changes nothing.
void KvDateTextView::setText(const QString& text) {
  const QDateTime parsed = KvCDateFormatter::dateFromTypedText(text);
  if (parsed.isValid())
    setDate(parsed);
  else if (noDateAllowed_)
    setDate(QDateTime());
}

QString KvDateTextView::text() const { return dateField_ ? dateField_->text() : QString(); }

void KvDateTextView::setPlaceholder(const QString& placeholder) {
  placeholderString_ = placeholder;
  if (dateField_) dateField_->setPlaceholder(placeholder);
}

QFont KvDateTextView::font() const { return dateField_ ? dateField_->font() : QFont(); }

void KvDateTextView::setFont(const QFont& font) {
  if (dateField_) dateField_->setFont(font);
}

bool KvDateTextView::isEnabled() const { return dateField_ && dateField_->isEnabled(); }

void KvDateTextView::setEnabled(bool enabled) {
  if (dateField_) dateField_->setEnabled(enabled);
  if (positiveButton_) positiveButton_->setEnabled(enabled);
  if (negativeButton_) negativeButton_->setEnabled(enabled);
}

QWidget* KvDateTextView::keyView() const { return dateField_; }

void KvDateTextView::setEditable(bool editable) {
  if (editable == editable_) return;
  editable_ = editable;
  if (positiveButton_) positiveButton_->setHidden(!editable);
  if (negativeButton_) negativeButton_->setHidden(!editable);
  if (dateField_) dateField_->cell().setAlignment(editable ? Qt::AlignHCenter : Qt::AlignLeft);
  layoutSubviews();
  update();
}

void KvDateTextView::setShowStepperButtons(bool show) {
  if (show == showStepperButtons_) return;
  showStepperButtons_ = show;
  if (show) {
    makeStepperButtonsAvailable();
  } else {
    dateViewDiscard(positiveButton_);
    dateViewDiscard(negativeButton_);
  }
  // New buttons have the whole bounds as their frame until this runs, and after a removal the
  // field takes their space back.
  layoutSubviews();
}

void KvDateTextView::onButtonResignFirstResponder() {
  if (notifyOnlyOnResign_) tellDelegate();
}

void KvDateTextView::scrollIntoSight() {
  // Only the nearest enclosing scroll area is moved; areas further out stay as they are.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      area->ensureWidgetVisible(this, 0, 0);
      return;
    }
}

bool KvDateTextView::becomeFirstResponder() {
  if (!dateField_) return false;
  const bool ok = dateField_->becomeFirstResponder();
  if (ok && parentWidget()) scrollIntoSight();
  return ok;
}

// ---- Stepping and committing ------------------------------------------------------------------

QDateTime KvDateTextView::realDate(const QDateTime& proposed) {
  // Must run before date_ changes, as the delegate is shown the old date beside the proposed one.
  // No answer accepts the proposal; an answer holding an invalid date means no date.
  if (!delegate_) return proposed;
  const auto answer =
      delegate_->realDateForDateViewWhenTryingToChangeDateFromDateToDate(*this, date_, proposed);
  return answer ? *answer : proposed;
}

void KvDateTextView::tellDelegate() {
  if (delegate_) delegate_->dateViewDidChangeDateWithStringValue(*this, date_, text());
}

void KvDateTextView::stepDate(int direction) {
  // Without a date there is no day to step from, so the buttons do nothing and the delegate hears
  // nothing.
  if (!date_.isValid()) return;
  const KvHelper& helper = *KvHelper::helper();
  const QDateTime moved = direction > 0 ? helper.addOneDay(date_) : helper.subOneDay(date_);
  if (!moved.isValid()) return;
  const QDateTime chosen = realDate(moved);
  setDate(chosen);
  // setDate writes no text when the chosen date is the one already held. If the delegate refuses a
  // step by answering the old date, this line still puts the standard form over whatever was
  // typed.
  if (dateField_) dateField_->setText(chosen.isValid() ? standardText(chosen) : QString());
  tellDelegate();
}

void KvDateTextView::riseDateAction() { stepDate(+1); }
void KvDateTextView::fallDateAction() { stepDate(-1); }

// Settles the field's text at the end of an edit. A readable date goes through realDate, and blank
// text becomes no date where that is allowed; both are told to the delegate. Other text gives way
// to the held date, or to an empty field if there is none, and nothing is told.
void KvDateTextView::textDidChange() {
  if (!editable_ || !dateField_) return;
  const QString typed = dateField_->text();
  // The date as shown is the date held: nothing to read, nothing to tell.
  if (date_.isValid() && typed == standardText(date_)) return;
  const QDateTime parsed = KvCDateFormatter::dateFromTypedText(typed);
  if (parsed.isValid()) {
    const QDateTime chosen = realDate(parsed);
    setDate(chosen);
    // The held date typed in another notation gets past the check above, but setDate then returns
    // early, so the standard form is written here.
    dateField_->setText(chosen.isValid() ? standardText(chosen) : QString());
    tellDelegate();
  } else if (typed.trimmed().isEmpty() && noDateAllowed_) {
    dateField_->setText(QString());
    setDate(QDateTime());
    tellDelegate();
  } else if (date_.isValid()) {
    dateField_->setText(standardText(date_));
  } else {
    dateField_->setText(QString());
    date_ = QDateTime();
  }
}

// ---- Focus and the picker ---------------------------------------------------------------------

void KvDateTextView::dateViewDidBecomeFirstResponder() {
  if (!dateField_) return;
  // The placeholder is hidden during the edit; controlTextDidEndEditing puts it back from
  // placeholderString_.
  if (!placeholderString_.isEmpty()) dateField_->setPlaceholder(QString());
  scrollIntoSight();
  // With the setting off or the view not editable, focus still scrolls the view into sight but
  // leaves the picker alone.
  if (dateViewDefaultIsOff(showDatePickerAutomaticallyKey()) || !editable_) return;
  if (dateField_->isEditing())
    openDatePicker();
  else
    closeDatePicker();
}

void KvDateTextView::openDatePicker() {
  // This setting blocks each way of opening, Escape included, while the one checked on focus
  // blocks only the automatic opening. The window check keeps it to one picker at a time.
  if (dateViewDefaultIsOff(autoOpenDatePickerKey()) || datePickerWindow_) return;
  auto* window = new KvAttachedWindow(this);
  window->setDistanceToAttachmentTarget(2);
  // Only with a scroll view to observe does this view become the window's delegate, which lets it
  // close the picker once it has scrolled out of sight.
  if (scrollViewToObserve_) {
    window->setObservedScrollView(scrollViewToObserve_);
    window->setAttachedDelegate(this);
  }
  window->setMinimumWidth(190);
  window->setHeight(kPickerHeight);
  window->setBorderColor(KvColor::grayColor());
  KvView* box = window->contentContainerView();
  // The theme's background (white in the light theme): the calendar's days are drawn in the
  // theme's text colour, light on a fixed white box in a dark theme.
  box->setBackgroundColor(KvColor::kavaroBackgroundColor());
  window->show();
  datePickerWindow_ = window;
  calendarLayer_ = KvCalendarLayer::layerWithDate(date_);
  if (!date_.isValid()) calendarLayer_->setOriginalDate(QDateTime());
  calendarLayer_->setContentsScale(window->devicePixelRatioF());
  calendarLayer_->setCalendarLayerDelegate(this);
  auto* host = new KvCalendarView(box->bounds().toAlignedRect(), calendarLayer_, box);
  host->show();
  datePickerisShown_ = true;
  if (QWidget* top = window->window(); top && top != observedWindow_) {
    if (observedWindow_) observedWindow_->removeEventFilter(this);
    observedWindow_ = this->window();
    if (observedWindow_) observedWindow_->installEventFilter(this);
  }
}

// datePickerWindow_ is cleared before close(), so a call that comes back here while the window
// closes returns at the first check.
void KvDateTextView::closeDatePicker() {
  if (!datePickerWindow_) return;
  datePickerisShown_ = false;
  KvAttachedWindow* window = datePickerWindow_;
  datePickerWindow_ = nullptr;
  // The window is deleted later, so the calendar can outlive this call; without its delegate it no
  // longer reports to this view.
  if (calendarLayer_) calendarLayer_->setCalendarLayerDelegate(nullptr);
  window->close();
  // The pick that closes the picker arrives from inside the window's own mouse handling.
  window->deleteLater();
}

// Moving or resizing the observed window can shift this view on screen without a call to setFrame,
// so the picker is placed again. The event is passed on to the base class, not consumed.
bool KvDateTextView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == observedWindow_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move) && datePickerWindow_)
    datePickerWindow_->positionWindowRelativeToAttachmentTarget();
  return KvView::eventFilter(watched, event);
}

void KvDateTextView::calendarDateDidChange(const QDateTime& pickedDate) {
  const QDateTime date = pickedDate;  // committing the typed text changes the calendar's date
  closeDatePicker();
  // Ending the edit first lets textDidChange settle the typed text, so the pick comes last and
  // wins. After setDate the late commit would read the field again.
  if (dateField_ && dateField_->isEditing()) dateField_->resignFirstResponder();
  const QDateTime chosen = realDate(date);
  // date_ and the text are cleared directly, because setDate would leave the old text standing
  // where no date is not allowed.
  if (!chosen.isValid()) {
    date_ = QDateTime();
    if (dateField_) dateField_->setText(QString());
  } else {
    setDate(chosen);
  }
  if (delegate_)
    delegate_->dateViewDidChangeDateWithStringValue(
        *this, calendarLayer_ && chosen.isValid() ? calendarLayer_->date() : date_, text());
}

// Also reached when a pick takes the focus away; the picker is closed by then and closeDatePicker
// returns at once.
void KvDateTextView::controlTextDidEndEditing(KvTextField& /*field*/) {
  if (dateField_ && !placeholderString_.isEmpty()) dateField_->setPlaceholder(placeholderString_);
  textDidChange();
  closeDatePicker();
}

// Hands on the date typed so far while the edit continues, leaving the field's text untouched.
// Unreadable text, or a proposal the delegate turns into no date, changes nothing here and waits
// for textDidChange.
void KvDateTextView::controlTextDidCommitPendingEdit(KvTextField& /*field*/) {
  if (!editable_ || !dateField_) return;
  const QString typed = dateField_->text();
  QDateTime chosen;
  if (const QDateTime parsed = KvCDateFormatter::dateFromTypedText(typed); parsed.isValid()) {
    chosen = realDate(parsed);
    if (!chosen.isValid()) return;
  } else if (!typed.isEmpty() || !noDateAllowed_) {
    return;
  }
  // Committing the same date again tells the delegate nothing, so repeated commits give one
  // message per change.
  if (chosen == date_ && chosen.isValid() == date_.isValid()) return;
  // Not setDate: that writes the standard form over what is being typed.
  date_ = chosen;
  if (calendarLayer_) calendarLayer_->setDate(chosen);
  // The date as the end of the edit would hand it on: a delegate that reads the text reads the
  // standard form, not the beginning of a date ("12/1") it cannot read yet.
  if (delegate_)
    delegate_->dateViewDidChangeDateWithStringValue(
        *this, date_, chosen.isValid() ? standardText(chosen) : QString());
}

// Escape toggles the picker.
void KvDateTextView::escapeKeyPressed(KvTextField& field) {
  if (&field != dateField_ || !editable_) return;
  if (datePickerWindow_) {
    closeDatePicker();
  } else {
    // Scrolled first, so that the picker is attached to a view that is already in sight.
    scrollIntoSight();
    openDatePicker();
  }
}

void KvDateTextView::attachedWindowNeedsPositioningInScrollView(KvAttachedWindow& /*window*/,
                                                                QAbstractScrollArea& scrollView) {
  QWidget* viewport = scrollView.viewport();
  if (!viewport) return;
  // mapTo needs the viewport to be an ancestor of this view, so the observed scroll view must
  // contain it. A view 24 high at y = -30 covers -30 to -7, misses the viewport and closes the
  // picker; at y = -10 it still reaches 13 and the picker stays.
  const QRect mine(mapTo(viewport, QPoint(0, 0)), size());
  if (!mine.intersects(viewport->rect())) closeDatePicker();
}

// The cell keeps the colour it was given when the field was built, so a new theme has to set it
// again.
void KvDateTextView::colorThemeDidChange() {
  if (dateField_) dateField_->cell().setTextColor(KvColor::kavaroNormalTextColor());
  update();
}
