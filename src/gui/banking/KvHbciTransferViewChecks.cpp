// The payment-order form's checks while typing, its execution-date rules and the building of the
// job values it sends.
#include "KvHbciTransferView.h"

#include "KavaroHBCIController.h"
#include "KvAmountEditorView.h"
#include "KvBICChecker.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvCOnlineManager.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "DEG_Betrag.h"
#include "DEG_Dauerauftragdetails.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvHBCIHelper.h"
#include "SepaPainMessage.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCI_HKCDN_JobValues.h"
#include "KvHBCI_HKCSA_JobValues.h"
#include "KvHBCI_HKCUM_JobValues.h"
#include "KvHBCI_HKDAN_JobValues.h"
#include "KvHBCI_HKTUA_JobValues.h"
#include "KvHBCI_HKUMB_JobValues.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCI_ResultObject_HITUB.h"
#include "KvHbciTransferGuiCtrl.h"
#include "KvHbciTransferParameters.h"
#include "KvHelper.h"
#include "KvIBANChecker.h"
#include "KvIBANCreationManager.h"
#include "KvIbanBicWarnings.h"
#include "KvImage.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPartTextField.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"
#include "UserDefaults.h"

#include "BasicAnimation.h"
#include "Calendar.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Days are counted as fixed spans of 86400 seconds, which matches calendar days only for times
// without clock changes, such as UTC.
constexpr qint64 kSecondsPerDay = 86400;

// An empty text does not count as digits, so an empty field never passes for an account number or
// bank code.
bool isDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

// A list whose one entry reads as 0 stands for the whole range: {"0"} with 1 to 12 becomes "1" to
// "12". Since toInt also gives 0 for text that is no number, such a sole entry expands too. Any
// other list comes back unchanged, and a missing one comes back empty.
QStringList everyValue(const std::optional<QStringList>& list, int from, int to) {
  if (list && list->size() == 1 && list->first().toInt() == 0) {
    QStringList all;
    for (int i = from; i <= to; ++i) all << QString::number(i);
    return all;
  }
  return list.value_or(QStringList());
}

// Monday 1 … Sunday 7.
int weekdayOf(const QDateTime& date) { return date.date().dayOfWeek(); }

// Negative days step back. The time of day is kept where the date's time zone has no clock
// changes.
QDateTime atDay(const QDateTime& date, qint64 days) { return date.addSecs(days * kSecondsPerDay); }

// The first date on or after `from` that `dayIn` gives in one of the next `months` months (an
// invalid date passes a month over), at from's time of day; `from` itself when there is none.
template <typename DayIn>
QDateTime nextDateOnDay(const QDateTime& from, int months, const DayIn& dayIn) {
  // The components are read and written in GMT, while from.date() below uses the date's own time
  // zone. The two name the same day when `from` is a UTC time, so pass one.
  kvp::Calendar calendar(QStringLiteral("GMT"));
  kvp::DateComponents c = calendar.components(from);
  for (int m = 0; m < months; ++m) {
    // Each month is counted from `from` itself and not from the month before. Adding months one by
    // one to the 31st would stick at the 28th after February; counted afresh, two months from 31
    // January is 31 March again. The callers' dayIn takes only year and month from it anyway.
    const QDate date = dayIn(from.date().addMonths(m));
    // An earlier date can only turn up in the first month, when the wanted day has already gone
    // by; the next round then finds it a month later.
    if (!date.isValid() || date < from.date()) continue;
    c.year = date.year();
    c.month = date.month();
    c.day = date.day();
    break;
  }
  // When no month gave a date, the components are still those of `from`, so `from` comes back.
  return calendar.dateFromComponents(c);
}
}  // namespace

// ---- IBAN and BIC ----

void KvHbciTransferView::checkIfIbanAndBicAreValidAndToggleWarningSigns() {
  // Before the form is built there is nothing to judge. The BIC field is not tested for null here,
  // so the two fields have to be created together.
  if (!ibanTextField_) return;
  // Each field is judged only while it is in the view; the sign of a field that is not shown is
  // left as it is.
  if (isInView(ibanTextField_)) {
    if (warnings_.checkIban(ibanTextField_->text()))
      hideWarningSign(true);
    else
      showWarningSign(true);
  }
  if (isInView(bicTextField_)) {
    if (warnings_.checkBic(bicTextField_->text()))
      hideWarningSign(false);
    else
      showWarningSign(false);
  }
}

void KvHbciTransferView::showWarningSign(bool iban) {
  // Index 0 is the IBAN's sign and 1 the BIC's, in signAnimation_ and signProgress_ alike.
  // advanceWarningSignAnimations turns the index back into the flag, so the order must be the same
  // everywhere.
  const int index = iban ? 0 : 1;
  QPointer<KvButton>& sign = iban ? ibanSign_ : bicSign_;
  // A sign is on its way out when its animation aims at 0. The exact comparison holds because
  // animateWarningSign is given only the literals 0.0 and 1.0 as targets, stored as double.
  const bool hiding =
      signAnimation_[index] && std::get<double>(signAnimation_[index]->toValue) == 0.0;
  // Nothing while it moves in or stands; a sign on its way out turns back where it is.
  if (sign && !hiding) return;
  if (!sign) {
    sign = KvIbanBicWarnings::newSign(
        this,
        iban ? QStringLiteral("showIbanWarningPopover:") : QStringLiteral("showBicWarningPopover:"),
        this, [this, iban] {
          // The error is fetched at the click and not when the sign is made, so the message fits
          // what the field holds by then. Without an error or title the click does nothing.
          const KvErrorPtr& error = iban ? ibanError() : bicError();
          if (error && !error->title().isEmpty())
            showError(KvError::warningWithTitleDescription(error->title(), QString()));
        });
    // Only a new sign starts at 0. One that turns back keeps its progress, so it does not jump.
    signProgress_[index] = 0;
    sign->show();
  }
  animateWarningSign(index, 1.0);
}

