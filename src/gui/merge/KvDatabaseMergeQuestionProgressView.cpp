/*
 * Puts one merge conflict at a time on screen, with the competing objects at the left and right,
 * an optional context object between them, and the buttons that answer it. updateGuiWithQuestion
 * picks a cell for each object by its type, fills it, shows the fitting buttons and opens the
 * question. A click or button then passes through answer, which closes the question before telling
 * the controller, so a second click does not answer again. Cells are kept per place and reused,
 * and widgets not yet needed sit under hidden holders.
 */
#include "KvDatabaseMergeQuestionProgressView.h"

#include <QtCore/QEvent>
#include <QtWidgets/QProgressBar>

#include <cmath>

#include "KvButton.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseMergeQuestionAccountCell.h"
#include "KvDatabaseMergeQuestionCategoryCell.h"
#include "KvDatabaseMergeQuestionCell.h"
#include "KvDatabaseMergeQuestionEntryCell.h"
#include "KvDatabaseMergeQuestionFolderCell.h"
#include "KvDatabaseMergeQuestionImageCell.h"
#include "KvDatabaseMergeQuestionTextCell.h"
#include "KvDatabaseMergeQuestionBudgetChartReportCell.h"
#include "KvDatabaseMergeQuestionContactCell.h"
#include "KvDatabaseMergeQuestionMediaObjectCell.h"
#include "KvDatabaseMergeQuestionOnlineProviderCell.h"
#include "KvDatabaseMergeQuestionReconcileCell.h"
#include "KvDatabaseMergeQuestionRecurringRuleCell.h"
#include "KvDatabaseMergeQuestionStockBuyCell.h"
#include "KvDatabaseMergeQuestionStockCell.h"
#include "KvDatabaseMergeQuestionStockEntryCell.h"
#include "KvMergeContactAccountRelationshipsCell.h"
#include "KvMergeContactAddressesCell.h"
#include "KvLabel.h"
#include "KvMergeObjectReader.h"
#include "KvViewBorderedContainerView.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace R = KvMergeObjectReader;
using CellType = KvDatabaseMergeQuestionProgressView::CellType;

