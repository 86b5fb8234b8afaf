/*
 * Shows a transaction's recurring rule as pop-ups and fields, and turns the user's choices into
 * calls on the transactions manager. A menu pick, a number or a date reaches a change method,
 * which looks up manager and rule afresh, asks the manager for the change and normally ends in
 * finishChange. That rereads the rule through updateGui, which decides which rows are visible;
 * layoutContentView then stacks those rows and hands the resulting height to the content view and
 * the popover. No copy of the rule is kept here, so the controls show what is stored.
 */
#include "KvLocalRecurringTransactionGuiCtrl.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetricsF>

#include <cmath>

#include "FontTable.h"
#include "KvCAccountsManager.h"
#include "KvCDEntry.h"
#include "KvCDRecurringRule.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvDateTextView.h"
#include "KvDetailPaneContainerView.h"
#include "KvHelper.h"
#include "KvEntryPaneTexts.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvTextField.h"

namespace {

// The dialog metrics of the popover (points).
constexpr double kRecBorder = 20, kRecLabelDistance = 4, kRecSectionDistance = 16,
                 kRecLabelHeight = 16, kRecTextFieldHeight = 22, kRecPopUpHeight = 22;

}  // namespace

KvLocalRecurringTransactionGuiCtrl::KvLocalRecurringTransactionGuiCtrl(KvCDEntry* entry)
    : entry_(entry) {
  contentView_ = new KvDetailPaneContainerView(QRectF(0, 0, 300, 300));
  contentView_->setViewDelegate(this);
  loadGui();
}

KvLocalRecurringTransactionGuiCtrl::~KvLocalRecurringTransactionGuiCtrl() {
  if (contentView_) {
    // Detached first, because the view can outlive this object until the deferred delete runs and
    // must not call back into it.
    contentView_->setViewDelegate(nullptr);
    // Inside a popover the popover's frame owns the view; alone it is ours.
    if (!contentView_->parentWidget())
      delete contentView_.data();
    else
      contentView_->deleteLater();
  }
}

KvDetailPaneContainerView* KvLocalRecurringTransactionGuiCtrl::contentView() const {
  return contentView_;
}

// Walks from the entry through its database and accounts manager afresh on each call. The result
// is null for an entry that is missing, deleted or without a context, or when a link fails its
// cast, so callers test it before use.
KvCTransactionsManager* KvLocalRecurringTransactionGuiCtrl::transactionManager() const {
  if (!entry_ || !entry_->managedObjectContext() || entry_->isDeleted()) return nullptr;
  auto* database = dynamic_cast<KvCOpenDatabaseManager*>(entry_->openDatabaseManager());
  auto* accounts =
      database ? dynamic_cast<KvCAccountsManager*>(database->accountsManager()) : nullptr;
  return accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())
                  : nullptr;
}

// Applies the same entry test as transactionManager before reading the rule. Null thus means
// either no usable entry or a transaction that has no rule.
KvCDRecurringRule* KvLocalRecurringTransactionGuiCtrl::rule() const {
  if (!entry_ || !entry_->managedObjectContext() || entry_->isDeleted()) return nullptr;
  return entry_->recurring_rule();
}

void KvLocalRecurringTransactionGuiCtrl::setPopover(KvPopover* popover) {
  popover_ = popover;
  layoutContentView();
}

