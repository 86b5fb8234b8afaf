/*
 * A signal handler may make only async-signal-safe calls, so this one just writes a byte into a
 * socket pair. A notifier on the other end reads it in the event loop and emits the signal from
 * there.
 */
#include "KvAppTerminationSignals.h"

#include <QtCore/QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalFds[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalFds[0], &byte, 1);
}
}  // namespace

KvAppTerminationSignals::KvAppTerminationSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalFds) != 0) return;
  m_notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(signalFds[1], &byte, 1);
    emit terminateRequested();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

// The default actions come back before the descriptors close, so a late signal cannot write to a
// closed or reused descriptor.
KvAppTerminationSignals::~KvAppTerminationSignals() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  if (signalFds[0] >= 0) ::close(signalFds[0]);
  if (signalFds[1] >= 0) ::close(signalFds[1]);
  signalFds[0] = signalFds[1] = -1;
}
