/*
 * Lines up buttons as equal segments, separated by gaps one unit wide, and keeps at most one of
 * them recorded as selected. The list of buttons is the centre: its order gives each button its
 * index, its clipped side and its frame, so adding or removing one is followed by configuring and
 * laying out. Clicks arrive through buttonWasClicked(), which clears the previous segment and
 * works together with setSelectedIndex(). Colours left unset are read from the theme whenever the
 * buttons are configured, and one font, shrunk until the longest word fits, serves all segments.
 */
#include "KvSegmentedControl.h"

#include "KvButtonTitle.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvColor.h"
#include "NotificationCenter.h"
#include "SVGData.h"

namespace {

constexpr double kSystemFontSize = 13;

}  // namespace

KvSegmentedControl::KvSegmentedControl(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      buttonFont_(
          kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), kSystemFontSize)),
      buttonFontSize_(kSystemFontSize) {
  buttons_.reserve(1);
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
  setBackgroundColor(KvColor::clearColor());
}

KvSegmentedControl::~KvSegmentedControl() = default;

// ---- Colours --------------------------------------------------------------------------------

KvColor KvSegmentedControl::buttonsBackgroundColor() const {
  return backgroundColor_ ? *backgroundColor_ : KvColor::kavaroBackgroundColor();
}

KvColor KvSegmentedControl::buttonsSelectedColor() const {
  // An explicit colour wins. Without one, the theme's button colour is used as it is once
  // setButtonsSelectedColor() has been called with no colour; while that flag is off, it is shaded
  // with level 0.3.
  if (selectedColor_) return *selectedColor_;
  const KvColor theme = KvColor::kavaroButtonBackgroundColor();
  return selectedColorPlainTheme_ ? theme : theme.shadowWithLevel(0.3);
}

KvColor KvSegmentedControl::buttonsTitleColor() const {
  return titleColor_ ? *titleColor_ : KvColor::kavaroSubTextColor();
}

KvColor KvSegmentedControl::borderColor() const {
  return borderColor_ ? *borderColor_ : KvColor::kavaroButtonBorderColor();
}

// ---- Building -------------------------------------------------------------------------------

KvButton* KvSegmentedControl::addButtonWithTitleImage(const QString& title, const QImage& image,
                                                      const QString& actionName,
                                                      const QObject* target,
                                                      KvButton::Action action) {
  auto* button = new KvButton();
  // The title is set before the button joins the list, because the layout that follows fits the
  // shared font to the words of all listed buttons.
  button->setText(title);
  if (!image.isNull()) button->setImage(image);
  button->setActionForTarget(actionName, target, std::move(action));
  addButton(button);
  return button;
}

KvButton* KvSegmentedControl::addButtonWithTitleSvg(const QString& title,
                                                    std::shared_ptr<SVGData> svg,
                                                    const QString& actionName,
                                                    const QObject* target,
                                                    KvButton::Action action) {
  auto* button = new KvButton();
  button->setText(title);
  if (svg) button->setSvgData(std::move(svg));
  button->setActionForTarget(actionName, target, std::move(action));
  addButton(button);
  return button;
}

// An index of -1 appends; any other must name an existing segment, whose place the new button
// takes. With three buttons 0 to 2 are valid and 3 is refused, and an empty control accepts just
// -1. On refusal nothing changes and the caller still has to deal with the button.
bool KvSegmentedControl::addButtonAtIndex(KvButton* button, qint64 index) {
  if (!button || (index != -1 && (index < 0 || index >= countOfButtons()))) return false;
  if (index == -1) {
    buttons_.emplace_back(button);
  } else {
    buttons_.insert(buttons_.begin() + index, QPointer<KvButton>(button));
    // The selection stays on its segment, which moved one place on.
    if (currentSelectedIndex_ >= index) ++currentSelectedIndex_;
  }
  addSubview(button);
  button->show();
  // Must come after the insertion into the list, since the configuration looks up the button's
  // index there. From two buttons on, the neighbours are configured again too, as their indexes
  // and clipped sides may have changed.
  configureButtonForSegmentedControl(button);
  if (countOfButtons() >= 2) configureAllButtons();
  layoutChanged();
  update();
  return true;
}

