/*
 * Turns the transaction list into printed pages. startPrint hands the layout to the shared print
 * controller, which calls back to lay out and to draw. Laying out flattens the list's headers into
 * entryArray_ and fills one PageInfo per page in order, each taking up where the page before
 * ended, even in the middle of a row. Drawing replays these records. The draw methods serve both
 * phases and only measure when their flag is false, so both phases must take off the same heights.
 * Options come from the user defaults and are written back after a job that was not cancelled.
 */
#include "KvTransactionListPrintCtrl.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>
#include <QtPrintSupport/QPrinter>

#include <algorithm>
#include <cmath>

#include "BreloraStats.h"
#include "FontTable.h"
#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvOsxTransactionListPrintView.h"
#include "KvPrintController.h"
#include "KvPrintHelper.h"
#include "KvPrintOperation.h"
#include "KvTransactionListFunctionBar.h"
#include "KvTransactionListGUIProtocol.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListCtrl.h"
#include "UserDefaults.h"

namespace {

struct OptionRow {
  const char* key;
  bool defaultValue;
};
// In the order of KvTransactionListPrintCtrl::Option.
constexpr OptionRow kOptionRows[] = {
    {"transactionPrint_Show_DocHeader", true},
    {"transactionPrint_DocHeader_AccName", true},
    {"transactionPrint_DocHeader_AccID", true},
    {"transactionPrint_DocHeader_AccBLZ", true},
    {"transactionPrint_DocHeader_AccIban", true},
    {"transactionPrint_DocHeader_AccBic", true},
    {"transactionPrint_DocHeader_AccImage", true},
    {"transactionPrint_DocHeader_AccHolder", true},
    {"transactionPrint_ShowFilter", true},
    {"transactionPrint_Show_Daybalances", true},
    {"transactionPrint_Entry_TransactionPartner", true},
    {"transactionPrint_Entry_DescriptionFullWidth", true},
    {"transactionPrint_Entry_Comment", true},
    {"transactionPrint_Entry_Tags", false},
    {"transactionPrint_Entry_OneColumn", false},
    {"transactionPrint_Entry_ColorForAmounts", false},
};
// Catches a row added or left out, but not two rows swapped: the option's value is the index into
// the table.
static_assert(std::size(kOptionRows) == KvTransactionListPrintCtrl::OptionCount);

using Print = KvTransactionListPrintCtrl;

// The pagination passes again only when a column widened; widths only grow up to their caps, so
// a few passes settle every page. The bound is a guard, not a limit reached in practice.
constexpr int kMaxLayoutPasses = 32;

}  // namespace

QString KvTransactionListPrintCtrl::userDefaultKey(Option option) {
  return QString::fromLatin1(kOptionRows[option].key);
}

bool KvTransactionListPrintCtrl::defaultValue(Option option) {
  return kOptionRows[option].defaultValue;
}

// Fills the placeholders in order of appearance: "%d of %d" with "2" and "5" gives "2 of 5", and
// with "2" alone "2 of ". Surplus arguments are ignored. Inserted text is not scanned again, so a
// "%@" inside an argument stays as it is.
QString KvTransactionListPrintCtrl::formatText(const QString& format,
                                               const QStringList& arguments) {
  static const QRegularExpression placeholder(QStringLiteral("%(?:\\d\\$)?(?:@|d|ld|lld|i)"));
  QString out;
  qsizetype last = 0;
  qsizetype next = 0;
  auto it = placeholder.globalMatch(format);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    out += format.mid(last, match.capturedStart() - last);
    out += next < arguments.size() ? arguments[next] : QString();
    ++next;
    last = match.capturedEnd();
  }
  out += format.mid(last);
  return out;
}

std::shared_ptr<KvTransactionListPrintCtrl>
KvTransactionListPrintCtrl::startPrintTransactionsWithCtrlWithSender(KvTransactionListCtrl* list,
                                                                     QObject* sender) {
  // Shared ownership is required: the start of the job obtains its own reference through
  // weak_from_this and gives up without one.
  auto layout = std::make_shared<KvTransactionListPrintCtrl>(list);
  layout->startPrint(sender);
  return layout;
}

KvTransactionListPrintCtrl::KvTransactionListPrintCtrl(KvTransactionListCtrl* list) : list_(list) {
  pagesArray_.reserve(1);
  setSTDForPrinting();
}

KvTransactionListPrintCtrl::~KvTransactionListPrintCtrl() = default;

