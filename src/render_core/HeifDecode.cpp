/*
 * Recognises HEIF and AVIF data by its brands, and turns the primary picture into a size check or
 * an RGB picture with its colour profile. Both of those start alike: libheif parses the container,
 * then the declared size and the largest grid or overlay canvas are checked, the latter by a
 * separate walk over the raw boxes. Only then does the decode run, and the profile is read last,
 * from the same handle. libheif reads the caller's bytes in place, so they must stay valid through
 * the call; the returned picture owns its decoded pixels.
 */
#include "HeifDecode.h"

#include <libheif/heif.h>

#include <QHash>

#include <climits>
#include <cstring>
#include <memory>

#include "ColourProfile.h"
#include "PhotoHeader.h"

namespace {

// Each byte is widened to quint32 before its shift, since a first byte of 0x80 or more would not
// fit a signed int. The caller makes sure that four bytes are there.
quint32 Be32(const uchar* p) {
  return (quint32{p[0]} << 24) | (quint32{p[1]} << 16) | (quint32{p[2]} << 8) | p[3];
}

struct TContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using TContext = std::unique_ptr<heif_context, TContextFree>;
using THandle = std::unique_ptr<heif_image_handle, THandleFree>;

// Codes without a case of their own, such as invalid input or a decoder failure, count as Damaged.
TPhotoError ErrorOf(const heif_error& e) {
  switch (e.code) {
    case heif_error_Ok: return TPhotoError::None;
    case heif_error_Memory_allocation_error: return TPhotoError::OutOfMemory;
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype: return TPhotoError::Unsupported;
    default: return TPhotoError::Damaged;
  }
}

// A bounded reader of the boxes libheif has already accepted, used for what libheif does not
// check: the canvas a grid or overlay picture declares. libheif allocates that canvas before it
// decodes a tile, whatever the picture's own size ("ispe") says, so a few bytes claiming a canvas
// of 28000 x 26000 would reserve most of a gigabyte.
class TBoxReader {
 public:
  // Keeps the pointer without copying, so the bytes must outlive the reader. Positions are offsets
  // from the start of the whole data, also inside nested boxes.
  TBoxReader(const uchar* data, qint64 size) : data_(data), size_(size) {}

  // The first box of `type` among the boxes in [begin, end): its contents' range.
  bool Find(qint64 begin, qint64 end, const char* type, qint64& contentBegin,
            qint64& contentEnd) const {
    for (qint64 at = begin; at + 8 <= end;) {
      quint64 boxSize = Be32(data_ + at);
      qint64 header = 8;
      // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
      // header 16 bytes; a size of 0 means that the box runs to the end of the range.
      if (boxSize == 1) {
        if (at + 16 > end) return false;
        boxSize = quint64(Be32(data_ + at + 8)) << 32 | Be32(data_ + at + 12);
        header = 16;
      } else if (boxSize == 0) {
        boxSize = quint64(end - at);
      }
      // A box at least as long as its header makes the walk move forward, and one that fits the
      // range keeps the cast to qint64 and the next position in bounds.
      if (boxSize < quint64(header) || boxSize > quint64(end - at)) return false;
      if (std::memcmp(data_ + at + 4, type, 4) == 0) {
        contentBegin = at + header;
        contentEnd = at + qint64(boxSize);
        return true;
      }
      at += qint64(boxSize);
    }
    return false;
  }

  // A big-endian unsigned field of 0 to 8 bytes at `at`, advancing it; false past `end`.
  bool Read(qint64& at, qint64 end, int bytes, quint64& value) const {
    // A width of 0 bytes is valid: it reads as 0 and leaves `at` alone, which is how optional
    // "iloc" fields are handled.
    if (bytes < 0 || bytes > 8 || at + bytes > end) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data_[at + i];
    at += bytes;
    return true;
  }

  const uchar* Data() const { return data_; }
  qint64 Size() const { return size_; }

