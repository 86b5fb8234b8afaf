/*
 * Previews a CSV file before import, with a check box per row and a type chooser per column.
 * updateImportDataWithData() brings in rows and column types, which the table model and the
 * delegate read through this view. Check boxes, buttons and type choices go the other way, to the
 * import manager reached through guiCtrl_. The manager's answers about a row are cached in
 * rowStates_, so a change of marks or data must drop the cached entries before the table repaints.
 * Table column 0 is the import mark, so field n of the file sits in table column n + 1.
 */
#include "KvImportCSVDataView.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableView>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCImportCSVManager.h"
#include "KvImportCSVGuiCtrl.h"
#include "KvImportCSVTableHeaderView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "SVGData.h"

KvImportCSVGuiCtrl* KvImportCSVDataView::guiCtrl() const { return guiCtrl_; }
QTableView* KvImportCSVDataView::importDataTableView() const { return table_; }
KvImportCSVTableHeaderView* KvImportCSVDataView::headerView() const { return header_; }
KvButton* KvImportCSVDataView::toggleButton() const { return toggleButton_; }
KvButton* KvImportCSVDataView::checkSelectedRowsButton() const { return checkSelectedRowsButton_; }
KvButton* KvImportCSVDataView::uncheckSelectedRowsButton() const {
  return uncheckSelectedRowsButton_;
}

namespace {

// A field of megabytes is cut for display: a cell shows one line of some hundred characters.
constexpr qsizetype kDisplayedCharacters = 500;
// Used for the table's rows and again in leastHeightForWidth(), so both follow a change here.
constexpr int kRowHeight = 18;
constexpr int kCheckColumnWidth = 32;

// All three marks are half transparent: the table's base shows through, and marks painted over one
// another blend.
const QColor kInvalidColor(255, 128, 128, 128);
const QColor kValutaColor(209, 105, 28, 128);
const QColor kImportedColor(245, 254, 0, 128);

}  // namespace

// The rows of the preview: column 0 the import mark, then the file's fields.
class KvImportCSVTableModel : public QAbstractTableModel {
 public:
  explicit KvImportCSVTableModel(KvImportCSVDataView& view)
      : QAbstractTableModel(&view), view_(view) {}

  // A reset makes the table drop its selection, so it is kept for data of a different shape;
  // rowsChanged() serves the rest.
  void reset() {
    beginResetModel();
    endResetModel();
  }
  void rowsChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(view_.rows_.size());
  }
  // One more than the file's fields, for the mark: 5 fields give 6 columns. Without fields there
  // are none at all, not a lone mark column.
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() || view_.columnsCount_ <= 0 ? 0 : int(view_.columnsCount_) + 1;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) flags |= Qt::ItemIsUserCheckable;
    return flags;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return QVariant();
    const int row = index.row();
    // The mark column answers for its check state alone, so no text is drawn beside the box.
    if (index.column() == 0) {
      if (role == Qt::CheckStateRole)
        return view_.rowState(row).checked ? Qt::Checked : Qt::Unchecked;
      return QVariant();
    }
    switch (role) {
      case Qt::DisplayRole:
        return view_.displayTextAt(row, index.column() - 1);
      case Qt::ForegroundRole:
        // Rows that will not be imported show their text in grey.
        if (!view_.rowState(row).checked) return QColor(153, 153, 153);
        return QVariant();
      default:
        return QVariant();
    }
  }
  // The manager holds the mark, so a click becomes a range of one row there. The cached state must
  // go before dataChanged, or the repaint would still show the old mark. The signal covers the
  // whole row because its text colour and its marks depend on the check state too.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    KvCImportCSVManager* manager = view_.guiCtrl() ? view_.guiCtrl()->importCSVManager() : nullptr;
    if (!manager) return false;
    const bool on = value.toInt() == Qt::Checked;
    manager->rowsMarkedForImportWithinRangeChangedToState(index.row(), 1, on);
    view_.rowStates_.remove(index.row());
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
  }
  QVariant headerData(int, Qt::Orientation, int) const override { return QVariant(); }

 private:
  KvImportCSVDataView& view_;
};

