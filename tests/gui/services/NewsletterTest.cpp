/*
 * Tests the newsletter sign-up from the form's bytes to the dialog's reaction. The body test
 * builds a multipart body directly and lets Python's email parser read it back, so an independent
 * implementation judges the format. The dialog tests point the services configuration at a local
 * test server, open the dialog, fill its fields by object name and then compare the requests the
 * server received with the calls a recording delegate collected. Server, configuration and user
 * defaults outlive a single test, which is why the fixture clears them around each one.
 */
#include "BRNewsletterGuiObject.h"
#include "BRNewsletterSubscription.h"
#include "BreloraNewsletterDelegateProtocol.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"
#include "MakerTestServer.h"
#include "ServicesTestSupport.h"
#include "TestEnvironment.h"

#include "UserDefaults.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace {

// Created at the first call and shared by the tests of this program. Routes and recorded requests
// therefore carry over until they are replaced or cleared.
MakerTestServer& server() {
  static MakerTestServer shared;
  return shared;
}

// python3's email.parser reads a multipart body: [[name, filename or null, value], ...].
QJsonArray partsReadByPython(const QByteArray& contentType, const QByteArray& body,
                             const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("body.bin"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  // The parser learns the boundary from the Content-Type header, so that header and the blank line
  // that ends it go in front of the body.
  file.write("Content-Type: " + contentType + "\r\n\r\n" + body);
  file.close();
  const QByteArray out = kvtest::runPython(QStringLiteral(R"(
import json, sys
from email.parser import BytesParser
from email import policy
message = BytesParser(policy=policy.HTTP).parsebytes(open(sys.argv[1], 'rb').read())
parts = []
for part in message.iter_parts():
    parts.append([part.get_param('name', header='content-disposition'),
                  part.get_filename(), part.get_payload(decode=True).decode('utf-8'),
                  part.get_content_type()])
print(json.dumps({'multipart': message.is_multipart(), 'parts': parts,
                  'defects': len(message.defects)}))
)"),
                                           {path});
  // Output that is no JSON object, a body that isn't multipart and a body with parser defects all
  // end as an empty array, so callers notice them by the number of parts.
  const QJsonObject result = QJsonDocument::fromJson(out).object();
  if (!result.value("multipart").toBool() || result.value("defects").toInt() != 0) return {};
  return result.value("parts").toArray();
}

// Keeps the callbacks in their order of arrival so that a test can compare the whole sequence. A
// message is stored as "title / message", the title first although it is the second parameter.
struct RecordingNewsletterDelegate : BreloraNewsletterDelegateProtocol {
  QStringList calls;
  void didSubscribeToNewsletter() override { calls << "didSubscribe"; }
  void didCancelNewsletterSheet() override { calls << "didCancel"; }
  bool presentMessageWithTitle(const QString& message, const QString& title) override {
    calls << title + " / " + message;
    return true;
  }
};

class Newsletter : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    server().clearRequests();
    KvMakerServicesConfig config;
    config.setNewsletterURL(server().baseURL());
    config.setTransportSettings(server().transport());
    KvMakerServicesConfig::setCurrent(config);
    // The flag lives in the user defaults; one left by an earlier successful subscription would
    // make the check for a recorded success meaningless.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave an alert open; closing it here keeps it
    // out of the next test.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(widget)) widget->close();
    KvMakerServicesConfig::resetCurrent();
    QApplication::processEvents();
  }
  // Returns the object behind the dialog, which the caller has to hold and close. Without an
  // argument the social address is empty.
  std::shared_ptr<BRNewsletterGuiObject> open(const QUrl& social = QUrl()) {
    BRNewsletterSubscription subscription;
    subscription.setDelegate(&delegate);
    subscription.setFacebookURL(social);
    subscription.openAsSheet(&parent);
    return subscription.guiObject();  // the subscription object goes, the dialog stays
  }
  // The fields are found by object name, so renaming one in the dialog makes findChild return null
  // here.
  static void fill(QDialog* dialog, const QString& first, const QString& last,
                   const QString& email) {
    dialog->findChild<QLineEdit*>("firstNameTextField")->setText(first);
    dialog->findChild<QLineEdit*>("lastNameTextField")->setText(last);
    dialog->findChild<QLineEdit*>("eMailAddressTextField")->setText(email);
  }

  QWidget parent;
  RecordingNewsletterDelegate delegate;
};

}  // namespace

