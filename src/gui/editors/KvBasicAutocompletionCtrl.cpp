/*
 * Hooks a completion list onto a text field by standing between the field and its earlier
 * delegate. A change of the text starts a one-shot timer, which ends in doAutocompletion;
 * subclasses build the entries there and call showOrUpdateList or closeList. A choice comes back
 * through userDidSelectAutocompletionObject, which writes the text, closes the list and runs the
 * callback. The pending timer and the open list are the state these methods share, at most one of
 * each, and the end of an edit drops both.
 */
#include "KvBasicAutocompletionCtrl.h"

#include <QtCore/QTimer>

#include <cmath>

#include "KvAutocompletionView.h"
#include "KvTextField.h"

KvBasicAutocompletionCtrl::KvBasicAutocompletionCtrl(KvTextField* field,
                                                     KvTextFieldDelegate* initialDelegate,
                                                     Callback callback,
                                                     const QObject* callbackObject)
    : field_(field),
      initialDelegate_(initialDelegate),
      callback_(std::move(callback)),
      callbackObject_(callbackObject) {
  // The earlier delegate is the one passed in, not one read from the field, so the caller must
  // hand over the delegate that should go on receiving the messages.
  if (field) {
    field->setDelegate(this);
    field->setAutocompletionTrigger(this);
  }
}

KvBasicAutocompletionCtrl::~KvBasicAutocompletionCtrl() {
  invalidateTimer();
  // The field would otherwise call a freed object.
  if (field_) {
    // Each slot is given back only while it still points here, so a delegate or trigger installed
    // later stays in place.
    if (field_->delegate() == this) field_->setDelegate(initialDelegate_);
    if (field_->autocompletionTrigger() == this) field_->setAutocompletionTrigger(nullptr);
  }
  closeList();
}

KvTextField* KvBasicAutocompletionCtrl::acTextField() const { return field_; }

double KvBasicAutocompletionCtrl::maxRowsToDisplay() const {
  return KvAutocompletionView::preferedVisibleItemLines();
}

// An entry without a string form gives an empty string, not nullopt, and choosing it would clear
// the field; subclasses whose entries are records override this.
std::optional<QString>
KvBasicAutocompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& object) {
  return object.toString();
}

void KvBasicAutocompletionCtrl::delayedAutocompletion() {
  invalidateTimer();
  timer_ = std::make_unique<QTimer>();
  timer_->setSingleShot(true);
  // QTimer takes whole milliseconds, 0.3 s giving 300; rounding keeps a product just below a whole
  // number from losing one.
  timer_->setInterval(int(std::lround(neededTimeToOpen_ * 1000)));
  // The timer is also the connection's context, so destroying it drops the lambda and its captured
  // pointer to this controller.
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    // The timer goes after its signal: a search may start the next one.
    timer_.release()->deleteLater();
    doAutocompletion();
  });
  timer_->start();
}

void KvBasicAutocompletionCtrl::invalidateTimer() {
  if (timer_) timer_->stop();
  timer_.reset();
}

void KvBasicAutocompletionCtrl::invalidateTimerAndClose() {
  invalidateTimer();
  closeList();
}

void KvBasicAutocompletionCtrl::closeList() {
  if (!list_) return;
  // Forgotten first: closing may come back here through the list's delegate.
  std::unique_ptr<KvAutocompletionView> list = std::move(list_);
  // The local pointer keeps the view alive until close() has returned, then deletes it.
  list->close();
}

void KvBasicAutocompletionCtrl::showOrUpdateList(const QVariantList& entries,
                                                 std::optional<double> minimumWidth) {
  // An open list only takes the new entries; minimumWidth and the row limit count when a list is
  // first made.
  if (list_) {
    list_->setCompletionObjects(entries);
    return;
  }
  list_ = KvAutocompletionView::showAutocompletionForTextField(field_, entries, this, this,
                                                               maxRowsToDisplay(), minimumWidth);
}

// A null callback object, whether given so or destroyed since, means the callback does not run.
void KvBasicAutocompletionCtrl::callCallback(const QVariant& object) {
  if (callbackObject_ && callback_) callback_(object);
}

