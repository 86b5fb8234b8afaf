#include "EditorsTestSupport.h"
#include "FontTable.h"
#include "KvAmountDrawingObject.h"
#include "KvAmountEditorButton.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvAmountLayerCtrl.h"
#include "KvAmountTextFieldDelegateProtocol.h"
#include "KvAmountView.h"
#include "KvCCurrencyManager.h"
#include "AmountInputCases.h"
#include "TypeText.h"
#include "KvCNumberFormatter.h"
#include "KvColor.h"
#include "KvHelperGui.h"
#include "KvOsxFieldEditor.h"
#include "KvView.h"
#include "Layer.h"
#include "LayerRenderer.h"
#include "Localization.h"

#include <QtGui/QAccessible>
#include <cstring>
#include <QtGui/QFontMetricsF>

#include <vector>

namespace {

kvp::Decimal amountDec(const char* text) {
  return kvp::Decimal::fromString(QString::fromLatin1(text));
}

class RecordingAmountDelegate : public KvAmountTextFieldDelegateProtocol {
 public:
  void amountChangedAction(KvAmountEditorView& editor) override {
    calls << QStringLiteral("changed");
    values.push_back(editor.decimalValue());
  }
  void amountSignChangeAction(KvAmountEditorView&) override { calls << QStringLiteral("sign"); }
  QStringList calls;
  std::vector<std::optional<kvp::Decimal>> values;
};

// The shared amount formatter in a locale for one test, restored afterwards.
class AmountLocale {
 public:
  explicit AmountLocale(const char* locale)
      : saved_(KvCNumberFormatter::standardNumberFormatter()->locale()) {
    KvCNumberFormatter::standardNumberFormatter()->setLocale(QString::fromLatin1(locale));
  }
  ~AmountLocale() { KvCNumberFormatter::standardNumberFormatter()->setLocale(saved_); }

 private:
  QString saved_;
};

}  // namespace

// ---- The drawing object -----------------------------------------------------------------------

TEST(KvAmountDrawingObjectTest, NeededSizeFollowsTextBoxAndWarning) {
  AmountLocale locale("en_US");
  KvAmountDrawingObject object;
  EXPECT_EQ(object.neededSize(), QSizeF(20, 18));  // no text yet
  object.setNumValue(std::nullopt);
  EXPECT_EQ(object.neededSize(), QSizeF(20, 18));
  object.setNumValue(amountDec("-1234.5"));
  const QFontMetricsF metrics(object.font());
  const double w = metrics.horizontalAdvance(object.stringValue());
  const double h = metrics.height();
  const struct {
    bool box;
    bool warning;
    QSizeF size;
  } cases[] = {{false, false, QSizeF(std::ceil(w + 4), std::ceil(h))},
               {true, false, QSizeF(std::ceil(w + 14), std::ceil(h) + 3)},
               {false, true, QSizeF(std::ceil(w + 4) + 19, std::ceil(h))},
               {true, true, QSizeF(std::ceil(w + 14) + 19, std::ceil(h) + 3)}};
  for (const auto& c : cases) {
    object.setHideBackground(!c.box);
    object.setShowWarning(c.warning);
    EXPECT_EQ(object.neededSize(), c.size) << c.box << c.warning;
  }
  EXPECT_EQ(KvAmountDrawingObject::warningSignRectForBounds(QRectF(30, 40, 200, 31)),
            QRectF(7, 9, 14, 14));
}