namespace {

// Draws the row marks under the cells' text and boxes: red for a checked row that cannot be
// read, orange for the value date that cannot be read, yellow for a row already in the account.
// Drawn first, so the text keeps its colour on the mark. On a dark base the check boxes get an
// outline the style can show (it derives it from the window colour, as dark as the base there).
class KvImportCSVRowMarkDelegate : public QStyledItemDelegate {
 public:
  KvImportCSVRowMarkDelegate(KvImportCSVDataView& view, QObject* parent)
      : QStyledItemDelegate(parent), view_(view) {}

  // The fills run from red through orange to yellow, so a later one lies over an earlier one. Red
  // and orange need a checked row, while yellow also shows on an unchecked one.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const KvImportCSVDataView::RowState& state = view_.rowState(index.row());
    const bool checked = state.checked;
    if (checked && !state.valid) painter->fillRect(option.rect, kInvalidColor);
    // Code 21 is the value date's place in kTypeKeys. The test for column 1 or higher is needed
    // because columnForType() gives -1 when no column has that type, which would otherwise match
    // the mark column, 0 - 1.
    if (checked && view_.isValutaDateIncorrect() && index.column() >= 1 &&
        view_.columnForType(21) == index.column() - 1)
      painter->fillRect(option.rect, kValutaColor);
    if (state.imported) painter->fillRect(option.rect, kImportedColor);
    const QColor base = option.palette.color(QPalette::Base);
    if (index.column() != 0 || base.lightness() >= 128) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem box(option);
    const QColor text = option.palette.color(QPalette::Text);
    // Halfway between text and base, then lightened: white text (255) on a base of 30 gives 142
    // per channel, and about 199 after lighter(140).
    box.palette.setColor(QPalette::Window,
                         QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                                (text.blue() + base.blue()) / 2)
                             .lighter(140));
    QStyledItemDelegate::paint(painter, box, index);
  }

 private:
  KvImportCSVDataView& view_;
};

// The position in this list is the type code, from 0 for the date to 23 for the other party's bank
// code. Inserting or reordering entries would change the titles of existing codes and break the 21
// used by the delegate.
const char* const kTypeKeys[] = {
    "_DATE",
    "_IMPORT_SETTINGS_AMOUNT_DEBIT_CREDIT",
    "_IMPORT_SETTINGS_AMOUNT_DEBIT",
    "_IMPORT_SETTINGS_AMOUNT_CREDIT",
    "_IMPORT_SETTINGS_SIGN",
    "_ENTRY_TITLE",
    "_IMPORT_SETTINGS_REMITTEE_AND_DONOR",
    "_IMPORT_SETTINGS_REMITTEE",
    "_IMPORT_SETTINGS_DONOR",
    "_CATEGORY",
    "_IMPORT_SETTINGS_CHECK_NUMBER",
    "_IMPORT_SETTINGS_COMMENT1",
    "_IMPORT_SETTINGS_COMMENT2",
    "_IMPORT_SETTINGS_COMMENT3",
    "_IMPORT_SETTINGS_COMMENT4",
    "_IMPORT_SETTINGS_COMMENT5",
    "_IMPORT_SETTINGS_COMMENT6",
    "_IMPORT_SETTINGS_COMMENT7",
    "_IMPORT_SETTINGS_COMMENT8",
    "_TAGS",
    "_IMPORT_SETTINGS_TRANSACTION_TYPE",
    "_IMPORT_SETTINGS_VALUTA_DATE",
    "_IMPORT_SETTINGS_OTHER_PARTY_ACCOUNT",
    "_IMPORT_SETTINGS_OTHER_PARTY_BANK_CODE",
};

// The frame stays empty here; layoutSubviews() sizes the button from its text.
KvButton* newSystemButton(const QString& key, const QString& name, QWidget* parent) {
  auto* button = new KvButton(QRectF(), parent);
  button->setObjectName(name);
  button->setControlType(0);
  const QByteArray bytes = key.toUtf8();
  button->setText(kvp::tr(bytes.constData()));
  return button;
}

}  // namespace

