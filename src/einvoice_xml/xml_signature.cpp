/*
 * Reads XML Signature elements out of a document tree and verifies them with OpenSSL, for RSA
 * PKCS#1 v1.5 signatures and references within the same document. read_signature first turns the
 * element into plain data; verify_signature then picks the algorithms, takes the key from KeyInfo,
 * digests the references and lastly checks the signature value over the canonical SignedInfo.
 * Canonical bytes stream into a digest and count against the caller's budget. Keys and prepared
 * verifiers are cached per thread. A positive result speaks only for the key in KeyInfo: no issuer
 * signature or validity period is examined.
 */
#include "einvoice_xml/xml_signature.h"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "core/utf8.h"
#include "einvoice_xml/canonical_xml.h"

namespace sokara::einvoice_xml {
namespace {

constexpr std::string_view kExcC14nNamespace = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr std::string_view kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
// Upper bound on the modulus length, since the cost of a verification grows with it and the key
// comes from the document.
constexpr int kMaxRsaBits = 16384;

// The canonicalisation a transform or CanonicalizationMethod names (with the transform's PrefixList for the
// exclusive kind); false when it names none we support.
bool canonicalization_of(const SignatureTransform& transform, CanonicalMethod& out) {
  struct Known {
    std::string_view uri;
    CanonicalMode mode;
    bool with_comments;
  };
  static constexpr Known kKnown[] = {
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315", CanonicalMode::C14n10, false},
      {"http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments", CanonicalMode::C14n10, true},
      {"http://www.w3.org/2006/12/xml-c14n11", CanonicalMode::C14n11, false},
      {"http://www.w3.org/2006/12/xml-c14n11#WithComments", CanonicalMode::C14n11, true},
      {"http://www.w3.org/2001/10/xml-exc-c14n#", CanonicalMode::Exclusive10, false},
      {"http://www.w3.org/2001/10/xml-exc-c14n#WithComments", CanonicalMode::Exclusive10, true},
  };
  // The whole identifier must match, letter for letter. On a miss `out` is left as it was, which
  // lets check_reference try a transform without losing its default method.
  for (const Known& k : kKnown) {
    if (k.uri == transform.algorithm) {
      out.mode = k.mode;
      out.with_comments = k.with_comments;
      // Cleared first because `out` may be reused; a PrefixList given with an inclusive method is
      // dropped, as it has a meaning only for the exclusive kind.
      out.inclusive_prefixes.clear();
      if (k.mode == CanonicalMode::Exclusive10) out.inclusive_prefixes = transform.inclusive_prefixes;
      return true;
    }
  }
  return false;
}

// The digests, fetched once: OpenSSL 3 otherwise fetches the implementation again on every use.
const EVP_MD* sha(int bits) {
  // Function-local statics are initialised once even when threads race. The digests are held until
  // the process ends, so their addresses are stable, and RecentVerifiers relies on that when it
  // compares digests by pointer.
  static EVP_MD* const kSha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  static EVP_MD* const kSha224 = EVP_MD_fetch(nullptr, "SHA224", nullptr);
  static EVP_MD* const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  static EVP_MD* const kSha384 = EVP_MD_fetch(nullptr, "SHA384", nullptr);
  static EVP_MD* const kSha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  // The argument is the digest's length in bits, except that 1 stands for SHA-1. Any other value
  // falls to SHA-512, so callers must pass one of the lengths listed.
  switch (bits) {
    case 1:
      return kSha1;
    case 224:
      return kSha224;
    case 256:
      return kSha256;
    case 384:
      return kSha384;
    default:
      return kSha512;
  }
}

// Null means an unknown algorithm, which check_reference turns into an error naming it. SHA-224
// and SHA-384 have their identifiers in the xmldsig-more namespace while SHA-256 and SHA-512 have
// theirs in xmlenc, so the identifier cannot be composed from the length.
const EVP_MD* digest_of(std::string_view algorithm) {
  if (algorithm == "http://www.w3.org/2000/09/xmldsig#sha1") return sha(1);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#sha224") return sha(224);
  if (algorithm == "http://www.w3.org/2001/04/xmlenc#sha256") return sha(256);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#sha384") return sha(384);
  if (algorithm == "http://www.w3.org/2001/04/xmlenc#sha512") return sha(512);
  return nullptr;
}

// The digest of an RSA PKCS#1 v1.5 signature method, or the reason the method cannot be verified here.
Result<const EVP_MD*> rsa_method_digest(std::string_view algorithm) {
  if (algorithm == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return sha(1);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha224") return sha(224);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return sha(256);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384") return sha(384);
  if (algorithm == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512") return sha(512);
  // Past this point the method is refused in any case, and the fragment only chooses the wording.
  // Without a '#', rfind gives npos and npos + 1 wraps to 0, so the whole identifier is taken.
  const std::string_view fragment = algorithm.substr(algorithm.rfind('#') + 1);
  if (fragment.starts_with("hmac-")) {
    return Err::invalid_input(fmt::format("phương thức ký {} cần khóa bí mật, không lấy được từ KeyInfo", algorithm));
  }
  if (fragment.starts_with("dsa-") || fragment.starts_with("ecdsa-")) {
    return Err::invalid_input(fmt::format("phương thức ký {} không được hỗ trợ", algorithm));
  }
  // Searched for anywhere in the fragment, because names such as sha256-rsa-MGF1 carry the mark at
  // the end.
  if (fragment.find("rsa-pss") != std::string_view::npos || fragment.find("MGF1") != std::string_view::npos) {
    return Err::invalid_input(fmt::format("phương thức ký RSA-PSS {} không được hỗ trợ", algorithm));
  }
  return Err::invalid_input(fmt::format("phương thức ký {} không được hỗ trợ", algorithm));
}

// ---- reading -------------------------------------------------------------------------------------------------

xmlNode* first_element(xmlNode* node) {
  // Starts with `node` itself, so the same loop serves for a first child and, through
  // next_element, for a next sibling. Text and comments between elements are passed over, and a
  // null start gives null.
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) return node;
  }
  return nullptr;
}
xmlNode* next_element(xmlNode* node) { return first_element(node->next); }

// Looks at direct children only and returns the first match, so a later element of the same name
// has no effect.
xmlNode* dsig_child(xmlNode* parent, std::string_view name) {
  for (xmlNode* n = first_element(parent->children); n; n = next_element(n)) {
    if (is_element(n, kXmlDsigNamespace, name)) return n;
  }
  return nullptr;
}

// Base64 as XML Signature writes it: white space may break the text anywhere.
Result<std::string> decode_base64_text(const xmlNode* node, std::string_view what) {
  std::string text = node_text(node);
  // The decoder is handed one unbroken run of characters: "AQ\n AB" becomes "AQAB" before
  // decoding.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  auto bytes = base64_decode(text);
  if (!bytes) return Err::invalid_input(fmt::format("{} không phải base64 hợp lệ", what));
  return std::move(bytes).value();
}

// Serves both Transform and CanonicalizationMethod, with `what` naming the element in errors. The
// algorithm is only recorded here; whether it is supported is decided when the signature is
// verified.
Result<SignatureTransform> read_transform(xmlNode* element, std::string_view what) {
  SignatureTransform t;
  if (!attribute_value(element, "Algorithm", t.algorithm))
    return Err::invalid_input(fmt::format("{} thiếu Algorithm", what));
  for (xmlNode* n = first_element(element->children); n; n = next_element(n)) {
    if (!is_element(n, kExcC14nNamespace, "InclusiveNamespaces")) continue;
    std::string list;
    // Without the attribute `list` stays empty and the loop below adds nothing.
    attribute_value(n, "PrefixList", list);
    std::size_t pos = 0;
    while (pos < list.size()) {
      const std::size_t start = list.find_first_not_of(" \t\r\n", pos);
      if (start == std::string::npos) break;
      // The last prefix has no white space after it, so find_first_of gives npos and the size
      // takes its place. For "ds  xsi" the first round takes 0 to 2, the second starts at 4 and
      // ends at 7.
      const std::size_t end = std::min(list.find_first_of(" \t\r\n", start), list.size());
      // Tested before adding, so the list may reach the limit exactly. The count runs on across
      // several InclusiveNamespaces elements of one transform.
      if (t.inclusive_prefixes.size() == kMaxInclusivePrefixes) {
        return Err::invalid_input(fmt::format("PrefixList của {} có hơn {} tiền tố", what, kMaxInclusivePrefixes));
      }
      t.inclusive_prefixes.push_back(list.substr(start, end - start));
      pos = end;
    }
  }
  return t;
}

// Walks the children in the fixed order optional Transforms, DigestMethod, DigestValue. A missing,
// misplaced or repeated element shows up as the wrong element at the next step and is refused.
// `child` may become null on the way, which is_element answers with false.
Result<SignatureReference> read_reference(xmlNode* element) {
  SignatureReference ref;
  // A missing URI and an empty one differ: parse_uri refuses the first and reads the second as the
  // whole document, hence the separate flag.
  ref.has_uri = attribute_value(element, "URI", ref.uri);
  xmlNode* child = first_element(element->children);
  if (is_element(child, kXmlDsigNamespace, "Transforms")) {
    for (xmlNode* t = first_element(child->children); t; t = next_element(t)) {
      if (!is_element(t, kXmlDsigNamespace, "Transform")) return Err::invalid_input("Transforms chứa phần tử lạ");
      auto transform = read_transform(t, "Transform");
      if (!transform) return transform.err();
      // Kept in document order, because check_reference applies the transforms in that order.
      ref.transforms.push_back(std::move(transform).value());
    }
    child = next_element(child);
  }
  if (!is_element(child, kXmlDsigNamespace, "DigestMethod")) return Err::invalid_input("Reference thiếu DigestMethod");
  if (!attribute_value(child, "Algorithm", ref.digest_algorithm))
    return Err::invalid_input("DigestMethod thiếu Algorithm");
  child = next_element(child);
  if (!is_element(child, kXmlDsigNamespace, "DigestValue")) return Err::invalid_input("Reference thiếu DigestValue");
  auto digest = decode_base64_text(child, "DigestValue");
  if (!digest) return digest.err();
  ref.stored_digest = std::move(digest).value();
  return ref;
}

// Gathers certificates from the X509Data elements and an RSA key from KeyValue, and passes over
// other kinds of child. Nothing is parsed as a certificate yet: what is stored is the decoded DER.
Status read_key_info(xmlNode* key_info, ReadSignature& out) {
  for (xmlNode* n = first_element(key_info->children); n; n = next_element(n)) {
    if (is_element(n, kXmlDsigNamespace, "X509Data")) {
      for (xmlNode* c = first_element(n->children); c; c = next_element(c)) {
        if (!is_element(c, kXmlDsigNamespace, "X509Certificate")) continue;
        // The count covers all X509Data elements together, so splitting certificates among several
        // does not raise the limit.
        if (out.certificates.size() == kMaxCertificates) {
          return Err::invalid_input(fmt::format("KeyInfo có hơn {} chứng thư", kMaxCertificates));
        }
        auto der = decode_base64_text(c, "X509Certificate");
        if (!der) return der.err();
        out.certificates.push_back(std::move(der).value());
      }
    } else if (is_element(n, kXmlDsigNamespace, "KeyValue")) {
      xmlNode* rsa = dsig_child(n, "RSAKeyValue");
      // A KeyValue of another key type is passed over rather than refused, since a certificate may
      // still supply the key.
      if (!rsa) continue;
      xmlNode* modulus = dsig_child(rsa, "Modulus");
      xmlNode* exponent = dsig_child(rsa, "Exponent");
      if (!modulus || !exponent) return Err::invalid_input("RSAKeyValue thiếu Modulus hoặc Exponent");
      auto m = decode_base64_text(modulus, "Modulus");
      if (!m) return m.err();
      auto e = decode_base64_text(exponent, "Exponent");
      if (!e) return e.err();
      // Raw big-endian bytes. With several RSAKeyValue elements the last one read stays.
      out.rsa_modulus = std::move(m).value();
      out.rsa_exponent = std::move(e).value();
    }
  }
  return Status::Ok();
}

// ---- canonicalisation ----------------------------------------------------------------------------------------

// Canonical bytes go straight into a digest (or the signature check) as they are written, charged to the budget.
class DigestSink : public CanonicalSink {
 public:
  // The budget is held by reference, so what one sink spends is gone for the next. Neither the
  // context nor the budget is owned, and both must outlive the sink.
  DigestSink(EVP_MD_CTX* ctx, CanonicalBudget& budget) : ctx_(ctx), budget_(budget) {}
  Status write(std::string_view bytes) override {
    // A write that fits exactly is accepted. One that does not is refused whole, before any of it
    // is digested, and the remaining allowance is set to zero. The exhausted flag lets callers
    // tell this from a document that cannot be canonicalised.
    if (bytes.size() > budget_.remaining) {
      budget_.remaining = 0;
      budget_.exhausted = true;
      return Err::invalid_input(fmt::format("dữ liệu chuẩn hóa vượt giới hạn {} byte cho một tệp", budget_.limit));
    }
    budget_.remaining -= bytes.size();
    return EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1 ? Status::Ok()
                                                                   : Status(Err::failed("không tính được giá trị băm"));
  }

