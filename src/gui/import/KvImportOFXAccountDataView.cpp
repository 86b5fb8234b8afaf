/*
 * Shows the entries of one OFX account in a table and marks amounts whose text in the file reads
 * differently. updateGuiWithInformation stores the entry lists and the number format,
 * currentAccountChanged picks the list, and both then reset the table model. The model fetches a
 * row's texts and warning through displayTextAt and amountWarningAt when the table first asks for
 * that row, and caches them. A change of entries, account or number format therefore needs a model
 * reset, or old texts stay on screen.
 */
#include "KvImportOFXAccountDataView.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QHash>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <cmath>

#include "FontTable.h"
#include "KvCDateFormatter.h"
#include "KvCImportCSVDataInterpreter.h"
#include "KvCImportOFXManager.h"
#include "KvCNumberFormatter.h"
#include "KvLabel.h"
#include "KvOFXPayee.h"
#include "KvOFXStatementTransaction.h"
#include "Localization.h"
#include "SVGData.h"

namespace {

constexpr int kRowHeight = 20;
// The amount text of a damaged file could run on for megabytes: the check reads a number's
// worth of it.
constexpr qsizetype kAmountTextLimit = 64;
const QString kAmountTag = QStringLiteral("<TRNAMT>");

// A file's text on one line, cut for display when very long.
QString oneLine(const QString& text) {
  QString line = text.left(500);
  return line.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Drawn on the first call, because a QPixmap needs a running GUI application. If the SVG is not
// found or has an empty view box, the icon stays transparent.
const QIcon& warningIcon() {
  static const QIcon icon = [] {
    const double ratio = 2;
    QImage image(QSize(32, 32), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (const std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/warning.svg"))) {
      const QRectF box = svg->viewBox();
      if (box.width() > 0 && box.height() > 0) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The image is 16 by 16 in painter units (32 pixels at ratio 2). The smaller factor keeps
        // the proportions and the rest is split evenly: a 32 by 16 view box gets scale 0.5, no
        // shift in x and (16 - 8) / 2 = 4 in y.
        const double scale = std::min(16 / box.width(), 16 / box.height());
        painter.translate((16 - box.width() * scale) / 2, (16 - box.height() * scale) / 2);
        painter.scale(scale, scale);
        painter.translate(-box.topLeft());
        svg->drawInCGContext(painter);
      }
    }
    return QIcon(QPixmap::fromImage(image));
  }();
  return icon;
}

}  // namespace

// The entries of the shown account, one row each; the texts of a row are made when it is
// first drawn and kept until the rows change.
class KvImportOFXEntriesTableModel : public QAbstractTableModel {
 public:
  explicit KvImportOFXEntriesTableModel(KvImportOFXAccountDataView& view)
      : QAbstractTableModel(&view), view_(view) {}

  // The cache is dropped inside the reset bracket, so the table, which asks again after
  // endResetModel, cannot be given texts of the former rows.
  void reset() {
    beginResetModel();
    rows_.clear();
    endResetModel();
  }

  // The count is read live from the view, so the view has to reset the model whenever its entries
  // or its account change.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : view_.numberOfRows();
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 4;
  }
  Qt::ItemFlags flags(const QModelIndex&) const override {
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return QVariant();
    const Row& row = rowAt(index.row());
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
        return row.texts[size_t(column)];
      case Qt::DecorationRole:
        if (column == KvImportOFXAccountDataView::AmountColumn && row.warning) return warningIcon();
        return QVariant();
      case Qt::ToolTipRole:
        // Qt lays out a tooltip that looks like HTML as rich text, so text from the file is
        // escaped first.
        if (column == KvImportOFXAccountDataView::AmountColumn && row.warning)
          return kvp::tr("_IMPORT_OFX_AMOUNT_TEXT_DIFFERS_TOOLTIP")
              .arg(row.warning->toHtmlEscaped());
        if (column == KvImportOFXAccountDataView::TitleColumn ||
            column == KvImportOFXAccountDataView::PayeeColumn)
          return row.texts[size_t(column)].toHtmlEscaped();
        return QVariant();
      case Qt::TextAlignmentRole:
        if (column == KvImportOFXAccountDataView::AmountColumn)
          return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return QVariant();
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    // The order has to match the view's Column enum, which displayTextAt uses too.
    static const char* const keys[] = {"_DATE", "_ENTRY_AMOUNT", "_ENTRY_TITLE", "_BENEFICIARY"};
    return section >= 0 && section < 4 ? kvp::tr(keys[section]) : QVariant();
  }

