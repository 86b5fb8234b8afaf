#pragma once

#include <QtCore/QPointer>
#include <QtGui/QFont>

#include <memory>
#include <optional>
#include <vector>

#include "KvButton.h"
#include "KvColorableBar.h"

class KvMenu;
class KvTitleLabel;

// The bar at the bottom of the database window: one 120-point button per content section,
// centred; when the window is too narrow the last ones give way to a more button listing them in
// a menu, lit while the section on display is among them. In set-up mode the bar shows a title
// instead. A content button's tag is 1 while its section is on display. Main thread only.
class KvContentSelectionBottomBar : public KvColorableBar {
 public:
  static constexpr double kButtonWidth = 120;

  explicit KvContentSelectionBottomBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvContentSelectionBottomBar() override;

  bool mouseDownCanMoveWindow() const override;

  KvButton* addButtonWithTitleImage(const QString& title, const QImage& image,
                                    const QString& actionName, const QObject* target,
                                    KvButton::Action action);
  KvButton* addButtonWithTitleSvg(const QString& title, std::shared_ptr<SVGData> svg,
                                  const QString& actionName, const QObject* target,
                                  KvButton::Action action);
  std::vector<KvButton*> buttons() const;
  QWidget* buttonsView() const;
  // The more button, created when there is none; null-safe reader below.
  KvButton* moreButton();
  KvButton* existingMoreButton() const;
  void removeMoreButton();
  // The hidden content buttons from the last to the first, each an item with the button's title,
  // picture and action.
  std::unique_ptr<KvMenu> buildMoreBtnMenu() const;
  void moreButtonAction();

  const std::optional<QFont>& buttonsFont() const { return font_; }
  void setButtonsFont(const QFont& font);
  const std::optional<KvColor>& moreButtonOffColor() const { return moreOffColor_; }
  void setMoreButtonOffColor(const std::optional<KvColor>& color) { moreOffColor_ = color; }
  const std::optional<KvColor>& moreButtonOnColor() const { return moreOnColor_; }
  void setMoreButtonOnColor(const std::optional<KvColor>& color) { moreOnColor_ = color; }
  bool isSetupMode() const { return isSetupMode_; }
  void setIsSetupMode(bool on);
  KvTitleLabel* setupDescLabel() const;
  void colorThemeDidChange();

  void layoutSubviews() override;
  void updateMoreButtonStatus();

 private:
  KvButton* makeContentButton(const QString& title);
  void ensureButtonsView();

  std::vector<QPointer<KvButton>> buttons_;
  QPointer<KvView> buttonsView_;
  std::optional<QFont> font_;
  QPointer<KvButton> moreButton_;
  std::optional<KvColor> moreOffColor_;
  std::optional<KvColor> moreOnColor_;
  bool isSetupMode_ = false;
  QPointer<KvTitleLabel> setupDescLabel_;
};
