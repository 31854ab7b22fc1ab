/*
 * Finds, fetches and installs a newer build of the program. check_for_update asks the feed and
 * turns a newer release into an offer; download_update fetches the offer's package and hands it
 * out only once its signature verifies; install_update takes those bytes, either a bare ELF
 * program or a ZIP with the program and its companion files. A ZIP is unpacked into a temporary
 * folder and read back into memory. Program and companions are checked against this machine's ELF
 * format before the first installed file is replaced, and the program is replaced last.
 */
#include "updater/updater.h"

#include <elf.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/fs.h"
#include "core/http_client.h"
#include "core/utf8.h"
#include "updater/minisign.h"
#include "updater/semver.h"

namespace sokara::updater {

namespace {

// A release object is small; a larger answer is no release.
constexpr size_t kMaxFeedBytes = size_t{1} << 20;
// Two literals, because a hex escape takes in every hex digit that follows: written as one, the
// "E" would become part of the escape.
constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr const char* kArch = "i686";
constexpr uint16_t kMachine = EM_386;
#else
constexpr const char* kArch = "unknown";
// native_elf_type refuses everything when the machine is EM_NONE, so a build for another processor
// can look for releases but installs none.
constexpr uint16_t kMachine = EM_NONE;
#endif
// This machine's ELF files: 64-bit or 32-bit as the build is, little-endian.
constexpr unsigned char kElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr const char* kOs = "linux";
// The signature of a ZIP's first local file header. An archive with no entries starts differently,
// so it is taken for a bare program and refused as not being ELF.
constexpr std::string_view kZipMagic = "PK\x03\x04";

// The ELF type (ET_EXEC, ET_DYN, ...) of `bytes` when they are an ELF file this machine runs: the build's class,
// little-endian, the build's processor; none for anything else (a text, a library of another processor).
std::optional<uint16_t> native_elf_type(std::string_view bytes) {
  // Testing for a whole header here also lets library_problem copy one out without a length check
  // of its own.
  const size_t header = kElfClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (bytes.size() < header || !bytes.starts_with(kElfMagic)) return std::nullopt;
  const auto byte = [bytes](size_t at) { return static_cast<unsigned char>(bytes[at]); };
  if (byte(EI_CLASS) != kElfClass || byte(EI_DATA) != ELFDATA2LSB || byte(EI_VERSION) != EV_CURRENT) {
    return std::nullopt;
  }
  // e_type and e_machine follow e_ident in both classes, little-endian.
  const auto half = [&byte](size_t at) { return static_cast<uint16_t>(byte(at) | byte(at + 1) << 8); };
  // e_ident takes 16 bytes, so the file type is the two bytes at 16 and the processor the two at
  // 18.
  if (kMachine == EM_NONE || half(EI_NIDENT + 2) != kMachine) return std::nullopt;
  return half(EI_NIDENT);
}

std::string machine_text() { return fmt::format("ELF {}-bit {}", kElfClass == ELFCLASS64 ? 64 : 32, kArch); }

// The ELF structures of this build's class.
struct Elf64 {
  using Ehdr = Elf64_Ehdr;
  using Phdr = Elf64_Phdr;
  using Shdr = Elf64_Shdr;
  using Sym = Elf64_Sym;
  using Dyn = Elf64_Dyn;
  static unsigned char type(unsigned char info) { return ELF64_ST_TYPE(info); }
  static unsigned char bind(unsigned char info) { return ELF64_ST_BIND(info); }
  static unsigned char visibility(unsigned char other) { return ELF64_ST_VISIBILITY(other); }
};
struct Elf32 {
  using Ehdr = Elf32_Ehdr;
  using Phdr = Elf32_Phdr;
  using Shdr = Elf32_Shdr;
  using Sym = Elf32_Sym;
  using Dyn = Elf32_Dyn;
  static unsigned char type(unsigned char info) { return ELF32_ST_TYPE(info); }
  static unsigned char bind(unsigned char info) { return ELF32_ST_BIND(info); }
  static unsigned char visibility(unsigned char other) { return ELF32_ST_VISIBILITY(other); }
};
using NativeElf = std::conditional_t<kElfClass == ELFCLASS64, Elf64, Elf32>;

// `count` records of type T at `offset` of `bytes`, copied out (the bytes need not be aligned); none when any of
// them lies past the end.
template <class T>
std::optional<std::vector<T>> records_at(std::string_view bytes, uint64_t offset, uint64_t count) {
  // The offset is tested first so that the subtraction cannot wrap, and dividing avoids an
  // overflowing `count * sizeof(T)`. With 100 bytes, offset 40 and 24-byte records, 60 / 24 leaves
  // room for two, so a count of three is refused.
  if (offset > bytes.size() || count > (bytes.size() - offset) / sizeof(T)) return std::nullopt;
  std::vector<T> out(count);
  if (count > 0) std::memcpy(out.data(), bytes.data() + offset, count * sizeof(T));
  return out;
}

// Why a shared object of this machine (ET_DYN of the build's class and processor) is not a library that the program
// can open and call `entry` in, in words that follow "the file ... "; none when it is. Only the file's own tables are
// read, every offset checked against its size.
std::optional<std::string> library_problem(std::string_view bytes, const std::string& entry) {
  using E = NativeElf;
  const std::string damaged = "hỏng: bảng ELF của tệp nằm ngoài tệp";
  E::Ehdr header{};
  // Copied rather than cast, since the bytes may not be aligned. The caller must have passed them
  // through native_elf_type, which proves that a header is there.
  std::memcpy(&header, bytes.data(), sizeof header);
  // records_at steps by the size of this build's structure, so a table with another entry size
  // would be read at the wrong places.
  if (header.e_phnum > 0 && header.e_phentsize != sizeof(E::Phdr)) return damaged;
  auto segments = records_at<E::Phdr>(bytes, header.e_phoff, header.e_phnum);
  if (!segments) return damaged;
  const std::string program = "là một chương trình, không phải thư viện dùng chung cho máy này";
  for (const auto& segment : *segments) {
    // A program names the interpreter that loads it; a library is loaded into a program and names none.
    if (segment.p_type == PT_INTERP) return program;
    if (segment.p_type != PT_DYNAMIC) continue;
    // The division drops an incomplete record at the segment's end.
    auto dynamic = records_at<E::Dyn>(bytes, segment.p_offset, segment.p_filesz / sizeof(E::Dyn));
    if (!dynamic) return damaged;
    for (const auto& d : *dynamic) {
      if (d.d_tag == DT_NULL) break;
      // A position-independent program is ET_DYN just like a library, and a statically linked one
      // names no interpreter either; this linker flag still tells it apart.
      if (d.d_tag == DT_FLAGS_1 && (d.d_un.d_val & DF_1_PIE) != 0) return program;
    }
  }
  // A companion declared without an entry function only has to be a well-formed library.
  if (entry.empty()) return std::nullopt;
  const std::string missing = "không phải thư viện cửa sổ ứng dụng: thư viện không có hàm " + entry;
  if (header.e_shnum > 0 && header.e_shentsize != sizeof(E::Shdr)) return damaged;
  auto sections = records_at<E::Shdr>(bytes, header.e_shoff, header.e_shnum);
  if (!sections) return damaged;
  // Symbols are found through the section table. A library that carries none leaves this loop with
  // nothing found and is refused as lacking the entry.
  for (const auto& section : *sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    // For a symbol table `sh_link` is the index of the section that holds its names.
    if (section.sh_link >= sections->size()) return damaged;
    const auto& names = (*sections)[section.sh_link];
    // Offset before size, so that the subtraction cannot wrap.
    if (names.sh_offset > bytes.size() || names.sh_size > bytes.size() - names.sh_offset) return damaged;
    const std::string_view strings = bytes.substr(names.sh_offset, names.sh_size);
    auto symbols = records_at<E::Sym>(bytes, section.sh_offset, section.sh_size / sizeof(E::Sym));
    if (!symbols) return damaged;
    for (const auto& symbol : *symbols) {
      // A symbol whose name lies outside the string table, or has no terminator, cannot be the
      // entry; it is passed over without condemning the whole file.
      if (symbol.st_name >= strings.size()) continue;
      const std::string_view rest = strings.substr(symbol.st_name);
      const size_t end = rest.find('\0');
      // The name is compared whole, up to its terminator, so a longer name that merely begins with
      // `entry` does not count.
      if (end == std::string_view::npos || rest.substr(0, end) != entry) continue;
      // Defined here (not only used), a function others may call.
      const unsigned char bind = E::bind(symbol.st_info);
      // Hidden and internal symbols are left out because a lookup from outside the library does
      // not find them; a weak definition is found like a global one.
      if (symbol.st_shndx != SHN_UNDEF && E::type(symbol.st_info) == STT_FUNC &&
          (bind == STB_GLOBAL || bind == STB_WEAK) &&
          (E::visibility(symbol.st_other) == STV_DEFAULT || E::visibility(symbol.st_other) == STV_PROTECTED)) {
        return std::nullopt;
      }
    }
  }
  return missing;
}

std::string user_agent(const UpdaterConfig& config) { return "sokara-updater/" + config.current_version; }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted value, so a value that contains `from` is not expanded
  // again and the loop ends. `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The feed address with this installation's values in place of its placeholders (plain or percent-encoded).
std::string expand_placeholders(std::string url, const UpdaterConfig& config) {
  // `bundle_type` expands to nothing, which removes its placeholder from the address.
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", config.current_version}, {"target", kOs}, {"arch", kArch}, {"bundle_type", ""}};
  for (auto [name, value] : values) {
    // In a format string a doubled brace prints one, so for "arch" this searches for {{arch}}; the
    // next two lines cover the percent-encoded form in upper and in lower case.
    replace_all(url, fmt::format("{{{{{}}}}}", name), value);
    replace_all(url, fmt::format("%7B%7B{}%7D%7D", name), value);
    replace_all(url, fmt::format("%7b%7b{}%7d%7d", name), value);
  }
  return url;
}

// A member of another type, null included, is treated like a missing one.
std::optional<std::string> text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The package of this platform: the first target of `platforms` with both fields, or the release's own fields.
Status choose_package(const UpdaterConfig& config, const Json& release, UpdateOffer& offer) {
  // A `platforms` object decides alone: when none of its entries fits, the release's own url and
  // signature are not used instead.
  if (auto platforms = release.find("platforms"); platforms != release.end() && platforms->is_object()) {
    // The order of `config.targets` is the order of preference; an entry lacking either field is
    // passed over for the next target.
    for (const std::string& target : config.targets) {
      auto entry = platforms->find(target);
      if (entry == platforms->end() || !entry->is_object()) continue;
      auto url = text_member(*entry, "url");
      auto signature = text_member(*entry, "signature");
      if (!url || !signature) continue;
      offer.target = target;
      offer.url = *url;
      offer.signature = *signature;
      return Status::Ok();
    }
  } else if (auto url = text_member(release, "url"), signature = text_member(release, "signature"); url && signature) {
    // `offer.target` keeps its initial value here, as the release names no platform.
    offer.url = *url;
    offer.signature = *signature;
    return Status::Ok();
  }
  if (config.targets.size() == 1) {
    return Err::not_found(
        fmt::format("Bản phát hành {} không có gói cài đặt cho nền tảng `{}`", offer.version, config.targets.front()));
  }
  return Err::not_found(fmt::format("Bản phát hành {} không có gói cài đặt cho nền tảng nào trong: {}", offer.version,
                                    fmt::join(config.targets, ", ")));
}

struct ArchiveCloser {
  // zip_discard closes without writing anything back, which fits an archive that is only read.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// A fresh folder beside `near`, removed with everything in it when the holder goes.
class UnpackFolder {
 public:
  static Result<UnpackFolder> create(const std::filesystem::path& near) {
    // mkdtemp replaces the X's in this string itself, so `pattern` holds the real folder name
    // afterwards. The folder is open to its owner only.
    std::string pattern = (near.parent_path() / ".sokara-update-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      return Err::failed(fmt::format("Không tạo được thư mục giải nén gói cập nhật bên cạnh {}: {}", near.string(),
                                     std::strerror(errno)));
    }
    return UnpackFolder(pattern);
  }
  // The source is left with an empty path, so just one holder removes the folder when the object
  // is moved into and out of a Result.
  UnpackFolder(UnpackFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  UnpackFolder& operator=(UnpackFolder&&) = delete;
  ~UnpackFolder() {
    // The error-code form of remove_all keeps a failed clean-up from throwing out of the
    // destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit UnpackFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The place of an entry below the folder, or none when its name would leave it (absolute, "..", a backslash or
// a control character) or names a folder.
std::optional<std::filesystem::path> entry_place(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return std::nullopt;
  for (unsigned char c : name) {
    if (c == '\\' || c < 0x20 || c == 0x7F) return std::nullopt;
  }
  // Normalising resolves the inner steps first: "a/../b" becomes "b" and is accepted, "../b" keeps
  // its ".." and "a/.." becomes ".", which the loop below refuses.
  const std::filesystem::path relative = std::filesystem::path(std::string(name)).lexically_normal();
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == ".." || part == ".") return std::nullopt;
  }
  return relative;
}

// Writes one entry as a new plain file (never through a link, never over another entry), stopping at `budget`.
Status unpack_entry(zip_t* archive, zip_uint64_t index, const std::string& name, const std::filesystem::path& file,
                    size_t& budget) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return Err::failed(fmt::format("Không giải nén được {} trong gói cập nhật: {}", name, ec.message()));
  std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Err::failed(fmt::format("Không đọc được {} trong gói cập nhật: {}", name, zip_strerror(archive)));
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
  // O_NOFOLLOW refuses a link in the last part of the path. The files are only read back, so 0600
  // is enough.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return Err::failed(fmt::format("Không giải nén được {} trong gói cập nhật: {}", name, std::strerror(errno)));
  std::vector<char> buffer(1 << 16);
  Status outcome = Status::Ok();
  for (;;) {
    const zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (n < 0) {
      outcome = Err::failed(fmt::format("Không đọc được {} trong gói cập nhật: {}", name,
                                        zip_error_strerror(zip_file_get_error(entry.get()))));
      break;
    }
    if (n == 0) break;
    // Counts the bytes really produced, not the size the archive states. The budget is shared by
    // all entries through the reference: with 100 KiB left, a first read of 64 KiB leaves 36 KiB
    // and a second one of that size is refused.
    if (static_cast<size_t>(n) > budget) {
      outcome = Err::invalid_input("Gói cập nhật giải nén ra quá lớn; không cài đặt");
      break;
    }
    budget -= static_cast<size_t>(n);
    // write may take only part of the buffer or be interrupted by a signal, so it repeats until
    // the whole chunk is out.
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        outcome = Err::failed(fmt::format("Không giải nén được {} trong gói cập nhật: {}", name, std::strerror(errno)));
        break;
      }
      done += w;
    }
    // The break above leaves only the write loop; this one ends the reading as well.
    if (!outcome) break;
  }
  // close can be the first call to report a failed write. An earlier error is kept, since it is
  // nearer to the cause.
  if (::close(fd) != 0 && outcome) {
    outcome = Err::failed(fmt::format("Không giải nén được {} trong gói cập nhật: {}", name, std::strerror(errno)));
  }
  return outcome;
}

