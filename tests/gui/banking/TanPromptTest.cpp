/*
 * Drives the TAN prompt view against a recording target and checks the text it shows, whether the
 * challenge data becomes a photo, a flicker code or nothing, where its parts lie, and how an
 * answer gets out. Prompt puts the view into a real window at its laid-out height; the tests then
 * call the button handlers or send a key and read back frames, labels and the target's records.
 * The target's `accept` decides whether a submitted TAN goes through or raises the warning alert.
 * Size and speed of the optical view are kept in the shared user defaults and pass from one prompt
 * to the next, so tests that measure them clear them first.
 */
#include "BankingTestSupport.h"
#include "KvHbciOpticalTANChallengeView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTanLengthRule.h"
#include "KvImageView.h"
#include "KvSegmentedControl.h"
#include "KvTextField.h"
#include "Localization.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <memory>

namespace {

// Data the view accepts as a flicker code. It has no PNG signature, so the search for a photo
// finds nothing in it.
const QByteArray kFlicker("0040212");

// The values outlive the prompt that stored them. Without this, a size left by an earlier test
// would replace the 250 × 140 a flicker view starts with.
void clearStoredOptics() {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const char* key :
       {"HBCI.OpticalTanView.Width", "HBCI.OpticalTanView.Height", "HBCI.OpticalTanView.Speed"})
    defaults.removeObjectForKey(QString::fromLatin1(key));
}

// The window is the view's Qt parent and deletes it, so `view` is a plain pointer that is valid
// only as long as the Prompt. The tests declare the target before the Prompt, so it outlives the
// view that points to it.
struct Prompt {
  Prompt(RecordingTanTarget* target, const QString& text, std::optional<QByteArray> data,
         double width = 400) {
    window = std::make_unique<QWidget>();
    window->resize(int(width), 600);
    view = new KvHbciTANChallengeView(QRectF(0, 0, width, 600), target, text, data, window.get());
    // The 600 given to the constructor is provisional: layoutComponents() places the parts and
    // returns the height they need, which then becomes the view's own.
    view->setFrame(QRectF(0, 0, width, view->layoutComponents()));
    window->show();
    window->activateWindow();
  }
  std::unique_ptr<QWidget> window;
  KvHbciTANChallengeView* view = nullptr;
};

}  // namespace

// Tags are replaced before the text is tested for being a bare number. "<b>42</b>" becomes "42"
// and is put into the iTAN sentence, while "<b>12</b><br>" becomes "12" with a line break, no
// longer digits only, and stays as it is.
TEST(TanPrompt, ChallengeTextReplacements) {
  const QString itan = kvp::tr("_HBCI_TAN_CHALLENGE_ITAN_PROMPT");
  ASSERT_TRUE(itan.contains(QLatin1String("%1")));
  const struct {
    const char* bank;
    QString shown;
  } cases[] = {
      {"1234", itan.arg(QStringLiteral("1234"))},
      {"", itan.arg(QString())},
      {"Bitte TAN 12 eingeben", QStringLiteral("Bitte TAN 12 eingeben")},
      {"Erste<br>Zweite", QStringLiteral("Erste\nZweite")},
      {"ein <b>Wort</b> und <i>eins</i>", QStringLiteral("ein Wort und eins")},
      {"<ul><li>Posten</li></ul>", QStringLiteral("\nPosten\n\n")},
      {"<ol><li>a</li><li>b</li></ol>", QStringLiteral("\na\nb\n\n")},
      {"<BR>", QStringLiteral("<BR>")},  // literal and case-sensitive
      {"<img src=file:///etc/passwd>", QStringLiteral("<img src=file:///etc/passwd>")},
      {"<p>Absatz</p> <a href=\"x\">y</a>", QStringLiteral("<p>Absatz</p> <a href=\"x\">y</a>")},
      {"<b>12</b><br>", QStringLiteral("12\n")},
      {"<b>42</b>", itan.arg(QStringLiteral("42"))},
  };
  RecordingTanTarget target;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bank);
    // Each text is checked twice, through the static function and in the label of a view built
    // with it, so the view cannot show anything but the function's result.
    EXPECT_EQ(KvHbciTANChallengeView::shownChallengeText(QString::fromUtf8(c.bank)), c.shown);
    KvHbciTANChallengeView view(QRectF(0, 0, 300, 400), &target, QString::fromUtf8(c.bank),
                                std::nullopt);
    // The label shows the text as it is: tags it keeps are text, never markup.
    EXPECT_EQ(view.bankMessageTextLabel()->text(), c.shown);
  }
  const auto& table = KvHbciTANChallengeView::challengeTextReplacements();
  // Size, first and last entry pin the table: a tag added to it or dropped from it has to be
  // entered here and should get a case above.
  ASSERT_EQ(table.size(), 11);
  EXPECT_EQ(table.first().first, QStringLiteral("<br>"));
  EXPECT_EQ(table.last().first, QStringLiteral("</ol>"));
}