void KvHbciTransferView::hideWarningSign(bool iban, bool animated) {
  // Hiding runs in two stages. The animated call only starts the move to 0; when that ends,
  // advanceWarningSignAnimations calls again with animated false, and that call removes the
  // button. Before the form is built the sign goes at once.
  const int index = iban ? 0 : 1;
  QPointer<KvButton>& sign = iban ? ibanSign_ : bicSign_;
  if (!sign) return;
  if (animated && built_) {
    const bool hiding =
        signAnimation_[index] && std::get<double>(signAnimation_[index]->toValue) == 0.0;
    // A hide already under way is not started again; otherwise every check while typing would
    // reset its begin time and the sign would take longer to go.
    if (!hiding) animateWarningSign(index, 0.0);
    return;
  }
  // Animation and progress are cleared together with the sign, so that a later tick finds nothing
  // to move and the next sign starts from 0.
  signAnimation_[index].reset();
  signProgress_[index] = 0;
  sign->hide();
  // The button is destroyed once control is back in the event loop, so the call may come while one
  // of its own events is handled. The pointer has to be cleared by hand, as it would stay set
  // until then and showWarningSign would take the sign for a standing one.
  sign->deleteLater();
  sign = nullptr;
  if (built_) layoutComponents();
}

// The clock gives seconds, like the built-in one. An empty function goes back to the built-in
// timer. Change it only while no sign moves, because a running animation keeps a begin time taken
// from the clock before.
void KvHbciTransferView::setAnimationClock(AnimationClock clock) {
  animationClock_ = std::move(clock);
}

double KvHbciTransferView::animationNow() const {
  if (animationClock_) return animationClock_();
  // One timer for all views, started at the first call. Its zero point does not matter, since only
  // differences to beginTime are used, and unlike the wall clock it does not jump when the system
  // time is set. 1500000000 ns give 1.5.
  static const QElapsedTimer steady = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return double(steady.nsecsElapsed()) / 1e9;
}

bool KvHbciTransferView::isWarningSignAnimating(bool iban) const {
  // Stays true until a tick has handled the end of the move, not just until the time has run out.
  return signAnimation_[iban ? 0 : 1] != nullptr;
}

// From where the sign is now to `target` (1 in, 0 out) in the fixed time, linearly; the label
// beside it moves along (the layout places both by the progress).
void KvHbciTransferView::animateWarningSign(int index, double target) {
  auto animation = std::make_unique<kvp::BasicAnimation>(QStringLiteral("warningSignProgress"),
                                                         kWarningSignDuration);
  // Starting from the present progress lets a sign turn round midway: one that was 0.4 in when it
  // has to hide runs from 0.4 to 0. It still takes the full duration, so it moves more slowly than
  // over the whole way.
  animation->fromValue = signProgress_[index];
  animation->toValue = target;
  animation->timing = kvp::Animation::Timing::Linear;
  animation->beginTime = animationNow();
  // Replaces a move still running for this sign, so there is at most one for each sign.
  signAnimation_[index] = std::move(animation);
  // Both signs share one timer, made at the first move and owned by the view. 16 ms give about 60
  // steps a second.
  if (!signTimer_) {
    signTimer_ = new QTimer(this);
    signTimer_->setInterval(16);
    QObject::connect(signTimer_, &QTimer::timeout, this,
                     [this] { advanceWarningSignAnimations(); });
  }
  signTimer_->start();
  // The first step is taken at once, so the layout does not wait for the first tick.
  advanceWarningSignAnimations();
}

void KvHbciTransferView::advanceWarningSignAnimations() {
  // One time for both signs, so that two moves started together stay in step.
  const double now = animationNow();
  bool running = false;
  for (int index = 0; index < 2; ++index) {
    const std::unique_ptr<kvp::BasicAnimation>& animation = signAnimation_[index];
    if (!animation) continue;
    // Copied before the reset below, because `animation` refers to the array slot and is empty
    // after it.
    const double target = std::get<double>(animation->toValue);
    if (animation->isFinishedAt(now)) {
      // The end value is set exactly, since the last tick before the end will usually have left
      // the progress just short of it.
      signProgress_[index] = target;
      signAnimation_[index].reset();
      // The end of a hide takes the sign away.
      if (target == 0.0) {
        // Takes the unanimated path, which removes the button. `running` stays untouched, so a
        // finished hide does not keep the timer going.
        hideWarningSign(index == 0, false);
        continue;
      }
    } else {
      const kvp::AnimationValue value = animation->valueAtTime(now, signProgress_[index]);
      // A value of another kind than double is passed over and the progress stays where it was.
      if (const double* progress = std::get_if<double>(&value)) signProgress_[index] = *progress;
      running = true;
    }
  }
  // The timer stops only when neither sign moves any more; animateWarningSign starts it again.
  if (!running && signTimer_) signTimer_->stop();
  if (built_) layoutComponents();
}

void KvHbciTransferView::autofillBicOnIbanChange() {
  const QString iban = ibanTextField_->text();
  // A BIC the user has entered is never replaced, and only a valid German IBAN is used, because
  // the bank code read from it is looked up in the German bank list.
  if (iban.isEmpty() || !bicTextField_->text().isEmpty() || !KvIBANChecker::isValidIBAN(iban) ||
      KvIBANChecker::ibanCountryStringFromIBAN(iban) != QLatin1String("DE"))
    return;
  const QString blz = KvIBANChecker::bankIDFromIBAN(iban);
  if (blz.isEmpty()) return;
  if (KvCOnlineManager* online = onlineManager())
    bicTextField_->setText(online->bicForBankIDAndCountry(blz, 280));
  // Bank name and warning signs both depend on the BIC just filled in, so they are brought up to
  // date after it.
  updateBankNameTextField();
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
}

void KvHbciTransferView::updateBankNameTextField() {
  if (!bankNameTextField_) return;
  KvCOnlineManager* online = onlineManager();
  QString name;
  // The BIC comes first and counts only at its two full lengths, 8 or 11; otherwise a bank code of
  // 8 characters is used. If neither is complete the name stays empty and the field is cleared, so
  // no name of an earlier bank is left beside a half-typed code.
  if (online && isInView(bicTextField_) &&
      (bicTextField_->text().size() == 8 || bicTextField_->text().size() == 11))
    name = online->bankNameForBIC(bicTextField_->text());
  else if (online && isInView(blzTextField_) && blzTextField_->text().size() == 8)
    name = online->bankNameForBankIDAndCountry(blzTextField_->text(), 280);
  bankNameTextField_->setText(name);
}

