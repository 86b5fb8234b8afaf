/*
 * Turns one coded transaction or split into a column of labelled rows inside a scroll view. The
 * constructor builds the rows once; setEntryObject then reads the values by type number through a
 * property table, writes them, decides which rows show, picks the row to outline and lays the cell
 * out. The height calculation and the layout both walk rowsInOrder, so that list sets the vertical
 * order and the two must agree on sizes and gaps. An object that is not a dictionary leaves the
 * cell without rows.
 */
#include "KvDatabaseMergeQuestionEntryCell.h"

#include <array>

#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvCheckbox.h"
#include "KvDatabaseMergeQuestionCategoryCell.h"
#include "KvDescriptionTitleView.h"
#include "KvEntryPaneTexts.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "KvTransactionListCtrl.h"
#include "Localization.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace R = KvMergeObjectReader;

namespace {

// Selects the reader that propertyObjectForEntryObject uses, and with it the type held by the
// returned variant.
enum Kind { Number, Date, Boolean, Amount, Text, Relation };

// One line of the property table. The position in the table is the type number, so setEntryObject
// and the type 11 test in the reader depend on the order; inserting a line in the middle would
// shift the numbers after it. With transactionOnly set, the value is read only from a KvCDEntry
// object.
struct EntryProperty {
  const char* key;
  Kind kind;
  bool transactionOnly;
};

// By property type.
constexpr std::array<EntryProperty, 14> kProperties = {{
    {"flag", Number, true},
    {"date", Date, false},
    {"is_active", Boolean, true},
    {"amount", Amount, false},
    {"title", Text, false},
    {"transfer_partner_description", Text, false},
    {"category", Relation, false},
    {"reconcile_state", Number, false},
    {"comment", Text, false},
    {"tags", Text, false},
    {"check_number", Text, false},
    {"media_objects", Relation, false},
    {"recurring_rule", Relation, true},
    {"account", Relation, false},
}};

// Indexed by flag value minus one: flag 1 takes the first colour, flag 9 the last. The range test
// in setEntryObject must match the nine places here.
const KvColor kFlagColors[9] = {
    KvColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1),
    KvColor::colorWithRedGreenBlueAlpha(0, 0.5, 0, 1),
    KvColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1),
    KvColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1),
    KvColor::colorWithRedGreenBlueAlpha(1, 0.84, 0, 1),
    KvColor::colorWithRedGreenBlueAlpha(0.5, 0, 0.5, 1),
    KvColor::colorWithRedGreenBlueAlpha(0, 1, 1, 1),
    KvColor::colorWithRedGreenBlueAlpha(1, 0, 1, 1),
    KvColor::colorWithRedGreenBlueAlpha(0.5, 0.5, 0.5, 1),
};

// Passes no currency to the manager, so the entry's account or its currency plays no part in the
// text.
QString amountText(const kvp::Decimal& amount) {
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(amount, nullptr);
}

// Gives a null string when there is no standard formatter, which removes the date row just as a
// missing date does.
QString dateText(const QDateTime& date) {
  const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
  return formatter ? formatter->stringFromDate(date) : QString();
}

}  // namespace