bool KvSegmentedControl::addButtons(const std::vector<KvButton*>& buttons) {
  bool all = true;
  // The call stands before `&& all` so that one refused button does not keep the later ones from
  // being added.
  for (KvButton* button : buttons) all = addButton(button) && all;
  return all;
}

// An index of -1 removes the last button; on an empty control it stays -1 and the call returns
// false. The control disposes of the button it removes, so callers must not keep using their
// pointer.
bool KvSegmentedControl::removeButtonAtIndex(qint64 index) {
  if (index == -1) index = countOfButtons() - 1;
  if (index < 0 || index >= countOfButtons()) return false;
  // Fetched before the erase. It may be null when the button was destroyed elsewhere; its entry
  // still held a place and is removed all the same.
  KvButton* button = buttons_[size_t(index)];
  buttons_.erase(buttons_.begin() + index);
  // No index may point past the list: a selection on the removed segment goes, one behind it
  // follows its segment.
  if (currentSelectedIndex_ == index) {
    currentSelectedIndex_ = -1;
  } else if (currentSelectedIndex_ > index) {
    --currentSelectedIndex_;
  }
  if (button) {
    button->hide();
    button->setSegmentedDelegate(nullptr);
    button->setParent(nullptr);
    // Deferred deletion keeps the object alive until the event loop runs again, so a button can be
    // removed from within its own click handling.
    button->deleteLater();
  }
  // The remaining buttons need new indexes, and another one may now be first or last.
  configureAllButtons();
  layoutChanged();
  return true;
}

bool KvSegmentedControl::removeButton(KvButton* button) {
  const qint64 index = indexOf(button);
  return index >= 0 && removeButtonAtIndex(index);
}

bool KvSegmentedControl::removeButtons(const std::vector<KvButton*>& buttons) {
  bool all = true;
  for (KvButton* button : buttons) all = removeButton(button) && all;
  return all;
}

qint64 KvSegmentedControl::indexOf(const KvButton* button) const {
  // Entries of destroyed buttons read as null, so without this test a null argument would match
  // such an entry.
  if (!button) return -1;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    if (buttons_[i].data() == button) return qint64(i);
  }
  return -1;
}

// Unsigned on purpose for the range test: a negative index converted by a caller becomes huge and
// yields null. Null is also the answer for an entry whose button is gone.
KvButton* KvSegmentedControl::buttonAtIndex(quint64 index) const {
  return index < quint64(buttons_.size()) ? buttons_[size_t(index)].data() : nullptr;
}

std::vector<KvButton*> KvSegmentedControl::buttons() const {
  std::vector<KvButton*> list;
  // Entries of destroyed buttons stay in as null, so positions in the result equal segment
  // indexes. Callers must check for null.
  for (const auto& button : buttons_) list.push_back(button.data());
  return list;
}

void KvSegmentedControl::setActionTargetForButtonAtIndex(const QString& actionName,
                                                         const QObject* target,
                                                         KvButton::Action action, quint64 index) {
  if (KvButton* button = buttonAtIndex(index))
    button->setActionForTarget(actionName, target, std::move(action));
}

void KvSegmentedControl::setLines(const QStringList& lines) {
  lines_ = lines;
  update();
}

// ---- Configuration and layout -----------------------------------------------------------------

void KvSegmentedControl::configureButtonForSegmentedControl(KvButton* button) {
  if (!button) return;
  // Looked up afresh, because buttonWasClicked() later trusts the index stored in the button.
  const qint64 index = indexOf(button);
  button->setIsSegment(true);
  button->setShouldStaySelected(buttonsStaySelected_);
  button->setButtonDelegate(nullptr);
  button->setSegmentedDelegate(this);
  button->setIndex(index);
  button->setDrawsBackground(true);
  button->setButtonStyle(2);
  button->setBackgroundButtonColor(buttonsBackgroundColor());
  button->setHighlightColor(buttonsSelectedColor());
  button->setFont(fontForSegmentWidth(segmentWidthForWidth(bounds().width())));
  button->setTitleColor(buttonsTitleColor());
  const qint64 last = countOfButtons() - 1;
  switch (segmentedStyle_) {
    case 0:
      button->clipSideWithCornerRadius(0, 0);
      break;
    case 1:
      // The side code is 3 for a lone segment, 1 for the first, 2 for the last and 0 for those
      // between: three buttons get 1, 0, 2.
      if (index == 0) {
        button->clipSideWithCornerRadius(last == 0 ? 3 : 1, cornerRadius_);
      } else if (index == last) {
        button->clipSideWithCornerRadius(2, cornerRadius_);
      } else {
        button->clipSideWithCornerRadius(0, cornerRadius_);
      }
      break;
    case 2:
      // Replaces the two colours set above, so this style shows neither a segment background nor a
      // highlight.
      button->setBackgroundButtonColor(KvColor::clearColor());
      button->setHighlightColor(KvColor::clearColor());
      break;
    default:
      break;
  }
}

