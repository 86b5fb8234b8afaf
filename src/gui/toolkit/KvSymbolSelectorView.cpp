/*
 * Shows a grid of symbol buttons whose icons are drawn on a background thread. loadGui picks the
 * names, settles the colours and builds the buttons with a placeholder; a renderer then loads and
 * draws each symbol and queues the result to deliverIcon on the main thread. One index ties
 * together the name, the button, its tag and the delivered drawing. Each rebuild raises the
 * generation number, by which late icons of an earlier grid are recognised. Colours must be set
 * before the renderer starts, and cancelled threads are kept until they have finished.
 */
#include "KvSymbolSelectorView.h"

#include <QtCore/QThread>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

#include "KvButton.h"
#include "KvPopover.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"
#include "ThemePalette.h"

namespace {

constexpr double kInset = 8;
constexpr double kTopRow = 22;
// The smallest cell width, which decides how many columns fit; cells then grow to share the row.
constexpr double kMinCell = 64;
constexpr double kIconSide = 40;

}  // namespace

const QStringList& KvSymbolSelectorView::accountSymbols() {
  static const QStringList names{QStringLiteral("bank.svg"), QStringLiteral("coins.svg"),
                                 QStringLiteral("creditcard.svg")};
  return names;
}

const QStringList& KvSymbolSelectorView::categorySymbols() {
  static const QStringList names = [] {
    QStringList list;
    for (const char* name :
         {"watch",     "money",      "shopping",    "jewelry",       "shirt",      "shoe",
          "shield",    "computer",   "service",     "gift",          "cigarette",  "scissor",
          "tree",      "tooth",      "photo",       "music",         "target",     "toothbrush",
          "rent",      "couch",      "trash",       "water",         "thunder",    "light",
          "fire",      "wood",       "baby_bottle", "baby_pacifier", "teddy",      "balloons",
          "phone",     "smartphone", "health",      "health2",       "wheelchair", "pets",
          "cat",       "dog",        "fish",        "horse",         "mouse",      "rabbit",
          "education", "book",       "calculator",  "case",          "plane",      "vacation",
          "train",     "barbell",    "football",    "running",       "soccer",     "baseball",
          "dance",     "apple",      "carrot",      "bottle",        "cocktail",   "fork_and_knife",
          "steak",     "car",        "sports_car",  "pickup",        "bus",        "motorcycle",
          "fuel",      "gamepad",    "video",       "cinema",        "hammer",     "at",
          "club",      "diamonds",   "heart",       "spade",         "law",        "question",
          "percent",   "wlan"})
      list.append(QString::fromLatin1(name) + QStringLiteral(".svg"));
    return list;
  }();
  return names;
}

KvSymbolSelectorView::KvSymbolSelectorView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  pictureButton_ = new KvButton(QRectF(kInset, kInset, frame.width() - 2 * kInset, kTopRow));
  pictureButton_->setControlType(0);
  pictureButton_->setText(kvp::tr("_CATEGORY_CHOOSE_IMAGE_BTN_TITLE"));
  pictureButton_->setTitle_short(kvp::tr("_CATEGORY_CHOOSE_IMAGE_BTN_TITLE_SHORT"));
  kvp::ThemePalette::follow(pictureButton_);
  addSubview(pictureButton_);
  scrollView_ = new KvScrollView(bounds());
  scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  addSubview(scrollView_);
}

KvSymbolSelectorView::~KvSymbolSelectorView() {
  // Every renderer ends before the view does: none can hand an icon to a freed view.
  cancelRenderer();
  // cancelRenderer has just moved the current thread into retired_, so this loop covers it as well
  // as older ones still running. Icons they had already queued are discarded by Qt together with
  // the view.
  for (const std::unique_ptr<QThread>& thread : retired_) thread->wait();
}

KvPopover* KvSymbolSelectorView::holdingPopOver() const { return holdingPopOver_; }
void KvSymbolSelectorView::setHoldingPopOver(KvPopover* popover) { holdingPopOver_ = popover; }
KvButton* KvSymbolSelectorView::choosePixelImageButton() const { return pictureButton_; }
KvButton* KvSymbolSelectorView::deleteButton() const { return deleteButton_; }
KvScrollView* KvSymbolSelectorView::scrollView() const { return scrollView_; }
bool KvSymbolSelectorView::isRendering() const { return renderer_ && !renderer_->isFinished(); }

