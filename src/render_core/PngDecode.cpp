/*
 * Decodes PNG bytes held in memory through libpng, and measures or trims such files by walking
 * their chunks by hand. DecodePngWhole compares the header's size with the caller's before
 * creating any libpng state, then sets the limits and the memory reader and lets ReadWhole do the
 * reading. An error inside libpng jumps back into ReadWhole, which reports failure, and the
 * picture is handed out only once the end of the file has been read. The hand parsing relies on
 * the PNG chunk layout: four bytes of big-endian length, four of type, the data, four of checksum.
 */
#include "PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "Photo.h"

namespace {

// What libpng may keep of the chunks it processes: an eXIf block is a few kilobytes, a palette
// under one.
constexpr png_alloc_size_t kMaxChunkBytes = 4 << 20;
constexpr png_uint_32 kMaxStoredChunks = 16;

quint32 Be32(const char* p) {
  const auto* u = reinterpret_cast<const uchar*>(p);
  return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

bool HasSignature(const QByteArray& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.constData(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

struct TMemorySource {
  const uchar* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<TMemorySource*>(png_get_io_ptr(png));
  // Comparing with what is left, rather than adding length to pos, cannot overflow. png_error does
  // not return, so the copy below never runs past the end.
  if (length > src->size - src->pos) png_error(png, "Read Error");
  std::memcpy(out, src->data + src->pos, length);
  src->pos += length;
}

// The decoding proper; the picture and the row pointers live in the caller, so the jump back from
// libpng skips no destructor.
bool ReadWhole(png_structp png, png_infop info, QSize size, QImage::Format format, QImage& image,
               std::vector<png_bytep>& rows) {
  // setjmp returns zero on the first pass; after the error handler's longjmp it returns again with
  // a non-zero value, and the decode ends here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int width = int(png_get_image_width(png, info));
  const int height = int(png_get_image_height(png, info));
  if (QSize(width, height) != size) return false;
  png_set_expand(png);  // palette and low-depth grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  const bool alpha = format == QImage::Format_RGBA8888;
  // After png_set_expand a tRNS chunk counts as alpha, so the 0xFF filler goes only to pictures
  // that have none.
  if (alpha)
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  else
    png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  // Every transformation must be requested before this call, which makes the row size below
  // describe the converted pixels.
  png_read_update_info(png, info);
  // libpng writes whole rows through bare pointers, so their size must match the format: 100
  // pixels take 400 bytes with alpha, 300 without.
  if (png_get_rowbytes(png, info) != size_t(width) * (alpha ? 4 : 3)) return false;
  image = QImage(width, height, format);
  if (image.isNull()) return false;
  rows.resize(size_t(height));
  // QImage pads its lines to four bytes (5 RGB pixels use 15 of 16), so each pointer comes from
  // scanLine.
  for (int y = 0; y < height; ++y) rows[size_t(y)] = image.scanLine(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

void LimitPngChunks(png_struct_def* png, bool keepExif) {
  // A negative count covers every chunk but IHDR, PLTE, tRNS, IDAT and IEND.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // The exception has to follow the blanket rule above, which would otherwise cover eXIf again.
  // The name is passed as four letters and a closing zero.
  if (keepExif) {
    static const png_byte kExif[] = {'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kExif, 1);
  }
  png_set_chunk_cache_max(png, kMaxStoredChunks);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_user_limits(png, kMaxPhotoSide, kMaxPhotoSide);
}

QSize PngDeclaredSize(const QByteArray& bytes) {
  // Signature, chunk length and type, then the 13 bytes of IHDR data: 29 bytes at least, with the
  // type at 12, the width at 16 and the height at 20.
  if (!HasSignature(bytes) || bytes.size() < 8 + 8 + 13 ||
      std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0)
    return QSize();
  const quint32 w = Be32(bytes.constData() + 16), h = Be32(bytes.constData() + 20);
  if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return QSize();
  return QSize(int(w), int(h));
}

bool DecodePngWhole(const QByteArray& bytes, QSize size, QImage::Format format, QImage& out) {
  if (format != QImage::Format_RGBA8888 && format != QImage::Format_RGB888) return false;
  if (size.width() < 1 || size.height() < 1 || PngDeclaredSize(bytes) != size) return false;
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, nullptr, [](png_structp p, png_const_charp) { png_longjmp(p, 1); },
      [](png_structp, png_const_charp) {});
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  QImage image;
  std::vector<png_bytep> rows;
  bool ok = false;
  if (info) {
    LimitPngChunks(png, false);
    // Replaces the general side limit set just before with the exact size expected.
    png_set_user_limits(png, png_uint_32(size.width()), png_uint_32(size.height()));
    TMemorySource src{reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()), 0};
    png_set_read_fn(png, &src, ReadFromMemory);
    ok = ReadWhole(png, info, size, format, image, rows);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (ok) out = std::move(image);
  return ok;
}

QByteArray PngWithoutAncillaryChunks(const QByteArray& bytes, bool keepExif) {
  if (!HasSignature(bytes)) return bytes;
  QByteArray out = bytes.left(8);
  qsizetype pos = 8;
  while (pos < bytes.size()) {
    const qsizetype left = bytes.size() - pos;
    const quint32 length = left >= 8 ? Be32(bytes.constData() + pos) : 0;
    // A chunk takes 12 bytes besides its data: with 20 left, a length of 8 fits, while 9 counts as
    // cut short and the rest is copied unchanged.
    if (left < 12 || length > quint32(left - 12)) {
      out += bytes.mid(pos);
      break;
    }
    const QByteArrayView type(bytes.constData() + pos + 4, 4);
    // PNG marks critical chunks by a capital first letter; tRNS has a small one, so it must be
    // named or transparency would be lost.
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    if (critical || type == "tRNS" || (keepExif && type == "eXIf"))
      out += QByteArrayView(bytes.constData() + pos, qsizetype(length) + 12);
    pos += qsizetype(length) + 12;
    if (type == "IEND") break;
  }
  return out;
}