// Brings the options to their stored or default state. The scale has to be set before setFonts,
// which derives the font sizes from it.
void KvTransactionListPrintCtrl::setSTDForPrinting() {
  scaleFontSize_ = 0.9;
  spaces_ = std::round(4.5);  // halves away from zero: 5
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // A stored value wins. Otherwise the default is used and also written, so the key exists from
  // the first print layout on.
  const auto read = [&](Option option) {
    const QString key = userDefaultKey(option);
    if (defaults.hasStoredValueForKey(key)) {
      options_[option] = defaults.boolForKey(key);
    } else {
      options_[option] = defaultValue(option);
      defaults.setBoolForKey(options_[option], key);
    }
  };
  read(ShowTransactionPartner);
  read(ShowDayBalances);
  // A search shows scattered days whose balances would mislead; this job only.
  if (list_ && list_->searchString().size() >= 2) options_[ShowDayBalances] = false;
  for (Option option : {ShowTransactionTitleInFullWidth, ShowCommentForEntry, ShowTagsForEntry,
                        UseOneColumnForIncomeOutput, UseNegativePositiveColorForAmount})
    read(option);
  const QString upperText = KvTransactionListCtrl::cellUpperTextKey();
  // A missing setting counts like 0: the title stands above the transfer contact.
  titleAboveContactTransfer_ = !defaults.hasStoredValueForKey(upperText) ||
                               defaults.objectForKey(upperText).toULongLong() == 0;
  for (Option option : {ShowAccBicInDocHeader, ShowFilter, ShowAccNameInDocHeader,
                        ShowAccIdInDocHeader, ShowAccBLZInDocHeader, ShowAccIbanInDocHeader,
                        ShowAccImageInDocHeader, ShowAccHolderNameInDocHeader, ShowAccDescription})
    read(option);
  setFonts();
}

QFont KvTransactionListPrintCtrl::getFontWithSizeBoldKursiv(double size, bool bold, bool kursiv) {
  const char* name = bold && kursiv ? "Helvetica-BoldOblique"
                     : bold         ? "Helvetica-Bold"
                     : kursiv       ? "Helvetica-Oblique"
                                    : "Helvetica";
  return kvp::FontTable::fontWithNameOrSystem(QString::fromLatin1(name), size);
}

// With the scale of 0.9 the sizes come out as 11 for the document title (10.8 rounded), 7 for the
// document header (7.2), 6 for the page footer (6.3) and 9 for the fonts based on 10.
void KvTransactionListPrintCtrl::setFonts() {
  const double s = scaleFontSize_;
  docHeaderTitleFont_ = getFontWithSizeBoldKursiv(std::round(12 * s), true, false);
  docHeaderFont_ = getFontWithSizeBoldKursiv(std::round(8 * s), false, false);
  pageHeaderFont_ = getFontWithSizeBoldKursiv(std::round(10 * s), true, false);
  pageFooterFont_ = getFontWithSizeBoldKursiv(std::round(7 * s), false, false);
  dayBalanceFont_ = getFontWithSizeBoldKursiv(std::round(10 * s), false, true);
  stdFont_ = getFontWithSizeBoldKursiv(std::round(10 * s), false, false);
  // Ceil would lift a product lying a hair above a whole number to the next size; narrowing to
  // float first drops such an excess. Here the result is 9.
  otherSortModeFont_ = getFontWithSizeBoldKursiv(std::ceil(float(10 * s)), true, false);
}

void KvTransactionListPrintCtrl::setOption(Option option, bool on) {
  options_[option] = on;
  // Before a job there is no controller to tell. During one, the option can change row heights, so
  // the pages must be laid out again and not merely redrawn.
  if (printCtrl_) {
    printCtrl_->previewNeedsLayout();
    printCtrl_->needsRedraw();
  }
}

void KvTransactionListPrintCtrl::saveSTDinUserDefaults() const {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setBoolForKey(true, QStringLiteral("transactionPrint_Not_Firsttime"));
  for (Option option :
       {ShowTransactionPartner, ShowTransactionTitleInFullWidth, ShowCommentForEntry,
        ShowTagsForEntry, UseOneColumnForIncomeOutput, UseNegativePositiveColorForAmount,
        ShowAccNameInDocHeader, ShowAccIdInDocHeader, ShowAccBLZInDocHeader, ShowAccIbanInDocHeader,
        ShowAccBicInDocHeader, ShowFilter, ShowAccImageInDocHeader, ShowAccHolderNameInDocHeader})
    defaults.setBoolForKey(options_[option], userDefaultKey(option));
  // A search switched the day balances off for its job only.
  if (!list_ || list_->searchString().isEmpty())
    defaults.setBoolForKey(options_[ShowDayBalances], userDefaultKey(ShowDayBalances));
}

// ---- Starting a job ----

void KvTransactionListPrintCtrl::startPrint(QObject* sender) {
  // The sort mode is taken once per job. Later layouts read the headers again but keep this mode
  // for grouping and dates.
  printMode_ = list_ ? list_->sortMode() : 0;
  createPrintCtrlAndStartJob(sender);
}

