#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <PCSC/reader.h>
#include <PCSC/winscard.h>

#include <vector>

// The PC/SC calls the service makes, one virtual function each, so that what no virtual card can
// show (reader features, PIN pads, vanishing readers) is tested against a fake. `system()` is
// pcsc-lite. Every call returns the PC/SC result code; implementations are thread-safe as far as
// PC/SC is (one context per thread).
class KvPCSCInterface {
 public:
  struct ReaderState {
    QString reader;
    DWORD currentState = SCARD_STATE_UNAWARE;
    DWORD eventState = 0;
    QByteArray atr;
  };

  virtual ~KvPCSCInterface() = default;

  virtual LONG establishContext(DWORD scope, SCARDCONTEXT* context) = 0;
  virtual LONG releaseContext(SCARDCONTEXT context) = 0;
  virtual LONG isValidContext(SCARDCONTEXT context) = 0;
  virtual LONG listReaders(SCARDCONTEXT context, QStringList* readers) = 0;
  virtual LONG connect(SCARDCONTEXT context, const QString& reader, DWORD shareMode,
                       DWORD protocols, SCARDHANDLE* card, DWORD* activeProtocol) = 0;
  virtual LONG disconnect(SCARDHANDLE card, DWORD disposition) = 0;
  virtual LONG status(SCARDHANDLE card, QString* reader, DWORD* state, DWORD* protocol,
                      QByteArray* atr) = 0;
  // `maxAnswer`: the size of the answer buffer the caller allows.
  virtual LONG control(SCARDHANDLE card, DWORD code, const QByteArray& input, QByteArray* answer,
                       int maxAnswer) = 0;
  virtual LONG transmit(SCARDHANDLE card, const QByteArray& apdu, QByteArray* answer,
                        int maxAnswer) = 0;
  virtual LONG getStatusChange(SCARDCONTEXT context, DWORD timeoutMs,
                               std::vector<ReaderState>* states) = 0;
  virtual LONG cancel(SCARDCONTEXT context) = 0;
  virtual QString errorText(LONG result) const;

  // pcsc-lite, the process-wide instance.
  static KvPCSCInterface& system();
};
