/*
 * Shows one budget as an organizer row: icon, name, period and remaining amount. A change reported
 * by the budget manager runs updateFromRepresentedElement, which reads the budget again, calls
 * updateColors and lays the row out if the widths may have changed. A colour notification or a
 * call from outside can run updateColors alone, so it reads the state from the budget itself. The
 * state reaches the row in two ways: as the icon's border tint, set in the refresh, and as the
 * amount's colour, set in updateColors.
 */
#include "KvBudgetOrganizerLayer.h"

#include "KvAmountLayerCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvImageLayer.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"

const QString KvBudgetOrganizerLayer::kColorsChangedNotification =
    KvColor::colorsChangedNotification();

namespace {

KvOrganizerListRowLayer::Parts budgetRowParts() {
  KvOrganizerListRowLayer::Parts parts;
  parts.iconName = QStringLiteral("budget.svg");
  parts.imageFrame = QRectF(8, 1, 42, 42);
  // The left edge is border 8 + icon 42 + border 8 = 58.
  parts.titleFrame = QRectF(58, 22, 134, 18);
  parts.subtextFrame = QRectF(58, 4, 134, 18);
  parts.borderX = 8;
  parts.deferred = true;
  return parts;
}

}  // namespace

KvBudgetOrganizerLayer::KvBudgetOrganizerLayer() : KvOrganizerListRowLayer(budgetRowParts()) {
  // Theme colours are copied into the layers and the icon, so they must be set again when the
  // colour set changes.
  kvp::NotificationCenter::defaultCenter().addObserver(
      kColorsChangedNotification, nullptr, [this](const kvp::Notification&) { updateColors(); },
      &context_);
}

void KvBudgetOrganizerLayer::dressOwnParts() {
  const kvp::Transaction noActions(true);
  // The state tints the border later; until then the icon has none.
  if (auto svg = imageLayer_->svgData()) {
    // The colours go into the SVG data rather than through the layer, so the layer has to be told
    // to redraw.
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).systemColor());
    svg->setBorderColor(KvColor::clearColor().systemColor());
    imageLayer_->setNeedsDisplay();
  }
  titleLayer_->setText(kvp::tr("_BUDGET_WITHOUT_NAME"));
}

KvBudgetOrganizerLayer::~KvBudgetOrganizerLayer() {
  // The manager holds this row as a controller, so it must be unregistered before the row is gone.
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
}

KvCDBudget* KvBudgetOrganizerLayer::representedBudget() const {
  return dynamic_cast<KvCDBudget*>(representedElement());
}

void KvBudgetOrganizerLayer::setRepresentedBudget(KvCDBudget* budget) {
  setRepresentedElement(budget);
}

void KvBudgetOrganizerLayer::setBudget_manager(KvCBudgetManager* manager) {
  // Returning early keeps the row from being registered twice with one manager.
  if (manager == budgetManager_) return;
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = manager;
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
}

void KvBudgetOrganizerLayer::removeFromSuperlayerAndManager() {
  setBudget_manager(nullptr);
  removeFromSuperlayer();
}

// State 0 gives no tint, 1 half-transparent yellow and 2 half-transparent red. A missing state, 3
// and unknown numbers all end in the grey below.
KvColor KvBudgetOrganizerLayer::tintForStatus(const QVariant& status) {
  if (status.isValid()) {
    switch (status.toLongLong()) {
      case 0:
        return KvColor::clearColor();
      case 1:
        return KvColor::colorWithSystemColor(QColor::fromRgbF(1.0f, 1.0f, 0.0f, 0.5f));
      case 2:
        return KvColor::colorWithSystemColor(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f));
      default:
        break;
    }
  }
  return KvColor::colorWithSystemColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f));
}