// Starts with -1, the ignored column, followed by codes 0 to 21. Codes 22 and 23 have titles in
// kTypeKeys but are not offered in this list.
const QList<qint64>& KvImportCSVDataView::menuColumnTypes() {
  static const QList<qint64> types = [] {
    QList<qint64> list{-1};
    for (qint64 type = 0; type <= 21; ++type) list.append(type);
    return list;
  }();
  return types;
}

// Codes outside the list, such as -1 or 24, get the title for an ignored column.
QString KvImportCSVDataView::titleKeyForColumnType(qint64 type) {
  if (type >= 0 && type < qint64(std::size(kTypeKeys))) return QString::fromLatin1(kTypeKeys[type]);
  return QStringLiteral("_IGNORE");
}

KvImportCSVDataView::KvImportCSVDataView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  importTitleLabel_ = new KvLabel(QRectF(), this);
  importTitleLabel_->setFont(kvp::FontTable::systemFont(12));
  importTitleLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  importTitleLabel_->setText(kvp::tr("_IMPORT_SETTINGS_CHOOSE_DATATYPE_DESC"));

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("importDataTableView"));
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setShowGrid(false);
  table_->setFocusPolicy(Qt::StrongFocus);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->setFont(kvp::FontTable::systemFont(11));
  header_ = new KvImportCSVTableHeaderView(table_);
  table_->setHorizontalHeader(header_);
  // A type picked in the header reaches the manager by way of chooseColumnType().
  header_->setTypeChosenAction(
      [this](qint64 column, qint64 type) { chooseColumnType(column, type); });
  // The model is a child of this view and the delegate a child of the table. Deleting the table in
  // the destructor therefore takes the delegate along, while the model stays until this view's
  // children go.
  model_ = new KvImportCSVTableModel(*this);
  table_->setModel(model_);
  table_->setItemDelegate(new KvImportCSVRowMarkDelegate(*this, table_));

  // Made without a parent because it goes to the header's corner below; layoutSubviews() does not
  // place it.
  toggleButton_ = new KvButton(QRectF(0, 0, 22, 22));
  toggleButton_->setObjectName(QStringLiteral("toggleMarkingButton"));
  toggleButton_->setButtonStyle(5);
  toggleButton_->setDrawsBackground(false);
  toggleButton_->setSvgMaxSize(QSizeF(14, 14));
  if (std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/checkbox_on_off.svg"))) {
    // The colour is set on a copy, which leaves the image returned by svgNamed() as it was.
    std::shared_ptr<SVGData> icon = svg->copyWithZone();
    icon->setMainColor(KvColor::kavaroButtonFontColor().systemColor());
    toggleButton_->setSvgData(icon);
  }
  toggleButton_->setActionForTarget(QStringLiteral("toggleMarking"), this,
                                    [this](const QVariant&) { toggleMarking(); });
  header_->setUpperLeftCornerView(toggleButton_);

  checkSelectedRowsButton_ =
      newSystemButton(QStringLiteral("_IMPORT_SETTINGS_MARK_ALL_SELECTED_ROWS_TITLE"),
                      QStringLiteral("markSelectedRowsButton"), this);
  checkSelectedRowsButton_->setActionForTarget(
      QStringLiteral("markAllSelectedRowsOfTableView"), this,
      [this](const QVariant&) { markAllSelectedRowsOfTableView(); });
  uncheckSelectedRowsButton_ =
      newSystemButton(QStringLiteral("_IMPORT_SETTINGS_REMOVE_MARK_FOR_ALL_SELECTED_ROWS_TITLE"),
                      QStringLiteral("unmarkSelectedRowsButton"), this);
  uncheckSelectedRowsButton_->setActionForTarget(
      QStringLiteral("unmarkAllSelectedRowsOfTableView"), this,
      [this](const QVariant&) { unmarkAllSelectedRowsOfTableView(); });
  checkButtonsDescLabel_ = new KvLabel(QRectF(), this);
  checkButtonsDescLabel_->setFont(kvp::FontTable::systemFont(10));
  checkButtonsDescLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  checkButtonsDescLabel_->setLineBreakMode(0);
  checkButtonsDescLabel_->setText(kvp::tr("_IMPORT_SETTINGS_CHECK_ROWS_FOR_IMPORT_DESC"));
  // Comes last, since the layout measures and places the label, the table and the buttons created
  // above.
  layoutSubviews();
}