void KvTransactionListPrintCtrl::createPrintCtrlAndStartJob(QObject* /*sender*/) {
  printCtrl_ = KvPrintController::getSharedPrintCtrl();
  // The controller is shared by the whole program, so a job that is already running is left alone
  // and this request ends here.
  if (!printCtrl_ || printCtrl_->isPrinting()) return;
  // An operation left as the current one is stripped of its print info and panel before the new
  // job begins.
  if (KvPrintOperation* leftover = KvPrintOperation::currentOperation()) {
    leftover->setPrintInfo(nullptr);
    leftover->setPrintPanel(nullptr);
    KvPrintOperation::setCurrentOperation(nullptr);
  }
  // The controller shares the layout for the job; the caller's reference may go first.
  const std::shared_ptr<KvTransactionListPrintCtrl> self = weak_from_this().lock();
  if (!self) return;
  printCtrl_->setPrintingObj(self);
  KvTransactionListGUIProtocol* gui = list_ ? list_->transactionListGUICtrl() : nullptr;
  if (gui && gui->functionBar()) printCtrl_->setModalWindow(gui->functionBar()->window());
  // The controller receives a plain pointer while this object owns the view, so the layout has to
  // live as long as the job uses it. Both the printing object and this view are set before
  // printing starts.
  accessorizingView_ =
      std::make_unique<KvOsxTransactionListPrintView>(QRectF(0, 0, 300, 200), this);
  printCtrl_->setPrintAccessorizing(accessorizingView_.get());
  printCtrl_->startPrinting();
}

unsigned KvTransactionListPrintCtrl::implementedOperations() const {
  return InitializeLayout | DrawPage | NumberOfPages | PrintDidFinish | ResetPagesArray;
}

void KvTransactionListPrintCtrl::kavaroPrintDidFinish(KvPrintController& controller) {
  // State 2 is counted as a cancelled job, and its option changes are not stored; any other state
  // counts as done and makes the options the next job's defaults.
  if (controller.printState() == 2) {
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("print_transaction_list_cancel"));
  } else {
    BreloraStats::sharedStats().incrementCounterForStatsKey(
        QStringLiteral("print_transaction_list_done"));
    saveSTDinUserDefaults();
  }
}

// ---- The row list ----

void KvTransactionListPrintCtrl::printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                                                   const QSizeF& size) {
  // Remembers the controller that asked for the layout, so that setOption can request a new one
  // from it.
  printCtrl_ = &controller;
  initializeLayoutWithSize(size);
}

void KvTransactionListPrintCtrl::initializeLayoutWithSize(const QSizeF& size) {
  printDate_ = QDateTime::currentDateTime();
  const QList<KvTransactionListCtrl::HeaderObject> headers =
      list_ ? list_->headerObjects() : QList<KvTransactionListCtrl::HeaderObject>();
  // A day balance comes either directly as the header or wrapped in a group header that represents
  // it; both count.
  const auto isDayBalanceHeader = [](const KvTransactionListCtrl::HeaderObject& header) {
    if (std::holds_alternative<KvCDDayBalance*>(header)) return true;
    const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header);
    return group && dynamic_cast<KvCDDayBalance*>(group->representetObject()) != nullptr;
  };
  if (printMode_ == 0 && !headers.isEmpty()) {
    // Headers are taken over only when the first one fits the mode. Otherwise those kept from an
    // earlier layout of this object are used again, or an empty list when there are none.
    if (isDayBalanceHeader(headers.first())) ownHeaderArray_ = headers;
    buildEntryArrayWithDayBalances(
        ownHeaderArray_.value_or(QList<KvTransactionListCtrl::HeaderObject>()));
  } else if (!headers.isEmpty() && printMode_ >= 1 && printMode_ <= 7) {
    const auto* group = std::get_if<std::shared_ptr<KvStdHeaderObject>>(&headers.first());
    // The grouped modes need a first group that has entries; if not, the headers kept before stay
    // in use, as above.
    if (group && *group && !(*group)->entries().isEmpty()) ownHeaderArray_ = headers;
    buildEntryArrayWithEntries(
        ownHeaderArray_.value_or(QList<KvTransactionListCtrl::HeaderObject>()));
  } else {
    entryArray_.clear();
  }
  layoutWithPageSize(size);
}

