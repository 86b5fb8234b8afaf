/*
 * Checks a combination of security method, medium and version, and derives the profile name and
 * the permitted key lengths from it. The constructor does the work: for RDH and RAH it asks
 * rsaRule and throws if version or medium do not fit, so an object of these methods exists only
 * for an accepted combination. The remaining methods convert names or read the stored result.
 */
#include "KvHBCISecurityProfile.h"

#include "KvHBCIException.h"

namespace {

struct RsaRule {
  quint64 minKey;
  quint64 maxKey;
  // Media allowed (bit 1 chip card, bit 2 key file); 0 with a reason: the version is refused.
  int media;
  const char* refusal;
};

// Compared as a whole before any bit is tested, so it admits media other than chip card and key
// file too.
constexpr int kAnyMedium = -1;
constexpr int kChip = 1 << 1;
constexpr int kFile = 1 << 2;

// Returns key limits and permitted media for one version; it never throws itself but passes a
// refusal text to the constructor.
RsaRule rsaRule(qint64 method, qint64 version) {
  if (method == KvHBCISecurityProfile::kMethodRAH) {
    if (version == 7 || version == 9) return {1536, 4096, kChip, nullptr};
    if (version == 10) return {1536, 4096, kFile, nullptr};
    return {1536, 4096, 0, "Invalid version for method."};
  }
  switch (version) {
    case 1:
      return {708, 768, kChip | kFile, nullptr};
    case 2:
      return {1024, 2048, kFile, nullptr};
    case 3:
    case 5:
      return {1024, 2048, kChip, nullptr};
    case 4:
      return {1024, 2048, 0, "Deprecated method version."};
    case 6:
    case 7:
    case 8:
    case 9:
      return {1536, 4096, kChip, nullptr};
    case 10:
      return {1536, 4096, kFile, nullptr};
    default:
      // Unknown RDH versions are accepted with any medium and carry 0 for both key limits, whereas
      // unknown RAH versions are refused.
      return {0, 0, kAnyMedium, nullptr};
  }
}

}  // namespace

KvHBCISecurityProfile::KvHBCISecurityProfile(qint64 method, qint64 medium, qint64 version)
    : method_(method),
      hbciMedium_(medium),
      methodString_(methodToString(method)),
      version_(version),
      profileString_(std::nullopt) {
  // RDH with version 10 gives "RDH-10". The cast makes the number unsigned, so -1 would appear as
  // 4294967295.
  const QString joined = QStringLiteral("%1-%2").arg(methodString_).arg(quint32(version));
  switch (method) {
    case kMethodPinTan:
      profileString_ = QStringLiteral("PINTAN");
      return;
    case kMethodDDV:
      profileString_ = joined;
      return;
    case kMethodRDH:
    case kMethodRAH: {
      const RsaRule rule = rsaRule(method, version);
      profileString_ = joined;
      minKeyLength_ = rule.minKey;
      maxKeyLength_ = rule.maxKey;
      // Comes before the medium check, because refused versions permit no medium and would
      // otherwise report a wrong combination instead of their own reason.
      if (rule.refusal)
        throw KvHBCIException(QStringLiteral("InvalidArgumentException"),
                              QString::fromLatin1(rule.refusal));
      // The medium is compared with the two known values before it is used as a shift count, so an
      // odd number never reaches the shift. RDH version 2 permits only kFile, 1 << 2, so a chip
      // card fails.
      const bool allowed =
          rule.media == kAnyMedium || ((medium == kMediumChipcard || medium == kMediumKeyFile) &&
                                       (rule.media & (1 << medium)) != 0);
      if (!allowed)
        throw KvHBCIException(QStringLiteral("InvalidArgumentException"),
                              QStringLiteral("Invalid version/medium combination."));
      return;
    }
    default:
      // Other methods are not refused; their profile string stays empty.
      return;
  }
}

QString KvHBCISecurityProfile::methodToString(qint64 method) {
  switch (method) {
    case kMethodPinTan:
      return QStringLiteral("PIN");
    case kMethodDDV:
      return QStringLiteral("DDV");
    case kMethodRDH:
      return QStringLiteral("RDH");
    case kMethodRAH:
      return QStringLiteral("RAH");
    default:
      return {};
  }
}

// Reverses methodToString and is case-sensitive. PIN/TAN is found as "PIN", not by its profile
// string "PINTAN"; unknown text gives 0.
qint64 KvHBCISecurityProfile::methodForString(const QString& text) {
  if (text == QLatin1String("RDH")) return kMethodRDH;
  if (text == QLatin1String("RAH")) return kMethodRAH;
  if (text == QLatin1String("DDV")) return kMethodDDV;
  if (text == QLatin1String("PIN")) return kMethodPinTan;
  return 0;
}

quint8 KvHBCISecurityProfile::hashMethod() const {
  if (method_ != kMethodRDH) return 64;
  // RDH versions 0 to 3 and 5 give 32; version 6, for example, gives 64.
  return (version_ >= 0 && version_ <= 3) || version_ == 5 ? 32 : 64;
}

QString KvHBCISecurityProfile::description() const {
  return QStringLiteral("KvHBCISecurityProfile[%1, medium: %2, TAN method: %3]")
      .arg(profileString_.value_or(QStringLiteral("(null)")))
      .arg(hbciMedium_)
      .arg(defaultTANmethod_.value_or(QStringLiteral("(null)")));
}
