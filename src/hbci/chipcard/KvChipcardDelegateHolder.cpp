/*
 * Keeps one process-wide delegate pointer, null until set, which cards without a delegate of their
 * own read.
 */
#include "KvChipcardDelegateHolder.h"

namespace {
KvHBCIChipcardProtocol* gChipcardDelegate = nullptr;
}

KvHBCIChipcardProtocol* KvChipcardDelegateHolder::chipcardDelegate() { return gChipcardDelegate; }

void KvChipcardDelegateHolder::setChipcardDelegate(KvHBCIChipcardProtocol* delegate) {
  gChipcardDelegate = delegate;
}