void KvHbciTransferView::controlTextDidChange(KvTextField& field) {
  dataChanged();
  if (&field == ibanTextField_ || &field == bicTextField_) {
    // Tried before anything else, while the BIC is still empty. It can fill the BIC as soon as the
    // typed IBAN becomes valid.
    if (&field == ibanTextField_ && !field.text().isEmpty() && bicTextField_->text().isEmpty())
      autofillBicOnIbanChange();
    // The form holds one kind of account at a time: typing an IBAN or BIC empties account number
    // and bank code, and the block below does the reverse. Otherwise an order could carry two
    // different payee accounts.
    blzTextField_->setText(QString());
    empfKontoTextField_->setText(QString());
    // Written back only when capitals change something, so a text already in capitals is not set
    // again at every key.
    if (field.text() != field.text().toUpper()) field.setText(field.text().toUpper());
  }
  if (&field == blzTextField_ || &field == empfKontoTextField_) {
    ibanTextField_->setText(QString());
    bicTextField_->setText(QString());
  }
  // Has to follow the clearing above: with an old BIC still in a visible field, the name would
  // come from that BIC and not from the bank code being typed.
  if (&field == blzTextField_ || &field == bicTextField_) updateBankNameTextField();
  if (&field == empfaengerTextField_ ||
      purposeLines_.contains(static_cast<KvMultiPartTextField*>(&field)))
    updateAllowedCharsForNormalTextTextfield(&field);
}

void KvHbciTransferView::controlTextDidEndEditing(KvTextField& field) {
  if (&field == ibanTextField_ && !field.text().isEmpty() && bicTextField_->text().isEmpty())
    autofillBicOnIbanChange();
  if (&field == ibanTextField_ || &field == bicTextField_) {
    const QString iban = ibanTextField_->text();
    const QString bic = bicTextField_->text();
    // Catches an account number typed into the IBAN field and a bank code typed into the BIC
    // field, such as 1234567 and 12345678. Both have to be digits only and neither valid as what
    // its field asks for. The new IBAN is only offered; the fields are not changed here.
    if (!iban.isEmpty() && isDigits(iban) && !KvIBANChecker::isValidIBAN(iban) && bic.size() == 8 &&
        isDigits(bic) && !KvBICChecker::isValidBIC(bic)) {
      // The arguments follow what was typed, not the field names: `bic` holds the bank code and
      // `iban` the account number. No error is asked for, as a failure shows in the empty result
      // and then no question comes up.
      const QString created =
          KvIBANCreationManager::createIBANForBLZAndKTOAndCountryWithError(bic, iban, 280, nullptr);
      KvCOnlineManager* online = onlineManager();
      // A BIC that cannot be found does not stop the question; it is passed on empty.
      const QString foundBic = online ? online->bicForBankIDAndCountry(bic, 280) : QString();
      if (!created.isEmpty())
        askToTakeIBAN(kvp::tr("_HBCI_CREATE_IBAN_BIC"),
                      kvp::filledInOrder(kvp::tr("_HBCI_CREATE_IBAN_BIC_DESC"), {bic, iban}),
                      created, foundBic);
    }
  }
  checkIfIbanAndBicAreValidAndToggleWarningSigns();
}

// ---- Data changed, focus ----

void KvHbciTransferView::dataChanged() {
  // Set even before the button exists, because the early return below is only about the button.
  dataDidChange_ = true;
  if (!submitButton_) return;
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  // In edit mode the order goes out as the change job, so that job has to be supported and not the
  // one for a new order. A job without a change code keeps the layout mode's code, as in
  // jobCodeAndValues.
  const QString code =
      editMode_ && job && job->changeCode ? QLatin1String(job->changeCode) : layoutMode_;
  // Only ever switches the button on; an unsupported job leaves it as it is.
  if (isJobSupportedForCurrentAccount(code)) submitButton_->setEnabled(true);
}

void KvHbciTransferView::makeNextEmptyTextFieldFirstResponder() {
  // Focus is moved only in a window that is on screen.
  if (!empfaengerTextField_ || !window() || !window()->isVisible()) return;
  QList<KvTextField*> order{empfaengerTextField_};
  // Only the account fields of the current mode take part, because the other pair is left empty
  // and would catch the focus every time.
  if (layoutModeIsSEPA())
    order << ibanTextField_ << bicTextField_;
  else
    order << empfKontoTextField_ << blzTextField_;
  for (KvTextField* field : order)
    if (field->text().isEmpty()) {
      field->becomeFirstResponder();
      return;
    }
  // No amount, zero and a text the editor has refused all count as still to be filled in.
  if (!amountEditor_->decimalValue() || amountEditor_->decimalValue()->isZero() ||
      amountEditor_->textIsRefused()) {
    amountEditor_->becomeFirstResponder();
    return;
  }
  for (KvMultiPartTextField* line : purposeLines_)
    if (line->text().isEmpty()) {
      line->becomeFirstResponder();
      return;
    }
  // With everything filled in, the focus goes back to the top of the form.
  empfaengerTextField_->becomeFirstResponder();
}

// ---- Execution dates ----

std::pair<QDateTime, QDateTime> KvHbciTransferView::executionWindow() const {
  // Both lead times are days from today: 1 and 90 give tomorrow up to the 90th day from now. A
  // missing one counts as 0, so with neither given the window is today alone.
  const KvHbciTransferParameters p = KvHbciTransferParameters::of(jobParameters_);
  const QDateTime now = today();
  return {atDay(now, p.minimaleVorlaufzeit.value_or(0)),
          atDay(now, p.maximaleVorlaufzeit.value_or(0))};
}

// Returns true only when a date that was there had to be moved, so that the caller can tell the
// user. Filling an empty field with the earliest day is no correction and gives false.
bool KvHbciTransferView::clampDateView(KvDateTextView* view) {
  const auto [earliest, latest] = executionWindow();
  const QDateTime date = view->date();
  // Days are compared, not times. The ends of the window are accepted before anything else, which
  // keeps a corrected date in place when it is checked again. That matters if the window is
  // reversed: with a minimum of 2 and no maximum, the earliest day lies after the latest, and
  // repeated checks would otherwise switch the date between the two.
  if (date.isValid() && (date.date() == earliest.date() || date.date() == latest.date()))
    return false;
  if (!date.isValid()) {
    view->setDate(earliest);
    return false;
  }
  if (date.date() > latest.date()) {
    view->setDate(latest);
    return true;
  }
  if (date.date() < earliest.date()) {
    view->setDate(earliest);
    return true;
  }
  return false;
}

void KvHbciTransferView::markCorrectedDate(KvDateTextView* view, bool corrected) {
  // Said at the field, not in an alert: an alert would take the keys typed meanwhile.
  if (!corrected) {
    view->setToolTip(QString());
    return;
  }
  const auto [earliest, latest] = executionWindow();
  const KvCDateFormatter* format = KvCDateFormatter::standardDateFormatter();
  const QString text =
      kvp::filledInOrder(kvp::tr("_HBCI_INVALID_DATE_AUTOCORRECTION"),
                         {format->stringFromDate(earliest), format->stringFromDate(latest)});
  view->setToolTip(text);
  view->setAccessibleDescription(text);
}

