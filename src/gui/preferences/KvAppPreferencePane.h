#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

#include "BRPreferencePane.h"

class KvCheckbox;
class KvMenuItem;
class KvPopUpButton;
class KvView;
class SVGData;

// What the application's four panes share: the localised name, identifier and icon (the SVG
// resource recoloured with the theme's main font colour, drawn at 44 × 44 points, both made
// once), the content view (460 × 320 at first, each pane sets its final height) built in code
// once by loadNib and released by unloadNib, and the controls' making and showing by the
// preferences table's rules. The pane owns its content view. Main thread only.
class KvAppPreferencePane : public BRPreferencePane {
 public:
  // One menu item: the title key and the tag stored when it is chosen.
  using MenuEntry = std::pair<const char*, qint64>;

  KvAppPreferencePane(const char* nameKey, const QString& identifier, const char* iconResource);
  ~KvAppPreferencePane() override;

  QString paneName() const override;
  QImage icon() const override;
  std::shared_ptr<SVGData> svgIcon() const;
  QWidget* contentView() const override;
  KvView* paneContentView() const { return contentView_.get(); }

  // Builds the interface once (creating only what is missing) and ends with update.
  void loadNib() override;
  // Releases the content view and every control; the next loadNib builds them again.
  void unloadNib();
  void loadGuiElements() { loadNib(); }
  void unloadGuiElements() { unloadNib(); }
  bool nibHasBeenLoaded() const { return nibHasBeenLoaded_; }

  static constexpr double kContentWidth = 460;

 protected:
  // Creates the pane's missing controls in `content` and sets its final height.
  virtual void loadControls(KvView& content) = 0;
  // Forgets every control (the content view that holds them is going).
  virtual void forgetControls() = 0;
  // Whether the content view leaves the window's background showing (the general pane).
  virtual bool contentViewIsClear() const { return false; }

  // A settings pop-up with the items of `entries` (the pane as target, `action` as their action).
  KvPopUpButton* makePopUp(std::initializer_list<MenuEntry> entries,
                           const std::function<void(KvMenuItem&)>& action);
  // A check box titled with the localised `titleKey` whose click calls `action`.
  KvCheckbox* makeCheckbox(const char* titleKey, const std::function<void(KvCheckbox&)>& action);

  // Shows the integer of `key` in `popUp` by the table's rules: the stored value's item (none
  // anew for a value matching no item), else the pane fallback, stored.
  static void showInteger(KvPopUpButton* popUp, const QString& key);
  // The same for a check box.
  static void showBoolean(KvCheckbox* checkbox, const QString& key);

 private:
  const char* nameKey_;
  const char* iconResource_;
  bool nibHasBeenLoaded_ = false;
  mutable std::shared_ptr<SVGData> svgIcon_;
  mutable QImage icon_;
  std::unique_ptr<KvView> contentView_;
};