namespace {

QFont systemFontOfSize(double size) {
  QFont font;
  font.setPointSizeF(size);
  return font;
}

QString mergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// The fixed table from a coded object's class to its cell; a class not listed has no cell of
// its own.
struct ClassCell {
  const char* className;
  CellType type;
};
// Lookup is by exact name and the first match wins. Four list classes share the folder cell, and
// budgets, charts and reports share another, so fillCell looks at the class name again to tell
// them apart. A new CellType listed here also needs a case in newCell, or it falls to the text
// cell.
constexpr ClassCell kClassCells[] = {
    {"KvCDCategory", CellType::CategoryCell},
    {"KvCDContact", CellType::ContactCell},
    {"KvCDAccountRelationship", CellType::AccountRelationshipCell},
    {"KvCDAddress", CellType::AddressCell},
    {"KvCDAccountList", CellType::FolderCell},
    {"KvCDStockList", CellType::FolderCell},
    {"KvCDBudgetList", CellType::FolderCell},
    {"KvCDAnalysesList", CellType::FolderCell},
    {"KvCDAccount", CellType::AccountCell},
    {"KvCDHBCIProvider", CellType::OnlineProviderCell},
    {"KvCDOFXProvider", CellType::OnlineProviderCell},
    {"KvCDRecurringRule", CellType::RecurringRuleCell},
    {"KvCDRecurringSplit", CellType::RecurringRuleCell},
    {"KvCDSplitEntry", CellType::EntryCell},
    {"KvCDEntry", CellType::EntryCell},
    {"KvCDReconcile", CellType::ReconcileCell},
    {"KvCDMediaObject", CellType::MediaObjectCell},
    {"KvCDStock", CellType::StockCell},
    {"KvCDStockEntry", CellType::StockEntryCell},
    {"KvCDStockBuy", CellType::StockBuyCell},
    {"KvCDBudget", CellType::BudgetChartReportCell},
    {"KvCDChart", CellType::BudgetChartReportCell},
    {"KvCDReport", CellType::BudgetChartReportCell},
};

// The cell class that stands for a type (the key of the spare cells).
int cellClassKey(CellType type) {
  // An unknown object is shown by a text cell, so both types share one key and one spare instead
  // of parking two cells of the same class.
  return type == CellType::UnknownCell ? int(CellType::TextCell) : int(type);
}

std::unique_ptr<KvDatabaseMergeQuestionCell> newCell(CellType type) {
  const QRectF frame(0, 0, 10, 10);
  switch (type) {
    case CellType::ImageCell:
      return std::make_unique<KvDatabaseMergeQuestionImageCell>(frame);
    case CellType::ColorCell:
      // A colour needs no content of its own: the plain base cell is used and fillCell paints its
      // background.
      return std::make_unique<KvDatabaseMergeQuestionCell>(frame);
    case CellType::CategoryCell:
      return std::make_unique<KvDatabaseMergeQuestionCategoryCell>(frame);
    case CellType::EntryCell:
      return std::make_unique<KvDatabaseMergeQuestionEntryCell>(frame);
    case CellType::AccountCell:
      return std::make_unique<KvDatabaseMergeQuestionAccountCell>(frame);
    case CellType::FolderCell:
      return std::make_unique<KvDatabaseMergeQuestionFolderCell>(frame);
    case CellType::ContactCell:
      return std::make_unique<KvDatabaseMergeQuestionContactCell>(frame);
    case CellType::AccountRelationshipCell:
      return std::make_unique<KvMergeContactAccountRelationshipsCell>(frame);
    case CellType::AddressCell:
      return std::make_unique<KvMergeContactAddressesCell>(frame);
    case CellType::OnlineProviderCell:
      return std::make_unique<KvDatabaseMergeQuestionOnlineProviderCell>(frame);
    case CellType::RecurringRuleCell:
      return std::make_unique<KvDatabaseMergeQuestionRecurringRuleCell>(frame);
    case CellType::ReconcileCell:
      return std::make_unique<KvDatabaseMergeQuestionReconcileCell>(frame);
    case CellType::MediaObjectCell:
      return std::make_unique<KvDatabaseMergeQuestionMediaObjectCell>(frame);
    case CellType::StockCell:
      return std::make_unique<KvDatabaseMergeQuestionStockCell>(frame);
    case CellType::StockEntryCell:
      return std::make_unique<KvDatabaseMergeQuestionStockEntryCell>(frame);
    case CellType::StockBuyCell:
      return std::make_unique<KvDatabaseMergeQuestionStockBuyCell>(frame);
    case CellType::BudgetChartReportCell:
      return std::make_unique<KvDatabaseMergeQuestionBudgetChartReportCell>(frame);
    default:
      return std::make_unique<KvDatabaseMergeQuestionTextCell>(frame);
  }
}

// The picture of a side, under the cell's own key.
std::optional<QVariantMap> pictureInfo(const std::optional<QVariantMap>& info,
                                       KvDatabaseMergeQuestionProgressView::Place place,
                                       const char* cellKey, const char* keyA, const char* keyB) {
  if (!info) return std::nullopt;
  const QVariant all(*info);
  std::optional<QImage> picture;
  // Side B looks only under keyB and side A only under keyA; the context tries keyA first and then
  // keyB. For PlaceB, a picture stored as catBImage comes back as the single entry catImage.
  if (place == KvDatabaseMergeQuestionProgressView::PlaceB) {
    picture = R::image(all, QLatin1String(keyB));
  } else {
    picture = R::image(all, QLatin1String(keyA));
    if (!picture && place == KvDatabaseMergeQuestionProgressView::PlaceContext)
      picture = R::image(all, QLatin1String(keyB));
  }
  if (!picture) return std::nullopt;
  return QVariantMap{{QLatin1String(cellKey), *picture}};
}

}  // namespace

KvDatabaseMergeQuestionProgressView::KvDatabaseMergeQuestionProgressView(const QRectF& frame,
                                                                         QWidget* parent)
    : KvView(frame, parent) {
  setCanMoveWindow(true);
  // This has to come first: layoutSubviews dereferences the labels, frames and buttons created
  // here.
  loadGuiElements();
  layoutSubviews();
}

KvDatabaseMergeQuestionProgressView::~KvDatabaseMergeQuestionProgressView() = default;