void KvTransactionListPrintCtrl::buildEntryArrayWithDayBalances(
    const QList<KvTransactionListCtrl::HeaderObject>& list) {
  entryArray_.clear();
  KvTransactionListGuiCtrl* gui =
      list_ ? dynamic_cast<KvTransactionListGuiCtrl*>(list_->transactionListGUICtrl()) : nullptr;
  const auto append = [&](const QList<KvCDEntry*>& entries) {
    for (KvCDEntry* entry : entries) {
      entryArray_ << entry;
      // Splits become rows of their own right behind their entry, but only where the list shows
      // them opened. Without a list GUI no splits are printed.
      if (gui && gui->isSplitsShownForEntry(entry))
        for (KvCDSplitEntry* split : entry->splits()) entryArray_ << split;
    }
  };
  for (const auto& header : list) {
    if (const auto* day = std::get_if<KvCDDayBalance*>(&header))
      append((*day)->entries());
    else if (const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header))
      append(group->entries());
  }
}

// Flattens the groups in header order. Unlike the day-balance variant, it adds no split rows.
void KvTransactionListPrintCtrl::buildEntryArrayWithEntries(
    const QList<KvTransactionListCtrl::HeaderObject>& list) {
  entryArray_.clear();
  for (const auto& header : list) {
    if (const auto* day = std::get_if<KvCDDayBalance*>(&header)) {
      for (KvCDEntry* entry : (*day)->entries()) entryArray_ << entry;
    } else if (const auto& group = std::get<std::shared_ptr<KvStdHeaderObject>>(header)) {
      for (KvCDEntry* entry : group->entries()) entryArray_ << entry;
    }
  }
}

// ---- Pagination ----

void KvTransactionListPrintCtrl::layoutWithPageSize(const QSizeF& size) {
  // Pages have to be laid out in ascending order, since each one reads its first row and any cut
  // row from the record of the page before. All records are therefore dropped before starting
  // over.
  pagesArray_.clear();
  double free = heightCanUsedForEntriesForPage(0, size);
  layoutEntriesWithFreeSize(QSizeF(size.width(), free), 0);
  for (qint64 n = 1; needsNextPage(n); ++n) {
    free = heightCanUsedForEntriesForPage(n, size);
    layoutEntriesWithFreeSize(QSizeF(size.width(), free), n);
  }
}

// Finds the height left for rows by measuring the headers and footer without a painter. With a
// page of 800, a document header of 120, a filter block of 20, a page header of 15 and a footer of
// 10, the first page keeps 799 - 130 - 20 - 15 - 10 = 624. The page drawing takes off the same
// amounts, including the 1 at the top and the 10 below the document header, so a change belongs in
// both places.
double KvTransactionListPrintCtrl::heightCanUsedForEntriesForPage(qint64 page,
                                                                  const QSizeF& pageSize) {
  const QRectF rect(0, 0, pageSize.width(), pageSize.height());
  double free = pageSize.height() - 1;
  if (page == 0) {
    free -= drawDocumentHeader(false, rect, nullptr,
                               list_ ? list_->representetAccounts() : QList<KvCDAccount*>())
                .height() +
            10;
    if (showFilter()) free -= drawDocumentHeaderFilterSettings(false, rect, nullptr).height();
  }
  free -= drawPageHeader(false, rect, nullptr, page).height();
  free -= drawPageFooter(false, rect, nullptr, page).height();
  return free;
}