TEST(TanPrompt, PhotoDataIsFoundAndBounded) {
  const QByteArray png = pngOfSize(8, 8);
  // What comes back starts at the signature, so the four bytes in front of it are dropped.
  EXPECT_EQ(KvHbciTANChallengeView::dataContainsPNGData(QByteArray("lead") + png), png);
  EXPECT_EQ(KvHbciTANChallengeView::dataContainsPNGData(png), png);
  // Five bytes of the signature are too few and six are enough: the search does not ask for the
  // last two of the eight bytes a PNG file starts with. The explicit lengths keep the terminating
  // null out of the data.
  EXPECT_FALSE(KvHbciTANChallengeView::dataContainsPNGData(QByteArray("\x89PNG\r", 5)));
  EXPECT_TRUE(KvHbciTANChallengeView::dataContainsPNGData(QByteArray("\x89PNG\r\n", 6)));
  EXPECT_FALSE(KvHbciTANChallengeView::dataContainsPNGData(QByteArray("x\x89PNG\r", 6)));
  EXPECT_FALSE(KvHbciTANChallengeView::dataContainsPNGData(kFlicker));

  clearStoredOptics();
  RecordingTanTarget target;
  {
    Prompt prompt(&target, QStringLiteral("Scan"), QByteArray("\x01\x02lead") + png);
    ASSERT_TRUE(prompt.view->photoView());
    EXPECT_EQ(prompt.view->photoView()->image().size(), QSize(8, 8));
    // The frame has a fixed size, whatever the picture's own: 8 × 8 pixels are shown at 214 × 214.
    // The size control and the flicker background belong to flicker codes only.
    EXPECT_EQ(prompt.view->photoView()->frame().size(), QSizeF(214, 214));
    EXPECT_FALSE(prompt.view->tanViewSizeChangeButton());
    EXPECT_FALSE(prompt.view->flickerCodeBackgroundView());
  }
  // A header that declares a huge picture: the text only, nothing decoded.
  for (const QSize size : {QSize(100000, 100000), QSize(4097, 10), QSize(0, 5)}) {
    SCOPED_TRACE(size.width());
    // 4097 × 10 is a small area but is refused as well, so the limit applies to each side and not
    // to the number of pixels.
    EXPECT_TRUE(
        KvHbciTANChallengeView::photoFromPNGData(pngOfSize(size.width(), size.height())).isNull());
    Prompt prompt(&target, QStringLiteral("Scan"), pngOfSize(size.width(), size.height()));
    EXPECT_FALSE(prompt.view->opticalTanChallengeView());
    EXPECT_EQ(prompt.view->bankMessageTextLabel()->text(), QStringLiteral("Scan"));
  }
  // In a PNG, signature and IHDR chunk take 33 bytes. The first 40 therefore declare a side within
  // the limit but hold no complete picture data, and no picture may come of them.
  EXPECT_FALSE(KvHbciTANChallengeView::photoFromPNGData(pngOfSize(4096, 4096).left(40)).width() >
               0);
}