void KvSegmentedControl::configureAllButtons() {
  for (const auto& button : buttons_) configureButtonForSegmentedControl(button);
  // The loop gave every button the plain title colour; the selected one has to get its own back
  // afterwards.
  updateTitleColorForSelectedButton();
}

void KvSegmentedControl::layoutChanged() {
  const QRectF inner = QRectF(bounds()).adjusted(1, 1, -1, -1);
  qint64 n = countOfButtons();
  if (n == 0) {
    update();
    return;
  }
  // A title wraps at its words; where a word is wider than its segment, the titles get smaller.
  const QFont font = fontForSegmentWidth(segmentWidthForWidth(bounds().width()));
  for (const auto& button : buttons_)
    if (button && button->font() != font) button->setFont(font);
  // The first width ignores the gaps; each later one is the remaining space divided by the
  // remaining buttons, so rounding errors do not add up. Three buttons in bounds 302 wide: the
  // inner area runs from 1 to 301, the first takes 100 (1 to 101), the second floor(199 / 2) = 99
  // (102 to 201), the third the last 99 (202 to 301).
  double width = std::round(inner.width() / double(n));
  double x = inner.x();
  for (const auto& button : buttons_) {
    if (button) button->setFrame(QRectF(x, inner.y(), width, inner.height()));
    x = x + width + 1;
    --n;
    if (n > 0) width = std::floor(float((inner.x() + inner.width() - x) / double(n)));
  }
  update();
}

// The base class goes first, because the layout reads the new bounds.
void KvSegmentedControl::setFrame(const QRectF& frame) {
  KvView::setFrame(frame);
  layoutChanged();
}

// Segments share one width, so the widest button decides for all: three buttons of which the
// widest needs 60 give 3 × 60 + 2 gaps = 182.
float KvSegmentedControl::neededWidth() const {
  double largest = 0;
  for (const auto& button : buttons_) {
    if (button) largest = std::max(largest, button->neededWidth());
  }
  const qint64 count = countOfButtons();
  return std::ceil(float(largest * double(count) + double(count - 1)));
}

// Uses the same segment width and font that layoutChanged() would choose at this width, so the
// wrapped titles are measured as they will be shown. Buttons without text do not count. A tallest
// title of 32 gives 42; with no buttons the height is 0.
std::optional<double> KvSegmentedControl::neededHeightForWidth(double width) const {
  if (countOfButtons() == 0) return 0.0;
  const double segment = segmentWidthForWidth(width);
  const QFont font = fontForSegmentWidth(segment);
  double tallest = 0;
  for (const auto& button : buttons_)
    if (button && !button->text().isEmpty())
      tallest = std::max(tallest, kvWrappedTitleSize(font, button->text(), segment - 4).height());
  return std::ceil(tallest + 2 + 8);
}

double KvSegmentedControl::segmentWidthForWidth(double width) const {
  // As layoutChanged divides the inner width, the narrowest segment.
  const qint64 count = std::max<qint64>(1, countOfButtons());
  // Takes off the 1 unit border on both sides and the gaps before dividing: 302 wide with three
  // buttons gives floor(298 / 3) = 99. Counting at least one button avoids a division by zero.
  return std::floor((width - 2 - double(count - 1)) / double(count));
}