// Builds the fixed widgets once; the cells come later from questionCellForType. The captions,
// frames and answer buttons start under removedHolder_ and move to their real parent the first
// time showIn shows them. The progress widgets, the question label and the button strip belong to
// the view from the start.
void KvDatabaseMergeQuestionProgressView::loadGuiElements() {
  spareHolder_ = new QWidget(this);  // owned by the view
  spareHolder_->hide();
  removedHolder_ = new QWidget(this);  // owned by the view
  removedHolder_->hide();
  progressBar_ = new QProgressBar(this);  // owned by the view
  progressBar_->setRange(0, 1000);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  // The style draws the track in the palette's base colour: the theme's, not the system's white.
  kvp::ThemePalette::follow(progressBar_);
  progressTextLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
  progressTextLabel_->setAlignment(Qt::AlignHCenter);
  progressTextLabel_->setLineBreakMode(0);
  serverObjectLabel_ = new KvLabel(QRectF(0, 0, 10, 10), removedHolder_);
  clientObjectLabel_ = new KvLabel(QRectF(0, 0, 10, 10), removedHolder_);
  serverObjectLabel_->setText(mergeText("BUTTON_CHOOSE_OPTION_A_TITLE_SHORT"));
  clientObjectLabel_->setText(mergeText("BUTTON_CHOOSE_OPTION_B_TITLE_SHORT"));
  for (KvLabel* caption : {serverObjectLabel_, clientObjectLabel_}) {
    caption->setAlignment(Qt::AlignHCenter);
    caption->setTextColor(KvColor::grayColor());
    caption->setFont(systemFontOfSize(14));
  }
  for (KvViewBorderedContainerView** frame :
       {&serverObjectSelection_, &clientObjectSelection_, &contextHoldingView_}) {
    *frame = new KvViewBorderedContainerView(QRectF(0, 0, 10, 10), removedHolder_);
    (*frame)->setBorderColor(KvColor::lightGrayColor());
    (*frame)->setBorderWidth(1);
  }
  questionLabel_ = new KvLabel(QRectF(0, 0, 10, 10), this);  // owned by the view
  questionLabel_->setAlignment(Qt::AlignHCenter);
  questionLabel_->setLineBreakMode(0);
  questionLabel_->setFont(systemFontOfSize(18));
  buttonsView_ = new KvViewBorderedContainerView(QRectF(0, 0, 10, 10), this);
  buttonsView_->setBackgroundColor(KvColor::kavaroBackgroundColor());
  buttonsView_->setDrawBottomBorder(false);
  buttonsView_->setDrawLeftBorder(false);
  buttonsView_->setDrawRightBorder(false);
  buttonsView_->setDrawTopBorder(true);
  buttonsView_->setBorderColor(KvColor::lightGrayColor());
  // One device pixel: at a ratio of 2 the width is 0.5. The max keeps a ratio below 1 from making
  // the line wider than 1.
  buttonsView_->setBorderWidth(1.0 / std::max(1.0, devicePixelRatioF()));

  struct ButtonText {
    const char* title;
    const char* shortTitle;
    const char* action;
    void (KvDatabaseMergeQuestionProgressView::*handler)();
  };
  // The order fixes the index in buttons_, and index + 1 equals the code that the handler passes
  // to answer: entry 2, both, sends 3.
  const ButtonText texts[7] = {
      {"BUTTON_CHOOSE_OPTION_A_TITLE", "BUTTON_CHOOSE_OPTION_A_TITLE_SHORT",
       "chooseServerAction:", &KvDatabaseMergeQuestionProgressView::chooseServerAction},
      {"BUTTON_CHOOSE_OPTION_B_TITLE", "BUTTON_CHOOSE_OPTION_B_TITLE_SHORT",
       "chooseClientAction:", &KvDatabaseMergeQuestionProgressView::chooseClientAction},
      {"BUTTON_CHOOSE_BOTH_TITLE", "BUTTON_CHOOSE_BOTH_TITLE_SHORT",
       "chooseBothAction:", &KvDatabaseMergeQuestionProgressView::chooseBothAction},
      {"BUTTON_CHOOSE_ALWAYS_OPTION_A_TITLE", "BUTTON_CHOOSE_ALWAYS_OPTION_A_TITLE_SHORT",
       "chooseAlwaysServerAction:", &KvDatabaseMergeQuestionProgressView::chooseAlwaysServerAction},
      {"BUTTON_CHOOSE_ALWAYS_OPTION_B_TITLE", "BUTTON_CHOOSE_ALWAYS_OPTION_B_TITLE_SHORT",
       "chooseAlwaysClientAction:", &KvDatabaseMergeQuestionProgressView::chooseAlwaysClientAction},
      {"BUTTON_IS_SAME_TITLE", nullptr,
       "chooseIsSameAction:", &KvDatabaseMergeQuestionProgressView::chooseIsSameAction},
      {"BUTTON_IS_NOT_SAME_TITLE", nullptr,
       "chooseIsNotSameAction:", &KvDatabaseMergeQuestionProgressView::chooseIsNotSameAction},
  };
  for (int i = 0; i < 7; ++i) {
    auto* button = new KvButton(QRectF(0, 0, 10, 10), removedHolder_);
    button->setControlType(0);
    button->setText(mergeText(texts[i].title));
    if (texts[i].shortTitle) button->setTitle_short(mergeText(texts[i].shortTitle));
    // Copied into the lambda because texts is gone once this method returns.
    const auto handler = texts[i].handler;
    button->setActionForTarget(QLatin1String(texts[i].action), this,
                               [this, handler](const QVariant&) { (this->*handler)(); });
    buttons_[i] = button;
  }
  for (QWidget* control : std::initializer_list<QWidget*>{progressBar_, progressTextLabel_,
                                                          questionLabel_, buttonsView_})
    control->show();
}