TEST(KvAmountDrawingObjectTest, TextSignColoursAndApproximation) {
  AmountLocale locale("de_DE");
  KvAmountDrawingObject object;
  object.setCurrencySymbol(QStringLiteral("EUR"));
  object.setNumValue(amountDec("12.5"));
  const QString plain = KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
      amountDec("12.5"), QStringLiteral("EUR"));
  EXPECT_EQ(object.stringValue(), plain);
  object.setIsCircaValue(true);
  EXPECT_EQ(object.stringValue(), QString::fromUtf8("\xe2\x89\x88 ") + plain);
  object.setShowMultibelValues(true);
  EXPECT_EQ(object.stringValue(), kvp::tr("_ENTRY_MULTIPLE_VALUES"));
  object.setNumValue(amountDec("-3"));
  EXPECT_FALSE(object.showMultibelValues());

  const struct {
    const char* value;
    QColor expected;
  } signs[] = {{"-3", KvColor::kavaroNegativeColor().systemColor()},
               {"0", KvColor::kavaroNeutralColor().systemColor()},
               {"0.01", KvColor::kavaroPositiveColor().systemColor()}};
  for (const auto& s : signs) {
    object.setNumValue(amountDec(s.value));
    EXPECT_EQ(object.basicColor().systemColor(), s.expected) << s.value;
  }
  object.setColor(KvColor::blueColor());
  EXPECT_EQ(object.basicColor().systemColor(), KvColor::blueColor().systemColor());
}

// The box: the base colour's shadow (0.45) at the top, the mean of both at 0.35 of the height,
// the base colour at the bottom; the text right-aligned.
TEST(KvAmountDrawingObjectTest, TheBoxGradientRunsFromShadowToBase) {
  AmountLocale locale("en_US");
  KvAmountDrawingObject object;
  object.setHideBackground(false);
  object.setColor(KvColor::colorWithRedGreenBlueAlpha(0.2, 0.6, 0.3, 1));
  object.setNumValue(amountDec("5"));
  const KvAmountDrawingObject::BoxColors colors = object.boxColors();
  for (const double ratio : {1.0, 2.0}) {
    const QSize size(200, 40);
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    object.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, QRectF(QPointF(0, 0), size),
                                                           false);
    painter.end();
    const auto at = [&](double y) { return image.pixelColor(int(20 * ratio), int(y * ratio)); };
    EXPECT_TRUE(nearColor(at(1.6), colors.top.systemColor(), 14)) << ratio;
    EXPECT_TRUE(nearColor(at(0.5 + 0.35 * 39), colors.middle.systemColor(), 14)) << ratio;
    EXPECT_TRUE(nearColor(at(38.4), colors.bottom.systemColor(), 14)) << ratio;
    // White text ends near the right edge (x = width − 7), not at the left.
    EXPECT_GT(countNear(image, QRect(int(150 * ratio), 0, int(43 * ratio), int(40 * ratio)),
                        Qt::white, 40),
              0);
    EXPECT_EQ(
        countNear(image, QRect(int(8 * ratio), int(8 * ratio), int(40 * ratio), int(24 * ratio)),
                  Qt::white, 40),
        0);
  }
}

TEST(KvAmountViewTest, HostsKeepTheirRightEdge) {
  AmountLocale locale("en_US");
  KvAmountView view(QRectF(100, 10, 50, 20));
  view.setNumValue(amountDec("1234567.89"));
  EXPECT_EQ(view.frame().right(), 150.0);
  EXPECT_EQ(view.frame().size(), view.neededSize());
  EXPECT_EQ(view.frame().y(), 10.0);

  KvAmountLayerCtrl ctrl;
  ctrl.setFrame(QRectF(300, 5, 40, 18));
  ctrl.setNumValue(amountDec("-98765.43"));
  EXPECT_EQ(ctrl.frame().right(), 340.0);
  EXPECT_EQ(ctrl.frame().size(), ctrl.neededSize());
  ctrl.setFontSize(0);
  EXPECT_EQ(ctrl.fontSize(), 24.0);
  ctrl.setShowWarning(true);
  EXPECT_TRUE(ctrl.isPointInsideWarningSign(QPointF(10, ctrl.frame().height() / 2)));
  EXPECT_FALSE(ctrl.isPointInsideWarningSign(QPointF(30, ctrl.frame().height() / 2)));
  // The layer draws the text in the negative colour (background hidden).
  const QSize size = ctrl.frame().size().toSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ctrl.drawLayerInContext(*ctrl.layer(), painter);
  painter.end();
  EXPECT_GT(countNear(image, image.rect(), KvColor::kavaroNegativeColor().systemColor(), 30), 0);
}

