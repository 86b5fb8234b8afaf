#pragma once

// What the wizard's tests share: the test bank's three accounts and the answer to the PIN
// window.

#include "KvButton.h"
#include "KvCheckbox.h"
#include "KvOsxSecureTextField.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

namespace wizardtest {

// Three accounts: two the bank lets us read, one it offers transfers for only.
inline QJsonObject threeAccounts() {
  const auto account = [](const char* number, const char* iban, QJsonArray jobs) {
    return QJsonObject{{QStringLiteral("number"), QString::fromLatin1(number)},
                       {QStringLiteral("iban"), QString::fromLatin1(iban)},
                       {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                       {QStringLiteral("jobs"), jobs}};
  };
  const QJsonArray read{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                        QStringLiteral("HKCCS")};
  return QJsonObject{
      {QStringLiteral("accounts"), QJsonArray{account("1234567", "DE02120300000000202051", read),
                                              account("7654321", "DE44120300000007654321", read),
                                              account("5555555", "DE88120300000005555555",
                                                      QJsonArray{QStringLiteral("HKCCS")})}}};
}

// Answers the next PIN window with `pin` (not remembered): a timer owned by `owner` looks for
// the window, which runs its own event loop, and answers it from inside that loop; `asked` is
// set once it did.
inline void answerPinWindow(QObject* owner, const QString& pin, bool* asked) {
  auto* timer = new QTimer(owner);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [pin, timer, asked] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal->objectName() != QLatin1String("KvPasswordWindow"))
      return;
    timer->stop();
    timer->deleteLater();
    *asked = true;
    QTest::keyClicks(modal->findChild<KvOsxSecureTextField*>(QStringLiteral("secureField")), pin);
    modal->findChild<KvCheckbox*>(QStringLiteral("saveToKeychain"))->setState(0);
    modal->findChild<KvButton*>(QStringLiteral("okButton"))->click();
  });
  timer->start();
}

}  // namespace wizardtest