bool starts_like_a_program(const std::filesystem::path& file) {
  char head[4] = {};
  std::ifstream in(file, std::ios::binary);
  // A file shorter than four bytes fails the read and is no program. Shared libraries begin with
  // the same bytes, so callers must sort out the companions first.
  return in.read(head, sizeof head) && std::string_view(head, sizeof head) == kElfMagic;
}

// What a ZIP package carries, unpacked into a folder: the program and the companions found in it (their contents).
struct PackageFiles {
  std::string program;
  std::vector<std::pair<std::string, std::string>> companions;  // file name, contents
};

bool is_companion(const UpdaterConfig& config, const std::filesystem::path& file) {
  // Only the file name counts, whichever folder of the package holds the file.
  return std::ranges::find(config.companions, file.filename().string(), &Companion::file) != config.companions.end();
}

// The program a ZIP package carries, unpacked into `folder`: the one ELF file that is no companion, or among several
// the one named like the executable; and each companion, by its file name.
Result<PackageFiles> files_from_zip(const UpdaterConfig& config, std::string_view package,
                                    const std::filesystem::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // The zero leaves the buffer with the caller: libzip reads straight from `package`, which must
  // stay alive as long as the archive.
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  std::unique_ptr<zip_t, ArchiveCloser> archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
  if (!archive) {
    // The archive takes over the source only when opening succeeds; after a failure it is still
    // ours to free.
    if (source) zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Err::invalid_input("Gói cập nhật không phải tệp ZIP đọc được: " + text);
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  // A failed count is negative and is refused here too, before the cast below could turn it into a
  // huge loop bound.
  if (count < 0 || static_cast<size_t>(count) > config.max_package_entries) {
    return Err::invalid_input(fmt::format("Gói cập nhật có hơn {} mục; không cài đặt", config.max_package_entries));
  }
  size_t budget = config.max_package_bytes;
  std::vector<std::filesystem::path> programs;
  std::vector<std::filesystem::path> companions;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    // An entry without a readable name becomes an empty string, which entry_place refuses.
    const std::string name = raw ? raw : "";
    if (name.ends_with('/')) continue;  // a folder: made as its files need it
    auto place = entry_place(name);
    if (!place)
      return Err::invalid_input(
          fmt::format("Gói cập nhật có mục \"{}\" ra ngoài thư mục giải nén; không cài đặt", name));
    // Every entry is a plain file: a link's entry would unpack to a file holding the name it points at, and the
    // program would then load that text as its module.
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes) == 0) {
      // Archives made on Unix keep the file mode in the upper 16 bits: a mode of 0xA1FF masks to
      // 0xA000, a symbolic link, and is refused. Type 0 means that none was recorded and passes as
      // a plain file.
      const mode_t type = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) & S_IFMT : 0;
      const bool dos_folder = opsys == ZIP_OPSYS_DOS && (attributes & 0x10) != 0;
      if ((type != 0 && type != S_IFREG) || dos_folder) {
        return Err::invalid_input(fmt::format(
            "Gói cập nhật có mục \"{}\" không phải tệp thông thường (liên kết tượng trưng hay tệp đặc biệt); không "
            "cài đặt",
            name));
      }
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Where the archive states a size, an entry that cannot fit is refused before it is unpacked;
    // unpack_entry still counts, as the stated size may be absent or wrong.
    if (zip_stat_index(archive.get(), i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > budget) {
      return Err::invalid_input("Gói cập nhật giải nén ra quá lớn; không cài đặt");
    }
    const std::filesystem::path file = folder / *place;
    if (auto written = unpack_entry(archive.get(), i, name, file, budget); !written) return written.err();
    // Tested before the program check, because a companion library begins with the ELF bytes too
    // and would otherwise be listed as a program.
    if (is_companion(config, file)) {
      for (const auto& seen : companions) {
        // Companions are installed by bare file name, so "a/x.so" and "b/x.so" would compete for
        // the same place.
        if (seen.filename() == file.filename()) {
          return Err::invalid_input(fmt::format("Gói cập nhật có hai tệp {}; không cài đặt", file.filename().string()));
        }
      }
      companions.push_back(file);
    } else if (starts_like_a_program(file)) {
      programs.push_back(file);
    }
  }
  std::optional<std::filesystem::path> chosen;
  // A single program is taken whatever it is called; the name matters only among several, where
  // the first match wins.
  if (programs.size() == 1) chosen = programs.front();
  for (const auto& p : programs) {
    if (!chosen && p.filename() == config.executable.filename()) chosen = p;
  }
  if (!chosen) {
    return Err::invalid_input(
        programs.empty()
            ? "Gói cập nhật dạng ZIP không chứa chương trình Linux (ELF); không cài đặt"
            : fmt::format("Gói cập nhật dạng ZIP chứa nhiều chương trình, không có chương trình nào tên {}",
                          config.executable.filename().string()));
  }
  PackageFiles files;
  auto program = read_file(*chosen);
  if (!program) return program.err();
  // Contents are returned rather than paths, so the result does not depend on the unpack folder
  // still being there.
  files.program = std::move(*program);
  for (const auto& c : companions) {
    auto bytes = read_file(c);
    if (!bytes) return bytes.err();
    files.companions.emplace_back(c.filename().string(), std::move(*bytes));
  }
  return files;
}