void KvHbciTransferView::checkAndUpdateExecutionDate() {
  if (!executionDateView_) return;
  markCorrectedDate(executionDateView_, clampDateView(executionDateView_));
}

void KvHbciTransferView::checkAndUpdateFirstExecutionDate() {
  // In edit mode without the bank's parameters there is no window to measure the held order
  // against, so its first date stays as it was read.
  if (!firstDateView_ || (editMode_ && !jobParameters_)) return;
  const bool corrected = clampDateView(firstDateView_);
  // Comes after the clamping, so the day pop-up matches the date that is finally shown.
  setAusfuehrungstagToMatchDateView();
  markCorrectedDate(firstDateView_, corrected);
}

namespace {

// A new order's job values, or in edit mode its change job's, which also name the held order.
template <class New, class Change>
std::shared_ptr<New> newOrChangeValues(bool change,
                                       const std::shared_ptr<KvHBCIParameterObject>& parameters,
                                       const std::optional<QString>& heldOrderID) {
  // Change has to derive from New: the result is handed back as New, so the caller fills a new
  // order and a change with the same code. Only a change carries the held order's identification,
  // which may be unset.
  if (!change) return std::make_shared<New>(parameters);
  auto values = std::make_shared<Change>(parameters);
  values->auftragsidentifikation = heldOrderID;
  return values;
}
bool weeklySelected(const KvPopUpButton* turnus) {
  // No pop-up, no selection or an item without a unit all count as not weekly, that is as monthly.
  // The unit has to be stored as a const QString, as the menu builders do, because the cast does
  // not check the type.
  const KvMenuItem* item = turnus ? turnus->selectedItem() : nullptr;
  return item && item->representedObject() &&
         *std::static_pointer_cast<const QString>(item->representedObject()) == QLatin1String("W");
}
}  // namespace

void KvHbciTransferView::setAusfuehrungstagToMatchDateView() {
  if (!firstDateView_ || !firstDateView_->date().isValid()) return;
  const QDateTime date = firstDateView_->date();
  // The tag means different things for the two units: Friday the 15th selects 5 in a weekly menu
  // and 15 in a monthly one.
  ausfuehrungstagPopUpButton_->selectItemWithTag(
      weeklySelected(turnusPopUpButton_) ? weekdayOf(date) : date.date().day());
}

void KvHbciTransferView::turnusChanged(KvMenuItem* item) {
  dataChanged();
  // The day menu lists either weekdays or days of the month, so a new interval needs it rebuilt.
  if (item) updateAusfuehrungstagMenu();
  markExecutionDay(false);
}

bool KvHbciTransferView::executionDayFitsInterval() const {
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  // Only standing orders have an interval and a day; every other job passes.
  if (!job || job->schedule != KvHbciTransferJob::Schedule::Standing) return true;
  const KvMenuItem* interval = turnusPopUpButton_ ? turnusPopUpButton_->selectedItem() : nullptr;
  KvMenuItem* day =
      ausfuehrungstagPopUpButton_ ? ausfuehrungstagPopUpButton_->selectedItem() : nullptr;
  if (!interval || !day || !interval->representedObject() || !day->representedObject())
    return false;
  const auto items = ausfuehrungstagPopUpButton_->menu()->items();
  // The menus are replaced whole when they are rebuilt, so a selected item counts only if the
  // present menu still contains it.
  if (std::find(items.begin(), items.end(), day) == items.end()) return false;
  const QString unit = *std::static_pointer_cast<const QString>(interval->representedObject());
  // A day item carries the unit it was built for. This rejects a weekday kept beside a monthly
  // interval, even where its number, say 5, would also be a valid day of the month.
  if (unit != *std::static_pointer_cast<const QString>(day->representedObject())) return false;
  const qint64 tag = day->tag();
  if (unit == QLatin1String("W")) return tag >= 1 && tag <= 7;
  // Days 1 to 30, or 97 to 99 for the last three days of a month. 0 and 31 are refused.
  return (tag >= 1 && tag <= 30) || (tag >= 97 && tag <= 99);
}

void KvHbciTransferView::markExecutionDay(bool refused) {
  if (!ausfuehrungstagPopUpButton_) return;
  ausfuehrungstagPopUpButton_->setTitleColor(
      refused ? std::optional<KvColor>(KvColor::kavaroWarningColor()) : std::nullopt);
}

void KvHbciTransferView::updateTurnusMenu() {
  if (!turnusPopUpButton_) return;
  turnusPopUpButton_->setMenu(new KvMenu());
  const KvHbciTransferParameters p =
      KvHbciTransferParameters::of(parametersFor(jobForParameters()));
  // The tag holds the number and the represented object the unit. Both are needed to tell items
  // apart, since "weekly" and "monthly" each have the tag 1.
  auto add = [this](int value, const char* unit) {
    QString title;
    if (*unit == 'W')
      title = value == 1 ? kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_WEEKLY")
                         : kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_WEEK")
                               .replace(QStringLiteral("%@"), QString::number(value));
    else if (value == 1)
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_MONTHLY");
    else if (value == 3)
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_QUATERLY");
    else if (value == 6)
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_BIANNUAL");
    else if (value == 12)
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ANNUAL");
    else
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_MONTHS")
                  .replace(QStringLiteral("%@"), QString::number(value));
    auto* item = new KvMenuItem(title);
    item->setTag(value);
    item->setRepresentedObject(std::make_shared<const QString>(QLatin1String(unit)));
    item->setActionForTarget(QStringLiteral("turnusChanged:"), this,
                             [this](KvMenuItem& chosen) { turnusChanged(&chosen); });
    turnusPopUpButton_->addItem(item);
  };
  // Weeks are added before months, so when nothing else is selected the first choice is a weekly
  // one if the bank allows any. A list with 0 alone gives all 52 weeks, or all 12 months.
  for (const QString& week : everyValue(p.turnusInWochen, 1, 52)) add(week.toInt(), "W");
  for (const QString& month : everyValue(p.turnusInMonaten, 1, 12)) add(month.toInt(), "M");
  if (!turnusPopUpButton_->selectedItem()) turnusPopUpButton_->selectItemAtIndex(0);
  // Comes last, because which days are offered depends on the interval selected just above.
  updateAusfuehrungstagMenu();
}