 private:
  const uchar* data_;
  qint64 size_;
};

// Where an item's bytes start ("iloc": its first extent, in the file or in "idat") and how many.
struct TItemBytes {
  // Counted from the start of the file's bytes, also for an item stored in "idat".
  qint64 Begin = 0;
  qint64 Size = 0;
};

// Fills the map from item id to bytes and returns false when "iloc" is absent, cut short or of a
// version above 2. An item whose place cannot be used is left out without failing the rest.
bool ItemLocations(const TBoxReader& boxes, qint64 metaBegin, qint64 metaEnd,
                   QHash<quint32, TItemBytes>& locations) {
  qint64 iloc = 0, ilocEnd = 0, idat = 0, idatEnd = 0;
  if (!boxes.Find(metaBegin, metaEnd, "iloc", iloc, ilocEnd)) return false;
  const bool hasIdat = boxes.Find(metaBegin, metaEnd, "idat", idat, idatEnd);
  quint64 version = 0, flags = 0, sizes = 0, more = 0, count = 0;
  qint64 at = iloc;
  if (!boxes.Read(at, ilocEnd, 1, version) || !boxes.Read(at, ilocEnd, 3, flags) ||
      !boxes.Read(at, ilocEnd, 1, sizes) || !boxes.Read(at, ilocEnd, 1, more) || version > 2)
    return false;
  // Each half byte is a field width in bytes: sizes of 0x44 gives 4-byte offsets and 4-byte
  // lengths. Version 0 has no index field, so its width is 0.
  const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
  const int baseSize = int(more >> 4), indexSize = version == 0 ? 0 : int(more & 15);
  if (!boxes.Read(at, ilocEnd, version < 2 ? 2 : 4, count)) return false;
  for (quint64 item = 0; item < count; ++item) {
    quint64 id = 0, method = 0, reference = 0, base = 0, extents = 0;
    if (!boxes.Read(at, ilocEnd, version < 2 ? 2 : 4, id)) return false;
    if (version > 0 && !boxes.Read(at, ilocEnd, 2, method)) return false;
    method &= 15;
    if (!boxes.Read(at, ilocEnd, 2, reference) || !boxes.Read(at, ilocEnd, baseSize, base) ||
        !boxes.Read(at, ilocEnd, 2, extents))
      return false;
    // Every extent is read although only the first is stored, because `at` must end up at the next
    // item's entry. For a repeated id the first stored location stays.
    for (quint64 e = 0; e < extents; ++e) {
      quint64 index = 0, offset = 0, length = 0;
      if (!boxes.Read(at, ilocEnd, indexSize, index) ||
          !boxes.Read(at, ilocEnd, offsetSize, offset) ||
          !boxes.Read(at, ilocEnd, lengthSize, length))
        return false;
      if (e > 0 || locations.contains(quint32(id))) continue;
      // Method 0 counts from the start of the file, method 1 from the contents of "idat". An
      // origin of -1 marks other methods, or a missing "idat", and the item is passed over.
      const qint64 origin = method == 1 ? (hasIdat ? idat : -1) : method == 0 ? 0 : -1;
      const qint64 limit = method == 1 ? idatEnd : boxes.Size();
      // Base and offset are each held to the limit while still unsigned, so the casts and the sum
      // below cannot overflow.
      if (origin < 0 || base > quint64(limit) || offset > quint64(limit)) continue;
      const qint64 begin = origin + qint64(base) + qint64(offset);
      if (begin < origin || begin > limit) continue;
      const qint64 available = limit - begin;
      // A length of 0, or one past the limit, becomes all the bytes that are left. With 100 bytes
      // available, a length of 500 is stored as 100.
      locations.insert(quint32(id), {begin, length == 0 || length > quint64(available)
                                                ? available
                                                : qint64(length)});
    }
  }
  return true;
}

// The largest canvas any grid ("grid") or overlay ("iovl") item of the file declares, in pixels,
// with its size; an empty size when there is none or the boxes cannot be read this far.
QSize LargestDerivedCanvas(const uchar* data, qint64 size) {
  const TBoxReader boxes(data, size);
  qint64 meta = 0, metaEnd = 0, iinf = 0, iinfEnd = 0;
  if (!boxes.Find(0, size, "meta", meta, metaEnd)) return {};
  meta += 4;  // version and flags
  if (!boxes.Find(meta, metaEnd, "iinf", iinf, iinfEnd)) return {};
  quint64 iinfVersion = 0, count = 0, skip = 0;
  qint64 at = iinf;
  // The entry count is read just to step over it: the loop below goes by the boxes it finds.
  if (!boxes.Read(at, iinfEnd, 1, iinfVersion) || !boxes.Read(at, iinfEnd, 3, skip) ||
      !boxes.Read(at, iinfEnd, iinfVersion == 0 ? 2 : 4, count))
    return {};
  QHash<quint32, bool> derived;  // item -> whether it is an overlay (else a grid)
  // The step to entryEnd sits in the loop header, so a `continue` on an unreadable entry still
  // moves on to the next one.
  for (qint64 entry = 0, entryEnd = 0; boxes.Find(at, iinfEnd, "infe", entry, entryEnd);
       at = entryEnd) {
    quint64 version = 0, id = 0;
    qint64 field = entry;
    // Entries below version 2 carry no four-letter item type. Version 2 has a 16-bit id, later
    // ones a 32-bit id, and the two bytes skipped before the type are the protection index.
    if (!boxes.Read(field, entryEnd, 1, version) || !boxes.Read(field, entryEnd, 3, skip) ||
        version < 2 || !boxes.Read(field, entryEnd, version == 2 ? 2 : 4, id) ||
        !boxes.Read(field, entryEnd, 2, skip) || field + 4 > entryEnd)
      continue;
    if (std::memcmp(data + field, "grid", 4) == 0) derived.insert(quint32(id), false);
    if (std::memcmp(data + field, "iovl", 4) == 0) derived.insert(quint32(id), true);
  }
  QHash<quint32, TItemBytes> locations;
  if (derived.isEmpty() || !ItemLocations(boxes, meta, metaEnd, locations)) return {};
  QSize largest;
  for (auto item = derived.cbegin(); item != derived.cend(); ++item) {
    const auto location = locations.constFind(item.key());
    if (location == locations.cend()) continue;
    qint64 field = location->Begin;
    const qint64 end = location->Begin + location->Size;
    quint64 version = 0, flags = 0, skipped = 0, width = 0, height = 0;
    if (!boxes.Read(field, end, 1, version) || !boxes.Read(field, end, 1, flags)) continue;
    // The lowest flag bit selects 32-bit sizes. A grid with flags 0 is thus version, flags, rows,
    // columns, then two 2-byte sizes: eight bytes in all.
    const int fieldSize = (flags & 1) ? 4 : 2;
    // A grid gives its rows and columns, an overlay its canvas's fill colour, before the size.
    const int before = item.value() ? 8 : 2;
    if (!boxes.Read(field, end, before > 4 ? 4 : before, skipped) ||
        (before > 4 && !boxes.Read(field, end, before - 4, skipped)) ||
        !boxes.Read(field, end, fieldSize, width) || !boxes.Read(field, end, fieldSize, height))
      continue;
    // The areas are compared as doubles because two 32-bit sides can multiply past 64-bit signed
    // range. The sides are capped at INT_MAX since 4294967295 cast to int would turn negative, and
    // the caller would take the size for "no canvas".
    if (!largest.isValid() || double(width) * double(height) >
                                  double(largest.width()) * double(largest.height()))
      largest = QSize(int(std::min<quint64>(width, INT_MAX)), int(std::min<quint64>(height, INT_MAX)));
  }
  return largest;
}

// The container parsed (boxes only, no picture decoded) and its primary picture's handle.
TPhotoError OpenPrimary(const uchar* data, qint64 size, TContext& context, THandle& handle) {
  context.reset(heif_context_alloc());
  if (!context) return TPhotoError::OutOfMemory;
  heif_context_set_maximum_image_size_limit(context.get(), kMaxPhotoSide);
  // The context goes on referring to `data` after this call, so the bytes must outlive it.
  heif_error e = heif_context_read_from_memory_without_copy(context.get(), data, size_t(size),
                                                            nullptr);
  if (e.code != heif_error_Ok) return ErrorOf(e);
  heif_image_handle* primary = nullptr;
  e = heif_context_get_primary_image_handle(context.get(), &primary);
  // The handle takes ownership before the error is looked at, so each return below releases it.
  handle.reset(primary);
  if (e.code != heif_error_Ok) return ErrorOf(e);
  return primary ? TPhotoError::None : TPhotoError::Damaged;
}

// The profile a colour description box gives when it is not sRGB's primaries.
QByteArray NclxProfile(const heif_image_handle* handle) {
  heif_color_profile_nclx* nclx = nullptr;
  // libheif may hand out the description together with an error: it is freed either way.
  if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) {
    heif_nclx_color_profile_free(nclx);
    return {};
  }
  QByteArray profile;
  const int primaries = nclx->color_primaries;
  // BT.709 primaries are sRGB's own, and unspecified ones say nothing to build from: both give an
  // empty profile, as does a white point without positive coordinates.
  if (primaries != heif_color_primaries_ITU_R_BT_709_5 &&
      primaries != heif_color_primaries_unspecified && nclx->color_primary_white_x > 0 &&
      nclx->color_primary_white_y > 0) {
    TToneCurve curve = TToneCurve::Srgb;
    // System M sets only the curve and relies on this 2.2. A transfer without a case keeps the
    // sRGB curve.
    double gamma = 2.2;
    switch (nclx->transfer_characteristics) {
      case heif_transfer_characteristic_ITU_R_BT_709_5:
      case heif_transfer_characteristic_ITU_R_BT_601_6:
      case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
      case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: curve = TToneCurve::Bt709; break;
      case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: curve = TToneCurve::Gamma; break;
      case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        curve = TToneCurve::Gamma;
        gamma = 2.8;
        break;
      case heif_transfer_characteristic_linear:
        curve = TToneCurve::Gamma;
        gamma = 1.0;
        break;
      default: break;
    }
    profile = RgbIccProfile({nclx->color_primary_red_x, nclx->color_primary_red_y,
                             nclx->color_primary_green_x, nclx->color_primary_green_y,
                             nclx->color_primary_blue_x, nclx->color_primary_blue_y,
                             nclx->color_primary_white_x, nclx->color_primary_white_y},
                            curve, gamma);
  }
  heif_nclx_color_profile_free(nclx);
  return profile;
}

