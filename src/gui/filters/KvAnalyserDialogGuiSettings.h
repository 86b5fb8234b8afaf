#pragma once

#include <QtGui/QFont>
#include <QtGui/QPalette>

#include "KvColor.h"

class KvLabel;

// The one set of metrics, fonts and colours of every settings popover of an analyser object
// (filters, budget and folder settings, stock and analyses settings). Built on the first
// defaultSettings() call and kept until the process ends; read-only. Main thread only.
class KvAnalyserDialogGuiSettings {
 public:
  static const KvAnalyserDialogGuiSettings& defaultSettings();

  KvAnalyserDialogGuiSettings(const KvAnalyserDialogGuiSettings&) = delete;
  KvAnalyserDialogGuiSettings& operator=(const KvAnalyserDialogGuiSettings&) = delete;

  double borderDistance() const { return 20.0; }
  double labelDistance() const { return 4.0; }
  double sectionDistance() const { return 16.0; }
  double labelHeight() const { return 16.0; }
  double textFieldHeight() const { return 22.0; }
  double popUpHeight() const { return 22.0; }
  double amountViewHeight() const { return 22.0; }
  double sliderHeight() const { return 32.0; }
  double searchFieldHeight() const { return 22.0; }

  const QFont& labelFont() const { return labelFont_; }
  const QFont& smallLabelFont() const { return smallLabelFont_; }
  const QFont& textFieldFont() const { return textFieldFont_; }
  const QFont& checkboxFont() const { return checkboxFont_; }
  const KvColor& labelColor() const { return labelColor_; }
  const KvColor& textFieldColor() const { return textFieldColor_; }
  const KvColor& checkBoxFontColor() const { return checkBoxFontColor_; }

  // The height a label of the label font gets: `labelHeight`, or the text's own height where the
  // font's descenders need more (the label draws centred and would cut them).
  double fittedLabelHeight(const KvLabel& label, double width) const;

  // The ground of the popovers' list rows: the standard theme's inspector ground in every
  // theme, as the rows' dark texts sit on the light content.
  const KvColor& listRowBackgroundColor() const { return listRowBackgroundColor_; }

  // The light palette the popovers' contents keep whatever the current theme: their labels and
  // fields are dark on light in both themes.
  const QPalette& contentPalette() const { return contentPalette_; }

 private:
  KvAnalyserDialogGuiSettings();

  QFont labelFont_;
  QFont smallLabelFont_;
  QFont textFieldFont_;
  QFont checkboxFont_;
  KvColor labelColor_;
  KvColor textFieldColor_;
  KvColor checkBoxFontColor_;
  KvColor listRowBackgroundColor_;
  QPalette contentPalette_;
};
