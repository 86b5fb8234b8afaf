/*
 * Shows a recurring rule, or another dictionary object with similar keys, as a scrollable column
 * of rows. setRecurringRuleObject first empties the cell, then fills the rows from the object,
 * lets updateControlsForTransferRelation choose how the other party is shown, and finishes with a
 * layout. Which rows are shown is the state shared by all steps: walk and neededHeightForWidth
 * skip hidden rows, so both depend on the filling having been done. The other party is drawn by
 * nested account and contact cells or a relationship view, which are kept and refilled for each
 * object.
 */
#include "KvDatabaseMergeQuestionRecurringRuleCell.h"

#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvDatabaseMergeQuestionAccountCell.h"
#include "KvDatabaseMergeQuestionContactCell.h"
#include "KvDatabaseMergeQuestionEntryCell.h"
#include "KvDescriptionTitleView.h"
#include "KvLabel.h"
#include "KvMergeContactAccountRelationshipView.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionRecurringRuleCell::KvDatabaseMergeQuestionRecurringRuleCell(
    const QRectF& frame, int presentationStyle, QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  amountView_ = makeTitleRow("_AMOUNT", 1, 0);
  commentView_ = makeTitleRow("_COMMENT", 1, 0);
  // The two labels come from helper functions instead of makeRow, so they are passed to adoptRow
  // before showRow and removeRow handle them like the other rows.
  titleLabel_ = labelWithCenterAlignmentAndBigSize(this);
  adoptRow(titleLabel_);
  tagsView_ = makeTitleRow("_TAGS", 1, 0);
  repeatView_ = makeTitleRow("_LOCAL_REC_ENTRIES_REPEAT", 1, 0);
  endView_ = makeTitleRow("_LOCAL_REC_ENTRIES_REPEAT_END_LABEL", 1, 0);
  categoryView_ = makeTitleRow("_CATEGORY", 1, 0);
  partnerHeading_ = labelWithCenterAlignmentAndMediumSize(this);
  adoptRow(partnerHeading_);
  accountCell_ = makeRow<KvDatabaseMergeQuestionAccountCell>(QRectF(0, 0, 10, 10), 1);
  contactCell_ = makeRow<KvDatabaseMergeQuestionContactCell>(QRectF(0, 0, 10, 10), 1);
  relationshipView_ = makeRow<KvMergeContactAccountRelationshipView>(QRectF(0, 0, 10, 10));
  relationshipView_->setIsSubCell(true);
  transferTextLabel_ = makeRow<KvLabel>(QRectF(0, 0, 10, 10));
  transferTextLabel_->setLineBreakMode(0);
  // The nested cells are question cells themselves. Making them transparent to the mouse lets a
  // click pass to what lies beneath, so they never receive it as cells of their own. The casts
  // give the braced list a single element type.
  for (QWidget* view : {static_cast<QWidget*>(accountCell_), static_cast<QWidget*>(contactCell_)})
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Builds the end text from the mode: 0 gives a fixed text, 1 a count, 2 and 4 a date. A missing or
// unlisted mode, or a date mode without a date or formatter, gives a null string.
QString KvDatabaseMergeQuestionRecurringRuleCell::descriptionStringForRecurringRuleEnd(
    const std::optional<qint64>& endModus, const std::optional<qint64>& endNumber,
    const std::optional<QDateTime>& endDate) {
  if (!endModus) return QString();
  switch (*endModus) {
    case 0:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_END_NEVER");
    // A missing or negative count is shown as 0: an end_number of 5 prints 5, while -3 or no value
    // prints 0.
    case 1:
      return QStringLiteral("%1 %2 %3")
          .arg(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_AFTER"))
          .arg(std::max<qint64>(0, endNumber.value_or(0)))
          .arg(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_TIMES"));
    case 2:
    case 4:
      if (!endDate) return QString();
      if (const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter())
        return formatter->stringFromDate(*endDate);
      return QString();
    default:
      return QString();
  }
}

void KvDatabaseMergeQuestionRecurringRuleCell::setRecurringRuleObject(
    const QVariant& rule, const QString&, const std::optional<QVariantMap>&, bool asContextCell) {
  // Several rows below are filled only under a condition, so without this reset a rule lacking an
  // amount would still show the amount of the previous one. It also means that a value that is not
  // a dictionary leaves an empty cell.
  cleanUpForReuse();
  setRepresentingObject(rule);
  setIsContextCell(asContextCell);
  if (!R::dictionary(rule)) {
    layoutSubviews();
    return;
  }
  // The repeat and end rows are filled for this class only; for other dictionaries they stay empty
  // from the reset, while the remaining rows are still read.
  const bool isRule = R::objectClass(rule) == QLatin1String("KvCDRecurringRule");
  if (isRule) {
    setTitleRow(repeatView_,
                KvDatabaseMergeQuestionEntryCell::recurringStringFromRecurringRuleObject(rule));
    setTitleRow(endView_,
                descriptionStringForRecurringRuleEnd(R::integer(rule, QStringLiteral("end_modus")),
                                                     R::integer(rule, QStringLiteral("end_number")),
                                                     R::date(rule, QStringLiteral("end_date"))));
  }
  if (const auto amount = R::decimal(rule, QStringLiteral("amount")))
    setTitleRow(
        amountView_,
        KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(*amount, nullptr));
  setTitleRow(tagsView_, R::text(rule, QStringLiteral("tags")).value_or(QString()));
  setTitleRow(commentView_, R::text(rule, QStringLiteral("comment")).value_or(QString()));
  QString title = R::text(rule, QStringLiteral("title")).value_or(QString());
  // Title and category get a placeholder when empty, unlike tags and comment, which are simply
  // left empty. The category placeholder covers both a missing relation and a category without a
  // name.
  titleLabel_->setText(title.isEmpty() ? kvp::tr("_NO_TITLE") : title);
  showRow(titleLabel_);
  QString category;
  if (const auto dict = R::relation(rule, QStringLiteral("category")))
    category = R::text(QVariant(*dict), QStringLiteral("name")).value_or(QString());
  setTitleRow(categoryView_, category.isEmpty() ? kvp::tr("_CATEGORY_WITHOUT_TITLE") : category);
  updateControlsForTransferRelation(
      R::relation(rule, QStringLiteral("transfer_account")),
      R::relation(rule, QStringLiteral("transfer_contact")),
      R::relation(rule, QStringLiteral("transfer_account_relation")),
      R::text(rule, QStringLiteral("transfer_text")).value_or(QString()));
  layoutSubviews();
}

// Shows the other party by priority: an account wins over everything, then contact and
// relationship, which may appear together, then the plain text. With both an account and a contact
// given, only the account cell appears, under the transfer heading; the other cases use the
// beneficiary heading. All five rows are removed first, so nothing from an earlier choice remains,
// and with no input at all the heading stays hidden too.
void KvDatabaseMergeQuestionRecurringRuleCell::updateControlsForTransferRelation(
    const std::optional<QVariantMap>& account, const std::optional<QVariantMap>& contact,
    const std::optional<QVariantMap>& relationship, const QString& transferText) {
  for (QWidget* view :
       {static_cast<QWidget*>(partnerHeading_), static_cast<QWidget*>(accountCell_),
        static_cast<QWidget*>(contactCell_), static_cast<QWidget*>(relationshipView_),
        static_cast<QWidget*>(transferTextLabel_)})
    removeRow(view);
  bool transfer = false;
  if (account) {
    accountCell_->cleanUpForReuse();
    accountCell_->setAccountObject(*account, QString(), std::nullopt);
    showRow(accountCell_);
    transfer = true;
  } else if (contact || relationship) {
    if (contact) {
      contactCell_->cleanUpForReuse();
      contactCell_->setContact(*contact, QString(), std::nullopt);
      showRow(contactCell_);
    }
    if (relationship) {
      relationshipView_->setAccountRelationship(*relationship);
      showRow(relationshipView_);
    }
  } else if (!transferText.isEmpty()) {
    transferTextLabel_->setText(transferText);
    showRow(transferTextLabel_);
  } else {
    return;
  }
  partnerHeading_->setText(transfer ? kvp::tr("_TRANSFER_TRANSACTION")
                                    : kvp::tr("_BENEFICIARY_OR_ACCOUNT_OF"));
  showRow(partnerHeading_);
}

void KvDatabaseMergeQuestionRecurringRuleCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  titleLabel_->setText(QString());
  removeRow(titleLabel_);
  for (KvDescriptionTitleView* row :
       {amountView_, repeatView_, endView_, categoryView_, tagsView_, commentView_})
    setTitleRow(row, QString());
  // Empty arguments only take the rows off display. The text and the relationship are therefore
  // cleared separately below, while the account and contact cells are cleaned just before their
  // next filling.
  updateControlsForTransferRelation(std::nullopt, std::nullopt, std::nullopt, QString());
  transferTextLabel_->setText(QString());
  relationshipView_->setAccountRelationship(std::nullopt);
}

// Runs down the rows in display order and returns the y below the last one; place decides whether
// rows are positioned or only measured. Hidden rows add neither height nor gap. With a title of
// 24, an amount and a category of 18 each and nothing else, y goes 20, 49, 72, 95, and the fixed
// gap makes it 105.
double KvDatabaseMergeQuestionRecurringRuleCell::walk(bool place) {
  const double w = bounds().width() - 40;
  double y = 20;
  auto put = [&](QWidget* row, double x, double width) {
    if (!isRowShown(row)) return;
    const double h = place ? placeRow(row, x, y, width) : rowHeight(row, width);
    y += h + 5;
  };
  put(titleLabel_, 20, w);
  for (QWidget* row : {static_cast<QWidget*>(amountView_), static_cast<QWidget*>(repeatView_),
                       static_cast<QWidget*>(endView_), static_cast<QWidget*>(categoryView_)})
    put(row, 20, w);
  y += 10;
  put(partnerHeading_, 20, w);
  // Partner rows are inset by a further 20 on both sides: at a cell width of 300, normal rows span
  // 20 to 280 and these span 40 to 260.
  for (QWidget* row :
       {static_cast<QWidget*>(accountCell_), static_cast<QWidget*>(contactCell_),
        static_cast<QWidget*>(relationshipView_), static_cast<QWidget*>(transferTextLabel_)})
    put(row, 40, w - 40);
  if (isRowShown(partnerHeading_)) y += 10;
  put(tagsView_, 20, w);
  put(commentView_, 20, w);
  return y;
}

// Repeats the sums of walk for a width that is passed in, because walk takes its width from the
// current bounds. A change to row order, insets or gaps in one must be made in the other, or the
// reported height will no longer match the layout.
std::optional<double> KvDatabaseMergeQuestionRecurringRuleCell::neededHeightForWidth(
    double x) const {
  {
    double y = 20;
    const double w = x - 40;
    auto add = [&](QWidget* row, double width) {
      if (isRowShown(row)) y += rowHeight(row, width) + 5;
    };
    add(titleLabel_, w);
    for (QWidget* row : {static_cast<QWidget*>(amountView_), static_cast<QWidget*>(repeatView_),
                         static_cast<QWidget*>(endView_), static_cast<QWidget*>(categoryView_)})
      add(row, w);
    y += 10;
    add(partnerHeading_, w);
    for (QWidget* row :
         {static_cast<QWidget*>(accountCell_), static_cast<QWidget*>(contactCell_),
          static_cast<QWidget*>(relationshipView_), static_cast<QWidget*>(transferTextLabel_)})
      add(row, w - 40);
    if (isRowShown(partnerHeading_)) y += 10;
    add(tagsView_, w);
    add(commentView_, w);
    return y;
  }
}

void KvDatabaseMergeQuestionRecurringRuleCell::layoutSubviews() {
  scrollView()->setFrame(bounds());
  // The returned y becomes the content height, so a rule taller than the cell can be scrolled.
  const double y = walk(true);
  scrollView()->setScrollableContentSize(QSizeF(bounds().width(), y));
  // The differing property is ignored when the object is set, so there is no row to outline here.
  showHighlightLayerForObject(nullptr);
}
