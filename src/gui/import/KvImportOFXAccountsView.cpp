/*
 * Lists the accounts of an OFX file, lets the user choose for a row whether to import it, into
 * which account and in which currency, and hands the choices to guiCtrl_. The state lives in
 * parallel lists indexed by row, from which the table is drawn. updateGuiWithInformation replaces
 * the lists it is given and rebuilds the table; a user's choice changes one list entry and sends
 * that whole list on. filling_ is set while rows are rebuilt or a check box is redrawn, so that
 * the table's signals are not taken for the user's clicks.
 */
#include "KvImportOFXAccountsView.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

#include <cmath>

#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCCurrencyManagerGUISupport.h"
#include "KvCDAccount.h"
#include "KvCImportOFXManager.h"
#include "KvImportOFXGuiCtrl.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOFXBankAccount.h"
#include "KvOFXCreditCardAccount.h"
#include "KvPopUpButton.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "KvImportSheetWindow.h"

namespace {

constexpr int kRowHeight = 20;

// An element that cannot be converted becomes a default value but keeps its place, so the lists
// stay aligned by row.
template <class T>
QList<T> listFrom(const QVariant& value) {
  QList<T> list;
  for (const QVariant& item : value.toList()) list.append(item.value<T>());
  return list;
}

template <class T>
QVariantList variantList(const QList<T>& list) {
  QVariantList result;
  for (const T& item : list) result.append(QVariant::fromValue(item));
  return result;
}

// A file's text on one line.
QString oneLine(QString text) { return text.replace(u'\r', u' ').replace(u'\n', u' '); }

}  // namespace

KvImportOFXAccountsView::KvImportOFXAccountsView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  const QRectF small(0, 0, 10, 10);
  accountsInfoLabel_ = new KvLabel(small, this);
  accountsInfoLabel_->setLineBreakMode(0);
  accountsInfoLabel_->setText(kvp::tr("_IMPORT_OFX_ACCOUNT_SELECTION_TITLE"));
  accountsTableView_ = new QTableWidget(this);
  QTableWidget* table = accountsTableView_;
  table->setObjectName(QStringLiteral("ofxAccountsTable"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setShowGrid(false);
  table->setFrameShape(QFrame::StyledPanel);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table->setTextElideMode(Qt::ElideRight);
  table->setWordWrap(false);
  QObject::connect(table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // A click on the check box flips the row's flag; the box is drawn again from the flag.
    if (filling_ || item->column() != ImportColumn) return;
    toggleImportAtRow(item->row());
  });
  QObject::connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
    if (!filling_) reportSelection();
  });
  // The current row can move inside an unchanged selection, and selectedRow depends on both, so
  // both signals report. One click can therefore report the same row twice.
  QObject::connect(table, &QTableWidget::currentCellChanged, this, [this] {
    if (!filling_) reportSelection();
  });
  updateTableViewColumnHeader();
  layoutSubviews();
}

KvImportOFXAccountsView::~KvImportOFXAccountsView() = default;

KvLabel* KvImportOFXAccountsView::accountsInfoLabel() const { return accountsInfoLabel_; }
QTableWidget* KvImportOFXAccountsView::accountsTableView() const { return accountsTableView_; }

void KvImportOFXAccountsView::updateGuiWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return;
  if (information.contains(QStringLiteral("AccountsFound")))
    ofxAccounts_ = listFrom<std::shared_ptr<KvCImportOFXAccount>>(
        information.value(QStringLiteral("AccountsFound")));
  if (information.contains(QStringLiteral("AccountsInDatabase"))) {
    accountsInDatabase_.clear();
    // An object of another class becomes null and still takes its place, because fillRow numbers
    // the targets by position in this list.
    for (const QVariant& value : information.value(QStringLiteral("AccountsInDatabase")).toList())
      accountsInDatabase_.append(dynamic_cast<KvCDAccount*>(value.value<kvp::ManagedObject*>()));
  }
  if (information.contains(QStringLiteral("AccountsToImportCheckArray")))
    checkArray_ = listFrom<bool>(information.value(QStringLiteral("AccountsToImportCheckArray")));
  if (information.contains(QStringLiteral("AccountsToImportToAccountsArray")))
    targetsArray_ =
        listFrom<qint64>(information.value(QStringLiteral("AccountsToImportToAccountsArray")));
  if (information.contains(QStringLiteral("AccountsCurrencyArray")))
    currencyArray_ = information.value(QStringLiteral("AccountsCurrencyArray")).toStringList();
  if (information.contains(QStringLiteral("AccountsCurrencySelectionAvailableArray")))
    currencySelectionAvailableArray_ = listFrom<bool>(
        information.value(QStringLiteral("AccountsCurrencySelectionAvailableArray")));
  updateTableViewColumnHeader();
}