// Tells whether the widget has been put in place and is not hidden itself. isHidden ignores hidden
// ancestors, so a button can count as shown while buttonsView_ is hidden or before the window
// appears.
bool KvDatabaseMergeQuestionProgressView::isShown(const QWidget* view) const {
  return view && view->parentWidget() != removedHolder_ && view->parentWidget() != spareHolder_ &&
         !view->isHidden();
}

int KvDatabaseMergeQuestionProgressView::cellCountForPlace(Place place) const {
  const QPointer<KvDatabaseMergeQuestionCell>& current = place == PlaceA   ? serverObjectCell_
                                                         : place == PlaceB ? clientObjectCell_
                                                                           : contextObjectCell_;
  int count = current ? 1 : 0;
  for (const auto& spare : spares_[place - 1])
    if (spare) ++count;
  return count;
}

void KvDatabaseMergeQuestionProgressView::showIn(QWidget* view, QWidget* parent, bool shown) {
  if (shown) {
    // The parent changes only when the widget is elsewhere, such as the first time it leaves
    // removedHolder_, because hiding keeps the parent. KvView parents take the child through
    // addSubview, other widgets through setParent.
    if (view->parentWidget() != parent) {
      if (auto* kvParent = dynamic_cast<KvView*>(parent))
        kvParent->addSubview(view);
      else
        view->setParent(parent);
    }
    view->show();
  } else {
    // Hidden in place: moving widgets between parents for every question costs more than the
    // question's own cells.
    view->hide();
  }
}

void KvDatabaseMergeQuestionProgressView::updateProgressText(const QString& text) {
  progressTextLabel_->setText(text);
  // The height of the wrapped text moves and shrinks the area left for the two objects, so
  // everything is laid out again.
  layoutSubviews();
}

void KvDatabaseMergeQuestionProgressView::updateProgressBarWithValue(double value) {
  // Values outside 0 to 1 are clamped: 0.256 gives 256 and 1.4 gives 1000.
  progressBar_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
}

KvDatabaseMergeQuestionProgressView::CellType
KvDatabaseMergeQuestionProgressView::neededCellTypeForObject(const QVariant& object) {
  // A missing value counts as text, so that fillCell can show the no-value wording in a text cell.
  if (!object.isValid() || object.isNull() || R::isText(object)) return TextCell;
  if (R::isImage(object)) return ImageCell;
  if (object.metaType() == QMetaType::fromType<QColor>()) return ColorCell;
  // Whatever is left without being a dictionary ends up in a text cell, like a dictionary whose
  // class is not listed.
  if (!R::dictionary(object)) return UnknownCell;
  const QString className = R::objectClass(object);
  for (const ClassCell& row : kClassCells)
    if (className == QLatin1String(row.className)) return row.type;
  return UnknownCell;
}

// Returns a cleaned cell of the right class for a place, trying the one in use, then a parked
// spare, then a new one. The result may still be hidden under spareHolder_; the caller has to move
// it into its frame and show it.
KvDatabaseMergeQuestionCell* KvDatabaseMergeQuestionProgressView::questionCellForType(CellType type,
                                                                                      Place place) {
  QPointer<KvDatabaseMergeQuestionCell>& current = place == PlaceA   ? serverObjectCell_
                                                   : place == PlaceB ? clientObjectCell_
                                                                     : contextObjectCell_;
  // Spares are not shared between places: a side cell is given a link to this view, which a
  // context cell does not get.
  auto& spares = spares_[place - 1];
  const int key = cellClassKey(type);
  // Same class as last time: the cell stays in its frame, which avoids both creation and a change
  // of parent.
  if (current && int(current->property("kvCellClass").toInt()) == key) {
    current->cleanUpForReuse();
    return current;
  }
  if (current) {
    const int currentKey = current->property("kvCellClass").toInt();
    // At most one spare per class is kept for a place, so one already parked under this key is
    // deleted before its slot is taken.
    if (QPointer<KvDatabaseMergeQuestionCell> old = spares.take(currentKey)) delete old.data();
    current->hide();
    current->setParent(spareHolder_);
    spares.insert(currentKey, current);
    current = nullptr;
  }
  KvDatabaseMergeQuestionCell* cell = spares.take(key);
  if (!cell) {
    std::unique_ptr<KvDatabaseMergeQuestionCell> made = newCell(type);
    made->setProperty("kvCellClass", key);
    if (place != PlaceContext) made->setQuestionView(this);
    made->setParent(spareHolder_);
    cell = made.release();  // owned by the spare holder until it takes its place
  }
  current = cell;
  // Parking does not clean a cell, so a spare still has its earlier content until this call.
  cell->cleanUpForReuse();
  return cell;
}

