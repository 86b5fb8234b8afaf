/*
 * Builds check boxes from kCheckboxRows, whose index ties everything together: it gives a box its
 * title, option and position, and checkboxDidChange finds the option to set by it. Options are
 * read once, when the boxes are made; after that, changes flow only from box to print controller.
 */
#include "KvOsxTransactionListPrintView.h"

#include "KvAccessorizingAdditionalCtrl.h"
#include "KvCheckbox.h"
#include "KvTransactionListPrintCtrl.h"
#include "Localization.h"

namespace {

using Print = KvTransactionListPrintCtrl;

// The order of the rows matters beyond creation: the getters in the header pick boxes by fixed
// index, such as boxes_[4] for the comment option.
struct CheckboxRow {
  const char* title;
  Print::Option option;
  // A multiple of 22, the height layoutSubviews gives each box, so 132 is six rows down.
  double y;
};
// In the order of creation; the slot at y 66 stays empty.
constexpr CheckboxRow kCheckboxRows[] = {
    {"_PRINT_OPTION_SHOW_TRANSACTION_TYPE", Print::ShowTagsForEntry, 132},
    {"_PRINT_OPTION_ONE_COLUMN_AMOUNT", Print::UseOneColumnForIncomeOutput, 0},
    {"_PRINT_OPTION_USE_COLOR_FOR_AMOUNTS", Print::UseNegativePositiveColorForAmount, 22},
    {"_PRINT_OPTION_COMPACT_TRANSACTIONS_TITELS", Print::ShowTransactionTitleInFullWidth, 44},
    {"_PRINT_OPTION_SHOW_COMMENT", Print::ShowCommentForEntry, 154},
    {"_PRINT_OPTION_SHOW_ACCOUNT_DESC", Print::ShowAccDescription, 110},
    {"_PRINT_OPTION_SHOW_FILTER_DESC", Print::ShowFilter, 88},
    {"_PRINT_OPTION_SHOW_DAYBALANCES_DESC", Print::ShowDayBalances, 176},
};

}  // namespace

KvOsxTransactionListPrintView::KvOsxTransactionListPrintView(const QRectF& frame,
                                                             KvTransactionListPrintCtrl* printCtrl)
    : KvView(frame), printCtrl_(printCtrl) {
  createCheckboxes();
  layoutSubviews();
}

KvOsxTransactionListPrintView::~KvOsxTransactionListPrintView() = default;

void KvOsxTransactionListPrintView::createCheckboxes() {
  for (int i = 0; i < int(std::size(kCheckboxRows)); ++i) {
    auto* box = new KvCheckbox(QRectF(), this);
    box->setTitle(kvp::tr(kCheckboxRows[i].title));
    // Without a print controller every box starts off.
    box->setIsON(printCtrl_ && printCtrl_->option(kCheckboxRows[i].option));
    box->setTargetAction(
        this, [this, i](KvCheckbox& sender) { checkboxDidChange(i, sender.checkboxState() == 1); });
    boxes_ << box;
  }
}

void KvOsxTransactionListPrintView::layoutSubviews() {
  for (int i = 0; i < boxes_.size(); ++i)
    boxes_[i]->setFrame(QRectF(0, kCheckboxRows[i].y, width(), 22));
}

void KvOsxTransactionListPrintView::checkboxDidChange(int index, bool on) {
  // Set before the preview is told, so that an update can already read the new value.
  if (printCtrl_) printCtrl_->setOption(kCheckboxRows[index].option, on);
  if (accessorizingCtrl_) accessorizingCtrl_->needsPreviewUpdate();
}
