// The page frame of a printed transaction list: document header, filter line, column header and
// page footer.
#include <QtGui/QImage>

#include <cmath>

#include "KvCDAccount.h"
#include "KvCDateFormatter.h"
#include "KvHelper.h"
#include "KvPrintHelper.h"
#include "KvTransactionListPrintCtrl.h"
#include "Localization.h"

namespace {

QString printText(const char* key) { return kvp::tr(key); }

}  // namespace

// Both passes walk the accounts with the same steps, so a changed gap or line in one branch has to
// be changed in the other too. The accounts list must hold no null pointers, because the title is
// read without a check.
QSizeF KvTransactionListPrintCtrl::drawDocumentHeader(bool draw, const QRectF& rect,
                                                      QPainter* context,
                                                      const QList<KvCDAccount*>& accounts) {
  const double x = rect.x(), y = rect.y(), w = rect.width();
  // With the description switched off both passes report zero height, so the header takes no room
  // on the page.
  if (!showAccDescription()) return {0, 0};
  const auto titleOf = [](KvCDAccount* account) {
    const QString title = account->title();
    return title.isEmpty() ? printText("_ACC_SETTINGS_ACCOUNT_TITLE") : title;
  };
  if (draw) {
    if (!context) return {w, 0};
    double ty = y + 1;
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(x, ty), QPointF(x + w, ty),
                                                             false, context, scaleFontSize_ * 0.5);
    ty += 1;
    bool first = true;
    for (KvCDAccount* account : accounts) {
      const QString info = buildStringForHeaderWith(account);
      // A segmented line goes above an account only once an earlier account has printed an info
      // text and this one has one too. Accounts without info text therefore neither get a
      // separator nor cause one.
      if (!first && !info.isEmpty()) {
        KvPrintHelper::drawLineFromToSegmentedInContextThickness(
            QPointF(x, ty), QPointF(x + w, ty), true, context, scaleFontSize_ * 0.5);
        ty += 1;
      }
      // The indent moves only the title beside the 13 by 13 image; with spaces_ at 5 it is 18.
      // Without an image it stays 0 and the title starts at the left edge. The info text below
      // uses the full width either way.
      double io = 0;
      const QImage image = option(ShowAccImageInDocHeader) ? account->image() : QImage();
      if (!image.isNull()) {
        io = spaces_ + 13;
        KvPrintHelper::drawImageInRectContext(image, QRectF(x, ty + 1, 13, 13), context);
      }
      if (option(ShowAccNameInDocHeader))
        ty +=
            KvPrintHelper::drawStringRectContextFontAlignment(
                titleOf(account), QRectF(x + io, ty, w - io, 400), context, docHeaderTitleFont_, 0)
                .height();
      if (!info.isEmpty()) {
        ty += KvPrintHelper::drawStringRectContextFontAlignment(info, QRectF(x, ty, w, 400),
                                                                context, docHeaderFont_, 0)
                  .height() +
              3;
        first = false;
      }
    }
    KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(x, ty), QPointF(x + w, ty),
                                                             false, context, scaleFontSize_ * 0.5);
    ty += 1;
    return {w, ty - y};
  }
  // The 2 stands for the step of 1 above the opening line and the 1 after it in the drawing
  // branch. For two accounts, each with a title 14 high and info 10 high, the sum is 2 + 14 + 13,
  // then 14 + 1 + 13, then 1 for the closing line: 58.
  double ty = 2;
  bool first = true;
  for (KvCDAccount* account : accounts) {
    ty += KvPrintHelper::sizeOfStringWidthFont(titleOf(account), w, docHeaderTitleFont_).height();
    const QString info = buildStringForHeaderWith(account);
    if (!first && !info.isEmpty()) ty += 1;
    if (!info.isEmpty()) {
      ty += KvPrintHelper::sizeOfStringWidthFont(info, w, docHeaderFont_).height() + 3;
      first = false;
    }
  }
  ty += 1;
  return {w, ty};
}