// Needs question_, from which it reads the highlighted property and the extra info, so
// updateGuiWithQuestion stores the question before the first call. The cell's real class selects
// the setter; the object's class only refines the choice where one cell serves several classes.
void KvDatabaseMergeQuestionProgressView::fillCell(KvDatabaseMergeQuestionCell* cell,
                                                   const QVariant& object, Place place) {
  if (!cell || !question_) return;
  const bool context = place == PlaceContext;
  const QString property = question_->propertyToHighlight();
  const std::optional<QVariantMap> info = question_->userInfoDict();
  if (auto* text = dynamic_cast<KvDatabaseMergeQuestionTextCell*>(cell)) {
    text->setIsContextCell(context);
    if (!object.isValid() || object.isNull())
      text->setTextObject(kvp::tr("_NO_VALUE"));
    else
      text->setTextObject(object);
  } else if (auto* category = dynamic_cast<KvDatabaseMergeQuestionCategoryCell*>(cell)) {
    category->setCategoryObject(
        object, property, pictureInfo(info, place, "catImage", "catAImage", "catBImage"), context);
  } else if (auto* image = dynamic_cast<KvDatabaseMergeQuestionImageCell*>(cell)) {
    image->setIsContextCell(context);
    image->setImageObject(object);
  } else if (auto* contact = dynamic_cast<KvDatabaseMergeQuestionContactCell*>(cell)) {
    contact->setContact(object, property,
                        pictureInfo(info, place, "contactImage", "contactAImage", "contactBImage"),
                        context);
  } else if (auto* relationships = dynamic_cast<KvMergeContactAccountRelationshipsCell*>(cell)) {
    relationships->setIsSubCell(false);
    // The cell takes a list: a single record is wrapped as a list of one, and a value that is no
    // dictionary becomes an empty list.
    relationships->setAccountRelationships(
        R::dictionary(object) ? QList<QVariantMap>{*R::dictionary(object)} : QList<QVariantMap>(),
        property);
  } else if (auto* addresses = dynamic_cast<KvMergeContactAddressesCell*>(cell)) {
    addresses->setIsSubCell(false);
    addresses->setAddresses(
        R::dictionary(object) ? QList<QVariantMap>{*R::dictionary(object)} : QList<QVariantMap>(),
        property);
  } else if (auto* folder = dynamic_cast<KvDatabaseMergeQuestionFolderCell*>(cell)) {
    const QString className = R::objectClass(object);
    if (className == QLatin1String("KvCDAccountList"))
      folder->setCellFolderType(0);
    else if (className == QLatin1String("KvCDStockList"))
      folder->setCellFolderType(1);
    else if (className == QLatin1String("KvCDBudgetList"))
      folder->setCellFolderType(2);
    else if (className == QLatin1String("KvCDAnalysesList"))
      folder->setCellFolderType(3);
    folder->setFolderObject(object, property, info, context);
  } else if (auto* account = dynamic_cast<KvDatabaseMergeQuestionAccountCell*>(cell)) {
    account->setAccountObject(
        object, property,
        pictureInfo(info, place, "accountImage", "accountAImage", "accountBImage"), context);
  } else if (auto* provider = dynamic_cast<KvDatabaseMergeQuestionOnlineProviderCell*>(cell)) {
    provider->setOnlineProviderObject(object, property, info, context);
  } else if (auto* rule = dynamic_cast<KvDatabaseMergeQuestionRecurringRuleCell*>(cell)) {
    rule->setRecurringRuleObject(object, property, info, context);
  } else if (auto* entry = dynamic_cast<KvDatabaseMergeQuestionEntryCell*>(cell)) {
    entry->setEntryObject(object, property, info, context);
  } else if (auto* reconcile = dynamic_cast<KvDatabaseMergeQuestionReconcileCell*>(cell)) {
    reconcile->setReconcileObject(object, property, info, context);
  } else if (auto* media = dynamic_cast<KvDatabaseMergeQuestionMediaObjectCell*>(cell)) {
    media->setMediaObject(
        object, property,
        pictureInfo(info, place, "mediaObjectImage", "mediaAPreviewImage", "mediaBPreviewImage"),
        context);
  } else if (auto* stock = dynamic_cast<KvDatabaseMergeQuestionStockCell*>(cell)) {
    stock->setStockObject(object, property, info, context);
  } else if (auto* stockEntry = dynamic_cast<KvDatabaseMergeQuestionStockEntryCell*>(cell)) {
    stockEntry->setStockEntryObject(object, property, info, context);
  } else if (auto* stockBuy = dynamic_cast<KvDatabaseMergeQuestionStockBuyCell*>(cell)) {
    stockBuy->setStockBuyObject(object, property, info, context);
  } else if (auto* analyser = dynamic_cast<KvDatabaseMergeQuestionBudgetChartReportCell*>(cell)) {
    const QString className = R::objectClass(object);
    if (className == QLatin1String("KvCDBudget"))
      analyser->setCellType(1);
    else if (className == QLatin1String("KvCDChart"))
      analyser->setCellType(2);
    else if (className == QLatin1String("KvCDReport"))
      analyser->setCellType(3);
    std::optional<QVariantMap> names;
    if (info && !info->isEmpty()) {
      const QVariant all(*info);
      names = QVariantMap();
      const bool sideB = place == PlaceB;
      const struct {
        const char* cellKey;
        const char* keyA;
        const char* keyB;
      } lists[] = {{"AccountNameStrings", "accountNamesOfA", "accountNamesOfB"},
                   {"ContactNameStrings", "contactNamesOfA", "contactNamesOfB"},
                   {"CategoryNameStrings", "categoryNamesOfA", "categoryNamesOfB"}};
      for (const auto& list : lists) {
        auto found = R::texts(all, QLatin1String(sideB ? list.keyB : list.keyA));
        // Side A and the context read the A list first; only the context falls back to the B list
        // when A has none.
        if (!found && place == PlaceContext) found = R::texts(all, QLatin1String(list.keyB));
        if (found) names->insert(QLatin1String(list.cellKey), *found);
      }
    }
    analyser->setAnalyserObject(object, property, names, context);
  } else {
    // Reached by the plain cell made for a colour, whose background is its whole content.
    cell->setIsContextCell(context);
    if (object.metaType() == QMetaType::fromType<QColor>())
      cell->setBackgroundColor(KvColor::initWithSystemColor(object.value<QColor>()));
  }
}

