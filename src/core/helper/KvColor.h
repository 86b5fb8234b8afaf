#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <cstdint>
#include <optional>

#include "KeyedArchivable.h"

class QPainter;

namespace kvp {
class KeyedUnarchiver;
}

// The one colour type of the program: four double components (red, green, blue, alpha) that
// never change after creation, so every derived colour is a new value. Views take their
// colours by theme key (the accessors below ask the current theme, yellow for a key the theme
// lacks); the entity model and the user defaults keep colours as the 16-byte archive of `data`.
//
// Immutable value type: safe to copy and read from any thread. The theme accessors read the
// shared theme parser and belong to the main thread. In keyed archives a colour is the class
// "KvColor" with its archive as data under "colorData".
class KvColor : public kvp::KeyedArchivable {
 public:
  // Grey 0.5 with alpha 1.
  KvColor();
  // The components as given, not clamped.
  KvColor(double red, double green, double blue, double alpha);

  static KvColor colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha);

  // A platform colour converted to sRGB; an invalid one (no colour) gives opaque red.
  static KvColor initWithSystemColor(const QColor& systemColor);
  static KvColor colorWithSystemColor(const QColor& systemColor);

  // The colour of a 16-byte archive (four little-endian IEEE-754 floats: red, green, blue,
  // alpha). No data (a null byte array) gives the grey of the default constructor; data of any
  // other length is no colour.
  static std::optional<KvColor> initWithData(const QByteArray& data);

  // Keyed archiving. The decoder (register it under "KvColor" with a KeyedUnarchiver) reads the
  // data under "colorData" and fails for anything that is not a colour archive.
  static kvp::ArchivableObject initWithCoder(kvp::KeyedUnarchiver& coder);
  QStringList archiveClassChain() const override;
  void encodeWithCoder(kvp::KeyedArchiver& coder) const override;

  // Red, green and blue each 0.000…0.999 in steps of 0.001 from a fresh random number.
  // Safe from any thread.
  static KvColor randomColorWithAlpha(double alpha);
  // From now on `randomColorWithAlpha` gives the same colours in the same order after every
  // call with the same seed (pictures compared between runs); none returns to fresh random
  // numbers.
  static void repeatRandomColorsFromSeed(std::optional<quint32> seed);
  // (1 − red, 1 − green, 1 − blue, alpha); none for none.
  static std::optional<KvColor> inverseOfColor(const std::optional<KvColor>& color);

  // The colour of `key` in the current theme; yellow for a key the theme does not define.
  static KvColor colorWithName(const QString& key);

  // Constant colours, made once on first use.
  static const KvColor& blackColor();
  static const KvColor& whiteColor();
  static const KvColor& redColor();
  static const KvColor& greenColor();
  static const KvColor& blueColor();
  static const KvColor& magentaColor();
  static const KvColor& yellowColor();
  static const KvColor& cyanColor();
  static const KvColor& grayColor();
  static const KvColor& lightGrayColor();
  static const KvColor& darkGrayColor();
  static const KvColor& orangeColor();
  static const KvColor& brownColor();
  static const KvColor& purpleColor();
  static const KvColor& clearColor();

  double red() const { return red_; }
  double green() const { return green_; }
  double blue() const { return blue_; }
  double alpha() const { return alpha_; }
  double alphaComponent() const { return alpha_; }

  // Derived colours; a level is first clamped to 0..1.
  KvColor shadowWithLevel(double level) const;
  KvColor shadow2WithLevel(double level) const;
  KvColor highlightWithLevel(double level) const;
  KvColor highlight2WithLevel(double level) const;
  KvColor avgColorWithColor(const KvColor& other) const;
  KvColor avgColorWithColorOtherColorFactor(const KvColor& other, double factor) const;
  KvColor colorWithNewAlpha(double alpha) const;

  // Equal when every component, times 1000 and rounded, is equal.
  bool isEqualToColor(const KvColor& other) const;
  bool operator==(const KvColor& other) const { return isEqualToColor(other); }
  // red << 24 | green << 16 | blue << 8 | alpha, each component × 255 rounded (255 when the
  // result lies outside 0..255).
  std::uint32_t hash() const;

  // The 16-byte archive.
  QByteArray data() const;
  // "#RRGGBB", each component × 255 truncated; alpha is ignored.
  QString hexColor() const;
  QString description() const;

  // The colour for drawing (sRGB). `set` makes it the pen and brush colour of the painter,
  // `setFill` the brush, `setStroke` the pen.
  QColor cgColor() const { return systemColor(); }
  QColor systemColor() const;
  void set(QPainter& painter) const;
  void setFill(QPainter& painter) const;
  void setStroke(QPainter& painter) const;

  // Theme colours: each the colour of the theme key of its own name, except
  // `kavaroButtonFontColor` ("kavaroButtonFontColor_osx"). The five amount colours (positive,
  // negative, neutral, split, warning) take the user's colour from the user defaults
  // (the keys below) when one is stored there.
  static constexpr char kPositiveColorValueKey[] = "PositiveColorValueKey";
  static constexpr char kNegativeColorValueKey[] = "NegativeColorValueKey";
  static constexpr char kNeutralColorValueKey[] = "NeutralColorValueKey";
  static constexpr char kSplitColorValueKey[] = "SplitColorValueKey";
  static constexpr char kWarningColorValueKey[] = "WarningColorValueKey";
  static KvColor kavaroBackgroundColor();
  static KvColor kavaroMainFontColor();
  static KvColor kavaroSubFontColor();
  static KvColor kavaroDisabledFontColor();
  static KvColor kavaroOrganizerBackgroundColor();
  static KvColor kavaroOrganizerSelectionColor();
  static KvColor kavaroOrganizerSelectionShadowColor();
  static KvColor kavaroOrganizerFontColor();
  static KvColor kavaroOrganizerSubfontColor();
  static KvColor kavaroOrganizerSelectedFontColor();
  static KvColor kavaroOrganizerBorderColor();
  static KvColor kavaroOrganizerDragAndDropColor();
  static KvColor kavaroContactBackgroundColor();
  static KvColor kavaroContactSelectionColor();
  static KvColor kavaroContactSelectionShadowColor();
  static KvColor kavaroContactContentBackgroundColor1();
  static KvColor kavaroContactContentBackgroundColor2();
  static KvColor kavaroContactLabelFontColor();
  static KvColor kavaroContactTextFontColor();
  static KvColor kavaroContactBorderColor();
  static KvColor kavaroContactPlaceholderFontColor();
  static KvColor kavaroContactHintBackgroundColor();
  static KvColor kavaroDBWinBootomBarBackgroundColor1();
  static KvColor kavaroDBWinBootomBarBackgroundColor2();
  static KvColor kavaroDBWinBootomBarFontColor();
  static KvColor kavaroWinTitleBarBackgroundColor1();
  static KvColor kavaroWinTitleBarBackgroundColor2();
  static KvColor kavaroWinTitleBarBackgroundColor3();
  static KvColor kavaroWinTitleBarBackgroundColor4();
  static KvColor kavaroWinTitleBarBorderColor();
  static KvColor kavaroWinTitleBarBorderInactiveColor();
  static KvColor kavaroWinTitleBarFontColor();
  static KvColor kavaroWinTitleBarInactiveFontColor();
  static KvColor kavaroInfoViewBackgroundColor1();
  static KvColor kavaroInfoViewBackgroundColor2();
  static KvColor kavaroInfoViewBackgroundColor3();
  static KvColor kavaroInfoViewBackgroundShadowColor();
  static KvColor kavaroInfoViewBorderColor1();
  static KvColor kavaroInfoViewBorderColor2();
  static KvColor kavaroInfoViewHighlightColor();
  static KvColor kavaroSortButtonFontColor();
  static KvColor kavaroSortButtonSubFontColor();
  static KvColor kavaroDayBalanceHeaderBackgroundColor1();
  static KvColor kavaroDayBalanceHeaderBackgroundColor2();
  static KvColor kavaroDayBalanceHeaderBorderColor();
  static KvColor kavaroDayBalanceHeaderFontColor();
  static KvColor kavaroSearchBarBackgroundColor1();
  static KvColor kavaroSearchBarBackgroundColor2();
  static KvColor kavaroSearchBarBorderColor();
  static KvColor kavaroTextFieldShadowColor();
  static KvColor kavaroTextFieldBorderColor();
  static KvColor kavaroTextFieldBackgroundColor();
  static KvColor kavaroTextFieldFontColor();
  static KvColor kavaroTextFieldPlaceholderColor();
  static KvColor kavaroButtonBackgroundColor();
  static KvColor kavaroButtonDefaultButtonBackgroundColor();
  static KvColor kavaroButtonHighlightColor();
  static KvColor kavaroButtonBorderColor();
  static KvColor kavaroButtonFontColor();
  static KvColor kavaroEntryInspectorLabelColor();
  static KvColor kavaroInspectorBackgroundColor();
  static KvColor kavaroTransactionListBackgroundColor();
  static KvColor kavaroTransactionListDisabledFontColor();
  static KvColor kavaroTableSelectionColor();
  static KvColor kavaroTableSelectionColor2();
  static KvColor kavaroPositiveColor();
  static KvColor kavaroNegativeColor();
  static KvColor kavaroNeutralColor();
  static KvColor kavaroSplitColor();
  static KvColor kavaroWarningColor();
  static KvColor kavaroDatabaseBackgroundColor();
  static KvColor kavaroBorderColor();
  static KvColor kavaroNormalTextColor();
  static KvColor kavaroSubTextColor();
  static KvColor kavaroShadowColor();
  static KvColor kavaroOsxAlertBackgroundColor();
  static KvColor kavaroIosAlertGradientColor1();
  static KvColor kavaroIosAlertGradientColor2();
  static KvColor kavaroIosAlertLowAlpha();
  static KvColor kavaroIosAlertMidleAlpha();
  static KvColor kavaroIosAlertHighAlpha();
  static KvColor kavaroDatabaseTableViewBackgroundColor();
  static KvColor kavaroDatabaseSeperatorLineColor();
  static KvColor kavaroFunctionBarStrokeColor1();
  static KvColor kavaroFunctionBarStrokeColor2();
  static KvColor kavaroFunctionBarBGColor1();
  static KvColor kavaroFunctionBarBGColor2();
  static KvColor kavaroFuncionBarButtonHighlightColor();
  static KvColor kavaroIosContactRowViewSelectionColor();
  static KvColor kavaroTextFieldStdShadowColor();
  static KvColor kavaroTextFieldStdPathColor();
  static KvColor kavaroTextFieldStdFillColor();
  static KvColor kavaroTextFieldContactShadowColor();
  static KvColor kavaroTextFieldContactPathColor();
  static KvColor kavaroTextFieldContactFillColor();
  static KvColor kavaroTextFieldStdFillColor3();
  static KvColor kavaroTextFieldStdFillColor2();
  static KvColor kavaroIosDragHideButtonColor();
  static KvColor kavaroIosDragHideButtonPressedColor();
  static KvColor kavaroIosInspectorGuiButtonNormalBorderColor();
  static KvColor kavaroIosInspectorGuiButtonNormalColor();
  static KvColor kavaroIosInspectorGuiButtonPressedBorderColor();
  static KvColor kavaroIosInspectorGuiButtonPressedColor();
  static KvColor kavaroInfoBarColor();
  static KvColor kavaroPopUpBGColor();
  static KvColor kavaroPopUpBorderColor();
  static KvColor kavaroFocusColor();
  static KvColor kavaroCheckBoxColor();
  static KvColor kavaroCheckBoxDisabledColor();
  static KvColor kavaroSimpleCheckBoxDisabledColor();
  static KvColor kavaroSimpleCheckBoxColor();
  static KvColor kavaroCheckBoxSignColor();

  // Loads the theme named by the user default "ThemeKey" and posts
  // `themeChangedNotification` (no sender, no user information).
  static void reloadKavaroColors();
  // "KvThemeChangedNotification".
  static QString themeChangedNotification();
  // "ColorsChanged": the amount, reconcile and budget colours are to be read again.
  static QString colorsChangedNotification();

 private:
  double red_;
  double green_;
  double blue_;
  double alpha_;
};