void KvHbciTransferView::updateAusfuehrungstagMenu() {
  if (!ausfuehrungstagPopUpButton_) return;
  ausfuehrungstagPopUpButton_->setMenu(new KvMenu());
  const KvHbciTransferParameters p =
      KvHbciTransferParameters::of(parametersFor(jobForParameters()));
  // Read once, so that titles, units and the list of days all belong to the same interval.
  const bool weekly = weeklySelected(turnusPopUpButton_);
  auto add = [this, weekly](int day) {
    QString title;
    if (weekly) {
      // Indexed by the weekday number, 1 for Monday to 7 for Sunday, with the daily entry at 0. A
      // number outside 0 to 7 still makes an item, but with an empty title.
      static const char* const kDays[] = {"_HBCI_RECURRENCE_CYCLE_STEP_DAILY",
                                          "_MONDAY",
                                          "_TUESDAY",
                                          "_WEDNESDAY",
                                          "_THURSDAY",
                                          "_FRIDAY",
                                          "_SATURDAY",
                                          "_SUNDAY"};
      if (day >= 0 && day <= 7) title = kvp::tr(kDays[day]);
    } else if (day == 97) {
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ULTIMO-2");
    } else if (day == 98) {
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ULTIMO-1");
    } else if (day == 99) {
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_ULTIMO");
    } else {
      title = kvp::tr("_HBCI_RECURRENCE_CYCLE_STEP_EVERY_X_DAY_OF_MONTH")
                  .replace(QStringLiteral("%@"),
                           KvHelper::helper()->localizedOrdinalNumberString(quint64(day)));
    }
    auto* item = new KvMenuItem(title);
    item->setTag(day);
    // The unit is kept with each day so that executionDayFitsInterval can compare it with the
    // interval's.
    item->setRepresentedObject(
        std::make_shared<const QString>(weekly ? QStringLiteral("W") : QStringLiteral("M")));
    item->setActionForTarget(QStringLiteral("ausfuehrungstagChanged:"), this,
                             [this](KvMenuItem& chosen) { ausfuehrungstagChanged(&chosen); });
    ausfuehrungstagPopUpButton_->addItem(item);
  };
  if (weekly) {
    // The weekly list is taken as it is. A 0 in it is an entry of its own, the daily one, and is
    // not expanded as in the monthly list.
    for (const QString& day : p.ausfuehrungstageInWoche.value_or(QStringList())) add(day.toInt());
  } else {
    QStringList days = p.ausfuehrungstageInMonat.value_or(QStringList());
    // For months a 0 alone means every day. everyValue gives 1 to 30, and the three days counted
    // from the month's end are added by hand because they lie outside that range.
    if (days.size() == 1 && days.first().toInt() == 0) {
      days = everyValue(days, 1, 30);
      days << QStringLiteral("97") << QStringLiteral("98") << QStringLiteral("99");
    }
    for (const QString& day : days) add(day.toInt());
  }
  if (!ausfuehrungstagPopUpButton_->selectedItem())
    ausfuehrungstagPopUpButton_->selectItemAtIndex(0);
  // Fits the first date to the window and then selects the day that belongs to it, so item 0 is
  // only a fallback for when the date selects nothing.
  checkAndUpdateFirstExecutionDate();
}

void KvHbciTransferView::ausfuehrungstagChanged(KvMenuItem* item) {
  dataChanged();
  markExecutionDay(false);
  // Without a date in the field there is nothing to move; the chosen day simply stays selected.
  if (!item || !firstDateView_->date().isValid()) return;
  // The first execution is the next date on the chosen day from the first day the bank's
  // window allows, counted from today each time: from the first execution shown, choosing one
  // day after another would push it a month further each time.
  const QDateTime from = executionWindow().first;
  const qint64 tag = item->tag();
  if (weeklySelected(turnusPopUpButton_)) {
    // Days until the next such weekday, 0 if it is that day already. From a Wednesday (3) to
    // Monday (1): (1 - 3 + 7) % 7 = 5. Adding 7 keeps the remainder from going negative. The daily
    // entry, 0, leaves the date alone.
    if (tag >= 1 && tag <= 7) firstDateView_->setDate(atDay(from, (tag - weekdayOf(from) + 7) % 7));
  } else if (tag >= 1 && tag <= 31) {
    // A month too short for the day is passed over.
    firstDateView_->setDate(nextDateOnDay(from, 24, [tag](const QDate& month) -> QDate {
      return tag > month.daysInMonth() ? QDate() : QDate(month.year(), month.month(), int(tag));
    }));
  } else if (tag >= 97 && tag <= 99) {
    // Two months are enough, as every month has these days: if this month's has passed, next
    // month's is still to come. In a month of 30 days, 97 gives 30 - 2 = 28, 98 gives 29 and 99
    // gives 30.
    firstDateView_->setDate(nextDateOnDay(from, 2, [tag](const QDate& month) {
      return QDate(month.year(), month.month(), month.daysInMonth() - int(99 - tag));
    }));
  }
  // The date found may still lie after the bank's latest day and is then pulled back. This also
  // selects the day item by the date's number, which the next line sets right for the month's end.
  checkAndUpdateFirstExecutionDate();
  // The month's last days are days of their own, not the date's number.
  if (tag >= 97 && tag <= 99) ausfuehrungstagPopUpButton_->selectItemWithTag(tag);
}

std::optional<QDateTime>
KvHbciTransferView::realDateForDateViewWhenTryingToChangeDateFromDateToDate(
    KvDateTextView& view, const QDateTime& fromDate, const QDateTime& toDate) {
  // Only the first date of a weekly order is tied to the weekdays the bank offers; any other
  // change goes through unaltered.
  if (&view != firstDateView_ || !weeklySelected(turnusPopUpButton_) || !toDate.isValid())
    return toDate;
  // The search goes on in the direction the user was moving. With only Monday and Friday allowed,
  // going from Monday to Tuesday ends on Friday, and from Friday back to Thursday on Monday;
  // always searching forward would throw the second back to Friday.
  const int step = fromDate.isValid() && toDate < fromDate ? -1 : 1;
  QDateTime date = toDate;
  // At most one week: a bank that allows no weekday leaves the date and selects nothing.
  for (int i = 0; i < 7; ++i) {
    // Does two things: it tests whether the menu has this weekday and, if so, selects it along
    // with the date.
    if (ausfuehrungstagPopUpButton_->selectItemWithTag(weekdayOf(date))) return date;
    date = atDay(date, step);
  }
  return toDate;
}

void KvHbciTransferView::dateViewDidChangeDateWithStringValue(KvDateTextView& view,
                                                              const QDateTime&, const QString&) {
  dataChanged();
  if (&view == executionDateView_) checkAndUpdateExecutionDate();
  if (&view == firstDateView_) checkAndUpdateFirstExecutionDate();
}

