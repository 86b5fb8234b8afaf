/*
 * Shows the accounts found in a QIF file as a table, one row each, with a check box, the account's
 * name, a target pop-up and a currency pop-up. The state is a set of parallel lists indexed by
 * row; the widgets are only a picture of them. updateGuiWithSettings replaces the lists it is
 * given and rebuilds the table. A user's choice takes the other direction: the update methods
 * change one entry and send the whole list to the controller under the key it came in with.
 * filling_ separates changes made by code from those made by the user.
 */
#include "KvImportQIFAccountSelectionView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDAccount.h"
#include "KvCImportQIFAccountObject.h"
#include "KvImportQIFGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "KvImportSheetWindow.h"

namespace {

// A value that is not a list gives an empty list, and an element that does not convert becomes a
// default T, so the positions of the others stay the same.
template <class T>
QList<T> listFrom(const QVariant& value) {
  QList<T> list;
  for (const QVariant& item : value.toList()) list.append(item.value<T>());
  return list;
}

// The reverse of listFrom: it wraps each element as its own type, so listFrom<T> can read the
// result back.
template <class T>
QVariantList variantList(const QList<T>& list) {
  QVariantList result;
  for (const T& item : list) result.append(QVariant::fromValue(item));
  return result;
}

}  // namespace

KvImportQIFAccountSelectionView::KvImportQIFAccountSelectionView(const QRectF& frame,
                                                                 QWidget* parent)
    : KvView(frame, parent) {
  accountsToImportDescLabel_ = new KvLabel(QRectF(), this);
  accountsToImportDescLabel_->setLineBreakMode(0);
  accountsToImportDescLabel_->setText(kvp::tr("_IMPORT_QIF_ACCOUNTS_HANDLING_DESC"));
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("qifAccountsTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->verticalHeader()->hide();
  table_->setTextElideMode(Qt::ElideRight);
  table_->setWordWrap(false);
  // Connected before the first filling; itemChanged is also emitted for changes made by code,
  // which is why filling_ is tested.
  QObject::connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // The check box flips the row's flag; its own state is redrawn from the flag.
    if (filling_ || item->column() != ImportColumn) return;
    updateCheckedAccountsArrayAtRow(item->row());
  });
  createTableColumns();
  layoutSubviews();
}

KvImportQIFAccountSelectionView::~KvImportQIFAccountSelectionView() = default;

// Keys that are missing leave their lists as they were, so a partial update is allowed. The table
// is rebuilt once at the end, when the lists belong together again.
void KvImportQIFAccountSelectionView::updateGuiWithSettings(const QVariantMap& settings) {
  if (settings.isEmpty()) return;
  if (settings.contains(QStringLiteral("CurrencySelectionEnabled")))
    currencySelectionEnabledArray_ = listFrom<bool>(settings.value("CurrencySelectionEnabled"));
  if (settings.contains(QStringLiteral("AccountsMapping"))) {
    targetAccounts_ = listFrom<qint64>(settings.value("AccountsMapping"));
    // Stays set from now on, so a later update without a mapping does not reset the targets to
    // zeros.
    hasTargets_ = true;
  }
  if (settings.contains(QStringLiteral("AccountsToImportArray")))
    checkedAccountsArray_ = listFrom<bool>(settings.value("AccountsToImportArray"));
  if (settings.contains(QStringLiteral("AccountsCurrenciesMapping")))
    currenciesArray_ = listFrom<qint64>(settings.value("AccountsCurrenciesMapping"));
  if (settings.contains(QStringLiteral("AvailableAccounts"))) {
    availableAccounts_.clear();
    // Null and objects of other types fail the cast and are left out.
    for (const QVariant& value : settings.value(QStringLiteral("AvailableAccounts")).toList())
      if (auto* account = dynamic_cast<KvCDAccount*>(value.value<kvp::ManagedObject*>()))
        availableAccounts_.append(account);
  }
  if (settings.contains(QStringLiteral("AccountsInFile")))
    fileAccounts_ = listFrom<KvCImportQIFAccountObject*>(settings.value("AccountsInFile"));
  // Without database accounts the importer sends no mapping: every file account is a new one.
  if (!hasTargets_) targetAccounts_ = QList<qint64>(fileAccounts_.size(), 0);
  createTableColumns();
}

