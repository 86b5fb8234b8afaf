/*
 * Runs the settings sheet and the progress sheet of an MT940 import. The manager holds the records
 * and the choice between one field and split fields; the controller holds the split mapping as two
 * parallel lists, fieldKeys_ and mappingNumbers_. Clicks are written to the manager or to these
 * lists, and the update methods bring the widgets back in line with them. Both content views are
 * built once and reused by each sheet. After the manager is gone, the controller deletes itself as
 * soon as no sheet is pending.
 */
#include "KvImportMT940GuiCtrl.h"

#include <QtCore/QPointer>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

#include <algorithm>
#include <cmath>
#include <functional>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCDateFormatter.h"
#include "KvCImportMT940Manager.h"
#include "KvCMT940DataObject.h"
#include "KvCNumberFormatter.h"
#include "KvCheckbox.h"
#include "KvImportProgressView.h"
#include "KvImportSheetWindow.h"
#include "KvLabel.h"
#include "KvMT940ImportSettingsView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvView.h"
#include "Localization.h"

namespace {

struct MappingRow {
  qint64 tag;
  const char* key;
};

// The tags are what mappingNumbers_ stores and what the manager receives, so a row may move but
// its tag must stay. The row with -1 has no text and becomes a separator.
const MappingRow kMappings[] = {
    {0, "_MT940_IGNORE"},         {-1, nullptr},         {2, "_MT940_ENTRY_TITLE"},
    {3, "_MT940_PAYER_OR_PAYEE"}, {4, "_MT940_COMMENT"}, {5, "_MT940_CHECK_NUMBER"},
};

// A mapping menu whose items call `chosen` with their tag.
KvMenu* mappingMenuWith(const QObject* target, const std::function<void(qint64)>& chosen) {
  auto* menu = new KvMenu();
  for (const MappingRow& row : kMappings) {
    if (row.tag < 0) {
      menu->addSeparator();
      continue;
    }
    const qint64 tag = row.tag;
    auto* item = new KvMenuItem(kvp::tr(row.key), menu);
    item->setTag(tag);
    // Without a callback the items carry title and tag but no action. The lambda copies both the
    // callback and the tag, because it runs long after this function has returned.
    if (chosen)
      item->setActionForTarget(QStringLiteral("changeFieldValueType:"), target,
                               [chosen, tag](KvMenuItem&) { chosen(tag); });
    menu->addItem(item);
  }
  return menu;
}

KvLabel* newPlainLabel(QWidget* parent,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* label = new KvLabel(QRectF(0, 0, 10, 10), parent);
  label->setAlignment(alignment);
  label->setLineBreakMode(4);
  return label;
}

}  // namespace

KvCImportMT940Manager* KvImportMT940GuiCtrl::mt940ImportManager() const {
  return mt940ImportManager_;
}

// The text and pop-up of the one-field mode and the table of the split mode exist only while their
// mode is set up, so those getters can return null.
KvLabel* KvImportMT940GuiCtrl::dateLabel() const { return dateLabel_; }
KvLabel* KvImportMT940GuiCtrl::amountLabel() const { return amountLabel_; }
KvLabel* KvImportMT940GuiCtrl::transactionLabel() const { return transactionLabel_; }
KvLabel* KvImportMT940GuiCtrl::oneFieldDescLabel() const { return oneFieldDescLabel_; }
KvPopUpButton* KvImportMT940GuiCtrl::oneFieldTypePopUpButton() const {
  return oneFieldTypePopUpButton_;
}
KvCheckbox* KvImportMT940GuiCtrl::splitFieldsCheckbox() const { return splitFieldsCheckbox_; }
QTableWidget* KvImportMT940GuiCtrl::tableView() const { return tableView_; }
KvMT940ImportSettingsView* KvImportMT940GuiCtrl::importSettingsView() const {
  return importSettingsView_;
}
KvButton* KvImportMT940GuiCtrl::okButton() const { return okButton_; }
KvButton* KvImportMT940GuiCtrl::cancelButton() const { return cancelButton_; }
KvButton* KvImportMT940GuiCtrl::nextButton() const { return nextButton_; }
KvButton* KvImportMT940GuiCtrl::prevButton() const { return prevButton_; }
KvImportProgressView* KvImportMT940GuiCtrl::progressView() const { return progressView_; }
KvImportSheetWindow* KvImportMT940GuiCtrl::window() const { return window_; }