 private:
  EVP_MD_CTX* ctx_;
  CanonicalBudget& budget_;
};

using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// ---- keys ----------------------------------------------------------------------------------------------------

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

// A DER element: its tag and its content.
struct Der {
  unsigned char tag = 0;
  std::string_view content;
};

// Reads the element at the front of `in` and removes it from `in`; false when it is not well-formed DER.
bool read_der(std::string_view& in, Der& out) {
  if (in.size() < 2) return false;
  out.tag = static_cast<unsigned char>(in[0]);
  std::size_t length = static_cast<unsigned char>(in[1]);
  std::size_t header = 2;
  // With the high bit set, the low seven bits count the length bytes that follow. For 30 82 01 0A
  // that is two bytes: the length is 0x010A = 266 and the header takes 4 bytes. A count of zero,
  // the indefinite form, is not allowed in DER.
  if (length & 0x80) {
    const std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return false;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(in[2 + i]);
    header += bytes;
  }
  // Compared by subtraction, which cannot wrap because the header is already known to fit; adding
  // header and length could overflow where size_t is narrow.
  if (in.size() - header < length) return false;
  out.content = in.substr(header, length);
  in.remove_prefix(header + length);
  return true;
}

// The RSA modulus and exponent of a certificate's subject public key, read straight from its DER. OpenSSL's
// certificate parser runs its whole decoder machinery for the key and costs more than the rest of the
// verification together; the certificate is never trusted here, only its key is used.
// The fields of a certificate's to-be-signed part from the serial number on (an explicit version passed over), as
// they stand in its DER: serial number, signature algorithm, issuer, validity, subject, subject public key, ...
bool certificate_fields(std::string_view der, std::string_view& fields) {
  Der cert, tbs, first;
  // Bytes left over after the outer sequence make the certificate unreadable here, just as
  // parse_certificates refuses trailing bytes.
  if (!read_der(der, cert) || cert.tag != 0x30 || !der.empty()) return false;
  std::string_view rest = cert.content;
  if (!read_der(rest, tbs) || tbs.tag != 0x30) return false;
  fields = tbs.content;
  // Reads one element ahead on a copy. If it is the tagged version, the result starts after it; if
  // not, it is already the serial number and `fields` stays at the start. Both shapes thus look
  // alike to callers that count fields.
  std::string_view after_first = fields;
  if (!read_der(after_first, first)) return false;
  if (first.tag == 0xA0) fields = after_first;
  return true;
}

// Passes over `count` DER elements at the front of `fields`.
bool skip_der(std::string_view& fields, int count) {
  Der field;
  for (int i = 0; i < count; ++i) {
    if (!read_der(fields, field)) return false;
  }
  return true;
}

// False covers malformed DER as well as a key of another algorithm; key_from_certificates then
// leaves the certificate to OpenSSL. The outputs are written only after every check has passed.
bool rsa_key_of_certificate(std::string_view der, std::string& modulus, std::string& exponent) {
  static constexpr std::string_view kRsaEncryption = "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01";
  std::string_view fields;
  // serial number, signature algorithm, issuer, validity, subject
  if (!certificate_fields(der, fields) || !skip_der(fields, 5)) return false;
  Der spki, algorithm, oid, bits, key, n, e;
  if (!read_der(fields, spki) || spki.tag != 0x30) return false;
  std::string_view spki_rest = spki.content;
  if (!read_der(spki_rest, algorithm) || algorithm.tag != 0x30) return false;
  std::string_view algorithm_rest = algorithm.content;
  if (!read_der(algorithm_rest, oid) || oid.tag != 0x06 || oid.content != kRsaEncryption) return false;
  // The first content byte of a BIT STRING counts the unused bits at its end. An encoded key fills
  // whole bytes, so it must be 0, and it is dropped before the key is read.
  if (!read_der(spki_rest, bits) || bits.tag != 0x03 || bits.content.empty() || bits.content[0] != 0) return false;
  std::string_view key_der = bits.content.substr(1);
  if (!read_der(key_der, key) || key.tag != 0x30 || !key_der.empty()) return false;
  std::string_view numbers = key.content;
  // The key must be two INTEGERs and nothing more, the modulus first.
  if (!read_der(numbers, n) || n.tag != 0x02 || !read_der(numbers, e) || e.tag != 0x02 || !numbers.empty()) {
    return false;
  }
  // A DER INTEGER whose top bit is set carries a leading zero byte, which is kept here. BN_bin2bn
  // gives the same number either way, but RecentKeys compares bytes, so the same modulus without
  // that zero takes an entry of its own.
  modulus = n.content;
  exponent = e.content;
  return true;
}

// The subject Name of a certificate, its DER element whole, read straight from the certificate's DER.
bool subject_of_certificate(std::string_view der, std::string_view& subject) {
  std::string_view fields;
  // serial number, signature algorithm, issuer, validity
  if (!certificate_fields(der, fields) || !skip_der(fields, 4)) return false;
  Der field;
  const std::string_view before = fields;
  if (!read_der(fields, field) || field.tag != 0x30) return false;
  // Taken as the difference between the two views, so that tag and length are included: with 500
  // bytes before and 420 after, the subject is the first 80. name_values needs that header.
  subject = before.substr(0, before.size() - fields.size());
  return true;
}

// The attribute values of a DER Name (a sequence of sets of type-and-value pairs) as UTF-8, joined by ","; values of
// a kind that is no character string are left out. False when the Name is not well-formed DER.
bool name_values(std::string_view name_der, std::string& out) {
  // Text is appended to `out`, and a fault further on leaves the earlier values in it, so callers
  // must discard `out` on false.
  Der name;
  if (!read_der(name_der, name) || name.tag != 0x30) return false;
  std::string_view sets = name.content;
  while (!sets.empty()) {
    Der set;
    if (!read_der(sets, set) || set.tag != 0x31) return false;
    std::string_view pairs = set.content;
    while (!pairs.empty()) {
      Der pair, type, value;
      if (!read_der(pairs, pair) || pair.tag != 0x30) return false;
      std::string_view inner = pair.content;
      if (!read_der(inner, type) || type.tag != 0x06 || !read_der(inner, value)) return false;
      std::string text;
      switch (value.tag) {
        case 0x0C:  // UTF8String
        case 0x13:  // PrintableString
        case 0x14:  // TeletexString, read as its bytes
        case 0x16:  // IA5String
          text = value.content;
          break;
        case 0x1E:  // BMPString: UTF-16 big-endian code units, surrogates left as they are not
          // Two bytes make one unit, high byte first: 1E A4 gives 0x1EA4, which append_utf8 then
          // adds to the text. An odd last byte is ignored.
          for (std::size_t i = 0; i + 1 < value.content.size(); i += 2) {
            const char32_t unit =
                static_cast<unsigned char>(value.content[i]) << 8 | static_cast<unsigned char>(value.content[i + 1]);
            if (unit < 0xD800 || unit > 0xDFFF) append_utf8(text, unit);
          }
          break;
        default:
          // Continues the loop over pairs, not the switch, so a skipped value adds no comma
          // either.
          continue;
      }
      if (!out.empty()) out += ',';
      out += text;
    }
  }
  return true;
}

Result<std::vector<X509Ptr>> parse_certificates(const std::vector<std::string>& ders) {
  std::vector<X509Ptr> certs;
  for (const std::string& der : ders) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    // d2i_X509 moves `p` past what it read. Anything short of the end means trailing bytes, and
    // the certificate is refused as if it had not parsed.
    if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
      X509_free(cert);
      return Err::invalid_input("không đọc được chứng thư trong X509Certificate");
    }
    // The order of the input is kept, which decides the outcome in leaf_of when several
    // certificates qualify.
    certs.emplace_back(cert, X509_free);
  }
  return certs;
}

