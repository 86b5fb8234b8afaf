/*
 * Shows and changes three settings of a database: the main currency, how many days ahead recurring
 * entries reach, and whether they are created inactive. updateGUI reads the stored values into the
 * controls, and the controls' actions write back through the database. Fewer days can delete
 * entries, so changeFutureDays first counts those past the new horizon and asks before going on. A
 * refused or negative input ends in updateGUI, which puts the stored value back.
 */
#include "KvGeneralPrefPaneView.h"

#include <QtCore/QPointer>

#include "KvAlert.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCMocUndoManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPreferencePane.h"
#include "KvTextField.h"
#include "Localization.h"
#include "LocalizedCount.h"
#include "ManagedObjectContext.h"
#include "NotificationCenter.h"

namespace {

// Leading digits with an optional sign; text that does not begin with a number reads as 0.
qint64 leadingInteger(const QString& text) {
  // Reads "14 days" as 14, "-3x" as -3, and "abc" or a lone sign as 0. At most 12 digits are
  // taken, which a qint64 holds with room to spare, so the conversion cannot overflow.
  const QString trimmed = text.trimmed();
  int end = 0;
  if (end < trimmed.size() &&
      (trimmed[end] == QLatin1Char('-') || trimmed[end] == QLatin1Char('+')))
    ++end;
  const int digitsStart = end;
  while (end < trimmed.size() && trimmed[end].isDigit() && end - digitsStart < 12) ++end;
  if (end == digitsStart) return 0;
  return trimmed.left(end).toLongLong();
}

}  // namespace

KvGeneralPrefPaneView::KvGeneralPrefPaneView(const QRectF& frame) : KvView(frame) {
  currencyLabel_ = KvPreferencePane::createSettingsLabelWithText(kvp::tr("_MAIN_CURRENCY"));
  addSubview(currencyLabel_);
  currencyPopUp_ = KvPreferencePane::createSettingsPopUpButton();
  KvMenu* menu = KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager());
  for (KvMenuItem* item : menu->items())
    item->setActionForTarget(QStringLiteral("currencyDidSelected:"), this,
                             [this](KvMenuItem& chosen) {
                               // The item must be selected first, because currencyDidSelected
                               // takes the currency from the popup's selected item.
                               currencyPopUp_->selectItem(&chosen);
                               currencyDidSelected();
                             });
  currencyPopUp_->setMenu(menu);
  addSubview(currencyPopUp_);
  recurringTransactionsLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_LOCAL_RECURRING_TRANSACTIONS"));
  addSubview(recurringTransactionsLabel_);
  futureDaysTextField_ = KvPreferencePane::createSettingsTextField();
  futureDaysTextField_->setTargetAction(this, [this](KvTextField&) { changeFutureDays(); });
  addSubview(futureDaysTextField_);
  futureDaysDescLabel_ =
      KvPreferencePane::createSettingsLabelWithText(kvp::tr("_LOCAL_REC_ENTRIES_DAYS_IN_ADVANCE"));
  addSubview(futureDaysDescLabel_);
  createInactiveCheckbox_ = new KvCheckbox(QRectF(0, 0, 100, 22));
  createInactiveCheckbox_->setTitle(kvp::tr("_LOCAL_REC_ENTRIES_CREATE_INACTIVE"));
  createInactiveCheckbox_->setTargetAction(this,
                                           [this](KvCheckbox&) { inactiveRecEnriesAction(); });
  addSubview(createInactiveCheckbox_);
  updateGUI();
  layoutSubviews();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      KvCMocUndoManager::DidUpdateGuiNotification, nullptr,
      [this](const kvp::Notification&) { updateGUI(); }, this);
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const kvp::Notification&) { update(); },
      this);
}

KvGeneralPrefPaneView::~KvGeneralPrefPaneView() = default;

void KvGeneralPrefPaneView::setOpenDBManager(KvCOpenDatabaseManager* manager) {
  openDBManager_ = manager;
  updateGUI();
}

