/*
 * Builds ZIP archives, DOCX files and PDFs in memory, renders PDFs back to grey images through
 * pdftoppm, and writes shell scripts that take the place of the OCR programs. Both PDF makers fill
 * a list of object bodies whose position decides the object number, then pass it to assemble_pdf,
 * which works out the byte offsets. A DOCX is a two-member call of the ZIP maker. The scripts and
 * the reader of their calls share nothing but the log files in the bin directory, so both must
 * agree on those names.
 */
#include "documents/document_fixtures.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "core/fs.h"
#include "support/child_process.h"

namespace sokara::testing {

namespace {

// Low byte first, as ZIP stores its numbers; bits above the sixteenth are dropped. Through u32,
// 0x04034b50 comes out as the bytes 50 4B 03 04.
void u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void u32(std::string& out, std::uint32_t v) {
  u16(out, v & 0xFFFF);
  u16(out, v >> 16);
}

// The negative window size asks zlib for a bare deflate stream without its header and checksum,
// which is the form ZIP method 8 holds.
std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is the most one Z_FINISH call can need with these settings, so a single deflate
  // call is enough and no output loop is required.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string zstd_frame(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

// Parentheses delimit a PDF string and the backslash escapes, so each gets a backslash before it:
// "No.): 1" becomes "No.\): 1".
std::string pdf_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Assembles numbered objects (1-based, in order) into a PDF with a cross-reference table; object 1 is the catalog.
std::string assemble_pdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number. The header above
    // is 9 + 6 bytes, so object 1 starts at offset 15.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
  }
  const std::size_t xref = out.size();
  // Entry 0 is the head of the free list, hence one entry more than there are objects. Each entry
  // must be exactly 20 bytes, so the blank before the newline has to stay.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t off : offsets) out += fmt::format("{:010} 00000 n \n", off);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
  return out;
}

// /Length counts the data alone, not the newline written before "endstream".
std::string stream_object(const std::string& dict_entries, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict_entries, data.size(), data);
}

void write_script(const std::filesystem::path& path, const std::string& body) {
  // The temporary stream is closed at the end of this statement, so the script is complete before
  // its mode is changed.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

}  // namespace

// One pass fills two buffers: `out` takes each local header with its data, `central` the matching
// directory record, appended at the end. Sizes and offsets are cut to 32 bits and the member count
// to 16, so larger archives cannot be made. An empty list gives just the 22-byte end record.
std::string make_zip(const std::vector<ZipMember>& members) {
  std::string out, central;
  for (const ZipMember& m : members) {
    // The checksum covers the unpacked data, whatever the method.
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const std::string packed = m.method == ZipMember::Method::Store     ? m.data
                               : m.method == ZipMember::Method::Deflate ? deflate_raw(m.data)
                                                                        : zstd_frame(m.data);
    const std::uint32_t method = m.method == ZipMember::Method::Store     ? 0
                                 : m.method == ZipMember::Method::Deflate ? 8
                                                                          : 93;
    const std::uint32_t version = m.method == ZipMember::Method::Zstd ? 63 : 20;
    // Read before the local header is written; the directory record below uses it to lead back to
    // this header.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    u32(out, 0x04034b50);
    u16(out, version);
    u16(out, 0);
    u16(out, method);
    u16(out, 0);
    // Packed DOS date for month 1, day 1 of year 0 of the format (1 << 5 | 1), with time 0 before
    // it. Being constant, it keeps the bytes independent of the clock.
    u16(out, 0x21);
    u32(out, crc);
    u32(out, static_cast<std::uint32_t>(packed.size()));
    u32(out, static_cast<std::uint32_t>(m.data.size()));
    u16(out, static_cast<std::uint32_t>(m.name.size()));
    u16(out, 0);
    out += m.name;
    out += packed;
    // Method, checksum, sizes and name must repeat the local header's values, so a change to one
    // block belongs in the other too.
    u32(central, 0x02014b50);
    u16(central, 63);
    u16(central, version);
    u16(central, 0);
    u16(central, method);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, static_cast<std::uint32_t>(packed.size()));
    u32(central, static_cast<std::uint32_t>(m.data.size()));
    u16(central, static_cast<std::uint32_t>(m.name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u32(central, 0);
    u32(central, offset);
    central += m.name;
  }
  const std::uint32_t central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  // The same count twice: entries on this disk and entries in all.
  u16(out, static_cast<std::uint32_t>(members.size()));
  u16(out, static_cast<std::uint32_t>(members.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, central_offset);
  u16(out, 0);
  return out;
}

// `body` goes in unescaped, so a caller can also make malformed XML. `method` applies to
// word/document.xml alone.
std::string make_docx(const std::string& body, ZipMember::Method method) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
      body + "</w:body></w:document>";
  return make_zip(
      {{"[Content_Types].xml", "<Types/>", ZipMember::Method::Deflate}, {"word/document.xml", xml, method}});
}

std::string make_text_pdf(const std::vector<std::vector<PdfText>>& pages) {
  // 1 catalog, 2 pages, 3 font, then a page and its content per page.
  std::vector<std::string> objects(3);
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Page i is object 4 + 2i and its content the next one: 4 and 5, then 6 and 7. The two
    // push_back calls below must keep that order.
    const std::size_t page_obj = 4 + 2 * i;
    kids += fmt::format("{} 0 R ", page_obj);
    std::string content;
    for (const PdfText& t : pages[i]) {
      // PDF measures from the bottom edge, so y is flipped. Text of size 12 at y = 72 gets its
      // baseline at 792 - 72 - 12 = 708.
      content += fmt::format("BT /F1 {} Tf {} {} Td ({}) Tj ET\n", t.size, t.x, 792 - t.y - t.size, pdf_escape(t.text));
    }
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                    ">> >> /Contents {} 0 R >>",
                    page_obj + 1));
    objects.push_back(stream_object("", content));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  return assemble_pdf(objects);
}