void KvTransactionListPrintCtrl::layoutEntriesWithFreeSize(const QSizeF& size, qint64 p) {
  // Nothing is laid out for a page that has no record in pagesArray_ yet.
  if (p < 0 || p >= pagesArray_.size()) return;
  const double W = size.width();
  const double F = size.height();
  qint64 first = 0;
  std::optional<SegmentInfo> seg;
  if (p >= 1) {
    const PageInfo& q = pagesArray_[p - 1];
    // A row cut at the page end counts on the page where it begins. If the page before starts at
    // row 0 and holds 13 rows, the last of them cut, this page starts at row 13 and gets the rest
    // of row 12 through the segment.
    first = q.firstEntryNumberForPage + q.numberOfEntriesForPage;
    if (q.lastEntryDrawingMode == 2) seg = q.lastEntrySegmentInformations;
  }
  PageInfo& page = pagesArray_[p];
  page.needsNewLayout = false;
  page.firstEntryNumberForPage = first;
  const double threshold = 0.3 * F;
  const qint64 rows = entryArray_.size();
  qint64 n = 0;
  bool continuationPlaced = false;
  for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
    // Wider columns change how texts wrap and so the heights, which makes the row count, the
    // remaining height and any segment of the previous pass worthless. Each pass begins again with
    // the full page.
    double rest = F;
    n = 0;
    continuationPlaced = false;
    page.lastEntrySegmentInformations.reset();
    if (seg) {
      const double hs = continuationHeight(*seg, page, W);
      // A continuation higher than the page is cut once more. The remaining height then turns
      // negative (900 on a page of 600 leaves -300), which skips the row loop, so the page holds
      // nothing else.
      if (hs > F) {
        segmentEntryWithSegmentInfo(*seg, page, QSizeF(W, F));
        page.lastEntryDrawingMode = 2;
      }
      continuationPlaced = true;
      rest = F - hs;
    }
    if (rest >= 0) {
      for (;;) {
        const qint64 i = first + n;
        if (i >= rows) {
          page.lastEntryDrawingMode = 1;
          break;
        }
        const bool header = entryShouldShowHeaderAtIndex(i);
        const bool footer = entryShouldShowFooterAtIndex(i);
        const double h = drawEntry(false, QRectF(0, 0, W, rest), nullptr, entryArray_[i], page,
                                   true, header, footer)
                             .height();
        if (rest >= h) {
          ++n;
          // The gap below the last row may run over the page end. A row of 95 in a rest of 98 is
          // placed, and with a gap of 5 the rest becomes -2, which closes the page.
          rest -= h + spaces_;
          if (rest >= 0) continue;
          break;
        }
        // A row that does not fit is cut only when it is higher than 30 percent of the row area; a
        // lower one moves to the next page whole. With 600 available the limit is 180: a row of
        // 200 is cut in a rest of 150, a row of 120 in a rest of 100 moves on.
        if (h > threshold) {
          segmentEntry(entryArray_[i], QSizeF(W, rest), header, footer, page);
          page.lastEntryDrawingMode = 2;
          // The cut row counts here although part of it is still to come; otherwise the next page
          // would print it from the beginning again.
          ++n;
          break;
        }
        // A row never placed on a fresh page would never be placed anywhere: it is clipped to
        // this page and the next row follows.
        if (n == 0 && !continuationPlaced) {
          n = 1;
          page.lastEntrySegmentInformations.reset();
        }
        page.lastEntryDrawingMode = 1;
        break;
      }
    }
    if (!page.needsNewLayout) break;
  }
  page.needsNewLayout = false;
  // Nothing fits on a page at all (a page too small for one line): the pagination ends rather
  // than adding empty pages for ever.
  if (n == 0 && !continuationPlaced && first < rows) page.lastEntryDrawingMode = 1;
  page.numberOfEntriesForPage = n;
}

// Tells from the record of page n - 1 whether page n has to follow.
bool KvTransactionListPrintCtrl::needsNextPage(qint64 n) const {
  if (n < 1 || n > pagesArray_.size()) return false;
  const PageInfo& q = pagesArray_[n - 1];
  const qint64 end = q.firstEntryNumberForPage + q.numberOfEntriesForPage;
  // An unfinished row needs another page even when it is the last row. Mode 2 without segment
  // information means that nothing was left over.
  if (q.lastEntryDrawingMode == 2 && q.lastEntrySegmentInformations) return true;
  // Nothing has been placed so far, as with an empty row list, so no further page follows.
  if (end == 0) return false;
  // A page that placed no new row and no continuation ends the pagination.
  if (n >= 2 && q.numberOfEntriesForPage == 0 &&
      !(pagesArray_[n - 2].lastEntryDrawingMode == 2 &&
        pagesArray_[n - 2].lastEntrySegmentInformations))
    return false;
  return end < entryArray_.size();
}

// In mode 0 a header opens each run of rows with the same day and account; the grouped modes open
// one where the group value changes. The first index answers true before the range is checked.
bool KvTransactionListPrintCtrl::entryShouldShowHeaderAtIndex(qint64 i) const {
  if (i == 0) return true;
  if (i < 0 || i >= entryArray_.size()) return false;
  switch (printMode_) {
    case 0: {
      const KvCDBasisEntry* a = entryArray_[i];
      const KvCDBasisEntry* b = entryArray_[i - 1];
      return a->date().date() != b->date().date() || a->account() != b->account();
    }
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
      return !isPreviousEntryEqualAtPosition(i, printMode_);
    // The remaining modes, 3 and 7 among them, have a header above the first row only.
    default:
      return false;
  }
}

// Closes each run of the same day and account, whatever the print mode. Rows dated 3, 3 and 4 May
// in one account get footers at indexes 1 and 2; the headers of mode 0 stand at 0 and 2.
bool KvTransactionListPrintCtrl::entryShouldShowFooterAtIndex(qint64 i) const {
  if (i < 0 || i >= entryArray_.size()) return false;
  if (i == entryArray_.size() - 1) return true;
  const KvCDBasisEntry* a = entryArray_[i];
  const KvCDBasisEntry* b = entryArray_[i + 1];
  return a->date().date() != b->date().date() || a->account() != b->account();
}