// ---- Sending ----

std::pair<QString, std::shared_ptr<KvHBCIJobValues>> KvHbciTransferView::jobCodeAndValues() {
  const KvHbciTransferJob* job = KvHbciTransferJob::forCode(layoutMode_);
  // An empty code and null values tell the caller that there is nothing to send. Values are also
  // null, with the code set, for a code that none of the branches below builds.
  if (!job || !selectedAccount_) return {};
  const QString code = editMode_ && job->changeCode ? QLatin1String(job->changeCode) : layoutMode_;

  const QString payee = empfaengerTextField_->text();
  // National orders have two name fields, so a payee of 28 characters or more is split after the
  // 27th: 30 characters become 27 and 3. fillFromHeldOrder joins the two again. SEPA orders take
  // the name whole.
  const QString name1 = payee.size() < 28 ? payee : payee.left(27);
  const QString name2 = payee.size() < 28 ? QString() : payee.mid(27);
  kvp::Decimal amount = amountEditor_->decimalValue().value_or(kvp::Decimal());
  // The amount goes out without a sign.
  if (amount.isNegative()) amount = amount.negated();
  // The same amount is written in two ways, one for the national jobs and one for the SEPA jobs;
  // the two texts must not be exchanged.
  const QString bankingAmount =
      KvCNumberFormatter::standard_HBCI_Formatter()->stringFromNumber(amount);
  const QString sepaAmount =
      KvHBCIHelper::helper().sepaAmountNumberFormatter().stringFromNumber(amount);
  QStringList purposes;
  for (KvMultiPartTextField* line : purposeLines_)
    if (!line->text().isEmpty()) purposes << line->text();
  // SEPA orders take one text, so the lines are joined without anything between them, and "-"
  // stands in when all are empty. National orders get the list of filled lines and may get an
  // empty one.
  const QString remittance = purposes.isEmpty() ? QStringLiteral("-") : purposes.join(QString());
  const KvMenuItem* textKeyItem =
      isInView(transferSubTypePopUpButton_) ? transferSubTypePopUpButton_->selectedItem() : nullptr;
  const QString textKey = textKeyItem ? QString::number(textKeyItem->tag()) : QString();
  // An empty date field leaves the value unset instead of sending an empty text. A standing order
  // without a last date goes out that way.
  auto hbciDate = [](const KvDateTextView* view) -> std::optional<QString> {
    if (!view->date().isValid()) return std::nullopt;
    return KvCDateFormatter::standardHBCIDateFormatter()->stringFromDate(view->date());
  };
  const KvMenuItem* turnusItem = turnusPopUpButton_->selectedItem();
  const KvMenuItem* dayItem = ausfuehrungstagPopUpButton_->selectedItem();
  const std::optional<qint64> turnus =
      turnusItem ? std::optional<qint64>(turnusItem->tag()) : std::nullopt;
  const std::optional<QString> unit =
      turnusItem && turnusItem->representedObject()
          ? std::optional<QString>(
                *std::static_pointer_cast<const QString>(turnusItem->representedObject()))
          : std::nullopt;
  const std::optional<qint64> day = dayItem ? std::optional<qint64>(dayItem->tag()) : std::nullopt;
  const QString currency = selectedAccount_->currency();

  KvErrorPtr parameterError;
  KvCOnlineManager* online = onlineManager();
  std::shared_ptr<KvHBCIParameterObject> parameters =
      online ? online->parameterForJobAccountError(code, selectedAccount_, &parameterError)
             : nullptr;
  if (parameterError) showError(parameterError);

  // Held orders' own references.
  std::optional<QString> heldTextKey;
  // heldOrder_ holds one kind of order at a time, so at most one branch applies, and each also
  // checks for a null pointer. The national kinds give a text key and an identification, the SEPA
  // kinds only the identification.
  std::optional<QString> heldOrderID;
  if (auto* held = std::get_if<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(&heldOrder_);
      held && *held) {
    heldTextKey = (*held)->textschluessel();
    heldOrderID = (*held)->auftragsidentifikation();
  } else if (auto* tub = std::get_if<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>(&heldOrder_);
             tub && *tub) {
    heldTextKey = (*tub)->textschluessel();
    heldOrderID = (*tub)->auftragsidentifikation();
  } else if (auto* cdb = std::get_if<std::shared_ptr<const KvHBCISegmentHICDB>>(&heldOrder_);
             cdb && *cdb) {
    heldOrderID = (*cdb)->auftragsidentifikation();
  } else if (auto* csb = std::get_if<std::shared_ptr<const KvHBCISegmentHICSB>>(&heldOrder_);
             csb && *csb) {
    heldOrderID = (*csb)->auftragsidentifikation();
  }

  auto domestic = [&](KvHBCIDomesticTransferValues& v) {
    v.empfaengerName1 = name1;
    v.empfaengerName2 = name2;
    v.empfaengerBLZ = blzTextField_->text();
    v.empfaengerKontonummer = empfKontoTextField_->text();
    v.betrag = bankingAmount;
    v.waehrung = currency;
    v.empfaengerLandeskennung = 280;
    v.textschluessel = textKey;
    v.verwendungszweckArray = purposes;
  };
  // Takes the single transfer's type; the scheduled, standing and change values derive from it, so
  // one filler serves every SEPA job.
  auto sepa = [&](KvHBCI_HKCCS_JobValues& v) {
    v.creditorName = payee;
    v.creditorAccIBAN = ibanTextField_->text();
    v.creditorAgentBIC = bicTextField_->text();
    v.amount = sepaAmount;
    v.currency = currency;
    v.remittanceInformation = remittance;
  };
  // Generic, because the national and the SEPA standing order are separate types that share these
  // field names.
  auto standing = [&](auto& v) {
    v.erstmalsAusfuehrenAm = hbciDate(firstDateView_);
    v.letztmalsAusfuehrenAm = hbciDate(lastDateView_);
    v.zeiteinheit = unit;
    v.turnus = turnus;
    v.ausfuehrungstag = day;
  };

  std::shared_ptr<KvHBCIJobValues> values;
  if (code == QLatin1String("HKUEB") || code == QLatin1String("HKUMB")) {
    auto v = code == QLatin1String("HKUEB") ? std::make_shared<KvHBCI_HKUEB_JobValues>(parameters)
                                            : std::make_shared<KvHBCI_HKUMB_JobValues>(parameters);
    domestic(*v);
    values = v;
  } else if (code == QLatin1String("HKTUE") || code == QLatin1String("HKTUA")) {
    const auto v = newOrChangeValues<KvHBCI_HKTUE_JobValues, KvHBCI_HKTUA_JobValues>(
        code == QLatin1String("HKTUA"), parameters, heldOrderID);
    domestic(*v);
    // Has to come after domestic(), which sets the text key from the pop-up. A change sends the
    // held order's own key.
    if (code == QLatin1String("HKTUA")) v->textschluessel = heldTextKey;
    v->ausfuehrungsdatum = hbciDate(executionDateView_);
    if (clock_) v->clock = clock_;
    values = v;
  } else if (code == QLatin1String("HKDAE") || code == QLatin1String("HKDAN")) {
    const auto v = newOrChangeValues<KvHBCI_HKDAE_JobValues, KvHBCI_HKDAN_JobValues>(
        code == QLatin1String("HKDAN"), parameters, heldOrderID);
    domestic(*v);
    // As for the scheduled change, the held order's text key replaces the one domestic() has just
    // set.
    if (code == QLatin1String("HKDAN")) v->textschluessel = heldTextKey;
    standing(*v);
    values = v;
  } else if (code == QLatin1String("HKCCS") || code == QLatin1String("HKCUM")) {
    auto v = code == QLatin1String("HKCCS") ? std::make_shared<KvHBCI_HKCCS_JobValues>(parameters)
                                            : std::make_shared<KvHBCI_HKCUM_JobValues>(parameters);
    sepa(*v);
    values = v;
  } else if (code == QLatin1String("HKCSE") || code == QLatin1String("HKCSA")) {
    const auto v = newOrChangeValues<KvHBCI_HKCSE_JobValues, KvHBCI_HKCSA_JobValues>(
        code == QLatin1String("HKCSA"), parameters, heldOrderID);
    sepa(*v);
    // Unlike the national jobs, which take a formatted text, this one takes the date itself, and
    // it stays unset when the field is empty.
    if (executionDateView_->date().isValid())
      v->requestedExecutionDate = executionDateView_->date().date();
    values = v;
  } else if (code == QLatin1String("HKCDE") || code == QLatin1String("HKCDN")) {
    const auto v = newOrChangeValues<KvHBCI_HKCDE_JobValues, KvHBCI_HKCDN_JobValues>(
        code == QLatin1String("HKCDN"), parameters, heldOrderID);
    sepa(*v);
    standing(*v);
    values = v;
  }
  return {code, values};
}