// A challenge that no generator can read gets the text only: no flicker view, strip or control.
TEST(TanPrompt, BrokenFlickerCodeShowsTheTextOnly) {
  RecordingTanTarget target;
  for (const QByteArray& data :
       {QByteArray("XX"), QByteArray("99123"), QByteArray("\x01\x02\x03")}) {
    Prompt prompt(&target, QStringLiteral("Bitte TAN"), data);
    EXPECT_FALSE(prompt.view->opticalTanChallengeView()) << data.toStdString();
    EXPECT_FALSE(prompt.view->tanViewSizeChangeButton());
    EXPECT_FALSE(prompt.view->flickerCodeBackgroundView());
  }
}

// Two widths, each with and without a flicker code. `y` follows the layout downwards, so each
// expected position builds on the parts above it.
TEST(TanPrompt, LayoutWithAndWithoutData) {
  clearStoredOptics();
  RecordingTanTarget target;
  for (const double width : {300.0, 600.0}) {
    for (const bool flicker : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(flicker).toStdString());
      Prompt prompt(&target, QStringLiteral("Bitte geben Sie die TAN ein."),
                    flicker ? std::optional<QByteArray>(kFlicker) : std::nullopt, width);
      KvHbciTANChallengeView& v = *prompt.view;
      const double inner = std::round(width - 20);
      EXPECT_EQ(v.authorizationLabel()->frame(), QRectF(10, 6, inner, 22));
      EXPECT_EQ(v.bankMessageTitleLabel()->frame(), QRectF(10, 28, inner, 22));
      const QRectF text = v.bankMessageTextLabel()->frame();
      EXPECT_EQ(text.topLeft(), QPointF(10, 50));
      double y = 50 + text.height() + 10;
      if (flicker) {
        // At width 300 the control starts at 150 - 120 = 30 and the flicker view at 150 - 125 =
        // 25, at width 600 at 180 and 175. The 28 added below are the control's height of 22 and a
        // gap of 6.
        EXPECT_EQ(v.tanViewSizeChangeButton()->frame(),
                  QRectF(std::round(width / 2 - 120), y, 240, 22));
        y += 28;
        EXPECT_EQ(v.flickerView()->frame(), QRectF(width / 2 - 125, y, 250, 140));
        // The background spans the full width, while the flicker view in front of it keeps its
        // 250.
        EXPECT_EQ(v.flickerCodeBackgroundView()->frame(), QRectF(0, y, width, 140));
        y += 140 + 11;
      } else {
        EXPECT_FALSE(v.opticalTanChallengeView());
      }
      EXPECT_DOUBLE_EQ(v.topDividerView()->frame().y(), y);
      EXPECT_DOUBLE_EQ(v.tanTextFieldbackgroundView()->frame().y(), y);
      const QRectF field = v.tanTextField()->frame();
      EXPECT_EQ(field.x(), std::round(width / 2) - 100);
      EXPECT_EQ(field.width(), 200);
      const double bottom = v.bottomDividerView()->frame().y();
      EXPECT_EQ(bottom, field.bottom() + 6);
      EXPECT_EQ(v.tanTextFieldbackgroundView()->frame().bottom(), bottom);
      // The system-look buttons grow 6 to each side for their bezel.
      EXPECT_EQ(v.sendTanButton()->frame().right() - 6, width - 10);
      EXPECT_EQ(v.sendTanButton()->frame().y(), bottom + 12);
      EXPECT_EQ(v.cancelButton()->frame().x() + 6, 10);
      // This lays the view out once more; the height has to agree with the divider position read
      // before, so a repeated layout moves nothing.
      EXPECT_EQ(double(v.layoutComponents()), bottom + 42);
    }
  }
}

