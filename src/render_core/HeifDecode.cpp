#include "HeifDecode.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "BoundedDecode.h"
#include "ColourProfile.h"
#include "HeifContainer.h"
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

// The primary picture's declared size checked, and then what every picture of the file promises
// about its decoding: a grid or overlay canvas beyond the limits is reported as the declared size.
TPhotoStatus CheckPrimarySize(const uchar* data, qint64 size, const heif_image_handle* handle) {
  const TPhotoStatus primary =
      CheckPhotoSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
  if (!primary.Ok()) return primary;
  const TPhotoStatus pictures = CheckHeifPictures(data, size);
  if (pictures.Error == TPhotoError::TooLarge) return pictures;
  if (!pictures.Ok()) return TPhotoStatus{pictures.Error, primary.DeclaredSize};
  return primary;
}

// Bytes of a row of 8-bit RGB, padded to whole words.
qint64 RgbRowBytes(qint64 width) { return (3 * width + 3) & ~qint64{3}; }

// Where the child that decodes puts the picture's layout, in front of its pixels.
struct TDecodedLayout {
  int Width = 0;
  int Height = 0;
  qint64 Stride = 0;
};
constexpr qint64 kPixelsOffset = 64;
static_assert(sizeof(TDecodedLayout) <= kPixelsOffset);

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

TDecodedPhoto DecodeHeifPhoto(const uchar* data, qint64 size, qint64 budgetBytes) {
  TDecodedPhoto out;
  TContext context;
  THandle handle;
  out.Error = OpenPrimary(data, size, context, handle);
  if (out.Error != TPhotoError::None) return out;
  if (const TPhotoStatus status = CheckPrimarySize(data, size, handle.get()); !status.Ok()) {
    out.Error = status.Error;
    return out;
  }
  // The picture comes out at the primary's size (after its crop and turn, which libheif has
  // applied to the size it reports); room for either orientation is mapped, untouched pages
  // costing nothing.
  const qint64 w = heif_image_handle_get_width(handle.get());
  const qint64 h = heif_image_handle_get_height(handle.get());
  const qint64 capacity = std::max(h * RgbRowBytes(w), w * RgbRowBytes(h));
  TSharedMemory shared(kPixelsOffset + capacity);
  if (!shared.Mapped()) {
    out.Error = TPhotoError::OutOfMemory;
    return out;
  }
  // libheif and its codecs allocate from the coded stream as they go, beyond what any header
  // says: they decode in a child process held to the budget, writing into the shared pages.
  auto* layout = new (shared.Data()) TDecodedLayout;
  uchar* pixels = shared.Data() + kPixelsOffset;
  out.Error = RunWithinBudget(
      [&] {
        std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(
            heif_decoding_options_alloc(), heif_decoding_options_free);
        if (!options) return TPhotoError::OutOfMemory;
        options->convert_hdr_to_8bit = 1;
        heif_image* decoded = nullptr;
        const heif_error e = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGB, options.get());
        if (e.code != heif_error_Ok || !decoded)
          return e.code == heif_error_Ok ? TPhotoError::Damaged : ErrorOf(e);
        const int iw = heif_image_get_width(decoded, heif_channel_interleaved);
        const int ih = heif_image_get_height(decoded, heif_channel_interleaved);
        int stride = 0;
        const uint8_t* source =
            heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        if (!source || iw <= 0 || ih <= 0 || stride < 3 * iw ||
            qint64(ih) * RgbRowBytes(iw) > capacity)
          return TPhotoError::Damaged;
        for (int y = 0; y < ih; ++y)
          std::memcpy(pixels + y * RgbRowBytes(iw), source + qint64(y) * stride, size_t(iw) * 3);
        *layout = TDecodedLayout{iw, ih, RgbRowBytes(iw)};
        return TPhotoError::None;
      },
      budgetBytes);
  if (out.Error != TPhotoError::None) return out;
  const TDecodedLayout got = *layout;
  if (got.Width <= 0 || got.Height <= 0 || got.Stride != RgbRowBytes(got.Width) ||
      !CheckPhotoSize(got.Width, got.Height).Ok()) {
    out.Error = TPhotoError::Damaged;
    return out;
  }
  out.Picture = shared.TakeAsPicture(kPixelsOffset, got.Width, got.Height, qsizetype(got.Stride),
                                     QImage::Format_RGB888);
  if (out.Picture.isNull()) {
    out.Error = TPhotoError::Damaged;
    return out;
  }
  out.IccProfile = ProfileOf(handle.get());
  return out;
}
