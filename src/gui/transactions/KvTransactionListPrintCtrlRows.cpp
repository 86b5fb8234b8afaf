// The rows of a printed transaction list and what stands between them: day-balance headers and
// footers, group headers, separators, badges and the parts of a row split at a page end.
#include <cmath>

#include "KvCDAccount.h"
#include "KvCDBasisEntry.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCCurrencyManager.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "KvPrintAttributedString.h"
#include "KvPrintHelper.h"
#include "KvTransactionListPrintCtrl.h"
#include "Localization.h"

namespace {

QString rowText(const char* key) { return kvp::tr(key); }

// Gives nullptr both for an ordinary row and for a split that has no entry, so callers that must
// tell the two apart ask isSplitRow as well.
const KvCDEntry* parentOf(const KvCDBasisEntry* entry) {
  if (const auto* split = dynamic_cast<const KvCDSplitEntry*>(entry)) return split->entry();
  return nullptr;
}

bool isSplitRow(const KvCDBasisEntry* entry) {
  return dynamic_cast<const KvCDSplitEntry*>(entry) != nullptr;
}

// The amount in the account's direction: a split's stored amount counts with its entry's sign,
// so the print shows it as the list does.
kvp::Decimal shownAmount(const KvCDBasisEntry* entry) {
  const KvCDEntry* parent = parentOf(entry);
  // A split stored as 30 under an entry of -100 is shown as -30, and one stored as -30 as 30.
  // Under a positive or zero entry the stored sign stands.
  if (parent && parent->amount() < kvp::Decimal::zero()) return entry->amount().negated();
  return entry->amount();
}

// Line thickness before scaling; headers and footers multiply it by scaleFontSize_, so their lines
// grow with the print.
constexpr double kLineThin = 0.25;

}  // namespace

// Decides which amount column a row uses and which colour it takes. `zero` may be null; otherwise
// it reports a zero amount, whichever direction is returned. An ordinary row counts as income from
// zero upwards.
bool KvTransactionListPrintCtrl::isIncome(const KvCDBasisEntry* entry, bool* zero) {
  const kvp::Decimal amount = entry->amount();
  if (zero) *zero = amount.isZero();
  if (isSplitRow(entry)) {
    const KvCDEntry* parent = parentOf(entry);
    if (!parent) return !(amount < kvp::Decimal::zero());
    // A split's sign is read relative to its entry's. Under an entry of 100, a split of 30 gives
    // false != true, so income, and -30 an expense. Under -100, 30 gives false != false, so an
    // expense, and -30 income.
    return (amount < kvp::Decimal::zero()) != (parent->amount() > kvp::Decimal::zero());
  }
  return !(amount < kvp::Decimal::zero());
}

QString KvTransactionListPrintCtrl::buildStringFromAmountForSplit(const kvp::Decimal& amount,
                                                                  bool split) const {
  // With two columns the column itself tells the direction, so the sign is dropped; a single
  // column has to keep it. Parentheses mark the amount as part of the entry above it.
  const kvp::Decimal shown = useOneColumnForIncomeOutput() ? amount : amount.abs();
  const QString text = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(shown);
  return split ? QStringLiteral("(%1)").arg(text) : text;
}

// Keeps the sign whatever the column layout, unlike buildStringFromAmountForSplit.
QString KvTransactionListPrintCtrl::buildStringFromAmountWithShowingAmountSignForSplit(
    const kvp::Decimal& amount, bool split) const {
  const QString text = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(amount);
  return split ? QStringLiteral("(%1)").arg(text) : text;
}

QString KvTransactionListPrintCtrl::buildDayBalanceStringFromAmount(const kvp::Decimal& amount,
                                                                    const QString& currency) const {
  return QStringLiteral("%1: %2").arg(
      rowText("_PRINT_DAYBALANCE"),
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                  currency));
}

