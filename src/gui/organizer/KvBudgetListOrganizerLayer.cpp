#include "KvBudgetListOrganizerLayer.h"

#include "KvCBudgetManager.h"
#include "KvCDBudgetList.h"
#include "KvColor.h"
#include "KvFolderIndicatorLayer.h"
#include "KvImageLayer.h"
#include "KvOrganizerColorMarkLayer.h"
#include "KvOrganizerRowSupport.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "Transaction.h"

using kvorganizer::roundPoint;

KvBudgetListOrganizerLayer::KvBudgetListOrganizerLayer()
    : colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      folderIndicatorLayer_(std::make_shared<KvFolderIndicatorLayer>()),
      titleLayer_(kvorganizer::makeRowTextLayer()),
      subtextLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  colorMarkLayer_->setHidden(true);
  addSublayer(colorMarkLayer_);
  imageLayer_->setFrame(QRectF(6, 1, 42, 42));
  imageLayer_->setSvgData(kvorganizer::rowSvgNamed(QStringLiteral("folder.svg")));
  addSublayer(imageLayer_);
  folderIndicatorLayer_->setFrame(QRectF(13, 17, 16, 16));
  imageLayer_->addSublayer(folderIndicatorLayer_);
  titleLayer_->setFrame(QRectF(54, 18, 140, 18));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  addSublayer(titleLayer_);
  subtextLayer_->setFrame(QRectF(54, 0, 140, 18));
  subtextLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), 12, false));
  addSublayer(subtextLayer_);
  reloadTheme();
  // The row follows a theme change at once, as the stock rows do.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvBudgetListOrganizerLayer::~KvBudgetListOrganizerLayer() {
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
}

KvCDBudgetList* KvBudgetListOrganizerLayer::representedBudgetList() const {
  return dynamic_cast<KvCDBudgetList*>(representedElement());
}

void KvBudgetListOrganizerLayer::setRepresentedBudgetList(KvCDBudgetList* list) {
  setRepresentedElement(list);
}

void KvBudgetListOrganizerLayer::setBudget_manager(KvCBudgetManager* manager) {
  if (manager == budgetManager_) return;
  if (budgetManager_) budgetManager_->removeBudgetGuiController(this);
  budgetManager_ = manager;
  if (budgetManager_) budgetManager_->addBudgetGuiController(this);
}

void KvBudgetListOrganizerLayer::removeFromSuperlayerAndManager() {
  setBudget_manager(nullptr);
  removeFromSuperlayer();
}

void KvBudgetListOrganizerLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  const kvp::Transaction noActions(true);
  borderSize_ = 6;
  if (mode == 2) {
    titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
    folderIndicatorLayer_->setIndicatorWidth(1);
  } else if (mode == 3) {
    titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
    folderIndicatorLayer_->setIndicatorWidth(0.5);
  } else {
    titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
    folderIndicatorLayer_->setIndicatorWidth(1);
  }
  if (mode == 3) {
    if (subtextLayer_) subtextLayer_->removeFromSuperlayer();
    subtextLayer_.reset();
  } else {
    if (!subtextLayer_) {
      subtextLayer_ = kvorganizer::makeRowTextLayer();
      subtextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
      subtextLayer_->setContentsScale(contentsScale());
      addSublayer(subtextLayer_);
    }
    subtextLayer_->setFont(
        kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), subTextSize_, false));
  }
  titleLayer_->setFont(
      mode == 3 ? kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), titleTextSize_, false)
                : kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), titleTextSize_, true));
  updateFromRepresentedElement();
  layoutSublayersAnimated(false);
}

QRectF KvBudgetListOrganizerLayer::folderClickZone() const {
  return imageLayer_ ? imageLayer_->frame() : QRectF();
}

void KvBudgetListOrganizerLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  KvCDBudgetList* list = representedBudgetList();
  if (!list) return;
  const kvp::Transaction noActions(true);
  const QString name = list->name();
  titleLayer_->setText(name.isEmpty() ? kvp::tr("_FOLDER_WITHOUT_TITLE") : name);
  if (list->color_marked()) {
    colorMarkLayer_->setMarkColor(list->colorObject());
    colorMarkLayer_->setHidden(false);
  } else {
    colorMarkLayer_->setHidden(true);
  }
  // Turned about its centre: a half turn points the apex down (open), a quarter turn sideways.
  folderIndicatorLayer_->setTransform(QTransform().rotate(list->is_open() ? 180 : 90));
  updateColors();
}

