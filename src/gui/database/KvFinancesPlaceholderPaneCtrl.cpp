/*
 * Stands in for the content panes of the finances section with two centred labels and a log of the
 * calls received. Feeding calls go through record(), which logs the call's name, replaces the
 * stored title and refreshes the heading if the view is loaded; plain commands only extend the
 * log. The title and the log live in the controller rather than in the view, so feeding works
 * before loading and its result outlasts unloading.
 */
#include "KvFinancesPlaceholderPaneCtrl.h"

#include <algorithm>
#include <cmath>

#include "EntityDescription.h"
#include "KvCDAccount.h"
#include "FontTable.h"
#include "KvLabel.h"
#include "KvView.h"
#include "Localization.h"
#include "ManagedObject.h"

namespace {

// Returns an empty string for null or for an element without a usable title, which makes the pane
// fall back to the heading of its kind.
QString titleOfFinancesElement(const kvp::ManagedObject* element) {
  if (!element) return QString();
  // An account without a title is named as the sidebar names it.
  if (auto* account = dynamic_cast<const KvCDAccount*>(element)) return account->title_for_gui();
  // Tries "title" before "name" and reads only attributes that the entity declares. An element
  // with an empty title and the name "Trip" yields "Trip".
  for (const char* key : {"title", "name"}) {
    if (!element->entity() || !element->entity()->attributeNamed(QLatin1String(key))) continue;
    const QString title = element->valueForKey(QLatin1String(key)).toString();
    if (!title.isEmpty()) return title;
  }
  return QString();
}

// The placeholder's page: the kind over the element, both centred.
class KvFinancesPlaceholderView : public KvView {
 public:
  using KvView::KvView;
  // Guarded pointers, set by loadNib() only after both labels exist. Until then, or once a label
  // has been deleted, layoutSubviews() returns without doing anything.
  QPointer<KvLabel> kind, element;
  void layoutSubviews() override {
    const QRectF b = bounds();
    if (!kind || !element) return;
    const double kindHeight = std::ceil(kind->currentNeededSizeForWidth(b.width()).height());
    // The heading ends at about half the height and the sentence begins 6 below it. With bounds of
    // 300 by 300 and a heading 24 high, top is 126, the heading reaches down to 150, and the
    // sentence starts at 156 with a width of 260.
    const double top = std::round(b.height() * 0.5 - kindHeight);
    kind->setFrame(QRectF(0, top, b.width(), kindHeight));
    // The sentence wraps within the margins rather than being cut at the pane's edges.
    const double width = std::max(0.0, b.width() - 40);
    // The height depends on the width, so it is measured with the same reduced width that the
    // frame gets. The lower limit of 0 keeps a pane narrower than 40 from producing a negative
    // width.
    const double sentenceHeight = std::ceil(element->currentNeededSizeForWidth(width).height());
    element->setFrame(QRectF(20, top + kindHeight + 6, width, sentenceHeight));
  }
  // The base class takes the new frame first, because the layout reads bounds().
  void setFrame(const QRectF& frame) override {
    KvView::setFrame(frame);
    layoutSubviews();
  }
};

}  // namespace

KvFinancesPlaceholderPaneCtrl::KvFinancesPlaceholderPaneCtrl(Kind kind) : kind_(kind) {}

// The base destructor could no longer reach this class's unloadNib(), so a view that is still
// loaded has to be taken down here.
KvFinancesPlaceholderPaneCtrl::~KvFinancesPlaceholderPaneCtrl() { unloadNib(); }

QString KvFinancesPlaceholderPaneCtrl::nameOfKind(Kind kind) {
  switch (kind) {
    case Kind::TransactionList:
      return QStringLiteral("KvTransactionListGuiCtrl");
    case Kind::AccountOrdersStock:
      return QStringLiteral("KvAccountOrdersStockGuiCtrl");
    case Kind::Stock:
      return QStringLiteral("KvStockGuiCtrl");
    case Kind::Budget:
      return QStringLiteral("KvBudgetGuiCtrl");
    case Kind::AccountSettings:
      return QStringLiteral("KvAccountSettings");
    case Kind::AccountFolderSettings:
      return QStringLiteral("KvAccountFolderSettings");
    case Kind::EmptyFolder:
      return QStringLiteral("KvOrganizerEmptyFolderCtrl");
    case Kind::SmartCardDetail:
      return QStringLiteral("KvOsxSmartCardDetailGuiCtrl");
    case Kind::NoSelection:
      return QStringLiteral("KvOrganizerNoSelectionCtrl");
  }
  // Reached only with a value outside the enumeration. The switch has no default, so a compiler
  // that checks enum switches can point out a newly added kind; the two switches below follow the
  // same pattern.
  return QString();
}

