// Opening an MP3 (the header check and the probe decoding) and its first decoded frames, on
// any bytes. The bytes live in a memory file that the audio layer opens by path.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AudioDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz.mp3", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
  static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
  if (SampleSourcePtr source = AdrOpenSampleSource(path, TFileFormat::Mp3))
    (void)AdrDecodeFrames(source, 16 * 1152);
  return 0;
}