void KvBudgetListOrganizerLayer::updateColors() {
  KvCDBudgetList* list = representedElementIsLive() ? representedBudgetList() : nullptr;
  const KvColor selectedFont = KvColor::kavaroOrganizerSelectedFontColor();
  const KvColor font = KvColor::kavaroOrganizerFontColor();
  const bool marked = list && list->color_marked();
  const bool hasName = list && !list->name().isEmpty();
  const kvp::Transaction noActions(true);
  if (selected())
    titleLayer_->setTextColor(hasName ? selectedFont : selectedFont.colorWithNewAlpha(0.4));
  else if (hasName)
    titleLayer_->setTextColor(marked ? selectedFont : font);
  else
    titleLayer_->setTextColor(font.colorWithNewAlpha(marked ? 0.25 : 0.4));
  if (subtextLayer_)
    subtextLayer_->setTextColor(selected() ? selectedFont : KvColor::kavaroOrganizerSubfontColor());
  const KvColor folderBorder =
      selected() ? selectedFont
                 : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderBorderColor"));
  if (auto svg = imageLayer_->svgData()) {
    svg->setMainColor((selected()
                           ? selectedFont.colorWithNewAlpha(0.3)
                           : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderColor")))
                          .systemColor());
    svg->setBorderColor(folderBorder.systemColor());
    imageLayer_->setNeedsDisplay();
  }
  folderIndicatorLayer_->setFillKvColor(
      selected() ? selectedFont.colorWithNewAlpha(0.3)
                 : KvColor::colorWithName(QStringLiteral("kavaroOrganizerFolderIndicatorColor")));
  folderIndicatorLayer_->setBorderKvColor(folderBorder);
}

void KvBudgetListOrganizerLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtextLayer_) subtextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvBudgetListOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  folderIndicatorLayer_->setContentsScale(scale);
  colorMarkLayer_->setNeedsDisplay();
}

void KvBudgetListOrganizerLayer::layoutSublayers() { layoutSublayersAnimated(false); }

void KvBudgetListOrganizerLayer::layoutSublayersAnimated(bool animated) {
  (void)animated;  // frames move with the section's explicit animations only
  if (cellMode_ < 1 || cellMode_ > 3) return;
  const kvp::Transaction noActions(true);
  const QRectF c = bounds();
  const double b = borderSize_, d = depth(), hT = titleFieldHeight_, hS = subTextFieldHeight_;
  const double right = c.x() + c.width();
  if (cellMode_ != 3) {
    const double yT = c.y() + c.height() - hT - b - 2;
    const double xI = c.x() + b + d;
    imageLayer_->setFrame(QRectF(xI, roundPoint(c.height() / 2 - 21), 42, 42));
    folderIndicatorLayer_->setFrame(
        QRectF(roundPoint((42 - 16) / 2.0), roundPoint((42 - 16) / 2.0) + 4, 16, 16));
    const double xS = xI + 42 + b;
    const double w = right - xS;
    if (w > 0) {
      titleLayer_->setFrame(QRectF(xS, yT, w - 2, hT));
      colorMarkLayer_->setFrame(QRectF(xS - 3, yT, w - 2 + 3, hT));
      if (subtextLayer_) subtextLayer_->setFrame(QRectF(xS, yT - hS, w, hS));
    }
    titleLayer_->setHidden(w <= 20);
    if (subtextLayer_) subtextLayer_->setHidden(w <= 20);
    return;
  }
  const double xI = c.x() + b + d;
  imageLayer_->setFrame(QRectF(xI, roundPoint(c.y() + (c.height() - 18) / 2), 18, 18));
  folderIndicatorLayer_->setFrame(
      QRectF(roundPoint((18 - 8) / 2.0), roundPoint((18 - 8) / 2.0) + 2, 8, 8));
  const double xS = xI + 18 + b;
  const double w = right - 2 - xS;
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (w > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, w - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, w - 2 + 9, hT + 2));
  }
  // A title a wider size hid comes back in the small size.
  titleLayer_->setHidden(false);
}

void KvBudgetListOrganizerLayer::updateBudgetListKeyPath(KvCDBudgetList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvBudgetListOrganizerLayer::budgetManagerWillDeallocate(KvCBudgetManager*) {
  budgetManager_ = nullptr;
}
