/*
 * Holds what the list's cells share: the child views, the colours, the layout and the registration
 * with a manager. A kind reads its object in updateFromObject and passes the result to showObject,
 * which fills the labels and lays out. Changes of visibility or parent lead to updateRegistration,
 * which compares whether the cell should listen with whether it does and acts only on a
 * difference. A cell that missed notices is marked stale and reads its object again when it next
 * starts listening.
 */
#include "KvAnalysesListCell.h"

#include <QtCore/QEvent>

#include <cmath>

#include "FontTable.h"
#include "KvCDAnalyserListObject.h"
#include "KvColorMarkView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

constexpr int kTruncateTail = 4;

KvColor themeColor(const char* key) { return KvColor::colorWithName(QString::fromLatin1(key)); }

bool isLive(const KvCDAnalyserListObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

}  // namespace

KvAnalysesListCell::KvAnalysesListCell(const Kind& kind, const QRectF& frame, QWidget* parent)
    : KvView(frame, parent), kind_(kind) {
  setObjectName(QString::fromLatin1(kind.identifier));
  setAutoresizingMask(kvp::ViewWidthSizable);
  setAttribute(Qt::WA_TranslucentBackground);
  const QRectF b = bounds();
  colorMarkView_ = new KvColorMarkView(b, this);
  colorMarkView_->setDrawMark(false);
  titleLabel_ = new KvLabel(b, this);
  titleLabel_->setLineBreakMode(kTruncateTail);
  titleLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  subTitleLabel_ = new KvLabel(b, this);
  subTitleLabel_->setLineBreakMode(kTruncateTail);
  subTitleLabel_->setFont(kvp::FontTable::systemFont(12));
  imageView_ = new KvImageView(b, this);
  if (kind.svgMaxSide) imageView_->setSvgMaxSize(QSizeF(*kind.svgMaxSide, *kind.svgMaxSide));
  // During construction the virtual colour hooks resolve to this class's versions, so a kind must
  // colour its extra controls itself once it has made them.
  applyColors();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { applyColors(); }, this);
}

// The base cannot unregister here: listenToManager is pure virtual and the derived part is already
// gone. A kind must call stopListening() in its own destructor.
KvAnalysesListCell::~KvAnalysesListCell() = default;

void KvAnalysesListCell::setShifting(double shifting) {
  if (shifting == shifting_) return;
  shifting_ = shifting;
  layoutSubviews();
}

void KvAnalysesListCell::setBackgroundStyleDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  applyColors();
}

void KvAnalysesListCell::updateRegistration() {
  // Uses the cell's own flag rather than isVisible(), which is also false while an ancestor is
  // hidden.
  const bool wanted = hasManager() && parentWidget() && !hiddenByOwner_;
  if (wanted == listening_) return;
  // Set before the call, so a nested updateRegistration finds nothing left to do.
  listening_ = wanted;
  listenToManager(wanted);
  if (!wanted) {
    stale_ = true;
    return;
  }
  // Nothing reached the cell while it was away: what it shows may be old.
  if (stale_) updateFromObject();
}

void KvAnalysesListCell::stopListening() {
  // Must run while the old manager is still set, since listenToManager works on it. With the flag
  // off, a later updateRegistration can register with the new one.
  if (!listening_) return;
  listening_ = false;
  listenToManager(false);
}

void KvAnalysesListCell::setVisible(bool visible) {
  // Only hiding asked for counts: Qt also hides a widget it moves to another parent, and the
  // table shows a cell it moves into a row at once.
  hiddenByOwner_ = !visible;
  KvView::setVisible(visible);
  updateRegistration();
}

bool KvAnalysesListCell::event(QEvent* event) {
  const bool handled = KvView::event(event);
  // Handled after the base class; at ParentChange, unlike ParentAboutToChange, parentWidget()
  // already gives the new parent.
  if (event->type() == QEvent::ParentChange) updateRegistration();
  return handled;
}

void KvAnalysesListCell::showObject(KvCDAnalyserListObject* object, const QString& secondLine) {
  stale_ = false;
  if (isLive(object)) {
    const QString name = object->name();
    titleLabel_->setText(name.isEmpty() ? kvp::tr(kind_.emptyNameKey) : name);
    subTitleLabel_->setText(secondLine);
    const bool marked = object->color_marked();
    if (marked) colorMarkView_->setColor(object->colorObject());
    colorMarkView_->setDrawMark(marked);
  } else {
    titleLabel_->setText(QStringLiteral("?"));
    subTitleLabel_->setText(QString());
    colorMarkView_->setDrawMark(false);
  }
  // Needed even at an unchanged size, because the colour mark's width follows the title text.
  layoutSubviews();
}