KvMenu* KvImportMT940GuiCtrl::mappingMenu() { return mappingMenuWith(nullptr, nullptr); }

KvImportMT940GuiCtrl::KvImportMT940GuiCtrl(KvCImportMT940Manager* manager, QObject* parent)
    : QObject(parent), mt940ImportManager_(manager) {
  loadGuiElements();
  if (manager) {
    // destroyed comes from the base destructor, when the manager's own part is already gone, so
    // the handler may clear pointers but must not call the manager.
    connect(manager, &QObject::destroyed, this, [this] { removeMT940ImportManager(); });
  } else {
    // Nothing is deleted yet: with no manager the controller goes once a sheet it has shown is
    // completed.
    managerGone_ = true;
  }
}

KvImportMT940GuiCtrl::~KvImportMT940GuiCtrl() {
  if (importSettingsView_) importSettingsView_->setMt940ImportManager(nullptr);
  if (window_) {
    // The completion is taken off first, so that deleting the window cannot call back into a
    // controller that is being destroyed. The window goes here, while the content views still
    // exist.
    window_->setCompletion(nullptr);
    delete window_.data();
  }
}

void KvImportMT940GuiCtrl::loadGuiElements() {
  // The 10 by 10 frames here are placeholders that layoutSubviews() replaces. The widgets
  // belonging to one mode are not built here but in split86FieldModusChanged().
  contentView_ = std::make_unique<KvView>(QRectF(0, 0, 10, 10));
  contentView_->setObjectName(QStringLiteral("mt940ImportSettingsContent"));
  KvView* content = contentView_.get();
  descLabel_ = newPlainLabel(content);
  descLabel_->setLineBreakMode(0);
  descLabel_->setText(kvp::tr("_MT940_ASSIGN_LABEL"));
  dateLabel_ = newPlainLabel(content);
  amountLabel_ = newPlainLabel(content);
  transactionLabel_ = newPlainLabel(content, Qt::AlignCenter);
  splitFieldsCheckbox_ = new KvCheckbox(QRectF(0, 0, 10, 10), content);
  splitFieldsCheckbox_->setObjectName(QStringLiteral("mt940SplitCheckbox"));
  splitFieldsCheckbox_->setTitle(kvp::tr("_MT940_SPLIT_CHECKBOX_TITLE"));
  splitFieldsCheckbox_->setTargetAction(this, [this](KvCheckbox&) { changeSplitFieldsValue(); });
  splitFieldsDescLabel_ = newPlainLabel(content);
  splitFieldsDescLabel_->setFont(kvp::FontTable::systemFont(9));
  splitFieldsDescLabel_->setText(kvp::tr("_MT940_SPLIT_UNSUPPORT_BY_SOME_BANKS"));
  importSettingsView_ = new KvMT940ImportSettingsView(QRectF(0, 0, 10, 10), content);
  importSettingsView_->setMt940ImportManager(mt940ImportManager_);
  const auto navigation = [&](const char* svg, const char* name, std::function<void()> action) {
    auto* button = new KvButton(QRectF(0, 0, 10, 10), content);
    button->setObjectName(QString::fromLatin1(name));
    button->setButtonStyle(1);
    button->setText(QString());
    button->setSvgNamed(QString::fromLatin1(svg));
    button->setSvgMaxSize(QSizeF(16, 16));
    // The action is copied into the button's callback, as the parameter ends with this call.
    button->setActionForTarget(QString::fromLatin1(name), this,
                               [action](const QVariant&) { action(); });
    return button;
  };
  prevButton_ = navigation("svg/prev2.svg", "showPrevEntry:", [this] { showPrevEntry(); });
  nextButton_ = navigation("svg/next2.svg", "showNextEntry:", [this] { showNextEntry(); });
  okButton_ = new KvButton(QRectF(0, 0, 10, 10), content);
  okButton_->setObjectName(QStringLiteral("mt940OkButton"));
  okButton_->setControlType(0);
  okButton_->setText(kvp::tr("_OK"));
  okButton_->setKeyEquivalent(QStringLiteral("\r"));
  okButton_->setActionForTarget(KvImportSheetWindow::acceptCommand(), this,
                                [this](const QVariant&) { acceptImportSettings(); });
  cancelButton_ = new KvButton(QRectF(0, 0, 10, 10), content);
  cancelButton_->setObjectName(QStringLiteral("mt940CancelButton"));
  cancelButton_->setControlType(0);
  cancelButton_->setText(kvp::tr("_CANCEL"));
  cancelButton_->setActionForTarget(KvImportSheetWindow::cancelCommand(), this,
                                    [this](const QVariant&) { cancelImportSettings(); });

  // Built without a parent to measure its height at the fixed width first; the container is then
  // made exactly that high.
  auto* progress = new KvImportProgressView(QRectF(0, 0, kProgressWidth, 100));
  const double hp = std::ceil(progress->neededHeightForWidth(kProgressWidth).value_or(100));
  progressContentView_ = std::make_unique<KvView>(QRectF(0, 0, kProgressWidth, hp));
  progressContentView_->resize(int(kProgressWidth), int(hp));
  progress->setParent(progressContentView_.get());
  progress->setFrame(QRectF(0, 0, kProgressWidth, hp));
  // Changing the parent hides a widget in Qt, so it has to be shown again.
  progress->show();
  progressView_ = progress;
}

