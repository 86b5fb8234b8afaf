#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <memory>
#include <optional>
#include <vector>

#include "KvButton.h"
#include "KvSegmentedControlProtocol.h"
#include "KvView.h"

class SVGData;

// A row of equally wide segment buttons with an outline and separators of its own: radio
// behaviour when segments stay selected (the default), momentary otherwise. Each segment keeps
// its own action; the control tells itself of a click before that action runs, so an action
// already sees the new selection. Colours not set by a caller follow the theme. Main thread only.
class KvSegmentedControl : public KvView, public KvSegmentedControlProtocol {
 public:
  explicit KvSegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSegmentedControl() override;

  bool isOpaque() const { return false; }

  // ---- Building ----
  KvButton* addButtonWithTitleImage(const QString& title, const QImage& image,
                                    const QString& actionName, const QObject* target,
                                    KvButton::Action action);
  KvButton* addButtonWithTitleSvg(const QString& title, std::shared_ptr<SVGData> svg,
                                  const QString& actionName, const QObject* target,
                                  KvButton::Action action);
  bool addButton(KvButton* button) { return addButtonAtIndex(button, -1); }
  // -1 appends, 0…count − 1 inserts before that segment; any other index answers false. The
  // control takes the button as a child.
  bool addButtonAtIndex(KvButton* button, qint64 index);
  bool addButtons(const std::vector<KvButton*>& buttons);
  // -1 removes the last. The button goes (deleted later); the rest are numbered again.
  bool removeButtonAtIndex(qint64 index);
  bool removeButton(KvButton* button);
  bool removeButtons(const std::vector<KvButton*>& buttons);
  KvButton* buttonAtIndex(quint64 index) const;
  std::vector<KvButton*> buttons() const;
  qint64 countOfButtons() const { return qint64(buttons_.size()); }
  void setActionTargetForButtonAtIndex(const QString& actionName, const QObject* target,
                                       KvButton::Action action, quint64 index);
  const QStringList& lines() const { return lines_; }
  void setLines(const QStringList& lines);
  bool longPressMode() const { return longPressMode_; }
  void setLongPressMode(bool on) { longPressMode_ = on; }
  bool longPressAktiv() const { return false; }

  // ---- Selection ----
  void buttonWasClicked(KvButton& button) override;
  void performLongPressModeAction(KvButton& /*button*/) override {}
  void setSelectedIndex(qint64 index);
  void setSelectedSegment(qint64 index) { setSelectedIndex(index); }
  qint64 selectedIndex() const { return currentSelectedIndex_; }
  qint64 selectedSegment() const { return currentSelectedIndex_; }
  bool buttonsStaySelected() const { return buttonsStaySelected_; }
  void buttonsShouldStaySelected(bool on);

  // ---- Appearance ----
  int segmentedStyle() const { return segmentedStyle_; }
  void setSegmentedStyle(int style);  // 0 boxed, 1 rounded, 2 plain
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  // None returns to the theme's colour.
  void setButtonsBackgroundColor(const std::optional<KvColor>& color);
  void setButtonsSelectedColor(const std::optional<KvColor>& color);
  void setButtonsTitleColor(const std::optional<KvColor>& color);
  void setButtonsSelectedTitleColor(const std::optional<KvColor>& color);
  void setButtonsFont(const std::optional<QFont>& font);
  void setButtonsFontSize(double size);
  void setBorderColor(const std::optional<KvColor>& color);
  KvColor buttonsBackgroundColor() const;
  KvColor buttonsSelectedColor() const;
  KvColor buttonsTitleColor() const;
  KvColor borderColor() const;
  const QFont& buttonsFont() const { return buttonFont_; }
  void colorThemeDidChange();
  float neededWidth() const;
  // The height at which every title shows whole in its segment of a control `width` wide, a
  // title too wide for one line wrapping at its words (and getting smaller where a word is
  // wider than its segment).
  std::optional<double> neededHeightForWidth(double width) const override;

  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override { layoutChanged(); }
  void layoutChanged();

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  // The least size titles shrink to where a word is wider than its segment.
  static constexpr double kSmallestTitleSize = 10;
  double segmentWidthForWidth(double width) const;
  // The buttons' font, made smaller until every word of every title fits a segment `segment`
  // wide, down to kSmallestTitleSize.
  QFont fontForSegmentWidth(double segment) const;
  void configureButtonForSegmentedControl(KvButton* button);
  void configureAllButtons();
  void updateTitleColorForSelectedButton();
  qint64 indexOf(const KvButton* button) const;

  std::vector<QPointer<KvButton>> buttons_;
  qint64 currentSelectedIndex_ = -1;
  bool buttonsStaySelected_ = true;
  int segmentedStyle_ = 0;
  double cornerRadius_ = 4;
  std::optional<KvColor> backgroundColor_;
  std::optional<KvColor> selectedColor_;
  bool selectedColorPlainTheme_ = false;  // none given: the theme's colour itself, not darkened
  std::optional<KvColor> titleColor_;
  std::optional<KvColor> selectedTitleColor_;
  bool usesInverseTitleColor_ = true;
  bool selectedTitleColorNeedsUpdate_ = false;
  QFont buttonFont_;
  double buttonFontSize_;
  std::optional<KvColor> borderColor_;
  QStringList lines_;
  bool longPressMode_ = false;
};