// Rebuilds the whole table, not just the header: items, pop-ups and column titles. The lists must
// be up to date first. The restored selection is not reported, since filling_ stays set until it
// is back.
void KvImportOFXAccountsView::updateTableViewColumnHeader() {
  QTableWidget* table = accountsTableView_;
  // The rows are made again: the selection the user made stays.
  QList<int> selected;
  for (const QModelIndex& index : table->selectionModel()->selectedRows())
    selected.append(index.row());
  const int current = table->currentRow();
  filling_ = true;
  // clear() drops the header labels and the selection as well, so the selection is saved above and
  // the labels are set again below.
  table->clear();
  table->setColumnCount(5);
  table->setHorizontalHeaderLabels({kvp::tr("_IMPORT"), kvp::tr("_IMPORT_OFX_ACCOUNT_NUMBER_TITLE"),
                                    kvp::tr("_IMPORT_OFX_ACCOUNT_TYPE_TITLE"),
                                    kvp::tr("_IMPORT_OFX_TARGET_ACCOUNT_TITLE"),
                                    kvp::tr("_CURRENCY")});
  QHeaderView* header = table->horizontalHeader();
  header->setMinimumSectionSize(32);
  table->setColumnWidth(ImportColumn, 56);
  for (int column : {AccountNumberColumn, TypeColumn, TargetAccountColumn})
    table->setColumnWidth(column, 150);
  header->setStretchLastSection(true);
  table->setRowCount(int(ofxAccounts_.size()));
  for (int row = 0; row < table->rowCount(); ++row) fillRow(row);
  for (int row : selected)
    if (row < table->rowCount())
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // NoUpdate moves the current row without touching the selection just restored; rows that no
  // longer exist are skipped in both steps.
  if (current >= 0 && current < table->rowCount())
    table->selectionModel()->setCurrentIndex(table->model()->index(current, 0),
                                             QItemSelectionModel::NoUpdate);
  filling_ = false;
}