bool KvHbciTransferView::explainsMissingOnlineAccount() {
  if (selectedAccount_) return false;
  // Without an account that banks online the form has nothing to send from: the pop-ups stay
  // empty and an order cannot go out; the user learns why and where to change it.
  showError(KvError::errorWithTitleDescription(kvp::tr("_HBCI_NO_ONLINE_ACCOUNT"),
                                               kvp::tr("_HBCI_NO_ONLINE_ACCOUNT_DESC")));
  return true;
}

void KvHbciTransferView::submitButtonPressed(bool sendAnyway) {
  if (!guiController_ || explainsMissingOnlineAccount()) return;
  // Taking the focus away ends the edit in the current field, so what was typed last is taken in
  // before any field is read.
  if (QWidget* top = window()) top->setFocus();
  // A marked amount was not taken: the order must not go out with the one before it.
  if (amountEditor_->textIsRefused()) {
    amountEditor_->becomeFirstResponder();
    return;
  }
  // Only SEPA orders are tested, and only their payee name. "Send anyway" calls this method again
  // with the flag set, which skips this one question; every other check runs again.
  if (layoutModeIsSEPA() && !sendAnyway && !isValidSepaString(empfaengerTextField_->text())) {
    KvErrorPtr warning = KvError::errorWithTitleDescription(
        kvp::tr("_HBCI_INVALID_SEPA_CHARACTERS_FOUND_ERROR_TITLE"),
        kvp::tr("_HBCI_INVALID_SEPA_CHARACTERS_FOUND_ERROR_DESCRIPTION"));
    warning->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_SEND_ANYWAY"), this,
        [this](QObject*, const QVariant&) { submitButtonPressed(true); }, QVariant(),
        KvErrorButtonDefinition::Destructive);
    warning->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_REPLACE"), this,
        [this](QObject*, const QVariant&) {
          // Only corrects the text. Nothing is sent until the user submits again and sees the
          // changed name.
          replaceInvalidSepaCharsForTextField(empfaengerTextField_);
        },
        QVariant());
    warning->addButtonWithNameTargetActionParameterObject(kvp::tr("_EDIT"), nullptr, {},
                                                          QVariant());
    showError(warning);
    return;
  }
  // Stays 0 when no method can be chosen, and is then not stored either. A chosen one is stored
  // under a key of its own for each account.
  quint64 tanMethod = 0;
  if (tanMethodPopUpButton_ && tanMethodPopUpButton_->selectedItem()) {
    tanMethod = quint64(tanMethodPopUpButton_->selectedItem()->tag());
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
        qint64(tanMethod), KvHbciTransferGuiCtrl::tanMethodPrefKeyForAccount(selectedAccount_));
  }
  std::optional<QString> tanMedium;
  if (tanMediumPopUpButton_ && isInView(tanMediumPopUpButton_) &&
      tanMediumPopUpButton_->selectedItem()) {
    const qint64 index = tanMediumPopUpButton_->selectedItem()->tag();
    // The tag is an index into tanMedia_. An item whose tag lies outside the list, or whose entry
    // is null, leaves the medium unset.
    if (index >= 0 && index < tanMedia_.size() && tanMedia_[index])
      tanMedium = tanMedia_[index]->bezeichnung_des_tan_mediums();
  }
  if (!executionDayFitsInterval()) {
    // Never a standing order on a day its interval does not have (a weekday for a monthly order
    // would reach the bank as day 0).
    markExecutionDay(true);
    showError(KvError::errorWithTitleDescription(kvp::tr("_HBCI_EXECUTION_DAY_INVALID"),
                                                 kvp::tr("_HBCI_EXECUTION_DAY_INVALID_DESC")));
    return;
  }
  auto [code, values] = jobCodeAndValues();
  // A code without values of its own ends here without a message.
  if (!values) return;
  guiController_->startJobWithValuesAccountTanMethodTanMedium(code, values, selectedAccount_,
                                                              tanMethod, tanMedium);
}

// ---- Edit mode ----