 private:
  struct Row {
    std::array<QString, 4> texts;
    std::optional<QString> warning;
  };
  // Builds a row's four texts and its warning on the first request and serves them from the hash
  // afterwards. The reference holds only until the next insert or reset, so callers must not keep
  // it.
  const Row& rowAt(int row) const {
    auto found = rows_.find(row);
    if (found == rows_.end()) {
      Row made;
      for (int column = 0; column < 4; ++column)
        made.texts[size_t(column)] = view_.displayTextAt(row, column);
      made.warning = view_.amountWarningAt(row);
      found = rows_.insert(row, made);
    }
    return *found;
  }

  KvImportOFXAccountDataView& view_;
  mutable QHash<int, Row> rows_;
};

KvImportOFXAccountDataView::KvImportOFXAccountDataView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), amountReader_(std::make_unique<KvCImportCSVDataInterpreter>()) {
  const QRectF small(0, 0, 10, 10);
  dataToImportLabel_ = new KvLabel(small, this);
  dataToImportLabel_->setLineBreakMode(0);
  dataToImportLabel_->setText(kvp::tr("_IMPORT_OFX_AVAILABLE_ENTRIES_TITLE"));
  dataToImportTableView_ = new QTableView(this);
  QTableView* table = dataToImportTableView_;
  table->setObjectName(QStringLiteral("ofxEntriesTable"));
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->setWordWrap(false);
  table->setTextElideMode(Qt::ElideRight);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table->setIconSize(QSize(14, 14));
  model_ = new KvImportOFXEntriesTableModel(*this);
  table->setModel(model_);
  QHeaderView* header = table->horizontalHeader();
  header->setMinimumSectionSize(64);
  header->setDefaultSectionSize(150);
  header->setStretchLastSection(true);
  // amountTextForValue relies on the formatter being there, even when no number format has arrived
  // yet.
  updateAmountColumnNumberFormatter();
  layoutSubviews();
}

// Defaulted here, where the formatter and reader classes are complete; the header only declares
// them, and unique_ptr needs the full type to delete.
KvImportOFXAccountDataView::~KvImportOFXAccountDataView() = default;

KvLabel* KvImportOFXAccountDataView::dataToImportLabel() const { return dataToImportLabel_; }
QTableView* KvImportOFXAccountDataView::dataToImportTableView() const {
  return dataToImportTableView_;
}

void KvImportOFXAccountDataView::updateGuiWithInformation(const QVariantMap& information) {
  if (information.isEmpty()) return;
  if (information.contains(QStringLiteral("AccountsEntriesArray"))) {
    // The new lists replace the old ones. An item holding another type becomes an empty list but
    // keeps its place, so positions still match the account indexes.
    allAccountsEntries_.clear();
    for (const QVariant& value : information.value(QStringLiteral("AccountsEntriesArray")).toList())
      allAccountsEntries_.append(value.value<KvCImportOFXStatement::Transactions>());
  }
  if (information.contains(QStringLiteral("NumberFormat"))) {
    numberFormatToUse_ = information.value(QStringLiteral("NumberFormat")).toLongLong();
    updateAmountColumnNumberFormatter();
  }
  model_->reset();
}

void KvImportOFXAccountDataView::currentAccountChanged(qint64 index) {
  // Negative values become -1. An index past the end is kept, as numberOfRows and entryAt test it
  // on each use; it shows its entries once a longer list arrives.
  currentAccountIndex_ = index < 0 ? -1 : index;
  model_->reset();
}

// Formats 1 and 4 take the German formatter, the others the US one; 3 and 4 then use an apostrophe
// as grouping separator. The formatter is replaced on each call, so an apostrophe from an earlier
// format does not linger. The reader gets the same format, which keeps the check in
// amountWarningAt in step with the display.
void KvImportOFXAccountDataView::updateAmountColumnNumberFormatter() {
  const bool german = numberFormatToUse_ == 1 || numberFormatToUse_ == 4;
  amountFormatter_ = german ? KvCNumberFormatter::standard_German_Formatter()
                            : KvCNumberFormatter::standard_US_Formatter();
  if (numberFormatToUse_ == 3 || numberFormatToUse_ == 4)
    amountFormatter_->setGroupingSeparator(QStringLiteral("'"));
  amountReader_->setNewNumberFormat(numberFormatToUse_);
}

// Takes the first tag, matched in its exact case. For a text that starts with the tag and goes on
// with " -12.50" and a line break, start is 8, the loop stops at the break and the trimmed result
// is "-12.50". A tag with nothing behind it gives an empty text, not none.
std::optional<QString> KvImportOFXAccountDataView::amountStringFromOriginalDataString(
    const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const qsizetype tag = text.indexOf(kAmountTag);
  if (tag < 0) return std::nullopt;
  const qsizetype start = tag + kAmountTag.size();
  qsizetype end = start;
  while (end < text.size() && end - start < kAmountTextLimit && text[end] != u'<' &&
         text[end] != u'\n' && text[end] != u'\r')
    ++end;
  return text.mid(start, end - start).trimmed();
}