// With a chain in KeyInfo the signing key is the leaf's: the certificate that issued none of the others.
X509* leaf_of(const std::vector<X509Ptr>& certs) {
  // Needs at least one certificate. The match is by name, subject against issuer, not by
  // signature. For a root, an intermediate and a leaf in any order, the first two are each named
  // as issuer by another certificate, so the leaf is returned.
  for (const X509Ptr& candidate : certs) {
    bool issues_another = false;
    for (const X509Ptr& other : certs) {
      // A certificate is not compared with itself, or a self-signed one alone would count as its
      // own issuer.
      if (other != candidate &&
          X509_NAME_cmp(X509_get_subject_name(candidate.get()), X509_get_issuer_name(other.get())) == 0) {
        issues_another = true;
      }
    }
    if (!issues_another) return candidate.get();
  }
  // Reached when every certificate names another's issuer, as with two copies of one self-signed
  // certificate; the first then stands in.
  return certs.front().get();
}

Result<PkeyPtr> key_from_rsa_value(const std::string& modulus, const std::string& exponent);

Result<PkeyPtr> key_from_certificates(const std::vector<std::string>& ders) {
  // The short way for a lone certificate, where there is no leaf to pick. If it yields no RSA key,
  // OpenSSL parses the certificate in full below, and signing_key makes the test on the key type.
  if (ders.size() == 1) {
    std::string modulus, exponent;
    if (rsa_key_of_certificate(ders.front(), modulus, exponent)) return key_from_rsa_value(modulus, exponent);
  }
  auto certs = parse_certificates(ders);
  if (!certs) return certs.err();
  // X509_get_pubkey returns a reference of its own, so the key outlives the certificates freed at
  // the end of this method.
  EVP_PKEY* key = X509_get_pubkey(leaf_of(*certs));
  if (!key) return Err::invalid_input("không lấy được khóa công khai từ chứng thư");
  return PkeyPtr(key, EVP_PKEY_free);
}

