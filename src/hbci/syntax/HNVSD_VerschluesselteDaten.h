#pragma once

#include "KvHBCISegment.h"

#include <memory>
#include <optional>
#include <vector>

class HNSHA_Signaturabschluss;
class HNSHK_Signaturkopf;

// Encrypted data HNVSD (number 999, version 1): holds the signed part of the message (signature
// heads, order and dialog segments, signature trailers), numbers them, and writes them (or the
// encrypted payload once set) as one binary element.
class HNVSD_VerschluesselteDaten : public KvHBCISegment {
 public:
  HNVSD_VerschluesselteDaten();
  ~HNVSD_VerschluesselteDaten() override;

  // Appends a data segment numbered after the last one inside; the trailers move up by one.
  // A null segment is ignored.
  void addSegment(const std::shared_ptr<KvHBCISegment>& segment);
  // Inserts the head first (number 2, everything inside moves up) and appends the trailer
  // after the last segment; nothing unless both are given.
  void addSignatureHeadTail(const std::shared_ptr<HNSHK_Signaturkopf>& head,
                            const std::shared_ptr<HNSHA_Signaturabschluss>& tail);

  // Heads, data segments and trailers, in this order.
  std::vector<std::shared_ptr<KvHBCISegment>> getSegments() const;
  const std::vector<std::shared_ptr<HNSHA_Signaturabschluss>>& signatureTails() const {
    return sig_tails_;
  }
  // The bytes the signature covers: heads, then data segments.
  QByteArray sigHeadAndSegmentsData() const;
  // The bytes of heads, data segments and trailers.
  QByteArray plainSegmentData() const;
  const std::optional<QByteArray>& encryptedData() const { return encryptedData_; }
  void setEncryptedData(const std::optional<QByteArray>& data) { encryptedData_ = data; }
  // The number the message trailer gets (one after the last segment inside).
  qint64 segment_count() const { return segment_count_; }

  void appendLog(QByteArray& out) const override;
  bool hasUnencodableText() const override;
  // Writes the plain segments straight into `out` (no copy per segment nor of the payload).
  void appendData(QByteArray& out) const override;

 protected:
  // Written from its declaration: the payload as its one binary element.
  const KvHBCISegmentDeclaration* declaration() const override;
  KvHBCIElement value(const char* key) const override;

 private:
  // Writes heads and data segments, then the trailers when `withTails`, straight into `out`.
  void appendSegments(QByteArray& out, bool withTails) const;

  std::optional<QByteArray> encryptedData_;
  std::vector<std::shared_ptr<KvHBCISegment>> data_segments_;
  std::vector<std::shared_ptr<HNSHK_Signaturkopf>> sig_heads_;
  std::vector<std::shared_ptr<HNSHA_Signaturabschluss>> sig_tails_;
  qint64 segment_count_ = 2;
};