KvDatabaseMergeQuestionEntryCell::KvDatabaseMergeQuestionEntryCell(const QRectF& frame,
                                                                   int presentationStyle,
                                                                   QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  dateView_ = makeTitleRow("_DATE", 2, 1);
  flagLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  flagLabel_->setText(kvp::tr("_FLAG_COLOR_FLAG_MENU_TITLE"));
  adoptRow(flagLabel_);
  flagImageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  activeLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  activeLabel_->setText(kvp::tr("_ACTIVE"));
  adoptRow(activeLabel_);
  activeCheckbox_ = makeRow<KvCheckbox>(QRectF(0, 0, 14, 14));
  // The checkbox only displays the state; the user cannot toggle it here.
  activeCheckbox_->setEnabled(false);
  activeCheckbox_->setTitle(QString());
  amountView_ = makeTitleRow("_ENTRY_AMOUNT", 2, 1);
  titleView_ = makeTitleRow("_ENTRY_TITLE", 2, 1);
  accountView_ = makeTitleRow("_ACCOUNT", 2, 1);
  payeeView_ = makeTitleRow("_BENEFICIARY_OR_ACCOUNT_OF", 2, 1);
  categoryTitleLabel_ = labelWithLeftAlignmentAndMediumSize(this);
  categoryTitleLabel_->setText(kvp::tr("_CATEGORY"));
  adoptRow(categoryTitleLabel_);
  categoryCell_ = makeRow<KvDatabaseMergeQuestionCategoryCell>(QRectF(0, 0, 10, 10), 1);
  // Mouse events pass through the embedded cell to what lies beneath it, so it does not take
  // clicks meant for this cell. The plain labels, the flag picture and the checkbox get the same
  // attribute below.
  categoryCell_->setAttribute(Qt::WA_TransparentForMouseEvents);
  reconcileView_ = makeTitleRow("_RECONCILE", 2, 1);
  commentView_ = makeTitleRow("_COMMENT", 2, 1);
  tagsView_ = makeTitleRow("_TAGS", 2, 1);
  checkNumberView_ = makeTitleRow("_CHECK_NUMBER", 2, 1);
  mediaView_ = makeTitleRow("_MEDIA_TITLE", 2, 1);
  recurringView_ = makeTitleRow("_LOCAL_REC_ENTRIES_REPEAT", 2, 1);
  // The casts give the braced list one element type; with the mixed pointer types the loop could
  // not deduce it.
  for (QWidget* row : {static_cast<QWidget*>(flagLabel_), static_cast<QWidget*>(flagImageView_),
                       static_cast<QWidget*>(activeLabel_), static_cast<QWidget*>(activeCheckbox_),
                       static_cast<QWidget*>(categoryTitleLabel_)})
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Looks the type up in kProperties and reads its key with the reader for its kind. A null variant
// stands for an unknown type, an object that is not a dictionary, a transaction property asked of
// another class, or a value the reader does not return. Callers therefore test isValid to tell a
// missing value from a stored 0 or false.
QVariant KvDatabaseMergeQuestionEntryCell::propertyObjectForEntryObject(const QVariant& entry,
                                                                        int type) {
  // The range test must come first, because the type is used as an unchecked array index two lines
  // down.
  if (type < 0 || type >= int(kProperties.size()) || !R::dictionary(entry)) return {};
  const EntryProperty& property = kProperties[size_t(type)];
  if (property.transactionOnly && R::objectClass(entry) != QLatin1String("KvCDEntry")) return {};
  const QString key = QLatin1String(property.key);
  switch (property.kind) {
    case Number:
      if (const auto n = R::integer(entry, key)) return *n;
      return {};
    case Date:
      if (const auto d = R::date(entry, key)) return *d;
      return {};
    case Boolean:
      if (const auto b = R::boolean(entry, key)) return *b;
      return {};
    case Amount:
      if (const auto a = R::decimal(entry, key)) return QVariant::fromValue(*a);
      return {};
    case Text:
      if (const auto t = R::text(entry, key)) return *t;
      return {};
    case Relation:
      // Type 11, media_objects, is the one relation read as a list; the others give a single
      // dictionary. An empty list comes back as a valid variant and a missing one as null, but
      // toList makes both empty for setEntryObject.
      if (type == 11) {
        if (const auto list = R::relations(entry, key)) {
          QVariantList members;
          for (const QVariantMap& member : *list) members << member;
          return members;
        }
        return {};
      }
      if (const auto dict = R::relation(entry, key)) return *dict;
      return {};
  }
  return {};
}

// Modes 1 to 4 have fixed texts and ignore the factor, while 101 to 104 insert it. Mode 102 with
// factor 2, for example, fills "2" into the weeks text. Any other mode gives the unknown text, so
// a rule with a mode still gets a row.
QString KvDatabaseMergeQuestionEntryCell::recurringStringFromRecurringRuleObject(
    const QVariant& rule) {
  const auto mode = R::integer(rule, QStringLiteral("repeat_modus"));
  if (!mode) return QString();
  // A missing factor counts as 0 and a negative one is raised to 0 before the cast below; without
  // that, -3 would turn into a huge unsigned number.
  const qint64 factor =
      std::max<qint64>(0, R::integer(rule, QStringLiteral("repeat_factor")).value_or(0));
  const QString factorText = QString::number(quint64(factor));
  switch (*mode) {
    case 1:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_DAILY");
    case 2:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_WEEKLY");
    case 3:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_MONTHLY");
    case 4:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_YEARLY");
    case 101:
      return KvEntryPaneTexts::format(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_DAYS"),
                                      {factorText});
    case 102:
      return KvEntryPaneTexts::format(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_WEEKS"),
                                      {factorText});
    case 103:
      return KvEntryPaneTexts::format(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_MONTHS"),
                                      {factorText});
    case 104:
      return KvEntryPaneTexts::format(kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_YEARS"),
                                      {factorText});
    default:
      return kvp::tr("_LOCAL_REC_ENTRIES_REPEAT_UNKNOWN");
  }
}

// Fills the cell from scratch on each call. The steps are ordered: values are read first, then
// each row is written and shown or removed, and only then can the outline be chosen and the layout
// run, since both depend on which rows remain. The context flag is handed to the base class and
// does not change the choice of rows here.
void KvDatabaseMergeQuestionEntryCell::setEntryObject(const QVariant& entry,
                                                      const QString& property,
                                                      const std::optional<QVariantMap>& userInfo,
                                                      bool asContextCell) {
  setRepresentingObject(entry);
  setIsContextCell(asContextCell);
  // Without a dictionary there is nothing to read, so the values are cleared and the rows removed.
  // The layout that follows then finds no shown row to outline, even if an earlier fill had chosen
  // one.
  if (!R::dictionary(entry)) {
    cleanUpForReuse();
    for (QWidget* row : rowsInOrder()) removeRow(row);
    layoutSubviews();
    return;
  }
  const QVariant flag = propertyObjectForEntryObject(entry, 0);
  const QVariant date = propertyObjectForEntryObject(entry, 1);
  const QVariant active = propertyObjectForEntryObject(entry, 2);
  const QVariant amount = propertyObjectForEntryObject(entry, 3);
  QString title = propertyObjectForEntryObject(entry, 4).toString();
  // The placeholder means the title row has text for every entry, unlike the payee, comment or
  // tags rows, which go when empty.
  if (title.isEmpty()) title = kvp::tr("_NO_TITLE");
  const QString payee = propertyObjectForEntryObject(entry, 5).toString();
  const QVariant category = propertyObjectForEntryObject(entry, 6);
  const QVariant reconcile = propertyObjectForEntryObject(entry, 7);
  const QString comment = propertyObjectForEntryObject(entry, 8).toString();
  const QString tags = propertyObjectForEntryObject(entry, 9).toString();
  const QString checkNumber = propertyObjectForEntryObject(entry, 10).toString();
  const QVariantList media = propertyObjectForEntryObject(entry, 11).toList();
  const QString repetition =
      recurringStringFromRecurringRuleObject(propertyObjectForEntryObject(entry, 12));
  const QVariant account = propertyObjectForEntryObject(entry, 13);

  // Only these three properties have an outline. The question names the tags property "tag", while
  // the entry stores its value under "tags".
  QWidget* target = nullptr;
  if (property == QLatin1String("date"))
    target = dateView_;
  else if (property == QLatin1String("comment"))
    target = commentView_;
  else if (property == QLatin1String("tag"))
    target = tagsView_;

  // Flag, active state and repetition exist on transactions only. For another class their rows are
  // removed explicitly, because a reused cell may still show them from a transaction.
  if (R::objectClass(entry) == QLatin1String("KvCDEntry")) {
    const bool hasFlag = flag.isValid();
    setRowShown(flagLabel_, hasFlag);
    setRowShown(flagImageView_, hasFlag);
    if (hasFlag) {
      const qint64 value = flag.toLongLong();
      // Values 1 to 9 get the filled symbol in their own colour; others, such as 0 or 12, get the
      // black outline symbol. The test also keeps the index value - 1 within 0 to 8.
      const bool coloured = value >= 1 && value <= 9;
      std::shared_ptr<SVGData> svg = KvDatabaseMergeQuestionCell::svgNamed(
          coloured ? QStringLiteral("flag_single.svg") : QStringLiteral("flag_single_outline.svg"));
      if (svg) {
        // The colours are set on a copy, so the object that svgNamed returned is not recoloured.
        svg = svg->copyWithZone();
        svg->setMainColor(coloured ? kFlagColors[value - 1].cgColor()
                                   : KvColor::blackColor().cgColor());
        if (coloured) svg->setBorderColor(KvColor::clearColor().cgColor());
      }
      flagImageView_->setSvgData(svg);
    }
    showRow(activeLabel_);
    showRow(activeCheckbox_);
    // The active row shows for each transaction; a missing state appears as an unchecked box.
    activeCheckbox_->setIsON(active.isValid() && active.toBool());
    setTitleRow(recurringView_, repetition);
  } else {
    for (QWidget* row :
         {static_cast<QWidget*>(flagLabel_), static_cast<QWidget*>(flagImageView_),
          static_cast<QWidget*>(activeLabel_), static_cast<QWidget*>(activeCheckbox_),
          static_cast<QWidget*>(recurringView_)})
      removeRow(row);
  }
  // A missing value removes its row: a reused cell never shows an earlier object's value.
  setTitleRow(dateView_, date.isValid() ? dateText(date.toDateTime()) : QString());
  setTitleRow(titleView_, title);
  setTitleRow(amountView_, amount.isValid() ? amountText(amount.value<kvp::Decimal>()) : QString());
  setTitleRow(payeeView_, payee);
  // The category rows stay even without a category, in which case the embedded cell is given a
  // null object. It is cleaned first so that nothing of the previous category remains.
  showRow(categoryTitleLabel_);
  showRow(categoryCell_);
  categoryCell_->cleanUpForReuse();
  categoryCell_->setCategoryObject(category, QString(), std::nullopt);
  // The state shows if the user setting for reconciling is on or if userInfo has a reconcile_state
  // key; the key's value is not looked at. A state other than 0, 1 or 2 leaves the text empty, and
  // the row goes.
  const bool reconcilingShown = kvp::UserDefaults::standardUserDefaults().boolForKey(
                                    KvTransactionListCtrl::reconcilingAvailabilityKey()) ||
                                (userInfo && userInfo->contains(QStringLiteral("reconcile_state")));
  QString reconcileText;
  if (reconcile.isValid() && reconcilingShown) {
    switch (reconcile.toLongLong()) {
      case 0:
        reconcileText = kvp::tr("_RECONCILE_STATE_UNRESOLVED");
        break;
      case 1:
        reconcileText = kvp::tr("_RECONCILE_STATE_PENDING");
        break;
      case 2:
        reconcileText = kvp::tr("_RECONCILE_STATE_RESOLVED");
        break;
      default:
        break;
    }
  }
  setTitleRow(reconcileView_, reconcileText);
  setTitleRow(commentView_, comment);
  setTitleRow(tagsView_, tags);
  setTitleRow(checkNumberView_, checkNumber);
  // No attachment leaves the text empty and removes the row, one gives a fixed text, and from two
  // on the number is inserted.
  QString mediaText;
  if (media.size() == 1)
    mediaText = kvp::tr("_MEDIA_ONE_OBJECT_ASSIGNED_TITLE");
  else if (media.size() > 1)
    mediaText = KvEntryPaneTexts::format(kvp::tr("_MEDIA_MULTIPLE_NUMBER_OF_OBJECTS_ASSIGNED"),
                                         {QString::number(media.size())});
  setTitleRow(mediaView_, mediaText);
  QString accountText;
  // An account without a title still gets its row, with a placeholder; only a missing account
  // removes it.
  if (account.isValid()) {
    accountText = R::text(account, QStringLiteral("title")).value_or(QString());
    if (accountText.isEmpty()) accountText = kvp::tr("_ACCOUNT_WITHOUT_TITLE");
  }
  setTitleRow(accountView_, accountText);
  // Tested after the rows are filled: a question about the comment gets no outline if this entry
  // has no comment.
  setObjectForBackgroundLayer(isRowShown(target) ? target : nullptr);
  layoutSubviews();
}

void KvDatabaseMergeQuestionEntryCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  // Every value goes; which rows show is decided again by the next fill, which removes each row
  // left without a value.
  for (KvDescriptionTitleView* row :
       {accountView_, dateView_, titleView_, amountView_, payeeView_, reconcileView_, commentView_,
        tagsView_, checkNumberView_, mediaView_, recurringView_})
    row->setTitle(QString());
  flagImageView_->setSvgData(nullptr);
  activeCheckbox_->setIsON(false);
  categoryCell_->cleanUpForReuse();
}

