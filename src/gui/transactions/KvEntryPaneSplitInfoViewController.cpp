/*
 * Shows one split of a transaction and steps through its siblings. Control starts at setSplit or
 * updateFromSplit, which reads the transaction's current split list, fills the two labels and
 * hides or shows the step buttons; layoutSubviews follows because the label width depends on which
 * buttons are hidden. The button actions leave split_ as it is: they ask the open database to show
 * another split.
 */
#include "KvEntryPaneSplitInfoViewController.h"

#include <QtGui/QFontMetricsF>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCAccountsManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneTexts.h"
#include "KvTitleLabel.h"
#include "KvTransactionListDrawing.h"

namespace {

// The database that can show `split`, or null for a null split, one without a managed object
// context, or a manager of another type. The actions below then do nothing.
KvCOpenDatabaseManager* splitNavigatorDatabase(const KvCDSplitEntry* split) {
  if (!split || !split->managedObjectContext()) return nullptr;
  return dynamic_cast<KvCOpenDatabaseManager*>(split->openDatabaseManager());
}

}  // namespace

KvInspectorSplitInfoViewController::KvInspectorSplitInfoViewController(const QRectF& frame,
                                                                       QWidget* parent)
    : KvView(frame, parent) {
  const QFont font = kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 16);
  for (KvTitleLabel** label : {&dateLabel_, &splitInfoLabel_}) {
    *label = new KvTitleLabel(bounds(), this);
    (*label)->setAdjustsFontSizeToFitWidth(true);
    (*label)->setDrawShadow(false);
    (*label)->setFont(font);
    (*label)->setTextAlignment(Qt::AlignHCenter);
    (*label)->setTextColor(KvColor::kavaroEntryInspectorLabelColor());
    (*label)->show();
  }
  // The picture's file name also serves as the action name. The member pointer lets one lambda
  // build both step buttons.
  auto stepButton = [this](const char* svg, void (KvInspectorSplitInfoViewController::*action)()) {
    auto* button = new KvButton(QRectF(0, 0, 30, 30), this);
    button->setButtonStyle(5);
    button->setImage(KvTransactionListDrawing::symbolImage(
        QStringLiteral("svg/") + QString::fromLatin1(svg),
        KvColor::kavaroEntryInspectorLabelColor(), QSizeF(20, 20), 2.0));
    button->setSvgMaxSize(QSizeF(20, 20));
    button->setActionForTarget(QString::fromLatin1(svg), this,
                               [this, action](const QVariant&) { (this->*action)(); });
    button->show();
    return button;
  };
  prevButton_ = stepButton("prev.svg", &KvInspectorSplitInfoViewController::prev);
  nextButton_ = stepButton("next.svg", &KvInspectorSplitInfoViewController::next);
  newButton_ = new KvButton(QRectF(0, 0, 60, 22), this);
  newButton_->setButtonStyle(1);
  newButton_->setText(KvEntryPaneTexts::core("_ADD_SPLIT"));
  newButton_->setActionForTarget(QStringLiteral("addSplitAction:"), this,
                                 [this](const QVariant&) { addSplitAction(); });
  newButton_->show();
  // Has to come last: updateFromSplit and the layout it triggers use both labels and all three
  // buttons without null checks. With no split yet it shows "?" and hides the step buttons.
  updateFromSplit();
}

void KvInspectorSplitInfoViewController::setSplit(KvCDSplitEntry* split) {
  // The same split returns early, so a changed date or split count of the current one needs a
  // direct call of updateFromSplit.
  if (split == split_) return;
  split_ = split;
  updateFromSplit();
}

