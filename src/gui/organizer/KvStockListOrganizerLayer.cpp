#include "KvStockListOrganizerLayer.h"

#include <cmath>

#include "KvAmountLayerCtrl.h"
#include "KvColor.h"
#include "KvCDStockList.h"
#include "KvCStockManager.h"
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

KvStockListOrganizerLayer::KvStockListOrganizerLayer()
    : colorMarkLayer_(std::make_shared<KvOrganizerColorMarkLayer>()),
      imageLayer_(std::make_shared<KvImageLayer>()),
      folderIndicatorLayer_(std::make_shared<KvFolderIndicatorLayer>()),
      amountLayerCtrl_(std::make_unique<KvAmountLayerCtrl>()),
      titleLayer_(kvorganizer::makeRowTextLayer()),
      subtextLayer_(kvorganizer::makeRowTextLayer()) {
  const kvp::Transaction noActions(true);
  setFrame(QRectF(0, 0, 200, 44));
  colorMarkLayer_->setHidden(true);
  addSublayer(colorMarkLayer_);
  imageLayer_->setFrame(QRectF(2, 2, 42, 42));
  imageLayer_->setSvgData(kvorganizer::rowSvgNamed(QStringLiteral("folder.svg")));
  addSublayer(imageLayer_);
  folderIndicatorLayer_->setFrame(QRectF(13, 17, 16, 16));
  imageLayer_->addSublayer(folderIndicatorLayer_);
  amountLayerCtrl_->setFontName(QStringLiteral("HelveticaNeue"));
  amountLayerCtrl_->setFontSize(16);
  addSublayer(amountLayerCtrl_->layer());
  titleLayer_->setFrame(QRectF(54, 22, 140, 18));
  titleLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue-Bold"), 14, true));
  addSublayer(titleLayer_);
  subtextLayer_->setFrame(QRectF(54, 4, 140, 18));
  subtextLayer_->setFont(kvorganizer::rowFont(QStringLiteral("HelveticaNeue"), 12, false));
  addSublayer(subtextLayer_);
  reloadTheme();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &context_);
}

KvStockListOrganizerLayer::~KvStockListOrganizerLayer() {
  if (stockManager_) stockManager_->removeStockGuiController(this);
}

KvCDStockList* KvStockListOrganizerLayer::representedStockList() const {
  return dynamic_cast<KvCDStockList*>(representedElement());
}

void KvStockListOrganizerLayer::setRepresentedStockList(KvCDStockList* list) {
  setRepresentedElement(list);
}

void KvStockListOrganizerLayer::setStockManager(KvCStockManager* manager) {
  if (manager == stockManager_) return;
  if (stockManager_) stockManager_->removeStockGuiController(this);
  stockManager_ = manager;
  if (stockManager_) stockManager_->addStockGuiController(this);
}

void KvStockListOrganizerLayer::removeFromSuperlayerAndManager() {
  setStockManager(nullptr);
  removeFromSuperlayer();
}