// The RSA keys this thread built last, by their modulus and exponent bytes: a seller signs all its invoices, and the
// tax authority all of them, with one key, and building the key (with the Montgomery form of its modulus that its
// first use computes) costs as much as verifying a signature with it.
class RecentKeys {
 public:
  // One cache per thread needs no lock, and an entry is never seen by another thread.
  static RecentKeys& for_this_thread() {
    thread_local RecentKeys keys;
    return keys;
  }

  // A new reference to the key built from these bytes, or null.
  EVP_PKEY* find(std::string_view modulus, std::string_view exponent) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      // Both numbers are compared in full, so a hit is the very key these bytes would build.
      if (keys_[i].modulus != modulus || keys_[i].exponent != exponent) continue;
      const auto at = keys_.begin() + static_cast<std::ptrdiff_t>(i);
      // With entries A, B, C and a hit on C, the order becomes C, A, B. The iterators and index no
      // longer point at the entry found, so the key is taken from the front.
      std::rotate(keys_.begin(), at, at + 1);  // the most recently used first
      EVP_PKEY* key = keys_.front().key.get();
      // The caller owns the reference it gets and must free it. Should the count fail to rise,
      // null makes key_from_rsa_value build a fresh key.
      return EVP_PKEY_up_ref(key) == 1 ? key : nullptr;
    }
    return nullptr;
  }

  // Takes a reference beside the caller's. Meant to follow a failed find, because it does not look
  // for an entry with the same bytes and would store a second one.
  void keep(std::string_view modulus, std::string_view exponent, EVP_PKEY* key) {
    if (EVP_PKEY_up_ref(key) != 1) return;
    // The last entry is the one unused for longest. Dropping it gives up only the cache's
    // reference; a caller or a verifier holding its own keeps the key alive.
    if (keys_.size() == kKept) keys_.pop_back();
    keys_.insert(keys_.begin(), Entry{std::string(modulus), std::string(exponent), PkeyPtr(key, EVP_PKEY_free)});
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Entry {
    std::string modulus;
    std::string exponent;
    PkeyPtr key;
  };
  std::vector<Entry> keys_;  // the most recently used first
};