// Without a manager the one-field mode applies, which needs no mapping table.
bool KvImportMT940GuiCtrl::oneFieldMode() const {
  return !mt940ImportManager_ || mt940ImportManager_->read86FieldAsOneField();
}

// ---- Sheets

void KvImportMT940GuiCtrl::showSheet(KvView* content, bool resizable) {
  if (window_) endSheet();
  // Counts sheets whose completion has not run yet, not sheets on screen. When progress replaces
  // the settings, the old sheet is still pending, so the count is 2 for a moment.
  ++shownSheets_;
  auto* window = new KvImportSheetWindow(parentWindow_, content, resizable);
  window_ = window;
  if (resizable) {
    window->setMaximumSize(int(kMaxSheetWidth), 5000);
    window->setResizeAction([this](const QSize& size) { layoutGUIElementsWithNewSize(size); });
    window->setEscapeAction([this] { cancelImportSettings(); });
    window->installEventFilter(this);
  }
  // An ended sheet runs its completion a turn later; a controller deleted meanwhile (with its
  // parent) is not reached.
  window->setCompletion([self = QPointer<KvImportMT940GuiCtrl>(this)](int) {
    if (!self) return;
    --self->shownSheets_;
    self->deleteWhenUnused();
  });
  window->show();
}

bool KvImportMT940GuiCtrl::eventFilter(QObject* watched, QEvent* event) {
  // watched is compared with window_ before window_ is used, so an empty window_ never gets
  // dereferenced. The content check keeps Return from accepting anything while the progress sheet
  // is up.
  if (event->type() == QEvent::KeyPress && watched == window_.data() &&
      window_->contentView() == contentView_.get()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      acceptImportSettings();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void KvImportMT940GuiCtrl::endSheet() {
  if (!window_) return;
  KvImportSheetWindow* window = window_;
  // Emptied before endSheet(), so that code run from there finds no current sheet and a nested
  // call returns at once. The completion still runs and lowers shownSheets_.
  window_ = nullptr;
  window->endSheet(0);
}

void KvImportMT940GuiCtrl::deleteWhenUnused() {
  // Deferred, because this is reached from a sheet's completion and from the manager's destroyed
  // signal, with methods of this object still on the stack.
  if (managerGone_ && shownSheets_ == 0) deleteLater();
}

void KvImportMT940GuiCtrl::removeMT940ImportManager() {
  mt940ImportManager_ = nullptr;
  if (importSettingsView_) importSettingsView_->setMt940ImportManager(nullptr);
  // An open sheet stays up after this. OK and Cancel then close it themselves, and its completion
  // leads to the deletion.
  managerGone_ = true;
  deleteWhenUnused();
}

void KvImportMT940GuiCtrl::showMT940ImportGuiSettings() {
  // Sized before the sheet is built around it, so the window starts from the wanted size.
  layoutGUIElementsWithNewSize(QSizeF(kSheetWidth, kSheetHeight));
  showSheet(contentView_.get(), true);
  // The widgets of the mode must exist before the values are filled in, since
  // updateValuesForIndex() skips a one-field label that is not there.
  split86FieldModusChanged();
  updateValuesForIndex(actualIndex_);
}

void KvImportMT940GuiCtrl::dismissMT940ImportGuiSettings() {
  // Checks whose content is shown, so a late call for the settings does not close a progress sheet
  // that has taken their place.
  if (window_ && window_->contentView() == contentView_.get()) endSheet();
}

// Ends a settings sheet that is still open. As it is not resizable, showSheet() sets up no Escape
// or Return handling for it.
void KvImportMT940GuiCtrl::showImportProgress() { showSheet(progressContentView_.get(), false); }

void KvImportMT940GuiCtrl::dismissImportProgress() {
  if (window_ && window_->contentView() == progressContentView_.get()) endSheet();
}

void KvImportMT940GuiCtrl::updateProgressWithInfo(const QVariantMap& info) {
  // Works before the progress sheet is opened too, as the view exists from construction on.
  if (progressView_) progressView_->updateProgressWithInformation(info);
}

QVariantMap KvImportMT940GuiCtrl::importSettings() {
  return importSettingsView_ ? importSettingsView_->importSettings() : QVariantMap();
}

std::optional<QStringList> KvImportMT940GuiCtrl::mappingKeys() { return fieldKeys_; }

std::optional<QVariantList> KvImportMT940GuiCtrl::mappingNumbers() {
  // No value means there are no fields to map, in step with mappingKeys(); otherwise entry i
  // belongs to key i.
  if (!fieldKeys_) return std::nullopt;
  QVariantList list;
  for (const qint64 number : mappingNumbers_) list.append(number);
  return list;
}

// ---- Updates

void KvImportMT940GuiCtrl::dataObjectsChanged() {
  // Rebuilds the mapping for a new set of records while keeping the user's choices by key, not by
  // position. With old keys A, C and numbers 2, 4, new keys A, B, C give 2, the default for B, and
  // 4.
  const QStringList oldKeys = fieldKeys_.value_or(QStringList());
  const QList<qint64> oldNumbers = mappingNumbers_;
  // With no records the choices are dropped as well, so a later list starts from the defaults.
  if (!mt940ImportManager_ || mt940ImportManager_->dataObjects().isEmpty()) {
    fieldKeys_.reset();
    mappingNumbers_.clear();
  } else {
    QStringList keys;
    for (const auto& record : mt940ImportManager_->dataObjects())
      if (record && record->strings_dict())
        for (auto it = record->strings_dict()->cbegin(); it != record->strings_dict()->cend(); ++it)
          keys.append(it.key());
    // Every record adds its own keys, so the same key comes up many times; unique() removes only
    // neighbours and needs the sorted order. The order is that of text, which puts 10 before 9.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    mappingNumbers_.clear();
    for (const QString& key : keys) {
      const qsizetype before = oldKeys.indexOf(key);
      mappingNumbers_.append(before >= 0 && before < oldNumbers.size()
                                 ? oldNumbers[before]
                                 : qint64(KvCImportMT940Manager::defaultMappingTagForKey(key)));
    }
    fieldKeys_ = keys;
  }
  reloadTable();
}

void KvImportMT940GuiCtrl::updateGUIWithSettings(const QVariantMap& settings) {
  if (!settings.isEmpty() && importSettingsView_)
    importSettingsView_->updateGUIWithSettings(settings);
  // The mode is taken from the manager, not from the settings map, so the manager has to be up to
  // date before this is called.
  if (oneFieldMode()) {
    splitFieldsCheckbox_->setIsON(false);
    if (oneFieldTypePopUpButton_ && mt940ImportManager_)
      oneFieldTypePopUpButton_->selectItemWithTag(
          qint64(mt940ImportManager_->currentAllMappingTag()));
  } else {
    splitFieldsCheckbox_->setIsON(true);
    const QVariantList keys = settings.value(QStringLiteral("mappingKeys")).toList();
    const QVariantList numbers = settings.value(QStringLiteral("mappingNumbers")).toList();
    // The two lists are paired by position. If they are empty or differ in length, the present
    // mapping stays as it is.
    if (!keys.isEmpty() && keys.size() == numbers.size()) {
      QStringList newKeys;
      mappingNumbers_.clear();
      for (qsizetype i = 0; i < keys.size(); ++i) {
        newKeys.append(keys[i].toString());
        mappingNumbers_.append(numbers[i].toLongLong());
      }
      fieldKeys_ = newKeys;
    }
  }
  split86FieldModusChanged();
  updateValuesForIndex(actualIndex_);
}

void KvImportMT940GuiCtrl::split86FieldModusChanged() {
  KvView* content = contentView_.get();
  if (oneFieldMode()) {
    // The cells go with the table, but fieldKeys_ and mappingNumbers_ are not touched here, so a
    // table built later can be filled from them.
    if (tableView_) delete tableView_.data();
    if (!oneFieldDescLabel_) {
      oneFieldDescLabel_ = newPlainLabel(content, Qt::AlignCenter);
      oneFieldDescLabel_->setObjectName(QStringLiteral("mt940OneFieldText"));
      // A child created after its parent is on screen stays hidden until it is shown.
      oneFieldDescLabel_->show();
    }
    if (!oneFieldTypePopUpButton_) {
      oneFieldTypePopUpButton_ = new KvPopUpButton(QRectF(0, 0, 10, 10), content);
      oneFieldTypePopUpButton_->setObjectName(QStringLiteral("mt940OneFieldPopUp"));
      oneFieldTypePopUpButton_->setControlType(0);
      oneFieldTypePopUpButton_->setMenu(
          mappingMenuWith(this, [this](qint64 tag) { changeAllValueType(tag); }));
      if (mt940ImportManager_)
        oneFieldTypePopUpButton_->selectItemWithTag(
            qint64(mt940ImportManager_->currentAllMappingTag()));
      oneFieldTypePopUpButton_->show();
    }
  } else {
    // Taken down later: the change may come from a click inside them.
    if (oneFieldDescLabel_) oneFieldDescLabel_->deleteLater();
    if (oneFieldTypePopUpButton_) oneFieldTypePopUpButton_->deleteLater();
    // Cleared at once although the widgets still live, because layoutSubviews() below would
    // otherwise keep room for the pop-up.
    oneFieldDescLabel_ = nullptr;
    oneFieldTypePopUpButton_ = nullptr;
    if (!tableView_) {
      tableView_ = new QTableWidget(content);
      tableView_->setObjectName(QStringLiteral("mt940MappingTable"));
      tableView_->setColumnCount(1);
      tableView_->horizontalHeader()->hide();
      tableView_->horizontalHeader()->setStretchLastSection(true);
      tableView_->verticalHeader()->hide();
      tableView_->verticalHeader()->setDefaultSectionSize(22);
      tableView_->setSelectionMode(QAbstractItemView::NoSelection);
      tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
      tableView_->show();
      reloadTable();
    }
  }
  // Comes last, as the presence of the pop-up moves the text area down by 26, and a new table
  // still needs its place.
  layoutSubviews();
}

void KvImportMT940GuiCtrl::reloadTable() {
  if (!tableView_) return;
  // No keys means no rows, and the smaller size keeps the row index valid in both lists.
  const int rows = int(fieldKeys_ ? std::min(fieldKeys_->size(), mappingNumbers_.size()) : 0);
  // Cells are rebuilt only when the number of rows changes. Otherwise they are reused and just
  // refilled below, which keeps a pop-up alive while its own click is being handled.
  if (tableView_->rowCount() != rows) {
    // The old cells go at once from sight; they are deleted later, as a click in one of them
    // may have started this.
    for (int row = 0; row < tableView_->rowCount(); ++row)
      if (QWidget* old = tableView_->cellWidget(row, 0)) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
      }
    tableView_->setRowCount(0);
    tableView_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
      auto* cell = new QWidget();
      auto* key = newPlainLabel(cell);
      key->setObjectName(QStringLiteral("fieldNumberLabel"));
      auto* popUp = new KvPopUpButton(QRectF(44, 0, 200, 22), cell);
      popUp->setObjectName(QStringLiteral("mappingPopUpButton"));
      popUp->setControlType(2);
      // The row is captured, not the key: when the keys change but their number does not, a choice
      // goes to the key now standing in that row.
      popUp->setMenu(
          mappingMenuWith(this, [this, row](qint64 tag) { changeFieldValueType(row, tag); }));
      auto* text = newPlainLabel(cell);
      text->setObjectName(QStringLiteral("contentLabel"));
      key->setFrame(QRectF(8, 0, 28, 22));
      tableView_->setCellWidget(row, 0, cell);
    }
  }
  const auto& records =
      mt940ImportManager_ ? mt940ImportManager_->dataObjects() : KvCImportMT940Manager::Records();
  // The index can be past the end after the list has become shorter; the rows then keep their keys
  // and get empty text.
  const KvCMT940DataObject* shown =
      actualIndex_ >= 0 && actualIndex_ < records.size() ? records[actualIndex_].get() : nullptr;
  // The viewport leaves out a vertical scroll bar, so the text does not run under it.
  const double width = tableView_->viewport()->width();
  for (int row = 0; row < rows; ++row) {
    QWidget* cell = tableView_->cellWidget(row, 0);
    auto* key = cell->findChild<KvLabel*>(QStringLiteral("fieldNumberLabel"));
    auto* popUp = cell->findChild<KvPopUpButton*>(QStringLiteral("mappingPopUpButton"));
    auto* text = cell->findChild<KvLabel*>(QStringLiteral("contentLabel"));
    key->setText(fieldKeys_->at(row));
    popUp->selectItemWithTag(mappingNumbers_[row]);
    const QString value = shown && shown->strings_dict()
                              ? shown->strings_dict()->value(fieldKeys_->at(row))
                              : QString();
    text->setText(value);
    // Qt may take tooltip text for rich text, so markup characters in the bank's text are escaped.
    text->setToolTip(value.toHtmlEscaped());
    // The pop-up ends at 44 + 200 = 244, and 8 more gives 252. With a width of 500 the text is 240
    // wide and ends at 492, leaving 8 on the right.
    text->setFrame(QRectF(252, 0, std::max(0.0, width - 260), 22));
  }
}