// The amount is laid out once and drawn from that line: every pixel as Qt's own drawing of the
// (elided) text in the same rectangle, at ratio 1 and 2, for plain, approximate, multiple-value
// and clipped amounts.
TEST(KvAmountDrawingObjectTest, DrawsAsQtDrawsTheTextInItsRectangle) {
  AmountLocale locale("de_DE");
  const struct {
    const char* name;
    const char* value;
    bool circa;
    bool multiple;
    double widthCut;  // taken off the needed width
  } cases[] = {{"negative", "-1234.56", false, false, 0},
               {"positive", "98765432.1", false, false, 0},
               {"approximate", "12.5", true, false, 0},
               {"multiple values", "1", false, true, 0},
               {"too narrow: elided", "-1234567.89", false, false, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvAmountDrawingObject object;
    object.setCurrencySymbol(QStringLiteral("EUR"));
    object.setNumValue(amountDec(c.value));
    object.setIsCircaValue(c.circa);
    object.setShowMultibelValues(c.multiple);
    const QSizeF size(object.neededSize().width() - c.widthCut, object.neededSize().height());
    const QRectF bounds(QPointF(0, 0), size);
    for (const double ratio : {1.0, 2.0}) {
      const auto canvas = [&] {
        QImage image((size * ratio).toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        return image;
      };
      QImage drawn = canvas();
      {
        QPainter painter(&drawn);
        object.drawInContextWithBoundsShouldUseFontSubPixelAAL(painter, bounds, true);
      }
      QImage expected = canvas();
      {
        QPainter painter(&expected);
        painter.setFont(object.font());
        painter.setPen(object.basicColor().systemColor());
        painter.drawText(bounds, Qt::AlignRight | Qt::AlignVCenter,
                         QFontMetricsF(object.font())
                             .elidedText(object.stringValue(), Qt::ElideRight, bounds.width()));
      }
      EXPECT_EQ(drawn, expected) << ratio;
    }
  }
}

// Assistive technologies read "Amount" and the amount spoken in the account's currency, built
// when they ask and following every new value and currency.
TEST(KvAmountViewTest, SpokenNameFollowsValueAndCurrency) {
  AmountLocale locale("en_US");
  KvAmountView view(QRectF(0, 0, 100, 20));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(accessible, nullptr);
  const struct {
    const char* value;  // null: no value
    const char* currency;
  } cases[] = {{"-12.5", "EUR"}, {"1000", "USD"}, {nullptr, "EUR"}, {"0.01", ""}};
  for (const auto& c : cases) {
    const std::optional<kvp::Decimal> value =
        c.value ? std::optional<kvp::Decimal>(amountDec(c.value)) : std::nullopt;
    view.setNumValue(value);
    view.setCurrencyCode(QString::fromLatin1(c.currency));
    const QString expected = QStringLiteral("%1 %2").arg(
        kvp::tr("_AMOUNT"),
        KvHelperGui::speechableStringForAmountWithCurrency(value, QString::fromLatin1(c.currency)));
    EXPECT_EQ(accessible->text(QAccessible::Name), expected) << c.value;
    EXPECT_EQ(view.accessibilityString(), expected) << c.value;
  }
  EXPECT_EQ(accessible->role(), QAccessible::Client);
}

// ---- The editor -------------------------------------------------------------------------------

namespace {

class AmountEditorFixture : public testing::Test {
 protected:
  void SetUp() override {
    window.setFrame(QRectF(0, 0, 260, 60));
    editor = new KvAmountEditorView(QRectF(10, 10, 200, 26));
    window.addSubview(editor);
    editor->setAmountEditorDelegate(&delegate);
    activate(window);
  }
  void type(const QString& text) {
    ASSERT_TRUE(editor->amountTextField()->becomeFirstResponder());
    editor->amountTextField()->currentEditor()->selectAll();
    if (text.isEmpty())
      QTest::keyClick(editor->amountTextField()->currentEditor(), Qt::Key_Backspace);
    else
      kvtest::typeText(editor->amountTextField()->currentEditor(), text);
  }
  void typeAndLeave(const QString& text) {
    type(text);
    editor->amountTextField()->resignFirstResponder();
  }
  KvView window;
  KvAmountEditorView* editor = nullptr;
  RecordingAmountDelegate delegate;
};

}  // namespace

// Typed text: the value is the standard formatter's reading times the button's sign; the field
// shows the formatter's text of the magnitude. The python decimal column (prec 38) checks the
// German arithmetic.
TEST_F(AmountEditorFixture, TypedTextIsReadByTheStandardFormatterTimesTheSign) {
  const struct {
    const char* text;
    const char* pythonDecimal;  // python3 decimal of the German reading, or null
  } inputs[] = {{"12,5", "12.5"},   {"1.234,56", "1234.56"},
                {"12,5*3", "37.5"}, {"-3", "-3"},
                {"+7", "7"},        {"", "0"},
                {"abc", nullptr},   {"10/3", "3.3333333333333333333333333333333333333"}};
  for (const char* locale : {"de_DE", "en_US", "de_CH"}) {
    AmountLocale scoped(locale);
    const KvCNumberFormatter& formatter = *KvCNumberFormatter::standardNumberFormatter();
    for (const bool plus : {true, false}) {
      for (const auto& input : inputs) {
        SCOPED_TRACE(std::string(locale) + (plus ? " + " : " - ") + input.text);
        const kvp::Decimal previous = plus ? amountDec("42") : amountDec("-42");
        editor->setDecimalValue(previous);
        ASSERT_EQ(editor->signButton()->isPositive(), plus);
        delegate.calls.clear();
        typeAndLeave(QString::fromLatin1(input.text));
        const std::optional<kvp::Decimal> read =
            formatter.numberFromString(QString::fromLatin1(input.text));
        if (!read) {
          // Unreadable text keeps the amount and stays, marked; the owner hears of no change.
          EXPECT_TRUE(delegate.calls.isEmpty());
          EXPECT_EQ(*editor->decimalValue(), previous);
          EXPECT_EQ(editor->amountTextField()->text(), QString::fromLatin1(input.text));
          EXPECT_TRUE(editor->textIsRefused());
          continue;
        }
        ASSERT_EQ(delegate.calls, QStringList{QStringLiteral("changed")});
        const kvp::Decimal expected = read ? (plus ? *read : read->negated()) : previous;
        ASSERT_TRUE(editor->decimalValue().has_value());
        EXPECT_EQ(*editor->decimalValue(), expected);
        if (input.pythonDecimal && QLatin1String(locale) == QLatin1String("de_DE")) {
          const kvp::Decimal python = amountDec(input.pythonDecimal);
          EXPECT_EQ(*editor->decimalValue(), plus ? python : python.negated());
        }
        EXPECT_EQ(editor->amountTextField()->text(), formatter.stringFromNumber(expected.abs()));
        EXPECT_EQ(editor->signButton()->isPositive(), expected > kvp::Decimal());
      }
    }
  }
}

// Under a locale that groups with "," (as LANG=C.UTF-8), a typed "61,75" is 61.75, not 6,175;
// a grouping comma before anything but three digits is refused: the amount stays, and the typed
// text stays too, drawn red as the transfer form draws characters the bank refuses, until it is
// corrected or another amount is set.
TEST_F(AmountEditorFixture, AMisplacedGroupingSeparatorIsNoGroup) {
  AmountLocale locale("C");
  const struct {
    const char* text;
    const char* value;  // null: refused, the amount stays
  } inputs[] = {{"61,75", "61.75"},    {"1,234.5", "1234.5"}, {"61 75", nullptr},
                {"1,23,456", nullptr}, {"1,23.45", nullptr},  {"12,345,678", "12345678"}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.text);
    editor->setDecimalValue(amountDec("42"));
    typeAndLeave(QString::fromLatin1(input.text));
    ASSERT_TRUE(editor->decimalValue().has_value());
    EXPECT_EQ(*editor->decimalValue(), amountDec(input.value ? input.value : "42"));
    const QList<QTextLayout::FormatRange>& marks =
        editor->amountTextField()->cell().markedCharacters();
    EXPECT_EQ(editor->textIsRefused(), !input.value);
    if (input.value) {
      EXPECT_TRUE(marks.isEmpty());
      continue;
    }
    EXPECT_EQ(editor->amountTextField()->text(), QString::fromLatin1(input.text));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().start, 0);
    EXPECT_EQ(marks.front().length, int(std::strlen(input.text)));
    EXPECT_EQ(marks.front().format.foreground().color(), KvColor::redColor().systemColor());
  }
  // Corrected, the text is read and the mark goes. The owner showing the same value again (a
  // refresh) keeps the refused text; another value set from outside drops it.
  typeAndLeave(QStringLiteral("1,234"));
  EXPECT_EQ(*editor->decimalValue(), amountDec("1234"));
  EXPECT_TRUE(editor->amountTextField()->cell().markedCharacters().isEmpty());
  typeAndLeave(QStringLiteral("1,23,4"));
  ASSERT_TRUE(editor->textIsRefused());
  editor->setDecimalValue(amountDec("1234"));
  EXPECT_TRUE(editor->textIsRefused());
  EXPECT_EQ(editor->amountTextField()->text(), QStringLiteral("1,23,4"));
  EXPECT_EQ(editor->amountTextField()->cell().markedCharacters().size(), 1);
  editor->setDecimalValue(amountDec("99"));
  EXPECT_FALSE(editor->textIsRefused());
  EXPECT_TRUE(editor->amountTextField()->cell().markedCharacters().isEmpty());
  EXPECT_EQ(*editor->decimalValue(), amountDec("99"));
}

