#include "formats/jpeg_error.h"

namespace lentiva {
namespace {
void DiscardMessage(j_common_ptr) {}
}  // namespace

jpeg_error_mgr* InstallJpegErrorExit(JpegErrorExit& exit) {
  jpeg_error_mgr* manager = jpeg_std_error(&exit.manager);
  manager->error_exit = HandleJpegError;
  manager->output_message = DiscardMessage;
  return manager;
}

void HandleJpegError(j_common_ptr codec) {
  char message[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, message);
  std::longjmp(reinterpret_cast<JpegErrorExit*>(codec->err)->jump, 1);
}

}  // namespace lentiva
