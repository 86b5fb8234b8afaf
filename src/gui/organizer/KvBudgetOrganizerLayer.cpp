#include "KvBudgetOrganizerLayer.h"

#include "KvAmountLayerCtrl.h"
#include "KvCBudgetManager.h"
#include "KvCDBudget.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"

using kvorganizer::roundPoint;

const QString KvBudgetOrganizerLayer::kColorsChangedNotification = QStringLiteral("ColorsChanged");

KvBudgetOrganizerLayer::KvBudgetOrganizerLayer()
    : colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      subtext1Layer_(kvorganizer::makeRowTextLayer()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      titleLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  colorMarkLayer_->setHidden(true);
  addSublayer(colorMarkLayer_);
  subtext1Layer_->setFrame(QRectF(58, 4, 134, 18));
  subtext1Layer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), 12, false));
  addSublayer(subtext1Layer_);
  amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
  amountLayerCtrl_->setFontSize(16);
  addSublayer(amountLayerCtrl_->layer());
  imageLayer_->setFrame(QRectF(8, 1, 42, 42));
  if (auto svg = kvorganizer::rowSvgNamed(QStringLiteral("budget.svg"))) {
    svg->setMainColor(
        KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).systemColor());
    svg->setBorderColor(KvColor::clearColor().systemColor());
    imageLayer_->setSvgData(svg);
  }
  addSublayer(imageLayer_);
  titleLayer_->setFrame(QRectF(58, 22, 134, 18));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  titleLayer_->setText(kvp::tr("_BUDGET_WITHOUT_NAME"));
  addSublayer(titleLayer_);
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  center.addObserver(
      kColorsChangedNotification, nullptr, [this](const kvp::Notification&) { updateColors(); },
      &context_);
  // The row follows a theme change at once, as the stock rows do.
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvBudgetOrganizerLayer::~KvBudgetOrganizerLayer() {
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
}

KvCDBudget* KvBudgetOrganizerLayer::representedBudget() const {
  return dynamic_cast<KvCDBudget*>(representedElement());
}

void KvBudgetOrganizerLayer::setRepresentedBudget(KvCDBudget* budget) {
  setRepresentedElement(budget);
}

void KvBudgetOrganizerLayer::setBudget_manager(KvCBudgetManager* manager) {
  if (manager == budgetManager_) return;
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = manager;
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
}

void KvBudgetOrganizerLayer::removeFromSuperlayerAndManager() {
  setBudget_manager(nullptr);
  removeFromSuperlayer();
}

void KvBudgetOrganizerLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  const kvp::Transaction noActions(true);
  borderSizeX_ = 8;
  borderSizeY_ = 4;
  if (mode == 2) {
    titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
    amountLayerCtrl_->setFontSize(14);
  } else if (mode == 3) {
    titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
    amountLayerCtrl_->setFontSize(13);
  } else {
    titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
    amountLayerCtrl_->setFontSize(16);
  }
  if (mode == 3) {
    if (subtext1Layer_) subtext1Layer_->removeFromSuperlayer();
    subtext1Layer_.reset();
  } else {
    if (!subtext1Layer_) {
      subtext1Layer_ = kvorganizer::makeRowTextLayer();
      subtext1Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
      subtext1Layer_->setContentsScale(contentsScale());
      addSublayer(subtext1Layer_);
    }
    subtext1Layer_->setFont(
        kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), subTextSize_, false));
  }
  titleLayer_->setFont(
      mode == 3 ? kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), titleTextSize_, false)
                : kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), titleTextSize_, true));
  updateFromRepresentedElement();
  layoutSublayersAnimated(false);
}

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
  if (!representedElementIsLive()) return;
  KvCDBudget* budget = representedBudget();
  if (!budget) return;
  const kvp::Transaction noActions(true);
  const QString name = budget->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_BUDGET_WITHOUT_NAME") : name);
  if (subtext1Layer_) {
    const QDateTime start = budget->start_date(), end = budget->end_date();
    QString period;
    if (start.isValid() && end.isValid())
      period = KvHelper::helper()->periodDescriptionForDate1Date2(start, end);
    subtext1Layer_->setText(period.isEmpty() ? QStringLiteral("?") : period);
  }
  // While a computation runs the last known amount stays.
  const kvp::Decimal remaining = budget->budget_remaining_amount();
  if (!remaining.isNaN()) amountLayerCtrl_->setNumValue(remaining);
  amountLayerCtrl_->setCurrencySymbol(budget->currency());
  amountLayerCtrl_->setIsCircaValue(budget->budget_is_circa_remaining_amount().toBool());
  if (auto svg = imageLayer_->svgData()) {
    svg->setBorderColor(tintForStatus(budget->budget_status()).systemColor());
    imageLayer_->setNeedsDisplay();
  }
  if (budget->color_marked()) {
    colorMarkLayer_->setMarkColor(budget->colorObject());
    colorMarkLayer_->setHidden(false);
  } else {
    colorMarkLayer_->setHidden(true);
  }
  updateColors();
}

