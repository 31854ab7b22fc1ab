// The parts of every workbook file are deflated on several threads (parallel_deflate.h) instead of on the saving
// thread alone.
//
// libxlsxwriter hands each part of the file (a sheet's XML and the like) to minizip's zipOpenNewFileInZip4_64,
// zipWriteInFileInZip and zipCloseFileInZip, and minizip deflates it at the writer's level on the one thread that
// saves; the sheets of a large workbook made that save most of the export's time. zip_parts.cpp defines those three
// functions in the program itself, exported, so the writer's calls reach them first: a deflated entry is opened in
// minizip as a raw entry at the same level, compressed through ParallelDeflate, and closed with its CRC and length,
// everything else goes on to minizip's own functions (found with dlsym(RTLD_NEXT)). The file is an ordinary ZIP
// archive.
//
// The writer asks for zlib's default level (6); its parts are deflated at kWorkbookPartLevel instead, which
// ParallelDeflate compresses with the workbook's own encoder (raw_deflate.h; see bench/deflate_bench.cpp for its
// speed and size beside zlib's level 2). A level a caller names is kept.
//
// A streamed sheet's rows come already compressed (streamed_rows.h): for the parts named before a save, the writer's
// XML of the part, which then holds no rows, is held back and deflated around them: everything up to "<sheetData>",
// the compressed rows as they are, the rest with the final block. The CRC is combined from the three.
#pragma once

#include <string>
#include <vector>

namespace sokara::workbook {

struct CompressedRows;

inline constexpr int kWorkbookPartLevel = 2;

// Whether the writer's calls reach this file's functions (the program exports them), checked once. Workbook::create
// calls it, which also keeps this file in every program that writes workbooks; false only in a program linked
// without the exports, whose workbooks are then deflated by minizip alone.
bool zip_parts_in_parallel();

// Drops what is left of the entries this thread opened and never closed (the writer stops between opening and
// closing an entry when it fails), so that their threads end. For the saving thread once the writer has returned.
void zip_parts_forget_this_thread();

// The parts of the archive this thread saves next that take compressed rows, until the guard ends; the rows must
// outlive it.
struct SplicedPart {
  std::string name;  // "xl/worksheets/sheet1.xml"
  const CompressedRows* rows = nullptr;
};
class SplicedParts {
 public:
  explicit SplicedParts(std::vector<SplicedPart> parts);
  ~SplicedParts();
  SplicedParts(const SplicedParts&) = delete;
  SplicedParts& operator=(const SplicedParts&) = delete;
};

}  // namespace sokara::workbook