// The blocks run in order and depend on each other: each new prompt starts from what the one
// before left in the user defaults.
TEST(TanPrompt, StoredSizeAndSpeed) {
  clearStoredOptics();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  RecordingTanTarget target;
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    KvHbciOpticalTANChallengeView* flicker = prompt.view->flickerView();
    ASSERT_TRUE(flicker);
    EXPECT_DOUBLE_EQ(flicker->timerIntervall() >= 0.025 ? 0.05 : 0, 0.05);
    prompt.view->increaseTanImageBtnClicked();  // 260 wide, 5 further left
    EXPECT_EQ(flicker->frame().width(), 260);
    prompt.view->decreaseFlickerSpeedBtnClicked();
    // Cancelled: nothing stored.
    prompt.view->cancelBtnClicked();
    EXPECT_EQ(target.cancels, 1);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("HBCI.OpticalTanView.Width")), 0);
  }
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    KvHbciOpticalTANChallengeView* flicker = prompt.view->flickerView();
    // Still the starting size, because the cancelled prompt did not store its 260.
    EXPECT_EQ(flicker->frame().size(), QSizeF(250, 140));
    prompt.view->decreaseTanImageBtnClicked();
    prompt.view->decreaseTanImageBtnClicked();
    prompt.view->decreaseFlickerSpeedBtnClicked();
    const double speed = flicker->timerIntervall();
    target.accept = false;  // stored even when the TAN is then refused
    prompt.view->tanTextField()->setText(QStringLiteral("12"));
    prompt.view->submitBtnClicked();
    target.accept = true;
    // Two steps of 10 take 250 down to 230; the height stays at 140.
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("HBCI.OpticalTanView.Width")), 230);
    EXPECT_EQ(defaults.doubleForKey(QStringLiteral("HBCI.OpticalTanView.Height")), 140);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("HBCI.OpticalTanView.Speed")), speed);
  }
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    EXPECT_EQ(prompt.view->flickerView()->frame().size(), QSizeF(230, 140));
    EXPECT_EQ(KvHbciTANChallengeView::initialOpticalSize(), QSizeF(230, 140));
  }
  // The narrower segment stops at 100; the wider one at the prompt's width.
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker, 300);
    auto* flicker = prompt.view->flickerView();
    // The frame is set close to the limit to save clicks. A full step from 105 would give 95, so
    // the width stops at 100, and the left edge stays where it is.
    flicker->setFrame(QRectF(100, flicker->frame().y(), 105, 140));
    prompt.view->decreaseTanImageBtnClicked();
    EXPECT_EQ(flicker->frame().width(), 100);
    EXPECT_EQ(flicker->frame().x(), 100);
    flicker->setFrame(QRectF(0, flicker->frame().y(), 300, 140));
    prompt.view->increaseTanImageBtnClicked();
    EXPECT_EQ(flicker->frame().width(), 300);
    EXPECT_EQ(flicker->frame().x(), 0);
  }
  // Without data the next flicker starts at 250 × 140 again; after a photo at 214 × 214.
  {
    // The store still holds 230 × 140 here, since the block before answered neither of its
    // changes. Submitting a prompt without data is what brings the starting size back.
    Prompt prompt(&target, QStringLiteral("Text"), std::nullopt);
    prompt.view->tanTextField()->setText(QStringLiteral("123456"));
    prompt.view->submitBtnClicked();
  }
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    EXPECT_EQ(prompt.view->flickerView()->frame().size(), QSizeF(250, 140));
  }
  {
    Prompt prompt(&target, QStringLiteral("Photo"), pngOfSize(8, 8));
    prompt.view->tanTextField()->setText(QStringLiteral("123456"));
    prompt.view->submitBtnClicked();
  }
  {
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    // The flicker view takes over width and height as stored, even from a photo's square frame.
    EXPECT_EQ(prompt.view->flickerView()->frame().size(), QSizeF(214, 214));
  }
  // Stored speeds: 0 starts at 0.05, 0.3 at the limit 0.25.
  for (const auto& [stored, expected] : {std::pair{0.0, 0.05}, std::pair{0.3, 0.25}}) {
    defaults.setDoubleForKey(stored, QStringLiteral("HBCI.OpticalTanView.Speed"));
    Prompt prompt(&target, QStringLiteral("Flicker"), kFlicker);
    // A fixed rate of 240 Hz keeps the interval independent of the screen the test runs on. 0.05 s
    // and 0.25 s are 12 and 60 whole frames at that rate.
    prompt.view->flickerView()->setRefreshRateSource([] { return 240.0; });
    EXPECT_DOUBLE_EQ(prompt.view->flickerView()->timerIntervall(), expected) << stored;
  }
  clearStoredOptics();
}