void KvInspectorSplitInfoViewController::updateFromSplit() {
  if (split_) {
    KvCDEntry* entry = split_->entry();
    const QList<KvCDSplitEntry*> splits = entry ? entry->splits() : QList<KvCDSplitEntry*>();
    const qsizetype m = splits.size();
    // The position counts from 1: index 2 of four splits gives 3 and 4. A split that is not in the
    // list has index -1 and gives 0, as does one without a transaction.
    const qsizetype n = splits.indexOf(split_) + 1;
    const QDateTime date = entry ? entry->date() : QDateTime();
    dateLabel_->setText(date.isValid()
                            ? KvCDateFormatter::standardDateFormatter()->stringFromDate(date)
                            : QStringLiteral("?"));
    splitInfoLabel_->setText(KvEntryPaneTexts::coreFormat(
        "_SPLIT_ENTRY_X_OF_X", {QString::number(n), QString::number(m)}));
    // With a single split, stepping would wrap around to that same split.
    prevButton_->setVisible(m >= 2);
    nextButton_->setVisible(m >= 2);
  } else {
    dateLabel_->setText(QStringLiteral("?"));
    splitInfoLabel_->setText(QStringLiteral("?"));
    prevButton_->hide();
    nextButton_->hide();
  }
  layoutSubviews();
}

// Example for 200 by 66 points with both step buttons: the add button takes the bottom 22, which
// leaves 44 above. The step buttons sit at round((44 - 30) / 2) = 7 from the top, and the labels
// start at 30 and are 140 wide.
void KvInspectorSplitInfoViewController::layoutSubviews() {
  const QRectF b = bounds();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  newButton_->setFrame(QRectF(x, y + h - 22, w, 22));
  const double height = h - 22;
  double left = x;
  double width = w;
  const double t = std::round((height - 30) / 2);
  // isHidden tells only whether this button was hidden explicitly. isVisible would also be false
  // while a parent is not shown yet, and the labels would then run under the buttons.
  if (!prevButton_->isHidden()) {
    left += 30;
    width -= 30;
    prevButton_->setFrame(QRectF(x, y + t, 30, 30));
  }
  if (!nextButton_->isHidden()) {
    width -= 30;
    nextButton_->setFrame(QRectF(x + w - 30, y + t, 30, 30));
  }
  const double d = std::ceil(QFontMetricsF(dateLabel_->font()).height());
  dateLabel_->setFrame(QRectF(left, y, width, d));
  splitInfoLabel_->setFrame(QRectF(left, y + d, width, height - d));
}

void KvInspectorSplitInfoViewController::setFrame(const QRectF& frame) {
  // Compared before the base call, which replaces the old frame. A mere move needs no layout, as
  // the children are placed relative to this view.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvInspectorSplitInfoViewController::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

KvCDSplitEntry* KvInspectorSplitInfoViewController::neighbourOfSplit(KvCDSplitEntry* split,
                                                                     int step) {
  KvCDEntry* entry = split ? split->entry() : nullptr;
  if (!entry) return nullptr;
  const QList<KvCDSplitEntry*> splits = entry->splits();
  const qsizetype count = splits.size();
  const qsizetype index = splits.indexOf(split);
  // An empty list would make the modulo below divide by zero, and a split missing from the list
  // has no neighbour.
  if (count == 0 || index < 0) return nullptr;
  // The % operator keeps the sign, so count is added before the second modulo. With three splits,
  // index 0 and step -1: -1 % 3 is -1, plus 3 is 2, the last split. Index 2 and step 1 give 0.
  return splits.at(((index + step) % count + count) % count);
}

// A null neighbour yields no database, so callers need not check for it.
void KvInspectorSplitInfoViewController::showSplit(KvCDSplitEntry* split) {
  if (KvCOpenDatabaseManager* database = splitNavigatorDatabase(split))
    database->showEntryInGui(split);
}

void KvInspectorSplitInfoViewController::prev() { showSplit(neighbourOfSplit(split_, -1)); }

void KvInspectorSplitInfoViewController::next() { showSplit(neighbourOfSplit(split_, 1)); }

void KvInspectorSplitInfoViewController::addSplitAction() {
  KvCOpenDatabaseManager* database = splitNavigatorDatabase(split_);
  if (!database) return;
  auto* accounts = dynamic_cast<KvCAccountsManager*>(database->accountsManager());
  auto* manager =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  if (!manager) return;
  // split_ is not null here, since a null split has no database. A new split is shown through the
  // database; when none was added, the current texts and buttons are refreshed instead.
  if (KvCDSplitEntry* added =
          manager->addNewSplitRespectingRecurringRuleToTransaction(split_->entry()))
    database->showEntryInGui(added);
  else
    updateFromSplit();
}
