// The finances section's commands: a new account, asking for and carrying out the deletion of
// organizer elements, and the window's search, print, duplicate and CSV export.
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>

#include "Bundle.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAlert.h"
#include "KvCAccountsManager.h"
#include "KvCBudgetManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCStockManager.h"
#include "KvCDBasisEntry.h"
#include "KvCTransactionsManager.h"
#include "KvError.h"
#include "KvFinancesContentCtrl.h"
#include "KvHelper.h"
#include "KvNameTypeAhead.h"
#include "KvOrganizerGuiCtrlInterface.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

QString coreText(const char* key) { return kvp::tr(key); }

QString nameOrKey(const QString& name, const char* emptyKey) {
  return name.isEmpty() ? coreText(emptyKey) : name;
}

}  // namespace

// ---- New account --------------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::addOrganizerObject(QObject* /*sender*/) {
  // Without a database manager, or without its accounts manager, the command ends silently.
  KvCAccountsManagerInterface* accounts = manager_ ? manager_->accountsManager() : nullptr;
  if (!accounts) return;
  // Pending text editing in the sidebar's window has to end first. If it cannot be finished, the
  // command stops before any account exists.
  if (!KvView::finishTextEditingInWindowOf(sidebarWindow())) return;
  KvCDAccountList* target = nullptr;
  // Only a single selected element decides the target folder: a selected account folder is used
  // itself, a selected account passes on the folder it lies in. With two accounts selected, or
  // with one budget, stock or chip-card reader, the target stays null and is handed to the
  // accounts manager like that.
  const QList<KvOrganizerElement> selection = selectedOrganizerElements();
  if (selection.size() == 1) {
    if (auto* folder = dynamic_cast<KvCDAccountList*>(selection.first().object))
      target = folder;
    else if (auto* account = dynamic_cast<KvCDAccount*>(selection.first().object))
      target = account->list();
  }
  KvCDAccount* account = accounts->addNewAccountToAccountList(target);
  if (!account) return;
  // The order matters: the folders above the new account are opened, then the account is shown,
  // and only then is its name focused, because the focusing step works on whatever content
  // controller is current and takes no account.
  openParentFoldersForElements({account});
  manager_->showAccounts({account});
  focusNameOfNewElement();
}

// Works in three steps: key holding starts before anything is opened, the settings are opened
// unless they already show in the pane or in a popover, and then the name field is asked to take
// the focus.
void KvAccountsSectionGuiCtrl::focusNameOfNewElement() {
  // The keys typed from the command on name the new element, however late its name field is
  // ready (its pane built the first time, its popover shown a turn later).
  KvNameTypeAhead::holdKeysForComingField();
  // Open, never toggled: a budget's or a stock's settings may show already (they come up with the
  // selection while an account's settings showed).
  const bool shown =
      settingsVisible_ || (contentCtrl_ && contentCtrl_->elementSettingsPopoverShown());
  if (!shown) openCloseAccSettings(nullptr);
  // Once more after this turn: a menu that chose the command gives the focus back as it closes.
  const auto focusName = [this] {
    // The controller is read when the lambda runs, not when it is made. If the pane is exchanged
    // between the two attempts, the second one reaches the new controller, and with no controller
    // it does nothing.
    if (contentCtrl_) contentCtrl_->focusNameField();
  };
  // The first attempt runs at once, the second on the next pass of the event loop. Using the
  // section as the timer's context drops the second attempt if the section is destroyed in
  // between.
  const auto focusTwice = [this, focusName] {
    focusName();
    QTimer::singleShot(0, this, focusName);
  };
  // (Tests: the name field is made later, as on a slow machine.)
  if (const auto later = KvNameTypeAhead::editDelayForTesting(); later.count() > 0)
    QTimer::singleShot(later, this, focusTwice);
  else
    focusTwice();
}

// The whole selection is compared with a list holding just this element. If the element is
// selected together with a second one, the lists differ and nothing opens.
void KvAccountsSectionGuiCtrl::focusNameOfNewElement(kvp::ManagedObject* element) {
  // Only the element the sidebar shows chosen opens its settings: nobody asked for another's.
  if (!element || selectedElements() != QList<kvp::ManagedObject*>{element}) return;
  focusNameOfNewElement();
}