namespace {

// Builds the key for grouping by initial. "Übung" decomposes to U plus a combining mark, loses the
// mark and folds to "u", so it shares a group with "umzug". A character stored as a surrogate pair
// needs two units, hence the 2. An empty title gives an empty key.
QString firstCharacterKey(const QString& title) {
  if (title.isEmpty()) return {};
  QString first = title.left(
      KvPrintHelper::graphemeBoundaryAtOrBefore(title, title.at(0).isHighSurrogate() ? 2 : 1));
  // Case and diacritics do not separate groups.
  first = first.normalized(QString::NormalizationForm_D);
  QString base;
  for (QChar c : first)
    if (c.category() != QChar::Mark_NonSpacing) base += c;
  return base.toCaseFolded();
}

// Compares two rows by the property the mode groups on. Where a mode reads a property of
// KvCDEntry, a row of another type, such as a split, equals no other row.
bool sameByMode(const KvCDBasisEntry* a, const KvCDBasisEntry* b, int mode) {
  const auto* ea = dynamic_cast<const KvCDEntry*>(a);
  const auto* eb = dynamic_cast<const KvCDEntry*>(b);
  switch (mode) {
    case 0:
      return a->date().date() == b->date().date();
    case 1:
      return ea && eb && ea->flag() == eb->flag();
    case 2:
      return a->category() == b->category();
    case 4:
      // The counterpart is compared by the first kind that both rows have: account, then contact,
      // then text. Rows without a common kind are never equal, so each of them starts a group of
      // its own.
      if (a->transfer_entry() && b->transfer_entry())
        return a->transfer_entry()->account() == b->transfer_entry()->account();
      if (a->transfer_contact() && b->transfer_contact())
        return a->transfer_contact() == b->transfer_contact();
      if (!a->transfer_text().isNull() && !b->transfer_text().isNull())
        return a->transfer_text() == b->transfer_text();
      return false;
    case 5:
      return ea && eb &&
             firstCharacterKey(ea->title_not_nil()) == firstCharacterKey(eb->title_not_nil());
    case 6:
      return ea && eb && ea->reconcile_state() == eb->reconcile_state();
    default:
      return false;
  }
}

// The first line of a text at the width (at least its first character).
kvp::TextRange firstLineRange(const QString& text, double width, const QFont& font) {
  const double lineHeight =
      KvPrintHelper::sizeOfStringWidthFont(QStringLiteral("A"), 1e6, font).height();
  kvp::TextRange line;
  KvPrintHelper::sizeOfStringMaxSizeFontAlignmentRangeFitSize(text, QSizeF(width, lineHeight), font,
                                                              0, &line);
  if (line.length > 0) return line;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // Not even one character fitted, yet the caller needs progress. Taking a whole grapheme avoids
  // tearing a base letter from its combining marks.
  const qsizetype end = finder.toNextBoundary();
  return {0, end > 0 ? end : text.size()};
}

}  // namespace

bool KvTransactionListPrintCtrl::isNextEntryEqualAtPosition(qint64 i, int mode) const {
  // The last row has no next one and counts as different, which makes it the end of its group.
  if (i < 0 || i + 1 >= entryArray_.size()) return false;
  return sameByMode(entryArray_[i], entryArray_[i + 1], mode);
}

bool KvTransactionListPrintCtrl::isPreviousEntryEqualAtPosition(qint64 i, int mode) const {
  if (i <= 0 || i >= entryArray_.size()) return false;
  return sameByMode(entryArray_[i], entryArray_[i - 1], mode);
}

// ---- Splitting rows at a page end ----

double KvTransactionListPrintCtrl::descriptionWidth(const PageInfo& page, double W) const {
  double D = page.descriptionColumnWidth;
  // Until the column has a measured width, it is what the other columns and three gaps leave. With
  // a width of 500, a date column of 60, two amount columns of 70 and gaps of 5, that is 500 - 60
  // - 70 - 70 - 15 = 285.
  if (D <= 0)
    D = W - page.dateColumnWidth - spaces_ - page.incomeWidth() - spaces_ - page.outputColumnWidth -
        spaces_;
  return D;
}