// Top to bottom order of the rows. A new row must be listed here, or it gets neither height nor
// position and is not removed when the cell is given no entry.
QList<QWidget*> KvDatabaseMergeQuestionEntryCell::rowsInOrder() const {
  return {accountView_,    dateView_,      titleView_,     amountView_, activeLabel_,
          activeCheckbox_, flagLabel_,     flagImageView_, payeeView_,  categoryTitleLabel_,
          categoryCell_,   reconcileView_, commentView_,   tagsView_,   checkNumberView_,
          mediaView_,      recurringView_};
}

// Heights must match those in layoutSubviews. The category cell is measured 60 narrower because it
// is placed 60 further to the right, and a narrower width can mean more lines.
double KvDatabaseMergeQuestionEntryCell::rowHeightInCell(QWidget* row, double w) const {
  if (row == activeCheckbox_) return 14;
  if (row == flagImageView_) return 16;
  if (row == categoryCell_) return rowHeight(row, w - 60);
  return rowHeight(row, w);
}

// Margins of 20 on each side leave x - 40 for the rows. The sum starts at the top margin of 20 and
// adds 5 after each shown row, so a checkbox alone would give 20 + 14 + 5 = 39.
std::optional<double> KvDatabaseMergeQuestionEntryCell::neededHeightForWidth(double x) const {
  const double w = x - 40;
  double h = 20;
  for (QWidget* row : rowsInOrder())
    if (isRowShown(row)) h += rowHeightInCell(row, w) + 5;
  return h;
}

// Places the shown rows downwards from y = 20. Checkbox and flag are right-aligned on lines of
// their own: at a width of 300, w is 260 and the checkbox starts at 20 + 260 - 14 = 266, ending at
// the right margin, 280. The category cell runs from 80 to 280.
void KvDatabaseMergeQuestionEntryCell::layoutSubviews() {
  const double W = bounds().width();
  const double w = W - 40;
  scrollView()->setFrame(bounds());
  double y = 20;
  for (QWidget* row : rowsInOrder()) {
    if (!isRowShown(row)) continue;
    if (row == activeCheckbox_) {
      activeCheckbox_->setFrame(QRectF(20 + w - 14, y, 14, 14));
      y += 14 + 5;
    } else if (row == flagImageView_) {
      flagImageView_->setFrame(QRectF(20 + w - 16, y, 16, 16));
      y += 21;
    } else if (row == categoryCell_) {
      y += placeRow(row, 80, y, w - 60) + 5;
    } else {
      y += placeRow(row, 20, y, w) + 5;
    }
  }
  scrollView()->setScrollableContentSize(QSizeF(w, y));
  // Checked again at each layout, because a row may have been removed since it was chosen for the
  // outline.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