// Takes the plain day-balance string and then looks up the amount inside it, so that just the
// amount is coloured and the label stays black. A NaN amount gives no string, and the footer then
// draws no text.
std::optional<KvPrintAttributedString>
KvTransactionListPrintCtrl::buildAttributedDayBalanceStringFromAmount(
    const kvp::Decimal& amount, const QString& currency) const {
  if (amount.isNaN()) return std::nullopt;
  KvPrintAttributedString text;
  text.text = buildDayBalanceStringFromAmount(amount, currency);
  text.font = stdFont_;
  text.alignment = 1;
  text.lineBreakMode = 0;
  text.color = Qt::black;
  // Has to be formatted by the same call as in buildDayBalanceStringFromAmount; with another
  // format the search below would miss it and the amount would stay black.
  const QString number =
      KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount, currency);
  // Searching from the end finds the amount behind the colon even if the label happens to contain
  // the same characters.
  const qsizetype at = text.text.lastIndexOf(number);
  if (at >= 0) {
    QColor color = Qt::black;
    if (useNegativePositiveColorForAmount())
      color = amount > kvp::Decimal::zero() ? KvColor::kavaroPositiveColor().systemColor()
              : amount.isZero()             ? KvColor::kavaroNeutralColor().systemColor()
                                            : KvColor::kavaroNegativeColor().systemColor();
    text.coloredRanges << KvPrintAttributedString::ColoredRange{at, number.size(), color};
  }
  return text;
}

QString KvTransactionListPrintCtrl::buildTitleStringFromAccount(KvCDAccount* account) const {
  // Both values go into one arg call, so a title that contains "%1" is printed as it is and not
  // taken for a place marker. Without an account, nothing follows the colon.
  return QStringLiteral("%1: %2").arg(rowText("_ACCOUNT"), account ? account->title() : QString());
}

// Builds the line that names the other party. An empty result means that the row has no such line,
// and both the measuring and the drawing code then leave it out.
QString KvTransactionListPrintCtrl::buildTransactionPartnerStringWithEntry(
    KvCDBasisEntry* entry) const {
  if (!entry || !showTransactionPartner()) return {};
  const QString partner = entry->transfer_partner_description();
  if (partner.isEmpty()) return {};
  // A transfer's description already names its direction and account ("Transfer to Cash"): it
  // prints as the list shows it, without a second "From:" or "To:".
  if (entry->transfer_entry()) return partner;
  const char* label = nullptr;
  if (const KvCDEntry* parent = parentOf(entry); isSplitRow(entry)) {
    // The label depends on how the split's sign relates to its entry's, so without an entry there
    // is no label to choose and the line is dropped.
    if (!parent) return {};
    const bool splitUp = entry->amount() > kvp::Decimal::zero();
    const bool entryUp = parent->amount() > kvp::Decimal::zero();
    // Equal signs mean money coming in, as in isIncome: under an entry of -100, a split of -30
    // takes _PRINT_ACCOUNT_OF and one of 30 takes _PRINT_BENEFICIARY.
    label = splitUp == entryUp ? "_PRINT_ACCOUNT_OF" : "_PRINT_BENEFICIARY";
  } else {
    label = entry->amount() > kvp::Decimal::zero() ? "_PRINT_ACCOUNT_OF" : "_PRINT_BENEFICIARY";
  }
  return formatText(rowText(label), {partner});
}

QString KvTransactionListPrintCtrl::buildCommentStringWithEntry(KvCDBasisEntry* entry) const {
  if (!entry || !showCommentForEntry()) return {};
  const QString comment = entry->comment();
  if (comment.isEmpty()) return {};
  return formatText(rowText("_PRINT_COMMENT"), {comment});
}

QString KvTransactionListPrintCtrl::buildTagFromEntry(KvCDBasisEntry* entry) const {
  return entry ? entry->kind() : QString();
}

// drawEntry asks for the placeholder so that an untitled row still shows something.
// drawSegmentedEntry passes false, because its stored positions count characters of the real title
// and would not fit the substitute text.
QString KvTransactionListPrintCtrl::printedTitle(KvCDBasisEntry* entry, bool placeholder) const {
  QString title = entry ? entry->title() : QString();
  if (showTransactionTitleInFullWidth() && !title.isEmpty()) {
    // One space per line break; the length stays so split positions keep their meaning.
    for (QChar& c : title)
      if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
          c == QChar::ParagraphSeparator)
        c = QLatin1Char(' ');
  }
  if (placeholder && title.isEmpty()) return QStringLiteral("(%1)").arg(rowText("_NO_TITLE"));
  return title;
}