// The RSA PKCS#1 v1.5 verifiers this thread set up last, by key and digest: setting one up looks its
// implementation up again each time, and a verifier checks any number of signatures once set up.
class RecentVerifiers {
 public:
  static RecentVerifiers& for_this_thread() {
    thread_local RecentVerifiers verifiers;
    return verifiers;
  }

  // The verifier of signatures by `key` over a `md` digest (it holds a reference to the key), or null when OpenSSL
  // cannot set one up.
  EVP_PKEY_CTX* of(EVP_PKEY* key, const EVP_MD* md) {
    // Works by address, which pays off because RecentKeys hands out the same key object for the
    // same bytes. An address cannot be taken over by a new key while its entry stands, since the
    // context still holds the old one.
    for (std::size_t i = 0; i < verifiers_.size(); ++i) {
      if (verifiers_[i].key != key || verifiers_[i].md != md) continue;
      const auto at = verifiers_.begin() + static_cast<std::ptrdiff_t>(i);
      std::rotate(verifiers_.begin(), at, at + 1);  // the most recently used first
      // The cache keeps ownership: the caller must not free the context, and should use it before
      // asking for another, which may push this one out.
      return verifiers_.front().ctx.get();
    }
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // Padding and digest are fixed here, once. They are part of what the entry stands for, so a
    // caller must not change them on the context it receives.
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1) {
      return nullptr;
    }
    if (verifiers_.size() == kKept) verifiers_.pop_back();
    verifiers_.insert(verifiers_.begin(), Entry{key, md, std::move(ctx)});
    return verifiers_.front().ctx.get();
  }

 private:
  using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
  static constexpr std::size_t kKept = 8;
  struct Entry {
    const EVP_PKEY* key;  // kept alive by the verifier's own reference
    const EVP_MD* md;
    PkeyCtxPtr ctx;
  };
  std::vector<Entry> verifiers_;  // the most recently used first
};

