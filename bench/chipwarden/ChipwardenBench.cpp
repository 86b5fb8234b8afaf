// A key-and-MAC request from the application's controller through chipwarden, pcscd and the
// virtual card, beside the same APDUs sent with SCardTransmit straight to the same card, in the
// same run. Started from the source root outside tests/support/with_virtual_pcscd.sh, it starts
// itself again inside it, so the virtual card's private pcscd is there.
#include <benchmark/benchmark.h>

#include "KvHBCICardDDV.h"
#include "KvHBCICardDDVProtocol.h"
#include "KvSmartCardController.h"
#include "KvSmartCardReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTimer>

#include <PCSC/winscard.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

// Compares the time of one key-and-MAC request made through the smart card controller with that of
// seven APDUs sent directly over PC/SC. Both benchmarks depend on serviceCard, which starts the
// controller on first use and keeps the card it finds; the direct one takes the reader's name from
// it. Controller answers arrive through the Qt event loop, so waiting means pumping events. The
// main function sets up the reader environment and the card process before any benchmark runs.
const QByteArray kHash = QByteArray::fromHex("00112233445566778899aabbccddeeff01234567");

// Success and failure both set done, so a refused request ends the wait at once and does not run
// into the time limit.
struct Answer : KvHBCICardDDVProtocol {
  bool done = false;
  void ddvCardDidCreateEncryptedKeyAndMAC(KvHBCICardDDV*, const QList<QByteArray>&,
                                          const QByteArray&) override {
    done = true;
  }
  void ddvCardRequestFailedWithError(KvHBCICardDDV*, const QString&) override { done = true; }
};

// Blocks in the event loop between events, so the CPU column shows what the request costs and
// not a polling loop; the timer only wakes it to look at the deadline.
bool pumpUntil(const std::function<bool()>& condition, int ms) {
  QDeadlineTimer deadline(ms);
  QTimer wake;
  wake.start(50);
  while (!condition() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Asked again after the loop, so a condition met by the last batch of events counts even if the
  // deadline has passed meanwhile.
  return condition();
}

std::shared_ptr<KvHBCICardDDV> serviceCard() {
  static std::shared_ptr<KvHBCICardDDV> card;
  // Only a found card is kept; after a failed search the next call tries again.
  if (card) return card;
  using namespace std::chrono_literals;
  KvSmartCardController::Options options;
  options.startDelay = 1ms;
  options.useCardReaderDetector = false;
  // Resolved from the executable's folder, not the working directory: a binary in
  // /b/bench/chipwarden finds /b/src/app/chipwarden.
  options.servicePath = QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../../src/app/chipwarden"));
  auto& controller = KvSmartCardController::createSharedSmartCardController(options);
  controller.cardReaderFound();
  if (pumpUntil([&] { return !controller.chipcards().isEmpty(); }, 30000))
    card = std::dynamic_pointer_cast<KvHBCICardDDV>(controller.chipcards().first());
  return card;
}

void KeyAndMacThroughChipwarden(benchmark::State& state) {
  const auto card = serviceCard();
  if (!card) return state.SkipWithError("no card through the service");
  Answer answer;
  card->setDdvDelegate(&answer);
  for (auto _ : state) {
    // Cleared before the request goes out, or the previous round's answer would end the wait
    // immediately.
    answer.done = false;
    card->createCryptedKeyAndMacFromHash(kHash);
    if (!pumpUntil([&] { return answer.done; }, 30000)) return state.SkipWithError("no answer");
  }
  card->setDdvDelegate(nullptr);
}

// The APDUs chipwarden sends for a version 1 card, straight through PC/SC.
void KeyAndMacWithSCardTransmit(benchmark::State& state) {
  if (!serviceCard()) return state.SkipWithError("no card");
  const QString reader = serviceCard()->cardReader()->name();
  SCARDCONTEXT context = 0;
  SCARDHANDLE handle = 0;
  DWORD protocol = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS ||
      SCardConnect(context, reader.toUtf8().constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T1,
                   &handle, &protocol) != SCARD_S_SUCCESS)
    return state.SkipWithError("no PC/SC connection");
  auto transmit = [&](const QByteArray& apdu) {
    unsigned char answer[264];
    // SCardTransmit reads the buffer size from length and overwrites it with the answer's size, so
    // it is set afresh per call.
    DWORD length = sizeof answer;
    return SCardTransmit(handle, SCARD_PCI_T1,
                         reinterpret_cast<const unsigned char*>(apdu.constData()),
                         DWORD(apdu.size()), nullptr, answer, &length) == SCARD_S_SUCCESS;
  };
  // The length bytes must match the hash slices. The second command announces 0C, the 12 bytes
  // left of 20 after mid(8); the third announces 11, which is 17: 6 header bytes, 8 of hash and 3
  // trailing, followed by a final 00 for the expected length.
  const QByteArray fixed[] = {QByteArray::fromHex("00A4020C020302"),
                              QByteArray::fromHex("00DC01040C") + kHash.mid(8),
                              QByteArray::fromHex("08B201DC11BA0CB40A8708") + kHash.left(8) +
                                  QByteArray::fromHex("96010000")};
  for (auto _ : state) {
    bool ok = true;
    for (const QByteArray& apdu : fixed) ok = ok && transmit(apdu);
    for (int half = 0; half < 2; ++half) {
      ok = ok && transmit(QByteArray::fromHex("0084000000"));
      // The eight bytes are fixed, so the preceding command's answer goes unused. The char '\0'
      // appends one zero byte; a "\0" literal would append nothing.
      ok = ok && transmit(QByteArray::fromHex("0088008308") + QByteArray(8, 'c') + '\0');
    }
    if (!ok) return state.SkipWithError("a command failed");
  }
  // Leaves the card without a reset, as other connections may share it.
  SCardDisconnect(handle, SCARD_LEAVE_CARD);
  SCardReleaseContext(context);
}

}  // namespace

BENCHMARK(KeyAndMacThroughChipwarden)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(KeyAndMacWithSCardTransmit)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
  const char* wrapper = "tests/support/with_virtual_pcscd.sh";
  // The variable must be non-empty inside the wrapper, or the program would start itself again
  // without end.
  if (qEnvironmentVariableIsEmpty("KV_VIRTUAL_PCSCD_INSIDE") && QFile::exists(wrapper)) {
    std::vector<char*> args{const_cast<char*>("/bin/sh"), const_cast<char*>(wrapper)};
    // The whole argv is passed on, program name included, so the wrapper receives the command to
    // run with its flags.
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    // Returns only on failure; on success the lines below never run.
    execv("/bin/sh", args.data());
    std::perror("kv_chipwarden_bench: cannot start the virtual card reader");
    return 1;
  }
  QCoreApplication app(argc, argv);
  QProcess card;
  card.start("/usr/bin/python3", {QStringLiteral("tests/chipwarden/vcard/vcard.py"),
                                  QStringLiteral("--kind"), QStringLiteral("ddv1")});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The controller is shut down while the card process still runs.
  KvSmartCardController::tearDown();
  card.terminate();
  card.waitForFinished(5000);
  return 0;
}