void KvImportQIFAccountSelectionView::createTableColumns() {
  // Covers the whole rebuild, since placing the check items emits itemChanged, which would
  // otherwise flip the flags being shown.
  filling_ = true;
  // Removes the header items too, so the labels are set again below.
  table_->clear();
  table_->setColumnCount(4);
  table_->setHorizontalHeaderLabels({kvp::tr("_IMPORT"), kvp::tr("_IMPORT_QIF_ACCOUNT_NAME"),
                                     kvp::tr("_IMPORT_OFX_TARGET_ACCOUNT_TITLE"),
                                     kvp::tr("_CURRENCY")});
  table_->horizontalHeader()->setMinimumSectionSize(64);
  table_->setColumnWidth(ImportColumn, 80);
  table_->setColumnWidth(AccountNameColumn, 150);
  table_->setColumnWidth(TargetAccountColumn, 150);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setRowCount(int(fileAccounts_.size()));
  for (int row = 0; row < table_->rowCount(); ++row) fillRow(row);
  filling_ = false;
}

// Builds the four cells from the lists. A list shorter than the table is allowed: the row then
// shows unchecked, a new account as target, the first currency and a disabled currency pop-up. The
// menu actions capture the row number, which stays right because a change of the accounts rebuilds
// all rows.
void KvImportQIFAccountSelectionView::fillRow(int row) {
  auto* check = new QTableWidgetItem();
  check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  check->setCheckState(isRowChecked(row) ? Qt::Checked : Qt::Unchecked);
  table_->setItem(row, ImportColumn, check);
  auto* name = new QTableWidgetItem(accountNameAt(row));
  name->setFlags(Qt::ItemIsEnabled);
  // Qt tool tips can interpret rich text, so a name containing markup is escaped to appear as
  // written.
  name->setToolTip(accountNameAt(row).toHtmlEscaped());
  table_->setItem(row, AccountNameColumn, name);

  auto* target = new KvPopUpButton(QRectF(), table_);
  target->setControlType(0);
  auto* targets = new KvMenu();
  // The tag is what targetAccounts_ stores: 0 creates a new account, and the accounts are numbered
  // from 2. With two accounts the menu has the tags 0, 2 and 3.
  const auto addTarget = [&](qint64 tag, const QString& title) {
    auto* item = new KvMenuItem(
        title, QImage(), KvImportSheetWindow::targetAccountChangedCommand(), this,
        [this, row, tag](KvMenuItem&) { updateTargetAccountsForAccountAtRow(row, tag); }, targets);
    item->setTag(tag);
    targets->addItem(item);
  };
  addTarget(0, kvp::tr("_IMPORT_OFX_CREATE_NEW_TITLE"));
  if (!availableAccounts_.isEmpty()) targets->addSeparator();
  for (qsizetype i = 0; i < availableAccounts_.size(); ++i)
    addTarget(2 + i, availableAccounts_[i]->title_for_gui());
  target->setMenu(targets);
  target->selectItemWithTag(row < targetAccounts_.size() ? targetAccounts_[row] : 0);
  table_->setCellWidget(row, TargetAccountColumn, target);

  auto* currency = new KvPopUpButton(QRectF(), table_);
  currency->setControlType(0);
  // Each row gets a menu of its own, because the actions set below carry that row's number.
  KvMenu* currencies =
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager());
  const auto items = currencies->items();
  for (size_t i = 0; i < items.size(); ++i) {
    const qint64 index = qint64(i);
    // The action passes the item's position, not its tag; updateAccountCurrenciesForAccountAtRow
    // looks the tag up in a menu built by the same call, so both must have the same order.
    items[i]->setActionForTarget(
        KvImportSheetWindow::currencyChangedCommand(), this,
        [this, row, index](KvMenuItem&) { updateAccountCurrenciesForAccountAtRow(row, index); });
  }
  currency->setMenu(currencies);
  const qint64 code = row < currenciesArray_.size() ? currenciesArray_[row] : 0;
  // The first currency is selected when the manager does not know the code or the menu has no item
  // for it; a row without an entry asks with code 0.
  if (!KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(code)) ||
      !currency->selectItemWithTag(code))
    currency->selectItemAtIndex(0);
  currency->setEnabled(row < currencySelectionEnabledArray_.size() &&
                       currencySelectionEnabledArray_[row]);
  table_->setCellWidget(row, CurrencyColumn, currency);
}

// Null when the cell has no widget, as for a row outside the table.
KvPopUpButton* KvImportQIFAccountSelectionView::targetPopUp(int row) const {
  return dynamic_cast<KvPopUpButton*>(table_->cellWidget(row, TargetAccountColumn));
}