// Makes the items and pop-ups of one row; the caller must have set filling_. Lists shorter than
// the account list are allowed: the row is then unchecked, aimed at a new account, and its
// currency pop-up is disabled. The menu actions capture the row number, which holds until the next
// rebuild replaces them.
void KvImportOFXAccountsView::fillRow(int row) {
  QTableWidget* table = accountsTableView_;
  auto* check = new QTableWidgetItem();
  check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  check->setCheckState(isRowChecked(row) ? Qt::Checked : Qt::Unchecked);
  table->setItem(row, ImportColumn, check);
  const QString number = accountNumberAt(row);
  auto* numberItem = new QTableWidgetItem(number);
  numberItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  numberItem->setToolTip(number.toHtmlEscaped());
  table->setItem(row, AccountNumberColumn, numberItem);
  auto* type = new QTableWidgetItem(accountTypeAt(row));
  type->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  table->setItem(row, TypeColumn, type);

  auto* target = new KvPopUpButton(QRectF(), table);
  target->setControlType(0);
  auto* targets = new KvMenu();
  // The tag equals the item's position in the menu: 0 creates a new account, 1 is the place of the
  // separator, and database account i gets 2 + i, so the third account has tag 4. targetsArray_
  // holds the same numbers.
  const auto addTarget = [&](qint64 index, const QString& title) {
    auto* item = new KvMenuItem(
        title, QImage(), KvImportSheetWindow::targetAccountChangedCommand(), this,
        [this, row, index](KvMenuItem&) { changeTargetAtRow(row, index); }, targets);
    item->setTag(index);
    targets->addItem(item);
  };
  addTarget(0, kvp::tr("_IMPORT_OFX_CREATE_NEW_TITLE"));
  if (!accountsInDatabase_.isEmpty()) targets->addSeparator();
  for (qsizetype i = 0; i < accountsInDatabase_.size(); ++i)
    addTarget(2 + i, accountsInDatabase_[i] ? oneLine(accountsInDatabase_[i]->title_for_gui())
                                            : kvp::tr("_ACCOUNT_WITHOUT_TITLE"));
  target->setMenu(targets);
  const qint64 chosen = row < targetsArray_.size() ? targetsArray_[row] : 0;
  // A tag with no item, such as 5 when two accounts give tags 2 and 3, shows the entry for a new
  // account.
  if (!target->selectItemWithTag(chosen)) target->selectItemWithTag(0);
  table->setCellWidget(row, TargetAccountColumn, target);

  auto* currency = new KvPopUpButton(QRectF(), table);
  currency->setControlType(0);
  KvMenu* currencies =
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager());
  const auto items = currencies->items();
  for (size_t i = 0; i < items.size(); ++i) {
    // An item's tag is its ISO number, but its action passes on its position; changeCurrencyAtRow
    // turns the position back into a currency.
    const qint64 index = qint64(i);
    items[i]->setActionForTarget(
        KvImportSheetWindow::currencyChangedCommand(), this,
        [this, row, index](KvMenuItem&) { changeCurrencyAtRow(row, index); });
  }
  currency->setMenu(currencies);
  const auto known = KvCCurrencyManager::sharedManager().currencyForIsoCode(
      row < currencyArray_.size() ? currencyArray_[row] : QString());
  // A code that is unknown or not in the menu shows the first item.
  if (!known || !currency->selectItemWithTag(qint64(known->iso_num())))
    currency->selectItemAtIndex(0);
  currency->setEnabled(row < currencySelectionAvailableArray_.size() &&
                       currencySelectionAvailableArray_[row]);
  table->setCellWidget(row, CurrencyColumn, currency);
}

KvPopUpButton* KvImportOFXAccountsView::targetPopUp(int row) const {
  return dynamic_cast<KvPopUpButton*>(accountsTableView_->cellWidget(row, TargetAccountColumn));
}

KvPopUpButton* KvImportOFXAccountsView::currencyPopUp(int row) const {
  return dynamic_cast<KvPopUpButton*>(accountsTableView_->cellWidget(row, CurrencyColumn));
}

bool KvImportOFXAccountsView::isRowChecked(qsizetype row) const {
  return row >= 0 && row < checkArray_.size() && checkArray_[row];
}

QString KvImportOFXAccountsView::accountNumberAt(qsizetype row) const {
  if (row < 0 || row >= ofxAccounts_.size() || !ofxAccounts_[row]) return QString();
  return oneLine(ofxAccounts_[row]->accountID());
}

// The type is told by the C++ class of the account, not by a field of it. A null account fails
// both casts and gets the same empty text as an unknown type.
QString KvImportOFXAccountsView::accountTypeAt(qsizetype row) const {
  if (row < 0 || row >= ofxAccounts_.size()) return QString();
  const KvCImportOFXAccount* account = ofxAccounts_[row].get();
  if (dynamic_cast<const KvOFXBankAccount*>(account))
    return kvp::tr("_IMPORT_OFX_ACCOUNT_TYPE_BANK_ACCOUNT_TITLE");
  if (dynamic_cast<const KvOFXCreditCardAccount*>(account))
    return kvp::tr("_IMPORT_OFX_ACCOUNT_TYPE_CREDITCARD_ACCOUNT_TITLE");
  return QString();
}