KvImportCSVDataView::~KvImportCSVDataView() {
  // The delegate and model ask this view while the table goes: the table goes first.
  delete table_.data();
}

// An empty map changes nothing, so the previous preview stays. Otherwise rows, selections and the
// value date flag are all replaced before the table hears of it. With 5 columns and 100 rows
// showing, another 5 by 100 only refreshes cells, 98 rows reset the model but keep the header's
// types and widths, and 6 columns also rebuild the header.
void KvImportCSVDataView::updateImportDataWithData(const QVariantMap& data) {
  if (data.isEmpty()) return;
  const qsizetype previousRows = rows_.size();
  rows_ = data.value(QStringLiteral("ImportDataArray")).toList();
  rowStates_.clear();
  const qint64 count = data.value(QStringLiteral("ImportDataColumnsCount")).toLongLong();
  managerSelections_.clear();
  for (const QVariant& code : data.value(QStringLiteral("ColumnSelections")).toList())
    managerSelections_.append(code.toLongLong());
  // The presence of the key is the flag; its value is not looked at.
  valutaDateIncorrect_ = data.contains(QStringLiteral("ValuteDateNotCorrect"));
  const bool rebuild = count != columnsCount_;
  columnsCount_ = count;
  // The same shape (a type chosen, a format changed): the cells change, the user's selection and
  // scroll position stay, and the table does not lay out its rows again.
  if (!rebuild && rows_.size() == previousRows) {
    model_->rowsChanged();
    return;
  }
  // The reset has to come first: the header takes its sections from the model's column count, and
  // rebuildColumns() sizes those sections.
  model_->reset();
  if (rebuild && count > 0) rebuildColumns();
}

void KvImportCSVDataView::rebuildColumns() {
  QList<qint64> types;
  // Columns the manager gave no type for are ignored: 3 columns with selections 0 and 5 become 0,
  // 5, -1.
  for (qint64 column = 0; column < columnsCount_; ++column)
    types.append(managerSelections_.value(column, -1));
  header_->setColumnTypes(types);
  // This call sets the mode of every section, so fixing section 0 has to follow it. The minimum
  // size must not exceed kCheckColumnWidth, or the mark column would come out wider.
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setMinimumSectionSize(32);
  header_->resizeSection(0, kCheckColumnWidth);
  header_->setSectionResizeMode(0, QHeaderView::Fixed);
  // Fields begin at section 1, hence the loop includes columnsCount_ itself.
  for (int section = 1; section <= columnsCount_; ++section) header_->resizeSection(section, 150);
  header_->setStretchLastSection(true);
}

// No value means no columns are known yet. Otherwise the list has exactly one type per field, as
// the header's list is cut or padded with -1.
std::optional<QList<qint64>> KvImportCSVDataView::columnSelections() const {
  if (columnsCount_ <= 0) return std::nullopt;
  QList<qint64> types = header_->columnTypes();
  types.resize(columnsCount_, -1);
  return types;
}

// To be called after the manager's marks change; the cache is cleared first so that the repaint
// asks the manager again.
void KvImportCSVDataView::reloadData() {
  rowStates_.clear();
  model_->rowsChanged();
}

// Counts the file's fields from 0, without the mark column. If several columns have the type, the
// first is returned; -1 means none.
qint64 KvImportCSVDataView::columnForType(qint64 type) const {
  const std::optional<QList<qint64>> types = columnSelections();
  return types ? types->indexOf(type) : -1;
}

