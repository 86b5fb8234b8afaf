/*
 * Forwards each call to pcsc-lite and converts between Qt types and the C buffers it expects.
 * PC/SC result codes go back unchanged, and outputs are cut to the length the library reports. The
 * object holds no state: contexts and card handles belong to the callers, who pass them in each
 * time and must release them.
 */
#include "KvPCSCInterface.h"

#include <PCSC/pcsclite.h>

namespace {

// pcsc-lite itself.
class PcscLite final : public KvPCSCInterface {
 public:
  LONG establishContext(DWORD scope, SCARDCONTEXT* context) override {
    return SCardEstablishContext(scope, nullptr, nullptr, context);
  }
  LONG releaseContext(SCARDCONTEXT context) override { return SCardReleaseContext(context); }
  LONG isValidContext(SCARDCONTEXT context) override { return SCardIsValidContext(context); }
  LONG listReaders(SCARDCONTEXT context, QStringList* readers) override {
    DWORD size = 0;
    // The first call only asks for the size, the second fills the buffer. If the list grows in
    // between, the second call fails and its code is returned; the caller's list is replaced only
    // after both succeed.
    LONG rv = SCardListReaders(context, nullptr, nullptr, &size);
    if (rv != SCARD_S_SUCCESS) return rv;
    QByteArray buffer(qsizetype(size), '\0');
    rv = SCardListReaders(context, nullptr, buffer.data(), &size);
    if (rv != SCARD_S_SUCCESS) return rv;
    buffer.truncate(qMin(qsizetype(size), buffer.size()));
    readers->clear();
    // A sequence of zero-terminated names, ended by an empty one.
    for (const QByteArray& name : buffer.split('\0'))
      if (!name.isEmpty()) readers->append(QString::fromUtf8(name));
    return rv;
  }
  LONG connect(SCARDCONTEXT context, const QString& reader, DWORD shareMode, DWORD protocols,
               SCARDHANDLE* card, DWORD* activeProtocol) override {
    return SCardConnect(context, reader.toUtf8().constData(), shareMode, protocols, card,
                        activeProtocol);
  }
  LONG disconnect(SCARDHANDLE card, DWORD disposition) override {
    return SCardDisconnect(card, disposition);
  }
  LONG status(SCARDHANDLE card, QString* reader, DWORD* state, DWORD* protocol,
              QByteArray* atr) override {
    // The name and ATR lengths go in as buffer sizes and come back as actual lengths. On failure
    // the caller's reader and ATR stay untouched.
    char name[256] = {};
    DWORD nameLength = sizeof name;
    unsigned char atrBytes[MAX_ATR_SIZE] = {};
    DWORD atrLength = sizeof atrBytes;
    const LONG rv = SCardStatus(card, name, &nameLength, state, protocol, atrBytes, &atrLength);
    if (rv == SCARD_S_SUCCESS) {
      *reader = QString::fromUtf8(name, qsizetype(qstrnlen(name, sizeof name)));
      *atr = QByteArray(reinterpret_cast<const char*>(atrBytes),
                        qsizetype(qMin<DWORD>(atrLength, sizeof atrBytes)));
    }
    return rv;
  }
  LONG control(SCARDHANDLE card, DWORD code, const QByteArray& input, QByteArray* answer,
               int maxAnswer) override {
    answer->resize(maxAnswer);
    DWORD length = 0;
    const LONG rv = SCardControl(card, code, input.constData(), DWORD(input.size()), answer->data(),
                                 DWORD(maxAnswer), &length);
    // A failed call yields an empty answer, so the zero or leftover bytes of the enlarged buffer
    // are never taken for card data.
    answer->resize(rv == SCARD_S_SUCCESS ? qMin(int(length), maxAnswer) : 0);
    return rv;
  }
  LONG transmit(SCARDHANDLE card, const QByteArray& apdu, QByteArray* answer,
                int maxAnswer) override {
    answer->resize(maxAnswer);
    DWORD length = DWORD(maxAnswer);
    // The protocol header is fixed to T=1, so the card must have been connected with that
    // protocol.
    const LONG rv = SCardTransmit(
        card, SCARD_PCI_T1, reinterpret_cast<const unsigned char*>(apdu.constData()),
        DWORD(apdu.size()), nullptr, reinterpret_cast<unsigned char*>(answer->data()), &length);
    answer->resize(rv == SCARD_S_SUCCESS ? qMin(int(length), maxAnswer) : 0);
    return rv;
  }
  LONG getStatusChange(SCARDCONTEXT context, DWORD timeoutMs,
                       std::vector<ReaderState>* states) override {
    // The reader records only point to their names, so this vector must keep the UTF-8 bytes alive
    // until the call below has returned.
    std::vector<QByteArray> names;
    std::vector<SCARD_READERSTATE> records(states->size());
    names.reserve(states->size());
    for (size_t i = 0; i < states->size(); ++i) {
      names.push_back((*states)[i].reader.toUtf8());
      records[i].szReader = names.back().constData();
      records[i].dwCurrentState = (*states)[i].currentState;
    }
    // Blocks until a reader's state differs from the given current state, the timeout passes or
    // cancel() is called on the same context.
    const LONG rv = SCardGetStatusChange(context, timeoutMs, records.data(), DWORD(records.size()));
    // Copied back whatever the result. currentState is left alone, so a caller that waits again
    // must carry the event state over itself.
    for (size_t i = 0; i < states->size(); ++i) {
      (*states)[i].eventState = records[i].dwEventState;
      (*states)[i].atr =
          QByteArray(reinterpret_cast<const char*>(records[i].rgbAtr),
                     qsizetype(qMin<DWORD>(records[i].cbAtr, sizeof records[i].rgbAtr)));
    }
    return rv;
  }
  LONG cancel(SCARDCONTEXT context) override { return SCardCancel(context); }
};

}  // namespace

QString KvPCSCInterface::errorText(LONG result) const {
  return QString::fromUtf8(pcsc_stringify_error(result));
}

KvPCSCInterface& KvPCSCInterface::system() {
  // Created on the first call, which C++ makes thread-safe, and kept until the process ends.
  static PcscLite pcsc;
  return pcsc;
}