// Typed key by key under five locales, the field reads what the shared table says: a number it
// cannot read is refused, stays and is marked; nothing is dropped or skipped. "1,005" shows the
// 1,01 it stores.
TEST_F(AmountEditorFixture, TheAmountInputTableUnderFiveLocales) {
  for (int i = 0; i < kvtest::kAmountInputLocaleCount; ++i) {
    AmountLocale locale(kvtest::kAmountInputLocales[i]);
    const KvCNumberFormatter& formatter = *KvCNumberFormatter::standardNumberFormatter();
    for (const kvtest::AmountInputCase& row : kvtest::kAmountInputCases) {
      SCOPED_TRACE(std::string(kvtest::kAmountInputLocales[i]) + ": " + row.in);
      editor->setDecimalValue(amountDec("42"));
      typeAndLeave(QString::fromUtf8(row.in));
      ASSERT_TRUE(editor->decimalValue().has_value());
      if (std::string_view(row.read[i]) == "none") {
        EXPECT_EQ(*editor->decimalValue(), amountDec("42"));
        EXPECT_TRUE(editor->textIsRefused());
        EXPECT_EQ(editor->amountTextField()->text(), QString::fromUtf8(row.in));
        EXPECT_EQ(editor->amountTextField()->cell().markedCharacters().size(), 1);
        continue;
      }
      EXPECT_FALSE(editor->textIsRefused());
      EXPECT_EQ(editor->decimalValue()->toString().toStdString(), row.read[i]);
      EXPECT_EQ(editor->amountTextField()->text(),
                formatter.stringFromNumber(editor->decimalValue()->abs()));
    }
  }
  AmountLocale german("de_DE");
  typeAndLeave(QStringLiteral("1,005"));
  EXPECT_EQ(editor->amountTextField()->text(), QStringLiteral("1,01"));
  EXPECT_EQ(editor->decimalValue()->roundingAccordingToBehavior(
                KvCNumberFormatter::standardKavaroNumberHandler()),
            amountDec("1.01"));
}