// Has three outcomes: the generic account word when no enabled field is present, a line of "label:
// value" items, or an empty string. The empty result arises for a null account, or when the only
// enabled field present is the image or an empty text. Callers test for it and then leave out the
// info text with its gap.
QString KvTransactionListPrintCtrl::buildStringForHeaderWith(KvCDAccount* account) const {
  if (!account) return {};
  // The bank directory is not part of this system; the account's own BIC stands.
  const QString bic = account->bic();
  // These tests ask for null, while the items below ask for empty, so a field that is empty but
  // not null suppresses the generic word without adding an item.
  const bool any = (!account->account_id().isNull() && option(ShowAccIdInDocHeader)) ||
                   (!bic.isNull() && option(ShowAccBicInDocHeader)) ||
                   (!account->bank_id().isNull() && option(ShowAccBLZInDocHeader)) ||
                   (!account->iban().isNull() && option(ShowAccIbanInDocHeader)) ||
                   (!account->image().isNull() && option(ShowAccImageInDocHeader)) ||
                   (!account->holder_name().isNull() && option(ShowAccHolderNameInDocHeader));
  if (!any) return printText("_ACCOUNT");
  QString line;
  // The parameter hides the member function of the same name, hence the this-> in the test.
  const auto item = [&](Option option, const char* label, const QString& value) {
    if (!this->option(option) || value.isEmpty()) return;
    line += QStringLiteral("%1: %2   ").arg(printText(label), value);
  };
  item(ShowAccIdInDocHeader, "_ACC_SETTINGS_ACCOUNT_ID_LABEL", account->account_id());
  item(ShowAccBLZInDocHeader, "_ACC_SETTINGS_BANK_ID_LABEL", account->bank_id());
  item(ShowAccBicInDocHeader, "_ACC_SETTINGS_BIC_LABEL", bic);
  item(ShowAccIbanInDocHeader, "_ACC_SETTINGS_IBAN_LABEL", account->iban());
  item(ShowAccHolderNameInDocHeader, "_ACC_SETTINGS_ACCOUNT_HOLDER_LABEL", account->holder_name());
  // Each item ends in three spaces as a separator, so the last three are cut: "A: 1   B: 2   "
  // becomes "A: 1   B: 2".
  if (!line.isEmpty()) line.chop(3);
  return line;
}

// Puts the period first and gives the search text the width left beside it. The height of rect
// also matters, as it limits how much search text is kept, so measuring and drawing need the same
// rect size to agree.
QSizeF KvTransactionListPrintCtrl::drawDocumentHeaderFilterSettings(bool draw, const QRectF& rect,
                                                                    QPainter* context) {
  const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
  // The list pointer is a QPointer and turns null when the list is destroyed; the filter line is
  // then left out.
  const QString s = list_ ? list_->searchString() : QString();
  QString period;
  // A period needs both dates; with only one valid the string stays null, which the tests below
  // take as no period.
  if (list_ && list_->searchStartDate().isValid() && list_->searchEndDate().isValid())
    period = QStringLiteral("%1: %2").arg(printText("_TIMESPACE"),
                                          KvHelper::helper()->periodDescriptionForDate1Date2(
                                              list_->searchStartDate(), list_->searchEndDate()));
  // The list shows its period also without a search: so does the printout.
  if (s.isEmpty() && period.isNull()) return {w, 0};
  QSizeF ps(0, 0);
  if (!period.isNull())
    ps = draw
             ? KvPrintHelper::drawStringRectContextFontAlignment(period, rect, context, stdFont_, 0)
             : KvPrintHelper::sizeOfStringWidthFont(period, w, stdFont_);
  if (s.isEmpty()) return {w, ps.height() + 5};
  // With a width of 500 and a period 120 wide, 370 remain and the search text starts 130 from the
  // left. Without a period ps is zero and only the gap of 10 is taken off.
  const double aw = w - (ps.width() + 10);
  QString text = QStringLiteral("%1: %2").arg(printText("_SEARCHSTRING"), s);
  kvp::TextRange fit;
  KvPrintHelper::sizeOfStringMaxSizeFontAlignmentRangeFitSize(
      text, QSizeF(aw, std::round(h / 12.0)), stdFont_, 1, &fit);
  // The text is cut before it is measured or drawn, so both passes work on the same shortened
  // string with its ellipsis.
  if (fit.length < text.size()) text = text.left(fit.length) + QChar(0x2026);
  const double sh = draw ? KvPrintHelper::drawStringRectContextFontAlignment(
                               text, QRectF(x + w - aw, y, aw, h), context, stdFont_, 1)
                               .height()
                         : KvPrintHelper::sizeOfStringWidthFont(text, aw, stdFont_).height();
  // The taller part sets the height, with 5 below it. A period 14 high beside a search text 28
  // high gives 33; beside one of 14 it gives 19.
  return {w, sh > ps.height() + 5 ? sh + 5 : ps.height() + 5};
}