void KvSymbolSelectorView::setPixelImageAction(std::function<void()> action) {
  pixelImageAction_ = std::move(action);
  if (pictureButton_) {
    // The handler reads pixelImageAction_ when clicked, so an empty action makes the click do
    // nothing.
    pictureButton_->setActionForTarget(QStringLiteral("pixelImageAction"), this,
                                       [this](const QVariant&) {
                                         if (pixelImageAction_) pixelImageAction_();
                                       });
  }
}

void KvSymbolSelectorView::showDeleteButtonWithAction(std::function<void()> action) {
  // The button is made on the first call, and the layout run then takes its width from the picture
  // button. Later calls just replace the action.
  if (!deleteButton_) {
    deleteButton_ = new KvButton();
    deleteButton_->setControlType(0);
    deleteButton_->setText(kvp::tr("_DELETE"));
    kvp::ThemePalette::follow(deleteButton_);
    addSubview(deleteButton_);
    layoutSubviews();
  }
  deleteAction_ = std::move(action);
  deleteButton_->setActionForTarget(QStringLiteral("deleteAction"), this, [this](const QVariant&) {
    if (deleteAction_) deleteAction_();
  });
}

void KvSymbolSelectorView::loadGui() {
  buildSymbolFileNames();
  // If either colour is missing, both are replaced. This has to come before buildButtons, because
  // the renderer it starts dereferences both optionals.
  if (!symbolColor_ || !symbolBorderColor_) {
    symbolColor_ = KvColor::redColor();
    symbolBorderColor_ = KvColor::greenColor();
  }
  buildButtons();
}

void KvSymbolSelectorView::buildSymbolFileNames() {
  if (showingSymbols_ == 0) {
    names_ = accountSymbols();
  } else if (showingSymbols_ == 1) {
    names_ = categorySymbols();
  } else {
    names_.clear();
  }
}

void KvSymbolSelectorView::buildButtons() {
  // A renderer of an earlier showing stops; its icons no longer match any button.
  cancelRenderer();
  // Icons already queued by the cancelled renderer carry the old number, so deliverIcon drops
  // them.
  ++generation_;
  delivered_ = 0;
  for (const QPointer<KvButton>& button : buttons_)
    if (button) button->deleteLater();
  // deleteLater keeps the old buttons alive until control is back in the event loop; hiding them
  // takes them off the screen before the new grid appears.
  for (const QPointer<KvButton>& button : buttons_)
    if (button) button->hide();
  buttons_.clear();
  // One empty slot per name; a slot stays null until its icon has been delivered.
  deliveredSvgs_.assign(size_t(names_.size()), nullptr);
  if (!names_.isEmpty()) {
    std::shared_ptr<SVGData> placeholder =
        SVGData::svgNamed(QStringLiteral("svg/category_placeholder.svg"));
    if (placeholder) {
      placeholder->setMainColor(KvColor::lightGrayColor().systemColor());
      placeholder->setBorderColor(KvColor::lightGrayColor().systemColor());
    }
    for (int i = 0; i < names_.size(); ++i) {
      auto* button = new KvButton(QRectF(0, 0, 20, 20));
      button->setButtonStyle(5);
      button->setTag(i);
      button->setActionForTarget(QStringLiteral("symbolButtonAction:"), this,
                                 [this, i](const QVariant&) {
                                   // The handler holds the index rather than the button and looks
                                   // it up again at click time, as the list may have been rebuilt
                                   // or the button deleted.
                                   if (i < buttons_.size() && buttons_.at(i))
                                     symbolButtonAction(*buttons_.at(i));
                                 });
      if (placeholder) button->setSvgData(placeholder);
      scrollView_->addSubviewScrollable(button);
      button->show();
      buttons_.append(button);
    }
    startGeneratingSVGsOnBackgroundThread();
  }
  layoutSubviews();
}