TEST(NewsletterBody, MultipartBytesReadBackByPythonsEmailParser) {
  QTemporaryDir dir;
  QFile attachment(dir.filePath("note.txt"));
  ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
  attachment.write("file bytes");
  attachment.close();
  // One field for each kind of value the body builder has to tell apart: text beyond ASCII, an
  // empty string, a file address, raw bytes and a number.
  const BRNewsletterGuiObject::Fields fields = {
      {"firstname", QStringLiteral("Jürgen")},
      {"lastname", QString()},
      {"email", QStringLiteral("j@example.org")},
      {"attachment", QUrl::fromLocalFile(attachment.fileName())},
      {"blob", QByteArray("raw")},
      {"ignored", 42},
      {"lng", QStringLiteral("de")}};
  const QByteArray body =
      BRNewsletterGuiObject::dataForPOSTWithDictionaryBoundary(fields, QStringLiteral("B0UND"));
  // Checks the exact bytes at the start: CRLF line ends, a blank line before the value and the ü
  // as the two UTF-8 bytes C3 BC.
  EXPECT_TRUE(
      body.startsWith("--B0UND\r\nContent-Disposition: form-data; name=\"firstname\"\r\n"
                      "\r\nJ\xc3\xbcrgen\r\n--B0UND\r\n"));
  EXPECT_TRUE(body.endsWith("\r\n--B0UND--\r\n"));
  const QJsonArray parts =
      partsReadByPython("multipart/form-data; boundary=B0UND", body, dir.path());
  // Seven fields must give seven parts. The empty last name and the number count too, so nothing
  // is dropped silently.
  ASSERT_EQ(parts.size(), 7) << body.toStdString();
  const auto part = [&parts](int i) { return parts.at(i).toArray(); };
  // The null in second place is Python's None for a part without a file name; text fields must not
  // carry one.
  EXPECT_EQ(part(0), QJsonArray({"firstname", QJsonValue(), "Jürgen", "text/plain"}));
  EXPECT_EQ(part(1), QJsonArray({"lastname", QJsonValue(), "", "text/plain"}));
  EXPECT_EQ(part(2).at(2), "j@example.org");
  EXPECT_EQ(part(3),
            QJsonArray({"attachment", "note.txt", "file bytes", "application/octet-stream"}));
  // Raw bytes have no file behind them, so the field's own name serves as the file name.
  EXPECT_EQ(part(4), QJsonArray({"blob", "blob", "raw", "application/octet-stream"}));
  EXPECT_TRUE(part(5).at(0).isNull()) << "another kind of value leaves an empty part";
  EXPECT_EQ(part(5).at(2), "");
  EXPECT_EQ(part(6).at(2), "de");
}

TEST_F(Newsletter, AnAddressNeedsFiveCharactersAnAtAndADot) {
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {{"a@b.c", true}, {"ab@cd", false},  {"a@b.", false},
               {"", false},     {"abc.de", false}, {"first.last@example.org", true}};
  // With a failing server an accepted address still produces its request, but no success reaches
  // the delegate, so the list of calls has to stay empty.
  server().route("/_newsletter/subscribe", 500, "down");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    server().clearRequests();
    delegate.calls.clear();
    auto dialog = open();
    fill(dialog->window(), "A", "B", QString::fromLatin1(c.address));
    dialog->ok();
    if (c.accepted) {
      ASSERT_TRUE(kvtest::waitUntil([&] { return !dialog->isSending(); }));
      EXPECT_EQ(server().requests().size(), 1);
      EXPECT_TRUE(delegate.calls.isEmpty());
    } else {
      // A rejection is decided inside ok(), so it can be checked at once, without waiting for the
      // server.
      EXPECT_FALSE(dialog->isSending());
      EXPECT_EQ(delegate.calls, QStringList({"Invalid E-mail Address / Please enter a complete "
                                             "e-mail address, such as name@example.org."}));
    }
    dialog->close();
  }
  // The condition never holds, so this only lets 100 ms pass after the last dialog is closed.
  kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(100));
}

