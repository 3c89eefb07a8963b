#include "BoundedDecode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <climits>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A memory figure of the process from its status ("VmData:" the writable private memory mapped,
// "VmRSS:" and "VmHWM:" the memory resident now and at most), in bytes, read with system calls
// alone as a freshly forked child or a crash handler may; -1 when it cannot be read.
qint64 StatusBytes(const char* field) {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[8192];
  qint64 length = 0;
  for (ssize_t got; length < qint64(sizeof text) - 1 &&
                    (got = ::read(fd, text + length, sizeof text - 1 - size_t(length))) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    length += got;
  }
  ::close(fd);
  text[length] = '\0';
  const char* at = std::strstr(text, field);
  if (!at) return -1;
  at += std::strlen(field);
  char* end = nullptr;
  const long long kilobytes = std::strtoll(at, &end, 10);
  return end == at || kilobytes < 0 ? -1 : qint64(kilobytes) * 1024;
}

// What the child tells the parent, in memory they share.
struct TChildReport {
  std::atomic<int> Finished;
  std::atomic<int> Error;
};
static_assert(std::atomic<int>::is_always_lock_free);

// Set in the child only: its report, the memory resident when it started, and how much more
// resident at most makes a failure count as the want of memory (half the budget): libraries
// seldom tell a failed allocation from damaged data, nor survive every one.
TChildReport* g_childReport = nullptr;
qint64 g_residentAtStart = -1;
qint64 g_nearTheBudgetBytes = 0;

bool RanOutOfMemory() {
  const qint64 peak = StatusBytes("\nVmHWM:");
  return g_residentAtStart >= 0 && peak >= 0 && peak - g_residentAtStart >= g_nearTheBudgetBytes;
}

void OnChildCrash(int signal) {
  g_childReport->Error.store(int(RanOutOfMemory() ? TPhotoError::OutOfMemory : TPhotoError::Damaged));
  g_childReport->Finished.store(1);
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

[[noreturn]] void RunChild(const std::function<TPhotoError()>& work, qint64 budgetBytes,
                           TChildReport* report) {
  // The program's own handlers (a crash report, a journal's last words) are not the child's.
  for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    std::signal(s, SIG_DFL);
  std::signal(SIGPIPE, SIG_IGN);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  // Writable private memory counts what a decoder allocates (heap, thread stacks), not the
  // address space reserved ahead (the allocator's per-thread arenas, a sanitizer's shadow).
  const qint64 now = StatusBytes("\nVmData:");
  if (now >= 0) {
    const rlimit limit{rlim_t(now + budgetBytes), rlim_t(now + budgetBytes)};
    ::setrlimit(RLIMIT_DATA, &limit);
  }
  g_residentAtStart = StatusBytes("\nVmRSS:");
  g_nearTheBudgetBytes = budgetBytes / 2;
  g_childReport = report;
  for (const int s : {SIGSEGV, SIGBUS, SIGABRT}) std::signal(s, OnChildCrash);
  std::set_new_handler([] {
    g_childReport->Error.store(int(TPhotoError::OutOfMemory));
    g_childReport->Finished.store(1);
    ::_exit(0);
  });
  TPhotoError error = TPhotoError::Damaged;
  try {
    error = work();
  } catch (const std::bad_alloc&) {
    error = TPhotoError::OutOfMemory;
  } catch (...) {
    error = TPhotoError::Damaged;
  }
  if (error == TPhotoError::Damaged && RanOutOfMemory()) error = TPhotoError::OutOfMemory;
  report->Error.store(int(error));
  report->Finished.store(1);
  ::_exit(0);
}

}  // namespace

TSharedMemory::TSharedMemory(qint64 bytes) {
  if (bytes <= 0) return;
  void* map = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                     -1, 0);
  if (map == MAP_FAILED) return;
  data_ = static_cast<uchar*>(map);
  size_ = bytes;
}

TSharedMemory::~TSharedMemory() {
  if (data_) ::munmap(data_, size_t(size_));
}

QImage TSharedMemory::TakeAsPicture(qint64 offset, int width, int height, qsizetype stride,
                                    QImage::Format format) {
  if (!data_ || width <= 0 || height <= 0 || offset < 0 || stride <= 0 ||
      offset + qint64(stride) * height > size_)
    return QImage();
  struct TMapping {
    void* Data;
    size_t Size;
  };
  auto* mapping = new TMapping{data_, size_t(size_)};
  QImage picture(
      data_ + offset, width, height, stride, format,
      [](void* m) {
        auto* owned = static_cast<TMapping*>(m);
        ::munmap(owned->Data, owned->Size);
        delete owned;
      },
      mapping);
  if (picture.isNull()) {
    delete mapping;
    return picture;
  }
  data_ = nullptr;
  size_ = 0;
  return picture;
}

TPhotoError RunWithinBudget(const std::function<TPhotoError()>& work, qint64 budgetBytes,
                            int timeLimitMs) {
  TSharedMemory shared(sizeof(TChildReport));
  if (!shared.Mapped()) return TPhotoError::OutOfMemory;
  auto* report = new (shared.Data()) TChildReport{{0}, {int(TPhotoError::Damaged)}};
  // The free part of the heap stays mapped in the child, and what the child takes from there is
  // not counted: it is handed back to the system first, all but what lies between blocks in use.
  ::malloc_trim(0);
  const pid_t child = ::fork();
  if (child < 0) return TPhotoError::OutOfMemory;
  if (child == 0) RunChild(work, budgetBytes, report);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
  // A descriptor of the child wakes the wait the moment it ends; without one, short naps.
  const int childFd = int(::syscall(SYS_pidfd_open, child, 0));
  auto pause = std::chrono::microseconds(50);
  int status = 0;
  bool timedOut = false;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      status = -1;  // reaped elsewhere: the report alone tells
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      ::kill(child, SIGKILL);
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      timedOut = true;
      break;
    }
    if (childFd >= 0) {
      pollfd wait{childFd, POLLIN, 0};
      ::poll(&wait, 1, int(std::min<qint64>(left, INT_MAX)));
    } else {
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
  }
  if (childFd >= 0) ::close(childFd);
  if (timedOut) return TPhotoError::Damaged;
  if (report->Finished.load() == 1) {
    const int error = report->Error.load();
    return error >= 0 && error <= int(TPhotoError::Unsupported) ? TPhotoError(error)
                                                                 : TPhotoError::Damaged;
  }
  // Killed by the kernel for want of memory, or crashed in the library.
  if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
    return TPhotoError::OutOfMemory;
  return TPhotoError::Damaged;
}
