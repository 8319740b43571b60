// Why a save failed, as every writer says it: "Impossible d'enregistrer
// l'image" with its cause on the next line, the cause being the file door's
// status (from the open, a write or the landing), a format's size limit or a
// lack of memory. A writer returns it where the failure happened; its callers
// pass it on and show it, never a guess made afterwards.
#pragma once

#include <string>

#include "core/status.h"
#include "platform/file_door.h"

namespace lentiva {

// The program's words for a lack of memory.
inline constexpr const char kOutOfMemoryText[] = "Mémoire insuffisante : la commande n'a pas abouti.";

// "Impossible d'enregistrer l'image" (caption "Erreur"), `cause` beside it.
StatusMessage SaveFailedMessage(std::string cause);
// The failure with the door's status as its cause (the text alone when the
// status holds none).
Status SaveFailed(const platform::FileStatus& why);
Status SaveFailed(std::string cause);
Status SaveOutOfMemory();

// A format that cannot hold a picture that large: "Le JPEG ne peut dépasser
// 65500 pixels de côté (image de 65520 x 10)." and the like.
inline constexpr int kJpegMaxSide = 65500;  // libjpeg's JPEG_MAX_DIMENSION
std::string SideLimitText(const std::string& format, int limit, int width, int height);
std::string JpegTooLargeText(int width, int height);
// A format whose file cannot pass a size: "Le BMP ne peut dépasser 4 Go (image de 40000 x 40000)."
std::string FileSizeLimitText(const std::string& format, const std::string& limit, int width, int height);

// The status with every mention of `written` (a temporary file a writer was
// handed) in its texts and captions made `shown` (the file the user named).
Status NamingShown(const Status& status, const std::string& written, const std::string& shown);

// What a failed status says of its cause, on one line: the literal text of
// each message (a string-table text alone when it has none), for a log line
// or a box that names the cause after its own words. Empty when nothing was said.
std::string FailureText(const Status& status);

}  // namespace lentiva
