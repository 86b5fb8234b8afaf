/*
 * Stands in for the PC/SC interface without any reader or card. Tests fill the public fields with
 * readers, states and answers, run the code under test and then look at the recorded calls. Answer
 * lists are used up from the front, so they must be in the order of the expected commands.
 */
#pragma once

#include "KvPCSCInterface.h"

#include <QtCore/QHash>
#include <QtCore/QList>

// PC/SC in memory: readers with states, a feature answer, and scripted answers to APDUs and to
// control codes; records every call's bytes. What no virtual card shows (PIN pads, features,
// vanishing readers) is driven through it.
class FakePCSC : public KvPCSCInterface {
 public:
  QStringList readers;
  QHash<QString, DWORD> eventStates;  // reported by the next status-change pass
  QByteArray featureAnswer;
  QList<QByteArray> transmitAnswers;  // taken in order; empty: 6F00
  // Taken in order too, for codes other than the feature request; empty: 6400.
  QList<QByteArray> controlAnswers;
  QList<QByteArray> transmitted;
  QList<QPair<DWORD, QByteArray>> controlled;
  // The handle and protocol are filled in even when this is set to an error.
  LONG connectResult = SCARD_S_SUCCESS;

  LONG establishContext(DWORD, SCARDCONTEXT* context) override {
    *context = 7;
    return SCARD_S_SUCCESS;
  }
  LONG releaseContext(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
  LONG isValidContext(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
  LONG listReaders(SCARDCONTEXT, QStringList* list) override {
    *list = readers;
    return readers.isEmpty() ? LONG(SCARD_E_NO_READERS_AVAILABLE) : SCARD_S_SUCCESS;
  }
  LONG connect(SCARDCONTEXT, const QString&, DWORD, DWORD, SCARDHANDLE* card,
               DWORD* protocol) override {
    *card = 11;
    *protocol = SCARD_PROTOCOL_T1;
    return connectResult;
  }
  LONG disconnect(SCARDHANDLE, DWORD) override { return SCARD_S_SUCCESS; }
  // Reports the first reader whatever the handle, or an empty name if there is none.
  LONG status(SCARDHANDLE, QString* reader, DWORD* state, DWORD* protocol,
              QByteArray* atr) override {
    *reader = readers.value(0);
    *state = SCARD_PRESENT;
    *protocol = SCARD_PROTOCOL_T1;
    *atr = QByteArray::fromHex("3B8180018080");
    return SCARD_S_SUCCESS;
  }
  LONG control(SCARDHANDLE, DWORD code, const QByteArray& input, QByteArray* answer, int) override {
    controlled.append({code, input});
    // The feature request is recorded like other codes but uses up no control answer; without a
    // feature answer it fails as unsupported.
    if (code == SCARD_CTL_CODE(3400)) {
      *answer = featureAnswer;
      return featureAnswer.isEmpty() ? LONG(SCARD_E_UNSUPPORTED_FEATURE) : SCARD_S_SUCCESS;
    }
    *answer = controlAnswers.isEmpty() ? QByteArray::fromHex("6400") : controlAnswers.takeFirst();
    return SCARD_S_SUCCESS;
  }
  LONG transmit(SCARDHANDLE, const QByteArray& apdu, QByteArray* answer, int) override {
    transmitted.append(apdu);
    *answer = transmitAnswers.isEmpty() ? QByteArray::fromHex("6F00") : transmitAnswers.takeFirst();
    return SCARD_S_SUCCESS;
  }
  LONG getStatusChange(SCARDCONTEXT, DWORD, std::vector<ReaderState>* states) override {
    // Returns at once without regard to the timeout. A reader without an entry in eventStates
    // reports its current state, which means no change.
    for (auto& state : *states)
      state.eventState = eventStates.value(state.reader, state.currentState);
    return SCARD_S_SUCCESS;
  }
  LONG cancel(SCARDCONTEXT) override { return SCARD_S_SUCCESS; }
};