// Starts from the full-size buttonFont_ each time and not from the buttons' present font, so
// titles grow back when the control widens. The size drops by 1 until every word fits in the
// segment less 4, or until kSmallestTitleSize is reached, where a word may still be too wide. Only
// spaces split words, as line wrapping is left to the title.
QFont KvSegmentedControl::fontForSegmentWidth(double segment) const {
  QFont font = buttonFont_;
  // A font may be sized in points or in pixels.
  const bool points = font.pointSizeF() > 0;
  double size = points ? font.pointSizeF() : font.pixelSize();
  while (size > kSmallestTitleSize) {
    const QFontMetricsF metrics(font);
    bool fits = true;
    for (const auto& button : buttons_)
      if (button)
        for (const QString& word : button->text().split(u' ', Qt::SkipEmptyParts))
          fits = fits && metrics.horizontalAdvance(word) <= segment - 4;
    if (fits) break;
    size = std::max(kSmallestTitleSize, size - 1);
    if (points)
      font.setPointSizeF(size);
    else
      font.setPixelSize(int(size));
  }
  return font;
}

// ---- Selection ------------------------------------------------------------------------------

void KvSegmentedControl::buttonWasClicked(KvButton& button) {
  // This method and setSelectedIndex() call each other. Recording the clicked index before the
  // call ends the recursion: with nothing selected, a click on 2 stores 2, setSelectedIndex(2)
  // marks the button and comes back here, finds 2 equal to 2 and merely colours the title.
  // Clicking the selected segment takes that same short path.
  const qint64 current = currentSelectedIndex_;
  const qint64 clicked = button.index();
  if (current == -1) {
    if (button.shouldStaySelected()) {
      currentSelectedIndex_ = clicked;
      setSelectedIndex(clicked);
    }
  } else if (current != clicked) {
    if (KvButton* previous = buttonAtIndex(quint64(current))) {
      previous->setTitleColor(buttonsTitleColor());
      previous->setIsSelected(false);
      previous->removeSelection();
    }
    // A momentary segment leaves no selection behind, not the index of the one it cleared.
    currentSelectedIndex_ = -1;
    if (button.shouldStaySelected()) {
      currentSelectedIndex_ = clicked;
      setSelectedIndex(clicked);
    }
  }
  updateTitleColorForSelectedButton();
}

// An index out of range is ignored, so passing -1 does not clear a selection. The button is marked
// first; buttonWasClicked() then clears the previous segment and records the new one.
void KvSegmentedControl::setSelectedIndex(qint64 index) {
  if (index < 0 || index >= countOfButtons()) return;
  KvButton* button = buttonAtIndex(quint64(index));
  if (!button) return;
  button->setIsSelected(true);
  button->setSelection();
  buttonWasClicked(*button);
}

// Reaches the existing buttons directly; ones added later get the flag when they are configured.
// The recorded selection is left as it is.
void KvSegmentedControl::buttonsShouldStaySelected(bool on) {
  if (on == buttonsStaySelected_) return;
  buttonsStaySelected_ = on;
  for (const auto& button : buttons_) {
    if (button) button->setShouldStaySelected(on);
  }
}

void KvSegmentedControl::updateTitleColorForSelectedButton() {
  // With nothing selected the update flag stays raised, so a pending inverse colour is worked out
  // at the next selection.
  if (currentSelectedIndex_ < 0 || currentSelectedIndex_ >= countOfButtons()) return;
  KvButton* button = buttonAtIndex(quint64(currentSelectedIndex_));
  if (!button) return;
  // selectedTitleColor_ holds either a colour set by the caller or the last derived inverse. It is
  // reused until the flag marks it stale, after which the inverse of the current title colour
  // replaces it.
  if (!selectedTitleColorNeedsUpdate_ && selectedTitleColor_) {
    button->setTitleColor(*selectedTitleColor_);
    return;
  }
  const KvColor inverse = *KvColor::inverseOfColor(buttonsTitleColor());
  selectedTitleColor_ = inverse;
  button->setTitleColor(inverse);
  selectedTitleColorNeedsUpdate_ = false;
}

// ---- Appearance -----------------------------------------------------------------------------

void KvSegmentedControl::setSegmentedStyle(int style) {
  if (style == segmentedStyle_) return;
  segmentedStyle_ = style;
  configureAllButtons();
  update();
}

