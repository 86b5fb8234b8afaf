/*
 * Builds one fixed FinTS answer and plays it to a delegate synchronously, inside the caller's own
 * call. The text is assembled anew for each request from a constant body and a header whose length
 * field has to agree with the whole.
 */
#include "KvHBCIServerSimulator.h"

KvHBCIServerSimulator& KvHBCIServerSimulator::instance() {
  static KvHBCIServerSimulator simulator;
  return simulator;
}

QString KvHBCIServerSimulator::storedAnswer() {
  // A transfer order accepted pending its TAN (process 4), with an HHD UC challenge.
  const QString challenge = QStringLiteral("0388A01239230520422D2C4");
  // The binary field is written as its length between at signs and then the data; the challenge
  // has 23 characters, which gives @23@ before it.
  const QString body =
      QStringLiteral(
          "HIRMG:2:2+3060::Teilweise liegen Warnungen/Hinweise vor.'"
          "HIRMS:3:2:4+0030::Auftrag empfangen - Sicherheitsfreigabe erforderlich.'"
          "HITAN:4:6:4+4++4711-0815+Bitte geben Sie die TAN ein, die Ihr TAN-Generator "
          "anzeigt.+@%1@%2'"
          "HNHBS:5:1+2'")
          .arg(challenge.size())
          .arg(challenge);
  // The message length counts the whole message, its own header included.
  for (int size = 0; size < 100000; ++size) {
    // The size is zero-padded to 12 digits, so the header is 55 characters long whatever the
    // number, and the loop stops at 55 plus the body's length.
    const QString head = QStringLiteral("HNHBK:1:3+%1+300+SIMULATOR-1+2+SIMULATOR-1:2'")
                             .arg(size, 12, 10, QLatin1Char('0'));
    if (head.size() + body.size() == size) return head + body;
  }
  return QString();
}

void KvHBCIServerSimulator::simulateServerRequestForDelegateData(Delegate* delegate,
                                                                 const QByteArray&) const {
  if (!delegate) return;
  const QByteArray base64 = storedAnswer().toLatin1().toBase64();
  delegate->connectionDidReceiveData(nullptr, QString::fromLatin1(base64).toLatin1());
  delegate->connectionDidFinishLoading(nullptr);
}
