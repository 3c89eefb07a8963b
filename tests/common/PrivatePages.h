#pragma once

// How much memory a buffer really holds: its pages that hold memory of this process's own, from
// /proc/self/pagemap. A page read but never written maps the system's shared zero page (a huge
// one in huge-page areas) and is not counted, nor is a page handed back.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The pages wholly inside [bytes, bytes + count) that are present and mapped by this process
// alone; SIZE_MAX when the page map cannot be read.
inline size_t PrivatePages(const void* bytes, size_t count) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<uintptr_t>(bytes);
  const uintptr_t first = (begin + page - 1) / page, end = (begin + count) / page;
  if (end <= first) return 0;
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  std::vector<uint64_t> entries(end - first);
  const auto want = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
  const bool read = pread(fd, entries.data(), size_t(want), off_t(first * sizeof(uint64_t))) == want;
  close(fd);
  if (!read) return SIZE_MAX;
  constexpr uint64_t kPresent = uint64_t{1} << 63, kExclusive = uint64_t{1} << 56;
  size_t held = 0;
  for (uint64_t e : entries) held += (e & kPresent) && (e & kExclusive);
  return held;
}