std::string make_image_pdf(const std::vector<GrayImage>& pages, double dpi) {
  std::vector<std::string> objects(2);
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const GrayImage& img = pages[i];
    // Three objects per page, in the order page, content, image: 3, 4, 5, then 6, 7, 8.
    const std::size_t page_obj = 3 + 3 * i;
    // Pixels to points: 1275 pixels at 150 dpi give 612 points.
    const double w = img.width * 72.0 / dpi, h = img.height * 72.0 / dpi;
    kids += fmt::format("{} 0 R ", page_obj);
    objects.push_back(
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /XObject << /Im0 {} 0 R "
                    ">> >> /Contents {} 0 R >>",
                    w, h, page_obj + 2, page_obj + 1));
    objects.push_back(stream_object("", fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", w, h)));
    uLongf packed_size = compressBound(img.pixels.size());
    std::string packed(packed_size, '\0');
    // Here the zlib header is wanted, as FlateDecode expects it. packed_size goes in as the
    // capacity and comes back as the length.
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(img.pixels.data()),
             img.pixels.size());
    packed.resize(packed_size);
    objects.push_back(stream_object(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace "
                                                "/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                                img.width, img.height),
                                    packed));
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size());
  return assemble_pdf(objects);
}

// Collects each .pgm file in `work`, so the directory must not hold pages of an earlier rendering.
std::vector<GrayImage> render_pdf_pages(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& work) {
  std::filesystem::create_directories(work);
  const auto prefix = work / "render";
  if (run_process({"pdftoppm", "-gray", "-r", std::to_string(dpi), pdf.string(), prefix.string()}).exit_code != 0) {
    return {};
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    if (e.path().extension() == ".pgm") files.push_back(e.path());
  }
  // Directory order is unspecified; pdftoppm pads its page numbers to one width, so name order is
  // page order.
  std::sort(files.begin(), files.end());
  std::vector<GrayImage> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::string magic;
    GrayImage img;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    // Skips exactly the one white-space byte after the header; skipping more could swallow pixels
    // whose value is that of a blank.
    in.get();
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height);
    in.read(img.pixels.data(), static_cast<std::streamsize>(img.pixels.size()));
    // One unreadable or short file voids the whole result, so a caller does not get a partial set.
    if (magic != "P5" || maxval != 255 || !in) return {};
    out.push_back(std::move(img));
  }
  return out;
}

void install_fake_ocr(const std::filesystem::path& bin, const FakeOcr& fake) {
  std::filesystem::create_directories(bin);
  // Joining with an empty name leaves a trailing separator, so the scripts can put the log's name
  // right after it.
  const std::string log = (bin / "").string();
  // Logging comes first, so "-v" probes are recorded too, and they exit 0 whatever pdftoppm_exit
  // is. The empty loop leaves the last argument, the output prefix, in `last`; images are made
  // before the exit code is returned.
  write_script(bin / (fake.pdftoppm_exe_only ? "pdftoppm.exe" : "pdftoppm"),
               fmt::format(R"SH(echo "$*" >> '{0}pdftoppm.log'
if [ "$1" = "-v" ]; then echo "pdftoppm version 0.0 (fake)" >&2; exit 0; fi
for last; do :; done
i=1
while [ $i -le {1} ]; do : > "$last-$(printf %02d $i).png"; i=$((i+1)); done
exit {2}
)SH",
                           log, fake.pdftoppm_images, fake.pdftoppm_exit));
  std::string blank_cases;
  // The pattern matches the names the fake pdftoppm gives: page 3 is "*-03.png".
  for (int p : fake.blank_pages)
    blank_cases += fmt::format("  *-{:02}.png) printf '  \\n\\n' > \"$2.txt\"; exit 0;;\n", p);
  const std::string hang =
      fake.hang_on_page > 0 ? fmt::format("  *-{:02}.png) sleep 60; exit 0;;\n", fake.hang_on_page) : std::string();
  // Blank pages are tested before the hanging one, so a page in both is blank. Other images get a
  // text naming the image, which tells pages apart.
  write_script(bin / "tesseract", fmt::format(R"SH(echo "$*" >> '{0}tesseract.log'
case "$1" in
  --version) echo "tesseract 0.0 (fake)"; exit 0;;
  --list-langs) printf 'List of available languages in "/fake" (2):\n{1}\n'; exit 0;;
esac
case "$1" in
{2}{3}esac
name=$(basename "$1" .png)
printf '\n  Văn bản nhận dạng của ảnh %s, đủ dài để dùng được.  \n' "$name" > "$2.txt"
)SH",
                                              log, fake.languages, blank_cases, hang));
}

// A program that was not called has no log, which gives an empty list.
std::vector<std::string> fake_calls(const std::filesystem::path& bin, const std::string& name) {
  std::vector<std::string> lines;
  std::ifstream in(bin / (name + ".log"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace sokara::testing