TEST_F(AmountEditorFixture, TheSignButtonWhileTypingAndNot) {
  AmountLocale locale("en_US");
  editor->setDecimalValue(amountDec("-5"));
  // The shown window may have given the field the focus: leave it first.
  if (editor->amountTextField()->isEditing()) editor->amountTextField()->resignFirstResponder();
  delegate.calls.clear();
  // Not typing: the owner is asked to turn the sign over; the value stays until it does.
  editor->signButton()->onButtonClicked();
  EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("sign")});
  EXPECT_EQ(*editor->decimalValue(), amountDec("-5"));
  editor->signButton()->onButtonClicked();  // back to minus
  delegate.calls.clear();
  // Typing: the edit ends and the typed value takes the new sign, reported once.
  type(QStringLiteral("8"));
  editor->signButton()->onButtonClicked();
  EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("changed")});
  EXPECT_EQ(*editor->decimalValue(), amountDec("8"));
  EXPECT_FALSE(editor->amountTextField()->isEditing());
  // A new editor shows zero with minus, or plus when zero is positive.
  KvAmountEditorView fresh(QRectF(0, 0, 100, 24));
  EXPECT_FALSE(fresh.signButton()->isPositive());
  EXPECT_EQ(fresh.amountTextField()->text(),
            KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(kvp::Decimal()));
  fresh.setZeroAmountIsPositive(true);
  EXPECT_TRUE(fresh.signButton()->isPositive());
  // Not editable: the button does nothing.
  editor->setEditable(false);
  delegate.calls.clear();
  editor->signButton()->onButtonClicked();
  EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(AmountEditorFixture, MultipleValuesAndNeutralMode) {
  AmountLocale locale("en_US");
  editor->setDecimalValue(amountDec("3"));
  editor->setShowMultiValueHint(true);
  EXPECT_FALSE(editor->decimalValue().has_value());
  EXPECT_EQ(editor->amountTextField()->text(), QString());
  EXPECT_EQ(editor->amountTextField()->placeholder(), kvp::tr("_ENTRY_MULTIPLE_VALUES"));
  EXPECT_TRUE(editor->signButton()->isMultivalue());
  typeAndLeave(QString());
  EXPECT_FALSE(editor->decimalValue().has_value());
  EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("changed")});
  typeAndLeave(QStringLiteral("4*2"));
  EXPECT_EQ(editor->amountTextField()->text(), QStringLiteral("4*2"));  // kept as typed
  editor->setShowMultiValueHint(false);
  EXPECT_EQ(editor->amountTextField()->placeholder(), QString());

  editor->setAlwaysUseNeutralColor(true);
  EXPECT_FALSE(editor->buttonIsInEditor());
  EXPECT_EQ(editor->amountTextField()->frame().x(), 4.0);
  EXPECT_EQ(editor->amountTextField()->cell().textColor()->systemColor(),
            KvColor::kavaroNeutralColor().systemColor());
  editor->setAlwaysUseNeutralColor(false);
  EXPECT_EQ(editor->amountTextField()->frame().x(), 4.0 + 20.0);
  EXPECT_EQ(editor->signButton()->frame(), QRectF(4, 4, 20, 20));
}