// Flips the flag first and then sets the box from it, so the flag decides even when the click has
// already changed the box.
void KvImportOFXAccountsView::toggleImportAtRow(qsizetype row) {
  if (row < 0 || row >= checkArray_.size()) return;
  checkArray_[row] = !checkArray_[row];
  if (QTableWidgetItem* item = accountsTableView_->item(int(row), ImportColumn)) {
    // setCheckState can fire itemChanged again; without filling_ the handler would flip the flag
    // straight back.
    filling_ = true;
    item->setCheckState(checkArray_[row] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  }
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsToImportCheckArray"), variantList(checkArray_)}});
}

// The item is the menu tag that fillRow gave out: 0 for a new account, 2 for the first account of
// the database.
void KvImportOFXAccountsView::changeTargetAtRow(qsizetype row, qint64 item) {
  if (row < 0 || row >= targetsArray_.size() || item < 0) return;
  targetsArray_[row] = item;
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsToImportToAccountsArray"), variantList(targetsArray_)}});
}

// The item is a position in the currency menu. The menu is built again to find the tag at that
// position, an ISO number, and the matching code is stored: a tag of 978 gives "EUR". This rests
// on the menu having the same order as when fillRow numbered it. The unique_ptr deletes this
// second menu on return.
void KvImportOFXAccountsView::changeCurrencyAtRow(qsizetype row, qint64 item) {
  if (row < 0 || row >= currencyArray_.size() || item < 0) return;
  std::unique_ptr<KvMenu> menu(
      KvCCurrencyManagerGUISupport::currenciesMenu(KvCCurrencyManager::sharedManager()));
  const auto items = menu->items();
  if (item >= qint64(items.size())) return;
  const auto currency =
      KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(items[size_t(item)]->tag()));
  if (!currency) return;
  currencyArray_[row] = currency->iso_code();
  if (guiCtrl_)
    guiCtrl_->updateImportManagerWithInformation(
        {{QStringLiteral("AccountsCurrencyArray"), QVariant(currencyArray_)}});
}

// With several rows selected the current one wins if it is itself selected: rows 2 and 5 with
// current row 5 give 5. Otherwise, as after a Ctrl click that took the current row out, the first
// row in the selection model's list is used; -1 means none.
qsizetype KvImportOFXAccountsView::selectedRow() const {
  const QModelIndexList rows = accountsTableView_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const int current = accountsTableView_->currentRow();
  for (const QModelIndex& index : rows)
    if (index.row() == current) return current;
  return rows.first().row();
}

// An index out of range, such as -1, clears the selection. filling_ is not set here, so a change
// made this way is reported to guiCtrl_ like a click.
void KvImportOFXAccountsView::selectRow(qsizetype row) {
  if (row < 0 || row >= accountsTableView_->rowCount()) {
    accountsTableView_->clearSelection();
    return;
  }
  accountsTableView_->selectRow(int(row));
}

void KvImportOFXAccountsView::reportSelection() {
  if (guiCtrl_) guiCtrl_->accountSelectionDidChange(selectedRow());
}

void KvImportOFXAccountsView::setFrame(const QRectF& frame) {
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXAccountsView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportOFXAccountsView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// 128 is 10 above the label, 8 between, 100 for the table and 10 below: a label 17 high gives 145,
// with the table from 35 to 135. The number has to change together with layoutSubviews.
std::optional<double> KvImportOFXAccountsView::neededHeightForWidth(double width) const {
  return std::ceil(
             accountsInfoLabel_->currentNeededSizeForWidth(std::max(0.0, width - 20)).height()) +
         128;
}

// The table keeps a height of 100 whatever the height of the view, and scrolls when the accounts
// need more.
void KvImportOFXAccountsView::layoutSubviews() {
  const double w = std::max(0.0, bounds().width() - 20);
  const double h = std::ceil(accountsInfoLabel_->currentNeededSizeForWidth(w).height());
  accountsInfoLabel_->setFrame(QRectF(10, 10, w, h));
  accountsTableView_->setGeometry(QRect(10, int(h + 18), int(w), 100));
}
