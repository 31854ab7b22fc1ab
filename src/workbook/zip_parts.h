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
// The writer asks for zlib's default level (6); its parts are deflated at kWorkbookPartLevel instead, which on sheet
// XML is about 2.6 times faster for files about a fifth larger (see bench/reports_bench.cpp). A level a caller names
// is kept.
#pragma once

namespace sokara::workbook {

inline constexpr int kWorkbookPartLevel = 2;

// Whether the writer's calls reach this file's functions (the program exports them), checked once. Workbook::create
// calls it, which also keeps this file in every program that writes workbooks; false only in a program linked
// without the exports, whose workbooks are then deflated by minizip alone.
bool zip_parts_in_parallel();

// Drops what is left of the entries this thread opened and never closed (the writer stops between opening and
// closing an entry when it fails), so that their threads end. For the saving thread once the writer has returned.
void zip_parts_forget_this_thread();

}  // namespace sokara::workbook
