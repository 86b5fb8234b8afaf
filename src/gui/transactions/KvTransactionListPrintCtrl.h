#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <memory>
#include <optional>

#include "Decimal.h"
#include "KvPrintControllerProtocol.h"
#include "KvTransactionListCtrl.h"

class KvCDAccount;
class KvCDBasisEntry;
class KvCDEntry;
class KvOsxTransactionListPrintView;
class KvPrintController;
class QPainter;
struct KvPrintAttributedString;

// Prints the transaction list that is on screen: the rows of the list model in its sort order
// and grouping, under a document header describing the accounts (first page), an optional filter
// line, a column header and a footer on every page. It is a printing object of the print
// controller drawing any page by its index: it paginates when the controller asks for the layout
// (measuring every part with `draw` false through the same code that draws it with `draw` true)
// and draws one page on request. A row that does not fit at the bottom of a page is split in its
// description column when it is taller than 0.3 of the page's free height, else moved whole; a
// continuation is split again by the same rule, and pagination always advances (a line that can
// never fit is clipped to its page). Text is split only at grapheme boundaries.
//
// The options come from the "transactionPrint_" user defaults and are saved after a completed
// job only. Made with std::make_shared: the print controller shares it while the job runs.
// The list model must outlive the job (not owned); the print controller is not owned.
// Main thread only.
class KvTransactionListPrintCtrl : public KvPrintControllerProtocol,
                                   public std::enable_shared_from_this<KvTransactionListPrintCtrl> {
 public:
  // The part of a row split at a page end: which text holds the split (1 title, 2 transfer
  // partner, 3 comment), where the part printed on the page holding it begins and how long it is.
  struct SegmentInfo {
    KvCDBasisEntry* segmentedEntry = nullptr;
    qsizetype segmentedEntryStringLocation = 0;
    qsizetype segmentedEntryStringLength = 0;
    int segmentedEntryDrawingType = 0;
    bool segmentedEntryHasFooter = false;
    bool segmentedEntryHasHeader = false;
    bool operator==(const SegmentInfo&) const = default;
  };
  // One page of the pagination.
  struct PageInfo {
    qint64 pageNumber = 0;
    float dateColumnWidth = 0;
    float outputColumnWidth = 0;
    std::optional<float> incomeColumnWitdh;  // two-column mode only
    float descriptionColumnWidth = 0;
    bool needsNewLayout = false;
    qint64 firstEntryNumberForPage = 0;
    qint64 numberOfEntriesForPage = 0;
    int lastEntryDrawingMode = 0;  // 1 whole rows or the end, 2 the last row continues
    std::optional<SegmentInfo> lastEntrySegmentInformations;
    float incomeWidth() const { return incomeColumnWitdh.value_or(0.0f); }
  };

  enum Option {
    ShowAccDescription,
    ShowAccNameInDocHeader,
    ShowAccIdInDocHeader,
    ShowAccBLZInDocHeader,
    ShowAccIbanInDocHeader,
    ShowAccBicInDocHeader,
    ShowAccImageInDocHeader,
    ShowAccHolderNameInDocHeader,
    ShowFilter,
    ShowDayBalances,
    ShowTransactionPartner,
    ShowTransactionTitleInFullWidth,
    ShowCommentForEntry,
    ShowTagsForEntry,
    UseOneColumnForIncomeOutput,
    UseNegativePositiveColorForAmount,
    OptionCount
  };
  // The user default of an option ("transactionPrint_…").
  static QString userDefaultKey(Option option);
  static bool defaultValue(Option option);

  // Creates the layout for the list model and starts its job (nothing when a job runs).
  static std::shared_ptr<KvTransactionListPrintCtrl> startPrintTransactionsWithCtrlWithSender(
      KvTransactionListCtrl* list, QObject* sender);
  explicit KvTransactionListPrintCtrl(KvTransactionListCtrl* list);
  ~KvTransactionListPrintCtrl() override;
  KvTransactionListPrintCtrl(const KvTransactionListPrintCtrl&) = delete;
  KvTransactionListPrintCtrl& operator=(const KvTransactionListPrintCtrl&) = delete;

  void startPrint(QObject* sender);
  void createPrintCtrlAndStartJob(QObject* sender);

  KvTransactionListCtrl* transactionListCtrl() const { return list_; }
  KvOsxTransactionListPrintView* accessorizingView() const { return accessorizingView_.get(); }
  int printMode() const { return printMode_; }
  void setPrintMode(int mode) { printMode_ = mode; }
  // The controller whose preview follows option changes (taken when the job starts).
  KvPrintController* printCtrl() const { return printCtrl_; }
  void setPrintCtrl(KvPrintController* controller) { printCtrl_ = controller; }

  // ---- Options: every setter asks the print controller for a new layout and a redraw ----
  bool option(Option option) const { return options_[option]; }
  void setOption(Option option, bool on);
  bool showAccDescription() const { return option(ShowAccDescription); }
  void setShowAccDescription(bool on) { setOption(ShowAccDescription, on); }
  bool showFilter() const { return option(ShowFilter); }
  void setShowFilter(bool on) { setOption(ShowFilter, on); }
  bool showDayBalances() const { return option(ShowDayBalances); }
  void setShowDayBalances(bool on) { setOption(ShowDayBalances, on); }
  bool showTransactionPartner() const { return option(ShowTransactionPartner); }
  void setShowTransactionPartner(bool on) { setOption(ShowTransactionPartner, on); }
  bool showTransactionTitleInFullWidth() const { return option(ShowTransactionTitleInFullWidth); }
  void setShowTransactionTitleInFullWidth(bool on) {
    setOption(ShowTransactionTitleInFullWidth, on);
  }
  bool showCommentForEntry() const { return option(ShowCommentForEntry); }
  void setShowCommentForEntry(bool on) { setOption(ShowCommentForEntry, on); }
  bool showTagsForEntry() const { return option(ShowTagsForEntry); }
  void setShowTagsForEntry(bool on) { setOption(ShowTagsForEntry, on); }
  bool useOneColumnForIncomeOutput() const { return option(UseOneColumnForIncomeOutput); }
  void setUseOneColumnForIncomeOutput(bool on) { setOption(UseOneColumnForIncomeOutput, on); }
  bool useNegativePositiveColorForAmount() const {
    return option(UseNegativePositiveColorForAmount);
  }
  void setUseNegativePositiveColorForAmount(bool on) {
    setOption(UseNegativePositiveColorForAmount, on);
  }
  bool titleAboveContactTransfer() const { return titleAboveContactTransfer_; }
  double scaleFontSize() const { return scaleFontSize_; }
  double spaces() const { return spaces_; }
  void saveSTDinUserDefaults() const;
  static QFont getFontWithSizeBoldKursiv(double size, bool bold, bool kursiv);
  const QFont& stdFont() const { return stdFont_; }

  // ---- KvPrintControllerProtocol ----
  unsigned implementedOperations() const override;
  void printCtrlInitializeLayoutWithSize(KvPrintController& controller,
                                         const QSizeF& size) override;
  int printMehodsToUse() override { return 1; }
  qint64 numberOfPages() override { return pagesArray_.size(); }
  bool printCtrlDrawPageContentInContextWithRect(KvPrintController& controller, qint64 page,
                                                 QPainter* context, const QRectF& rect) override;
  void kavaroPrintDidFinish(KvPrintController& controller) override;
  void resetPagesArray() override { pagesArray_.clear(); }

  // ---- Layout (the row list and the pagination) ----
  void initializeLayoutWithSize(const QSizeF& size);
  const QList<KvCDBasisEntry*>& entryArray() const { return entryArray_; }
  const QList<PageInfo>& pagesArray() const { return pagesArray_; }
  void buildEntryArrayWithDayBalances(const QList<KvTransactionListCtrl::HeaderObject>& list);
  void buildEntryArrayWithEntries(const QList<KvTransactionListCtrl::HeaderObject>& list);
  void layoutWithPageSize(const QSizeF& size);
  double heightCanUsedForEntriesForPage(qint64 page, const QSizeF& pageSize);
  void layoutEntriesWithFreeSize(const QSizeF& size, qint64 page);
  bool needsNextPage(qint64 page) const;
  bool entryShouldShowHeaderAtIndex(qint64 index) const;
  bool entryShouldShowFooterAtIndex(qint64 index) const;
  void segmentEntry(KvCDBasisEntry* entry, const QSizeF& maxSize, bool header, bool footer,
                    PageInfo& page);
  void segmentEntryWithSegmentInfo(const SegmentInfo& info, PageInfo& page, const QSizeF& size);
  bool isNextEntryEqualAtPosition(qint64 index, int sortMode) const;
  bool isPreviousEntryEqualAtPosition(qint64 index, int sortMode) const;
  QSizeF drawEntriesInRect(const QRectF& rect, QPainter* context, PageInfo& page,
                           bool drawEveryDate);

  // ---- Page frame ----
  QSizeF drawDocumentHeader(bool draw, const QRectF& rect, QPainter* context,
                            const QList<KvCDAccount*>& accounts);
  QString buildStringForHeaderWith(KvCDAccount* account) const;
  QSizeF drawDocumentHeaderFilterSettings(bool draw, const QRectF& rect, QPainter* context);
  QSizeF drawPageHeader(bool draw, const QRectF& rect, QPainter* context, qint64 page);
  QSizeF drawPageFooter(bool draw, const QRectF& rect, QPainter* context, qint64 page);
  QString buildPageNumberStringCurrentPage(qint64 page) const;
  QString buildDateStringForFooter() const;
  static QString buildStringFromDate(const QDateTime& date);

  // ---- Rows ----
  QSizeF drawEntry(bool draw, const QRectF& rect, QPainter* context, KvCDBasisEntry* entry,
                   PageInfo& page, bool drawDate, bool header, bool footer);
  QSizeF drawSegmentedEntry(bool draw, const SegmentInfo* info, const QRectF& rect,
                            QPainter* context, PageInfo* page, bool drawDate, bool firstPart);
  QSizeF drawDayBalanceHeader(bool draw, const QRectF& rect, QPainter* context,
                              KvCDBasisEntry* entry);
  QSizeF drawDayBalanceFooter(bool draw, const QRectF& rect, QPainter* context,
                              KvCDBasisEntry* entry, double amountColumnWidth);
  QSizeF drawGroupHeaderForSortMode(bool draw, const QRectF& rect, QPainter* context,
                                    KvCDBasisEntry* entry);
  QSizeF drawTagStringFromEntry(bool draw, KvCDBasisEntry* entry, const QRectF& rect,
                                QPainter* context);
  QString buildStringFromAmountForSplit(const kvp::Decimal& amount, bool split) const;
  QString buildStringFromAmountWithShowingAmountSignForSplit(const kvp::Decimal& amount,
                                                             bool split) const;
  // The day balance with the account's currency (ISO code) as the list writes it; without a
  // currency the amount alone.
  QString buildDayBalanceStringFromAmount(const kvp::Decimal& amount,
                                          const QString& currency = QString()) const;
  std::optional<KvPrintAttributedString> buildAttributedDayBalanceStringFromAmount(
      const kvp::Decimal& amount, const QString& currency = QString()) const;
  QString buildTitleStringFromAccount(KvCDAccount* account) const;
  QString buildTransactionPartnerStringWithEntry(KvCDBasisEntry* entry) const;
  QString buildCommentStringWithEntry(KvCDBasisEntry* entry) const;
  QString buildTagFromEntry(KvCDBasisEntry* entry) const;
  // The printed title: line breaks as spaces when compact; "(No title)" for ordinary rows.
  QString printedTitle(KvCDBasisEntry* entry, bool placeholder) const;
  QString groupTitleForEntry(KvCDBasisEntry* entry) const;
  // Whether the row's amount goes to the income column; `zero` tells a zero amount.
  static bool isIncome(const KvCDBasisEntry* entry, bool* zero = nullptr);

  // Fills a "%@"/"%d" format with the arguments in order.
  static QString formatText(const QString& format, const QStringList& arguments);

 private:
  void setSTDForPrinting();
  void setFonts();
  qsizetype accountCount() const;
  double continuationHeight(const SegmentInfo& info, const PageInfo& page, double width);
  double descriptionWidth(const PageInfo& page, double width) const;

  QPointer<KvTransactionListCtrl> list_;
  KvPrintController* printCtrl_ = nullptr;  // not owned
  std::unique_ptr<KvOsxTransactionListPrintView> accessorizingView_;
  QList<PageInfo> pagesArray_;
  std::optional<QList<KvTransactionListCtrl::HeaderObject>> ownHeaderArray_;
  QList<KvCDBasisEntry*> entryArray_;
  int printMode_ = 0;
  bool options_[OptionCount] = {};
  bool titleAboveContactTransfer_ = true;
  double scaleFontSize_ = 0.9;
  double spaces_ = 5.0;
  QFont docHeaderTitleFont_, docHeaderFont_, pageHeaderFont_, pageFooterFont_, dayBalanceFont_,
      stdFont_, otherSortModeFont_;
  QDateTime printDate_;
};