// Gives the text of a group header for the current print mode. The entry must not be null in modes
// 2, 4, 5 and 6, which read it directly; modes 3 and 7 give the same text for any row, so the
// whole list forms one group.
QString KvTransactionListPrintCtrl::groupTitleForEntry(KvCDBasisEntry* entry) const {
  switch (printMode_) {
    case 1: {
      static const char* const names[] = {
          "_FLAG_NONE",   "_FLAG_RED",    "_FLAG_GREEN", "_FLAG_BLUE",    "_FLAG_ORANGE",
          "_FLAG_YELLOW", "_FLAG_PURPLE", "_FLAG_CYAN",  "_FLAG_MAGENTA", "_FLAG_SILVER"};
      // A row that is not a KvCDEntry has no flag to read here and is titled like flag 0.
      const auto* row = dynamic_cast<const KvCDEntry*>(entry);
      const qint64 flag = row ? row->flag() : 0;
      // The table has ten names for flags 0 to 9, and the range check keeps any other value from
      // reading outside it. Such a value ends up at _FLAG_NONE, as does an empty translation. A
      // new flag needs both a name and a wider range.
      QString name = flag >= 0 && flag <= 9 ? rowText(names[flag]) : QString();
      if (name.isEmpty()) name = rowText("_FLAG_NONE");
      return rowText("_FLAG_COLOR_FLAG_MENU_TITLE") + formatText(QStringLiteral(": %@"), {name});
    }
    case 2: {
      const KvCDCategory* category = entry->category();
      if (!category) return rowText("_NO_CATEGORY");
      return category->name().isEmpty() ? rowText("_CATEGORY_WITHOUT_TITLE") : category->name();
    }
    case 3:
      return rowText("_SORTED_BY") + QLatin1Char(' ') + rowText("_AMOUNT");
    case 4: {
      QString partner;
      // The first source that exists decides, not the first one with text: a transfer account with
      // an empty title leads to _TRANSACTION_WITHOUT_CONTACT, and neither the contact nor the free
      // text is tried.
      if (entry->transfer_entry() && entry->transfer_entry()->account())
        partner = entry->transfer_entry()->account()->title_for_gui();
      else if (entry->transfer_contact())
        partner = entry->transfer_contact()->representation_name_no_nickname_with_other_name();
      else
        partner = entry->transfer_text();
      return partner.isEmpty() ? rowText("_TRANSACTION_WITHOUT_CONTACT") : partner;
    }
    case 5:
      return KvTransactionListCtrl::sortHeaderNameForString(entry->title());
    case 6: {
      const qint64 state = entry->reconcile_state();
      // Any state other than 1 and 2 counts as unresolved.
      return rowText(state == 2   ? "_RECONCILE_STATE_RESOLVED"
                     : state == 1 ? "_RECONCILE_STATE_PENDING"
                                  : "_RECONCILE_STATE_UNRESOLVED");
    }
    case 7:
      return rowText("_SORTED_BY") + QLatin1Char(' ') + rowText("_CHECK_NUMBER");
    default:
      return {};
  }
}

qsizetype KvTransactionListPrintCtrl::accountCount() const {
  return list_ ? list_->countOfAccounts() : 0;
}

// ---- Headers, footers and badges ----

QSizeF KvTransactionListPrintCtrl::drawDayBalanceHeader(bool draw, const QRectF& rect,
                                                        QPainter* context, KvCDBasisEntry* entry) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const QString date = buildStringFromDate(entry->date());
  // Account names are needed to tell several accounts apart. With fewer than two, the header
  // prints the date alone and reports just the spacing as its height.
  const bool several = accountCount() >= 2;
  if (draw) {
    const double dw = KvPrintHelper::drawStringRectContextFontAlignment(date, QRectF(x, y, w, h),
                                                                        context, dayBalanceFont_, 0)
                          .width();
    if (!several) return {w, spaces_};
    // The account name starts right after the date and wraps in the width left over. The header's
    // height comes from this text, not from the date.
    const double th =
        KvPrintHelper::drawStringRectContextFontAlignment(
            buildTitleStringFromAccount(entry->account()),
            QRectF(x + dw + spaces_, y, w - (dw + spaces_), h), context, dayBalanceFont_, 0)
            .height();
    return {w, th + spaces_};
  }
  // Measuring gives one point more than drawing returns: with a name 12 high and spaces_ of 4, it
  // is 17 against 16. The space reserved on the page is therefore enough for the header.
  if (!several) return {w, 1 + spaces_};
  const double dw = KvPrintHelper::sizeOfStringWidthFont(date, w, dayBalanceFont_).width();
  const double th =
      KvPrintHelper::sizeOfStringWidthFont(buildTitleStringFromAccount(entry->account()),
                                           w - (dw + spaces_), dayBalanceFont_)
          .height();
  return {w, th + 1 + spaces_};
}

