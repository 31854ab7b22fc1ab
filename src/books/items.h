// A company's stock items (`vat_tu_hang_hoa`): upsert by code, the list of active items, soft delete, the item
// write of features that create items from documents inside their own transaction, and the items whose stored
// quantity on hand is below zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::books {

// Inserts the item, or overwrites the company's row of that code and reactivates it; an absent field takes its
// default (`tk_kho` "156", `pp_gia_von` "BQ", no unit). The quantity and cost on hand are never touched. {ma_vt}.
Result<records::ApiReply<ItemKey>> ke_toan_upsert_vat_tu(const AppState& state, const VatTuInput& input);

// The company's active items by code in byte order, each with the quantity and value on hand that its journal
// lines make, as its stock card ends over all its dates (books/item_stock.h).
Result<std::vector<VatTuHangHoa>> lay_danh_sach_vat_tu(const AppState& state, const std::string& mst);

// Marks the item deleted (`active` 0) and answers {ma_vt}; an item the company does not have (or has deleted
// already) answers the failure envelope kItemNotFoundText and the code, and nothing changes.
inline constexpr const char* kItemNotFoundText = "Không tìm thấy vật tư để xóa: ";
Result<records::ApiReply<ItemKey>> ke_toan_delete_vat_tu(const AppState& state, const std::string& mst,
                                                         const std::string& ma_vt);

// On a caller's open connection: whether the company has an item `ma_vt`, active or deleted softly.
Result<bool> item_exists(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt);

// On a caller's open transaction: the id of the company's item `ma_vt` after writing `ten` and `dvt` into it. A new
// item gets stock account "156", costing "BQ" and is active; an existing one changes only its name and unit, so its
// accounts, stock figures and `active` flag stay (an item deleted softly stays deleted).
Result<int64_t> write_item_name_and_unit(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt,
                                         std::string_view ten, std::string_view dvt);

// An item with a quantity on hand.
struct ItemOnHand {
  std::string ma_vt;
  std::string ten;
  double so_luong_ton = 0;
  static constexpr const char* kRecordName = "ItemOnHand";
  static auto fields() {
    return std::make_tuple(records::field("ma_vt", &ItemOnHand::ma_vt), records::field("ten", &ItemOnHand::ten),
                           records::field("so_luong_ton", &ItemOnHand::so_luong_ton));
  }
};

// On a caller's open transaction: adds the company's item `ma_vt` with `ten`, `dvt`, stock account "156", cost
// account "632" and revenue account "5111" when the company has no item of that code; an existing item is left as
// it is. The error is the database's text.
Status add_item_if_missing(db::Connection& conn, std::string_view mst_cty, std::string_view ma_vt, std::string_view ten,
                           std::string_view dvt);

}  // namespace sokara::books