// ---- Deletion question --------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::deleteSelectedOrganizerObjects(QObject* /*sender*/) {
  askToDeleteElements(selectedOrganizerElements());
}

// Null while there is no scroll view. The view is held by a QPointer, so this also holds after the
// view has been deleted elsewhere, and callers have to cope with a null window.
QWidget* KvAccountsSectionGuiCtrl::sidebarWindow() const {
  return scrollView_ ? scrollView_->window() : nullptr;
}

// Draws a named symbol in the organizer's standard symbol colour, so the picture in a question
// matches the sidebar. The border takes the same tint only on request. A missing symbol gives a
// null image, which callers use as the sign to fall back to another picture.
QImage KvAccountsSectionGuiCtrl::renderedSymbol(const QString& svgName, bool bordered) const {
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + svgName);
  if (!svg) return QImage();
  const QColor tint =
      KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).systemColor();
  svg->setMainColor(tint);
  if (bordered) svg->setBorderColor(tint);
  const QWidget* window = sidebarWindow();
  // The pixel ratio comes from the screen the sidebar's window is on. With no window, 1.0 is used.
  const double scale = window ? window->devicePixelRatioF() : 1.0;
  return KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(svg.get(),
                                                                          QSizeF(128, 128), scale);
}

// Picks the picture by the element's type. Anything that is not an account, budget, stock or one
// of their folders gets a null image, and the question then takes the application icon.
QImage KvAccountsSectionGuiCtrl::questionImageForElement(kvp::ManagedObject* element) const {
  if (auto* account = dynamic_cast<KvCDAccount*>(element)) {
    // An account's picture arrives as a variant holding either a finished image or the name of a
    // symbol. A usable image wins, then the named symbol, and the bank symbol stands in when
    // neither gives a picture.
    const QVariant picture = account->imageObjectForGui();
    if (picture.canConvert<QImage>() && !picture.value<QImage>().isNull())
      return picture.value<QImage>();
    QImage image;
    if (picture.typeId() == QMetaType::QString) image = renderedSymbol(picture.toString(), false);
    return image.isNull() ? renderedSymbol(QStringLiteral("bank.svg"), false) : image;
  }
  if (dynamic_cast<KvCDAccountList*>(element) || dynamic_cast<KvCDBudgetList*>(element) ||
      dynamic_cast<KvCDStockList*>(element))
    return renderedSymbol(QStringLiteral("folder.svg"), false);
  if (dynamic_cast<KvCDBudget*>(element)) return renderedSymbol(QStringLiteral("budget.svg"), true);
  if (dynamic_cast<KvCDStock*>(element)) return renderedSymbol(QStringLiteral("stock.svg"), true);
  return QImage();
}

// Builds the introduction, a blank line and then one line for each account. An account titled Giro
// with bank B1 and number 77 becomes "Giro (B1, 77)", with only the bank "Giro (B1)", and with
// neither just "Giro".
QString KvAccountsSectionGuiCtrl::accountFolderDeleteDescription(kvp::ManagedObject* folder) {
  QString text = coreText("_ACCOUNT_FOLDER_DELETE_QUESTION_DESC") + QStringLiteral("\n\n");
  auto* list = dynamic_cast<KvCDAccountList*>(folder);
  // A null element or one that is not an account folder is treated like an empty folder, so the
  // text then says that there are no accounts.
  const QList<KvCDAccount*> accounts = list ? list->allIncludesAccounts() : QList<KvCDAccount*>();
  if (accounts.isEmpty()) return text + coreText("_ACCOUNTS_NONE");
  for (const KvCDAccount* account : accounts) {
    text += nameOrKey(account->title(), "_ACCOUNT_WITHOUT_TITLE");
    // Bank and number are chosen independently: BIC before bank code, IBAN before account number.
    // An account with an IBAN but no BIC therefore shows its bank code beside the IBAN.
    const QString bank = account->bic().isEmpty() ? account->bank_id() : account->bic();
    const QString number = account->iban().isEmpty() ? account->account_id() : account->iban();
    if (!bank.isEmpty() || !number.isEmpty()) {
      text += QStringLiteral(" (") + bank;
      // The comma is written only between two present parts, so a lone bank or number stands in
      // the brackets without a stray separator.
      if (!bank.isEmpty() && !number.isEmpty()) text += QStringLiteral(", ");
      text += number + QLatin1Char(')');
    }
    text += QLatin1Char('\n');
  }
  return text;
}