// Closes a day: a short line over the amount columns, the balance below it and a line across the
// full width, or just that last line when day balances are switched off. `a` is the least width of
// the short line and has no effect on measuring, where callers pass 0.
QSizeF KvTransactionListPrintCtrl::drawDayBalanceFooter(bool draw, const QRectF& rect,
                                                        QPainter* context, KvCDBasisEntry* entry,
                                                        double a) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const double thin = scaleFontSize_ * kLineThin;
  // A split takes the day balance of its entry. `day` stays null when there is none, so each use
  // below checks it first.
  const KvCDDayBalance* day = nullptr;
  if (const auto* row = dynamic_cast<const KvCDEntry*>(entry))
    day = row->day_balance();
  else if (const KvCDEntry* parent = parentOf(entry))
    day = parent->day_balance();
  const kvp::Decimal balance = day ? day->end_balance() : kvp::Decimal::fromString(QString());
  const QString currency = day && day->account() ? day->account()->currency() : QString();
  if (!draw) {
    if (!showDayBalances()) return {w, spaces_ + 1};
    const QString text = day ? buildDayBalanceStringFromAmount(balance, currency) : QString();
    // As tall as drawn below (text, gap, both lines): one point less per footer added up to
    // a line over the page footer on a page of many days.
    return {w, spaces_ + 2 + KvPrintHelper::sizeOfStringWidthFont(text, w + 1, stdFont_).height()};
  }
  // Lines sit half a point inside the one-point strip reserved for them. This offset holds when no
  // balance is shown: one line at y + 0.5 and a height of 1.
  double f = 0.5;
  if (showDayBalances()) {
    QSizeF b(0, 0);
    if (day && !balance.isNaN()) {
      if (const auto text = buildAttributedDayBalanceStringFromAmount(balance, currency))
        b = KvPrintHelper::drawAttributedStringRectContext(*text, QRectF(x, y + 1, w, h), context);
    }
    // The short line ends at the right edge and is at least as wide as the balance, so a long
    // balance does not stick out beyond it on the left.
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(
        QPointF(x + w - std::max(a, b.width()), y + 0.5), QPointF(x + w, y + 0.5), false, context,
        thin);
    // Together with the 0.5 added on return this equals the measured height: for text 12 high and
    // spaces_ of 4, f is 17.5 and the result 18, the same as 4 + 2 + 12. Change both places
    // together.
    f = b.height() + spaces_ + 1.5;
  }
  KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(x, y + f), QPointF(x + w, y + f),
                                                           false, context, thin);
  return {w, f + 0.5};
}

// Sets the group title between two full-width lines. For a title 14 high the lower line lies at y
// + 15.5 and drawing returns 16 + spaces_, one point less than the 17 + spaces_ that measuring
// reserves.
QSizeF KvTransactionListPrintCtrl::drawGroupHeaderForSortMode(bool draw, const QRectF& rect,
                                                              QPainter* context,
                                                              KvCDBasisEntry* entry) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  const QString title = groupTitleForEntry(entry);
  if (!draw)
    return {w, KvPrintHelper::sizeOfStringWidthFont(title, w, otherSortModeFont_).height() + 3 +
                   spaces_};
  const double thin = scaleFontSize_ * kLineThin;
  KvPrintHelper::drawLineFromToSegmentedInContextThickness(
      QPointF(x, y + 0.5), QPointF(x + w, y + 0.5), false, context, thin);
  const double g = KvPrintHelper::drawStringRectContextFontAlignment(title, QRectF(x, y + 1, w, h),
                                                                     context, otherSortModeFont_, 0)
                       .height() +
                   1.5;
  KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(x, y + g), QPointF(x + w, y + g),
                                                           false, context, thin);
  return {w, g + 0.5 + spaces_};
}

QSizeF KvTransactionListPrintCtrl::drawTagStringFromEntry(bool draw, KvCDBasisEntry* entry,
                                                          const QRectF& rect, QPainter* context) {
  const QString tag = buildTagFromEntry(entry);
  // The zero size lets callers subtract the badge's width from the title's width without asking
  // whether there is a badge.
  if (!showTagsForEntry() || tag.isEmpty()) return {0, 0};
  const double x = rect.x(), y = rect.y(), w = rect.width();
  // The badge gets at most half of the given width, so that room for the title remains.
  const QSizeF t = KvPrintHelper::sizeOfStringWidthFont(tag, w * 0.5, stdFont_);
  if (!draw) return {t.width() + 4 + spaces_, t.height() + 4};
  const QSizeF d = KvPrintHelper::drawStringRectContextFontAlignmentLineBreakMode(
      tag, QRectF(x + w - 3 * spaces_ - t.width(), y, t.width(), t.height()), context, stdFont_, 1,
      4);
  // The frame reaches half a point past the text on the left and right, and is placed by the drawn
  // width, so that it fits the text as it was really set.
  KvPrintHelper::drawRoundedPathWithRectRadiusContext(
      QRectF(x + w - 3 * spaces_ - d.width() - 0.5, y + 0.25, d.width() + 1, d.height() - 0.5), 3,
      context);
  return {d.width() + 4 + spaces_, d.height() + 4};
}

