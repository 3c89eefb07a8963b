#pragma once

// The project fuzz target's structured form: the entries of a project file as separate parts,
// put into a well-formed zip (first the stored "mimetype") or taken out of one for the seeds.

#include <zip.h>

#include <QByteArray>
#include <QList>
#include <array>
#include <utility>
#include <vector>

#include "ProjectFile.h"

inline constexpr std::array<const char*, 9> kProjectParts = {
    "stack.xml",         "carstyler/project.xml", "data/photo.png",
    "data/selection.png", "data/tint.png",        "data/paintarea.png",
    "data/paint.png",    "carstyler/mask0.png",   "carstyler/mask1.png"};

// A zip of the parts (missing ones left out, extra ones ignored), written as the editor writes.
inline QByteArray ZipFromParts(const QList<QByteArray>& parts) {
  std::vector<std::pair<QString, QByteArray>> entries = {
      {QStringLiteral("mimetype"), QByteArray("image/openraster")}};
  for (qsizetype i = 0; i < parts.size() && i < qsizetype(kProjectParts.size()); ++i)
    entries.emplace_back(QLatin1String(kProjectParts[size_t(i)]), parts[i]);
  return ZipEntries(entries);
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
