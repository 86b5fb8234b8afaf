/*
 * Builds the shared look of the settings popovers once and hands out read-only access to it. The
 * constructor fills the fonts, the colours and a light palette, which a local helper puts together
 * from fixed colours. The one value worked out per call is a label's height, which depends on its
 * text and the width it gets.
 */
#include "KvAnalyserDialogGuiSettings.h"

#include <algorithm>
#include <cmath>

#include "FontTable.h"
#include "KvLabel.h"

namespace {

QPalette lightPalette() {
  const QColor text(Qt::black);
  const QColor base(Qt::white);
  const QColor window(0xf2, 0xf2, 0xf2);
  const QColor disabledText(0x9a, 0x9a, 0x9a);
  // Qt derives the other roles from this one colour; the calls below replace those that need an
  // exact value.
  QPalette palette(window);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::ButtonText, text);
  }
  palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  // Without a colour group, a call sets the role for the active, inactive and disabled groups
  // together.
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::PlaceholderText, disabledText);
  return palette;
}

}  // namespace

const KvAnalyserDialogGuiSettings& KvAnalyserDialogGuiSettings::defaultSettings() {
  // The object is never deleted, so references to it stay valid even while other static objects
  // are being destroyed.
  static const KvAnalyserDialogGuiSettings* const settings = new KvAnalyserDialogGuiSettings();
  return *settings;
}

KvAnalyserDialogGuiSettings::KvAnalyserDialogGuiSettings()
    : labelFont_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 14)),
      smallLabelFont_(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Light"), 12)),
      textFieldFont_(kvp::FontTable::systemFont(13)),
      checkboxFont_(kvp::FontTable::systemFont(13)),
      labelColor_(KvColor::darkGrayColor()),
      textFieldColor_(KvColor::blackColor()),
      checkBoxFontColor_(KvColor::blackColor()),
      listRowBackgroundColor_(KvColor(0.97, 0.97, 0.98, 1)),
      contentPalette_(lightPalette()) {}

double KvAnalyserDialogGuiSettings::fittedLabelHeight(const KvLabel& label, double width) const {
  // Rounding up keeps a fraction of a point from being cut: a needed height of 16.4 gives 17, one
  // of 14 gives the standard 16.
  return std::max(labelHeight(), std::ceil(label.currentNeededSizeForWidth(width).height()));
}