std::optional<kvp::Decimal> KvImportOFXAccountDataView::decimalNumberInCurrentFormatForString(
    const QString& text) const {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return amountReader_->decimalFromString(text);
}

QString KvImportOFXAccountDataView::amountTextForValue(
    const std::optional<kvp::Decimal>& amount) const {
  if (!amount || amount->isNaN()) return QString();
  // The import stores the amount rounded to cents: that is the value shown.
  kvp::Decimal stored = *amount;
  try {
    // If this throws, the assignment does not happen and stored still holds the unrounded amount.
    stored = amount->roundingAccordingToBehavior(KvCNumberFormatter::standardKavaroNumberHandler());
  } catch (const kvp::DecimalException&) {
    // Out of an amount's range: the formatter writes what it can of the value itself.
  }
  return amountFormatter_->stringFromNumber(stored);
}

// Null stands for no account, a row out of range or an empty pointer in the list, so callers test
// for it. The pointer is borrowed from the list and must not be kept across
// updateGuiWithInformation.
const KvOFXStatementTransaction* KvImportOFXAccountDataView::entryAt(int row) const {
  if (currentAccountIndex_ < 0 || currentAccountIndex_ >= allAccountsEntries_.size())
    return nullptr;
  const Entries& entries = allAccountsEntries_[currentAccountIndex_];
  return row >= 0 && row < entries.size() ? entries[row].get() : nullptr;
}

int KvImportOFXAccountDataView::numberOfRows() const {
  if (currentAccountIndex_ < 0 || currentAccountIndex_ >= allAccountsEntries_.size()) return 0;
  return int(allAccountsEntries_[currentAccountIndex_].size());
}

QString KvImportOFXAccountDataView::displayTextAt(int row, int column) const {
  const KvOFXStatementTransaction* entry = entryAt(row);
  if (!entry) return QString();
  switch (column) {
    case DateColumn: {
      // The day posted, which the import stores for every entry: the day a debit was made
      // (the file's user date) would show a date the entry does not get.
      const QDateTime& date = entry->datePosted();
      return date.isValid() ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date)
                            : QString();
    }
    case AmountColumn:
      return amountTextForValue(entry->amount());
    case TitleColumn:
      return oneLine(entry->memo());
    case PayeeColumn:
      return oneLine(entry->payee() ? entry->payee()->name() : entry->payeeName());
    default:
      return QString();
  }
}

// Compares with the entry's full amount, not with the rounded one in the cell: a text read as
// 12.345 for an amount of 12.345 gives no warning though the cell shows cents. A text that does
// not read as a number does warn; a missing amount, tag or amount text does not.
std::optional<QString> KvImportOFXAccountDataView::amountWarningAt(int row) const {
  const KvOFXStatementTransaction* entry = entryAt(row);
  if (!entry || !entry->amount()) return std::nullopt;
  const std::optional<QString> text =
      amountStringFromOriginalDataString(entry->originalDataString());
  if (!text || text->isEmpty()) return std::nullopt;
  const std::optional<kvp::Decimal> read = decimalNumberInCurrentFormatForString(*text);
  if (read && *read == *entry->amount()) return std::nullopt;
  return oneLine(*text);
}

void KvImportOFXAccountDataView::setFrame(const QRectF& frame) {
  // Compared before the base call, which changes frame(); a mere move leaves the children in
  // place, as they are positioned relative to this view.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvImportOFXAccountDataView::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

std::optional<double> KvImportOFXAccountDataView::neededHeight() const {
  return neededHeightForWidth(bounds().width());
}

// Uses the same 10 pixel side margins as layoutSubviews, so the label wraps alike in both. A label
// 17 high needs 17 + 328 = 345; the table then gets 345 - 17 - 20 = 308 and ends 2 pixels above
// the lower edge.
std::optional<double> KvImportOFXAccountDataView::neededHeightForWidth(double width) const {
  return std::ceil(
             dataToImportLabel_->currentNeededSizeForWidth(std::max(0.0, width - 20)).height()) +
         328;
}

void KvImportOFXAccountDataView::layoutSubviews() {
  const double w = std::max(0.0, bounds().width() - 20);
  const double h = std::ceil(dataToImportLabel_->currentNeededSizeForWidth(w).height());
  dataToImportLabel_->setFrame(QRectF(10, 10, w, h));
  dataToImportTableView_->setGeometry(
      QRect(10, int(h + 18), int(w), int(std::max(0.0, bounds().height() - h - 20))));
}