// An embedded ICC profile is taken as it is. If it is empty, too large or unreadable the result is
// empty, with no second try through the colour description box.
QByteArray ProfileOf(const heif_image_handle* handle) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > size_t(kMaxIccProfileBytes)) return {};
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, bytes.data()).code != heif_error_Ok)
      return {};
    return bytes;
  }
  return type == heif_color_profile_type_nclx ? NclxProfile(handle) : QByteArray();
}

// The primary picture's declared size checked, and every grid or overlay canvas with it: a canvas
// beyond the limits is reported as the declared size.
TPhotoStatus CheckPrimarySize(const uchar* data, qint64 size, const heif_image_handle* handle) {
  const TPhotoStatus primary =
      CheckPhotoSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
  if (!primary.Ok()) return primary;
  const QSize canvas = LargestDerivedCanvas(data, size);
  if (canvas.isValid()) {
    const TPhotoStatus derived = CheckPhotoSize(canvas.width(), canvas.height());
    // Only TooLarge counts here. Any other result for the canvas leaves the primary picture's own
    // status in place.
    if (derived.Error == TPhotoError::TooLarge) return derived;
  }
  return primary;
}

}  // namespace

bool LooksLikeHeif(const uchar* data, qint64 size) {
  // A file-type box first: its size, "ftyp", the main brand, a version, compatible brands.
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  // A box that claims more than the data holds is cut to the data, which keeps the brand
  // comparisons in bounds.
  const qint64 boxSize = std::min<qint64>(Be32(data), size);
  static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "mif1", "avif", "avis",
                                        "msf1", "hevc", "hevx"};
  // Offset 8 is the main brand and 12 the version, which is no brand, so the first step is 8 and
  // later ones 4. A 24-byte box is checked at 8, 16 and 20.
  for (qint64 at = 8; at + 4 <= boxSize; at += at == 8 ? 8 : 4)
    for (const char* brand : kBrands)
      if (std::memcmp(data + at, brand, 4) == 0) return true;
  return false;
}