Result<PkeyPtr> build_rsa_key(const std::string& modulus, const std::string& exponent);

// Used for RSAKeyValue and for a key read out of a lone certificate, so both share the cached
// keys. A failed build is not cached and is tried again next time.
Result<PkeyPtr> key_from_rsa_value(const std::string& modulus, const std::string& exponent) {
  RecentKeys& recent = RecentKeys::for_this_thread();
  if (EVP_PKEY* kept = recent.find(modulus, exponent)) return PkeyPtr(kept, EVP_PKEY_free);
  auto key = build_rsa_key(modulus, exponent);
  if (key) recent.keep(modulus, exponent, key->get());
  return key;
}

Result<PkeyPtr> build_rsa_key(const std::string& modulus, const std::string& exponent) {
  using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
  // Reads the bytes as an unsigned big-endian number, so leading zeros do not matter.
  BnPtr n(BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.data()), static_cast<int>(modulus.size()), nullptr),
          BN_free);
  BnPtr e(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.data()), static_cast<int>(exponent.size()), nullptr),
      BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!n || !e || !build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
    return Err::invalid_input("không dựng được khóa RSA từ RSAKeyValue");
  }
  // The numbers are converted at this call, so `n` and `e` have to live until it returns.
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
    return Err::invalid_input("không dựng được khóa RSA từ RSAKeyValue");
  }
  return PkeyPtr(key, EVP_PKEY_free);
}

// Certificates come before RSAKeyValue. When both are present the RSAKeyValue is not looked at,
// even if no key can be got from the certificates.
Result<PkeyPtr> signing_key(const ReadSignature& signature) {
  Result<PkeyPtr> key = Err::invalid_input("KeyInfo không chứa chứng thư hay khóa công khai RSA");
  if (!signature.certificates.empty()) {
    key = key_from_certificates(signature.certificates);
  } else if (!signature.rsa_modulus.empty()) {
    key = key_from_rsa_value(signature.rsa_modulus, signature.rsa_exponent);
  }
  if (!key) return key;
  // A certificate parsed by OpenSSL may hold another kind of key, which the PKCS#1 verifier could
  // not use.
  if (EVP_PKEY_get_base_id(key->get()) != EVP_PKEY_RSA)
    return Err::invalid_input("khóa công khai trong KeyInfo không phải RSA");
  if (EVP_PKEY_get_bits(key->get()) > kMaxRsaBits) {
    return Err::invalid_input(fmt::format("khóa RSA dài hơn {} bit", kMaxRsaBits));
  }
  return key;
}

}  // namespace

// Names the same certificate whose key signing_key uses: the only one, or the leaf of several. An
// empty result stands for no certificate as well as for one that cannot be read, so it cannot
// serve as an error report.
std::string signing_certificate_subject(const ReadSignature& signature) {
  if (signature.certificates.empty()) return {};
  std::string out;
  std::string_view subject;
  if (signature.certificates.size() == 1) {
    if (subject_of_certificate(signature.certificates.front(), subject) && name_values(subject, out)) return out;
    return {};
  }
  auto certs = parse_certificates(signature.certificates);
  if (!certs) return {};
  unsigned char* der = nullptr;
  // With `der` null on entry OpenSSL allocates the buffer itself. It is released only after
  // name_values has copied the text out of it.
  const int length = i2d_X509_NAME(X509_get_subject_name(leaf_of(*certs)), &der);
  if (length <= 0) return {};
  const bool read =
      name_values(std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)), out);
  OPENSSL_free(der);
  return read ? out : std::string();
}