void KvGeneralPrefPaneView::updateGUI() {
  if (!openDBManager_) {
    currencyPopUp_->setEnabled(false);
    return;
  }
  currencyPopUp_->setEnabled(true);
  // The currency's number is matched with the menu items' tags: an iso_num of 978 selects the item
  // tagged 978. An unknown code leaves the selection alone.
  if (std::shared_ptr<KvCCurrency> currency =
          KvCCurrencyManager::sharedManager().currencyForIsoCode(openDBManager_->mainCurrency()))
    currencyPopUp_->selectItemWithTag(qint64(currency->iso_num()));
  kvp::ManagedObject* user = openDBManager_->currentUser();
  if (!user) return;
  const QVariant days = user->valueForKey(QStringLiteral("future_days"));
  if (days.isValid() && !days.isNull())
    futureDaysTextField_->setText(QString::number(days.toLongLong()));
  createInactiveCheckbox_->setCheckboxState(
      user->boolValue(QStringLiteral("local_rec_entries_inactive")) ? 1 : 0);
}

std::optional<double> KvGeneralPrefPaneView::neededHeight() const {
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double S = KvPreferencePane::paneLabelTextFieldSpace;
  constexpr double H = KvPreferencePane::paneButtonHeight;
  // Must cover what layoutSubviews uses; the 60 stands for its three text rows of 20. The last
  // control there ends at 2 * M + 2 * H + 3 * S + 60, so one H and one S stay free below it.
  return 2 * M + 3 * H + 4 * S + 60;
}

void KvGeneralPrefPaneView::layoutSubviews() {
  // The checkbox is the last child created, so its pointer tells that the others exist too.
  if (!createInactiveCheckbox_) return;
  constexpr double M = KvPreferencePane::paneViewBorderMargin;
  constexpr double S = KvPreferencePane::paneLabelTextFieldSpace;
  constexpr double H = KvPreferencePane::paneButtonHeight;
  constexpr double C = KvPreferencePane::paneColumnWidth;
  const double W = bounds().width();
  const double F = std::max(0.0, W - 2 * M);
  currencyLabel_->setFrame(QRectF(M, M, F, 20));
  const double popUpY = M + 20 + S;
  currencyPopUp_->setFrame(QRectF(M, popUpY, C, H));
  const double labelY = popUpY + H + M;
  recurringTransactionsLabel_->setFrame(QRectF(M, labelY, F, 20));
  const double fieldY = labelY + 20 + S;
  futureDaysTextField_->setFrame(QRectF(M, fieldY, 32, H));
  futureDaysDescLabel_->setFrame(QRectF(M + 40, fieldY, std::max(0.0, F - 40), 20));
  createInactiveCheckbox_->setFrame(QRectF(M, fieldY + 20 + S, F, H));
}

void KvGeneralPrefPaneView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvGeneralPrefPaneView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvGeneralPrefPaneView::currencyDidSelected() {
  KvMenuItem* item = currencyPopUp_->selectedItem();
  // Turns the tag back into a currency. The refresh at the end shows what the database holds, also
  // when nothing was set.
  std::shared_ptr<KvCCurrency> currency =
      item ? KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(item->tag())) : nullptr;
  if (openDBManager_ && currency) openDBManager_->setMainCurrency(currency->iso_code());
  updateGUI();
}