// Finds where a row breaks when only maxSize is left on the page. Title, partner and comment are
// tried in this order, each in the height the texts before it leave, and the first one that does
// not fit completely is recorded as the break.
void KvTransactionListPrintCtrl::segmentEntry(KvCDBasisEntry* entry, const QSizeF& maxSize,
                                              bool header, bool footer, PageInfo& page) {
  const double W = maxSize.width();
  const double R = maxSize.height();
  const double D = page.descriptionColumnWidth;
  const double hh =
      header ? drawDayBalanceHeader(false, QRectF(0, 0, W, R), nullptr, entry).height() : 0;
  const QString title = printedTitle(entry, false);
  const double t1 = drawTagStringFromEntry(false, entry, QRectF(0, 0, D, R), nullptr).width();
  const double t2 =
      drawTagStringFromEntry(false, entry, QRectF(0, 0, D - spaces_ - t1, R), nullptr).width();
  // Type 1 is the title, 2 the partner and 3 the comment. Location plus length is where the next
  // page goes on; the header and footer flags travel along, as the row's position is not stored.
  const auto store = [&](kvp::TextRange range, int type) {
    page.lastEntrySegmentInformations =
        SegmentInfo{entry, range.location, range.length, type, footer, header};
  };
  // The header above the row takes its share of the room first.
  const kvp::TextRange titleRange =
      KvPrintHelper::stringRangeForSizeFontAlignment(title, QSizeF(D - t2, R - hh), stdFont_, 0);
  const double th =
      KvPrintHelper::sizeOfStringWidthFont(title.left(titleRange.end()), D, stdFont_).height();
  // Partner and comment need no record of their own here: a continuation that begins in the title
  // runs on through the texts after it.
  if (titleRange.end() < title.size()) {
    store(titleRange, 1);
    return;
  }
  // A row without partner text still splits its comment, and the comment gets only the room the
  // partner line leaves: otherwise a long comment would run off the page unprinted.
  double used = hh + th;
  const QString partner = buildTransactionPartnerStringWithEntry(entry);
  if (showTransactionPartner() && !partner.isEmpty()) {
    const kvp::TextRange partnerRange =
        KvPrintHelper::stringRangeForSizeFontAlignment(partner, QSizeF(D, R - used), stdFont_, 0);
    if (partnerRange.end() < partner.size()) {
      store(partnerRange, 2);
      return;
    }
    used += KvPrintHelper::sizeOfStringWidthFont(partner, D, stdFont_).height();
  }
  const QString comment = buildCommentStringWithEntry(entry);
  if (!showCommentForEntry() || comment.isEmpty()) return;
  const kvp::TextRange commentRange =
      KvPrintHelper::stringRangeForSizeFontAlignment(comment, QSizeF(D, R - used), stdFont_, 0);
  // When the comment fits as well, no segment is stored, and the next page starts with a new row.
  if (commentRange.end() < comment.size()) store(commentRange, 3);
}

// Cuts a continuation again when it fills more than a whole page. It resumes in the recorded text,
// goes on with the later ones and records the new break. If everything fits, no segment is
// recorded.
void KvTransactionListPrintCtrl::segmentEntryWithSegmentInfo(const SegmentInfo& info,
                                                             PageInfo& page, const QSizeF& size) {
  const double lineH =
      KvPrintHelper::sizeOfStringWidthFont(QStringLiteral("ÄLgj"), 200, stdFont_).height();
  const double D = descriptionWidth(page, size.width());
  const double F = size.height();
  KvCDBasisEntry* entry = info.segmentedEntry;
  // The texts of the description column in order; the continuation begins inside `type`.
  const QString texts[3] = {
      printedTitle(entry, false),
      showTransactionPartner() ? buildTransactionPartnerStringWithEntry(entry) : QString(),
      showCommentForEntry() ? buildCommentStringWithEntry(entry) : QString()};
  const int type = std::clamp(info.segmentedEntryDrawingType, 1, 3);
  // Both ways of recording lead to the same position. If 50 characters were printed before and 200
  // fit now, a title is stored as location 50 with length 200, a comment as 0 with 250; the next
  // start is 250 either way.
  const qsizetype start = info.segmentedEntryStringLocation + info.segmentedEntryStringLength;
  double r = F;
  for (int t = type; t <= 3; ++t) {
    const QString& text = texts[t - 1];
    // Only the first text resumes in the middle; later ones begin at 0. The minimum keeps the
    // start inside the text.
    const qsizetype from = t == type ? std::min<qsizetype>(start, text.size()) : 0;
    const QString rest = text.mid(from);
    kvp::TextRange fit =
        KvPrintHelper::stringRangeForSizeFontAlignment(rest, QSizeF(D, r), stdFont_, 0);
    // A continuation that cannot place one line still advances by its first line, clipped.
    if (t == type && fit.length == 0 && !rest.isEmpty()) fit = firstLineRange(rest, D, stdFont_);
    r -= KvPrintHelper::sizeOfStringWidthFont(rest.left(fit.length), D, stdFont_).height();
    const bool endsHere = fit.length < rest.size();
    // With no more than one line of room left, the break is recorded even if this text is
    // complete. The next page then starts at its end, finds nothing left of it and moves on to the
    // following text.
    if (r <= lineH || endsHere) {
      // The title part names where it begins; partner and comment parts are prefixes.
      SegmentInfo next{entry,
                       t == 1 ? from : 0,
                       t == 1 ? fit.length : from + fit.length,
                       t,
                       info.segmentedEntryHasFooter,
                       info.segmentedEntryHasHeader};
      page.lastEntrySegmentInformations = next;
      return;
    }
  }
}