namespace {

// ---- references ----------------------------------------------------------------------------------------------

// What a same-document URI designates. Only same-document forms are followed; anything else is refused.
struct Dereference {
  // When this is set, `id` stays empty and check_reference makes no lookup.
  bool whole_document = false;
  std::string id;
  // Whether the form of the URI lets comments into the node-set; the canonicalisation method has
  // its own say later.
  bool keeps_comments = false;
};

Result<Dereference> parse_uri(const SignatureReference& ref) {
  if (!ref.has_uri) return Err::invalid_input("Reference không có URI");
  const std::string& uri = ref.uri;
  // The two forms for the whole document differ in comments alone: the empty URI leaves them out
  // and #xpointer(/) keeps them.
  if (uri.empty()) return Dereference{true, {}, false};
  if (uri == "#xpointer(/)") return Dereference{true, {}, true};
  // The prefix takes 13 characters, the closing brackets 2 and a pair of quotes 2, hence 17. For
  // #xpointer(id('inv')), 20 characters, the substring is the 5 characters 'inv' with its quotes,
  // and stripping them leaves inv.
  if (uri.starts_with("#xpointer(id(") && uri.ends_with("))") && uri.size() >= 17) {
    const std::string inner = uri.substr(13, uri.size() - 15);
    if (inner.size() >= 2 && (inner.front() == '\'' || inner.front() == '"') && inner.back() == inner.front()) {
      return Dereference{false, inner.substr(1, inner.size() - 2), true};
    }
  }
  // A bare name such as #inv. The test for a bracket keeps other XPointer expressions from being
  // taken for an identifier.
  if (uri.size() > 1 && uri[0] == '#' && uri.find('(') == std::string::npos) {
    return Dereference{false, uri.substr(1), false};
  }
  return Err::invalid_input(fmt::format("Reference trỏ ra ngoài tài liệu hoặc dùng XPointer không hỗ trợ: {}", uri));
}

// Two kinds of failure leave here. An error means the reference cannot be judged and ends the
// whole verification; processing_failed marks this reference alone, and the others are still
// checked.
Result<ReferenceCheck> check_reference(const XmlDom& dom, const ReadSignature& signature, const SignatureReference& ref,
                                       CanonicalBudget& budget) {
  ReferenceCheck check;
  check.stored_digest = ref.stored_digest;
  const EVP_MD* md = digest_of(ref.digest_algorithm);
  if (!md) return Err::invalid_input(fmt::format("thuật toán băm {} không được hỗ trợ", ref.digest_algorithm));
  auto where = parse_uri(ref);
  if (!where) return where.err();

  CanonicalSubset subset;
  check.whole_document = where->whole_document;
  if (!where->whole_document) {
    const std::vector<xmlNode*>& found = dom.elements_with_id(where->id);
    // With two elements under one identifier, the one digested here might not be the one another
    // reader of the document takes, so neither is chosen.
    if (found.size() > 1) {
      return Err::invalid_input(
          fmt::format("Id \"{}\" có ở {} phần tử; không xác định được phần được ký", where->id, found.size()));
    }
    if (found.empty()) {
      check.processing_failed = true;
      return check;
    }
    // For the whole document the apex stays unset; otherwise it is the root of the subtree to
    // write.
    subset.apex = found.front();
    check.target = found.front();
  }

  // Node-set transforms first (enveloped), then at most one canonicalisation that turns the set into octets; a
  // node-set left at the end is written as Canonical XML 1.0 without comments.
  CanonicalMethod c14n;
  bool octets = false;
  for (const SignatureTransform& t : ref.transforms) {
    // After a canonicalisation the data is octets, and the transforms supported here work on a
    // node-set. Enveloped followed by a canonicalisation passes; the reverse order is refused.
    if (octets)
      return Err::invalid_input(fmt::format("Transform {} sau bước chuẩn hóa không được hỗ trợ", t.algorithm));
    if (t.algorithm == kEnveloped) {
      // Leaves out the signature being checked, which holds this very digest; no digest could
      // otherwise cover its own value. Other signatures in the document stay in.
      subset.excluded = signature.element;
    } else if (canonicalization_of(t, c14n)) {
      octets = true;
    } else {
      return Err::invalid_input(fmt::format("Transform {} không được hỗ trợ", t.algorithm));
    }
  }
  // Comments are written only if both the method and the URI allow them. A reference to #inv with
  // a #WithComments method still leaves them out, because the bare name already dropped them.
  c14n.with_comments = c14n.with_comments && where->keeps_comments;

  MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return Err::failed("không tính được giá trị băm");
  DigestSink sink(ctx.get(), budget);
  // The verdict covers the whole document, so one refused declaration fails this step even when it
  // lies outside the part referred to.
  Status written = dom.namespaces_absolute();
  if (written) written = write_canonical_xml(dom.doc(), subset, c14n, sink);
  if (!written) {
    // An exhausted budget says nothing about the reference itself, so it is an error and not a
    // failed reference.
    if (budget.exhausted) return written.err();
    check.processing_failed = true;  // Canonical XML refuses the document (a relative namespace URI)
    return check;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return Err::failed("không tính được giá trị băm");
  // OpenSSL reports the digest's true length, which is less than the buffer for the shorter
  // algorithms.
  check.computed_digest.assign(reinterpret_cast<const char*>(digest), length);
  check.has_computed = true;
  return check;
}

}  // namespace

bool SignatureCheck::valid() const {
  // A signature without references covers no content, so a correct signature value alone is not
  // enough.
  if (!signature_value_valid || references.empty()) return false;
  for (const ReferenceCheck& r : references) {
    if (!r.valid()) return false;
  }
  return true;
}

// Requires a non-null element. The result keeps pointers to it and to SignedInfo, so the tree must
// outlive it. Children are expected in their fixed order, with no search for one out of place.
Result<ReadSignature> read_signature(xmlNode* signature_element) {
  ReadSignature out;
  out.element = signature_element;
  xmlNode* signed_info = first_element(signature_element->children);
  if (!is_element(signed_info, kXmlDsigNamespace, "SignedInfo"))
    return Err::invalid_input("Signature thiếu SignedInfo");
  out.signed_info = signed_info;

  xmlNode* child = first_element(signed_info->children);
  if (!is_element(child, kXmlDsigNamespace, "CanonicalizationMethod")) {
    return Err::invalid_input("SignedInfo thiếu CanonicalizationMethod");
  }
  auto c14n = read_transform(child, "CanonicalizationMethod");
  if (!c14n) return c14n.err();
  out.canonicalization = std::move(c14n).value();
  child = next_element(child);
  if (!is_element(child, kXmlDsigNamespace, "SignatureMethod"))
    return Err::invalid_input("SignedInfo thiếu SignatureMethod");
  if (!attribute_value(child, "Algorithm", out.signature_algorithm))
    return Err::invalid_input("SignatureMethod thiếu Algorithm");
  // From here to the end of SignedInfo only Reference elements are accepted, so nothing inside the
  // signed part is passed over unread.
  for (child = next_element(child); child; child = next_element(child)) {
    if (!is_element(child, kXmlDsigNamespace, "Reference")) return Err::invalid_input("SignedInfo chứa phần tử lạ");
    if (out.references.size() == kMaxReferences) {
      return Err::invalid_input(fmt::format("SignedInfo có hơn {} Reference", kMaxReferences));
    }
    auto ref = read_reference(child);
    if (!ref) return ref.err();
    out.references.push_back(std::move(ref).value());
  }
  if (out.references.empty()) return Err::invalid_input("SignedInfo không có Reference");

  // SignatureValue must be the element right after SignedInfo.
  xmlNode* value = next_element(signed_info);
  if (!is_element(value, kXmlDsigNamespace, "SignatureValue"))
    return Err::invalid_input("Signature thiếu SignatureValue");
  auto bytes = decode_base64_text(value, "SignatureValue");
  if (!bytes) return bytes.err();
  out.signature_value = std::move(bytes).value();

  xmlNode* key_info = next_element(value);
  // KeyInfo is optional at this stage; without it signing_key later reports that there is no key.
  // Elements after it are not read.
  if (is_element(key_info, kXmlDsigNamespace, "KeyInfo")) {
    Status status = read_key_info(key_info, out);
    if (!status) return status.err();
  }
  return out;
}

Result<SignatureCheck> verify_signature(const XmlDom& dom, const ReadSignature& signature, CanonicalBudget& budget) {
  // Method, canonicalisation and key are settled before any digesting, so an unsupported signature
  // is refused before it spends any of the budget.
  auto md = rsa_method_digest(signature.signature_algorithm);
  if (!md) return md.err();
  CanonicalMethod c14n;
  if (!canonicalization_of(signature.canonicalization, c14n)) {
    return Err::invalid_input(
        fmt::format("phương thức chuẩn hóa {} không được hỗ trợ", signature.canonicalization.algorithm));
  }
  auto key = signing_key(signature);
  if (!key) return key.err();

  SignatureCheck check;
  for (const SignatureReference& ref : signature.references) {
    auto one = check_reference(dom, signature, ref, budget);
    // Only an error stops the loop. A reference that failed processing is recorded and the next
    // one is checked.
    if (!one) return one.err();
    check.references.push_back(std::move(one).value());
  }

  MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Fetched right before use, as the cache may drop it on a later request. It holds its own
  // reference to the key.
  EVP_PKEY_CTX* verifier = RecentVerifiers::for_this_thread().of(key->get(), *md);
  if (!ctx || !verifier || EVP_DigestInit_ex(ctx.get(), *md, nullptr) != 1) {
    return Err::failed("không khởi tạo được việc kiểm tra chữ ký RSA");
  }
  DigestSink sink(ctx.get(), budget);
  // For a reference this leads to processing_failed; here it is an error, because without a
  // canonical SignedInfo the signature value cannot be checked at all.
  if (!dom.namespaces_absolute())
    return Err::invalid_input("chuẩn hóa XML (C14N) thất bại: " + dom.namespaces_absolute().error());
  // SignedInfo is the apex and nothing is excluded. Comments follow the named method alone, as no
  // URI is involved. These bytes are charged to what the references left of the budget.
  if (Status s = write_canonical_xml(dom.doc(), {signature.signed_info, nullptr}, c14n, sink); !s) {
    return Err::invalid_input(budget.exhausted ? s.error() : "chuẩn hóa XML (C14N) thất bại: " + s.error());
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_PKEY_verify takes the finished digest, not the text. It gives 1 for a match and zero or a
  // negative number otherwise, so a signature value of the wrong length counts as invalid and not
  // as an error.
  check.signature_value_valid =
      EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1 &&
      EVP_PKEY_verify(verifier, reinterpret_cast<const unsigned char*>(signature.signature_value.data()),
                      signature.signature_value.size(), digest, length) == 1;
  return check;
}

}  // namespace sokara::einvoice_xml