void KvImportMT940GuiCtrl::updateValuesForIndex(qint64 index) {
  const qint64 count = mt940ImportManager_ ? mt940ImportManager_->dataObjects().size() : 0;
  const QString entry = kvp::tr("_MT940_ENTRY_NUM");
  if (count == 0) {
    transactionLabel_->setText(QStringLiteral("%1 0/0").arg(entry));
    dateLabel_->setText(QStringLiteral("%1: -").arg(kvp::tr("_DATE")));
    amountLabel_->setText(QStringLiteral("%1: -").arg(kvp::tr("_AMOUNT")));
    return;
  }
  // An index out of range falls back to the first record: index 7 after the list shrank to 5 shows
  // 1/5.
  if (index < 0 || index >= count) index = 0;
  actualIndex_ = index;
  const KvCMT940DataObject* record = mt940ImportManager_->dataObjects()[index].get();
  // The index counts from 0, the display from 1.
  transactionLabel_->setText(QStringLiteral("%1 %2/%3").arg(entry).arg(index + 1).arg(count));
  const QString date =
      record && record->date()
          ? KvCDateFormatter::standardDateFormatter()->stringFromDate(*record->date())
          : QString();
  dateLabel_->setText(QStringLiteral("%1: %2").arg(kvp::tr("_DATE"), date));
  const QString amount =
      record && record->amount()
          ? KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(*record->amount())
          : QString();
  amountLabel_->setText(QStringLiteral("%1: %2").arg(kvp::tr("_AMOUNT"), amount));
  if (oneFieldMode()) {
    if (oneFieldDescLabel_) {
      // In one-field mode the text shown is the record's entry under the key "all".
      const QString all = record && record->strings_dict()
                              ? record->strings_dict()->value(QStringLiteral("all"))
                              : QString();
      oneFieldDescLabel_->setText(all);
      oneFieldDescLabel_->setToolTip(all.toHtmlEscaped());
    }
    splitFieldsCheckbox_->setIsON(false);
  } else {
    splitFieldsCheckbox_->setIsON(true);
    reloadTable();
  }
}

