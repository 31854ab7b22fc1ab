// Argument records of invoices commands, declared once: the reader checks calls against them and the bodies read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::invoices {

using records::date;
using records::field;

struct TimKiemHoaDon {
  std::string mst;
  std::string tu_ngay;
  std::string den_ngay;
  std::string loai;
  std::optional<std::string> loai_hd;
  static constexpr const char* kRecordName = "TimKiemHoaDon";
  static auto fields() {
    return std::make_tuple(field("mst", &TimKiemHoaDon::mst), field("tu_ngay", &TimKiemHoaDon::tu_ngay, date()),
                           field("den_ngay", &TimKiemHoaDon::den_ngay, date()), field("loai", &TimKiemHoaDon::loai),
                           field("loai_hd", &TimKiemHoaDon::loai_hd));
  }
};

struct TimKiemHoaDonPhanTrang {
  std::string mst;
  std::string tu_ngay;
  std::string den_ngay;
  std::string loai;
  std::optional<std::string> loai_hd;
  std::optional<std::string> trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<int64_t> page;
  std::optional<int64_t> page_size;
  std::optional<std::string> cursor_ngay;
  std::optional<int64_t> cursor_id;
  static constexpr const char* kRecordName = "TimKiemHoaDonPhanTrang";
  static auto fields() {
    return std::make_tuple(
        field("mst", &TimKiemHoaDonPhanTrang::mst), field("tu_ngay", &TimKiemHoaDonPhanTrang::tu_ngay, date()),
        field("den_ngay", &TimKiemHoaDonPhanTrang::den_ngay, date()), field("loai", &TimKiemHoaDonPhanTrang::loai),
        field("loai_hd", &TimKiemHoaDonPhanTrang::loai_hd), field("trang_thai", &TimKiemHoaDonPhanTrang::trang_thai),
        field("ket_qua_kiem_tra", &TimKiemHoaDonPhanTrang::ket_qua_kiem_tra),
        field("page", &TimKiemHoaDonPhanTrang::page), field("page_size", &TimKiemHoaDonPhanTrang::page_size),
        field("cursor_ngay", &TimKiemHoaDonPhanTrang::cursor_ngay),
        field("cursor_id", &TimKiemHoaDonPhanTrang::cursor_id));
  }
};

struct SearchHoaDonParams {
  std::string mst;
  std::string query;
  std::optional<std::string> loai;
  std::optional<std::string> tu_ngay;
  std::optional<std::string> den_ngay;
  std::optional<int64_t> page;
  std::optional<int64_t> page_size;
  static constexpr const char* kRecordName = "SearchHoaDonParams";
  static auto fields() {
    return std::make_tuple(
        field("mst", &SearchHoaDonParams::mst), field("query", &SearchHoaDonParams::query),
        field("loai", &SearchHoaDonParams::loai), field("tu_ngay", &SearchHoaDonParams::tu_ngay, date()),
        field("den_ngay", &SearchHoaDonParams::den_ngay, date()), field("page", &SearchHoaDonParams::page),
        field("page_size", &SearchHoaDonParams::page_size));
  }
};

struct AiQueryParams {
  std::string mst;
  std::string question;
  static constexpr const char* kRecordName = "AiQueryParams";
  static auto fields() {
    return std::make_tuple(field("mst", &AiQueryParams::mst), field("question", &AiQueryParams::question));
  }
};

}  // namespace sokara::invoices
