#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>

class QLocalSocket;
class QProcess;

// One end of the link between the application and the chip-card service: a connected Unix stream
// socket carrying KvServiceLinkCodec frames. The link has no name in the file system; only the
// two processes hold its ends. Incoming dictionaries reach the handler in order; a link error
// (socket error, end of stream, a bad frame, the service program exiting) reaches it once as
// {"ERROR": text}, after which the link is closed and sends nothing. Lives on the thread that
// created it (it needs that thread's event loop); not thread-safe. The handler must not destroy
// the link itself: it queues the message for later work.
class KvServiceLink {
 public:
  using Handler = std::function<void(const QVariantMap&)>;

  // The actions of a DDV card's message-key decryption: the application's request (the key under
  // "key") and the service's answer (the plain key under "key").
  static constexpr char kDecryptDDVKeyAction[] = "xpcCommDecryptDDVKey";
  static constexpr char kDecryptedDDVKeyAnswer[] = "xpcCommReturnDDVDecryptedKey";

  // Takes ownership of the connected socket `fd`.
  explicit KvServiceLink(int fd);
  ~KvServiceLink();
  KvServiceLink(const KvServiceLink&) = delete;
  KvServiceLink& operator=(const KvServiceLink&) = delete;

  // Starts `program` with one end of a new socket pair as "--ipc-fd N" (only that end is
  // inherited) and returns the link over the other end; null (and `error`) when the program is
  // missing or the pair cannot be made. The program's exit is a link error.
  static std::unique_ptr<KvServiceLink> startProgram(const QString& program,
                                                     QString* error = nullptr);
  // A connected socket pair, both ends close-on-exec; false when none could be made.
  static bool makeSocketPair(int fds[2]);

  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Queues the frame of `message`; false when the link is closed or the message cannot be sent.
  bool send(const QVariantMap& message);
  bool isOpen() const { return open_; }
  // Closes the link without reporting an error. A running service program is given a moment to
  // end by itself after it sees the end of the stream, then ended.
  void close();

 private:
  void readFrames();
  void fail(const QString& text);

  std::unique_ptr<QLocalSocket> socket_;
  std::unique_ptr<QProcess> process_;
  QByteArray buffer_;
  Handler handler_;
  bool open_ = false;
};