// Makes the controls with provisional frames; layoutContentView gives them their real places.
// updateGui uses the rows without null tests, so it may run only after the last control and both
// menus exist.
void KvLocalRecurringTransactionGuiCtrl::loadGui() {
  const QFont labelFont = kvp::FontTable::systemFont(13);
  const QFont fieldFont = kvp::FontTable::systemFont(13);
  auto label = [&](const QString& text) {
    auto* made = new KvLabel(QRectF(0, 0, 100, kRecLabelHeight));
    made->setFont(labelFont);
    made->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
    made->setText(text);
    contentView_->addSubview(made);
    made->show();
    return made;
  };
  // Takes the change method as a member pointer, so the factor field and the times field share one
  // set-up and the same test for a pending save.
  auto number = [&](void (KvLocalRecurringTransactionGuiCtrl::*action)()) {
    auto* field = new KvTextField(QRectF(0, 0, 44, kRecTextFieldHeight));
    field->setControlType(0);
    field->setFont(fieldFont);
    // A change of the rule makes and removes its entries: a save on its own leaves a number
    // still being typed for the end of the edit.
    field->setTargetAction(this, [this, action](KvTextField& sender) {
      if (!sender.isTakingInPendingEdit()) (this->*action)();
    });
    contentView_->addSubview(field);
    field->show();
    return field;
  };
  titleLabel_ = label(KvEntryPaneTexts::core("_LOCAL_RECURRING_TRANSACTION"));
  repeatLabel_ = label(KvEntryPaneTexts::format(
      QStringLiteral("%@:"), {KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT")}));
  repeatModusPopUp_ = new KvPopUpButton(QRectF(0, 0, 100, 26));
  repeatModusPopUp_->setControlType(0);
  contentView_->addSubview(repeatModusPopUp_);
  repeatModusPopUp_->show();
  repeatFactorLabelPrefix_ = label(KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_EVERY"));
  repeatFactorTextField_ = number(&KvLocalRecurringTransactionGuiCtrl::changeRepeatFactor);
  repeatFactorLabelSuffix_ = label(QString());
  endLabel_ = label(KvEntryPaneTexts::format(
      QStringLiteral("%@:"), {KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_END_LABEL")}));
  endPopUp_ = new KvPopUpButton(QRectF(0, 0, 100, kRecPopUpHeight));
  endPopUp_->setControlType(0);
  contentView_->addSubview(endPopUp_);
  endPopUp_->show();
  endDateTextField_ = new KvDateTextView(QRectF(0, 0, 100, 26));
  endDateTextField_->setNoDateAllowed(true);
  endDateTextField_->setFont(labelFont);
  endDateTextField_->setPlaceholder(
      KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_NO_END_DATE_DEFINED"));
  endDateTextField_->setAccessibleDescription(KvEntryPaneTexts::accessibility("_DATE"));
  endDateTextField_->setDelegate(this);
  contentView_->addSubview(endDateTextField_);
  endDateTextField_->show();
  endTimesLabelPrefix_ =
      label(KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_AFTER"));
  endTimesTextField_ = number(&KvLocalRecurringTransactionGuiCtrl::changeEndTimesFactor);
  endTimesLabelSuffix_ =
      label(KvEntryPaneTexts::core("_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES_TIMES"));
  repeatModusPopUp_->setMenu(buildRepeatModeMenu());
  endPopUp_->setMenu(buildEndModeMenu());
  updateGui();
  layoutContentView();
}

// The tags are the codes handed to changeRepeatModusTo and matched with repeat_modus() in
// updateGui: 0 for no rule, 1 to 4 for the plain intervals, 101 to 104 for those with a typed
// factor. A null title makes a separator, and its -1 is not used.
KvMenu* KvLocalRecurringTransactionGuiCtrl::buildRepeatModeMenu() {
  struct Mode {
    qint64 tag;
    const char* title;
    bool format;
  };
  static const Mode modes[] = {{0, "_LOCAL_REC_ENTRIES_REPEAT_NEVER", false},
                               {-1, nullptr, false},
                               {1, "_LOCAL_REC_ENTRIES_REPEAT_DAILY", false},
                               {2, "_LOCAL_REC_ENTRIES_REPEAT_WEEKLY", false},
                               {3, "_LOCAL_REC_ENTRIES_REPEAT_MONTHLY", false},
                               {4, "_LOCAL_REC_ENTRIES_REPEAT_YEARLY", false},
                               {-1, nullptr, false},
                               {101, "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_DAYS", true},
                               {102, "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_WEEKS", true},
                               {103, "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_MONTHS", true},
                               {104, "_LOCAL_REC_ENTRIES_REPEAT_EVERY_X_YEARS", true}};
  auto* menu = new KvMenu();
  for (const Mode& mode : modes) {
    if (!mode.title) {
      menu->addSeparator();
      continue;
    }
    const QString title = mode.format
                              ? KvEntryPaneTexts::coreFormat(mode.title, {QStringLiteral("x")})
                              : KvEntryPaneTexts::core(mode.title);
    const qint64 tag = mode.tag;
    auto* item = new KvMenuItem(
        title, QImage(), QStringLiteral("changeRepeatModusTo:"), this,
        [this, tag](KvMenuItem&) { changeRepeatModusTo(tag); }, menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

// Tags 0, 1 and 2 stand for end modes of the rule. Tag 4 belongs to this menu alone: changeEndMode
// turns it into a date end at the current date, and updateGui turns such a rule back into 4 for
// display.
KvMenu* KvLocalRecurringTransactionGuiCtrl::buildEndModeMenu() {
  struct Mode {
    qint64 tag;
    const char* title;
  };
  static const Mode modes[] = {{0, "_LOCAL_REC_ENTRIES_REPEAT_END_NEVER"},
                               {1, "_LOCAL_REC_ENTRIES_REPEAT_END_AFTER_X_TIMES"},
                               {2, "_LOCAL_REC_ENTRIES_REPEAT_END_DATE"},
                               {-1, nullptr},
                               {4, "_LOCAL_REC_ENTRIES_REPEAT_END_TODAY"}};
  auto* menu = new KvMenu();
  for (const Mode& mode : modes) {
    if (!mode.title) {
      menu->addSeparator();
      continue;
    }
    const qint64 tag = mode.tag;
    auto* item = new KvMenuItem(
        KvEntryPaneTexts::core(mode.title), QImage(), QStringLiteral("changeEndMode:"), this,
        [this, tag](KvMenuItem&) { changeEndMode(tag); }, menu);
    item->setTag(tag);
    menu->addItem(item);
  }
  return menu;
}

// Copies the stored rule into the controls and changes no rule itself, so it can also run after a
// failed change to put the old values back.
void KvLocalRecurringTransactionGuiCtrl::updateGui() {
  if (!contentView_) return;
  KvCDRecurringRule* current = rule();
  const QList<QWidget*> factorRow = {repeatFactorLabelPrefix_, repeatFactorTextField_,
                                     repeatFactorLabelSuffix_};
  const QList<QWidget*> timesRow = {endTimesLabelPrefix_, endTimesTextField_, endTimesLabelSuffix_};
  auto show = [](const QList<QWidget*>& views, bool on) {
    for (QWidget* view : views) view->setVisible(on);
  };
  // Without a rule the repeat pop-up stands at 0 and the factor, end, date and times rows are
  // hidden, which leaves the title and the repeat row.
  if (!entry_ || !current) {
    if (entry_) {
      repeatModusPopUp_->selectItemWithTag(0);
      repeatFactorTextField_->setText(QString());
      show(factorRow, false);
      show(timesRow, false);
      show({endLabel_, endPopUp_, endDateTextField_}, false);
    }
    layoutContentView();
    return;
  }
  repeatModusPopUp_->selectItemWithTag(current->repeat_modus());
  // A date end that falls on the current date is shown as tag 4. Only this local value changes;
  // the rule keeps mode 2, which changeEndDateTo tests for.
  qint64 end = current->end_modus();
  if (end == 2 && current->end_date().isValid() &&
      KvHelper::helper()->sameDateDate2(current->end_date(), KvHelper::actual_Kv_date()))
    end = 4;
  endPopUp_->selectItemWithTag(end);
  // Codes above 100 use a factor, and the code minus 101 picks the unit: 103 gives index 2, the
  // months. An unknown code such as 105 gives an empty suffix instead of reading past the four
  // names.
  if (current->repeat_modus() > 100) {
    // A negative factor becomes 0 first, since converting it straight to unsigned would show a
    // huge number.
    repeatFactorTextField_->setText(
        QString::number(quint64(std::max<qint64>(0, current->repeat_factor()))));
    static const char* const units[] = {
        "_LOCAL_REC_ENTRIES_REPEAT_DAYS", "_LOCAL_REC_ENTRIES_REPEAT_WEEKS",
        "_LOCAL_REC_ENTRIES_REPEAT_MONTHS", "_LOCAL_REC_ENTRIES_REPEAT_YEARS"};
    const qint64 unit = current->repeat_modus() - 101;
    repeatFactorLabelSuffix_->setText(unit >= 0 && unit < 4 ? KvEntryPaneTexts::core(units[unit])
                                                            : QString());
    show(factorRow, true);
  } else {
    show(factorRow, false);
  }
  show({endLabel_, endPopUp_}, true);
  if (end == 2 || end == 4) {
    endDateTextField_->setDate(current->end_date());
    if (!current->end_date().isValid()) endDateTextField_->setText(QString());
    endDateTextField_->show();
    show(timesRow, false);
  } else if (end == 1) {
    endDateTextField_->hide();
    // The raw value tells an unset number from a stored 0: unset leaves the field empty, while 0
    // is shown as 0.
    const QVariant stored = current->valueForKey(QStringLiteral("end_number"));
    endTimesTextField_->setText(
        stored.isValid() ? QString::number(quint64(std::max<qint64>(0, current->end_number())))
                         : QString());
    show(timesRow, true);
  } else {
    endDateTextField_->hide();
    show(timesRow, false);
  }
  layoutContentView();
}

// Runs with or without an error, so an input that was refused or ignored is replaced by what the
// rule holds.
void KvLocalRecurringTransactionGuiCtrl::finishChange(const KvErrorPtr& error) {
  updateGui();
  if (!error) return;
  KvCTransactionsManager* manager = transactionManager();
  KvCAccountsManager* accounts = manager ? manager->accountsManager() : nullptr;
  if (KvCOpenDatabaseManager* database = accounts ? accounts->openDatabaseManager() : nullptr)
    database->presentError(error);
}

// Code 0 removes the rule. Another code changes the existing rule and passes its present factor
// along, or creates a rule if there is none. Without a manager nothing is changed and the controls
// are just refreshed.
void KvLocalRecurringTransactionGuiCtrl::changeRepeatModusTo(qint64 code) {
  KvCTransactionsManager* manager = transactionManager();
  KvErrorPtr error;
  if (manager) {
    if (code == 0) {
      manager->removeRecurringRuleFromTransactionDeleteTransferPartner(entry_, 2);
    } else if (KvCDRecurringRule* current = rule()) {
      manager->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(
          code, current->repeat_factor(), current, 2, &error);
    } else {
      qint64 factor = 1;
      // Starting factors for a new rule: picking code 103 asks for every 3 months, and the user
      // can then edit the 3 in the factor field. The plain codes 1 to 4 stay at 1.
      switch (code) {
        case 101:
          factor = 5;
          break;
        case 102:
          factor = 2;
          break;
        case 103:
          factor = 3;
          break;
        case 104:
          factor = 2;
          break;
        default:
          break;
      }
      manager->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
          entry_, code, factor, &error);
    }
  }
  finishChange(error);
}

// Collects sign and digits by hand, so words after the number do no harm. With a comma as group
// separator, "1,234 times" gives 1234, "abc" gives 0 and "-12000" gives -9999.
qint64 KvLocalRecurringTransactionGuiCtrl::typedNumber(const QString& text) {
  const QLocale locale(KvCNumberFormatter::standardNumberFormatter()->locale());
  const QString trimmed = text.trimmed();
  // The leading sign and digits, with the locale's group separators between digits.
  qsizetype end = 0;
  bool negative = false;
  // Accepts the plain minus as well as the locale's own sign; whatever passes this test and is not
  // a plus counts as negative.
  if (end < trimmed.size() &&
      (trimmed.at(end) == QLatin1Char('-') || trimmed.at(end) == locale.negativeSign().front() ||
       trimmed.at(end) == QLatin1Char('+'))) {
    negative = trimmed.at(end) != QLatin1Char('+');
    ++end;
  }
  QString digits;
  const QString group = locale.groupSeparator();
  for (; end < trimmed.size(); ++end) {
    const QChar c = trimmed.at(end);
    if (c.isDigit()) {
      // Folds decimal digits of other scripts into 0 to 9, so the conversion below sees plain
      // ASCII.
      digits += QChar(u'0' + c.digitValue());
    } else if (!group.isEmpty() && c == group.front() && !digits.isEmpty() &&
               end + 1 < trimmed.size() && trimmed.at(end + 1).isDigit()) {
      continue;
    } else {
      break;
    }
  }
  // Leading zeros go first because the next step judges size by the count of digits: "0000000012"
  // has ten of them but means 12. The lookahead leaves one digit, so "000" becomes "0".
  digits.remove(QRegularExpression(QStringLiteral("^0+(?=\\d)")));
  if (digits.isEmpty()) return 0;
  // More than nine digits is beyond the maximum without converting, so toLongLong never meets a
  // number too long for it. Up to nine digits are converted and then capped.
  const qint64 value =
      digits.size() > 9 ? kMaximumNumber : std::min<qint64>(digits.toLongLong(), kMaximumNumber);
  return negative ? -value : value;
}

// Keeps the repeat code and changes just the factor. The sign is dropped, so -3 counts as 3.
void KvLocalRecurringTransactionGuiCtrl::changeRepeatFactor() {
  KvCTransactionsManager* manager = transactionManager();
  KvCDRecurringRule* current = rule();
  KvErrorPtr error;
  if (manager && current && repeatFactorTextField_) {
    const qint64 n = std::abs(typedNumber(repeatFactorTextField_->text()));
    manager->changeRepeatModusToRepeatFactorForRuleDeleteTransferPartnerError(
        current->repeat_modus(), n, current, 2, &error);
  }
  finishChange(error);
}

// Needs an existing rule. Without one, or with a code not listed, nothing is changed and
// finishChange puts the controls back.
void KvLocalRecurringTransactionGuiCtrl::changeEndMode(qint64 code) {
  KvCTransactionsManager* manager = transactionManager();
  KvCDRecurringRule* current = rule();
  KvErrorPtr error;
  if (manager && current) {
    switch (code) {
      case 0:
        manager->changeEndModeToNeverForRuleError(current, &error);
        break;
      case 1: {
        // Finds a starting count: the stored number, else the count of entries the rule has, else
        // 1. A rule with no number and 12 entries starts at 12; a count of 15000 is held to 9999.
        qint64 n = current->end_number();
        if (n == 0) n = current->countOfEntries();
        if (n == 0) n = 1;
        manager->changeEndModeToXTimesForRuleDeleteTransferPartnerError(std::min(n, kMaximumNumber),
                                                                        current, 2, &error);
        break;
      }
      case 2:
        manager->changeEndModeToDateForRuleDeleteTransferPartnerError(current->end_date(), current,
                                                                      2, &error);
        break;
      case 4:
        manager->changeEndModeToDateForRuleDeleteTransferPartnerError(KvHelper::actual_Kv_date(),
                                                                      current, 2, &error);
        break;
      default:
        break;
    }
  }
  finishChange(error);
}

// Acts only while the rule ends by date. A date equal to the stored one returns with neither a
// manager call nor a refresh. An invalid date, which the field permits, skips that comparison and
// goes to the manager.
void KvLocalRecurringTransactionGuiCtrl::changeEndDateTo(const QDateTime& date) {
  KvCTransactionsManager* manager = transactionManager();
  if (!manager) return;
  KvCDRecurringRule* current = rule();
  KvErrorPtr error;
  if (current && current->end_modus() == 2) {
    if (date.isValid() && current->end_date().isValid() &&
        KvHelper::helper()->sameDateDate2(date, current->end_date()))
      return;
    manager->changeEndModeToDateForRuleDeleteTransferPartnerError(date, current, 2, &error);
  }
  finishChange(error);
}

// Takes just a positive number that differs from the stored one. An empty text, "abc" or "0"
// changes no rule, and in this end mode the refresh writes the stored number back into the field.
void KvLocalRecurringTransactionGuiCtrl::changeEndTimesFactor() {
  KvCTransactionsManager* manager = transactionManager();
  if (!manager || !endTimesTextField_) return;
  KvErrorPtr error;
  const QString text = endTimesTextField_->text();
  KvCDRecurringRule* current = rule();
  if (!text.isEmpty() && current && current->end_modus() == 1) {
    const qint64 n = typedNumber(text);
    if (n > 0 && n != current->end_number())
      manager->changeEndModeToXTimesForRuleDeleteTransferPartnerError(n, current, 2, &error);
  }
  finishChange(error);
}

void KvLocalRecurringTransactionGuiCtrl::dateViewDidChangeDateWithStringValue(KvDateTextView& view,
                                                                              const QDateTime&,
                                                                              const QString&) {
  // The end of the edit hands the date on again: a save on its own changes no rule.
  if (view.dateField() && view.dateField()->isTakingInPendingEdit()) return;
  // Reads the date from the view, not from the arguments, and ignores views other than the end
  // date field.
  if (&view == endDateTextField_) changeEndDateTo(view.date());
}

void KvLocalRecurringTransactionGuiCtrl::viewFrameDidChangeFrame(KvView&, const QRectF&) {
  layoutContentView();
}

// Stacks the rows from top to bottom with y as the running upper edge, using the visibility
// updateGui has set. A 300-wide view has an inner width of 260. With no rule and the pop-up beside
// its caption, the pop-up ends at 73 and the height is 93.
void KvLocalRecurringTransactionGuiCtrl::layoutContentView() {
  // The constructor sets the view delegate before loadGui, so a frame change could arrive before
  // the pop-up exists.
  if (!contentView_ || !repeatModusPopUp_) return;
  const QRectF bounds = contentView_->bounds();
  const double L = bounds.x() + kRecBorder;
  const double IW = bounds.width() - 2 * kRecBorder;
  const double LD = kRecLabelDistance, LH = kRecLabelHeight, TH = kRecTextFieldHeight,
               PH = kRecPopUpHeight;
  // A caption's width on one line, at most the inner width.
  auto needed = [IW](KvLabel* label) {
    // Takes the greater of the one-line text width plus 8 and the label's own need, rounded up so
    // that no fraction is cut off.
    const double line = QFontMetricsF(label->font()).horizontalAdvance(label->text()) + 8;
    return std::min(IW, std::ceil(std::max(line, label->currentNeededSizeForWidth(IW).width())));
  };
  double y = bounds.y() + kRecBorder;
  titleLabel_->setFrame(QRectF(L, y, IW, LH));
  y += LH + kRecSectionDistance;
  const double w = needed(repeatLabel_);
  repeatLabel_->setFrame(QRectF(L, y, w, LH));
  double popX, popW;
  // The pop-up stays beside its caption while at least 150 is left. At an inner width of 260, a
  // caption of 100 leaves a pop-up of 156 after the gap; a caption of 111 sends the pop-up to a
  // line of its own.
  if (IW - w < 150) {
    popX = L;
    popW = IW;
    y += LH + LD;
  } else {
    popX = L + w + LD;
    popW = IW - w - LD;
    // Moves y up by 5, so the 26-high pop-up is centred on the 16-high caption: a caption at 52
    // gets a pop-up from 47 to 73.
    y += std::round((LH - 26) / 2);
  }
  repeatModusPopUp_->setFrame(QRectF(popX, y, popW, 26));
  y += 26;
  // Places caption, field and caption with gaps of 4. The field takes what is left, but at least
  // 44: a row of 156 with captions of 40 and 30 leaves it 78. alignRight ends the row at the inner
  // right edge; otherwise it starts at x0. The captions sit 3 below the field's top to be centred
  // on it.
  auto numberRow = [&](KvLabel* prefix, KvTextField* field, KvLabel* suffix, double x0,
                       double rowWidth, bool alignRight) {
    y += LD;
    const double pw = needed(prefix), sw = needed(suffix);
    const double fw = std::max(44.0, std::floor(rowWidth - pw - sw - 8));
    const double start = alignRight ? L + IW - (pw + fw + sw + 8) : x0;
    const double labelY = TH > LH ? y + std::round((TH - LH) / 2) : y;
    const double fieldY = LH > TH ? y + std::round((LH - TH) / 2) : y;
    prefix->setFrame(QRectF(start, labelY, pw, LH));
    field->setFrame(QRectF(start + pw + 4, fieldY, fw, TH));
    suffix->setFrame(QRectF(start + pw + 4 + fw + 4, labelY, sw, LH));
    y += std::max(LH, TH);
  };
  // isHidden tells whether the label itself was hidden. isVisible would also be false while the
  // parent is not on screen, and a layout made before the popover opens would leave the row out.
  if (!repeatFactorLabelPrefix_->isHidden())
    numberRow(repeatFactorLabelPrefix_, repeatFactorTextField_, repeatFactorLabelSuffix_, L, popW,
              true);
  double endX = popX, endW = popW;
  if (!endLabel_->isHidden()) {
    y += LD;
    const double ew = needed(endLabel_);
    // The narrow case puts the pop-up 20 below the caption's top and in line with the repeat
    // pop-up; the wide case lowers the caption by 3 to centre it on the pop-up.
    if (IW - ew < 150) {
      endLabel_->setFrame(QRectF(L, y, ew, LH));
      endX = popX;
      endW = popW;
      endPopUp_->setFrame(QRectF(endX, y + LH + LD, endW, PH));
      y += LH + LD;
    } else {
      endX = L + ew + LD;
      endW = IW - ew - LD;
      endLabel_->setFrame(QRectF(L, y + std::round((PH - LH) / 2), ew, LH));
      endPopUp_->setFrame(QRectF(endX, y, endW, PH));
    }
    y += std::max(PH, LH);
  }
  // endX and endW carry on the end pop-up's place, so the date field or the times row stands under
  // it.
  if (!endDateTextField_->isHidden()) {
    y += LD;
    endDateTextField_->setFrame(QRectF(endX, y, endW, 26));
    y += 26;
  }
  if (!endTimesLabelPrefix_->isHidden())
    numberRow(endTimesLabelPrefix_, endTimesTextField_, endTimesLabelSuffix_, endX, endW, false);
  // Follows from the width and the texts, not from the view's present height, so another pass at
  // the same width gets the same value. The recursion below ends once the stored height equals it.
  const double height = std::ceil(y + kRecBorder);
  if (contentView_->neededInspectorHeight() != height) {
    // A new content height resizes the scrolled content, which hands its subviews their frames
    // again; place them once more at the settled height.
    contentView_->setNeededInspectorHeight(height);
    layoutContentView();
    return;
  }
  // Reached only with a settled height, so the popover is not sized to an interim value. It is
  // null until setPopover has been called.
  if (popover_) popover_->setContentSizeAnimated(QSizeF(bounds.width(), height), true);
}