// The measuring pass also creates the page's record in pagesArray_, with column widths taken from
// the headings. It must run before the page is drawn, since drawing reads its widths from that
// record.
QSizeF KvTransactionListPrintCtrl::drawPageHeader(bool draw, const QRectF& rect, QPainter* context,
                                                  qint64 p) {
  const double x = rect.x(), y = rect.y(), w = rect.width();
  const QString dateTitle = printText("_DATE");
  const QString description = printText("_PRINT_DESCRTIPTION");
  if (!draw) {
    PageInfo page;
    page.pageNumber = p;
    const QSizeF date = KvPrintHelper::sizeOfStringWidthFont(dateTitle, w, pageHeaderFont_);
    // Rounding up keeps the column at least as wide as its heading: 31.2 becomes 32.
    page.dateColumnWidth = std::ceil(float(date.width()));
    double mh = std::max(0.0, date.height());
    if (useOneColumnForIncomeOutput()) {
      const QSizeF amount =
          KvPrintHelper::sizeOfStringWidthFont(printText("_AMOUNT"), w, pageHeaderFont_);
      page.outputColumnWidth = float(amount.width());
      mh = std::max(mh, amount.height());
    } else {
      const QSizeF output =
          KvPrintHelper::sizeOfStringWidthFont(printText("_PRINT_OUTPUT"), w, pageHeaderFont_);
      page.outputColumnWidth = std::ceil(float(output.width()));
      mh = std::max(mh, output.height());
      const QSizeF income =
          KvPrintHelper::sizeOfStringWidthFont(printText("_PRINT_INCOME"), w, pageHeaderFont_);
      // Set in two-column mode only; otherwise it stays unset and incomeWidth() yields 0.
      page.incomeColumnWitdh = std::ceil(float(income.width()));
      mh = std::max(mh, income.height());
    }
    mh = std::max(mh,
                  KvPrintHelper::sizeOfStringWidthFont(description, w, pageHeaderFont_).height());
    // An index equal to the count appends a page, and a smaller one replaces the whole record,
    // including its row range and split information. Measure the header before filling those in.
    // An index beyond the end stores nothing, so pages must be measured in ascending order.
    if (p == pagesArray_.size())
      pagesArray_ << page;
    else if (p >= 0 && p < pagesArray_.size())
      pagesArray_[p] = page;
    // The 4 matches the drawing steps: 2 above the text, 1 before the line and 1 after it.
    return {w, mh + 4};
  }
  if (p < 0 || p >= pagesArray_.size()) return {w, 0};
  const PageInfo& page = pagesArray_[p];
  double ty = y + 2;
  // Amount columns are placed from the right edge. With a width of 500, output 60, income 70 and
  // spaces_ 5, income covers 430 to 500 and output 365 to 425. In one-column mode the output width
  // holds the single amount column.
  const double dW = page.dateColumnWidth, oW = page.outputColumnWidth, iW = page.incomeWidth();
  KvPrintHelper::drawStringRectContextFontAlignment(dateTitle, QRectF(x, ty, dW, 40), context,
                                                    pageHeaderFont_, 0);
  double last = KvPrintHelper::drawStringRectContextFontAlignment(
                    description, QRectF(x + dW + spaces_, ty, 300, 40), context, pageHeaderFont_, 0)
                    .height();
  if (useOneColumnForIncomeOutput()) {
    last = KvPrintHelper::drawStringRectContextFontAlignment(
               printText("_AMOUNT"), QRectF(x + w - oW, ty, oW, 40), context, pageHeaderFont_, 1)
               .height();
  } else {
    KvPrintHelper::drawStringRectContextFontAlignment(
        printText("_PRINT_INCOME"), QRectF(x + w - iW, ty, iW, 40), context, pageHeaderFont_, 1);
    last = KvPrintHelper::drawStringRectContextFontAlignment(
               printText("_PRINT_OUTPUT"), QRectF(x + w - (spaces_ + oW + iW), ty, oW, 40), context,
               pageHeaderFont_, 1)
               .height();
  }
  ty += last + 1;
  KvPrintHelper::drawLineFromToSegmentedInContextThickness(QPointF(x, ty), QPointF(x + w, ty),
                                                           false, context, scaleFontSize_);
  ty += 1;
  return {w, ty - y};
}

