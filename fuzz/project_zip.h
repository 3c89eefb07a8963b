#pragma once

// The project fuzz target's structured form: the entries of a project file as separate parts,
// put into a well-formed zip (first the stored "mimetype") or taken out of one for the seeds.

#include <zip.h>

#include <QByteArray>
#include <QList>
#include <array>

inline constexpr std::array<const char*, 9> kProjectParts = {
    "stack.xml",         "carstyler/project.xml", "data/photo.png",
    "data/selection.png", "data/tint.png",        "data/paintarea.png",
    "data/paint.png",    "carstyler/mask0.png",   "carstyler/mask1.png"};

// A zip of the parts (missing ones left out, extra ones ignored).
inline QByteArray ZipFromParts(const QList<QByteArray>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* zip = out ? zip_open_from_source(out, ZIP_TRUNCATE, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    if (out) zip_source_free(out);
    return {};
  }
  zip_source_keep(out);
  auto add = [zip](const char* name, const QByteArray& bytes, bool store) {
    zip_source_t* s = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t at = s ? zip_file_add(zip, name, s, ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0 && s) zip_source_free(s);
    if (at >= 0 && store) zip_set_file_compression(zip, zip_uint64_t(at), ZIP_CM_STORE, 0);
  };
  static const QByteArray mime("image/openraster");
  add("mimetype", mime, true);
  for (qsizetype i = 0; i < parts.size() && i < qsizetype(kProjectParts.size()); ++i)
    add(kProjectParts[size_t(i)], parts[i], false);
  if (zip_close(zip) != 0) {
    zip_discard(zip);
    zip_source_free(out);
    return {};
  }
  QByteArray bytes;
  if (zip_source_open(out) == 0) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
      bytes.resize(qsizetype(st.size));
      if (zip_source_read(out, bytes.data(), st.size) != zip_int64_t(st.size)) bytes.clear();
    }
    zip_source_close(out);
  }
  zip_source_free(out);
  return bytes;
}

// The parts of a project file, in the order above; an entry that is not there is empty.
inline QList<QByteArray> PartsFromZip(const QByteArray& file) {
  QList<QByteArray> parts;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* in = zip_source_buffer_create(file.constData(), zip_uint64_t(file.size()), 0, &error);
  zip_t* zip = in ? zip_open_from_source(in, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    if (in) zip_source_free(in);
    return parts;
  }
  for (const char* name : kProjectParts) {
    QByteArray bytes;
    zip_stat_t st;
    zip_file_t* f = zip_stat(zip, name, 0, &st) == 0 ? zip_fopen(zip, name, 0) : nullptr;
    if (f) {
      bytes.resize(qsizetype(st.size));
      if (zip_fread(f, bytes.data(), st.size) != zip_int64_t(st.size)) bytes.clear();
      zip_fclose(f);
    }
    parts << bytes;
  }
  zip_close(zip);
  return parts;
}
