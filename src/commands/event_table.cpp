/*
 * Pairs each event name with the shape of its payload record, so that describe_command_table() can
 * list the events beside the commands. The table is built on the first call, and later calls
 * return the same vector.
 */
#include "commands/event_table.h"

#include "assistant/ask_stream.h"
#include "assistant/ocr_gateway.h"
#include "assistant/research_job.h"
#include "books/portal_profile.h"
#include "records/fields.h"
#include "tax_portal/backfill.h"
#include "tax_portal/portal_session.h"
#include "tax_portal/records.h"

namespace sokara {

namespace {

// The shape is taken from the payload type itself, so a changed record changes its description
// here too.
template <records::TypedRecord Payload>
EventEntry event(const char* name) {
  return EventEntry{name, records::type_of<Payload>()};
}

}  // namespace

const std::vector<EventEntry>& event_table() {
  static const std::vector<EventEntry> table = {
      event<tax_portal::BackfillStatusReply>(tax_portal::kBackfillProgressEvent),
      event<books::GdtCompanyRedirect>(books::kGdtCompanyRedirectEvent),
      event<assistant::OcrProgress>(assistant::kOcrProgressEvent),
      event<assistant::RagStreamEvent>(assistant::kRagStreamEvent),
      event<tax_portal::CaptchaRequest>(tax_portal::kRequireCaptchaEvent),
      event<assistant::ResearchProgress>(assistant::kResearchProgressEvent),
  };
  return table;
}

}  // namespace sokara
