/*
 * Collects one record per XML signature as tags and text stream past. start_tag opens a record for
 * a Signature in the XML Signature namespace, the tags and text that follow fill it, and end_tag
 * checks its algorithms for SHA-1 and moves it to the finished list. At most one record is open at
 * a time, and while none is, tags and text leave no trace.
 */
#include "einvoice_xml/signature_capture.h"

#include <algorithm>
#include <string>

#include "einvoice_xml/xml_dom.h"

namespace sokara::einvoice_xml {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

// Sets in_namespace only for a Signature in the XML Signature namespace, which lets start_tag tell
// it from an ordinary tag although both return Other.
Result<SignatureTag> SignatureCapture::namespace_rule(const SignaturePlace& place, std::string_view qualified_name,
                                                      bool& in_namespace) const {
  in_namespace = false;
  if (xml_local_name(qualified_name) != "Signature") return SignatureTag::Other;
  in_namespace = place.in_xmldsig;
  if (in_namespace || !place.under_dscks) return SignatureTag::Other;
  // A placeholder in no namespace at all is no signature, for the tree either; it is let through when empty.
  if (place.without_namespace) return SignatureTag::Placeholder;
  return Err::invalid_input(std::string(kSignatureOutsideXmlDsig));
}

Result<SignatureTag> SignatureCapture::start_tag(const SignaturePlace& place, std::string_view qualified_name,
                                                 const std::vector<XmlAttribute>& attributes) {
  bool in_namespace = false;
  auto tag = namespace_rule(place, qualified_name, in_namespace);
  if (!tag) return tag;
  if (in_namespace) {
    open_.emplace();  // an open signature whose end tag never came is dropped
    open_->role = place.role;
  }
  if (Status s = examine(xml_local_name(qualified_name), attributes); !s) return s.err();
  return tag;
}

// Applies the same namespace rule but never opens a record, since a self-closing Signature has no
// content to capture.
Status SignatureCapture::empty_tag(const SignaturePlace& place, std::string_view qualified_name,
                                   const std::vector<XmlAttribute>& attributes) {
  bool in_namespace = false;
  if (auto tag = namespace_rule(place, qualified_name, in_namespace); !tag) return tag.err();
  return examine(xml_local_name(qualified_name), attributes);
}

Status SignatureCapture::examine(std::string_view local, const std::vector<XmlAttribute>& attributes) {
  if (!open_) return Status::Ok();
  // Each value is decoded before the names are compared, so while a signature is open a bad
  // reference fails the call even in an attribute that is not recorded.
  for (const XmlAttribute& a : attributes) {
    std::string value;
    if (Status s = xml_decode_references(a.raw_value, value); !s) return s;
    const std::string_view name = xml_local_name(a.name);
    if (local == "DigestMethod" && name == "Algorithm") {
      open_->digest_algorithms.push_back(std::move(value));
    } else if (local == "SignatureMethod" && name == "Algorithm") {
      open_->signature_algorithm = std::move(value);
    } else if (local == "Reference" && name == "URI") {
      open_->reference_uris.push_back(std::move(value));
    }
  }
  return Status::Ok();
}

void SignatureCapture::end_tag(std::string_view local) {
  if (local != "Signature" || !open_) return;
  // Searches the whole name, so "#rsa-sha1" matches in any letter case; a digest name has to end
  // in "sha1".
  bool sha1 = ascii_lower(open_->signature_algorithm).find("sha1") != std::string::npos;
  for (const std::string& d : open_->digest_algorithms) {
    if (ascii_lower(d).ends_with("sha1")) sha1 = true;
  }
  if (sha1) open_->warnings.push_back("Chữ ký sử dụng SHA-1 là thuật toán yếu");
  done_.push_back(std::move(*open_));
  // Moving from open_ leaves it engaged; without the reset, later text would land in the
  // moved-from record.
  open_.reset();
}

void SignatureCapture::text(std::string_view local, std::string_view value) {
  if (!open_) return;
  if (local == "SigningTime") {
    open_->signing_time = value;
  } else if (local == "X509SubjectName") {
    open_->subject = value;
  } else if (local == "X509Certificate") {
    open_->certificate_present = true;
  }
}

}  // namespace sokara::einvoice_xml