// The page index counts from zero, the printed number from one. Both texts are measured within a
// third of the width, which leaves room for the centred number and the date at the right.
QSizeF KvTransactionListPrintCtrl::drawPageFooter(bool draw, const QRectF& rect, QPainter* context,
                                                  qint64 p) {
  const double x = rect.x(), y = rect.y(), w = rect.width();
  const double cw = std::floor(w / 3.0);
  const QString pageText = buildPageNumberStringCurrentPage(p + 1);
  const QString dateText = buildDateStringForFooter();
  const QSizeF pn = KvPrintHelper::sizeOfStringWidthFont(pageText, cw, pageFooterFont_);
  const QSizeF dt = KvPrintHelper::sizeOfStringWidthFont(dateText, cw, pageFooterFont_);
  const double fh = std::ceil(float(std::max(pn.height(), dt.height())));
  if (!draw) return {w, fh};
  // Centres the number on half the width: with 500 and a text 61.3 wide it starts at 250 - 31 =
  // 219 and is 62 wide, ending at 281.
  KvPrintHelper::drawStringRectContextFontAlignment(
      pageText,
      QRectF(x + std::ceil(w * 0.5) - std::ceil(pn.width() * 0.5), y, std::ceil(pn.width()), fh),
      context, pageFooterFont_, 2);
  // The start is rounded down and the width up so the text is not squeezed: 80.4 wide on 500 gives
  // 419 to 500.
  KvPrintHelper::drawStringRectContextFontAlignment(
      dateText, QRectF(std::floor(x + w - dt.width()), y, std::ceil(dt.width()), fh), context,
      pageFooterFont_, 1);
  return {w, fh};
}

QString KvTransactionListPrintCtrl::buildPageNumberStringCurrentPage(qint64 page) const {
  // The total is the number of pages stored at the time of the call, so a text built while pages
  // are still being appended can show a smaller total than the one drawn later.
  return formatText(printText("_PRINT_PAGE_OF"),
                    {QString::number(page), QString::number(pagesArray_.size())});
}

QString KvTransactionListPrintCtrl::buildDateStringForFooter() const {
  // A valid printDate_ gives every page the same time; without one each call reads the clock, and
  // pages of one job may differ.
  const QDateTime now = printDate_.isValid() ? printDate_ : QDateTime::currentDateTime();
  return formatText(printText("_PRINT_AT_DATE"), {buildStringFromDate(now)});
}

QString KvTransactionListPrintCtrl::buildStringFromDate(const QDateTime& date) {
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(date);
}