KvPopUpButton* KvImportQIFAccountSelectionView::currencyPopUp(int row) const {
  return dynamic_cast<KvPopUpButton*>(table_->cellWidget(row, CurrencyColumn));
}

bool KvImportQIFAccountSelectionView::isRowChecked(int row) const {
  return row >= 0 && row < checkedAccountsArray_.size() && checkedAccountsArray_[row];
}

// A row out of range or a null account gives an empty name.
QString KvImportQIFAccountSelectionView::accountNameAt(int row) const {
  return row >= 0 && row < fileAccounts_.size() && fileAccounts_[row] ? fileAccounts_[row]->name
                                                                      : QString();
}

// Flips the flag instead of reading the check box, so it must run exactly once per click. Rows
// without a flag are ignored.
void KvImportQIFAccountSelectionView::updateCheckedAccountsArrayAtRow(qsizetype row) {
  if (row < 0 || row >= checkedAccountsArray_.size()) return;
  checkedAccountsArray_[row] = !checkedAccountsArray_[row];
  if (QTableWidgetItem* item = table_->item(int(row), ImportColumn)) {
    // Setting the state would emit itemChanged, and without the guard that would call this method
    // again and flip the flag back.
    filling_ = true;
    item->setCheckState(checkedAccountsArray_[row] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  }
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsToImportArray"), variantList(checkedAccountsArray_)}});
}

void KvImportQIFAccountSelectionView::updateTargetAccountsForAccountAtRow(qsizetype row,
                                                                          qint64 item) {
  // 1 is refused because no menu item carries it: after 0 the tags go on at 2.
  if (row < 0 || row >= targetAccounts_.size() || item < 0 || item == 1) return;
  targetAccounts_[row] = item;
  // From the first choice on, the list is a real mapping that importSettings reports and updates
  // no longer overwrite with zeros.
  hasTargets_ = true;
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsMapping"), variantList(targetAccounts_)}});
}

void KvImportQIFAccountSelectionView::updateAccountCurrenciesForAccountAtRow(qsizetype row,
                                                                             qint64 item) {
  if (row < 0 || row >= currenciesArray_.size() || item < 0) return;
  // A temporary menu, deleted on return, used only to turn the position into a currency tag:
  // position 3 stores the tag of the fourth item.
  std::unique_ptr<KvMenu> menu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  const auto items = menu->items();
  if (item >= qint64(items.size())) return;
  currenciesArray_[row] = items[size_t(item)]->tag();
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsCurrenciesMapping"), variantList(currenciesArray_)}});
}

// Uses the keys that updateGuiWithSettings reads, and leaves out empty lists.
QVariantMap KvImportQIFAccountSelectionView::importSettings() const {
  QVariantMap settings;
  // The zeros filled in for want of a mapping are not reported; only a mapping that was received
  // or chosen by the user is.
  if (hasTargets_ && !targetAccounts_.isEmpty())
    settings.insert(QStringLiteral("AccountsMapping"), variantList(targetAccounts_));
  if (!checkedAccountsArray_.isEmpty())
    settings.insert(QStringLiteral("AccountsToImportArray"), variantList(checkedAccountsArray_));
  if (!currenciesArray_.isEmpty())
    settings.insert(QStringLiteral("AccountsCurrenciesMapping"), variantList(currenciesArray_));
  return settings;
}

void KvImportQIFAccountSelectionView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportQIFAccountSelectionView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// The 124 is a table of 100 plus the 24 that layoutSubviews leaves around it. A description 30
// high needs 154, which puts the table at 46 with a height of 154 - 30 - 24 = 100.
std::optional<double> KvImportQIFAccountSelectionView::neededHeightForWidth(double width) const {
  return std::ceil(accountsToImportDescLabel_->currentNeededSizeForWidth(std::max(0.0, width - 40))
                       .height()) +
         124;
}

// Must measure the description at the same width as neededHeightForWidth, 20 less on each side, or
// the wrapped text and the table would not fit the height asked for.
void KvImportQIFAccountSelectionView::layoutSubviews() {
  const double w = bounds().width(), h = bounds().height();
  const double t = std::ceil(
      accountsToImportDescLabel_->currentNeededSizeForWidth(std::max(0.0, w - 40)).height());
  accountsToImportDescLabel_->setFrame(QRectF(20, 8, std::max(0.0, w - 40), t));
  table_->setGeometry(
      QRect(20, int(t + 16), int(std::max(0.0, w - 40)), int(std::max(0.0, h - t - 24))));
}