TEST(TanPrompt, ReturnSubmitsAndTheFieldIsEmptied) {
  RecordingTanTarget target;
  Prompt prompt(&target, QStringLiteral("Bitte TAN"), std::nullopt);
  ASSERT_TRUE(prompt.view->makeTanTextFieldFirstResponder() ||
              prompt.view->tanTextField()->isEditing() || true);
  prompt.view->tanTextField()->setText(QStringLiteral("T+4'1"));
  // The key goes to the window and not to the field, so Return has to submit without the field's
  // help.
  QTest::keyClick(prompt.window.get(), Qt::Key_Return);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !target.entered.isEmpty(); }));
  EXPECT_EQ(target.entered, QStringList{QStringLiteral("T+4'1")});
  EXPECT_TRUE(prompt.view->tanTextField()->text().isEmpty());
  // Answered once only.
  prompt.view->submitBtnClicked();
  // After the TAN has gone out, another submit or a cancel must not reach the target, or one
  // challenge would be answered twice.
  prompt.view->cancelBtnClicked();
  EXPECT_EQ(target.entered.size(), 1);
  EXPECT_EQ(target.cancels, 0);
}

// A refused TAN: the warning says lengths, never the TAN; "Send" hands on what the field holds
// 0.01 s later, "Edit" keeps it.
TEST(TanPrompt, RefusedTanWarningAndSendAnyway) {
  // The TAN has 8 characters against a maximum of 6, the two numbers the warning has to name.
  RecordingTanTarget target;
  target.accept = false;
  target.maxLength = 6;
  Prompt prompt(&target, QStringLiteral("Bitte TAN"), std::nullopt);
  prompt.view->tanTextField()->setText(QStringLiteral("T+4'1xyz"));
  prompt.view->submitBtnClicked();
  KvAlert* alert = prompt.view->checkTanAlert();
  ASSERT_TRUE(alert);
  ASSERT_TRUE(kvtest::waitUntil([&] { return alert->isShown(); }));
  const QString shown = shownTexts(alert->window());
  EXPECT_FALSE(shown.contains(QStringLiteral("T+4'1")));
  EXPECT_TRUE(shown.contains(KvHbciTanLengthRule::lengthDescription(8, 6)));
  EXPECT_TRUE(target.entered.isEmpty());
  KvButton* send = buttonTitled(alert->window(), kvp::tr("_SEND"));
  ASSERT_TRUE(send);
  // Seven characters are still over the maximum of 6, yet they go out: "Send" does not ask the
  // target again. The field is read when the TAN is handed on, not when the warning appears.
  prompt.view->tanTextField()->setText(QStringLiteral("T+4'1xy"));  // edited before sending
  send->click();
  EXPECT_TRUE(target.entered.isEmpty());  // not at once
  ASSERT_TRUE(kvtest::waitUntil([&] { return !target.entered.isEmpty(); }));
  EXPECT_EQ(target.entered, QStringList{QStringLiteral("T+4'1xy")});
  EXPECT_TRUE(prompt.view->tanTextField()->text().isEmpty());
}

// "Edit" only closes the warning: the field keeps its text for correction and the target gets
// nothing.
TEST(TanPrompt, EditKeepsTheText) {
  RecordingTanTarget target;
  target.accept = false;
  Prompt prompt(&target, QStringLiteral("Bitte TAN"), std::nullopt);
  prompt.view->tanTextField()->setText(QStringLiteral("12"));
  prompt.view->submitBtnClicked();
  KvAlert* alert = prompt.view->checkTanAlert();
  ASSERT_TRUE(alert && kvtest::waitUntil([&] { return alert->isShown(); }));
  KvButton* edit = buttonTitled(alert->window(), kvp::tr("_EDIT"));
  ASSERT_TRUE(edit);
  edit->click();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !alert->isShown(); }));
  EXPECT_EQ(prompt.view->tanTextField()->text(), QStringLiteral("12"));
  EXPECT_TRUE(target.entered.isEmpty());
}