QString KvFinancesPlaceholderPaneCtrl::headingOfKind(Kind kind) {
  switch (kind) {
    case Kind::TransactionList:
    case Kind::AccountOrdersStock:
    case Kind::AccountSettings:
    case Kind::AccountFolderSettings:
    case Kind::EmptyFolder:
      return kvp::tr("_ACCOUNTS");
    case Kind::Stock:
      return kvp::tr("_STOCKS");
    case Kind::Budget:
      return kvp::tr("_BUDGETS");
    case Kind::SmartCardDetail:
      return kvp::tr("_CHIPCARDS");
    case Kind::NoSelection:
      return kvp::tr("_STAND_IN_NOTHING_SELECTED");
  }
  return QString();
}

QString KvFinancesPlaceholderPaneCtrl::sentenceOfKind(Kind kind) {
  switch (kind) {
    case Kind::TransactionList:
      return kvp::tr("_STAND_IN_ENTRIES_DESC");
    case Kind::AccountOrdersStock:
      return kvp::tr("_STAND_IN_ORDERS_DESC");
    case Kind::Stock:
      return kvp::tr("_STAND_IN_STOCK_DESC");
    case Kind::Budget:
      return kvp::tr("_STAND_IN_BUDGET_DESC");
    case Kind::AccountSettings:
      return kvp::tr("_STAND_IN_ACCOUNT_SETTINGS_DESC");
    case Kind::AccountFolderSettings:
      return kvp::tr("_STAND_IN_FOLDER_SETTINGS_DESC");
    case Kind::EmptyFolder:
      return kvp::tr("_STAND_IN_EMPTY_FOLDER_DESC");
    case Kind::SmartCardDetail:
      return kvp::tr("_STAND_IN_CHIPCARD_DESC");
    case Kind::NoSelection:
      return kvp::tr("_FINANCES_NO_SELECTION_HINT");
  }
  return QString();
}

// A Budget pane fed with an empty list, for example, shows the budgets heading again instead of
// the title of its previous element.
QString KvFinancesPlaceholderPaneCtrl::shownHeading() const {
  return elementText_.isEmpty() ? headingOfKind(kind_) : elementText_;
}

// Does nothing when already loaded, so it can be called repeatedly. The heading is taken from
// shownHeading(), so an element fed before loading appears at once.
void KvFinancesPlaceholderPaneCtrl::loadNib() {
  if (nibHasBeenLoaded()) return;
  auto* view = new KvFinancesPlaceholderView(QRectF(0, 0, 300, 300));
  view->setBackgroundColor(KvColor::kavaroTransactionListBackgroundColor());
  auto* kindLabel = new KvLabel(QRectF(0, 0, 300, 30));
  kindLabel->setFont(kvp::FontTable::systemFont(20));
  kindLabel->setTextColor(KvColor::kavaroMainFontColor());
  kindLabel->setAlignment(Qt::AlignCenter);
  kindLabel->setText(shownHeading());
  auto* elementLabel = new KvLabel(QRectF(0, 0, 300, 20));
  elementLabel->setFont(kvp::FontTable::systemFont(13));
  elementLabel->setTextColor(KvColor::kavaroMainFontColor().colorWithNewAlpha(0.7));
  elementLabel->setAlignment(Qt::AlignCenter);
  elementLabel->setLineBreakMode(0);
  elementLabel->setText(sentenceOfKind(kind_));
  view->addSubview(kindLabel);
  view->addSubview(elementLabel);
  // Both pointers must be set before the layout call below, which otherwise returns early and
  // leaves the labels at their provisional frames.
  view->kind = kindLabel;
  view->element = elementLabel;
  view->layoutSubviews();
  kindLabel_ = kindLabel;
  elementLabel_ = elementLabel;
  setContentView(view);
  view_ = view;
  // The flag is set before the hook runs, so nibDidLoad() finds the view, the labels and the
  // loaded state complete.
  setNibHasBeenLoaded(true);
  nibDidLoad();
}

// Takes the view out of its parent and clears the content pointer before deleting it, so that
// neither is left pointing at a destroyed view. The guarded pointer view_ becomes null by itself.
// The title and the call log are kept, and a later loadNib() shows the last title again.
void KvFinancesPlaceholderPaneCtrl::unloadNib() {
  if (!nibHasBeenLoaded()) return;
  removeFromSuperView();
  setContentView(nullptr);
  delete view_.data();
  setNibHasBeenLoaded(false);
}

