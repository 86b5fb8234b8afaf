#pragma once

#include "KvCardReaderDetectorDelegateProtocol.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class KvHBCICard;
class KvHBCICardDDV;
class KvServiceLink;
class KvSmartCard;
class KvSmartCardReader;
class QObject;
class QTimer;

// The application's one access point to card readers and chip cards. It talks to them only
// through the chip-card service program, which it starts when a USB card reader is attached and
// restarts after a broken link (after the first and second break in a row). It keeps the readers
// and cards the service reports, sends the DDV card operations and routes each answer to the
// card's DDV delegate: every operation ends with exactly one answer, the failure answer
// (`ddvCardRequestFailedWithError`) when it cannot be sent, the link breaks or the card goes away
// while it is pending, the service reports a failure or the answer is malformed. Messages from
// the service are outside input and type-checked. Posts kStatusChangedNotification (queued) when
// readers or cards change. Main thread only.
class KvSmartCardController : public KvCardReaderDetectorDelegateProtocol {
 public:
  static inline const QString kStatusChangedNotification =
      QStringLiteral("KvSmartCardStatusChangedNotification");

  struct Options {
    // Delay of the service start after a card reader was found.
    std::chrono::milliseconds startDelay{100};
    // Delay of the restart after a link error.
    std::chrono::milliseconds restartDelay{3000};
    // The service program; empty: "chipwarden" beside the application's executable.
    QString servicePath;
    // Whether to ask the shared USB card-reader detector; tests report readers themselves.
    bool useCardReaderDetector = true;
    // Makes the link instead of starting `servicePath` (tests); null and `error` on failure.
    std::function<std::unique_ptr<KvServiceLink>(QString* error)> connectService;
  };

  // Why a search found nothing.
  enum class SearchFailure { None, NoMatchingCard, NoReaders };

  // The shared controller, created with default options on first use.
  static KvSmartCardController& sharedSmartCardController();
  // Creates the shared controller with `options`; a second instance while one exists is a
  // programming error (fatal).
  static KvSmartCardController& createSharedSmartCardController(const Options& options);
  static bool hasSharedSmartCardController();
  // Cancels a pending start, closes the link and releases the shared controller; the next
  // `sharedSmartCardController` makes a fresh one.
  static void tearDown();

  ~KvSmartCardController() override;
  KvSmartCardController(const KvSmartCardController&) = delete;
  KvSmartCardController& operator=(const KvSmartCardController&) = delete;

  // The readers last reported, in name order.
  QList<std::shared_ptr<KvSmartCardReader>> cardReaders() const;
  std::shared_ptr<KvSmartCardReader> getReaderWithName(const QString& name) const;
  // The connected cards, in card-ID order.
  QList<std::shared_ptr<KvSmartCard>> chipcards() const;
  std::shared_ptr<KvSmartCard> cardWithID(const QString& cardID) const;

  // The first DDV card (exactly that class) one of whose bank records has "BLZ" equal to
  // `bankCode`; null when none, with `failure` saying why (no readers, or no matching card).
  std::shared_ptr<KvHBCICard> findFirstMatchingHBCICardForBankCode(
      const QString& bankCode, SearchFailure* failure = nullptr) const;

  // The DDV operations: each returns at once; the answer reaches the card's DDV delegate later.
  void startPinVerificationForDDVCard(KvHBCICardDDV* card);
  void getSequenceCounterForDDVCard(KvHBCICardDDV* card);
  void createCryptedKeyAndMACForHashForDDVCard(const QByteArray& hash, KvHBCICardDDV* card);
  void decryptKeyForDDVCard(const QByteArray& key, KvHBCICardDDV* card);
  void writeBankRecordsToDDVCard(const QList<QVariantMap>& records, KvHBCICardDDV* card);

  // From the USB card-reader detector.
  void cardReaderFound() override;
  void noCardReadersFound() override {}

  bool isConnected() const { return link_ != nullptr; }
  quint64 xpcStartFails() const { return xpcStartFails_; }
  // Whether a service start is scheduled.
  bool isStartPending() const;

 private:
  explicit KvSmartCardController(const Options& options);

  void usbDevicesCardReaderFound();
  void delayedStartServiceWithDelay(std::chrono::milliseconds delay);
  void startService();
  void closeServiceConnection();
  void handleEventMessage(const QVariantMap& message, quint64 generation);
  void handleLinkError();
  void handleReaderList(const QVariant& value);
  void createCardObjectFromXpcDict(const QVariant& value);
  void cardDisconnectedFromReader(const QString& readerName);
  void handleAnswer(const QString& key, const QVariantMap& message);
  void postStatusChangeNotification();

  // Sends a request for `card`, or queues its failure; records it as pending.
  void sendRequest(KvHBCICardDDV* card, const QString& requestKey, const QVariantMap& message);
  // Takes the pending request `requestKey` of the card; false when there was none.
  bool takePending(const QString& cardID, const QString& requestKey);
  // `pinAnnounced`: the chip-card delegate heard that the PIN is requested and must hear the end.
  void failRequest(const std::shared_ptr<KvHBCICardDDV>& card, const QString& requestKey,
                   const QString& error, bool pinAnnounced = true);
  void failPendingRequests(const QString& cardID, const QString& error);
  void failAllPendingRequests(const QString& error);

  Options options_;
  std::unique_ptr<QObject> context_;
  std::unique_ptr<QTimer> startTimer_;
  QMap<QString, std::shared_ptr<KvSmartCardReader>> cardReaderDict_;
  QMap<QString, std::shared_ptr<KvSmartCard>> chipcards_;
  // Request keys sent for each card ID and not answered yet, oldest first.
  QHash<QString, QStringList> pending_;
  std::unique_ptr<KvServiceLink> link_;
  // Messages of an earlier link that were still queued are ignored.
  quint64 linkGeneration_ = 0;
  quint64 xpcStartFails_ = 0;
};
