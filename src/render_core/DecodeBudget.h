#pragma once

#include <QtGlobal>

// How much memory decoding one photo may take beyond what the program holds already. A decoding
// library whose allocations cannot be bounded from the file's header runs within it.
constexpr qint64 kPhotoDecodeBudgetBytes = qint64{1} << 30;
// How long such a decoding may run before it is given up.
constexpr int kPhotoDecodeTimeLimitMs = 60'000;
