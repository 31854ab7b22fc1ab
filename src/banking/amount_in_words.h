// Whole amounts of Vietnamese dong written in words, as accounting documents print them beside the figure.
#pragma once

#include <cstdint>
#include <string>

namespace sokara::banking {

// The amount in Vietnamese words ("Một triệu không trăm lẻ năm đồng chẵn"; 0 gives "Không đồng"). The sign is
// dropped. The words reach up to 999 999 999 999 999; a larger magnitude, which would need a group name beyond
// "nghìn tỷ", is written with its digits grouped by dots instead ("1.000.000.000.000.000 đồng chẵn"), never cut.
std::string so_tien_bang_chu(int64_t amount);

// An amount of dong rounded to the nearest whole dong, halves away from zero, as so_tien_bang_chu takes it:
// not-a-number gives 0, a value beyond the 64-bit range the nearest end of that range.
int64_t rounded_whole_dong(double amount);

}  // namespace sokara::banking