QImage KvAccountsSectionGuiCtrl::applicationIconImage() {
  std::shared_ptr<SVGData> svg = SVGData::svgAtURL(
      QUrl::fromLocalFile(kvp::Bundle::resourcesFolder() + QStringLiteral("/icons/kavaro.svg")));
  if (svg)
    return KvHelper::helper()->convertSVGDataToImageOfSizeScaleFactorForiOS(svg.get(),
                                                                            QSizeF(64, 64), 1.0);
  // Fallback when the icon file cannot be loaded. QIcon may return a pixmap smaller than the
  // requested size.
  return QApplication::windowIcon().pixmap(64, 64).toImage();
}

KvErrorPtr KvAccountsSectionGuiCtrl::deletionQuestionForElements(
    const QList<KvOrganizerElement>& elements) {
  if (elements.isEmpty()) return nullptr;
  QString message, info;
  QImage image;
  KvErrorPtr accountsInfo;
  // One element gets a question that names it and fits its type. Several elements share one
  // general text, and their image stays null here.
  if (elements.size() == 1) {
    kvp::ManagedObject* element = elements.first().object;
    // The name replaces the place marker in the translated text, so each of these question texts
    // needs a %1.
    auto format = [](const char* key, const QString& name) { return coreText(key).arg(name); };
    if (auto* account = dynamic_cast<KvCDAccount*>(element)) {
      message = format("_ACCOUNT_DELETE_QUESTION", nameOrKey(account->title(), "_NO_TITLE"));
      info = coreText("_ACCOUNT_DELETE_QUESTION_DESC");
    } else if (auto* folder = dynamic_cast<KvCDAccountList*>(element)) {
      message = format("_ACCOUNT_FOLDER_DELETE_QUESTION",
                       nameOrKey(folder->title(), "_FOLDER_WITHOUT_TITLE"));
      info = accountFolderDeleteDescription(folder);
    } else if (auto* budget = dynamic_cast<KvCDBudget*>(element)) {
      message =
          format("_BUDGET_DELETE_QUESTION", nameOrKey(budget->name(), "_BUDGET_WITHOUT_NAME"));
      info = coreText("_BUDGET_DELETE_QUESTION_DESC");
    } else if (auto* stock = dynamic_cast<KvCDStock*>(element)) {
      message = format("_STOCK_DELETE_QUESTION", nameOrKey(stock->name(), "_STOCKS_UNNAMED_STOCK"));
      info = coreText("_STOCK_DELETE_QUESTION_DESC");
    } else if (auto* budgetFolder = dynamic_cast<KvCDBudgetList*>(element)) {
      message = format("_BUDGET_FOLDER_DELETE_QUESTION",
                       nameOrKey(budgetFolder->name(), "_FOLDER_WITHOUT_TITLE"));
      info = coreText("_BUDGET_FOLDER_DELETE_QUESTION_DESC");
    } else if (auto* stockFolder = dynamic_cast<KvCDStockList*>(element)) {
      message = format("_STOCK_FOLDER_DELETE_QUESTION",
                       nameOrKey(stockFolder->name(), "_FOLDER_WITHOUT_TITLE"));
      info = coreText("_STOCK_FOLDER_DELETE_QUESTION_DESC");
    } else {
      // A chip-card reader has nothing to delete: no question.
      return nullptr;
    }
    image = questionImageForElement(element);
  } else {
    message = coreText("_MULTI_DELETE_QUESTION");
    info = coreText("_MULTI_DELETE_QUESTION_DESC");
    // One account among the elements is enough to attach the account warning, and it is attached
    // once however many accounts are selected.
    for (const KvOrganizerElement& element : elements)
      if (dynamic_cast<KvCDAccount*>(element.object)) {
        accountsInfo = KvError::informationWithTitleDescription(
            coreText("_ACCOUNTS"), coreText("_ACCOUNT_DELETE_QUESTION_DESC"));
        break;
      }
  }
  KvErrorPtr question = KvError::questionWithInfoText(message, info);
  question->setImage(image.isNull() ? applicationIconImage() : image);
  if (accountsInfo) question->addSubError(accountsInfo);
  // The button's action keeps its own copy of the list. Confirming therefore deletes the elements
  // the question was made for, even if the organizer's selection has changed since.
  question->addButtonWithNameTargetActionParameterObject(
      coreText("_DELETE"), this,
      [elements](QObject* target, const QVariant&) {
        if (auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(target))
          section->deleteSelectedElements(elements);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  return question;
}

// Only puts the question up; the deletion itself starts from the question's delete button. No
// question means nothing deletable was given, and without a manager there is no dialog manager to
// show it.
void KvAccountsSectionGuiCtrl::askToDeleteElements(const QList<KvOrganizerElement>& elements) {
  KvErrorPtr question = deletionQuestionForElements(elements);
  if (!question || !manager_) return;
  auto alert = std::make_shared<KvAlert>(question);
  alert->setSheetHolderWindow(sidebarWindow());
  alert->runWithDialogManager(manager_->dialogManager());
}

// ---- Deletion -----------------------------------------------------------------------------

void KvAccountsSectionGuiCtrl::deleteSelectedElements(const QList<KvOrganizerElement>& elements) {
  if (elements.isEmpty()) return;
  QList<KvCDAccount*> accountsGroup;
  QList<KvCDAccountList*> accountFolders;
  QList<kvp::ManagedObject*> budgetsGroup;
  QList<KvCDBudgetList*> budgetFolders;
  QList<KvCDStock*> stocksGroup;
  QList<KvCDStockList*> stockFolders;
  // Sorts the mixed selection by type, since each manager call takes one kind of element. An
  // element of no listed type, such as a chip-card reader, joins no group and is left alone.
  for (const KvOrganizerElement& element : elements) {
    kvp::ManagedObject* object = element.object;
    if (auto* account = dynamic_cast<KvCDAccount*>(object))
      accountsGroup << account;
    else if (auto* folder = dynamic_cast<KvCDAccountList*>(object))
      accountFolders << folder;
    else if (dynamic_cast<KvCDBudget*>(object))
      budgetsGroup << object;
    else if (auto* budgetFolder = dynamic_cast<KvCDBudgetList*>(object))
      budgetFolders << budgetFolder;
    else if (auto* stock = dynamic_cast<KvCDStock*>(object))
      stocksGroup << stock;
    else if (auto* stockFolder = dynamic_cast<KvCDStockList*>(object))
      stockFolders << stockFolder;
  }
  if (!manager_) return;
  // A manager that is absent or of another class becomes null here, and the groups belonging to it
  // are then skipped while the others still run.
  auto* budgets = dynamic_cast<KvCBudgetManager*>(manager_->budgetManager());
  auto* stocks = dynamic_cast<KvCStockManager*>(manager_->stockManager());
  auto* accounts = dynamic_cast<KvCAccountsManager*>(manager_->accountsManager());
  // Shared by the stock and account steps below. A failure in one group does not keep the later
  // groups from running, and at most one error is presented at the end.
  KvErrorPtr error;
  // Selecting an empty element takes the selection off objects that have just been deleted.
  const auto clearSelection = [this] { selectElement(KvOrganizerElement()); };
  if (!budgetsGroup.isEmpty() && budgets && budgets->deleteBudgets(budgetsGroup)) clearSelection();
  if (!budgetFolders.isEmpty() && budgets) {
    for (KvCDBudgetList* folder : budgetFolders) budgets->deleteBudgetList(folder);
    clearSelection();
  }
  if (!stocksGroup.isEmpty() && stocks && stocks->deleteStocksError(stocksGroup, &error))
    clearSelection();
  if (!stockFolders.isEmpty() && stocks) {
    // The first folder that fails ends the loop, but folders before it are already gone, so the
    // selection is cleared either way. With three folders and a failure at the second, the first
    // is deleted and the third is not tried.
    for (KvCDStockList* folder : stockFolders)
      if (!stocks->deleteStockListError(folder, &error)) break;
    clearSelection();
  }
  // Accounts selected on their own go before the account folders, as budgets and stocks do before
  // theirs. Here the selection is cleared only if the deletion succeeds.
  if (!accountsGroup.isEmpty() && accounts && accounts->deleteAccountsError(accountsGroup, &error))
    clearSelection();
  if (!accountFolders.isEmpty() && accounts) {
    for (KvCDAccountList* folder : accountFolders)
      if (!accounts->deleteAccountListError(folder, &error)) break;
    clearSelection();
  }
  if (error) manager_->presentError(error);
}

// ---- Window commands ----------------------------------------------------------------------

bool KvAccountsSectionGuiCtrl::isSearchAvailable() {
  return contentCtrl_ && contentCtrl_->kind() == Kind::TransactionList;
}

void KvAccountsSectionGuiCtrl::searchAction(QObject* sender) {
  if (isSearchAvailable()) contentCtrl_->searchButtonAction(sender);
}

bool KvAccountsSectionGuiCtrl::isPrintAvailable() {
  if (!contentCtrl_) return false;
  // A transaction list can be printed except while reconciling. Account settings answer for
  // themselves, and every other kind of pane refuses.
  if (contentCtrl_->kind() == Kind::TransactionList) return !contentCtrl_->isInReconcilingMode();
  if (contentCtrl_->kind() == Kind::AccountSettings) return contentCtrl_->isPrintAvailable();
  return false;
}

void KvAccountsSectionGuiCtrl::printAction(QObject* sender) {
  if (contentCtrl_ && (contentCtrl_->kind() == Kind::TransactionList ||
                       contentCtrl_->kind() == Kind::AccountSettings))
    contentCtrl_->printAction(sender);
}

// Needs a transaction list with at least one selected entry, outside reconciling. The controller
// is tested first, so the later calls never meet a null pointer.
bool KvAccountsSectionGuiCtrl::isDuplicateAvailable() {
  return contentCtrl_ && contentCtrl_->kind() == Kind::TransactionList &&
         !contentCtrl_->isInReconcilingMode() && !contentCtrl_->selectedEntries().isEmpty();
}

void KvAccountsSectionGuiCtrl::kavaroDuplicate(QObject* /*sender*/) {
  // This check also guarantees a content controller for the uses of contentCtrl_ below.
  if (!isDuplicateAvailable() || !manager_) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(manager_->accountsManager());
  // The transactions manager is reached through the accounts manager, so both casts have to
  // succeed before anything is duplicated.
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  if (!transactions) return;
  QList<KvCDBasisEntry*> entries;
  // Selected entries of another class are left out: three selected entries of which one is no
  // basis entry hand two to the manager.
  for (kvp::ManagedObject* entry : contentCtrl_->selectedEntries())
    if (auto* basis = dynamic_cast<KvCDBasisEntry*>(entry)) entries << basis;
  const QList<KvCDBasisEntry*> copies = transactions->duplicateEntriesInArray(entries);
  // With no copies made, the user's present selection stays as it is.
  if (copies.isEmpty()) return;
  // A list of entry pointers does not convert to a list of base-class pointers, so it is rebuilt
  // for the call that moves the selection from the originals to the copies.
  QList<kvp::ManagedObject*> objects;
  for (KvCDBasisEntry* copy : copies) objects << copy;
  contentCtrl_->selectEntriesFromArray(objects);
}

bool KvAccountsSectionGuiCtrl::isCSVExportAvailable() {
  // The kind is checked before the controller is asked, so only a transaction list can offer the
  // export.
  return contentCtrl_ && contentCtrl_->kind() == Kind::TransactionList &&
         contentCtrl_->isCSVExportAvailable();
}

void KvAccountsSectionGuiCtrl::exportCSVFile(QObject* sender) {
  if (isCSVExportAvailable()) contentCtrl_->exportCSVFile(sender);
}