double KvTransactionListPrintCtrl::continuationHeight(const SegmentInfo& info, const PageInfo& page,
                                                      double width) {
  // The height of 1e9 stands for no limit, so the result is the full height of what remains and
  // the caller can tell whether it exceeds the page. Writing through the cast is defined only for
  // a page object that is not itself const, as in layoutEntriesWithFreeSize.
  return drawSegmentedEntry(false, &info, QRectF(0, 0, width, 1e9), nullptr,
                            const_cast<PageInfo*>(&page), true, false)
      .height();
}

// ---- Drawing a page ----

bool KvTransactionListPrintCtrl::printCtrlDrawPageContentInContextWithRect(
    KvPrintController& controller, qint64 p, QPainter* context, const QRectF& rect) {
  if (p < 0 || p >= pagesArray_.size()) return true;
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  // The footer is measured first because its height sets both its own position and the end of the
  // content. With a height of 800 and a footer of 10 it begins at 790, and the content gets 789
  // from offset 1.
  const double fh = drawPageFooter(false, QRectF(0, 0, w, h), nullptr, p).height();
  drawPageFooter(true, QRectF(x, y + h - fh, w, fh), context, p);
  double y1 = y + 1;
  double h1 = h - 1 - fh;
  // The first page alone carries the document header and the filter block. The steps mirror
  // heightCanUsedForEntriesForPage; if they differed, the rows planned for the page would no
  // longer match the space.
  if (p == 0) {
    const double dh =
        drawDocumentHeader(true, QRectF(x, y1, w, h1), context,
                           list_ ? list_->representetAccounts() : QList<KvCDAccount*>())
            .height();
    y1 += dh + 10;
    h1 -= dh + 10;
    if (showFilter()) {
      const double fl =
          drawDocumentHeaderFilterSettings(true, QRectF(x, y1, w, h1), context).height();
      y1 += fl;
      h1 -= fl;
    }
  }
  const double ph = drawPageHeader(true, QRectF(x, y1, w, h1), context, p).height();
  y1 += ph;
  h1 -= ph;
  // In mode 0 a date is printed only where the day changes; the grouped modes print it on each
  // row.
  drawEntriesInRect(QRectF(x, y1, w, h1), context, pagesArray_[p], printMode_ != 0);
  controller.needsRedraw();
  return true;
}

// Draws what the layout recorded for the page: first the rest of a row cut on the page before,
// then the page's own rows. Returns the width and the height used.
QSizeF KvTransactionListPrintCtrl::drawEntriesInRect(const QRectF& rect, QPainter* context,
                                                     PageInfo& page, bool drawEveryDate) {
  double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const double startH = h;
  if (page.pageNumber >= 1 && page.pageNumber - 1 < pagesArray_.size()) {
    const PageInfo& previous = pagesArray_[page.pageNumber - 1];
    if (previous.lastEntryDrawingMode == 2 && previous.lastEntrySegmentInformations) {
      const SegmentInfo info = *previous.lastEntrySegmentInformations;
      const double hs =
          drawSegmentedEntry(true, &info, QRectF(x, y, w, h), context, &page, drawEveryDate, false)
              .height();
      // No gap follows the continuation, just as the layout reserves none.
      y += hs;
      h -= hs;
    }
  }
  // An empty date differs from any valid one, so the first new row of each page shows its date
  // even when the previous page ended on the same day.
  QDate lastDate;
  const qint64 first = page.firstEntryNumberForPage;
  for (qint64 k = 0; k < page.numberOfEntriesForPage; ++k) {
    const qint64 i = first + k;
    if (i >= entryArray_.size()) break;
    KvCDBasisEntry* entry = entryArray_[i];
    bool showDate = drawEveryDate;
    if (!drawEveryDate) {
      const QDate date = entry->date().date();
      showDate = date != lastDate;
      lastDate = date;
    }
    const double hr = drawEntry(true, QRectF(x, y, w, h), context, entry, page, showDate,
                                entryShouldShowHeaderAtIndex(i), entryShouldShowFooterAtIndex(i))
                          .height();
    h -= hr + spaces_;
    // Going below zero is normal after the last row, whose gap may pass the page end; the row
    // itself is already drawn.
    if (h < 0) break;
    y += hr + spaces_;
  }
  // The trailing gap is included: from 98, a row of 95 with a gap of 5 leaves -2, and the height
  // returned is 100.
  return {w, startH - h};
}