// The three answers are fetched once per row, because painting asks for the state again for each
// cell. The reference points into rowStates_, so it must not be kept across a change of that
// cache.
const KvImportCSVDataView::RowState& KvImportCSVDataView::rowState(qint64 row) const {
  auto found = rowStates_.find(row);
  if (found != rowStates_.end()) return *found;
  RowState state;
  state.checked = isRowMarkedForImport(row);
  state.valid = isRowValid(row);
  state.imported = isRowAtIndexAlreadyImported(row);
  return *rowStates_.insert(row, state);
}

// Like the two checks below, this answers false while there is no controller or manager.
bool KvImportCSVDataView::isRowMarkedForImport(qint64 row) const {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  return manager && manager->isRowCheckedAtIndex(row);
}

bool KvImportCSVDataView::isRowValid(qint64 row) const {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  return manager && manager->isValidRowAtIndex(row);
}

bool KvImportCSVDataView::isRowAtIndexAlreadyImported(qint64 row) const {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  return manager && manager->checkEntryAtIndex(row);
}

// Rows can have fewer fields than the table has columns; the missing ones show as empty text. A
// field of 501 characters shows its first 500 and an ellipsis, while one of exactly 500 is shown
// whole.
QString KvImportCSVDataView::displayTextAt(qint64 row, qint64 column) const {
  if (row < 0 || row >= rows_.size()) return QString();
  const QStringList fields = rows_.at(row).toStringList();
  if (column < 0 || column >= fields.size()) return QString();
  const QString& text = fields[column];
  QString shown =
      text.size() > kDisplayedCharacters ? text.left(kDisplayedCharacters) + QChar(0x2026) : text;
  // One line per cell: line breaks inside quoted fields show as spaces.
  if (shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r'))) {
    // The pair is replaced before its single characters, so a Windows line break becomes one space
    // and not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
  }
  return shown;
}

QList<qint64> KvImportCSVDataView::selectedRows() const {
  QList<qint64> rows;
  if (!table_ || !table_->selectionModel()) return rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows())
    rows.append(index.row());
  // The selection model promises no row order, so the rows are sorted ascending.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Works on the selection when it has two or more rows, otherwise on the whole file, so a single
// row left selected by a click does not narrow it. All concerned rows end up with the same state,
// chosen from how many are checked now.
void KvImportCSVDataView::toggleMarking() {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  const qint64 total = rows_.size();
  if (!manager || total == 0) return;
  const QList<qint64> selected = selectedRows();
  const bool onSelection = selected.size() >= 2;
  qint64 concerned = onSelection ? selected.size() : total;
  qint64 checked = 0;
  if (onSelection) {
    for (qint64 row : selected) checked += manager->isRowCheckedAtIndex(row) ? 1 : 0;
  } else {
    for (qint64 row = 0; row < total; ++row) checked += manager->isRowCheckedAtIndex(row) ? 1 : 0;
  }
  bool state;
  // With 10 rows, 10 checked clears them all and 0 checks them all. In between the majority wins:
  // 6 give 0.6 and check the rest, while 5 give 0.5, which is not above one half, and clear all.
  // The full case must be tested first, as its ratio of 1 would otherwise check the rows again.
  if (checked == concerned)
    state = false;
  else if (checked == 0)
    state = true;
  else
    state = double(checked) / double(concerned) > 0.5;
  if (onSelection)
    manager->rowsMarkedForImportAtIndexesChangedToState(selected, state);
  else
    manager->rowsMarkedForImportWithinRangeChangedToState(0, total, state);
  reloadData();
}

// Unlike toggleMarking(), this also acts on a single selected row and never falls back to the
// whole file.
void KvImportCSVDataView::markAllSelectedRowsOfTableView() {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  if (!manager) return;
  manager->rowsMarkedForImportAtIndexesChangedToState(selectedRows(), true);
  reloadData();
}

void KvImportCSVDataView::unmarkAllSelectedRowsOfTableView() {
  KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr;
  if (!manager) return;
  manager->rowsMarkedForImportAtIndexesChangedToState(selectedRows(), false);
  reloadData();
}