// Shows a question and opens it for one answer. The steps depend on each other: cells and buttons
// get their parents before layoutSubviews, which skips those outside their proper parent, and the
// buttons are enabled before one takes the focus. A null question leaves the view as it was.
void KvDatabaseMergeQuestionProgressView::updateGuiWithQuestion(
    const std::shared_ptr<const KvCMergeConflictQuest>& question) {
  if (!question) return;
  question_ = question;
  showsBothButton_ = question->showBothButton();
  showsAlwaysButtons_ = question->showAlwaysButtons();
  showsSameButtons_ = question->isSameObjectQuestion();
  questionLabel_->setText(question->question());

  struct Side {
    QVariant object;
    Place place;
    KvViewBorderedContainerView* frame;
  };
  const Side sides[2] = {{question->objectA(), PlaceA, serverObjectSelection_},
                         {question->objectB(), PlaceB, clientObjectSelection_}};
  for (const Side& side : sides) {
    KvDatabaseMergeQuestionCell* cell =
        questionCellForType(neededCellTypeForObject(side.object), side.place);
    // A reused cell is already in its frame; a new or parked one comes from spareHolder_ and is
    // hidden.
    if (cell->parentWidget() != side.frame) side.frame->addSubview(cell);
    cell->show();
    fillCell(cell, side.object, side.place);
  }
  const QVariant context = question->contextObject();
  // Without a context object the frame is only hidden. Its cell stays inside for a later question,
  // and layoutSubviews gives the question label the whole height of the middle column.
  if (context.isValid() && !context.isNull()) {
    showIn(contextHoldingView_, this, true);
    KvDatabaseMergeQuestionCell* cell =
        questionCellForType(neededCellTypeForObject(context), PlaceContext);
    if (cell->parentWidget() != contextHoldingView_) contextHoldingView_->addSubview(cell);
    cell->show();
    fillCell(cell, context, PlaceContext);
  } else {
    showIn(contextHoldingView_, this, false);
  }
  // A same-object question offers same, not same and, if asked for, the always pair. Otherwise A
  // and B are offered, with both added when the question allows it.
  showIn(chooseBothButton(), buttonsView_, showsBothButton_ && !showsSameButtons_);
  showIn(chooseAlwaysServerObjectButton(), buttonsView_, showsAlwaysButtons_);
  showIn(chooseAlwaysClientObjectButton(), buttonsView_, showsAlwaysButtons_);
  showIn(chooseIsSameButton(), buttonsView_, showsSameButtons_);
  showIn(chooseIsNotSameButton(), buttonsView_, showsSameButtons_);
  showIn(chooseServerObjectButton(), buttonsView_, !showsSameButtons_);
  showIn(chooseClientObjectButton(), buttonsView_, !showsSameButtons_);
  for (QWidget* view : std::initializer_list<QWidget*>{serverObjectSelection_, serverObjectLabel_,
                                                       clientObjectSelection_, clientObjectLabel_,
                                                       questionLabel_, buttonsView_})
    showIn(view, this, true);
  // takeAnswer and hideQuestionAnimated leave the buttons disabled. Enabling them has to come
  // before setFocus below, since Qt gives no focus to a disabled widget.
  for (KvButton* button : buttons_) button->setEnabled(true);
  questionOpen_ = true;
  layoutSubviews();
  // Return and the keys start on the answer that drops nothing: both objects kept where that is
  // offered, two objects kept apart rather than joined, else A's version, the one already in the
  // database merged into. A key typed at the window never takes B's version or cancels the run.
  KvButton* safe = showsSameButtons_  ? chooseIsNotSameButton()
                   : showsBothButton_ ? chooseBothButton()
                                      : chooseServerObjectButton();
  for (KvButton* button : buttons_)
    button->setKeyEquivalent(button == safe ? QStringLiteral("\r") : QString());
  safe->setFocus(Qt::OtherFocusReason);
}