void KvGeneralPrefPaneView::changeFutureDays() {
  const qint64 days = leadingInteger(futureDaysTextField_->text());
  // A negative number is refused and the stored days return to the field.
  if (days < 0 || !openDBManager_) {
    updateGUI();
    return;
  }
  kvp::ManagedObject* user = openDBManager_->currentUser();
  const qint64 stored = user ? user->integerValue(QStringLiteral("future_days")) : 0;
  const qint64 clamped = std::min<qint64>(days, 999);
  // Only a shorter horizon can leave entries past it. With 30 stored and 10 typed, the entries
  // after 10 days are counted; with 1500 typed, clamped is 999, the count is 0 and no question
  // comes. Without a user, stored is 0 and nothing is counted either.
  const int doomed = clamped < stored ? recurringEntriesAfterHorizon(openDBManager_, clamped) : 0;
  if (doomed == 0) {
    openDBManager_->changeFutureDaysForLocalRecurringTransactions(quint64(clamped));
    updateGUI();
    return;
  }
  // Fewer days delete every recurring entry past the new horizon, also edited ones: ask first.
  const QPointer<KvGeneralPrefPaneView> self(this);
  // The answer may come after the view or the database is gone, or after another database was set.
  // The guarded pointers and the comparison keep the change from reaching the wrong one.
  const QPointer<KvCOpenDatabaseManager> database(openDBManager_);
  askToDelete(doomed, [self, database, clamped](bool confirmed) {
    if (!self) return;
    if (confirmed && database && database == self->openDBManager_)
      database->changeFutureDaysForLocalRecurringTransactions(quint64(clamped));
    self->updateGUI();
  });
}

void KvGeneralPrefPaneView::inactiveRecEnriesAction() {
  if (openDBManager_)
    openDBManager_->setCreateLocalRecurringTransactionsInactive(createInactiveCheckbox_->isON());
}

void KvGeneralPrefPaneView::askToDelete(int count, std::function<void(bool)> answer) {
  if (deletionQuestion_) {
    deletionQuestion_(count, std::move(answer));
    return;
  }
  auto alert = std::make_shared<KvAlert>(
      kvp::tr("_LOCAL_REC_ENTRIES_DELETE_TITLE"),
      kvp::trCount("_LOCAL_REC_ENTRIES_DELETE_DESC", count).arg(count), true);
  alert->setRoleOfButton(alert->okButton(), KvErrorButtonDefinition::Destructive);
  // In Qt a widget without a parent is its own window; the alert then gets no sheet holder.
  if (window() != this) alert->setSheetHolderWindow(window());
  // Result 0 counts as consent, any other result as a no. The handler copies answer because it is
  // needed again below, where an alert that could not be run also counts as a no.
  alert->setResultHandler([answer](int result) { answer(result == 0); });
  if (openDBManager_ && !alert->runWithDialogManager(openDBManager_->dialogManager()))
    answer(false);
}

// Counts entries, not rules, past the horizon. Without an available context, or when the fetch
// fails, the count is 0.
int KvGeneralPrefPaneView::recurringEntriesAfterHorizon(KvCOpenDatabaseManager* manager,
                                                        qint64 days) {
  kvp::ManagedObjectContext* context = manager && manager->isManagedObjectContextAvailable()
                                           ? manager->managedObjectContext()
                                           : nullptr;
  if (!context) return 0;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("RecurringRule"));
  const auto fetched = context->executeFetchRequest(request);
  if (!fetched) return 0;
  // The same horizon and rules the deletion uses.
  KvHelper* helper = KvHelper::helper();
  const QDateTime now = KvHelper::actual_Kv_date();
  const QDateTime todayStart = helper->getFirstDayTimeOfDay(now);
  // The horizon covers whole days. With local time equal to UTC, noon on 10 March and 5 days, the
  // limit is the end of 15 March, and entries count from 16 March on. Limit and entries are both
  // compared as UTC dates.
  const QDateTime limit =
      helper->getLastDayTimeOfDay(now.addSecs(std::clamp<qint64>(days, 0, 999) * 86400));
  const QDate lastDay = limit.toUTC().date();
  int count = 0;
  for (kvp::ManagedObject* object : *fetched) {
    auto* rule = dynamic_cast<KvCDRecurringRule*>(object);
    // A rule that ended by the start of today is left out with its entries; one without a valid
    // end date is included.
    if (!rule || rule->isDeleted() ||
        (rule->end_date().isValid() && rule->end_date() <= todayStart))
      continue;
    for (KvCDEntry* entry : rule->entries())
      if (!entry->isDeleted() && entry->date().isValid() && entry->date().toUTC().date() > lastDay)
        ++count;
  }
  return count;
}
