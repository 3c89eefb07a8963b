#pragma once

// libjpeg ends a fatal error in error_exit, which must not return: the readers and the writer
// jump back to the point they set with setjmp right after creating their libjpeg object.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

// Jumps to the TJpegError whose Mgr is the object's error manager.
[[noreturn]] inline void JumpOnJpegError(j_common_ptr c) {
  std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1);
}

// The standard error manager with fatal errors jumping to error.Jump; the result goes into the
// object's err before the object is created.
inline jpeg_error_mgr* JumpingJpegErrors(TJpegError& error) {
  jpeg_std_error(&error.Mgr);
  error.Mgr.error_exit = JumpOnJpegError;
  return &error.Mgr;
}