void KvBudgetOrganizerLayer::updateFromRepresentedElement() {
  // The text and amount parts are used below without null checks, and a budget that is no longer
  // live must not be read.
  if (contentPending() || !representedElementIsLive()) return;
  KvCDBudget* budget = representedBudget();
  if (!budget) return;
  const kvp::Transaction noActions(true);
  // Where the amount goes (beside the name or beside the period) depends on the widths of the
  // name and of the amount: a change of either lays the row out again.
  const QString shownTitle = titleLayer_->text();
  // Title and amount size are taken before the new values go in; the comparison at the end needs
  // the old ones.
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  const QString name = budget->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_BUDGET_WITHOUT_NAME") : name);
  if (subtextLayer_) {
    const QDateTime start = budget->start_date(), end = budget->end_date();
    QString period;
    // Both dates are needed: with a start but no end the period stays empty and the row shows "?".
    if (start.isValid() && end.isValid())
      period = KvHelper::helper()->periodDescriptionForDate1Date2(start, end);
    subtextLayer_->setText(period.isEmpty() ? QStringLiteral("?") : period);
  }
  // While a computation runs the last known amount stays.
  const kvp::Decimal remaining = budget->budget_remaining_amount();
  // NaN stands for no result yet, so the controller keeps its previous number.
  if (!remaining.isNaN()) amountLayerCtrl_->setNumValue(remaining);
  amountLayerCtrl_->setCurrencySymbol(budget->currency());
  amountLayerCtrl_->setIsCircaValue(budget->budget_is_circa_remaining_amount().toBool());
  // Lines no rate converts count as nothing: the sign marks the figure incomplete, as the
  // budget's page says.
  amountLayerCtrl_->setShowWarning(!budget->current_missing_rate_currencies.isEmpty());
  if (auto svg = imageLayer_->svgData()) {
    // Set here and not in updateColors, so a selection or theme change leaves the tint alone.
    svg->setBorderColor(tintForStatus(budget->budget_status()).systemColor());
    imageLayer_->setNeedsDisplay();
  }
  showColorMark(budget->color_marked(), budget->colorObject());
  updateColors();
  // Compared last, when text, number, currency and signs are all set; a refresh that changes
  // neither skips the layout.
  if (shownTitle != titleLayer_->text() || amountSize != amountLayerCtrl_->neededSize())
    layoutSublayersAnimated(false);
}

void KvBudgetOrganizerLayer::updateColors() {
  if (contentPending()) return;
  // Without a live budget the text and icon colours are still set, but an unselected amount keeps
  // its colour.
  KvCDBudget* budget = representedElementIsLive() ? representedBudget() : nullptr;
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  applyTextColors(budget && !budget->name().isEmpty(), budget && budget->color_marked());
  const kvp::Transaction noActions(true);
  // Selection wins over the state, so the amount is drawn in the selected font colour whatever the
  // state is.
  if (selected()) {
    amountLayerCtrl_->setColor(selectedFont);
  } else if (budget) {
    const QVariant status = budget->budget_status();
    // State 3 is treated like a missing one. A number such as 7 matches no branch here, while
    // tintForStatus still gives it the grey border.
    if (!status.isValid() || status.toLongLong() == 3)
      amountLayerCtrl_->setColor(KvColor::grayColor());
    else if (status.toLongLong() == 0)
      amountLayerCtrl_->setColor(KvColor::kavaroPositiveColor());
    else if (status.toLongLong() == 1)
      amountLayerCtrl_->setColor(KvColor::kavaroWarningColor());
    else if (status.toLongLong() == 2)
      amountLayerCtrl_->setColor(KvColor::kavaroNegativeColor());
    // Any other state leaves the colour it had.
  }
  if (auto svg = imageLayer_->svgData()) {
    // The border keeps the state's tint in both states.
    svg->setMainColor(
        (selected() ? selectedFont
                    : KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")))
            .systemColor());
    imageLayer_->setNeedsDisplay();
  }
}

void KvBudgetOrganizerLayer::layoutSublayersAnimated(bool) {
  if (contentPending() || cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  // Mode 3 has its own small layout; modes 1 and 2 share one and differ in the value passed, 4 or
  // 7.
  if (cellMode_ == 3)
    layoutSmallRow();
  else
    layoutElementRow(cellMode_ == 2 ? 7 : 4);
}

void KvBudgetOrganizerLayer::updateBudgetKeyPath(KvCDBudget* budget, const QString&) {
  if (budget && budget == representedElement()) updateFromRepresentedElement();
}

void KvBudgetOrganizerLayer::budgetManagerWillDeallocate(KvCBudgetManager*) {
  // The manager is going away: drop the pointer so that neither the destructor nor a later change
  // of manager calls it.
  budgetManager_ = nullptr;
}
