#pragma once

#include <QImage>
#include <QtGlobal>
#include <functional>

#include "DecodeBudget.h"
#include "Photo.h"

// Memory shared with the child process a bounded decoding runs in. It is mapped before the child
// starts, so what the child writes there stays, and it costs nothing of the child's budget.
class TSharedMemory {
 public:
  explicit TSharedMemory(qint64 bytes);
  ~TSharedMemory();
  TSharedMemory(const TSharedMemory&) = delete;
  TSharedMemory& operator=(const TSharedMemory&) = delete;

  bool Mapped() const { return data_ != nullptr; }
  uchar* Data() const { return data_; }
  qint64 Size() const { return size_; }
  // Hands the mapping over to a picture of the pixels at `offset`, which unmaps it when its
  // last copy goes; null (the mapping kept) when the picture would not fit.
  QImage TakeAsPicture(qint64 offset, int width, int height, qsizetype stride,
                       QImage::Format format);

 private:
  uchar* data_ = nullptr;
  qint64 size_ = 0;
};

// Runs work in a child process, a copy of this one, whose writable private memory may grow by at
// most budgetBytes beyond the program's, and which is killed after timeLimitMs. The result is
// work's; a child that runs out of its budget gives OutOfMemory, one that crashes or runs out of
// time gives Damaged. Only TSharedMemory mapped before the call carries anything back. work runs
// alone in the child: it must not wait for anything another thread of the program would do.
TPhotoError RunWithinBudget(const std::function<TPhotoError()>& work,
                            qint64 budgetBytes = kPhotoDecodeBudgetBytes,
                            int timeLimitMs = kPhotoDecodeTimeLimitMs);