// ---- Rows ----

QSizeF KvTransactionListPrintCtrl::drawEntry(bool draw, const QRectF& rect, QPainter* context,
                                             KvCDBasisEntry* entry, PageInfo& page, bool drawDate,
                                             bool header, bool footer) {
  const double x = rect.x(), y0 = rect.y(), w = rect.width(), h = rect.height();
  const bool split = isSplitRow(entry);
  const bool oneColumn = useOneColumnForIncomeOutput();
  bool zero = false;
  const bool income = isIncome(entry, &zero);
  const QString amountText = buildStringFromAmountForSplit(shownAmount(entry), split);
  const QString title = printedTitle(entry, true);
  const QString partner = buildTransactionPartnerStringWithEntry(entry);
  const QString comment = buildCommentStringWithEntry(entry);

  // Measuring pass: it needs no painter, widens the page's columns to fit this row and returns the
  // row's height. Drawing relies on the widths stored here, so the rows of a page have to be
  // measured before they are drawn.
  if (!draw) {
    double hh = 0;
    if (printMode_ != 0 && header)
      hh = drawGroupHeaderForSortMode(false, rect, nullptr, entry).height() + spaces_;
    else if (printMode_ == 0 && header && accountCount() >= 2)
      hh = drawDayBalanceHeader(false, rect, nullptr, entry).height() + spaces_;
    const double dw = drawDate ? KvPrintHelper::sizeOfStringWidthFont(
                                     buildStringFromDate(entry->date()), w, stdFont_)
                                     .width()
                               : 0;
    // Largest width of an amount column, so that long amounts wrap and do not squeeze out the
    // description: for a width of 500 it is 166 with one column and 125 with two.
    const double cap = oneColumn ? std::floor(w / 3.0) : std::floor(w * 0.25);
    const QSizeF a = KvPrintHelper::sizeOfStringWidthFont(amountText, cap, stdFont_);
    bool changed = false;
    if (dw > page.dateColumnWidth) {
      // Rounded up so that the same date fits the next time and does not ask for a new layout
      // again.
      page.dateColumnWidth = std::ceil(float(dw));
      changed = true;
    }
    // Columns grow and do not shrink. With a cap of 125, an amount 80 wide turns a column of 60
    // into 80, and one of 125 or more turns it into 125. A column already at the cap is left
    // alone, as `changed` would otherwise be raised on each pass over a very long amount.
    const auto widen = [&](float& column) {
      if (a.width() <= column) return;
      if (a.width() < cap) {
        column = float(a.width());
        changed = true;
      } else if (std::floor(column) != cap) {
        column = float(cap);
        changed = true;
      }
    };
    if (oneColumn) {
      widen(page.outputColumnWidth);
    } else if (income) {
      // widen needs a variable to write to, so the income width is copied out of the page and
      // stored back afterwards.
      float iW = page.incomeWidth();
      widen(iW);
      page.incomeColumnWitdh = iW;
    } else {
      widen(page.outputColumnWidth);
    }
    // Computed after the widening above, so the texts are measured in the width that is really
    // left.
    const double Dm = w - page.outputColumnWidth - page.incomeWidth() - page.dateColumnWidth;
    // Zero stands for not yet set: the first measured row fixes the stored width, and later rows
    // leave it as it is even when their columns grow.
    if (page.descriptionColumnWidth == 0) page.descriptionColumnWidth = std::floor(float(Dm));
    const double bw =
        drawTagStringFromEntry(false, entry, QRectF(0, 0, Dm - spaces_, h), nullptr).width();
    // The threshold of two characters is the same as in the drawing pass; both have to skip the
    // same lines, or heights and output would drift apart.
    const double ch = comment.size() >= 2
                          ? KvPrintHelper::sizeOfStringWidthFont(comment, Dm, stdFont_).height()
                          : 0;
    const double ph = partner.size() >= 2
                          ? KvPrintHelper::sizeOfStringWidthFont(partner, Dm, stdFont_).height()
                          : 0;
    const double th =
        KvPrintHelper::sizeOfStringWidthFont(title, Dm - bw - spaces_, stdFont_).height();
    // Amount and texts stand side by side, so the taller one counts: an amount 12 high next to a
    // title of 24 and a partner of 12 gives 36.
    double r = std::max(a.height(), ch + th + ph);
    double total = hh + r;
    if (printMode_ == 0 && footer) {
      r += spaces_;
      total = hh + drawDayBalanceFooter(false, rect, nullptr, entry, 0).height() + r;
    }
    // Tells the caller that a column has grown, so heights measured with the narrower columns may
    // no longer hold.
    page.needsNewLayout = changed;
    return {w, total};
  }

  // A row cut at the end of this page prints just its first part here; drawSegmentedEntry does
  // that with the cut stored in the page.
  if (page.lastEntrySegmentInformations &&
      page.lastEntrySegmentInformations->segmentedEntry == entry) {
    const SegmentInfo info = *page.lastEntrySegmentInformations;
    return drawSegmentedEntry(true, &info, rect, context, &page, drawDate, true);
  }
  const double dW = page.dateColumnWidth, oW = page.outputColumnWidth, iW = page.incomeWidth();
  const double D = page.descriptionColumnWidth;
  const double tx = x + dW + spaces_;
  double hh = 0;
  if (printMode_ != 0 && header)
    hh = drawGroupHeaderForSortMode(true, QRectF(x, y0, w, h), context, entry).height();
  else if (printMode_ == 0 && header && accountCount() >= 2)
    hh = drawDayBalanceHeader(true, QRectF(x, y0, w, h), context, entry).height();
  double y = y0 + hh;
  double dh = 0;
  // In the day list with several accounts the header has just printed the date, so it is not
  // repeated. With a single account no header is drawn, and the date stands in its own column.
  if (drawDate && !(header && printMode_ == 0 && accountCount() != 1))
    dh = KvPrintHelper::drawStringRectContextFontAlignment(
             buildStringFromDate(entry->date()), QRectF(x, y, dW, h), context, stdFont_, 0)
             .height();
  const double indent = split ? 20 : 0;
  double th = 0, ph = 0, ch = 0;
  const auto drawTitle = [&] {
    // The badge comes first because its width decides how much is left for the title beside it.
    const double bw = drawTagStringFromEntry(true, entry, QRectF(tx, y, D, h), context).width();
    th = KvPrintHelper::drawStringRectContextFontAlignment(
             title, QRectF(tx + indent, y, D - spaces_ - bw - spaces_ - indent, h), context,
             stdFont_, 0)
             .height();
    y += th;
  };
  const auto drawPartner = [&] {
    if (partner.size() < 2) return;
    ph = KvPrintHelper::drawStringRectContextFontAlignment(
             partner, QRectF(tx + indent, y, D - spaces_ - indent, h), context, stdFont_, 0)
             .height();
    y += ph;
  };
  // The blocks share `y`, and each one moves it down by its own height, so the order of the calls
  // is the order on paper.
  if (titleAboveContactTransfer_) {
    drawTitle();
    drawPartner();
  } else {
    drawPartner();
    drawTitle();
  }
  if (comment.size() >= 2) {
    ch = KvPrintHelper::drawStringRectContextFontAlignment(comment, QRectF(tx, y, D - spaces_, h),
                                                           context, stdFont_, 0)
             .height();
    y += ch;
  }
  // Stays unset when colouring is off, and no colour is then chosen here for the amount.
  std::optional<KvColor> color;
  if (useNegativePositiveColorForAmount())
    color = income ? (zero ? KvColor::kavaroNeutralColor() : KvColor::kavaroPositiveColor())
                   : KvColor::kavaroNegativeColor();
  // The amount starts at the row's top, y0 + hh, because `y` already lies below the texts. With w
  // 500, iW 80, oW 70 and spaces_ 4, an income starts at x + 420 and an expense at x + 346.
  QRectF amountRect;
  if (oneColumn)
    amountRect = QRectF(x + w - oW, y0 + hh, oW, h);
  else if (income)
    amountRect = QRectF(x + w - iW, y0 + hh, iW, h);
  else
    amountRect = QRectF(x + w - iW - oW - spaces_, y0 + hh, oW, h);
  const double ah = KvPrintHelper::drawStringRectContextFontAlignmentLineBreakModeColor(
                        amountText, amountRect, context, stdFont_, 1, 0, color)
                        .height();
  const double text = ph + th + ch;
  const double r = std::max({ah, text, th, dh, 0.0});
  // `y` is the bottom of the texts so far. When the amount is taller, it has to move to the
  // amount's bottom, or the footer would run into the amount.
  if (ah >= text) y = y0 + hh + ah;
  double total = hh + r;
  // Starts at the page's first row, with a negative start raised to 0, and falls back to the whole
  // list if the row is not found from there.
  qint64 index = entryArray_.indexOf(entry, std::max<qint64>(0, page.firstEntryNumberForPage));
  if (index < 0) index = entryArray_.indexOf(entry);
  const bool lastOfList = index == entryArray_.size() - 1;
  // Middle of the gap below the row. It is taken before a footer adds to the total.
  const double dotY = y0 + total + spaces_ * 0.5;
  if (printMode_ == 0 && footer) {
    total +=
        drawDayBalanceFooter(true, QRectF(x, y + spaces_, w, h), context, entry, iW + oW + spaces_)
            .height() +
        spaces_;
  } else if (printMode_ == 0) {
    // A page starting at index 10 with 5 rows ends at index 14; no separator is drawn below that
    // row.
    const bool lastOfPage = index == page.firstEntryNumberForPage + page.numberOfEntriesForPage - 1;
    const bool followedBySplits = !split && index + 1 < entryArray_.size() &&
                                  isSplitRow(entryArray_[index + 1]) &&
                                  parentOf(entryArray_[index + 1]) == entry;
    bool innerSplit = false;
    if (split && index + 1 < entryArray_.size())
      innerSplit =
          isSplitRow(entryArray_[index + 1]) && parentOf(entryArray_[index + 1]) == parentOf(entry);
    // An entry and its splits stay together as one block: with two splits, the separator comes
    // after the second one, not after the entry or between the splits.
    if (!lastOfList && !lastOfPage && !followedBySplits && !innerSplit)
      KvPrintHelper::drawPuncationLineFromToInContextThickness(QPointF(tx, dotY),
                                                               QPointF(x + w, dotY), context, 0.1);
  } else if (printMode_ == 3 || printMode_ == 7) {
    if (!lastOfList)
      KvPrintHelper::drawPuncationLineFromToInContextThickness(QPointF(x, dotY),
                                                               QPointF(x + w, dotY), context, 0.1);
  } else if (!lastOfList && isNextEntryEqualAtPosition(index, printMode_)) {
    KvPrintHelper::drawPuncationLineFromToInContextThickness(QPointF(x, dotY), QPointF(x + w, dotY),
                                                             context, 0.1);
  }
  page.needsNewLayout = false;
  return {w, total};
}

