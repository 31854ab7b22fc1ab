// The item code of an item name: the initials of its first three words, Vietnamese diacritics folded away, then "-"
// and four digits of a hash of the name, so that purchase lines, sales lines and catalogue items meet by one code.
#pragma once

#include <string>
#include <string_view>

#include "core/clock.h"

namespace sokara::item_code {

// The code of `ten`, hashed exactly as passed (callers trim or not, as their feature says): "BB-9534" for "Bút bi".
// A name without any word (empty or only Unicode white space) gets "VT-" and the current UTC time in milliseconds
// modulo 100000 from `clock`. Pure apart from that branch; never fails.
std::string sinh_ma_vat_tu(std::string_view ten, const Clock& clock);

// The same with the computer's clock.
std::string sinh_ma_vat_tu(std::string_view ten);

}  // namespace sokara::item_code