// The plus and minus strokes are drawn in the sign colours, at ratio 1 and 2.
TEST(KvAmountEditorButtonTest, StrokesInTheSignColour) {
  KvAmountEditorButton button(QRectF(0, 0, 24, 24));
  for (const double ratio : {1.0, 2.0}) {
    button.setIsPositive(true);
    QImage plus = renderAtRatio(button, ratio);
    const QColor positive = KvColor::kavaroPositiveColor().systemColor();
    EXPECT_TRUE(nearColor(plus.pixelColor(int(12 * ratio), int(6 * ratio)), positive, 20)) << ratio;
    EXPECT_TRUE(nearColor(plus.pixelColor(int(6 * ratio), int(12 * ratio)), positive, 20)) << ratio;
    button.setIsPositive(false);
    QImage minus = renderAtRatio(button, ratio);
    const QColor negative = KvColor::kavaroNegativeColor().systemColor();
    EXPECT_TRUE(nearColor(minus.pixelColor(int(6 * ratio), int(12 * ratio)), negative, 20))
        << ratio;
    EXPECT_EQ(
        countNear(minus, QRect(int(10 * ratio), int(5 * ratio), int(4 * ratio), int(4 * ratio)),
                  negative, 20),
        0);
    button.setSignColor(KvColor::blueColor());
    QImage fixed = renderAtRatio(button, ratio);
    EXPECT_TRUE(nearColor(fixed.pixelColor(int(6 * ratio), int(12 * ratio)),
                          KvColor::blueColor().systemColor(), 20));
    button.setSignColor(std::nullopt);
  }
}