void KvAnalysesListCell::showIconNamed(const QString& name) {
  if (name == svgFileName_) return;
  // Kept even when no picture is found: the image is then emptied, and the same name is not looked
  // up again until another name or clearIcon() comes between.
  svgFileName_ = name;
  std::shared_ptr<SVGData> svg = SVGData::svgNamed(QStringLiteral("svg/") + name);
  if (svg) {
    // A selected row keeps its tint when the icon changes.
    const std::shared_ptr<SVGData> old = imageView_->svgData();
    const QColor tint = old && old->mainColor().isValid()
                            ? old->mainColor()
                            : themeColor("kavaroAnalysesLabelFontColor").systemColor();
    svg->setMainColor(tint);
    svg->setBorderColor(tint);
  }
  imageView_->setSvgData(std::move(svg));
}

void KvAnalysesListCell::clearIcon() {
  svgFileName_.clear();
  imageView_->setSvgData(nullptr);
}

void KvAnalysesListCell::applyIconColor(const KvColor& color) {
  if (const std::shared_ptr<SVGData> svg = imageView_->svgData()) {
    svg->setMainColor(color.systemColor());
    svg->setBorderColor(color.systemColor());
  }
  imageView_->update();
}

void KvAnalysesListCell::applyColors() {
  const KvColor label =
      themeColor(dark_ ? "kavaroAnalysesSelectionFontColor" : "kavaroAnalysesLabelFontColor");
  // Selected, everything shares one colour. Otherwise the title has its own text colour, while the
  // second line, icon and extras share the label colour.
  titleLabel_->setTextColor(
      themeColor(dark_ ? "kavaroAnalysesSelectionFontColor" : "kavaroAnalysesTextFontColor"));
  subTitleLabel_->setTextColor(label);
  applyIconColor(label);
  applyExtraColor(label);
}

void KvAnalysesListCell::setFrame(const QRectF& frame) {
  // The size is compared before the base class changes it, so a pure move costs no layout. Qt
  // holds back resize events for hidden widgets, which is why the layout is done here and not left
  // to resizeEvent alone.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvAnalysesListCell::setFrameSize(const QSizeF& size) {
  const bool resized = size != frame().size();
  KvView::setFrameSize(size);
  if (resized) layoutSubviews();
}

void KvAnalysesListCell::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}

void KvAnalysesListCell::layoutSubviews() {
  if (!titleLabel_ || !subTitleLabel_ || !imageView_ || !colorMarkView_) return;
  const QRectF b = bounds();
  double x = b.x(), w = b.width();
  const double y = b.y(), h = b.height();
  // A shift of 200 in a cell 300 wide is cut to 150, so half the width always remains for the
  // content. Zero and negative shifts leave the cell unindented.
  if (shifting_ > 0) {
    const double s = shifting_ > w / 2 ? std::floor(w / 2) : shifting_;
    x += s;
    w -= s;
  }
  const double icon = kind_.iconBox;
  imageView_->setFrame(QRectF(x + 8, y, icon, h));
  layoutExtras(QRectF(x, y, w, h));
  // With bounds of 300 by 44, a shift of 20 and an icon box of 32, the icon covers 28 to 60 and
  // the text 68 to 292, leaving 8 free at each side. Each line is 18 high: the title runs from 4
  // to 22, the second line from 22 to 40.
  const double tx = x + icon + 16, tw = w - icon - 24;
  const double lh = std::floor((h - 8) / 2);
  titleLabel_->setFrame(QRectF(tx, y + 4, tw, lh));
  subTitleLabel_->setFrame(QRectF(tx, y + h - 4 - lh, tw, lh));
  // The title's unwrapped width plus 4 before it and 8 after: a title 100 wide gets a mark of 112.
  // It is cut at the cell's right edge, and never below 0 in a very narrow cell.
  double markWidth = std::ceil(titleLabel_->currentNeededSizeForWidth(99999999.9).width() + 4 + 8);
  const double right = x + w;
  if (tx - 4 + markWidth > right) markWidth = std::max(0.0, right - (tx - 4));
  colorMarkView_->setFrame(QRectF(tx - 4, y + 4, markWidth, lh));
}