void KvBudgetOrganizerLayer::updateColors() {
  KvCDBudget* budget = representedElementIsLive() ? representedBudget() : nullptr;
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const bool marked = budget && budget->color_marked();
  const bool hasName = budget && !budget->name().isEmpty();
  const kvp::Transaction noActions(true);
  if (selected())
    titleLayer_->setTextColor(hasName ? selectedFont : selectedFont.colorWithNewAlpha(0.4));
  else if (hasName)
    titleLayer_->setTextColor(marked ? selectedFont : font);
  else
    titleLayer_->setTextColor(font.colorWithNewAlpha(marked ? 0.25 : 0.4));
  if (subtext1Layer_)
    subtext1Layer_->setTextColor(selected() ? selectedFont
                                            : KvColor::kavaroOrganizerSubfontColor());
  if (selected()) {
    amountLayerCtrl_->setColor(selectedFont);
  } else if (budget) {
    const QVariant status = budget->budget_status();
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

void KvBudgetOrganizerLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtext1Layer_) subtext1Layer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvBudgetOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
  colorMarkLayer_->setNeedsDisplay();
}

void KvBudgetOrganizerLayer::layoutSublayers() { layoutSublayersAnimated(false); }

void KvBudgetOrganizerLayer::layoutSublayersAnimated(bool animated) {
  (void)animated;  // frames move with the section's explicit animations only
  if (cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  const QRectF c = bounds();
  const double bx = borderSizeX_, by = borderSizeY_, d = depth();
  const double hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  const QSizeF amountSize = amountLayerCtrl_->neededSize();
  double xA = right - amountSize.width() - bx;
  if (cellMode_ != 3) {
    const double yT = c.y() + c.height() - hT - by;
    amountLayerCtrl_->setFrame(QRectF(xA, yT - 1, amountSize.width(), amountSize.height()));
    const double xI = c.x() + bx + d;
    imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 42) / 2), 42, 42));
    const double xS = xI + 42 + bx;
    const double wT = xA - bx - xS;
    if (wT > 0) {
      titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
      colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
    }
    if (subtext1Layer_) {
      subtext1Layer_->setFrame(QRectF(xS, c.y() + (cellMode_ == 2 ? 7 : 4), right - xS - bx, hS));
      subtext1Layer_->setHidden(false);
    }
    titleLayer_->setHidden(wT <= 20);
    // An amount the small size hid comes back here: no rule of this size hides it.
    amountLayerCtrl_->layer()->setHidden(false);
    return;
  }
  amountLayerCtrl_->setFrame(QRectF(xA,
                                    roundPoint(c.y() + (c.height() - amountSize.height()) / 2) + 1,
                                    amountSize.width(), amountSize.height()));
  const double xI = c.x() + bx + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  const double xS = xI + 18 + bx;
  const bool amountShown = xS + 32 <= xA;
  amountLayerCtrl_->layer()->setHidden(!amountShown);
  if (!amountShown) xA = right - bx;
  const double r = xA <= d + 42 ? right : xA;
  const double wT = r - 5 - xS;
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  // A title a wider size hid comes back in the small size.
  titleLayer_->setHidden(false);
}

void KvBudgetOrganizerLayer::updateBudgetKeyPath(KvCDBudget* budget, const QString&) {
  if (budget && budget == representedElement()) updateFromRepresentedElement();
}

void KvBudgetOrganizerLayer::budgetManagerWillDeallocate(KvCBudgetManager*) {
  budgetManager_ = nullptr;
}