KvButton* KvDatabaseMergeQuestionProgressView::defaultButton() const {
  // hideQuestionAnimated hides the strip but not the single buttons, so isShown alone could still
  // find one after the question was closed.
  if (!questionOpen_) return nullptr;
  for (KvButton* button : buttons_)
    if (button->isDefaultButton() && isShown(button)) return button;
  return nullptr;
}

// Closes the question without sending an answer; the argument is ignored and the widgets disappear
// at once. They keep their parents, so the next question only has to show them again.
void KvDatabaseMergeQuestionProgressView::hideQuestionAnimated(bool) {
  questionOpen_ = false;
  for (KvButton* button : buttons_) button->setEnabled(false);
  for (QWidget* view : std::initializer_list<QWidget*>{
           serverObjectSelection_, clientObjectSelection_, serverObjectLabel_, clientObjectLabel_,
           contextHoldingView_, questionLabel_, buttonsView_})
    showIn(view, this, false);
}

// Claims the right to answer: the first caller gets true and closes the question, a later one gets
// false until updateGuiWithQuestion opens another.
bool KvDatabaseMergeQuestionProgressView::takeAnswer() {
  if (!questionOpen_) return false;
  questionOpen_ = false;
  for (KvButton* button : buttons_) button->setEnabled(false);
  return true;
}

void KvDatabaseMergeQuestionProgressView::answer(quint64 code) {
  // The question is closed before the controller is told. If that call leads straight to the next
  // question, nothing afterwards closes it again.
  if (!takeAnswer()) return;
  if (guiCtrl_) guiCtrl_->guiFinishedWithQuestion(code);
}

void KvDatabaseMergeQuestionProgressView::chooseServerAction() { answer(1); }
void KvDatabaseMergeQuestionProgressView::chooseClientAction() { answer(2); }
void KvDatabaseMergeQuestionProgressView::chooseBothAction() { answer(3); }
void KvDatabaseMergeQuestionProgressView::chooseAlwaysServerAction() { answer(4); }
void KvDatabaseMergeQuestionProgressView::chooseAlwaysClientAction() { answer(5); }
void KvDatabaseMergeQuestionProgressView::chooseIsSameAction() { answer(6); }
void KvDatabaseMergeQuestionProgressView::chooseIsNotSameAction() { answer(7); }

void KvDatabaseMergeQuestionProgressView::viewWasClicked(KvDatabaseMergeQuestionCell* cell) {
  // A click on a side means choosing that side, which does not answer whether the two are the same
  // object; for that question only the buttons count.
  if (!cell || showsSameButtons_ || !questionOpen_) return;
  if (cell == serverObjectCell_)
    chooseServerAction();
  else if (cell == clientObjectCell_)
    chooseClientAction();
}

