/*
 * An alert that shows a column of captions, each followed by a pop-up, below the title and
 * optional picture. The constructor turns each map into a pop-up whose items show the key and
 * carry the value. layoutAlert stacks everything from the top, and createAlertResultData collects
 * the carried values of the selected items. Captions, pop-ups and results are matched by index
 * alone, so their order must stay the same.
 */
#include "KvMultiPopUpAlert.h"

#include <algorithm>
#include <cmath>

#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvView.h"

namespace {

constexpr double kMargin = 12;
constexpr double kPopUpHeight = 22;

}  // namespace

KvMultiPopUpAlert::KvMultiPopUpAlert(const QString& title, const QString& description,
                                     const QList<QVariantMap>& popUpData,
                                     const QStringList& labelStrings, KvAlertProtocol* delegate,
                                     const QVariant& contextInfo)
    : KvAlert(title, description, true, delegate, contextInfo), popUpData_(popUpData) {
  // The labels and pop-ups live in the scrolling area with the rest of the content, so a tall
  // alert scrolls them along.
  for (const QString& text : labelStrings) {
    auto* label = new KvLabel();
    label->setText(text);
    labels_.append(label);
    errorView()->addSubview(label);
  }
  for (const QVariantMap& items : popUpData_) {
    auto* popUp = new KvPopUpButton(QRectF(0, 0, 100, kPopUpHeight));
    // A QVariantMap is ordered by its keys: the items appear sorted by title.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
      auto* item = new KvMenuItem(it.key());
      item->setData(it.value());
      popUp->addItem(item);
    }
    popUps_.append(popUp);
    errorView()->addSubview(popUp);
  }
  myLayout();
}

KvMultiPopUpAlert::~KvMultiPopUpAlert() = default;

KvPopUpButton* KvMultiPopUpAlert::popUpButtonAtIndex(int index) const {
  if (index < 0 || index >= popUps_.size()) return nullptr;
  return popUps_.at(index);
}

// Compares the items' data, not their titles. If several items carry an equal value the last one
// is selected; without a match, or with an index out of range, the selection stays as it was.
void KvMultiPopUpAlert::popUpButtonAtIndexShouldSelectItemWithRepresentedObject(
    int index, const QVariant& object) {
  KvPopUpButton* popUp = popUpButtonAtIndex(index);
  if (!popUp || !popUp->menu()) return;
  KvMenuItem* match = nullptr;
  for (KvMenuItem* item : popUp->menu()->items())
    if (item && item->data() == object) match = item;
  if (match) popUp->selectItem(match);
}

QVariant KvMultiPopUpAlert::createAlertResultData() const {
  QVariantList result;
  for (const QPointer<KvPopUpButton>& popUp : popUps_) {
    KvMenuItem* item = popUp ? popUp->selectedItem() : nullptr;
    // A pop-up without a selection adds an invalid QVariant instead of being skipped, so that
    // entry i still belongs to pop-up i.
    result.append(item ? item->data() : QVariant());
  }
  return result;
}

void KvMultiPopUpAlert::layoutAlert() {
  const double width = mainContextView()->frame().width();
  const double inner = width - 2 * kMargin;
  double x = kMargin;
  KvImageView* picture = imageView();
  if (picture) {
    picture->setFrame(QRectF(kMargin, kMargin, 32, 32));
    x = picture->frame().width() + 2 * kMargin;
  }
  KvLabel* title = titleLabel();
  const double titleHeight =
      double(layoutLabelToPositionConstrainWidthTo(title, QPointF(x, kMargin), inner - x));
  // The title's height is known only after it is laid out, so it is centred on the picture
  // afterwards: 20 high beside 32, it moves down 6 to 18, and the rows start at 18 + 20 + 12 = 50.
  double titleTop = kMargin;
  if (picture && picture->frame().height() > titleHeight) {
    titleTop = kMargin + std::round((picture->frame().height() - titleHeight) * 0.5);
    title->setFrameOrigin(QPointF(x, titleTop));
  }
  double y = titleTop + titleHeight + kMargin;
  // Rows follow labels_, so a pop-up needs a label at its index to get its place and full width. A
  // label 17 high at 50 puts its pop-up at 67 and the next row at 67 + 22 + 12 = 101.
  for (int i = 0; i < labels_.size(); ++i) {
    if (labels_.at(i))
      y += double(layoutLabelToPositionConstrainWidthTo(labels_.at(i), QPointF(kMargin, y), inner));
    if (i < popUps_.size() && popUps_.at(i)) {
      popUps_.at(i)->setFrame(QRectF(kMargin, y, inner, kPopUpHeight));
      y += kPopUpHeight;
    }
    y += kMargin;
  }
  errorView()->setFrame(QRectF(0, 0, width, y));
}