// ---- Actions

void KvImportMT940GuiCtrl::showNextEntry() {
  const qint64 count = mt940ImportManager_ ? mt940ImportManager_->dataObjects().size() : 0;
  if (count == 0) return;
  // Goes round at the end: with 3 records, index 2 is followed by 0.
  updateValuesForIndex(actualIndex_ + 1 >= count ? 0 : actualIndex_ + 1);
}

void KvImportMT940GuiCtrl::showPrevEntry() {
  const qint64 count = mt940ImportManager_ ? mt940ImportManager_->dataObjects().size() : 0;
  if (count == 0) return;
  // Goes round at the start: with 3 records, index 0 is followed by 2.
  updateValuesForIndex(actualIndex_ - 1 < 0 ? count - 1 : actualIndex_ - 1);
}

void KvImportMT940GuiCtrl::changeSplitFieldsValue() {
  // The box means split and the manager's flag means one field, hence the negation. The widgets
  // are not swapped here; that happens when split86FieldModusChanged() runs.
  if (mt940ImportManager_)
    mt940ImportManager_->setRead86FieldAsOneField(!splitFieldsCheckbox_->isON());
}

void KvImportMT940GuiCtrl::changeAllValueType(qint64 tag) {
  if (mt940ImportManager_) mt940ImportManager_->setCurrentAllMappingTag(quint64(tag));
}

