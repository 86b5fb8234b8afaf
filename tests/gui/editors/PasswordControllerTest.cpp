// The password and PIN requests: keychain first, the password window, storing, refusals, the
// password-file choice without a keychain service, and that a secret leaks nowhere.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvAlert.h"
#include "KvButton.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCheckbox.h"
#include "KvError.h"
#include "KvErrorLogger.h"
#include "KvFileKeychainStore.h"
#include "KvImageView.h"
#include "KvKeychainController.h"
#include "KvLabel.h"
#include "KvOsxSecureTextField.h"
#include "KvPasswordController.h"
#include "Localization.h"
#include "LogCapture.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Alerts and sheets let go of themselves with a queued call after they close: run those calls
// before the application object goes, so nothing is destroyed after it.
class DrainPostedCallsPasswordDrain : public ::testing::Environment {
 public:
  // Handling one queued call can queue another, so a single pass might leave some behind; five
  // rounds give such chains time to run out.
  void TearDown() override {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  }
};
// Registered while static objects are initialised, before the tests run. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kPasswordDrain =
    ::testing::AddGlobalTestEnvironment(new DrainPostedCallsPasswordDrain);

// The leak test types this text and then searches logs, files and input fields for exactly these
// characters.
const QString kSecret = QStringLiteral("Zq7#mark");
const QString kService = QStringLiteral("test: DB-PW");

// What a request delivered.
struct Delivery {
  // Stands for the object that asked. The answer made below points to it and to this struct, so a
  // Delivery must stay in place until its request is over.
  QObject target;
  QStringList results;
  int cancels = 0;
  // Kept apart from the results, because comparing strings in Qt treats a null string and an empty
  // one as equal.
  bool resultIsNull = false;
  // Builds callbacks that write into this struct. Both also check that the user info comes back
  // unchanged, so every test that uses them covers that too.
  KvPasswordController::Answer answer() {
    KvPasswordController::Answer a;
    a.target = &target;
    a.result = [this](const QString& secret, const QVariant& info) {
      results << secret;
      resultIsNull = secret.isNull();
      EXPECT_EQ(info, QVariant(QStringLiteral("info")));
    };
    a.cancel = [this](const QVariant& info) {
      ++cancels;
      EXPECT_EQ(info, QVariant(QStringLiteral("info")));
    };
    a.userInfo = QStringLiteral("info");
    return a;
  }
};

// The password window on screen, answered from a zero timer; records whether it appeared.
struct WindowAnswer {
  // Set once and not reset: when one object serves two requests, it speaks for both together.
  bool appeared = false;
  // Must be called before the request, because a request that shows a window blocks in that
  // window's event loop, and the timer fires inside it. The timer holds a pointer to this object,
  // which therefore has to live until it has fired.
  void later(std::function<void(QWidget& window)> answer) {
    QTimer::singleShot(0, qApp, [this, answer] {
      QWidget* modal = nullptr;
      kvtest::waitUntil(
          [&] {
            modal = QApplication::activeModalWidget();
            return modal && modal->isVisible() &&
                   modal->objectName() == QLatin1String("KvPasswordWindow");
          },
          // Short: the cases where no window comes wait this long. One that comes is already
          // on screen, since its own event loop runs this timer.
          std::chrono::seconds(2));
      // After a timeout, or when another modal window is in front, nothing is answered and the
      // flag stays false.
      if (!modal || modal->objectName() != QLatin1String("KvPasswordWindow")) return;
      appeared = true;
      answer(*modal);
    });
  }
};

template <class T>
T* part(QWidget& window, const char* name) {
  // Searches the whole tree below the window and gives null when either the name or the type does
  // not match.
  return window.findChild<T*>(QString::fromLatin1(name));
}

// Leaves the window open; the caller decides how it closes. The check box is set in both cases, so
// a test does not depend on the state the window starts with. A failed assertion leaves only this
// helper, not the test that called it.
void typeAndSave(QWidget& window, const QString& text, bool save) {
  auto* field = part<KvOsxSecureTextField>(window, "secureField");
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, text);
  part<KvCheckbox>(window, "saveToKeychain")->setState(save ? 1 : 0);
}

QString keychainFile() { return KvFileKeychainStore::defaultFilePath(); }

// A missing file, an empty one and a folder at that path all read as an empty array, so a test
// that compares contents must first make sure there are some.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class KvPasswordControllers : public ::testing::Test {
 protected:
  // Selects the file store and clears its place on disk. Two removals are needed because a test
  // may have put a folder where the file belongs: one call deletes a file, the other a folder.
  void SetUp() override {
    defaults().setObjectForKey(QStringLiteral("file"), KvKeychainController::kStoreSettingKey);
    QFile::remove(keychainFile());
    QDir(keychainFile()).removeRecursively();
  }
  // The store setting is written again as well, since one of the tests removes it and may end
  // early.
  void TearDown() override {
    QDir(keychainFile()).removeRecursively();
    QFile::remove(keychainFile());
    defaults().setObjectForKey(QStringLiteral("file"), KvKeychainController::kStoreSettingKey);
  }
  static kvp::UserDefaults& defaults() { return kvp::UserDefaults::standardUserDefaults(); }
};

