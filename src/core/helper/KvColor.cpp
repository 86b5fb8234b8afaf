/*
 * Creates, derives, compares, stores and paints colours made of four double components. Components
 * are kept as given, also outside 0..1, so each way out (hash, hex text, archive, QColor) has its
 * own conversion and its own treatment of odd values. Named colours come either from constants
 * built here or from the current theme, which is asked again at each call; five of them look in
 * the user defaults first. Random colours share one generator behind a lock, which can be seeded
 * to make them repeatable.
 */
#include "KvColor.h"

#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"
#include "KvXMLThemeParser.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Four floats of four bytes each. `initWithData` checks the length against this before `readFloat`
// touches the bytes, and `data` reserves as much.
constexpr int kArchiveSize = 16;

// The generator of repeatable random colours while one is set. Guarded by its lock: new
// objects get their colours on import threads too.
struct RepeatableColors {
  QMutex lock;
  std::optional<QRandomGenerator> generator;
};

RepeatableColors& repeatableColors() {
  // A function-local static is built on first use, and C++ guarantees that this happens once even
  // when several threads arrive together.
  static RepeatableColors colors;
  return colors;
}

// The user's own colour for an amount kind when the user defaults hold one, else the theme's.
KvColor userOrThemeColor(const char* defaultsKey, const char* themeKey) {
  const QVariant stored =
      kvp::UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(defaultsKey));
  // A value of another type, or bytes of the wrong length, is passed over and the theme decides.
  if (stored.isValid() && stored.typeId() == QMetaType::QByteArray) {
    if (const std::optional<KvColor> color = KvColor::initWithData(stored.toByteArray())) {
      return *color;
    }
  }
  return KvColor::colorWithName(QString::fromLatin1(themeKey));
}

double clampLevel(double level) { return std::clamp(level, 0.0, 1.0); }

// round(component × 255) as a byte; anything outside 0..255 (and NaN) counts as 255.
std::uint32_t hashByte(double component) {
  // Rounds where `truncatedByte` cuts off: 0.5 gives 127.5 and so 128 here, but 127 there.
  const double value = std::round(component * 255.0);
  // Written as a negated range test because every comparison with NaN is false; NaN therefore ends
  // up in this branch and never reaches the cast.
  if (!(value >= 0.0 && value <= 255.0)) return 255;
  return static_cast<std::uint32_t>(value);
}

// component × 255 truncated, kept inside int so that odd components cannot overflow.
int truncatedByte(double component) {
  const double value = std::trunc(component * 255.0);
  // NaN passes both limit tests below, and casting it or a value beyond int to int is undefined
  // behaviour, so these cases are settled before the cast.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(value);
}

void appendFloat(QByteArray& out, double component) {
  // Narrowing to float fixes the archive at four bytes per component and costs precision: 0.1
  // reads back as about 0.1000000015.
  const float value = static_cast<float>(component);
  std::uint32_t bits = 0;
  // The bit pattern is copied instead of the pointer being cast, which would break the aliasing
  // rules. 1.0 has the bits 0x3F800000 and is written as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  char bytes[4];
  qToLittleEndian(bits, bytes);
  out.append(bytes, 4);
}

double readFloat(const char* bytes) {
  const std::uint32_t bits = qFromLittleEndian<std::uint32_t>(bytes);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

}  // namespace

KvColor::KvColor() : KvColor(0.5, 0.5, 0.5, 1.0) {}

KvColor::KvColor(double red, double green, double blue, double alpha)
    : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

KvColor KvColor::colorWithRedGreenBlueAlpha(double red, double green, double blue, double alpha) {
  return KvColor(red, green, blue, alpha);
}