void KvDatabaseMergeQuestionProgressView::setFrame(const QRectF& frame) {
  // Compared before the base call, which takes over the new frame. A mere move needs no layout, as
  // children are placed relative to this view.
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeQuestionProgressView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

void KvDatabaseMergeQuestionProgressView::placeCell(KvViewBorderedContainerView* frame,
                                                    KvDatabaseMergeQuestionCell* cell) {
  if (!cell || cell->parentWidget() != frame) return;
  // Rounded up so that the cell stays clear of a fractional border; a width of 1 puts the cell at
  // (1, 1) and makes it 2 smaller in each direction.
  const double inset = std::ceil(frame->borderWidth());
  cell->setFrame(QRectF(inset, inset, frame->bounds().width() - 2 * inset,
                        frame->bounds().height() - 2 * inset));
}

// The side margins are 40. Of the width between them each object gets 30 percent, and the middle
// gets the rest less two gaps of 20. For W = 1000: Wi = 920, cw = 276 and mw = 328, so A covers 40
// to 316, the middle 336 to 664 and B 684 to 960.
void KvDatabaseMergeQuestionProgressView::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const double Wi = W - 80;
  const double pw = std::ceil(Wi / 2);
  progressBar_->setGeometry(QRectF(40 + std::ceil((Wi - pw) / 2), 40, pw, 20).toAlignedRect());
  const double th = progressTextLabel_->currentNeededSizeForWidth(Wi).height();
  progressTextLabel_->setFrame(QRectF(40, 80, Wi, th));
  // 198 is the 80 above the progress text plus the 78 high button strip and another 40. With H =
  // 700 and th = 20, avail = 482, ch = 386 and yc = 20 + 80 + 48 = 148.
  const double avail = H - th - 198;
  const double cw = std::ceil(0.3 * Wi);
  const double ch = std::ceil(0.8 * avail);
  const double yc = th + 80 + std::ceil((avail - ch) / 2);
  serverObjectSelection_->setFrame(QRectF(40, yc, cw, ch));
  const double ha = serverObjectLabel_->currentNeededSizeForWidth(cw).height();
  serverObjectLabel_->setFrame(QRectF(40, yc - ha, cw, ha));
  clientObjectSelection_->setFrame(QRectF(Wi - cw + 40, yc, cw, ch));
  const double hb = clientObjectLabel_->currentNeededSizeForWidth(cw).height();
  clientObjectLabel_->setFrame(QRectF(Wi - cw + 40, yc - hb, cw, hb));
  const double mw = Wi - 2 * cw - 40;
  if (isShown(contextHoldingView_)) {
    const double rest = H - yc - 118;
    // A question longer than its third of the height pushes the context down rather than
    // vanishing behind it (the fonts here run larger than the designed ones).
    const double needed = std::ceil(questionLabel_->currentNeededSizeForWidth(mw).height());
    // With H = 700 and yc = 148, rest = 434: a short question gets 130.2, one that needs 200 gets
    // 200, and one that needs 300 is held to 260.4, so that the context keeps at least 40 percent
    // of the rest.
    const double qh = std::min(std::max(0.3 * rest, needed), 0.6 * rest);
    questionLabel_->setFrame(QRectF(cw + 60, yc, mw, qh));
    contextHoldingView_->setFrame(
        QRectF(cw + 60 + std::ceil((mw - 0.7 * mw) / 2), yc + qh, 0.7 * mw, rest - qh));
  } else {
    questionLabel_->setFrame(QRectF(cw + 60, yc, mw, ch));
  }
  placeCell(serverObjectSelection_, serverObjectCell_);
  placeCell(clientObjectSelection_, clientObjectCell_);
  placeCell(contextHoldingView_, contextObjectCell_);
  buttonsView_->setFrame(QRectF(0, H - 78, W, 78));
  // Two rows of 24 sit at 10 and 44 in the 78 high strip, with 10 between and below them; a single
  // row is centred at (78 - 24) / 2 = 27.
  const double mainRowY = showsAlwaysButtons_ ? 10 : 27;
  auto place = [this](KvButton* button, double x, double y, double width) {
    // A button not shown so far is still under removedHolder_ and is left alone; it gets its frame
    // in the layout that updateGuiWithQuestion runs after moving it.
    if (button->parentWidget() == buttonsView_) button->setFrame(QRectF(x, y, width, 24));
  };
  place(chooseAlwaysServerObjectButton(), 40, 44, cw);
  place(chooseAlwaysClientObjectButton(), Wi + 40 - cw, 44, cw);
  place(chooseIsSameButton(), 40, mainRowY, cw);
  place(chooseIsNotSameButton(), Wi + 40 - cw, mainRowY, cw);
  place(chooseServerObjectButton(), 40, mainRowY, cw);
  place(chooseClientObjectButton(), Wi + 40 - cw, mainRowY, cw);
  const double bw = chooseBothButton()->neededSize().width();
  place(chooseBothButton(), W / 2 - std::ceil(bw / 2), mainRowY, bw);
}

bool KvDatabaseMergeQuestionProgressView::event(QEvent* event) {
  // The pixel ratio can change when the window moves to another screen or is first shown, so the
  // thin line set up in loadGuiElements is worked out again. The event still goes on to the base
  // class.
  if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::Show)
    buttonsView_->setBorderWidth(1.0 / std::max(1.0, devicePixelRatioF()));
  return KvView::event(event);
}
