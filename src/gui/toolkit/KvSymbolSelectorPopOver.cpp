#include "KvSymbolSelectorPopOver.h"

#include "KvButton.h"
#include "KvView.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace {

constexpr double kSide = 300;
constexpr double kInset = 8;
constexpr double kRowHeight = 22;

}  // namespace

KvSymbolSelectorPopOver::KvSymbolSelectorPopOver(unsigned section)
    : KvPopover(new KvView(QRectF(0, 0, kSide, kSide))), section_(section) {
  contentView()->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
  pictureButton_ = new KvButton(QRectF(kInset, kInset, kSide - 2 * kInset, kRowHeight));
  pictureButton_->setText(kvp::tr("_CATEGORY_CHOOSE_IMAGE_BTN_TITLE"));
  kvp::ThemePalette::follow(pictureButton_);
  contentView()->addSubview(pictureButton_);
  QObject::connect(pictureButton_, &QPushButton::clicked, this, [this] { choosePicture(); });
}

KvSymbolSelectorPopOver::~KvSymbolSelectorPopOver() = default;

KvButton* KvSymbolSelectorPopOver::pictureButton() const { return pictureButton_; }

void KvSymbolSelectorPopOver::setSymbolColor(const KvColor& main, const KvColor& border) {
  mainColor_ = main;
  borderColor_ = border;
}

void KvSymbolSelectorPopOver::chooseSymbol(const QString& name) {
  if (symbolAction_) symbolAction_(name);
  performClose(nullptr);
}

void KvSymbolSelectorPopOver::choosePicture() {
  if (bitmapAction_) bitmapAction_();
}