// The common path of the feeding calls. Empty text is stored as well and replaces the former
// title, which brings the kind's heading back.
void KvFinancesPlaceholderPaneCtrl::record(const char* call, const QString& text) {
  calls_ << QString::fromLatin1(call);
  elementText_ = text;
  if (kindLabel_) {
    kindLabel_->setText(shownHeading());
    // A new title can need a different height, which moves the sentence below it, so the page is
    // laid out again even though its own frame has not changed.
    if (auto* page = dynamic_cast<KvFinancesPlaceholderView*>(view_.data())) page->layoutSubviews();
  }
}

// Turns a list into one text and passes it to the overload above. Two elements titled "Giro" and
// "Savings" give "Giro, Savings", an untitled one leaves its place empty, and an empty list gives
// empty text and thus the heading.
void KvFinancesPlaceholderPaneCtrl::record(const char* call,
                                           const QList<kvp::ManagedObject*>& elements) {
  if (elements.size() == 1) return record(call, titleOfFinancesElement(elements.first()));
  QStringList titles;
  for (const kvp::ManagedObject* element : elements) titles << titleOfFinancesElement(element);
  record(call, titles.join(QStringLiteral(", ")));
}

void KvFinancesPlaceholderPaneCtrl::setAccounts(const QList<kvp::ManagedObject*>& accounts) {
  record("setAccounts", accounts);
}
void KvFinancesPlaceholderPaneCtrl::setStocks(const QList<kvp::ManagedObject*>& stocks) {
  record("setStocks", stocks);
}
// A command, not a feeding: it only logs its name and leaves the shown title alone.
void KvFinancesPlaceholderPaneCtrl::showStockSettings(QObject* /*sender*/) {
  calls_ << QStringLiteral("showStockSettings");
}
// Whether a budget list came along is visible only in the logged name, which then ends in
// "(list)". The title comes from the budgets alone.
void KvFinancesPlaceholderPaneCtrl::setBudgetsAndBurrentBudgetList(
    const QList<kvp::ManagedObject*>& budgets, kvp::ManagedObject* budgetList) {
  record(budgetList ? "setBudgetsAndBurrentBudgetList(list)" : "setBudgetsAndBurrentBudgetList",
         budgets);
}
void KvFinancesPlaceholderPaneCtrl::showBudgetSettings() {
  calls_ << QStringLiteral("showBudgetSettings");
}
void KvFinancesPlaceholderPaneCtrl::setCurrentAccount(kvp::ManagedObject* account) {
  record("setCurrentAccount", titleOfFinancesElement(account));
}
void KvFinancesPlaceholderPaneCtrl::setCurrentAccountList(kvp::ManagedObject* accountList) {
  record("setCurrentAccountList", titleOfFinancesElement(accountList));
}
void KvFinancesPlaceholderPaneCtrl::setRepresentetElement(kvp::ManagedObject* element) {
  record("setRepresentetElement", titleOfFinancesElement(element));
}
// A null reader gives empty text, so the pane returns to the chip-card heading; otherwise the
// fixed word "reader" is shown.
void KvFinancesPlaceholderPaneCtrl::setReader(KvSmartCardReader* reader) {
  // The reader stays opaque here: its name belongs to the chip-card pane.
  record("setReader", reader ? QStringLiteral("reader") : QString());
}
// Logs the call without keeping the entries, so selectedEntries() still answers with the empty
// list of the base class.
void KvFinancesPlaceholderPaneCtrl::selectEntriesFromArray(
    const QList<kvp::ManagedObject*>& /*entries*/) {
  calls_ << QStringLiteral("selectEntriesFromArray");
}
void KvFinancesPlaceholderPaneCtrl::searchButtonAction(QObject* /*sender*/) {
  calls_ << QStringLiteral("searchButtonAction");
}
// Logged whenever it is called, although isPrintAvailable() keeps its default answer of false;
// exportCSVFile() and its availability query behave alike.
void KvFinancesPlaceholderPaneCtrl::printAction(QObject* /*sender*/) {
  calls_ << QStringLiteral("printAction");
}
void KvFinancesPlaceholderPaneCtrl::exportCSVFile(QObject* /*sender*/) {
  calls_ << QStringLiteral("exportCSVFile");
}