void KvImportMT940GuiCtrl::changeFieldValueType(qint64 row, qint64 tag) {
  // The row was fixed when the menu was built, and the list may have become shorter since.
  if (row < 0 || row >= mappingNumbers_.size()) return;
  mappingNumbers_[row] = tag;
  if (KvPopUpButton* popUp = fieldPopUpAt(int(row))) popUp->selectItemWithTag(tag);
  // Called after the new tag is stored, so that mappingNumbers() already returns it to anyone
  // asking during this call.
  if (mt940ImportManager_) mt940ImportManager_->updateSettingsFromGui();
}

void KvImportMT940GuiCtrl::acceptImportSettings() {
  // The manager decides what accepting does, including whether the sheet closes. Without one the
  // sheet is simply closed.
  if (mt940ImportManager_)
    mt940ImportManager_->acceptImportSettings();
  else
    dismissMT940ImportGuiSettings();
}

void KvImportMT940GuiCtrl::cancelImportSettings() {
  if (mt940ImportManager_)
    mt940ImportManager_->cancelImportSettings();
  else
    dismissMT940ImportGuiSettings();
}

QString KvImportMT940GuiCtrl::fieldTextAt(int row) const {
  // Without a table, as in one-field mode, or for a row outside it, the result is an empty string.
  QWidget* cell = tableView_ ? tableView_->cellWidget(row, 0) : nullptr;
  auto* label = cell ? cell->findChild<KvLabel*>(QStringLiteral("contentLabel")) : nullptr;
  return label ? label->text() : QString();
}