// Prints or measures one part of a row that is cut at a page end. The cut lies in one text: type 1
// in the title, 2 in the partner, 3 in the comment. Both parts use the fixed order title, partner,
// comment, so texts before the cut belong to the first page and those after it to the next.
QSizeF KvTransactionListPrintCtrl::drawSegmentedEntry(bool draw, const SegmentInfo* info,
                                                      const QRectF& rect, QPainter* context,
                                                      PageInfo* page, bool drawDate,
                                                      bool firstPart) {
  if (!info || !page || !info->segmentedEntry) return {0, 0};
  KvCDBasisEntry* entry = info->segmentedEntry;
  const double x = rect.x(), y0 = rect.y(), w = rect.width(), h = rect.height();
  const double dW = page->dateColumnWidth, oW = page->outputColumnWidth, iW = page->incomeWidth();
  const double D = descriptionWidth(*page, w);
  const double tx = x + dW + spaces_;
  const QString title = printedTitle(entry, false);
  const QString partner =
      showTransactionPartner() ? buildTransactionPartnerStringWithEntry(entry) : QString();
  const QString comment = showCommentForEntry() ? buildCommentStringWithEntry(entry) : QString();
  const qsizetype loc = info->segmentedEntryStringLocation;
  const qsizetype len = info->segmentedEntryStringLength;
  // First character left for the next page: with a location of 0 and a length of 40, the first
  // part prints characters 0 to 39 and the continuation starts at 40.
  const qsizetype start = loc + len;
  const int type = info->segmentedEntryDrawingType;
  double y = y0;
  // Moves `y` on by the same rule in both modes, so that measuring and drawing stack the texts
  // alike. Empty texts take no height.
  const auto text = [&](const QString& part, double width) {
    if (part.isEmpty()) return;
    y += draw ? KvPrintHelper::drawStringRectContextFontAlignment(
                    part, QRectF(tx, y, width, h - (y - y0)), context, stdFont_, 0)
                    .height()
              : KvPrintHelper::sizeOfStringWidthFont(part, width, stdFont_).height();
  };

  if (firstPart) {
    bool zero = false;
    const bool income = isIncome(entry, &zero);
    const bool oneColumn = useOneColumnForIncomeOutput();
    double hh = 0;
    if (printMode_ != 0 && info->segmentedEntryHasHeader)
      hh = drawGroupHeaderForSortMode(draw, QRectF(x, y0, w, h), context, entry).height();
    else if (printMode_ == 0 && info->segmentedEntryHasHeader && accountCount() >= 2)
      hh = drawDayBalanceHeader(draw, QRectF(x, y0, w, h), context, entry).height();
    y = y0 + hh;
    // Date and amount have to come before the texts, because both use `y` as the top of the row
    // and the texts move it. They are printed with the first part and not repeated on the next
    // page.
    if (draw && drawDate &&
        !(info->segmentedEntryHasHeader && printMode_ == 0 && accountCount() != 1))
      KvPrintHelper::drawStringRectContextFontAlignment(buildStringFromDate(entry->date()),
                                                        QRectF(x, y, dW, h), context, stdFont_, 0);
    if (draw) {
      std::optional<KvColor> color;
      if (useNegativePositiveColorForAmount())
        color = income ? (zero ? KvColor::kavaroNeutralColor() : KvColor::kavaroPositiveColor())
                       : KvColor::kavaroNegativeColor();
      QRectF amountRect = oneColumn ? QRectF(x + w - oW, y, oW, h)
                          : income  ? QRectF(x + w - iW, y, iW, h)
                                    : QRectF(x + w - iW - oW - spaces_, y, oW, h);
      KvPrintHelper::drawStringRectContextFontAlignmentLineBreakModeColor(
          buildStringFromAmountForSplit(shownAmount(entry), isSplitRow(entry)), amountRect, context,
          stdFont_, 1, 0, color);
    }
    const double bw = drawTagStringFromEntry(draw, entry, QRectF(tx, y, D, h), context).width();
    if (type == 1) {
      text(title.mid(loc, len), D - spaces_ - bw);
    } else if (type == 2) {
      text(title, D - spaces_ - bw);
      text(partner.mid(loc, len), D);
    } else if (type == 3) {
      text(title, D - spaces_ - bw);
      text(partner, D);
      text(comment.mid(loc, len), D);
    }
    return {w, y - y0};
  }

  // The continuation at the top of the next page; `again` when it is split once more here.
  std::optional<SegmentInfo> again;
  if (draw && page->lastEntrySegmentInformations &&
      page->lastEntrySegmentInformations->segmentedEntry == entry)
    again = page->lastEntrySegmentInformations;
  // End of the new cut, counted from the start of the whole text and not from where this page
  // begins.
  const qsizetype e =
      again ? again->segmentedEntryStringLocation + again->segmentedEntryStringLength : -1;
  const int againType = again ? again->segmentedEntryDrawingType : 0;
  // Shortens a text at the new cut if the cut falls into it, and otherwise returns it whole.
  const auto upTo = [&](const QString& whole, int t) {
    return againType == t ? whole.left(e) : whole;
  };
  if (type == 1) {
    if (againType == 1) {
      text(title.mid(again->segmentedEntryStringLocation, again->segmentedEntryStringLength), D);
    } else {
      text(title.mid(start), D);
      text(upTo(partner, 2), D);
      // If the partner is cut again, the comment has to wait for the following page.
      if (againType != 2) text(upTo(comment, 3), D);
    }
  } else if (type == 2) {
    // With the first cut at 30 and the new one ending at 80, this page prints 50 characters from
    // position 30. Without a new cut it prints the rest.
    text(againType == 2 ? partner.mid(start, e - start) : partner.mid(start), D);
    if (againType != 2) text(upTo(comment, 3), D);
  } else if (type == 3) {
    text(againType == 3 ? comment.mid(start, e - start) : comment.mid(start), D);
  }
  // The footer belongs below the end of the row, so it waits while the row is cut once more.
  if (info->segmentedEntryHasFooter && !again) {
    y += spaces_;
    if (printMode_ == 0)
      y += drawDayBalanceFooter(draw, QRectF(x, y, w, h - (y - y0)), context, entry,
                                iW + oW + spaces_)
               .height();
  }
  return {w, y - y0};
}