TEST_F(Newsletter, SubscribingPostsTheFormAnd200Or302CountsAsSuccess) {
  const struct {
    int status;
    bool success;
  } cases[] = {{200, true}, {302, true}, {500, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    server().clearRequests();
    delegate.calls.clear();
    // Needed in every round: the flag set by the 302 case would otherwise still be there when the
    // 500 case expects none.
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
    server().route("/_newsletter/subscribe", c.status, "answer");
    auto dialog = open();
    // A QPointer turns null when the dialog is deleted, so the checks after closing don't touch a
    // dead window.
    QPointer<QDialog> window = dialog->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &parent) << "a sheet of the window";
    fill(window, "Ada", "Lovelace", "ada@example.org");
    // The second entry of the language list; the form must then carry "de" as its lng value.
    window->findChild<QComboBox*>("languageSelectionPopUp")->setCurrentIndex(1);
    // A real click instead of ok() also covers the connection from the button to the sending.
    QTest::mouseClick(window->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    EXPECT_FALSE(window->findChild<QPushButton*>("okButton")->isEnabled()) << "while sending";
    ASSERT_TRUE(kvtest::waitUntil([&] { return !dialog->isSending(); }));
    QApplication::processEvents();

    ASSERT_EQ(server().requests().size(), 1);
    const MakerTestServer::Request request = server().requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/_newsletter/subscribe");
    const QString type = request.header("Content-Type");
    EXPECT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.toStdString();
    QTemporaryDir dir;
    // The sender picks the boundary itself, so the header is handed to the parser exactly as it
    // was received.
    const QJsonArray parts = partsReadByPython(type.toLatin1(), request.body, dir.path());
    QStringList names, values;
    for (const QJsonValue& part : parts) {
      names << part.toArray().at(0).toString();
      values << part.toArray().at(2).toString();
    }
    EXPECT_EQ(names, QStringList({"firstname", "lastname", "email", "source", "lng"}));
    EXPECT_EQ(values.mid(0, 3), QStringList({"Ada", "Lovelace", "ada@example.org"}));
    EXPECT_TRUE(values.value(3).startsWith("InAppNewsletter-")) << values.value(3).toStdString();
    EXPECT_FALSE(values.value(3).contains(' '));
    EXPECT_EQ(values.value(4), "de");

    const bool recorded = kvp::UserDefaults::standardUserDefaults().boolForKey(
        BRNewsletterGuiObject::hasSubscribedToNewsletterKey());
    EXPECT_EQ(recorded, c.success);
    if (c.success) {
      // Success closes the dialog, but its deletion may still be pending, so both a hidden window
      // and one already gone are right.
      EXPECT_TRUE(window.isNull() || !window->isVisible());
      // The order matters: first the message that names the address, then the notice of the
      // subscription.
      EXPECT_EQ(delegate.calls.value(1), "didSubscribe");
      EXPECT_TRUE(delegate.calls.value(0).contains("ada@example.org"));
    } else {
      // After a failure the dialog stays open with both buttons usable again, so the entries
      // aren't lost and sending can be repeated.
      ASSERT_FALSE(window.isNull());
      EXPECT_TRUE(window->isVisible());
      auto* alert = window->findChild<QMessageBox*>("newsletterFailureAlert");
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->text(), "The subscription could not be sent.");
      EXPECT_TRUE(window->findChild<QPushButton*>("okButton")->isEnabled());
      EXPECT_TRUE(window->findChild<QPushButton*>("cancelButton")->isEnabled());
      alert->close();
      QTest::mouseClick(window->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
      // The whole list is compared: the failure itself must not have reached the delegate, only
      // the cancelling.
      EXPECT_EQ(delegate.calls, QStringList({"didCancel"}));
    }
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    // Deferred deletions normally wait for control to return to an event loop. The test body runs
    // outside one, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "the dialog is gone after closing";
  }
}

TEST_F(Newsletter, TheSocialButtonOnlyWithAPage) {
  auto without = open();
  // Without a page the button must not exist at all; a hidden one would still be found by
  // findChild.
  EXPECT_EQ(without->window()->findChild<QPushButton*>("faceBookButton"), nullptr);
  without->close();
  auto with = open(QUrl(QStringLiteral("https://example.org/maker")));
  EXPECT_NE(with->window()->findChild<QPushButton*>("faceBookButton"), nullptr);
  with->close();
  auto plain = open(QUrl(QStringLiteral("http://example.org/maker")));
  EXPECT_EQ(plain->window()->findChild<QPushButton*>("faceBookButton"), nullptr)
      << "only an https page";
  plain->close();
  QApplication::processEvents();
}