void KvHbciTransferView::fillFromHeldOrder() {
  auto readHbciDate = [](const QString& text) {
    return KvCDateFormatter::standardHBCIDateFormatter()->dateFromString(text);
  };
  // Both national kinds are read through the scheduled order's type, which the standing order
  // derives from. For the SEPA kinds this is null and the first block is skipped.
  const std::shared_ptr<const KvHBCI_ResultObject_HITUB> national =
      std::holds_alternative<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(heldOrder_)
          ? std::get<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(heldOrder_)
      : std::holds_alternative<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>(heldOrder_)
          ? std::get<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>(heldOrder_)
          : nullptr;
  std::shared_ptr<const DEG_Dauerauftragdetails> details;
  if (national) {
    // Puts together again the name that jobCodeAndValues splits after 27 characters.
    setTextThroughRule(empfaengerTextField_, national->nameEmpfaenger1().value_or(QString()) +
                                                 national->nameEmpfaenger2().value_or(QString()));
    if (const auto& account = national->kontoverbindungEmpfaenger()) {
      empfKontoTextField_->setText(account->kontonummer());
      if (account->kreditinstitutskennung())
        blzTextField_->setText(account->kreditinstitutskennung()->BLZ());
    }
    if (const auto& betrag = national->betrag())
      amountEditor_->setDecimalValue(
          KvCNumberFormatter::standard_HBCI_Formatter()->numberFromString(
              betrag->betrag().value_or(QString())));
    fillPurposeLines(national->verwendungszweck().value_or(QStringList()));
    // A standing order brings its dates in its details, handled further down; only a scheduled one
    // has a single execution date.
    if (std::holds_alternative<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(heldOrder_))
      details = std::get<std::shared_ptr<const KvHBCI_ResultObject_HIDAB>>(heldOrder_)
                    ->dauerauftragdetails();
    else if (national->ausfuehrungsdatum())
      executionDateView_->setDate(readHbciDate(*national->ausfuehrungsdatum()));
  }
  std::shared_ptr<SepaPainMessage> pain;
  bool standing = false;
  if (auto* cdb = std::get_if<std::shared_ptr<const KvHBCISegmentHICDB>>(&heldOrder_);
      cdb && *cdb) {
    pain = (*cdb)->sepaPainMessage();
    details = (*cdb)->dauerauftragdetails();
    standing = true;
  } else if (auto* csb = std::get_if<std::shared_ptr<const KvHBCISegmentHICSB>>(&heldOrder_);
             csb && *csb) {
    pain = (*csb)->sepaPainMessage();
  }
  if (pain) {
    setTextThroughRule(empfaengerTextField_, pain->creditorName());
    ibanTextField_->setText(pain->creditorIBAN());
    bicTextField_->setText(pain->creditorBIC());
    // The SEPA message writes its amount with a decimal point, unlike the national orders, so it
    // needs the other formatter.
    amountEditor_->setDecimalValue(
        KvCNumberFormatter::standard_US_Formatter()->numberFromString(pain->amount()));
    fillPurposeLines({pain->remmitanceInformation()});
    const QString requested = pain->requestedExecutionDate();
    if (!requested.isEmpty()) {
      if (standing) {
        executionDateView_->setDate(readHbciDate(requested));
      } else {
        // The message's date is in ISO form. It is set to midnight UTC, so the day cannot shift
        // when the date calculations read it in GMT.
        const QDate date = QDate::fromString(requested, QStringLiteral("yyyy-MM-dd"));
        if (date.isValid()) executionDateView_->setDate(QDateTime(date, QTime(0, 0), Qt::UTC));
      }
    }
  }
  if (details) {
    // The order matters from here on: first the intervals, then the held one among them, then the
    // days that belong to it, and only then the held day. Selecting the day sooner would lose it
    // when the day menu is rebuilt.
    updateTurnusMenu();
    const qint64 turnus = details->turnus().value_or(0);
    const QString unit = details->zeiteinheit();
    // Matched by number and unit, since a search by tag alone could take "every 2 weeks" for
    // "every 2 months". If the bank no longer offers the held interval, the one selected by the
    // menu update stays.
    for (KvMenuItem* item : turnusPopUpButton_->menu()->items())
      if (item->tag() == turnus && item->representedObject() &&
          *std::static_pointer_cast<const QString>(item->representedObject()) == unit)
        turnusPopUpButton_->selectItem(item);
    updateAusfuehrungstagMenu();
    ausfuehrungstagPopUpButton_->selectItemWithTag(details->ausfuehrungstag().value_or(0));
    firstDateView_->setDate(readHbciDate(details->erstmalsAusfuhren()));
    // A standing order without an end has an empty last date, and the field is then left as it is.
    if (!details->letztmaligeAusfuehrung().isEmpty())
      lastDateView_->setDate(readHbciDate(details->letztmaligeAusfuehrung()));
  }
  // Comes last, because filling the fields can set the flag on the way, and loading an order is
  // not a change by the user.
  dataDidChange_ = false;
}

void KvHbciTransferView::updateControlStatusForEditMode() {
  const bool heldScheduled =
      std::holds_alternative<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>(heldOrder_) ||
      std::holds_alternative<std::shared_ptr<const KvHBCISegmentHICSB>>(heldOrder_);
  // The restrictions below are for held standing orders; scheduled orders, national or SEPA, keep
  // all their fields open. Without parameters nothing is locked either.
  if (heldScheduled || !jobParameters_) return;
  const KvHbciTransferParameters p = KvHbciTransferParameters::of(jobParameters_);
  // A bank that states no restrictions leaves every field as it was.
  if (!p.restricts) return;
  empfaengerTextField_->setEnabled(p.payeeAenderbar);
  // One permission covers the payee's whole account, in both notations.
  for (KvTextField* field : {empfKontoTextField_, blzTextField_, ibanTextField_, bicTextField_})
    field->setEnabled(p.accountAenderbar);
  amountEditor_->setEditable(p.amountAenderbar);
  ausfuehrungstagPopUpButton_->setEnabled(p.executionDayAenderbar);
  turnusPopUpButton_->setEnabled(p.intervalAenderbar);
  firstDateView_->setEnabled(p.firstDateAenderbar);
  lastDateView_->setEnabled(p.lastDateAenderbar);
  for (KvMultiPartTextField* line : purposeLines_) line->setEnabled(p.purposeAenderbar);
  // Without this, lines could still be added or removed while their texts are locked. The buttons
  // are only ever switched off here; when the purpose may be changed they keep their state.
  if (!p.purposeAenderbar && plusMinusControl_)
    for (KvButton* button : plusMinusControl_->buttons()) button->setEnabled(false);
  transferSubTypePopUpButton_->setEnabled(p.textKeyAenderbar);
}