// The mode a replacement gets: the replaced file's, else 0755.
unsigned mode_of(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0755;
}

}  // namespace

bool updates_set_up(const UpdaterConfig& config) { return !config.endpoint.empty() && !config.pubkey.empty(); }

// On a 64-bit x86 build this is "linux-x86_64".
std::vector<std::string> default_update_targets() { return {fmt::format("{}-{}", kOs, kArch)}; }

std::string update_feed_url(std::string_view service_backend_base) {
  // An empty base gives an empty address, which updates_set_up treats as not configured when it is
  // used as the endpoint.
  if (service_backend_base.empty()) return {};
  return std::string(service_backend_base) + kFeedPath;
}

Result<std::optional<UpdateOffer>> check_for_update(const UpdaterConfig& config, std::chrono::milliseconds timeout) {
  if (!updates_set_up(config)) return Err::failed(kNoEndpointsText);
  // The scheme is tested on the configured address before any request goes out; its letter case
  // does not matter.
  if (!starts_with_ignoring_case(config.endpoint, "https://")) return Err::invalid_input(kInsecureEndpointText);
  auto current = parse_semver(config.current_version);
  if (!current) return Err::invalid_input("Phiên bản hiện tại không hợp lệ: " + config.current_version);

  auto client = http::Client::create();
  if (!client) return client.err();
  http::Request request;
  request.url = expand_placeholders(config.endpoint, config);
  request.headers = {{"Accept", "application/json"}, {"User-Agent", user_agent(config)}};
  request.timeout = timeout;
  request.max_body_bytes = kMaxFeedBytes;
  request.ca_file = config.ca_file;
  auto response = client->send(request);
  if (!response) return response.err();
  // 204 is the feed's way of saying that there is nothing newer: a success without an offer, not
  // an error.
  if (response->status == 204) return std::optional<UpdateOffer>();
  if (response->status < 200 || response->status > 299) {
    // The body is quoted in the account of the refusal only when it could be read completely.
    const std::string_view body = response->body_error ? std::string_view() : std::string_view(response->body);
    return Err::outside_service(kBadFeedStatusPrefix + http::refusal_account(response->status, body) +
                                kBadFeedStatusEnd);
  }
  if (response->body_error)
    return Err::outside_service("Không đọc được trả lời của máy chủ cập nhật: " + *response->body_error);

  Json release;
  std::string parse_error;
  if (!parse_json(response->body, release, &parse_error, {.max_bytes = kMaxFeedBytes}))
    return Err::outside_service(parse_error);
  if (!release.is_object())
    return Err::outside_service("Trả lời của máy chủ cập nhật không phải một bản phát hành (đối tượng JSON)");
  auto version_text = text_member(release, "version");
  if (!version_text) return Err::outside_service("Bản phát hành thiếu trường `version`");
  auto version = parse_semver(*version_text);
  if (!version)
    return Err::outside_service("Phiên bản của bản phát hành không hợp lệ: " + clip_utf8(*version_text, 200));
  // Equal and older versions give no offer, so the feed cannot lead to a downgrade. Build parts do
  // not count: 1.2.3+5 is not newer than 1.2.3.
  if (compare_semver(*version, *current) <= 0) return std::optional<UpdateOffer>();

  UpdateOffer offer;
  offer.current_version = config.current_version;
  // Kept as the feed wrote it, a leading "v" included. It is set before choose_package, whose
  // error texts name it.
  offer.version = *version_text;
  offer.date = text_member(release, "pub_date");
  offer.body = text_member(release, "notes");
  if (auto chosen = choose_package(config, release, offer); !chosen) return chosen.err();
  // Moved last, because the lines above still read from `release`.
  offer.raw_json = std::move(release);
  return std::optional<UpdateOffer>(std::move(offer));
}