QWidget* KvBasicAutocompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& /*list*/, const QVariant& /*object*/) {
  return nullptr;
}

double KvBasicAutocompletionCtrl::rowHeightForObject(const QVariant& /*object*/) { return 32; }

void KvBasicAutocompletionCtrl::userDidSelectAutocompletionObject(const QVariant& object) {
  if (!object.isValid()) return;
  const QVariant kept = object;  // valid until the callback returned
  // A search still waiting would bring the list back after the choice.
  invalidateTimer();
  // Without a text the field keeps its content, but the list still closes and the callback still
  // runs.
  if (const std::optional<QString> text = representedTextForTextfieldForAutocompletionObject(kept);
      text && field_) {
    field_->setText(*text);
  }
  closeList();
  callCallback(kept);
}

// A view that is no longer the current list is ignored, which also ends the re-entry from
// closeList.
void KvBasicAutocompletionCtrl::autocompletionShouldClose(KvAutocompletionView& list) {
  if (&list == list_.get()) closeList();
}

// An explicit request searches at once and replaces the delayed search.
void KvBasicAutocompletionCtrl::autocompletionShouldShowForTextField(KvTextField& field) {
  if (&field != field_) return;
  invalidateTimer();
  doAutocompletion();
}

void KvBasicAutocompletionCtrl::controlTextDidBeginEditing(KvTextField& field) {
  if (initialDelegate_) initialDelegate_->controlTextDidBeginEditing(field);
}

void KvBasicAutocompletionCtrl::controlTextDidChange(KvTextField& field) {
  if (&field == field_) delayedAutocompletion();
  if (initialDelegate_) initialDelegate_->controlTextDidChange(field);
}

// The list is closed before the earlier delegate hears of the end, so its reaction does not meet
// an open list.
void KvBasicAutocompletionCtrl::controlTextDidEndEditing(KvTextField& field) {
  invalidateTimerAndClose();
  if (initialDelegate_) initialDelegate_->controlTextDidEndEditing(field);
}

void KvBasicAutocompletionCtrl::controlTextDidCommitPendingEdit(KvTextField& field) {
  if (initialDelegate_) initialDelegate_->controlTextDidCommitPendingEdit(field);
}

// With no earlier delegate the answer is yes, so editing is not blocked.
bool KvBasicAutocompletionCtrl::controlTextShouldBeginEditing(KvTextField& field) {
  return initialDelegate_ ? initialDelegate_->controlTextShouldBeginEditing(field) : true;
}

bool KvBasicAutocompletionCtrl::controlTextShouldEndEditing(KvTextField& field) {
  return initialDelegate_ ? initialDelegate_->controlTextShouldEndEditing(field) : true;
}

bool KvBasicAutocompletionCtrl::controlIsValidObject(KvTextField& field, const QVariant& object) {
  return initialDelegate_ ? initialDelegate_->controlIsValidObject(field, object) : true;
}

bool KvBasicAutocompletionCtrl::controlDidFailToFormatStringErrorDescription(KvTextField& field,
                                                                             const QString& string,
                                                                             const QString& error) {
  return initialDelegate_
             ? initialDelegate_->controlDidFailToFormatStringErrorDescription(field, string, error)
             : true;
}

void KvBasicAutocompletionCtrl::controlDidFailToValidatePartialStringErrorDescription(
    KvTextField& field, const QString& string, const QString& error) {
  if (initialDelegate_)
    initialDelegate_->controlDidFailToValidatePartialStringErrorDescription(field, string, error);
}

// With no earlier delegate the result is empty and index is left unwritten.
QStringList
KvBasicAutocompletionCtrl::controlTextViewCompletionsForPartialWordRangeIndexOfSelectedItem(
    KvTextField& field, const QStringList& words, int start, int length, int* index) {
  return initialDelegate_
             ? initialDelegate_->controlTextViewCompletionsForPartialWordRangeIndexOfSelectedItem(
                   field, words, start, length, index)
             : QStringList();
}

bool KvBasicAutocompletionCtrl::controlTextViewDoCommandBySelector(KvTextField& field,
                                                                   const QString& selector) {
  return initialDelegate_ ? initialDelegate_->controlTextViewDoCommandBySelector(field, selector)
                          : true;
}
