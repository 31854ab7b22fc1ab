// XML Signature 1.0 on a libxml2 tree: reading one Signature element, then checking each reference digest and the
// signature value independently. Canonicalisation is libxml2's (C14N 1.0 and 1.1, exclusive C14N, each with or
// without comments; the enveloped transform); cryptography is OpenSSL's RSA PKCS#1 v1.5 with SHA-1/224/256/384/512,
// with the public key of the signature's own KeyInfo. No network, no external reference, no XPath or XSLT.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "einvoice_xml/xml_dom.h"

namespace sokara::einvoice_xml {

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

// Reads the structure of a Signature element; the error describes what is missing or undecodable.
Result<ReadSignature> read_signature(xmlNode* signature_element);

struct ReferenceCheck {
  bool processing_failed = false;  // its URI designates nothing in the document
  bool has_computed = false;
  std::string computed_digest;
  std::string stored_digest;
  const xmlNode* target = nullptr;  // the designated element; null for the whole document or on failure
  bool valid() const { return !processing_failed && has_computed && computed_digest == stored_digest; }
};

struct SignatureCheck {
  bool signature_value_valid = false;
  std::vector<ReferenceCheck> references;  // one per reference of SignedInfo, in order
  bool valid() const;
};

// Verifies a read signature against the tree it came from. The error is a verification that could not be made:
// an unsupported or keyless method (HMAC, DSA, ECDSA, RSA-PSS), an unsupported transform or digest, no usable RSA
// key, a reference outside the document, or an identifier that several elements carry (never guessed between).
Result<SignatureCheck> verify_signature(const XmlDom& dom, const ReadSignature& signature);

}  // namespace sokara::einvoice_xml