TEST_F(KvPasswordControllers, AStoredPinIsDeliveredBeforeTheRequestReturns) {
  // The item is stored under the account built from user, bank code and country, the same values
  // the provider below carries. The country is the text "280" here and the number 280 there, and
  // both must lead to one item.
  ASSERT_EQ(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
                QStringLiteral("1234"), KvKeychainController::hbciPinServiceName(),
                KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
                    QStringLiteral("user"), QStringLiteral("10020030"), QStringLiteral("280"))),
            nullptr);
  Delivery delivery;
  WindowAnswer window;
  // Only a safeguard: should a window come up after all, Escape ends its loop and the test fails
  // instead of hanging.
  window.later([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  KvPasswordController::HBCIProviderFields provider{
      0, QStringLiteral("Bank"), QStringLiteral("10020030"), 280, QStringLiteral("user")};
  EXPECT_TRUE(KvPasswordController::startHbciPinForProviderFields(
      provider, nullptr, nullptr, QImage(), nullptr, delivery.answer()));
  // Checked straight after the call, with no event handled in between, so a delivery that was
  // merely queued would fail here.
  EXPECT_EQ(delivery.results, QStringList{QStringLiteral("1234")});
  EXPECT_EQ(KvPasswordController::getPinIfSavedForProviderFields(provider), QStringLiteral("1234"));
  // A chip card never asks: the result gets no secret.
  Delivery chip;
  provider.medium = 1;
  EXPECT_TRUE(KvPasswordController::startHbciPinForProviderFields(
      provider, nullptr, nullptr, QImage(), nullptr, chip.answer()));
  // Exactly one call of the result is expected, so a null secret is told apart from no answer at
  // all.
  ASSERT_EQ(chip.results.size(), 1);
  EXPECT_TRUE(chip.resultIsNull);
  // Lets the timer queued above fire while its object still exists. It searches for a window until
  // its two seconds are over, and only then does the flag mean anything.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(window.appeared);
}

TEST_F(KvPasswordControllers, TheWindowAnswersOkCancelEscapeReturnAndTheWindowManager) {
  struct Case {
    const char* name;
    std::function<void(QWidget&)> answer;
    bool delivered;
  };
  // The refusing cases type a password first, which shows that typed text is dropped and not
  // delivered. The last case presses OK on an empty field, which counts as a cancel in this
  // window.
  const Case cases[] = {
      {"ok",
       [](QWidget& w) {
         typeAndSave(w, QStringLiteral("pw"), false);
         part<KvButton>(w, "okButton")->click();
       },
       true},
      {"return",
       [](QWidget& w) {
         typeAndSave(w, QStringLiteral("pw"), false);
         QTest::keyClick(part<KvOsxSecureTextField>(w, "secureField"), Qt::Key_Return);
       },
       true},
      {"cancel",
       [](QWidget& w) {
         typeAndSave(w, QStringLiteral("pw"), false);
         part<KvButton>(w, "cancelButton")->click();
       },
       false},
      {"escape",
       [](QWidget& w) {
         typeAndSave(w, QStringLiteral("pw"), false);
         QTest::keyClick(&w, Qt::Key_Escape);
       },
       false},
      {"close",
       [](QWidget& w) {
         typeAndSave(w, QStringLiteral("pw"), false);
         w.close();
       },
       false},
      {"empty ok", [](QWidget& w) { part<KvButton>(w, "okButton")->click(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Delivery delivery;
    WindowAnswer window;
    window.later(c.answer);
    // Returns only after the window is closed, so both callbacks can be checked right below.
    KvPasswordController::startPasswordWithIdentifier(
        QStringLiteral("some-id"), nullptr, QStringLiteral("Password"), QStringLiteral("Type it."),
        QImage(), nullptr, delivery.answer());
    EXPECT_TRUE(window.appeared);
    EXPECT_EQ(delivery.results, c.delivered ? QStringList{QStringLiteral("pw")} : QStringList());
    // Together with the line above this demands exactly one of the two callbacks, once.
    EXPECT_EQ(delivery.cancels, c.delivered ? 0 : 1);
  }
  // A gone target hears nothing.
  Delivery gone;
  KvPasswordController::Answer answer = gone.answer();
  // Only the target is taken away; the callbacks still work and would count a cancel if they were
  // called.
  answer.target = nullptr;
  WindowAnswer window;
  window.later([](QWidget& w) { part<KvButton>(w, "cancelButton")->click(); });
  KvPasswordController::startPasswordWithIdentifier(QStringLiteral("x"), nullptr, QString(),
                                                    QString(), QImage(), nullptr, answer);
  EXPECT_EQ(gone.cancels, 0);
}

TEST_F(KvPasswordControllers, TheDatabaseWindowEnablesOkOnlyWithText) {
  Delivery delivery;
  WindowAnswer window;
  // Filled from inside the window's loop and compared after it ends. The three readings are: empty
  // field, one character, empty again after Backspace.
  QList<bool> enabled;
  // The key events are handled before each call returns, so the button's state can be read at
  // once. The last text makes OK clickable again, which the click needs to end the loop.
  window.later([&](QWidget& w) {
    auto* ok = part<KvButton>(w, "okButton");
    auto* field = part<KvOsxSecureTextField>(w, "secureField");
    enabled << ok->isEnabled();
    QTest::keyClicks(field, QStringLiteral("a"));
    enabled << ok->isEnabled();
    QTest::keyClick(field, Qt::Key_Backspace);
    enabled << ok->isEnabled();
    QTest::keyClicks(field, QStringLiteral("db"));
    ok->click();
  });
  KvPasswordController::startPasswordDialogForDatabaseInWindow(
      nullptr, QStringLiteral("Database"), QString(), QImage(), kService, QStringLiteral("db1"),
      nullptr, delivery.answer());
  EXPECT_EQ(enabled, (QList<bool>{false, true, false}));
  EXPECT_EQ(delivery.results, QStringList{QStringLiteral("db")});
}

TEST_F(KvPasswordControllers, TheCheckBoxDecidesWhetherTheKeychainIsWritten) {
  // Off: the keychain file stays as it is.
  ASSERT_EQ(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
                QStringLiteral("other"), kService, QStringLiteral("other")),
            nullptr);
  // Another password is stored first so that there is a file to compare; without one, both
  // readings would be empty and equal for the wrong reason.
  const QByteArray before = fileBytes(keychainFile());
  ASSERT_FALSE(before.isEmpty());
  Delivery off;
  WindowAnswer window;
  window.later([](QWidget& w) {
    typeAndSave(w, QStringLiteral("secret"), false);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::startPasswordDialogForWindow(nullptr, QString(), QString(), QImage(),
                                                     kService, QStringLiteral("db2"), nullptr,
                                                     off.answer());
  EXPECT_EQ(off.results, QStringList{QStringLiteral("secret")});
  // Comparing the bytes also catches a rewrite that left the new password out but touched the
  // other item.
  EXPECT_EQ(fileBytes(keychainFile()), before);
  // On: stored, and the next request needs no window.
  Delivery on;
  // The window has to come again for the same account, because the first request stored nothing
  // under it.
  window.later([](QWidget& w) {
    typeAndSave(w, QStringLiteral("secret"), true);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::startPasswordDialogForDatabaseInWindow(
      nullptr, QString(), QString(), QImage(), kService, QStringLiteral("db2"), nullptr,
      on.answer());
  // Read back directly from the store, so the item is known to exist before the next request
  // relies on it.
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(kService, QStringLiteral("db2")),
            QStringLiteral("secret"));
  Delivery again;
  WindowAnswer none;
  // Closes a window that should not come, so a failure ends the test instead of blocking it.
  none.later([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  KvPasswordController::startPasswordDialogForDatabaseInWindow(
      nullptr, QString(), QString(), QImage(), kService, QStringLiteral("db2"), nullptr,
      again.answer());
  EXPECT_EQ(again.results, QStringList{QStringLiteral("secret")});
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(none.appeared);
}

// The window a question is shown for may go while it asks (a merge window at the end of its
// run, an alert answered meanwhile): the question stays, in front with the keys in its field,
// and what is typed into it is delivered. Asked over an alert, it belongs to the alert's window,
// not to the alert.
TEST_F(KvPasswordControllers, AQuestionOutlivesTheWindowItWasShownFor) {
  // Three ways to lose the window underneath: closed and then destroyed, destroyed without
  // closing, or an alert that is answered while the question lies over it.
  enum class Goes { Closed, Deleted, AlertAnswered };
  for (const Goes goes : {Goes::Closed, Goes::Deleted, Goes::AlertAnswered}) {
    SCOPED_TRACE(int(goes));
    // Held by pointer because two of the cases destroy it in the middle of the question.
    auto work = std::make_unique<QWidget>();
    work->setObjectName(QStringLiteral("work"));
    work->resize(500, 400);
    work->show();
    std::shared_ptr<KvAlert> alert;
    // The work window, unless an alert is up: then the wait below replaces it with the alert's own
    // window, as a caller would get by asking for the active window.
    QWidget* shownFor = work.get();
    if (goes == Goes::AlertAnswered) {
      alert = std::make_shared<KvAlert>(KvError::informationWithTitleDescription(
          QStringLiteral("Finished"), QStringLiteral("The run is over.")));
      alert->showForWindow(work.get());
      // The alert has the keys when the question is asked.
      ASSERT_TRUE(kvtest::waitUntil([&] {
        shownFor = QApplication::activeWindow();
        return alert->isShown() && shownFor &&
               shownFor->objectName() == QLatin1String("KvAlertWindow");
      }));
    }
    Delivery delivery;
    // Clears itself when the widget is destroyed, so a parent that went away is not compared as a
    // stale address.
    QPointer<QWidget> parent;
    bool stayed = false, hadTheKeys = false;
    // Takes the locals by reference, which holds because the request below does not return before
    // the question has closed.
    QTimer::singleShot(0, qApp, [&] {
      QWidget* question = nullptr;
      if (!kvtest::waitUntil([&] {
            question = QApplication::activeModalWidget();
            return question && question->objectName() == QLatin1String("KvPasswordWindow");
          })) {
        // Bounded: whatever shows is closed, so the question's loop ends.
        if (question) question->close();
        // The flags stay false, so the checks after the request report the failure.
        return;
      }
      // Read before anything is closed, since the question may get another parent when its window
      // goes.
      parent = question->parentWidget();
      const QPointer<QWidget> alive(question);
      if (goes == Goes::Closed) work->close();
      if (goes == Goes::Deleted || goes == Goes::Closed) work.reset();
      if (goes == Goes::AlertAnswered) QTest::keyClick(shownFor, Qt::Key_Return);
      // Handles what closing has queued, so an effect that arrives late still hits the question
      // before it is examined.
      QApplication::processEvents();
      // The guarded pointer comes first: a question destroyed along with its parent must not be
      // asked whether it is visible.
      stayed = alive && question->isVisible();
      if (!stayed) {
        if (alive) question->close();
        return;
      }
      auto* field = part<KvOsxSecureTextField>(*question, "secureField");
      hadTheKeys = QApplication::activeWindow() == question && QApplication::focusWidget() == field;
      // Sent to whichever widget has the focus, not to the field by name, so the text arrives only
      // if the keys really go to the question.
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    KvPasswordController::startPasswordDialogForDatabaseInWindow(
        shownFor, QStringLiteral("Database"), QString(), QImage(), QString(), QString(), nullptr,
        delivery.answer());
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(hadTheKeys);
    EXPECT_EQ(delivery.results, QStringList{QStringLiteral("typed")});
    EXPECT_EQ(delivery.cancels, 0);
    // Checked for the alert alone, because in the other two cases the work window no longer
    // exists.
    if (goes == Goes::AlertAnswered) EXPECT_EQ(parent, work.get());
  }
}

// An OFX access saved before accesses kept their country (country 0): the password remembered at
// one synchronisation is the one the next takes, under the item the widget reads and a refused
// login deletes.
TEST_F(KvPasswordControllers, AnOfxAccessWithoutCountryRemembersItsPassword) {
  KvPasswordController::OFXProviderFields ofx;
  ofx.bankIDIdentifier = QStringLiteral("10898-KAVBANK");
  ofx.title = QStringLiteral("Kav Bank");
  ofx.userID = QStringLiteral("jdoe");
  // Zero is a valid part of the item name, not a reason to skip the keychain as a missing user is.
  ofx.countryID = 0;
  Delivery first;
  WindowAnswer asked;
  asked.later([](QWidget& w) {
    typeAndSave(w, QStringLiteral("ofx-pw"), true);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::startOfxPinForProviderFields(ofx, nullptr, nullptr, QImage(), nullptr,
                                                     first.answer());
  EXPECT_TRUE(asked.appeared);
  EXPECT_EQ(first.results, QStringList{QStringLiteral("ofx-pw")});
  // Built by hand with the country as "0". The password must be found under exactly this account,
  // or those who build the name the same way would miss it.
  const QString item = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      ofx.userID, ofx.bankIDIdentifier, QStringLiteral("0"));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(
                KvKeychainController::ofxPinServiceName(), item),
            QStringLiteral("ofx-pw"));
  Delivery second;
  WindowAnswer none;
  none.later([](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); });
  KvPasswordController::startOfxPinForProviderFields(ofx, nullptr, nullptr, QImage(), nullptr,
                                                     second.answer());
  // The second request is answered from the stored item; the Escape queued for it finds no window.
  EXPECT_EQ(second.results, QStringList{QStringLiteral("ofx-pw")});
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_FALSE(none.appeared);
  // True confirms that deleting by the same three parts reaches the item that was stored.
  EXPECT_TRUE(KvKeychainController::deleteOFXPasswordForUserIDBankIDCountryID(
      ofx.userID, ofx.bankIDIdentifier, QStringLiteral("0")));
}

// The PIN windows of both kinds of access draw their logo where it shows: most of what the logo
// paints stands out from the window's background (a logo drawn in the background's colour left
// only its outline to see).
TEST_F(KvPasswordControllers, ThePinWindowsLogoStandsOutFromItsBackground) {
  // Wraps the request so that both kinds can run through one loop, although their provider types
  // differ. Nothing is stored for this access, so its window is sure to come.
  const auto askOfx = [](const KvPasswordController::Answer& answer) {
    KvPasswordController::OFXProviderFields ofx;
    ofx.bankIDIdentifier = QStringLiteral("10898-LOGO");
    ofx.userID = QStringLiteral("logo");
    KvPasswordController::startOfxPinForProviderFields(ofx, nullptr, nullptr, QImage(), nullptr,
                                                       answer);
  };
  const auto askHbci = [](const KvPasswordController::Answer& answer) {
    KvPasswordController::HBCIProviderFields provider{0, QStringLiteral("logo"),
                                                      QStringLiteral("10020030"), 280, QString()};
    KvPasswordController::startHbciPinForProviderFields(provider, nullptr, nullptr, QImage(),
                                                        nullptr, answer);
  };
  const std::pair<const char*, std::function<void(const KvPasswordController::Answer&)>> kinds[] = {
      {"OFX", askOfx}, {"FinTS", askHbci}};
  for (const auto& entry : kinds) {
    const char* const kind = entry.first;
    const auto& ask = entry.second;
    SCOPED_TRACE(kind);
    Delivery delivery;
    WindowAnswer window;
    int inked = 0;
    int standingOut = 0;
    window.later([&](QWidget& w) {
      KvImageView* logo = nullptr;
      // Looks through all children by their C++ type and takes a visible one. If several were
      // visible, the last would be used.
      for (QWidget* child : w.findChildren<QWidget*>())
        if (auto* view = dynamic_cast<KvImageView*>(child); view && view->isVisible()) logo = view;
      if (logo) {
        const QColor background = w.palette().color(QPalette::Window);
        // The grab contains the logo as it is drawn on the window, background included; the image
        // below has only the logo's own pixels.
        const QImage drawn = logo->grab().toImage();
        // Optional output for looking at the window by eye. Without the variable nothing is
        // written, and the check is the same either way.
        if (const QString out = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !out.isEmpty())
          w.grab().save(QDir(out).filePath(QStringLiteral("pin-window-%1.png").arg(kind)));
        // Brought to the size of the grab, so that one pair of coordinates means the same spot in
        // both pictures.
        const QImage painted = logo->image().scaled(drawn.size());
        for (int y = 0; y < drawn.height(); ++y)
          for (int x = 0; x < drawn.width(); ++x) {
            // Counts only pixels the logo covers almost fully, with an alpha of at least 200 out
            // of 255. Transparent areas and soft edges show the background and would blur the
            // result.
            if (qAlpha(painted.pixel(x, y)) < 200) continue;
            ++inked;
            const QColor seen = drawn.pixelColor(x, y);
            // Lightness runs from 0 to 255. On a background of 240, for example, a pixel counts
            // from 179 downwards, in any hue.
            if (std::abs(seen.lightness() - background.lightness()) > 60) ++standingOut;
          }
      }
      // Sent even when no logo was found, because the request returns only after the window has
      // closed.
      QTest::keyClick(&w, Qt::Key_Escape);
    });
    ask(delivery.answer());
    ASSERT_TRUE(window.appeared);
    // Stops here if hardly anything was painted, so that a missing logo is reported as such and
    // not as poor contrast.
    ASSERT_GT(inked, 50) << "no logo";
    // More than two thirds have to stand out: of 900 painted pixels at least 601.
    EXPECT_GT(standingOut, inked * 2 / 3) << standingOut << " of " << inked;
  }
}

TEST_F(KvPasswordControllers, WithoutAUserIdTheKeychainIsNeitherReadNorWritten) {
  Delivery delivery;
  WindowAnswer window;
  window.later([](QWidget& w) {
    // The box is ticked on purpose: the user wants the PIN stored, and still no item may be
    // written, since without a user its name would not tell two accesses apart.
    typeAndSave(w, QStringLiteral("1234"), true);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::HBCIProviderFields provider{0, QString(), QStringLiteral("10020030"), 280,
                                                    QString()};
  KvPasswordController::startHbciPinForProviderFields(provider, nullptr, nullptr, QImage(), nullptr,
                                                      delivery.answer());
  EXPECT_TRUE(window.appeared);
  EXPECT_EQ(delivery.results, QStringList{QStringLiteral("1234")});
  // The setup removed the file, so its absence shows that nothing was written at all.
  EXPECT_FALSE(QFile::exists(keychainFile()));
}

TEST_F(KvPasswordControllers, ARefusingKeychainChainsAWarningAndStillDelivers) {
  // A folder where the keychain file belongs: storing fails even for the superuser.
  ASSERT_TRUE(QDir().mkpath(keychainFile()));
  // An error that already exists must survive: the warning is hung below it as a sub-error and
  // does not replace it.
  KvErrorPtr error = KvError::errorWithTitleDescription(QStringLiteral("Earlier"), QString());
  Delivery delivery;
  WindowAnswer window;
  window.later([](QWidget& w) {
    typeAndSave(w, QStringLiteral("secret"), true);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::startPasswordDialogForWindow(nullptr, QString(), QString(), QImage(),
                                                     kService, QStringLiteral("db3"), &error,
                                                     delivery.answer());
  // Failing to store does not cost the user the answer; the typed password arrives as usual.
  EXPECT_EQ(delivery.results, QStringList{QStringLiteral("secret")});
  ASSERT_EQ(error->subErrors().size(), 1);
  EXPECT_EQ(error->subErrors().at(0)->type(), KvError::Warning);
  EXPECT_EQ(error->subErrors().at(0)->title(), kvp::tr("_SECURITY_SAVE_TO_KEYCHAIN_ERROR_TITLE"));
  // Without an error variable nothing is chained, and an empty slot receives the warning.
  KvErrorPtr empty;
  // The password could not be stored the first time, so the same account brings the window up
  // again.
  window.later([](QWidget& w) {
    typeAndSave(w, QStringLiteral("secret"), true);
    part<KvButton>(w, "okButton")->click();
  });
  KvPasswordController::startPasswordDialogForWindow(nullptr, QString(), QString(), QImage(),
                                                     kService, QStringLiteral("db3"), &empty,
                                                     delivery.answer());
  // Here the caller's pointer was null, and the warning itself becomes the error instead of a
  // sub-error.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->type(), KvError::Warning);
}

TEST_F(KvPasswordControllers, WithoutAKeychainServiceThePasswordFileIsOffered) {
  // No keychain service on the test's bus, and the file store not chosen.
  const QByteArray savedEnvironment = qgetenv("KAVARO_KEYCHAIN");
  // Both the variable and the setting can select the file store, so both have to be gone for the
  // question to come up. The setting is removed in the loop, because the first case writes it
  // again.
  qunsetenv("KAVARO_KEYCHAIN");
  // Puts the variable back when the test ends by any way, including the skip and a failed
  // assertion, so later tests find their file store.
  struct Restore {
    QByteArray value;
    ~Restore() { qputenv("KAVARO_KEYCHAIN", value); }
  } restore{savedEnvironment};
  struct Case {
    const char* name;
    const char* choice;
    bool stored;
  };
  // Each case names the button to press and whether the password is to be found afterwards.
  const Case cases[] = {{"file", "useFileStoreButton", true},
                        {"without", "withoutRememberingButton", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults().removeObjectForKey(KvKeychainController::kStoreSettingKey);
    // An account of its own for each case, so the password stored by the first cannot answer the
    // second.
    const QString account = QStringLiteral("ACCOUNT-") + QString::fromLatin1(c.name);
    Delivery delivery;
    WindowAnswer window;
    bool offered = false;
    QString noticeText;
    bool keptTyped = false;
    window.later([&](QWidget& w) {
      typeAndSave(w, QStringLiteral("pw-1"), true);
      part<KvButton>(w, "okButton")->click();
      // The window asks again after the refusal: answered from its next run.
      QPointer<QWidget> asked(&w);
      QTimer::singleShot(0, qApp, [&, asked] {
        // Ends on either outcome: the notice has appeared, or the window has closed because the
        // password was accepted.
        kvtest::waitUntil([&] {
          auto* notice = asked ? part<KvLabel>(*asked, "keychainNotice") : nullptr;
          return !asked || !asked->isVisible() || (notice && notice->isVisible());
        });
        // Leaves the offer flag false, which makes the test skip itself below.
        if (!asked || !asked->isVisible()) return;
        auto* choice = part<KvButton>(*asked, c.choice);
        if (choice && choice->isVisible()) {
          offered = true;
          noticeText = part<KvLabel>(*asked, "keychainNotice")->text();
          keptTyped =
              part<KvOsxSecureTextField>(*asked, "secureField")->text() == QLatin1String("pw-1");
          EXPECT_TRUE(delivery.results.isEmpty());  // nothing delivered while the window asks
          choice->click();
        } else {
          // The window is still up but has no choice to press; it is closed so the request can
          // return.
          asked->close();
        }
      });
    });
    KvPasswordController::startPasswordDialogForWindow(
        nullptr, QString(), QString(), QImage(), kService, account, nullptr, delivery.answer());
    // On a desktop with a working keychain service the refusal cannot be provoked, so there is
    // nothing to test. The skip returns from the whole test, not just from this case.
    if (!offered) GTEST_SKIP() << "a keychain service answered on this desktop";
    EXPECT_TRUE(noticeText.contains(QStringLiteral("Secret Service")));
    EXPECT_TRUE(noticeText.contains(QStringLiteral("password file")));
    EXPECT_TRUE(keptTyped);
    EXPECT_EQ(delivery.results, QStringList{QStringLiteral("pw-1")});
    EXPECT_EQ(delivery.cancels, 0);
    // Choosing the password file is remembered in the setting, while going on without remembering
    // leaves the setting unset.
    EXPECT_EQ(defaults().stringForKey(KvKeychainController::kStoreSettingKey),
              c.stored ? QStringLiteral("file") : QString(QLatin1String("")));
    // Selects the file store for the lookup that follows, so both cases look in the same place,
    // whatever the user chose.
    defaults().setObjectForKey(QStringLiteral("file"), KvKeychainController::kStoreSettingKey);
    // An empty string stands for "not found", hence the comparison with the negated flag.
    EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(kService, account).isEmpty(),
              !c.stored);
  }
}

TEST_F(KvPasswordControllers, BankNamesFallBackToTheDirectoryThenTheBankCode) {
  // A bank directory that gives the same name to both kinds of lookup. While the name is empty it
  // acts as a directory that does not know the bank.
  struct Directory : KvCOnlineManagerInterface {
    QString name;
    QString getMainNameForBankIDAndCountry(const QString&, int) override { return name; }
    QString bankNameWithFIDORGServerURLCountry(const QString&, const QString&, const QString&,
                                               int) override {
      return name;
    }
  };
  Directory directory;
  KvPasswordController::HBCIProviderFields bank{0, QString(), QStringLiteral("10020030"), 280,
                                                QStringLiteral("u")};
  EXPECT_EQ(KvPasswordController::bankNameForHBCIProvider(bank, &directory),
            QStringLiteral("10020030"));
  // A missing directory is allowed and ends in the same fallback as one without an entry.
  EXPECT_EQ(KvPasswordController::bankNameForHBCIProvider(bank, nullptr),
            QStringLiteral("10020030"));
  directory.name = QStringLiteral("Listed Bank");
  EXPECT_EQ(KvPasswordController::bankNameForHBCIProvider(bank, &directory),
            QStringLiteral("Listed Bank"));
  // The name the user gave comes before the directory's, which is still set at this point.
  bank.title = QStringLiteral("Own Title");
  EXPECT_EQ(KvPasswordController::bankNameForHBCIProvider(bank, &directory),
            QStringLiteral("Own Title"));
  KvPasswordController::OFXProviderFields ofx;
  ofx.bankIDIdentifier = QStringLiteral("1001-ORG");
  // The same order applies to OFX, with the bank identifier in place of the bank code.
  EXPECT_EQ(KvPasswordController::bankNameForOFXProvider(ofx, nullptr), QStringLiteral("1001-ORG"));
  EXPECT_EQ(KvPasswordController::bankNameForOFXProvider(ofx, &directory),
            QStringLiteral("Listed Bank"));
  // The prompt names the bank code when nothing else is known.
  directory.name.clear();
  // Title and directory entry are both empty again, so only the code is left to name the bank.
  bank.title.clear();
  QString prompt;
  Delivery delivery;
  WindowAnswer window;
  window.later([&](QWidget& w) {
    // Joins the texts of all labels, so the check does not depend on which label carries the
    // prompt.
    for (QWidget* child : w.findChildren<QWidget*>())
      if (auto* label = dynamic_cast<KvLabel*>(child)) prompt += label->text();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  KvPasswordController::startHbciPinForProviderFields(bank, &directory, nullptr, QImage(), nullptr,
                                                      delivery.answer());
  EXPECT_TRUE(prompt.contains(QStringLiteral("10020030")));
  EXPECT_TRUE(prompt.contains(QStringLiteral("u")));
}

TEST_F(KvPasswordControllers, ASecretLeaksIntoNoLogNoFileAndNoField) {
  QTemporaryDir logFolder;
  KvErrorLogger logger(logFolder.path());
  logger.setEnabled(true);
  LogCapture capture;
  QStringList fieldStates;
  // Notes each secure field that could still give something away: one with text, one whose undo
  // history could bring text back, or one still on screen. Hidden, empty fields without undo are
  // passed over.
  auto checkFields = [&] {
    // Covers hidden windows too, since a closed window may live on for a while with its contents.
    for (QWidget* widget : QApplication::allWidgets()) {
      if (auto* field = dynamic_cast<KvOsxSecureTextField*>(widget)) {
        if (!field->isVisible() && field->text().isEmpty() && !field->isUndoAvailable()) continue;
        fieldStates << field->text() + (field->isUndoAvailable() ? "+undo" : "");
      }
    }
  };
  // Every path of the password window: stored, refused, cancelled.
  for (const bool refuse : {false, true}) {
    KvErrorPtr error;
    Delivery delivery;
    KvPasswordController::Answer answer = delivery.answer();
    // Replaces the usual callback so that the fields are inspected at the very moment of delivery.
    // By then the window must be hidden and its field emptied.
    answer.result = [&](const QString& secret, const QVariant&) {
      EXPECT_EQ(secret, kSecret);
      checkFields();
    };
    WindowAnswer window;
    window.later([](QWidget& w) {
      typeAndSave(w, kSecret, true);
      part<KvButton>(w, "okButton")->click();
    });
    // The second pass puts a folder in place of the file. Removing the file first also drops the
    // password stored by the first pass, which would otherwise answer the request without a
    // window.
    if (refuse) {
      QFile::remove(keychainFile());
      ASSERT_TRUE(QDir().mkpath(keychainFile()));
    }
    KvPasswordController::startPasswordDialogForWindow(
        nullptr, QString(), QString(), QImage(), kService, QStringLiteral("leak"), &error, answer);
    // Sends the warning of the refused storing through the logger, so its text is among the logs
    // searched at the end.
    if (error) KvError::addErrorToLogger(error);
    // Cancelling takes another way out of the window than OK, so it gets a request of its own,
    // under an account for which nothing is stored.
    window.later([](QWidget& w) {
      typeAndSave(w, kSecret, true);
      part<KvButton>(w, "cancelButton")->click();
    });
    Delivery cancelled;
    KvPasswordController::startPasswordDialogForWindow(nullptr, QString(), QString(), QImage(),
                                                       kService, QStringLiteral("leak2"), &error,
                                                       cancelled.answer());
    // Clears away the folder of the refusing pass.
    QDir(keychainFile()).removeRecursively();
  }
  // A secure alert field.
  struct Receiver : KvAlertProtocol {
    std::function<void()> check;
    void alertDidCloseWithResult(KvAlert&, int32_t, const QVariant&, const QVariant&) override {}
  } receiver;
  auto alert = std::make_shared<KvAlert>(QStringLiteral("PIN"), QString(), true, &receiver,
                                         QVariant(), 1, QList<bool>{true});
  QWidget holder;
  holder.show();
  alert->setDialogResultMode(1);
  alert->showForWindow(&holder);
  // The cast succeeds only if the alert really built a secure field for the flag given above.
  auto* secure = dynamic_cast<KvOsxSecureTextField*>(alert->textFields().at(0).data());
  ASSERT_NE(secure, nullptr);
  QTest::keyClicks(secure, kSecret);
  // Makes sure there is something to undo; otherwise the check after the click would pass without
  // proving anything.
  ASSERT_TRUE(secure->isUndoAvailable());
  alert->buttons().at(0)->click();
  // An empty field is not enough: as long as undo is available, the text could be brought back.
  EXPECT_TRUE(secure->text().isEmpty());
  EXPECT_FALSE(secure->isUndoAvailable());
  EXPECT_FALSE(alert->dialogResultObject().isValid());
  // Writes the log to disk before the folder is searched.
  logger.saveToDisk();
  EXPECT_TRUE(fieldStates.isEmpty()) << fieldStates.join(',').toStdString();
  for (const QString& line : capture.lines())
    EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
  QDirIterator logs(logFolder.path(), QDir::Files);
  while (logs.hasNext()) EXPECT_FALSE(fileBytes(logs.next()).contains(kSecret.toUtf8()));
  const QByteArray keychain = fileBytes(keychainFile());
  EXPECT_FALSE(keychain.contains(kSecret.toUtf8()));
  EXPECT_FALSE(keychain.contains(
      QByteArray(reinterpret_cast<const char*>(kSecret.utf16()), kSecret.size() * 2)));
}

}  // namespace

// The notice under a password that was not remembered says what failed: the password file is
// offered for a desktop without a keychain service, and for a service that refused, its reason.
TEST(KvPasswordControllerNotice, SaysWhatTheKeychainAnswered) {
  // Builds the warning as a failed storing would leave it. A null reason adds no sub-error, which
  // stands for a keychain that gave no explanation.
  const auto warningWith = [](const QString& reason) {
    KvErrorPtr warning = KvPasswordController::keychainWarning();
    if (!reason.isNull()) warning->addSubError(KvError::errorWithTitleDescription({}, reason));
    return warning;
  };
  // No reason and the "unavailable" reason below lead to the same notice, the one that offers the
  // password file.
  EXPECT_EQ(KvPasswordController::keychainFailureText(warningWith(QString())),
            kvp::tr("_KEYCHAIN_NO_SERVICE_NOTICE"));
  EXPECT_EQ(KvPasswordController::keychainFailureText(
                warningWith(kvp::tr("_ERROR_KEYCHAIN_UNAVAILABLE"))),
            kvp::tr("_KEYCHAIN_NO_SERVICE_NOTICE"));
  // A service that answered but refused. The text goes through the same conversion for users as a
  // real failure; the escaped bytes are UTF-8 quotation marks around the path.
  const QString missing = KvKeychainController::userTextForStoreFailure(
      QString::fromUtf8("Object does not exist at path "
                        "\xe2\x80\x9c/org/freedesktop/secrets/collection/login\xe2\x80\x9d"));
  const QString shown = KvPasswordController::keychainFailureText(warningWith(missing));
  // The notice may add words around the reason but has to carry it whole.
  EXPECT_TRUE(shown.contains(missing)) << shown.toStdString();
  EXPECT_NE(shown, kvp::tr("_KEYCHAIN_NO_SERVICE_NOTICE"));
  EXPECT_FALSE(shown.contains(QStringLiteral("no keychain service"))) << shown.toStdString();
}
