// The project reader on any bytes, two ways. With the first byte even, the rest is the file as
// it stands: the zip reader, its bounds and its refusals. With it odd, the rest is split at each
// byte 0x1E into the entries of a well-formed zip (stack.xml, the editor's own XML, the five layer
// PNGs, one inscription mask), so that the XML readers and the picture checks are reached with
// valid checksums. Whatever is accepted must be a project the editor can apply.
#include <zip.h>

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ProjectFile.h"
#include "project_zip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  const QByteArray bytes = (data[0] & 1) ? ZipFromParts(rest.split('\x1e')) : rest;
  TProject project;
  const TUserError error = DecodeProject(bytes, QStringLiteral("fuzz.ora"), project);
  if (!error.Key.isEmpty()) {
    if (project.Width != 0) std::abort();  // a refused file leaves the project untouched
    return 0;
  }
  if (project.Width < 1 || project.Height < 1) std::abort();
  for (const QImage& layer : project.Layers)
    if (layer.width() != project.Width || layer.height() != project.Height ||
        layer.format() != QImage::Format_RGBA8888)
      std::abort();
  return 0;
}