// The column counts the file's fields from 0, and one outside the header's list is ignored. The
// header gets the new type before the manager is told, so columnSelections() is already current by
// then. Another column with the same type keeps it.
void KvImportCSVDataView::chooseColumnType(qint64 column, qint64 type) {
  QList<qint64> types = header_->columnTypes();
  if (column < 0 || column >= types.size()) return;
  types[column] = type;
  header_->setColumnTypes(types);
  checkForCorrectDefinitions();
}

void KvImportCSVDataView::checkForCorrectDefinitions() {
  if (KvCImportCSVManager* manager = guiCtrl_ ? guiCtrl_->importCSVManager() : nullptr)
    manager->columnDidChangeSelection();
}

void KvImportCSVDataView::setFrame(const QRectF& frame) {
  // Compared before the base class stores the new frame; a mere move needs no new layout.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

// Goes through setFrame() so that a new size also lays out the subviews.
void KvImportCSVDataView::setFrameSize(const QSizeF& size) {
  setFrame(QRectF(frame().topLeft(), size));
}

// Stacks title, table, buttons and description, with the table taking the height left over. The 56
// is the table's top at 40 plus two gaps of 8. At height 400, with buttons of 24 and a description
// of 14, the table gets 306, the buttons start at 354 and the description runs from 386 to 400.
void KvImportCSVDataView::layoutSubviews() {
  const double width = bounds().width(), height = bounds().height();
  const double inner = std::max(0.0, width - 20);
  importTitleLabel_->setFrame(QRectF(10, 10, inner, 22));
  const QSizeF mark = checkSelectedRowsButton_->neededSize();
  const QSizeF unmark = uncheckSelectedRowsButton_->neededSize();
  // Both buttons take the wider one's width, so they match whatever the language.
  const double buttonWidth = std::max(mark.width(), unmark.width()) + 12;
  // At 24 points the buttons' bezels fill their frames, so they line up with the table's edges.
  const double buttonHeight = std::max(24.0, mark.height());
  const double label = std::ceil(checkButtonsDescLabel_->currentNeededSizeForWidth(inner).height());
  const double tableHeight = std::max(0.0, height - (buttonHeight + label + 56));
  table_->setGeometry(10, 40, int(inner), int(tableHeight));
  const double buttonsY = 40 + tableHeight + 8;
  checkSelectedRowsButton_->setFrame(QRectF(10, buttonsY, buttonWidth, buttonHeight));
  uncheckSelectedRowsButton_->setFrame(
      QRectF(10 + inner - buttonWidth, buttonsY, buttonWidth, buttonHeight));
  checkButtonsDescLabel_->setFrame(QRectF(10, buttonsY + buttonHeight + 8, inner, label));
}

// The height at which kLeastVisibleRows rows still fit below the header. The margins, button
// height and 56 repeat those of layoutSubviews() and have to change together with them.
double KvImportCSVDataView::leastHeightForWidth(double width) const {
  const double inner = std::max(0.0, width - 20);
  const double buttonHeight = std::max(24.0, checkSelectedRowsButton_->neededSize().height());
  const double label = std::ceil(checkButtonsDescLabel_->currentNeededSizeForWidth(inner).height());
  // A horizontal scroller may take a row's room below the rows.
  const double frame = 2.0 * table_->frameWidth() +
                       table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
  const double table = static_cast<const QHeaderView*>(header_)->sizeHint().height() +
                       kLeastVisibleRows * kRowHeight + frame;
  return table + buttonHeight + label + 56;
}

// The 316 is the layout's 56 plus 260 for the table: buttons of 24 and a description of 14 ask for
// 354, from which layoutSubviews() gives the table 260. The width matters only through the
// wrapping of the description.
std::optional<double> KvImportCSVDataView::neededHeightForWidth(double width) const {
  const double inner = std::max(0.0, width - 20);
  const double buttonHeight = std::max(24.0, checkSelectedRowsButton_->neededSize().height());
  const double label = std::ceil(checkButtonsDescLabel_->currentNeededSizeForWidth(inner).height());
  return buttonHeight + label + 316;
}