// Places the top row and then the grid. In a 300 wide view the inner width is 284; a delete button
// needing 50 gets 54, leaving the picture button 284 - 62 = 222, with the delete button at x =
// 238. The grid keeps the full 284: floor(284 / 64) = 4 columns of 71. Button 5 falls in row 1,
// column 1, at (71, 79), and the 80 category symbols take 20 rows, a content height of 8 + 20 × 71
// = 1428.
void KvSymbolSelectorView::layoutSubviews() {
  const QRectF b = bounds();
  QRectF r = b.adjusted(kInset, kInset, -kInset, -kInset);
  if (deleteButton_) {
    const double d = std::ceil(deleteButton_->neededWidth() + 4);
    r.setWidth(r.width() - (d + 8));
    deleteButton_->setFrame(QRectF(r.right() + 8, r.top(), d, kTopRow));
  }
  if (pictureButton_) pictureButton_->setFrame(QRectF(r.left(), r.top(), r.width(), kTopRow));
  if (!scrollView_) return;
  const double top = r.top() + kTopRow;
  scrollView_->setFrame(QRectF(b.left() + kInset, top, b.width() - 2 * kInset, b.bottom() - top));
  const double w = scrollView_->frame().width();
  // At least one column, even when the view is narrower than a cell; zero would break the
  // divisions below.
  const int perRow = std::max(1, int(std::floor(w / kMinCell)));
  const double cell = std::floor(w / perRow);
  int rows = 0;
  for (int i = 0; i < buttons_.size(); ++i) {
    const int row = i / perRow;
    const int column = i % perRow;
    if (buttons_.at(i))
      buttons_.at(i)->setFrame(QRectF(column * cell, kInset + row * cell, cell, cell));
    rows = row + 1;
  }
  scrollView_->setScrollableContentSize(QSizeF(w, kInset + rows * cell));
}

void KvSymbolSelectorView::symbolButtonAction(KvButton& sender) {
  const qint64 tag = sender.tag();
  if (tag < 0 || tag >= names_.size()) return;
  // A copy, since the action may rebuild the list while it still uses the name.
  const QString name = names_.at(int(tag));
  // The action may destroy this view. The guarded pointer then turns null and no member is touched
  // afterwards.
  const QPointer<KvSymbolSelectorView> alive(this);
  if (symbolAction_) symbolAction_(name);
  if (alive && holdingPopOver_) holdingPopOver_->performClose(&sender);
}

void KvSymbolSelectorView::setSymbolColorWithBorderColor(const std::optional<KvColor>& main,
                                                         const std::optional<KvColor>& border) {
  if (!main || !border) return;
  if (symbolColor_ && symbolBorderColor_ && *symbolColor_ == *main &&
      *symbolBorderColor_ == *border)
    return;
  symbolColor_ = main;
  symbolBorderColor_ = border;
  updateButtonColors();
}

// Redraws the icons that have arrived; those still on their way are corrected in deliverIcon.
// Changing a delivered drawing here does not clash with the renderer, which is done with it before
// queuing it.
void KvSymbolSelectorView::updateButtonColors() {
  const double ratio = std::max(2.0, devicePixelRatioF());
  for (size_t i = 0; i < deliveredSvgs_.size(); ++i) {
    const std::shared_ptr<SVGData>& svg = deliveredSvgs_[i];
    if (!svg || int(i) >= buttons_.size() || !buttons_.at(int(i))) continue;
    svg->setMainColor(symbolColor_->systemColor());
    svg->setBorderColor(symbolBorderColor_->systemColor());
    buttons_.at(int(i))->setImage(renderIcon(*svg, ratio));
  }
}

// Draws a symbol centred in a 40 point square with its proportions kept. It uses no view state, so
// the renderer thread and the main thread can both call it. At ratio 2 the image is 80 × 80
// pixels; a 100 × 50 view box gets the scale min(0.4, 0.8) = 0.4, becomes 40 × 20 and is moved
// down by 10. An empty view box gives a fully transparent image.
QImage KvSymbolSelectorView::renderIcon(const SVGData& svg, double ratio) {
  const int side = int(std::lround(kIconSide * ratio));
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before the painter is opened, so that painting is measured in points and not in pixels.
  image.setDevicePixelRatio(ratio);
  const QRectF box = svg.viewBox();
  if (box.width() > 0 && box.height() > 0) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::min(kIconSide / box.width(), kIconSide / box.height());
    painter.translate((kIconSide - box.width() * scale) / 2,
                      (kIconSide - box.height() * scale) / 2);
    painter.scale(scale, scale);
    // The last transform set is the first applied to the drawing: it brings the view box's corner
    // to the origin before scaling and centring.
    painter.translate(-box.topLeft());
    svg.drawInCGContext(painter);
  }
  return image;
}