void KvStockListOrganizerLayer::setCellMode(uint32_t mode) {
  if (mode == cellMode_) return;
  cellMode_ = mode;
  const kvp::Transaction noActions(true);
  borderSizeX_ = 6;
  borderSizeY_ = 4;
  if (mode == 2) {
    titleTextSize_ = 12, titleFieldHeight_ = 16, subTextSize_ = 10, subTextFieldHeight_ = 13;
    amountLayerCtrl_->setFontSize(14);
    folderIndicatorLayer_->setIndicatorWidth(1);
  } else if (mode == 3) {
    titleTextSize_ = 12, titleFieldHeight_ = 18, subTextSize_ = 0, subTextFieldHeight_ = 0;
    amountLayerCtrl_->setFontSize(13);
    folderIndicatorLayer_->setIndicatorWidth(0.5);
  } else {
    titleTextSize_ = 14, titleFieldHeight_ = 18, subTextSize_ = 12, subTextFieldHeight_ = 18;
    amountLayerCtrl_->setFontSize(16);
    folderIndicatorLayer_->setIndicatorWidth(1);
  }
  if (mode == 3) {
    if (subtextLayer_) subtextLayer_->removeFromSuperlayer();
    subtextLayer_.reset();
  } else {
    if (!subtextLayer_) {
      subtextLayer_ = kvorganizer::makeRowTextLayer();
      subtextLayer_->setFrame(QRectF(54, 4, 140, subTextFieldHeight_));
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

QRectF KvStockListOrganizerLayer::folderClickZone() const {
  return imageLayer_ ? imageLayer_->frame() : QRectF();
}

void KvStockListOrganizerLayer::updateFromRepresentedElement() {
  if (!representedElementIsLive()) return;
  KvCDStockList* list = representedStockList();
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
  if (subtextLayer_) {
    const qsizetype count = list->countOfIncludedStocks();
    if (count == 0)
      subtextLayer_->setText(kvp::tr("_NO_STOCKS"));
    else if (count == 1)
      subtextLayer_->setText(kvp::tr("_ONE_STOCK"));
    else
      subtextLayer_->setText(kvp::tr("_NUM_STOCKS").arg(count));
  }
  const kvp::Decimal amount = list->amount();
  amountLayerCtrl_->setNumValue(amount.isNaN() ? std::nullopt
                                               : std::optional<kvp::Decimal>(amount));
  amountLayerCtrl_->setCurrencySymbol(list->currency());
  // Turned about its centre: a half turn points the apex down (open), a quarter turn sideways.
  folderIndicatorLayer_->setTransform(QTransform().rotate(list->is_open() ? 180 : 90));
  updateColors();
}

void KvStockListOrganizerLayer::updateColors() {
  KvCDStockList* list = representedElementIsLive() ? representedStockList() : nullptr;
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
  // Unselected, the amount's sign colours apply.
  amountLayerCtrl_->setFontColor(selected() ? std::optional<KvColor>(selectedFont) : std::nullopt);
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

void KvStockListOrganizerLayer::reloadTheme() {
  titleLayer_->setTextColor(KvColor::kavaroOrganizerFontColor());
  if (subtextLayer_) subtextLayer_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  updateFromRepresentedElement();
  setNeedsDisplay();
}

void KvStockListOrganizerLayer::setContentsScale(double scale) {
  const kvp::Transaction noActions(true);
  KvOrganizerStdElementLayer::setContentsScale(scale);
  for (const auto& layer : sublayers()) layer->setContentsScale(scale);
  folderIndicatorLayer_->setContentsScale(scale);
  amountLayerCtrl_->setContentsScale(scale);
  colorMarkLayer_->setNeedsDisplay();
}

void KvStockListOrganizerLayer::layoutSublayers() { layoutSublayersAnimated(false); }

void KvStockListOrganizerLayer::layoutSublayersAnimated(bool animated) {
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
    imageLayer_->setFrame(QRectF(xI, roundPoint(c.height() / 2 - 21), 42, 42));
    const double xS = xI + 42 + bx;
    const double r = xA <= d + 42 ? right : xA;
    const double wT = r - 5 - xS;
    folderIndicatorLayer_->setFrame(
        QRectF(roundPoint((42 - 16) / 2.0), roundPoint((42 - 16) / 2.0) + 4, 16, 16));
    if (wT > 0) {
      titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
      colorMarkLayer_->setFrame(QRectF(xS - 3, yT, wT - 2 + 3, hT));
    }
    if (subtextLayer_) {
      subtextLayer_->setFrame(QRectF(xS, c.y() + by, right - xS - bx, hS));
      subtextLayer_->setHidden(right - xS <= 20);
    }
    amountLayerCtrl_->layer()->setHidden(xA <= d + 42);
    titleLayer_->setHidden(wT <= 20);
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
  folderIndicatorLayer_->setFrame(
      QRectF(roundPoint((18 - 8) / 2.0), roundPoint((18 - 8) / 2.0) + 2, 8, 8));
  const double yT = roundPoint(c.y() + (c.height() - hT) / 2) + 1;
  if (wT > 0) {
    titleLayer_->setFrame(QRectF(xS, yT, wT - 2, hT));
    colorMarkLayer_->setFrame(QRectF(xS - 3, yT - 2, wT - 2 + 9, hT + 2));
  }
  // A title a wider size hid comes back in the small size.
  titleLayer_->setHidden(false);
}

void KvStockListOrganizerLayer::updateStockListKeyPath(KvCDStockList* list, const QString&) {
  if (list && list == representedElement()) updateFromRepresentedElement();
}

void KvStockListOrganizerLayer::stockManagerWillDeallocate(KvCStockManager*) {
  stockManager_ = nullptr;
}
