# Every outside library the back end uses, found once and exposed as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# The bridge's event-driven HTTP server.
pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
# Unicode case mapping and character properties (core/unicode.h).
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
# Documents: the PDF text layer, ZIP archives and their Zstandard entries, XLSX workbooks.
pkg_check_modules(POPPLER_CPP REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_package(ZLIB REQUIRED)
# Bank statements as RFC 4180 records: Debian's libcsv, which ships no pkg-config file.
find_path(LIBCSV_INCLUDE_DIR csv.h REQUIRED)
find_library(LIBCSV_LIBRARY csv REQUIRED)
add_library(sokara_libcsv INTERFACE)
target_include_directories(sokara_libcsv SYSTEM INTERFACE ${LIBCSV_INCLUDE_DIR})
target_link_libraries(sokara_libcsv INTERFACE ${LIBCSV_LIBRARY})
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
# Debian builds cpp-httplib as a shared library with TLS, zlib and Brotli: its users (the test stand-ins and
# test clients) need the same defines.
pkg_check_modules(CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(SOKARA_WITH_WINDOW)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
endif()
# The local embedding model: Oniguruma for the patterns of the tokenizer's normaliser, and the ONNX Runtime C API
# header (scripts/install-deps.sh puts it and the library under SOKARA_ONNXRUNTIME_ROOT); the library itself is
# loaded at run time, so a machine without it builds and runs without the model.
pkg_check_modules(ONIG REQUIRED IMPORTED_TARGET oniguruma)
set(SOKARA_ONNXRUNTIME_ROOT /opt/sokara/onnxruntime CACHE PATH "Folder with include/onnxruntime_c_api.h and lib/libonnxruntime.so.1")
find_path(ONNXRUNTIME_INCLUDE_DIR onnxruntime_c_api.h PATHS ${SOKARA_ONNXRUNTIME_ROOT}/include NO_DEFAULT_PATH REQUIRED)
# Debian's own Python, which has python3-onnx, python3-sentencepiece and numpy (the tests' model maker).
find_program(SOKARA_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
