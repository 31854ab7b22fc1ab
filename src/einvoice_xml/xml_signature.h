// XML Signature 1.0 on a libxml2 tree: reading one Signature element, then checking each reference digest and the
// signature value independently. Canonicalisation is canonical_xml.h's (C14N 1.0 and 1.1, exclusive C14N, each with
// or without comments; the enveloped transform), streamed into the digests; cryptography is OpenSSL's RSA PKCS#1
// v1.5 with SHA-1/224/256/384/512, with the public key of the signature's own KeyInfo. No network, no external
// reference, no XPath or XSLT. The work is bounded: at most kMaxReferences references and kMaxCertificates
// certificates per signature, and the canonical bytes of a whole file drawn from one CanonicalBudget.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "einvoice_xml/xml_dom.h"

namespace sokara::einvoice_xml {

inline constexpr std::size_t kMaxReferences = 32;         // per SignedInfo
inline constexpr std::size_t kMaxCertificates = 16;       // per KeyInfo
inline constexpr std::size_t kMaxInclusivePrefixes = 32;  // per PrefixList

// The canonical bytes that the verification of one file may still write, shared by all its signatures.
struct CanonicalBudget {
  explicit CanonicalBudget(std::size_t bytes) : limit(bytes), remaining(bytes) {}
  std::size_t limit;
  std::size_t remaining;
  bool exhausted = false;
};

struct SignatureTransform {
  std::string algorithm;
  std::vector<std::string> inclusive_prefixes;  // exclusive C14N's InclusiveNamespaces PrefixList
};

struct SignatureReference {
  bool has_uri = false;
  std::string uri;
  std::vector<SignatureTransform> transforms;
  std::string digest_algorithm;
  std::string stored_digest;  // decoded DigestValue bytes
};

struct ReadSignature {
  xmlNode* element = nullptr;
  xmlNode* signed_info = nullptr;
  SignatureTransform canonicalization;
  std::string signature_algorithm;
  std::vector<SignatureReference> references;
  std::string signature_value;            // decoded bytes
  std::vector<std::string> certificates;  // DER of every X509Certificate of KeyInfo, in order
  std::string rsa_modulus, rsa_exponent;  // big-endian bytes of KeyInfo's RSAKeyValue, when given
};

// Reads the structure of a Signature element; the error describes what is missing, undecodable or over a limit.
Result<ReadSignature> read_signature(xmlNode* signature_element);

// The subject of the certificate whose key the verification uses (KeyInfo's only certificate, or the leaf of its
// chain): its attribute values joined by ",", such as "VN,CONG TY A,MST:0312345678". Empty when KeyInfo carries no
// certificate or its certificates do not read.
std::string signing_certificate_subject(const ReadSignature& signature);

struct ReferenceCheck {
  bool processing_failed = false;  // its URI designates nothing, or Canonical XML refuses the document
  bool has_computed = false;
  std::string computed_digest;
  std::string stored_digest;
  bool whole_document = false;      // its URI designates the whole document
  const xmlNode* target = nullptr;  // the designated element; null for the whole document or when none
  bool valid() const { return !processing_failed && has_computed && computed_digest == stored_digest; }
};

struct SignatureCheck {
  bool signature_value_valid = false;
  std::vector<ReferenceCheck> references;  // one per reference of SignedInfo, in order
  bool valid() const;
};

// Verifies a read signature against the tree it came from. The error is a verification that could not be made:
// an unsupported or keyless method (HMAC, DSA, ECDSA, RSA-PSS), an unsupported transform or digest, no usable RSA
// key, a reference outside the document, an identifier that several elements carry (never guessed between), or a
// canonical form larger than what is left of `budget`.
Result<SignatureCheck> verify_signature(const XmlDom& dom, const ReadSignature& signature, CanonicalBudget& budget);

}  // namespace sokara::einvoice_xml