QString KvImportMT940GuiCtrl::fieldKeyAt(int row) const {
  QWidget* cell = tableView_ ? tableView_->cellWidget(row, 0) : nullptr;
  auto* label = cell ? cell->findChild<KvLabel*>(QStringLiteral("fieldNumberLabel")) : nullptr;
  return label ? label->text() : QString();
}

KvPopUpButton* KvImportMT940GuiCtrl::fieldPopUpAt(int row) const {
  QWidget* cell = tableView_ ? tableView_->cellWidget(row, 0) : nullptr;
  return cell ? cell->findChild<KvPopUpButton*>(QStringLiteral("mappingPopUpButton")) : nullptr;
}

// ---- Layout

void KvImportMT940GuiCtrl::layoutGUIElementsWithNewSize(const QSizeF& size) {
  contentView_->setFrame(QRectF(0, 0, size.width(), size.height()));
  contentView_->resize(int(size.width()), int(size.height()));
  layoutSubviews();
}

void KvImportMT940GuiCtrl::layoutSubviews() {
  // Places the buttons, the settings and the record rows from the bottom up, and the description
  // and pop-up from the top down; the text or table gets what remains between them.
  const double W = contentView_->bounds().width(), H = contentView_->bounds().height();
  const double w = std::max(0.0, W - 40);
  const double wo = std::ceil(okButton_->neededWidth());
  okButton_->setFrame(QRectF(W - wo - 20, H - 42, wo, 22));
  const double wc = std::ceil(cancelButton_->neededWidth());
  // Set from the right edge with a gap of 8 to OK; both widths follow the translated titles.
  cancelButton_->setFrame(QRectF(W - wo - 20 - 8 - wc, H - 42, wc, 22));
  const double ho = importSettingsView_->neededLayoutHeightForWidth(w);
  // With H 500 and ho 100, yo is 354, which leaves 4 between the settings and the buttons at 458.
  const double yo = H - 42 - 4 - ho;
  importSettingsView_->setFrame(QRectF(20, yo, w, ho));
  const double hd = std::ceil(descLabel_->currentNeededSizeForWidth(w).height());
  descLabel_->setFrame(QRectF(20, 20, w, hd));
  double y1 = hd + 24;
  if (oneFieldTypePopUpButton_) {
    oneFieldTypePopUpButton_->setFrame(QRectF(20, y1, w, 22));
    y1 += 26;
  }
  // The area ends 4 above the record rows and is held at 0 when the sheet is too low.
  const QRectF area(20, y1, w, std::max(0.0, yo - 82 - y1));
  if (oneFieldDescLabel_) oneFieldDescLabel_->setFrame(area);
  if (tableView_) {
    tableView_->setGeometry(area.toRect());
    // The text width inside the cells depends on the table's new width.
    reloadTable();
  }
  // Three rows of 22 with 4 after each make 78. With yo 354 they start at 276, 302 and 328, and
  // the last ends at 350.
  const double y2 = yo - 78;
  // Two columns with a gap of 4: w 460 gives 228 each, and the right one starts at 20 + 228 + 4 =
  // 252, which is h2 + 24.
  const double h2 = std::floor((w - 4) / 2);
  dateLabel_->setFrame(QRectF(20, y2, h2, 22));
  splitFieldsCheckbox_->setFrame(QRectF(h2 + 24, y2, h2, 22));
  splitFieldsDescLabel_->setFrame(QRectF(h2 + 46, y2 + 12, std::max(0.0, h2 - 22), 22));
  amountLabel_->setFrame(QRectF(20, y2 + 26, h2, 22));
  const double y3 = y2 + 52;
  prevButton_->setFrame(QRectF(20, y3, 44, 22));
  // Fills the space between the arrows with 4 on each side: with W 500 it runs from 68 to 432, and
  // the next button from 436 to 480.
  transactionLabel_->setFrame(QRectF(68, y3, std::max(0.0, w - 96), 22));
  nextButton_->setFrame(QRectF(W - 64, y3, 44, 22));
}