KvColor KvColor::initWithSystemColor(const QColor& systemColor) {
  // QColor has an invalid state, which has no counterpart here; the conspicuous red stands in for
  // it.
  if (!systemColor.isValid()) return redColor();
  // The colour may be held in another model such as HSV or CMYK; the components are read only
  // after conversion to RGB.
  const QColor rgb = systemColor.toRgb();
  if (!rgb.isValid()) return redColor();
  return KvColor(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

KvColor KvColor::colorWithSystemColor(const QColor& systemColor) {
  return initWithSystemColor(systemColor);
}

std::optional<KvColor> KvColor::initWithData(const QByteArray& data) {
  // Null and empty differ here: a null array yields the default grey, while an empty one that is
  // not null has size 0 and fails the length test below.
  if (data.isNull()) return KvColor();
  if (data.size() != kArchiveSize) return std::nullopt;
  const char* bytes = data.constData();
  return KvColor(readFloat(bytes), readFloat(bytes + 4), readFloat(bytes + 8),
                 readFloat(bytes + 12));
}

kvp::ArchivableObject KvColor::initWithCoder(kvp::KeyedUnarchiver& coder) {
  const QVariant archived =
      coder.decodeObjectForKey(QStringLiteral("colorData"), {QStringLiteral("NSData")});
  // After a failed decode the value must not reach `initWithData`, which would turn a null byte
  // array into a valid grey and hide the error.
  if (coder.hasFailed()) return nullptr;
  const std::optional<KvColor> color = initWithData(archived.toByteArray());
  if (!color) {
    coder.failWithReason(QStringLiteral("colorData is not a colour archive"));
    return nullptr;
  }
  return std::make_shared<KvColor>(*color);
}

QStringList KvColor::archiveClassChain() const {
  return {QStringLiteral("KvColor"), QStringLiteral("NSObject")};
}

void KvColor::encodeWithCoder(kvp::KeyedArchiver& coder) const {
  // Key and content must match what `initWithCoder` reads; changing one side alone makes stored
  // colours unreadable.
  coder.encodeObject(data(), QStringLiteral("colorData"));
}

void KvColor::repeatRandomColorsFromSeed(std::optional<quint32> seed) {
  RepeatableColors& colors = repeatableColors();
  const QMutexLocker locker(&colors.lock);
  // The old generator is dropped even when the same seed comes again, so the sequence starts from
  // its beginning and does not continue.
  colors.generator.reset();
  if (seed) colors.generator.emplace(*seed);
}

KvColor KvColor::randomColorWithAlpha(double alpha) {
  RepeatableColors& colors = repeatableColors();
  // Held for all three draws: the pointer below refers to the shared generator, which
  // `repeatRandomColorsFromSeed` could otherwise destroy meanwhile, and another thread could take
  // a number between two components.
  const QMutexLocker locker(&colors.lock);
  QRandomGenerator* generator = colors.generator ? &*colors.generator : QRandomGenerator::global();
  // The remainder keeps the last three decimal digits: a drawn 2345678 gives 678 and so 0.678.
  auto component = [generator] { return (generator->generate() % 1000) / 1000.0; };
  // Drawn in separate statements to fix the order red, green, blue. As constructor arguments the
  // calls would have no specified order, and one seed could give different colours with different
  // compilers.
  const double red = component();
  const double green = component();
  const double blue = component();
  return KvColor(red, green, blue, alpha);
}

std::optional<KvColor> KvColor::inverseOfColor(const std::optional<KvColor>& color) {
  if (!color) return std::nullopt;
  // Not clamped: a red of 0.2 becomes 0.8, while 1.2 becomes -0.2. Alpha is kept, so the inverse
  // is as opaque as the original.
  return KvColor(1.0 - color->red_, 1.0 - color->green_, 1.0 - color->blue_, color->alpha_);
}

KvColor KvColor::colorWithName(const QString& key) {
  // Nothing is cached here, so a colour fetched after `reloadKavaroColors` comes from the new
  // theme, while a KvColor fetched earlier keeps its old components.
  return KvXMLThemeParser::sharedXMLManager().colorInCurrentThemeWithName(key);
}

// Defines an accessor that returns a reference to its own static colour; the reference stays valid
// until the program's static objects are destroyed.
#define KV_CONSTANT_COLOR(name, r, g, b, a) \
  const KvColor& KvColor::name() {          \
    static const KvColor color(r, g, b, a); \
    return color;                           \
  }

KV_CONSTANT_COLOR(blackColor, 0, 0, 0, 1)
KV_CONSTANT_COLOR(whiteColor, 1, 1, 1, 1)
KV_CONSTANT_COLOR(redColor, 1, 0, 0, 1)
KV_CONSTANT_COLOR(greenColor, 0, 1, 0, 1)
KV_CONSTANT_COLOR(blueColor, 0, 0, 1, 1)
KV_CONSTANT_COLOR(magentaColor, 1, 0, 1, 1)
KV_CONSTANT_COLOR(yellowColor, 1, 1, 0, 1)
KV_CONSTANT_COLOR(cyanColor, 0, 1, 1, 1)
KV_CONSTANT_COLOR(grayColor, 0.5, 0.5, 0.5, 1)
KV_CONSTANT_COLOR(lightGrayColor, 0.75, 0.75, 0.75, 1)
KV_CONSTANT_COLOR(darkGrayColor, 0.25, 0.25, 0.25, 1)
KV_CONSTANT_COLOR(orangeColor, 1, 0.5, 0, 1)
// Brown has always been made from single-precision components.
KV_CONSTANT_COLOR(brownColor, static_cast<double>(0.6f), static_cast<double>(0.3f), 0, 1)
KV_CONSTANT_COLOR(purpleColor, 0.5, 0, 0.5, 1)
KV_CONSTANT_COLOR(clearColor, 0, 0, 0, 0)

#undef KV_CONSTANT_COLOR

KvColor KvColor::shadowWithLevel(double level) const {
  // Blends towards opaque black, so alpha rises too: level 0.25 turns (0.8, 0.4, 0, 0.5) into
  // (0.6, 0.3, 0, 0.625). Level 1 gives opaque black whatever the colour was.
  const double x = clampLevel(level);
  return KvColor(red_ * (1 - x), green_ * (1 - x), blue_ * (1 - x), alpha_ * (1 - x) + x);
}

KvColor KvColor::shadow2WithLevel(double level) const {
  // Subtracts the same amount from each component instead of scaling, and leaves alpha alone:
  // level 0.3 turns (0.8, 0.4, 0.2) into (0.5, 0.1, 0). The hue can shift once a component stops
  // at 0.
  const double x = clampLevel(level);
  return KvColor(std::max(0.0, red_ - x), std::max(0.0, green_ - x), std::max(0.0, blue_ - x),
                 alpha_);
}

KvColor KvColor::highlightWithLevel(double level) const {
  // The counterpart of `shadowWithLevel`, blending towards opaque white: level 0.25 turns (0.8,
  // 0.4, 0, 0.5) into (0.85, 0.55, 0.25, 0.625).
  const double x = clampLevel(level);
  return KvColor(red_ * (1 - x) + x, green_ * (1 - x) + x, blue_ * (1 - x) + x,
                 alpha_ * (1 - x) + x);
}

KvColor KvColor::highlight2WithLevel(double level) const {
  // The counterpart of `shadow2WithLevel`, adding a fixed amount up to 1: level 0.3 turns (0.8,
  // 0.4, 0.2) into (1, 0.7, 0.5).
  const double x = clampLevel(level);
  return KvColor(std::min(1.0, red_ + x), std::min(1.0, green_ + x), std::min(1.0, blue_ + x),
                 alpha_);
}

KvColor KvColor::avgColorWithColor(const KvColor& other) const {
  // Alpha is averaged like the rest and does not weight the colours: white and the clear colour
  // give grey 0.5 with alpha 0.5.
  return KvColor((red_ + other.red_) / 2, (green_ + other.green_) / 2, (blue_ + other.blue_) / 2,
                 (alpha_ + other.alpha_) / 2);
}

KvColor KvColor::avgColorWithColorOtherColorFactor(const KvColor& other, double factor) const {
  // Unlike the levels above, the factor is not clamped. 0 gives this colour and 1 the other; 0.25
  // between reds of 0.4 and 0.8 gives 0.5, and a factor of 2 runs past the other to 1.2.
  const double f = factor;
  return KvColor(red_ * (1 - f) + other.red_ * f, green_ * (1 - f) + other.green_ * f,
                 blue_ * (1 - f) + other.blue_ * f, alpha_ * (1 - f) + other.alpha_ * f);
}

KvColor KvColor::colorWithNewAlpha(double alpha) const {
  return KvColor(red_, green_, blue_, alpha);
}

bool KvColor::isEqualToColor(const KvColor& other) const {
  // Beyond saving work, this makes a colour with a NaN component equal to itself, which the
  // comparison below would deny.
  if (this == &other) return true;
  // Compares rounded thousandths, not the distance: 0.5001 and 0.5004 both become 500 and are
  // equal, while 0.5004 and 0.5006 become 500 and 501 and differ.
  auto same = [](double a, double b) { return std::round(a * 1000) == std::round(b * 1000); };
  return same(red_, other.red_) && same(green_, other.green_) && same(blue_, other.blue_) &&
         same(alpha_, other.alpha_);
}

std::uint32_t KvColor::hash() const {
  // The bytes are unsigned 32-bit values, so shifting one of 128 or more by 24 stays well defined.
  // Opaque red gives 0xFF0000FF.
  return hashByte(red_) << 24 | hashByte(green_) << 16 | hashByte(blue_) << 8 | hashByte(alpha_);
}

QByteArray KvColor::data() const {
  QByteArray out;
  out.reserve(kArchiveSize);
  // The order red, green, blue, alpha is the archive format; `initWithData` reads the components
  // back at offsets 0, 4, 8 and 12.
  appendFloat(out, red_);
  appendFloat(out, green_);
  appendFloat(out, blue_);
  appendFloat(out, alpha_);
  return out;
}

QString KvColor::hexColor() const {
  // Because of the truncation, the orange constant (1, 0.5, 0) is written as #FF7F00.
  return QString::asprintf("#%02X%02X%02X", static_cast<unsigned>(truncatedByte(red_)),
                           static_cast<unsigned>(truncatedByte(green_)),
                           static_cast<unsigned>(truncatedByte(blue_)));
}

QString KvColor::description() const {
  return QString::asprintf("KvColor[%f, %f, %f, %f]", red_, green_, blue_, alpha_);
}

QColor KvColor::systemColor() const {
  // QColor keeps floating-point components only within 0..1 unless it is extended.
  auto inRange = [](double c) { return c >= 0.0 && c <= 1.0; };
  // One component outside the range, or a NaN, sends the whole colour to the extended form below.
  if (inRange(red_) && inRange(green_) && inRange(blue_) && inRange(alpha_)) {
    return QColor::fromRgbF(static_cast<float>(red_), static_cast<float>(green_),
                            static_cast<float>(blue_), static_cast<float>(alpha_));
  }
  // Converted to extended RGB before the setters run, since that form can hold a red of 1.2 as it
  // is.
  QColor color = QColor::fromRgbF(0, 0, 0).toExtendedRgb();
  color.setRedF(static_cast<float>(red_));
  color.setGreenF(static_cast<float>(green_));
  color.setBlueF(static_cast<float>(blue_));
  // Extended RGB widens only the colour components; alpha still has to lie within 0..1.
  color.setAlphaF(static_cast<float>(std::clamp(alpha_, 0.0, 1.0)));
  return color;
}

void KvColor::set(QPainter& painter) const {
  setFill(painter);
  setStroke(painter);
}

void KvColor::setFill(QPainter& painter) const { painter.setBrush(systemColor()); }

void KvColor::setStroke(QPainter& painter) const {
  // Changes a copy of the current pen, so its width and style survive; passing just a colour to
  // `setPen` would reset it to a solid line of width 1.
  QPen pen = painter.pen();
  pen.setColor(systemColor());
  painter.setPen(pen);
}

// Theme colours.

#define KV_THEME_COLOR(name) \
  KvColor KvColor::name() { return colorWithName(QStringLiteral(#name)); }

// The macro turns the accessor's name into the theme key, unusual spellings included. Renaming an
// accessor therefore also changes the key it looks up in the theme.
KV_THEME_COLOR(kavaroBackgroundColor)
KV_THEME_COLOR(kavaroMainFontColor)
KV_THEME_COLOR(kavaroSubFontColor)
KV_THEME_COLOR(kavaroDisabledFontColor)
KV_THEME_COLOR(kavaroOrganizerBackgroundColor)
KV_THEME_COLOR(kavaroOrganizerSelectionColor)
KV_THEME_COLOR(kavaroOrganizerSelectionShadowColor)
KV_THEME_COLOR(kavaroOrganizerFontColor)
KV_THEME_COLOR(kavaroOrganizerSubfontColor)
KV_THEME_COLOR(kavaroOrganizerSelectedFontColor)
KV_THEME_COLOR(kavaroOrganizerBorderColor)
KV_THEME_COLOR(kavaroOrganizerDragAndDropColor)
KV_THEME_COLOR(kavaroContactBackgroundColor)
KV_THEME_COLOR(kavaroContactSelectionColor)
KV_THEME_COLOR(kavaroContactSelectionShadowColor)
KV_THEME_COLOR(kavaroContactContentBackgroundColor1)
KV_THEME_COLOR(kavaroContactContentBackgroundColor2)
KV_THEME_COLOR(kavaroContactLabelFontColor)
KV_THEME_COLOR(kavaroContactTextFontColor)
KV_THEME_COLOR(kavaroContactBorderColor)
KV_THEME_COLOR(kavaroContactPlaceholderFontColor)
KV_THEME_COLOR(kavaroContactHintBackgroundColor)
KV_THEME_COLOR(kavaroDBWinBootomBarBackgroundColor1)
KV_THEME_COLOR(kavaroDBWinBootomBarBackgroundColor2)
KV_THEME_COLOR(kavaroDBWinBootomBarFontColor)
KV_THEME_COLOR(kavaroWinTitleBarBackgroundColor1)
KV_THEME_COLOR(kavaroWinTitleBarBackgroundColor2)
KV_THEME_COLOR(kavaroWinTitleBarBackgroundColor3)
KV_THEME_COLOR(kavaroWinTitleBarBackgroundColor4)
KV_THEME_COLOR(kavaroWinTitleBarBorderColor)
KV_THEME_COLOR(kavaroWinTitleBarBorderInactiveColor)
KV_THEME_COLOR(kavaroWinTitleBarFontColor)
KV_THEME_COLOR(kavaroWinTitleBarInactiveFontColor)
KV_THEME_COLOR(kavaroInfoViewBackgroundColor1)
KV_THEME_COLOR(kavaroInfoViewBackgroundColor2)
KV_THEME_COLOR(kavaroInfoViewBackgroundColor3)
KV_THEME_COLOR(kavaroInfoViewBackgroundShadowColor)
KV_THEME_COLOR(kavaroInfoViewBorderColor1)
KV_THEME_COLOR(kavaroInfoViewBorderColor2)
KV_THEME_COLOR(kavaroInfoViewHighlightColor)
KV_THEME_COLOR(kavaroSortButtonFontColor)
KV_THEME_COLOR(kavaroSortButtonSubFontColor)
KV_THEME_COLOR(kavaroDayBalanceHeaderBackgroundColor1)
KV_THEME_COLOR(kavaroDayBalanceHeaderBackgroundColor2)
KV_THEME_COLOR(kavaroDayBalanceHeaderBorderColor)
KV_THEME_COLOR(kavaroDayBalanceHeaderFontColor)
KV_THEME_COLOR(kavaroSearchBarBackgroundColor1)
KV_THEME_COLOR(kavaroSearchBarBackgroundColor2)
KV_THEME_COLOR(kavaroSearchBarBorderColor)
KV_THEME_COLOR(kavaroTextFieldShadowColor)
KV_THEME_COLOR(kavaroTextFieldBorderColor)
KV_THEME_COLOR(kavaroTextFieldBackgroundColor)
KV_THEME_COLOR(kavaroTextFieldFontColor)
KV_THEME_COLOR(kavaroTextFieldPlaceholderColor)
KV_THEME_COLOR(kavaroButtonBackgroundColor)
KV_THEME_COLOR(kavaroButtonDefaultButtonBackgroundColor)
KV_THEME_COLOR(kavaroButtonHighlightColor)
KV_THEME_COLOR(kavaroButtonBorderColor)
KV_THEME_COLOR(kavaroEntryInspectorLabelColor)
KV_THEME_COLOR(kavaroInspectorBackgroundColor)
KV_THEME_COLOR(kavaroTransactionListBackgroundColor)
KV_THEME_COLOR(kavaroTransactionListDisabledFontColor)
KV_THEME_COLOR(kavaroTableSelectionColor)
KV_THEME_COLOR(kavaroTableSelectionColor2)
KV_THEME_COLOR(kavaroDatabaseBackgroundColor)
KV_THEME_COLOR(kavaroBorderColor)
KV_THEME_COLOR(kavaroNormalTextColor)
KV_THEME_COLOR(kavaroSubTextColor)
KV_THEME_COLOR(kavaroShadowColor)
KV_THEME_COLOR(kavaroOsxAlertBackgroundColor)
KV_THEME_COLOR(kavaroIosAlertGradientColor1)
KV_THEME_COLOR(kavaroIosAlertGradientColor2)
KV_THEME_COLOR(kavaroIosAlertLowAlpha)
KV_THEME_COLOR(kavaroIosAlertMidleAlpha)
KV_THEME_COLOR(kavaroIosAlertHighAlpha)
KV_THEME_COLOR(kavaroDatabaseTableViewBackgroundColor)
KV_THEME_COLOR(kavaroDatabaseSeperatorLineColor)
KV_THEME_COLOR(kavaroFunctionBarStrokeColor1)
KV_THEME_COLOR(kavaroFunctionBarStrokeColor2)
KV_THEME_COLOR(kavaroFunctionBarBGColor1)
KV_THEME_COLOR(kavaroFunctionBarBGColor2)
KV_THEME_COLOR(kavaroFuncionBarButtonHighlightColor)
KV_THEME_COLOR(kavaroIosContactRowViewSelectionColor)
KV_THEME_COLOR(kavaroTextFieldStdShadowColor)
KV_THEME_COLOR(kavaroTextFieldStdPathColor)
KV_THEME_COLOR(kavaroTextFieldStdFillColor)
KV_THEME_COLOR(kavaroTextFieldContactShadowColor)
KV_THEME_COLOR(kavaroTextFieldContactPathColor)
KV_THEME_COLOR(kavaroTextFieldContactFillColor)
KV_THEME_COLOR(kavaroTextFieldStdFillColor3)
KV_THEME_COLOR(kavaroTextFieldStdFillColor2)
KV_THEME_COLOR(kavaroIosDragHideButtonColor)
KV_THEME_COLOR(kavaroIosDragHideButtonPressedColor)
KV_THEME_COLOR(kavaroIosInspectorGuiButtonNormalBorderColor)
KV_THEME_COLOR(kavaroIosInspectorGuiButtonNormalColor)
KV_THEME_COLOR(kavaroIosInspectorGuiButtonPressedBorderColor)
KV_THEME_COLOR(kavaroIosInspectorGuiButtonPressedColor)
KV_THEME_COLOR(kavaroInfoBarColor)
KV_THEME_COLOR(kavaroPopUpBGColor)
KV_THEME_COLOR(kavaroPopUpBorderColor)
KV_THEME_COLOR(kavaroFocusColor)
KV_THEME_COLOR(kavaroCheckBoxColor)
KV_THEME_COLOR(kavaroCheckBoxDisabledColor)
KV_THEME_COLOR(kavaroSimpleCheckBoxDisabledColor)
KV_THEME_COLOR(kavaroSimpleCheckBoxColor)
KV_THEME_COLOR(kavaroCheckBoxSignColor)

#undef KV_THEME_COLOR

KvColor KvColor::kavaroButtonFontColor() {
  // Written out because its key carries a suffix that the macro cannot produce from the name.
  return colorWithName(QStringLiteral("kavaroButtonFontColor_osx"));
}

KvColor KvColor::kavaroPositiveColor() {
  // This and the four accessors below read the user defaults at each call, so a newly stored
  // colour counts from the next call on, without reloading the theme.
  return userOrThemeColor(kPositiveColorValueKey, "kavaroPositiveColor");
}

KvColor KvColor::kavaroNegativeColor() {
  return userOrThemeColor(kNegativeColorValueKey, "kavaroNegativeColor");
}

KvColor KvColor::kavaroNeutralColor() {
  return userOrThemeColor(kNeutralColorValueKey, "kavaroNeutralColor");
}

KvColor KvColor::kavaroSplitColor() {
  return userOrThemeColor(kSplitColorValueKey, "kavaroSplitColor");
}

KvColor KvColor::kavaroWarningColor() {
  return userOrThemeColor(kWarningColorValueKey, "kavaroWarningColor");
}

QString KvColor::themeChangedNotification() { return QStringLiteral("KvThemeChangedNotification"); }

// `reloadKavaroColors` posts the theme notification above, not this one.
QString KvColor::colorsChangedNotification() { return QStringLiteral("ColorsChanged"); }

void KvColor::reloadKavaroColors() {
  // The theme is loaded before the notification goes out, so observers that fetch their colours in
  // response get the new ones; the other way round they would read the old theme again.
  KvXMLThemeParser::sharedXMLManager().loadColorTheme();
  kvp::NotificationCenter::defaultCenter().post(themeChangedNotification());
}