TPhotoStatus HeifHeader(const uchar* data, qint64 size) {
  TContext context;
  THandle handle;
  if (const TPhotoError error = OpenPrimary(data, size, context, handle);
      error != TPhotoError::None)
    return TPhotoStatus{error == TPhotoError::Damaged ? TPhotoError::NoSize : error, QSize()};
  return CheckPrimarySize(data, size, handle.get());
}

TDecodedPhoto DecodeHeifPhoto(const uchar* data, qint64 size) {
  TDecodedPhoto out;
  TContext context;
  THandle handle;
  out.Error = OpenPrimary(data, size, context, handle);
  if (out.Error != TPhotoError::None) return out;
  if (!CheckPrimarySize(data, size, handle.get()).Ok()) {
    out.Error = TPhotoError::TooLarge;
    return out;
  }
  std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
      heif_decoding_options_alloc(), heif_decoding_options_free);
  if (!options) {
    out.Error = TPhotoError::OutOfMemory;
    return out;
  }
  // Pictures of 10 or 12 bits come out with 8, matching the three bytes a pixel that the code
  // below counts on.
  options->convert_hdr_to_8bit = 1;
  heif_image* decoded = nullptr;
  const heif_error e = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                                         heif_chroma_interleaved_RGB, options.get());
  // Owned before the error test, so a picture handed out along with an error is still released.
  std::unique_ptr<heif_image, TImageFree> image(decoded);
  if (e.code != heif_error_Ok || !image) {
    out.Error = e.code == heif_error_Ok ? TPhotoError::Damaged : ErrorOf(e);
    return out;
  }
  const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const uint8_t* pixels =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The size is checked again because the decoded picture, not the container's claim, is what gets
  // used. The stride must hold a full row: 1000 pixels need at least 3000 bytes.
  if (!pixels || w <= 0 || h <= 0 || stride < 3 * w || !CheckPhotoSize(w, h).Ok()) {
    out.Error = TPhotoError::Damaged;
    return out;
  }
  // The picture uses libheif's pixels as they are; it frees them when the last copy goes.
  heif_image* owner = image.release();
  out.Picture = QImage(
      pixels, w, h, stride, QImage::Format_RGB888,
      [](void* p) { heif_image_release(static_cast<heif_image*>(p)); }, owner);
  // A null QImage has not taken over the pixels and will not run the cleanup function, so they are
  // released here.
  if (out.Picture.isNull()) {
    heif_image_release(owner);
    out.Error = TPhotoError::OutOfMemory;
    return out;
  }
  // A missing or unreadable profile leaves this empty and does not fail the decode.
  out.IccProfile = ProfileOf(handle.get());
  return out;
}
