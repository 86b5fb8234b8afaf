/*
 * Fills and drives the popover content that sets the currency, transfer handling and accounts of
 * the current analyser object. State flows one way into the views: updateFromCurrentAnalyserObject
 * selects the stored values in the pop-ups, updateAccounts turns the account groups into
 * objectsArray_, and cellForRow draws a row from its entry and the object's flags. Edits flow back
 * through handlers that read a control or the stored set and pass a closure to applyChange, which
 * supplies the manager and the object. The view pointers are set in loadGui and nulled in
 * unloadGui, so methods that can run without a loaded GUI test them first.
 */
#include "KvAnalyserObjectAccountsGuiCtrl.h"

#include "FontTable.h"
#include "KvAnalyserDialogGuiSettings.h"
#include "KvAnalyserObjectAccountsAccountCell.h"
#include "KvAnalyserObjectAccountsTitleCell.h"
#include "KvAnalyserOpenDatabase.h"
#include "KvCAccountsManager.h"
#include "KvCAnalyserObjectManagerProtocol.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDAccount.h"
#include "KvCDAnalyserObject.h"
#include "KvCDChart.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCheckbox.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTableView.h"
#include "KvView.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"

namespace {

const KvAnalyserDialogGuiSettings& settings() {
  return KvAnalyserDialogGuiSettings::defaultSettings();
}

QString text(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// Falls back to the bold system font whichever face was asked for. If both faces are missing,
// assigned and unassigned accounts look alike in weight and differ only by the black or gray that
// cellForRow sets.
QFont accountFont(const char* name) {
  if (std::optional<QFont> font = kvp::FontTable::fontWithName(QString::fromLatin1(name), 14))
    return *font;
  return kvp::FontTable::boldSystemFont(14);
}

// Keys that tie a title row to its group. cellForRow compares these and not the title, because the
// title is translated and the active group has two possible titles.
const QString kActiveSection = QStringLiteral("activeSection");
const QString kInactiveSection = QStringLiteral("inactiveSection");
const QString kOldSection = QStringLiteral("oldSection");
const QString kAccountCellIdentifier = QStringLiteral("AnalyserObjectAccountsAccountCell");

}  // namespace

KvAnalyserObjectAccountsGuiCtrl::KvAnalyserObjectAccountsGuiCtrl() = default;

// Closing here, while this object is still complete, lets virtual calls reach this class's
// overrides such as unloadGui. From the base destructor they would no longer do so.
KvAnalyserObjectAccountsGuiCtrl::~KvAnalyserObjectAccountsGuiCtrl() { closeSettings(); }

KvMenu* KvAnalyserObjectAccountsGuiCtrl::transferOptionMenu() {
  auto* menu = new KvMenu();
  // The tags do double duty: updateFromCurrentAnalyserObject selects an item by the stored
  // transfer_entry_option, and changeTransferOption sends the chosen tag back unchanged. Changing
  // a number here changes the meaning of values already stored.
  const std::pair<qint64, const char*> options[] = {
      {0, "_TRANSFER_OPTION_INCLUDE"},
      {1, "_TRANSFER_OPTION_IGNORE"},
      {2, "_TRANSFER_OPTION_IGNORE_BETWEEN_ACTIVE_ACCOUNTS"},
  };
  for (const auto& [tag, key] : options) {
    auto* item = new KvMenuItem(text(key), menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

// Views are created with empty frames and get their places from the layoutContent call at the end.
// That call has to come last: it checks only the currency label and the border view, then uses the
// other controls without a test.
std::unique_ptr<KvView> KvAnalyserObjectAccountsGuiCtrl::loadGui() {
  const QRectF frame(0, 0, kWidth, kOpenHeight);
  auto content = std::make_unique<KvView>(frame);
  assignedAccountFont_ = accountFont("HelveticaNeue-Medium");
  unassignedAccountFont_ = accountFont("Helvetica-Light");
  loadTable(content.get());
  auto makeLabel = [&content](const char* key) {
    auto* label = new KvLabel(QRectF(), content.get());
    label->setText(text(key));
    label->setFont(settings().labelFont());
    label->setTextColor(settings().labelColor());
    return label;
  };
  // Each item selects itself, then tells the handler with its pop-up as sender.
  auto makePopUp = [this, &content](KvMenu* menu,
                                    void (KvAnalyserObjectAccountsGuiCtrl::*handler)(QObject*)) {
    auto* popUp = new KvPopUpButton(QRectF(), content.get());
    for (KvMenuItem* item : menu->items())
      item->setActionForTarget(QStringLiteral("menuAction:"), this,
                               [this, popUp, handler](KvMenuItem& chosen) {
                                 // The handlers read the tag of selectedItem(), so the selection
                                 // must change before the call. In the other order they would send
                                 // the previous choice.
                                 popUp->selectItem(&chosen);
                                 (this->*handler)(popUp);
                               });
    popUp->setMenu(menu);
    return popUp;
  };
  currencyLabel_ = makeLabel("_CURRENCY");
  // The tags of this menu are read as numeric ISO currency codes, both when the stored currency is
  // selected and when changeCurrency looks the chosen one up.
  currencyPopUp_ =
      makePopUp(KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()),
                &KvAnalyserObjectAccountsGuiCtrl::changeCurrency);
  transferLabel_ = makeLabel("_TRANSFERS_LABEL");
  transferPopup_ =
      makePopUp(transferOptionMenu(), &KvAnalyserObjectAccountsGuiCtrl::changeTransferOption);
  layoutContent(frame);
  return content;
}

// Nulling the pointers makes layoutContent, the pop-up handlers and the refresh of the pop-ups do
// nothing until the next loadGui.
void KvAnalyserObjectAccountsGuiCtrl::unloadGui() {
  unloadTable();
  currencyLabel_ = nullptr;
  currencyPopUp_ = nullptr;
  transferLabel_ = nullptr;
  transferPopup_ = nullptr;
}

// Stacks the controls from the top and gives the border view the height that remains. For example,
// with bounds 400 high, border 10, label height 16, label distance 4, pop-up height 24 and section
// distance 12, the currency pop-up starts at 30, the transfer label at 66, its pop-up at 86 and
// the border view at 122 with a height of 268. With the transfer controls hidden, the border view
// starts at 66 and is 324 high.
void KvAnalyserObjectAccountsGuiCtrl::layoutContent(const QRectF& bounds) {
  if (!currencyLabel_ || !borderView()) return;
  const double b = settings().borderDistance();
  const double x = bounds.x(), y = bounds.y(), w = bounds.width() - 2 * b;
  const double lh = settings().labelHeight(), ld = settings().labelDistance();
  const double ph = settings().popUpHeight(), sd = settings().sectionDistance();
  currencyLabel_->setFrame(
      QRectF(x + b, y + b, w, settings().fittedLabelHeight(*currencyLabel_, w)));
  const double popUpTop = y + b + lh + ld;
  currencyPopUp_->setFrame(QRectF(x + b, popUpTop, w, ph));
  double t = popUpTop + ph + sd;
  if (!transferLabel_->isHidden()) {
    transferLabel_->setFrame(QRectF(x + b, t, w, settings().fittedLabelHeight(*transferLabel_, w)));
    t += lh + ld;
  }
  if (!transferPopup_->isHidden()) {
    transferPopup_->setFrame(QRectF(x + b, t, w, ph));
    t += ph + sd;
  }
  borderView()->setFrame(QRectF(x + b, t, w, y + bounds.height() - b - t));
}

// Rebuilds the rows from scratch, group by group. With two active accounts, no inactive and one
// old, the result is six rows: a title, two accounts, a gap, a title and one account.
void KvAnalyserObjectAccountsGuiCtrl::updateAccounts() {
  objectsArray_.clear();
  KvCOpenDatabaseManager* database = KvAnalyserOpenDatabase::of(analyserObjectMgr());
  auto* accounts =
      database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
  KvCDAnalyserObject* object = currentAnalyserObject();
  // Without an accounts manager or an object the table is still reloaded, so it shows the emptied
  // list and not rows of an earlier object.
  if (!accounts || !object) {
    reloadTable();
    return;
  }
  const QList<KvCDAccount*> active = accounts->allActiveAccountsSortedByAccountListStructure();
  const QList<KvCDAccount*> inactive = accounts->allInactiveAccountsSortedByAccountListStructure();
  const QList<KvCDAccount*> old = accounts->allOldAccountsSortedByAccountListStructure();
  const QString currency = object->currency();
  auto appendSection = [&](const QString& title, const QString& section,
                           const QList<KvCDAccount*>& group, bool automatic, bool spacer) {
    KvAnalyserObjectRow titleRow;
    titleRow.kind = KvAnalyserObjectRow::Kind::Title;
    titleRow.title = title;
    titleRow.section = section;
    objectsArray_.push_back(titleRow);
    for (KvCDAccount* account : group) {
      KvAnalyserObjectRow row;
      row.kind = KvAnalyserObjectRow::Kind::Object;
      row.object = account;
      // An automatic group decides for its accounts as a whole, so a checkbox on a single row
      // would have no say.
      row.showCheckbox = !automatic;
      // The currency is shown only where it differs from the object's own. After a currency change
      // the rows have to be built again for this flag to be right.
      row.showCurrency = account->currency() != currency;
      objectsArray_.push_back(row);
    }
    // A default-constructed row serves as the gap between two sections. Callers ask for it only
    // when a later group is not empty, so the list does not end in a gap.
    if (spacer) objectsArray_.push_back(KvAnalyserObjectRow());
  };
  // The plain title is used when there are no inactive accounts, even if old ones follow. The
  // section key stays the same either way, so the all-checkbox keeps working.
  if (!active.isEmpty())
    appendSection(text(inactive.isEmpty() ? "_ACCOUNTS" : "_ACTIVE_ACCOUNTS"), kActiveSection,
                  active, object->is_auto_active_accounts(), !inactive.isEmpty() || !old.isEmpty());
  if (!inactive.isEmpty())
    appendSection(text("_INACTIVE_ACCOUNTS"), kInactiveSection, inactive,
                  object->is_auto_inactive_accounts(), !old.isEmpty());
  if (!old.isEmpty())
    appendSection(text("_OLD_ACCOUNTS"), kOldSection, old, object->is_auto_old_accounts(), false);
  reloadTable();
}

// Copies the stored state into the controls. It can be called while the GUI is not loaded: the
// pop-up test then skips all control access.
void KvAnalyserObjectAccountsGuiCtrl::updateFromCurrentAnalyserObject() {
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (object && currencyPopUp_) {
    updateAccounts();
    // A currency code the manager does not know leaves the pop-up selection as it was.
    if (const std::shared_ptr<KvCCurrency> currency =
            KvCCurrencyManager::sharedManager().currencyForIsoCode(object->currency()))
      currencyPopUp_->selectItemWithTag(qint64(currency->iso_num()));
    // The cast gives null for an object that is not a chart, which then takes the branch with
    // visible transfer controls.
    const auto* chart = dynamic_cast<const KvCDChart*>(object);
    if (chart && chart->chart_data_source_type() == 0) {
      // A balance chart counts balances: transfers do not matter.
      if (!transferPopup_->isHidden()) {
        transferLabel_->hide();
        transferPopup_->hide();
        // The border view's top depends on whether the transfer controls are hidden, so the layout
        // must run again when that flips. When the visibility stays the same, no layout is needed.
        if (contentView()) layoutContent(contentView()->bounds());
      }
    } else {
      transferPopup_->selectItemWithTag(object->transfer_entry_option());
      if (transferPopup_->isHidden()) {
        transferLabel_->show();
        transferPopup_->show();
        if (contentView()) layoutContent(contentView()->bounds());
      }
    }
  }
  reloadTable();
}

// Cells are reused between rows, so each branch sets the checkbox, colour, font and action anew.
// Anything left out would carry over from the row the cell showed before.
QWidget* KvAnalyserObjectAccountsGuiCtrl::cellForRow(KvTableView& table,
                                                     const KvAnalyserObjectRow& row) {
  KvCDAnalyserObject* object = currentAnalyserObject();
  if (row.kind == KvAnalyserObjectRow::Kind::Object) {
    auto* cell = dynamic_cast<KvAnalyserObjectAccountsAccountCell*>(
        reusableCell(table, kAccountCellIdentifier));
    if (!cell) {
      cell = new KvAnalyserObjectAccountsAccountCell(QRectF(0, 0, kWidth, kRowHeight));
      cell->setObjectName(kAccountCellIdentifier);
    }
    // The cast is unchecked and relies on updateAccounts, which puts nothing but accounts into
    // rows of this kind.
    auto* account = static_cast<KvCDAccount*>(row.object);
    cell->setAccount(account);
    cell->setShowCurrency(row.showCurrency);
    if (row.showCheckbox) {
      const bool on = object && object->accounts().contains(account);
      cell->setShowCheckbox(true);
      cell->setIsOn(on);
      cell->setCellColor(on ? KvColor::blackColor() : KvColor::grayColor());
      cell->setTitleFont(on ? assignedAccountFont_ : unassignedAccountFont_);
      // The action holds this row's account. A reused cell that kept its old action would toggle
      // the account of another row.
      cell->setCheckboxTargetAndAction(
          this, [this, account](KvCheckbox&) { toggleConntectionToAccount(account); });
    } else {
      cell->setShowCheckbox(false);
      cell->setCellColor(KvColor::blackColor());
      cell->setTitleFont(assignedAccountFont_);
      cell->setCheckboxTargetAndAction(nullptr, nullptr);
    }
    return cell;
  }
  KvAnalyserObjectAccountsTitleCell* cell = reusableTitleCell(table, row.title);
  KvCheckbox* all = cell->allCheckbox();
  all->show();
  using Handler = void (KvAnalyserObjectAccountsGuiCtrl::*)(QObject*);
  // The handler and the flag are chosen together, so the checkbox shows the same flag that a click
  // changes. With no object, or a section matching no key, it stays off and gets no action.
  Handler handler = nullptr;
  bool on = false;
  if (object && row.section == kActiveSection) {
    handler = &KvAnalyserObjectAccountsGuiCtrl::changeIsAutoActiveAccounts;
    on = object->is_auto_active_accounts();
  } else if (object && row.section == kInactiveSection) {
    handler = &KvAnalyserObjectAccountsGuiCtrl::changeIsAutoInactiveAccounts;
    on = object->is_auto_inactive_accounts();
  } else if (object && row.section == kOldSection) {
    handler = &KvAnalyserObjectAccountsGuiCtrl::changeIsAutoOldAccounts;
    on = object->is_auto_old_accounts();
  }
  all->setIsON(on);
  if (handler)
    all->setTargetAction(this, [this, handler](KvCheckbox& sender) { (this->*handler)(&sender); });
  else
    all->setTargetAction(nullptr, nullptr);
  return cell;
}

// Ignores calls from any other sender and a pop-up without a selection. The item's tag gives the
// currency by number, but the manager is told the ISO code, hence the lookup; an unknown number
// changes nothing.
void KvAnalyserObjectAccountsGuiCtrl::changeCurrency(QObject* sender) {
  if (!currencyPopUp_ || sender != currencyPopUp_ || !currencyPopUp_->selectedItem()) return;
  const std::shared_ptr<KvCCurrency> currency =
      KvCCurrencyManager::sharedManager().currencyForIsoNum(
          quint64(currencyPopUp_->selectedItem()->tag()));
  if (!currency) return;
  const QString code = currency->iso_code();
  // The code is captured by reference, so the closure has to run before this method returns. The
  // other handlers capture by value.
  applyChange([&code](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeCurrencyForAnalyserObject(code, object);
  });
}

// The tag is the stored value itself, so it needs no lookup as the currency does.
void KvAnalyserObjectAccountsGuiCtrl::changeTransferOption(QObject* sender) {
  if (!transferPopup_ || sender != transferPopup_ || !transferPopup_->selectedItem()) return;
  const qint64 option = transferPopup_->selectedItem()->tag();
  // The list does not depend on the option: no redraw unless the manager refused it.
  applyChange(
      [option](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return manager.changeTransferFilterOptionForAnalyserObject(option, object);
      },
      false);
}

namespace {

// Gives null for a null sender as well as for another type, so one test in each handler covers
// both.
const KvCheckbox* checkboxSender(QObject* sender) {
  return dynamic_cast<const KvCheckbox*>(sender);
}

}  // namespace

// Takes the new value from the checkbox, unlike account rows, where the stored set is inverted.
// Once the flag is on, the next updateAccounts builds the group's rows without checkboxes.
void KvAnalyserObjectAccountsGuiCtrl::changeIsAutoActiveAccounts(QObject* sender) {
  const KvCheckbox* checkbox = checkboxSender(sender);
  if (!checkbox) return;
  const bool on = checkbox->isON();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeIsAutoActiveAccountsForAnalyserObject(on, object);
  });
}

// Follows the same path as the active group, but sets the flag of the inactive accounts; the other
// two groups keep theirs.
void KvAnalyserObjectAccountsGuiCtrl::changeIsAutoInactiveAccounts(QObject* sender) {
  const KvCheckbox* checkbox = checkboxSender(sender);
  if (!checkbox) return;
  const bool on = checkbox->isON();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeIsAutoInactiveAccountsForAnalyserObject(on, object);
  });
}

// Sets the flag that covers the old accounts, again with the state copied into the closure before
// applyChange runs.
void KvAnalyserObjectAccountsGuiCtrl::changeIsAutoOldAccounts(QObject* sender) {
  const KvCheckbox* checkbox = checkboxSender(sender);
  if (!checkbox) return;
  const bool on = checkbox->isON();
  applyChange([on](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
    return manager.changeIsAutoOldAccountsForAnalyserObject(on, object);
  });
}

// Adds the account if the object lacks it and removes it otherwise. Membership is read before
// applyChange, so the change itself cannot affect which of the two calls is made.
void KvAnalyserObjectAccountsGuiCtrl::toggleConntectionToAccount(KvCDAccount* account) {
  KvCDAnalyserObject* current = currentAnalyserObject();
  if (!account || !current) return;
  // The stored set decides, not the checkbox: the refresh then shows the new state.
  const bool contained = current->accounts().contains(account);
  applyChange(
      [account, contained](KvCAnalyserObjectManagerProtocol& manager, KvCDAnalyserObject* object) {
        return contained ? manager.removeAccountFromAnalyserObject(account, object)
                         : manager.addAccountToAnalyserObject(account, object);
      });
}