void KvSegmentedControl::setButtonsBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  for (const auto& button : buttons_) {
    if (button) button->setBackgroundButtonColor(buttonsBackgroundColor());
  }
  update();
}

void KvSegmentedControl::setButtonsSelectedColor(const std::optional<KvColor>& color) {
  selectedColor_ = color;
  selectedColorPlainTheme_ = !color;
  for (const auto& button : buttons_) {
    if (button) button->setHighlightColor(buttonsSelectedColor());
  }
  update();
}

void KvSegmentedControl::setButtonsTitleColor(const std::optional<KvColor>& color) {
  titleColor_ = color;
  for (const auto& button : buttons_) {
    if (button) button->setTitleColor(buttonsTitleColor());
  }
  if (usesInverseTitleColor_) {
    // The derived colour follows the new title colour.
    selectedTitleColorNeedsUpdate_ = true;
    updateTitleColorForSelectedButton();
  }
}

// A given colour is kept through theme changes. Passing none returns to the derived inverse; the
// old value stays stored, but the raised flag keeps it from being used.
void KvSegmentedControl::setButtonsSelectedTitleColor(const std::optional<KvColor>& color) {
  if (color) {
    selectedTitleColor_ = color;
    usesInverseTitleColor_ = false;
    selectedTitleColorNeedsUpdate_ = false;
  } else {
    usesInverseTitleColor_ = true;
    selectedTitleColorNeedsUpdate_ = true;
  }
  updateTitleColorForSelectedButton();
}

void KvSegmentedControl::setButtonsFont(const std::optional<QFont>& font) {
  // Without a font the default face is taken at the size last set, so clearing the font does not
  // reset the size.
  buttonFont_ = font ? *font
                     : kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"),
                                                            buttonFontSize_);
  for (const auto& button : buttons_) {
    if (button) button->setFont(buttonFont_);
  }
  layoutChanged();  // smaller again where the segments are narrow
}

void KvSegmentedControl::setButtonsFontSize(double size) {
  // Zero or a negative size stands for the default of 13. The new size is derived from
  // buttonFont_, not from a font shrunk for narrow segments, and an unchanged size causes no work.
  if (size <= 0) size = kSystemFontSize;
  const double old = buttonFontSize_;
  buttonFontSize_ = size;
  if (size != old) setButtonsFont(kvp::FontTable::fontWithSize(buttonFont_, size));
}

void KvSegmentedControl::setBorderColor(const std::optional<KvColor>& color) {
  borderColor_ = color;
  update();
}

void KvSegmentedControl::colorThemeDidChange() {
  // The flag must be raised before the buttons are configured: that step ends by colouring the
  // selected title and would otherwise reuse the inverse from the old theme. An explicitly set
  // colour is not marked stale.
  if (usesInverseTitleColor_) selectedTitleColorNeedsUpdate_ = true;
  configureAllButtons();
  update();
}

// ---- Drawing --------------------------------------------------------------------------------

void KvSegmentedControl::drawRect(QPainter& painter, const QRectF& dirty) {
  KvView::drawRect(painter, dirty);
  const QRectF b(bounds());
  const QColor border = borderColor().systemColor();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(border, 1));
  // Insetting by half a unit keeps the 1 wide outline inside the bounds. Style 2 draws no outline,
  // and its separators stop 5 short of the top and bottom: 5 to 25 in a control 30 high.
  if (segmentedStyle_ == 1) {
    painter.drawRoundedRect(b.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_, cornerRadius_);
  } else if (segmentedStyle_ == 0) {
    painter.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  const double top = segmentedStyle_ == 2 ? b.top() + 5 : b.top();
  const double bottom = segmentedStyle_ == 2 ? b.bottom() - 5 : b.bottom();
  // Written as i + 1 < size because the size is unsigned: size - 1 would wrap round to a huge
  // number for an empty list. The last segment gets no separator.
  for (size_t i = 0; i + 1 < buttons_.size(); ++i) {
    if (!buttons_[i]) continue;
    const QRectF f = buttons_[i]->frame();
    // The middle of the gap that layoutChanged() leaves: a segment from 1 to 101 has its line at
    // 101.5, filling 101 to 102 without covering either neighbour.
    const double x = f.x() + f.width() + 0.5;
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
  }
  painter.restore();
}
