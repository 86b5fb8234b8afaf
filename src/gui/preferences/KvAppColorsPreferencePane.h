#pragma once

#include <QtCore/QPointer>

#include <array>

#include "KvAppPreferencePane.h"

class KvAppSettingsSectionView;
class KvButton;
class KvColorChooserButton;
class KvLabel;

// The colours pane: the colours of positive, negative and zero amounts (one section), of split
// transactions and warnings (a second section beside it), and the reset to the theme's colours.
// A chosen colour is stored as its 16-byte archive and announced once; the reset removes only
// the keys that hold a value and announces each (the launch defaults store the theme colours
// again at the next start). Main thread only.
class KvAppColorsPreferencePane : public KvAppPreferencePane {
 public:
  // The five colours, in the order of the table, the sections and the reset.
  enum Colour { Positive, Negative, Neutral, Split, Warning, ColourCount };

  KvAppColorsPreferencePane();
  ~KvAppColorsPreferencePane() override;

  static QString identifier() { return QStringLiteral("ColorsPreferencePane"); }
  // The user-default key of a colour.
  static QString keyOfColour(Colour colour);

  // Sets each button to the colour the application draws with now.
  void update() override;
  // The action of the colour buttons: acts only for the pane's own button of `colour`.
  void colorChanged(Colour colour, KvButton& sender);
  void resetColorsToDefault();

  KvColorChooserButton* colorButton(Colour colour) const;
  KvButton* resetToDefaultsButton() const;
  KvAppSettingsSectionView* sectionNumbers() const;
  KvAppSettingsSectionView* sectionOthers() const;

 protected:
  void loadControls(KvView& content) override;
  void forgetControls() override;

 private:
  std::array<QPointer<KvLabel>, ColourCount> colorLabels_;
  std::array<QPointer<KvColorChooserButton>, ColourCount> colorButtons_;
  QPointer<KvButton> resetToDefaultsButton_;
  QPointer<KvAppSettingsSectionView> sectionNumbers_;
  QPointer<KvAppSettingsSectionView> sectionOthers_;
};