// Asks the current renderer to stop without waiting for it. The thread shares the flag, so
// dropping this reference leaves its copy valid. The QThread moves to retired_ because destroying
// one that is still running aborts the program.
void KvSymbolSelectorView::cancelRenderer() {
  if (cancel_) cancel_->store(true);
  cancel_.reset();
  if (renderer_) retired_.push_back(std::move(renderer_));
  // Finished renderers are let go; running ones stay until they see the cancel.
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const std::unique_ptr<QThread>& t) { return t->isFinished(); }),
                 retired_.end());
}

void KvSymbolSelectorView::startGeneratingSVGsOnBackgroundThread() {
  // When rendering is switched off, the buttons keep their placeholders.
  if (isRendering() || !rendererEnabled_ || names_.isEmpty()) return;
  // Each run gets a flag of its own, so starting a new renderer cannot revive a cancelled one that
  // has not yet looked.
  cancel_ = std::make_shared<std::atomic_bool>(false);
  // The thread gets its own copies: it never reads the view's list or colours.
  const QStringList names = names_;
  const QColor main = symbolColor_->systemColor();
  const QColor border = symbolBorderColor_->systemColor();
  const double ratio = std::max(2.0, devicePixelRatioF());
  const uint64_t generation = generation_;
  const std::shared_ptr<std::atomic_bool> cancel = cancel_;
  const std::function<void(int)> hook = renderHook_;
  KvSymbolSelectorView* view = this;  // joined in the destructor before the view goes
  renderer_.reset(QThread::create([=] {
    for (int i = 0; i < names.size(); ++i) {
      if (cancel->load()) return;
      if (hook) hook(i);
      // Checked again because the hook may take long, and a cancel in that time should spare the
      // loading and drawing.
      if (cancel->load()) return;
      std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + names.at(i));
      QImage image;
      // A symbol that cannot be loaded is still handed over, with a null drawing; deliverIcon then
      // leaves the placeholder in place.
      if (svg) {
        svg->setMainColor(main);
        svg->setBorderColor(border);
        image = renderIcon(*svg, ratio);
      }
      // Queued, never blocking: a join on the main thread cannot wait for this hand-over.
      QMetaObject::invokeMethod(
          view, [view, generation, i, image, svg] { view->deliverIcon(generation, i, image, svg); },
          Qt::QueuedConnection);
    }
  }));
  renderer_->setObjectName(QStringLiteral("KvSymbolSelectorRenderer"));
  renderer_->start(QThread::LowPriority);
}

void KvSymbolSelectorView::deliverIcon(uint64_t generation, int index, const QImage& image,
                                       const std::shared_ptr<SVGData>& svg) {
  // The generation matters even when the index fits: after a change of section, index 2 stands for
  // another symbol. The button may also have been deleted meanwhile.
  if (generation != generation_ || index < 0 || index >= buttons_.size() || !buttons_.at(index))
    return;
  if (!svg) return;
  // Symbols that failed to load are not counted, so the total can stay below the number of
  // buttons.
  ++delivered_;
  // Kept so that a later colour change can redraw the icon without loading the file again.
  deliveredSvgs_[size_t(index)] = svg;
  // Colours changed while this icon was on its way: draw it in the current ones.
  if (svg->mainColor() != symbolColor_->systemColor() ||
      svg->borderColor() != symbolBorderColor_->systemColor()) {
    svg->setMainColor(symbolColor_->systemColor());
    svg->setBorderColor(symbolBorderColor_->systemColor());
    buttons_.at(index)->setImage(renderIcon(*svg, std::max(2.0, devicePixelRatioF())));
    return;
  }
  buttons_.at(index)->setImage(image);
}