Result<std::string> download_update(const UpdaterConfig& config, const UpdateOffer& offer,
                                    std::chrono::milliseconds timeout, const DownloadProgress& progress) {
  // The key is read first: without a usable key nothing is downloaded at all.
  auto key = parse_minisign_public_key(config.pubkey);
  // The parsed key is kept for the check after the download.
  if (!key) return key.err();

  auto client = http::Client::create();
  if (!client) return client.err();
  http::Request request;
  request.url = offer.url;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", user_agent(config)}};
  request.timeout = timeout;
  request.ca_file = config.ca_file;

  std::string package;
  // The callback can only answer true or false; these two flags tell the code after the call how
  // far it got and why it stopped.
  bool started = false;
  bool too_large = false;
  auto response = client->stream(request, [&](const http::Response& head, std::string_view chunk) {
    // The body of an error answer is neither collected nor reported as progress; the status is
    // turned into an error after the call.
    if (head.status < 200 || head.status > 299) return false;
    if (!started) {
      started = true;
      // Stays null when the header is missing or is no number, which is why the exception is
      // swallowed. The length is only shown to the user; the size limit works on the bytes
      // received.
      Json length = nullptr;
      if (const std::string* announced = head.header("Content-Length")) {
        try {
          length = std::stoull(*announced);
        } catch (...) {
        }
      }
      progress(Json{{"event", "Started"}, {"data", {{"contentLength", length}}}});
    }
    // Tested before appending, so `package` does not grow beyond the limit.
    if (package.size() + chunk.size() > config.max_package_bytes) {
      too_large = true;
      return false;
    }
    package.append(chunk);
    progress(Json{{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
    return true;
  });
  if (!response) return Err::outside_service("Tải gói cập nhật thất bại: " + response.error());
  if (response->status < 200 || response->status > 299) {
    return Err::outside_service("Tải gói cập nhật thất bại: máy chủ trả lời " +
                                http::refusal_account(response->status, std::string_view()));
  }
  // Looked at before `body_error`, so that a transfer stopped by the limit is reported as too
  // large even if stopping it also left a body error.
  if (too_large) {
    return Err::outside_service(
        fmt::format("Gói cập nhật lớn hơn {} MiB; đã dừng tải", config.max_package_bytes >> 20));
  }
  if (response->body_error) return Err::outside_service("Tải gói cập nhật thất bại: " + *response->body_error);
  // An empty body may bring no chunk, and then the callback has not sent "Started"; it is sent
  // here so that a listener sees it before "Finished".
  if (!started) progress(Json{{"event", "Started"}, {"data", {{"contentLength", 0}}}});
  // "Finished" marks the end of the transfer only: the signature is checked after it, and the call
  // can still fail.
  progress(Json{{"event", "Finished"}});

  if (auto verified = verify_minisign(*key, offer.signature, package); !verified) return verified.err();
  return package;
}

// Expects the bytes that download_update returned, since the signature is checked there and not
// here. The ELF checks and the search for absent companions come before the first write, so a
// package they refuse leaves the installation as it was.
Status install_update(const UpdaterConfig& config, std::string_view package) {
  if (config.executable.empty()) return Err::failed("Không xác định được tệp chương trình để cập nhật");
  PackageFiles files;
  if (package.starts_with(kZipMagic)) {
    // The folder belongs to this block, so it is removed before the checks and replacements below;
    // they work on the contents in memory.
    auto folder = UnpackFolder::create(config.executable);
    if (!folder) return folder.err();
    auto unpacked = files_from_zip(config, package, folder->path());
    if (!unpacked) return unpacked.err();
    files = std::move(*unpacked);
  } else {
    // Anything that is not a ZIP is taken as the program itself, and the ELF check below decides
    // whether it is one.
    files.program = std::string(package);
  }
  const std::optional<uint16_t> program_type = native_elf_type(files.program);
  // ET_DYN is allowed because position-independent programs carry that type.
  if (!program_type || (*program_type != ET_EXEC && *program_type != ET_DYN)) {
    return Err::invalid_input(
        fmt::format("Gói cập nhật không phải chương trình Linux cho máy này ({}); không cài đặt", machine_text()));
  }
  // The window's module is opened into the running program: a shared library of this machine that defines the entry
  // the program calls, nothing else.
  for (const auto& [name, bytes] : files.companions) {
    // Comparing with a filled optional refuses both a file that is not ELF for this machine and
    // one of another ELF type.
    if (native_elf_type(bytes) != std::optional<uint16_t>(ET_DYN)) {
      return Err::invalid_input(fmt::format(
          "Tệp {} trong gói cập nhật không phải thư viện dùng chung cho máy này ({}, ET_DYN); không cài đặt", name,
          machine_text()));
    }
    // The search finds an entry for each name, because files_from_zip collects only files that
    // is_companion matched against the same list; `declared` can be dereferenced.
    const auto declared = std::ranges::find(config.companions, name, &Companion::file);
    if (auto problem = library_problem(bytes, declared->entry)) {
      return Err::invalid_input(fmt::format("Tệp {} trong gói cập nhật {}; không cài đặt", name, *problem));
    }
  }
  const std::filesystem::path folder = config.executable.parent_path();
  for (const Companion& companion : config.companions) {
    const std::string& name = companion.file;
    const bool carried = std::ranges::any_of(files.companions, [&](const auto& c) { return c.first == name; });
    std::error_code ec;
    // A companion that is neither in the package nor installed is no obstacle. A bare program
    // carries none, so it is refused as soon as one declared companion stands beside the
    // executable.
    if (!carried && std::filesystem::exists(folder / name, ec)) {
      return Err::invalid_input(fmt::format(
          "Gói cập nhật thiếu {}, tệp đi kèm chương trình ở {}; không cài đặt để chương trình không chạy với tệp của "
          "bản khác",
          name, folder.string()));
    }
  }
  // The companions first, then the program; when a replacement fails, the companions already replaced get their
  // old contents back, so the program keeps running beside its own.
  struct Replaced {
    std::filesystem::path target;
    std::optional<std::string> old;  // none: there was no such file
    unsigned mode;
  };
  std::vector<Replaced> replaced;
  // Files that existed get their old bytes and mode back, and newly added ones are removed. Errors
  // in here are dropped, so the caller reports the failure that led to it.
  auto undo = [&] {
    for (const auto& r : replaced) {
      std::error_code ec;
      if (r.old)
        (void)write_file_atomic(r.target, *r.old, r.mode);
      else
        std::filesystem::remove(r.target, ec);
    }
  };
  for (const auto& [name, bytes] : files.companions) {
    // The mode is read while the old file is still in place, and undo uses the same value.
    Replaced r{.target = folder / name, .old = std::nullopt, .mode = mode_of(folder / name)};
    std::error_code ec;
    if (std::filesystem::exists(r.target, ec)) {
      auto old = read_file(r.target);
      if (!old) return Err::failed("Không đọc được " + r.target.string() + " để cập nhật: " + old.error());
      r.old = std::move(*old);
    }
    if (auto written = write_file_atomic(r.target, bytes, r.mode); !written) {
      undo();
      return Err::failed("Không cài được bản cập nhật vào " + r.target.string() + ": " + written.error());
    }
    // Recorded only after the write succeeded, so undo touches just the files that were really
    // replaced.
    replaced.push_back(std::move(r));
  }
  // Nothing that can fail follows this step, so the program needs no entry in `replaced`.
  if (auto written = write_file_atomic(config.executable, files.program, mode_of(config.executable)); !written) {
    undo();
    return Err::failed("Không cài được bản cập nhật vào " + config.executable.string() + ": " + written.error());
  }
  return Status::Ok();
}

}  // namespace sokara::updater
