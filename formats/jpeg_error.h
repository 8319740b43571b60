// The libjpeg error handling shared by the JPEG reader and writer: the
// library's fatal errors unwind to the caller's jump point, and its warnings
// and messages are never printed.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace lentiva {

struct JpegErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Sets up the standard error manager with HandleJpegError as its fatal exit;
// the result goes into the codec's `err` field.
jpeg_error_mgr* InstallJpegErrorExit(JpegErrorExit& exit);
// The fatal-error exit: formats and discards the message, then unwinds to the
// JpegErrorExit's jump point.
[[noreturn]] void HandleJpegError(j_common_ptr codec);

}  // namespace lentiva
